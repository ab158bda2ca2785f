// A main entry, binary signature, document, page, resource, forms, structure root or style
// table part read from outside bytes through the schema trees of one format version: whatever
// the input, nothing leaks or is freed twice, every document body kept has its information
// record and belongs to the entry, the related lists stay whole, a page's graphic references
// belong to their blocks, radio buttons to their group and sections to their parents, and a
// control's captions bind text units alone.
#include <cstdint>

#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLStructureTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

namespace {

/// Every section below section belongs to its parent (depth is bounded by the handler).
void CheckSection(const CXPLSection* section) {
  for (const auto& part : section->m_pComponents) {
    if (part->GetParent() != section) __builtin_trap();
    if (auto* sub = dynamic_cast<CXPLSection*>(part.get())) CheckSection(sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 20) return 0;
  XPLRegisterSchemaTrees();
  // The first byte picks the version, the subset, the part kind and the version pass.
  const KTVF_VERSION versions[] = {KTVF_VERSION_10, KTVF_VERSION_11, KTVF_VERSION_12};
  CXPLParserTrees* trees =
      CXPLParserTreesMgr::GetParserTrees(versions[data[0] % 3],
                                         data[0] & 4 ? KTVF_SUBSET_M : KTVF_SUBSET_FULL);
  if (!trees) return 0;
  CXPLParserContext context(L"/nonexistent");
  context.Logger().SetEnabled(data[0] & 8);
  CXPLMainEntry entry;
  CXPLBinarySignData sign;
  CXPLDocument document;
  CXPLPage page;
  CXPLSingleResource resource;
  resource.SetParserContext(&context);
  CXPLForms forms;
  forms.SetParserContext(&context);
  CXPLStructureRoot structure;
  structure.SetParserContext(&context);
  CXPLStyleTable styles;
  styles.SetParserContext(&context);
  CXPLXMLElementParser* root = trees->GetMainEntryParserTree();
  void* object = &entry;
  switch ((data[0] >> 4) & 7) {
    case 1: root = trees->GetBinSignatureParserTree(), object = &sign; break;
    case 2: root = CXPLParserTrees::GetMainEntryVersionParserTree(); break;
    case 3: root = trees->GetDocumentParserTree(), object = &document; break;
    case 4: root = trees->GetPageParserTree(), object = &page; break;
    case 5: root = trees->GetResourceParserTree(), object = &resource; break;
    case 6: root = trees->GetFormsParserTree(), object = &forms; break;
    case 7:
      if (data[0] & 2)
        root = trees->GetStyleTableParserTree(), object = &styles;
      else
        root = trees->GetStructureRootParserTree(), object = &structure;
      break;
    default: break;
  }
  {
    CXPLParserSAXHandler handler(root, object, &context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    reader.Parse(data + 1, static_cast<unsigned>(size - 1));
  }
  if (entry.m_pDocBodies) {
    for (CXPLDocBody* body : *entry.m_pDocBodies) {
      if (!body || body->GetParent() != &entry || !body->m_pDocInfo) __builtin_trap();
    }
  }
  if (page.m_pContent) {
    for (const auto& layer : page.m_pContent->m_pLayers) {
      for (const auto& block : layer->m_pBlocks) {
        if (!block->m_pUnits) continue;
        for (CXPLBaseUnit* unit : *block->m_pUnits)
          if (unit->GetParent() != block.get()) __builtin_trap();
      }
    }
  }
  {  // every unit kept is in its collection and the registry
    CXPLUnitRegistry::UnitMap& all = resource.GetUnitRegistry()->AllUnits();
    for (const std::unique_ptr<CXPLBaseUnitCollection>& coll : resource.m_pCollections)
      for (size_t i = 0; i < coll->GetUnitCount(); ++i)
        if (coll->GetUnitByIndex(i)->GetParent() != coll.get() ||
            all.count(coll->GetUnitByIndex(i)->GetID()) == 0)
          __builtin_trap();
    for (const std::unique_ptr<CXPLBaseUnitCollection>& coll : resource.m_pCollections)
      for (size_t i = 0; i < coll->GetUnitCount(); ++i)
        if (auto* group = dynamic_cast<CXPLRadioGroup*>(coll->GetUnitByIndex(i)))
          for (size_t r = 0; r < group->GetRadioCount(); ++r)
            if (group->m_pRadios[r]->GetParent() != group) __builtin_trap();
    // A caption binds text units alone (a control would bind its own captions in turn).
    for (const std::unique_ptr<CXPLBaseUnitCollection>& coll : resource.m_pCollections)
      for (size_t i = 0; i < coll->GetUnitCount(); ++i)
        if (auto* control = dynamic_cast<CXPLControl*>(coll->GetUnitByIndex(i)))
          for (size_t c = 0; c < control->GetCaptionCount(); ++c) {
            const CXPLBaseUnit* bound = control->GetCaption(c)->GetGraphicUnitObj();
            if (bound && bound->GetUnitType() != XEK_UNIT_TEXT) __builtin_trap();
          }
  }
  for (const auto& form : forms.m_pForms)
    if (form->GetParent() != &forms) __builtin_trap();
  for (const auto& story : structure.m_pStories) {
    if (story->GetParent() != &structure) __builtin_trap();
    for (const auto& section : story->m_pSections) {
      if (section->GetParent() != story.get()) __builtin_trap();
      CheckSection(section.get());
    }
  }
  for (const auto& style : styles.m_pStyles)
    if (style->GetParent() != &styles) __builtin_trap();
  for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    context.Logger().GetLog(i, r);
    CXPLParserLogger::FreeResult(r);
  }
  return 0;
}
