// Graphic references cloned or moved from one loaded page to another. The reference lands on
// page b first, so a failure there changes nothing; page a's erase then detaches what the
// reference uses from the resources without destroying it, and each detached unit is
// registered again: with page b when it was page a's own (the reference takes it along),
// in the part it came from when it was the document's (other pages may use it too).
//
// A unit of page a's own that another reference of page a also uses cannot follow to page b
// without leaving that one without it: the call is refused before anything changes.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A unit the reference uses and the resource part it is registered in.
struct UsedUnit {
  CXPLBaseUnit* unit;
  CXPLSingleResource* home;
  bool required;  // the page's erase fails when it cannot take this one out
};

CXPLSingleResource* HomePart(const CXPLBaseUnit* unit) {
  CXPLObject* list = unit ? unit->GetParent() : nullptr;
  return list && list->GetObjType() == XPL_OBJ_BASEUNITCOLLECTION
             ? dynamic_cast<CXPLSingleResource*>(list->GetParent())
             : nullptr;
}

const CXPLFont* TextFont(const CXPLGraphicRef* ref) {
  const CXPLBaseUnit* unit = ref->GetGraphicUnitObj();
  if (!unit || unit->GetUnitType() != XEK_UNIT_TEXT) return nullptr;
  return static_cast<const CXPLText*>(unit)->GetFont();
}

// What the page's erase takes out of the resources, each unit once.
std::vector<UsedUnit> UsedUnits(const CXPLGraphicRef* ref) {
  std::vector<UsedUnit> used;
  auto add = [&used](const CXPLBaseUnit* unit, bool required) {
    if (!unit) return;
    auto* held = const_cast<CXPLBaseUnit*>(unit);
    for (UsedUnit& u : used)
      if (u.unit == held) {
        u.required = u.required || required;
        return;
      }
    used.push_back({held, HomePart(held), required});
  };
  add(ref->GetGraphicUnitObj(), true);
  if (ref->m_nDrawParam != 0) add(ref->GetDrawParamObj(), true);
  for (const auto& clip : ref->m_pClips)
    for (const __XPL_CLIPAREA& area : clip->m_pAreas) {
      add(area.m_pUnit, false);
      add(area.m_pDrawParamObj, false);
    }
  add(TextFont(ref), true);
  return used;
}

bool Uses(const CXPLGraphicRef* ref, const CXPLBaseUnit* unit) {
  if (ref->GetGraphicUnitObj() == unit || ref->GetDrawParamObj() == unit ||
      TextFont(ref) == unit)
    return true;
  for (const auto& clip : ref->m_pClips)
    for (const __XPL_CLIPAREA& area : clip->m_pAreas)
      if (area.m_pUnit == unit || area.m_pDrawParamObj == unit) return true;
  return false;
}

std::vector<CXPLGraphicRef*> PageRefs(CXPLPage* page) {
  std::vector<CXPLGraphicRef*> refs;
  if (!page->m_pContent) return refs;
  for (const auto& layer : page->m_pContent->m_pLayers) {
    if (!layer) continue;
    for (const auto& top : layer->m_pBlocks) {
      if (!top) continue;
      std::vector<CXPLPageBlock*> blocks;
      top->GetChildBlockList(blocks);
      for (CXPLPageBlock* block : blocks)
        if (block->m_pUnits)
          for (CXPLBaseUnit* unit : *block->m_pUnits)
            if (auto* ref = dynamic_cast<CXPLGraphicRef*>(unit)) refs.push_back(ref);
    }
  }
  return refs;
}

bool OnPage(CXPLPage* page, const CXPLGraphicRef* ref) {
  const std::vector<CXPLGraphicRef*> refs = PageRefs(page);
  return std::find(refs.begin(), refs.end(), ref) != refs.end();
}

bool InList(const CXPLSingleResource* part, const CXPLResourceCollection* list) {
  for (unsigned i = 0; list && i < list->GetResourceCount(); ++i)
    if (list->GetResourceByIndex(i) == part) return true;
  return false;
}

bool Registered(CXPLSingleResource* part, const CXPLBaseUnit* unit) {
  CXPLUnitRegistry* registry = part ? part->GetUnitRegistry() : nullptr;
  if (!registry) return false;
  auto found = registry->AllUnits().find(unit->GetID());
  return found != registry->AllUnits().end() && found->second == unit;
}

CXPLPage* LoadedPage(CXPLDocument* doc, unsigned n) {
  if (n < 1 || n > doc->GetPageCount() || !doc->IsPageParsed(n)) return nullptr;
  return dynamic_cast<CXPLPage*>(doc->GetPage(n, false));
}

CXPLPageEditor* PageEditor(CXPLPage* page) {
  return page ? dynamic_cast<CXPLPageEditor*>(page->GetEditorObj()) : nullptr;
}

