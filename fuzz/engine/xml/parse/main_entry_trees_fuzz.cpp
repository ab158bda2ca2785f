// A main entry, binary signature, document, page or resource part read from outside bytes through the
// schema trees of one format version: whatever the input, nothing leaks or is freed twice,
// every document body kept has its information record and belongs to the entry, the related
// lists stay whole and a page's graphic references belong to their blocks.
#include <cstdint>

#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/CXPLSingleResource.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parse/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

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
  CXPLXMLElementParser* root = trees->GetMainEntryParserTree();
  void* object = &entry;
  switch ((data[0] >> 4) & 7) {
    case 1: root = trees->GetBinSignatureParserTree(), object = &sign; break;
    case 2: root = CXPLParserTrees::GetMainEntryVersionParserTree(); break;
    case 3: root = trees->GetDocumentParserTree(), object = &document; break;
    case 4: root = trees->GetPageParserTree(), object = &page; break;
    case 5: root = trees->GetResourceParserTree(), object = &resource; break;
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
  if (sign.m_pRelList && sign.m_pRelList->m_pPages && sign.m_pRelList->m_pPages->empty())
    __builtin_trap();  // a list is made at its first item
  if (page.m_pContent && page.m_pContent->m_pLayers) {
    for (CXPLLayer* layer : *page.m_pContent->m_pLayers) {
      if (!layer->m_pBlocks) continue;
      for (CXPLPageBlock* block : *layer->m_pBlocks) {
        if (!block->m_pUnits) continue;
        for (CXPLBaseUnit* unit : *block->m_pUnits)
          if (unit->GetParent() != block) __builtin_trap();
      }
    }
  }
  if (resource.m_pCollections) {  // every unit kept is in its collection and the registry
    CXPLUnitRegistry::UnitMap& all = resource.GetUnitRegistry()->AllUnits();
    for (CXPLBaseUnitCollection* coll : *resource.m_pCollections)
      for (size_t i = 0; i < coll->GetUnitCount(); ++i)
        if (coll->GetUnitByIndex(i)->GetParent() != coll ||
            all.count(coll->GetUnitByIndex(i)->GetID()) == 0)
          __builtin_trap();
  }
  for (unsigned i = 0; i < context.Logger().GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    context.Logger().GetLog(i, r);
    CXPLParserLogger::FreeResult(r);
  }
  return 0;
}