// The detached units registered again, page a's own with page b (or back home when to is
// null), the document's back in their parts.
void Rehome(const std::vector<UsedUnit>& used, CXPLResourceCollection* pageAOwn,
            CXPLResourceCollectionFullEditor* to) {
  for (const UsedUnit& u : used) {
    if (!u.home || Registered(u.home, u.unit)) continue;
    if (to && InList(u.home, pageAOwn)) {
      to->AddUnit(u.unit, XPL_RES_EDITLVL_REGISTER, nullptr);
    } else if (auto* home = dynamic_cast<CXPLSingleResourceFullEditor*>(u.home->GetEditorObj())) {
      home->AddUnit(u.unit, XPL_RES_EDITLVL_REGISTER, nullptr);
    }
  }
}

CXPLGraphicRef* Relocate(CXPLDocumentEditor* self, unsigned pageA, CXPLGraphicRef* ref,
                         unsigned pageB, bool clone) {
  auto* doc = static_cast<CXPLDocument*>(self->GetTarget());
  if (!doc || !ref || !ref->GetGraphicUnitObj() ||
      ref->GetGraphicUnitObj()->GetUnitType() == XEK_UNIT_COMPOSITEGRAPHICUNIT)
    return nullptr;
  CXPLPage* a = LoadedPage(doc, pageA);
  CXPLPage* b = LoadedPage(doc, pageB);
  CXPLPageEditor* editorA = PageEditor(a);
  CXPLPageEditor* editorB = PageEditor(b);
  CXPLResourceCollection* docResources = doc->GetResourceCollection();
  if (!editorA || !editorB || !docResources || !docResources->GetEditorObj()) return nullptr;
  if (!OnPage(a, ref)) return nullptr;

  // The list the page's erase takes units out of.
  CXPLResourceCollection* aOwn = editorA->CreatResourceCollection();
  if (!aOwn) return nullptr;
  const std::vector<UsedUnit> used = UsedUnits(ref);
  const std::vector<CXPLGraphicRef*> others = PageRefs(a);
  for (const UsedUnit& u : used) {
    const bool own = InList(u.home, aOwn);
    // The erase finds units only in page a's parts and the document's.
    if (u.required && !own && !InList(u.home, docResources)) return nullptr;
    if (!own) continue;
    for (const CXPLGraphicRef* other : others)
      if (other != ref && Uses(other, u.unit)) return nullptr;
  }
  CXPLResourceCollection* bList = editorB->CreatResourceCollection();
  auto* bResources =
      bList ? dynamic_cast<CXPLResourceCollectionFullEditor*>(bList->GetEditorObj()) : nullptr;
  if (!bResources) return nullptr;

  std::unique_ptr<CXPLGraphicRef> copy;
  CXPLGraphicRef* placed = ref;
  if (clone) {
    auto* refEditor = dynamic_cast<CXPLGraphicRefEditor*>(ref->GetEditorObj());
    copy = refEditor ? refEditor->Clone() : nullptr;
    CXPLParserContext* context = doc->GetParserContext();
    if (!copy || !context) return nullptr;
    copy->SetID(context->AssignGraphicRefID());
    placed = copy.get();
  }
  CXPLObject* parentA = ref->GetParent();
  placed->SetParent(b);
  if (editorB->PushGraphicRef(placed) != 0) {
    ref->SetParent(parentA);
    return nullptr;
  }
  copy.release();  // page b's now

  if (editorA->EraseGraphicRef(ref->GetID(), false) != 0 && OnPage(a, ref)) {
    // Still on page a: page b gives its placement back.
    Rehome(used, aOwn, nullptr);
    auto* content = b->m_pContent ? dynamic_cast<CXPLContentEditor*>(b->m_pContent->GetEditorObj())
                                  : nullptr;
    if (content && content->RemoveGraphicRef(placed->GetID(), clone) == 0) {
      editorB->SetReloadPieceManager();
      b->ClearCachedGRefIDMap();
    }
    ref->SetParent(parentA);
    return nullptr;
  }
  Rehome(used, aOwn, bResources);
  if (clone) delete ref;
  self->OnChange();
  return placed;
}

}  // namespace

CXPLGraphicRef* CXPLDocumentEditor::CloneGraphicRef(unsigned pageA, IXEKGraphicRef* ref,
                                                    unsigned pageB) {
  return Relocate(this, pageA, CXPLGraphicRef::FromInterface(ref), pageB, true);
}

CXPLGraphicRef* CXPLDocumentEditor::MoveGraphicRef(unsigned pageA, IXEKGraphicRef* ref,
                                                   unsigned pageB) {
  return Relocate(this, pageA, CXPLGraphicRef::FromInterface(ref), pageB, false);
}
