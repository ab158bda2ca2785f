// Removal and flush: a removed unit's data files are only remembered, and deleted at the next
// flush into the own package, after the part that no longer lists them is stored; a save-as
// keeps the list, so the own package still loses them at its next save. A location is
// deleted only when it sits under the part's own base folder and no unit of the resource
// lists still names it: a crafted data location ("/__main.xml", another part's file, a
// cluster two units share) must never take a part of the package with it.
#include "engine/editing/CXPLResourceEditors.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/DKFile.h"
#include "engine/editing/CXPLCompositeUnitEditor.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLFillEditors.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/CXPLScript.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontDownloader.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/sax/XMLEventTape.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>

namespace {

constexpr KTVF_VERSION kResV11 = 0x101;
constexpr KTVF_VERSION kResV12 = 0x102;
constexpr KTVF_SUBSET kResSubsetA = 1;

std::wstring Text(const CUnicodeString& s) {
  return s.IsEmpty() ? std::wstring() : std::wstring(s.GetBuffer(), s.Length());
}

// The order a part's collections are written in.
const XEK_UNIT_TYPE kCollectionOrder[] = {
    XEK_UNIT_COLORSPACE, XEK_UNIT_DRAWPARAM, XEK_UNIT_EMBEDDEDFONTCLUSTER, XEK_UNIT_FONT,
    XEK_UNIT_FUNCTION, XEK_UNIT_SCRIPT, XEK_UNIT_VIDEO, XEK_UNIT_AUDIO, XEK_UNIT_PATH,
    XEK_UNIT_SHADING, XEK_UNIT_TEXT, XEK_UNIT_IMAGEFILECLUSTER, XEK_UNIT_IMAGE,
    XEK_UNIT_CONTROL, XEK_UNIT_PATTERN, XEK_UNIT_COMPOSITEGRAPHICUNIT, XEK_UNIT_TABLE,
};

// Clusters share the list of the fonts or images that use them, so a list led by a cluster
// holds fonts too.
XEK_UNIT_TYPE SharedListKind(XEK_UNIT_TYPE type) {
  if (type == XEK_UNIT_EMBEDDEDFONTCLUSTER) return XEK_UNIT_FONT;
  if (type == XEK_UNIT_IMAGEFILECLUSTER) return XEK_UNIT_IMAGE;
  return type;
}

CXPLBaseUnitCollectionEditor* ListEditor(CXPLBaseUnitCollection* list) {
  return list ? dynamic_cast<CXPLBaseUnitCollectionEditor*>(list->GetEditorObj()) : nullptr;
}

CXPLSingleResourceFullEditor* PartEditor(CXPLSingleResource* part) {
  return part ? dynamic_cast<CXPLSingleResourceFullEditor*>(part->GetEditorObj()) : nullptr;
}

// The page whose resources hold the part, or null for a document's.
CXPLPage* OwnerPage(CXPLObject* part) {
  for (CXPLObject* at = part; at; at = at->GetParent())
    if (auto* page = dynamic_cast<CXPLPage*>(at)) return page;
  return nullptr;
}

// Whether the reference draws with the unit: as its graphic unit, its draw parameter or a
// clip area's.
bool RefHolds(const CXPLGraphicRef* ref, const CXPLBaseUnit* unit) {
  if (ref->GetGraphicUnitObj() == unit || ref->GetDrawParamObj() == unit) return true;
  if (ref->m_nRefID == unit->GetID()) return true;
  for (const auto& clip : ref->m_pClips)
    for (const __XPL_CLIPAREA& area : clip->m_pAreas)
      if (area.m_pUnit == unit || area.m_pDrawParamObj == unit) return true;
  return false;
}

// Counts the references holding the unit in a content, and in the contents of the groups its
// references place, each group once (a group may be placed many times, or inside itself);
// without recursion, as block nests may be deep.
unsigned CountInContent(const CXPLContent* top, const CXPLBaseUnit* unit) {
  unsigned count = 0;
  std::vector<const CXPLContent*> todo{top};
  std::set<const CXPLContent*> seen{top};
  std::vector<CXPLPageBlock*> blocks;
  while (!todo.empty()) {
    const CXPLContent* content = todo.back();
    todo.pop_back();
    if (!content) continue;
    for (const auto& layer : content->m_pLayers) {
      if (!layer) continue;
      for (const auto& block : layer->m_pBlocks) {
        if (!block) continue;
        blocks.clear();
        block->GetChildBlockList(blocks);
        for (CXPLPageBlock* b : blocks) {
          if (!b->m_pUnits) continue;
          for (CXPLBaseUnit* child : *b->m_pUnits) {
            auto* ref = dynamic_cast<CXPLGraphicRef*>(child);
            if (!ref) continue;
            if (RefHolds(ref, unit)) ++count;
            auto* group = dynamic_cast<CXPLCompositeGraphicUnit*>(ref->GetGraphicUnitObj());
            if (group && seen.insert(group->GetContent()).second) todo.push_back(group->GetContent());
          }
        }
      }
    }
  }
  return count;
}

unsigned CountInPage(CXPLPage* page, const CXPLBaseUnit* unit) {
  return page && page->m_pContent ? CountInContent(page->m_pContent.get(), unit) : 0;
}

// The page a template page draws: the one read for it, or the one it was made with in memory.
CXPLPage* TemplatePageOf(CXPLTemplatePage* tpl) {
  if (!tpl) return nullptr;
  if (CXPLPage* page = tpl->GetPageObj()) return page;
  if (!tpl->HasEditor()) return nullptr;
  auto* editor = dynamic_cast<CXPLTemplatePageEditor*>(tpl->GetEditorObj());
  return editor ? editor->GetPageObj() : nullptr;
}

CXPLDocument* OwnerDocument(CXPLObject* part) {
  for (CXPLObject* at = part; at; at = at->GetParent())
    if (auto* doc = dynamic_cast<CXPLDocument*>(at)) return doc;
  return nullptr;
}

// The local file a media unit's save stores (empty when none waits), or the code of the
// read that fails: a file given that is gone by the save must fail it, or the unit is
// written without its file, or with the one it had, and the save says all is well.
long PendingMediaFile(CXPLMedia* media, CUnicodeString& file) {
  file = media->GetTempFilePath();
  if (!file.IsEmpty() || !media->m_file.HasEditor()) return 0;
  auto* pending = dynamic_cast<CXPLContainerFileEditor*>(media->m_file.GetEditorObj());
  if (!pending || !pending->IsModified() || !pending->HasPendingData()) return 0;
  DKStreamPtr stream;
  const long rc = pending->OpenPendingData(stream);
  return rc == DKR_FAILED ? 0 : rc;
}

}  // namespace

// ---- CXPLResourceEditor

IXEKBaseUnit* CXPLResourceEditor::Adopt(CXPLBaseUnit* unit) {
  if (!unit) return nullptr;
  CXPLParserContext* context = Context();
  if (!context) {
    delete unit;
    return nullptr;
  }
  unit->SetParserContext(context);
  unit->SetID(context->AssignUnitID());
  // A failed add has destroyed the unit already: hand out nothing that could dangle.
  if (AddUnit(unit, XPL_RES_EDITLVL_OWN, nullptr) != 0) return nullptr;
  return static_cast<IXEKBaseUnit*>(unit);
}

IXEKBaseUnit* CXPLResourceEditor::AddBaseUnit(XEK_UNIT_TYPE type) {
  CXPLBaseUnit* unit = nullptr;
  switch (type) {
    case XEK_UNIT_COLORSPACE: unit = new (std::nothrow) CXPLColorSpace(); break;
    case XEK_UNIT_DRAWPARAM: unit = new (std::nothrow) CXPLDrawParam(); break;
    case XEK_UNIT_FONT: unit = new (std::nothrow) CXPLFont(); break;
    case XEK_UNIT_SCRIPT: unit = new (std::nothrow) CXPLScript(); break;
    case XEK_UNIT_FUNCTION: unit = new (std::nothrow) CXPLFunction(); break;
    default: return nullptr;
  }
  IXEKBaseUnit* added = Adopt(unit);
  if (added && type == XEK_UNIT_FONT) {
    CXPLParserContext* context = Context();
    if (auto* engine = dynamic_cast<CXPLFontEngineImpl*>(context ? context->FontEngine() : nullptr))
      engine->RegisterFont(static_cast<CXPLFont*>(unit));
  }
  return added;
}

CXPLGraphicUnit* CXPLResourceEditor::AddGraphicUnit(XEK_UNIT_TYPE type) {
  CXPLGraphicUnit* unit = nullptr;
  switch (type) {
    case XEK_UNIT_TEXT: unit = new (std::nothrow) CXPLText(); break;
    case XEK_UNIT_PATH: {
      auto* path = new (std::nothrow) CXPLPath();
      if (path) path->InitForEdit();
      unit = path;
      break;
    }
    case XEK_UNIT_IMAGE: unit = new (std::nothrow) CXPLImage(); break;
    case XEK_UNIT_AUDIO: unit = new (std::nothrow) CXPLAudio(); break;
    case XEK_UNIT_VIDEO: unit = new (std::nothrow) CXPLVideo(); break;
    case XEK_UNIT_COMPOSITEGRAPHICUNIT: unit = new (std::nothrow) CXPLCompositeGraphicUnit(); break;
    case XEK_UNIT_AXIALSHD: unit = new (std::nothrow) CXPLAxialShd(); break;
    case XEK_UNIT_RADIALSHD: unit = new (std::nothrow) CXPLRadialShd(); break;
    case XEK_UNIT_TRISHD: unit = new (std::nothrow) CXPLTriShd(); break;
    case XEK_UNIT_PATTERN: unit = new (std::nothrow) CXPLPattern(); break;
    default: return nullptr;
  }
  if (!Adopt(unit)) return nullptr;
  // A pattern without a cell, or a group without content, cannot be written; a failed
  // preparation still hands the unit out.
  if (type == XEK_UNIT_PATTERN)
    if (auto* editor = dynamic_cast<CXPLPatternEditor*>(unit->GetEditorObj()))
      editor->InitEmptyPattern();
  if (type == XEK_UNIT_COMPOSITEGRAPHICUNIT)
    if (auto* editor = dynamic_cast<CXPLCompositeGraphicUnitEditor*>(unit->GetEditorObj()))
      editor->InitEmptyCGU();
  return unit;
}

CXPLControl* CXPLResourceEditor::AddControl(int kind) {
  CXPLControl* unit = nullptr;
  switch (kind) {
    case XEK_CONTROL_BUTTON: unit = new (std::nothrow) CXPLButton(); break;
    case XEK_CONTROL_IMAGEFIELD: unit = new (std::nothrow) CXPLImageField(); break;
    case XEK_CONTROL_CHECKBOX: unit = new (std::nothrow) CXPLCheckBox(); break;
    case XEK_CONTROL_RADIOGROUP: unit = new (std::nothrow) CXPLRadioGroup(); break;
    case XEK_CONTROL_TEXTFIELD: unit = new (std::nothrow) CXPLTextField(); break;
    case XEK_CONTROL_DROPDOWNLIST: unit = new (std::nothrow) CXPLDropdownList(); break;
    case XEK_CONTROL_LISTBOX: unit = new (std::nothrow) CXPLListBox(); break;
    default: return nullptr;  // a radio lives in its group, a rich text field is not made
  }
  return Adopt(unit) ? unit : nullptr;
}

long CXPLResourceEditor::RemoveUnitByID(XEK_UNIT_TYPE type, long id) {
  return RemoveUnit(type, id, XPL_RES_EDITLVL_OWN, true);
}

// ---- CXPLSingleResourceFullEditor

CXPLSingleResource* CXPLSingleResourceFullEditor::Part() const {
  return static_cast<CXPLSingleResource*>(GetTarget());
}

CXPLParserContext* CXPLSingleResourceFullEditor::Context() const {
  return Part()->GetParserContext();
}

void* CXPLSingleResourceFullEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKResourceEditor) return static_cast<IXEKResourceEditor*>(this);
  return CXPLEditorObject::QueryInterface(id);
}

void CXPLSingleResourceFullEditor::OnCreate() {
  m_flags.OnCreate();
  OnPostCreate();
}

void CXPLSingleResourceFullEditor::OnSaveToContainer() {
  m_flags.OnSaveToContainer(this);
  SetModified(false);
}

long CXPLSingleResourceFullEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                                   const __XPLPAGEMOVEVAR& var) {
  for (const auto& list : Part()->m_pCollections) {
    CXPLBaseUnitCollectionEditor* editor = ListEditor(list.get());
    if (!editor) continue;
    long rc = editor->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLSingleResourceFullEditor::AddBaseUnit(CXPLBaseUnit* unit, int level,
                                               CXPLSingleResource** resource) {
  if (resource) *resource = nullptr;
  if (!unit) return DKR_OUTOFMEMORY;
  if (unit->GetUnitType() >= XEK_UNIT_TYPE_COUNT) {
    delete unit;
    return XPLR_RSED_ADD_TYPE;
  }
  if (level == XPL_RES_EDITLVL_OWN) {
    try {
      // So the append below cannot fail; doubled, so a page of thousands of units is not
      // copied again at each.
      if (m_changed.size() == m_changed.capacity())
        m_changed.reserve(std::max<size_t>(16, 2 * m_changed.size()));
    } catch (const std::bad_alloc&) {
      delete unit;
      return DKR_OUTOFMEMORY;
    }
  }
  CXPLSingleResource* part = Part();
  long rc = CXPLSingleResourceEditor::AddBaseUnit(unit, level, nullptr);
  if (rc != 0) return rc;  // freed by the least form
  if (level == XPL_RES_EDITLVL_OWN) {
    m_changed.push_back(unit);
    // The unit learns where its data files go.
    if (auto* media = dynamic_cast<CXPLMedia*>(unit)) media->m_strResBaseLoc = XPLResBaseLoc(*part);
  }
  OnChange();
  if (resource) *resource = part;
  return 0;
}

unsigned CXPLSingleResourceFullEditor::UseCount(const CXPLBaseUnit* unit) const {
  if (!unit) return 0;
  if (CXPLPage* page = OwnerPage(Part())) return CountInPage(page, unit);
  // A document's unit is bound by the pages and template pages read now; one read later
  // binds it afresh.
  CXPLDocument* doc = OwnerDocument(Part());
  unsigned count = 0;
  for (unsigned n = 1; doc && n <= doc->GetPageCount(); ++n) {
    if (!doc->IsPageParsed(n)) continue;
    // Not released here: a caller may hold the page without a hold of its own; the save's
    // pass over the parsed pages releases it.
    count += CountInPage(dynamic_cast<CXPLPage*>(doc->GetPage(n, false)), unit);
  }
  if (doc && doc->m_pCommonData && doc->m_pCommonData->m_pTemplatePages)
    for (CXPLTemplatePage* tpl : *doc->m_pCommonData->m_pTemplatePages)
      count += CountInPage(TemplatePageOf(tpl), unit);
  return count;
}

void CXPLSingleResourceFullEditor::ForgetUnit(const CXPLBaseUnit* unit) {
  m_changed.erase(std::remove(m_changed.begin(), m_changed.end(), unit), m_changed.end());
}

long CXPLSingleResourceFullEditor::RemoveBaseUnit(CXPLBaseUnit* unit) {
  if (!unit) return DKR_INVALIDARG;
  if (UseCount(unit) != 0) return XPLR_RSED_UNITINUSE;
  std::vector<CUnicodeString> locs;
  try {
    unit->GetReferendedLocs(locs);
    ReserveMore(m_removedLocs, locs.size());
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  ForgetUnit(unit);
  long rc = CXPLSingleResourceEditor::RemoveBaseUnit(unit);
  if (rc == 0) m_removedLocs.insert(m_removedLocs.end(), locs.begin(), locs.end());
  if (rc == 0) OnChange();
  return rc;
}

long CXPLSingleResourceFullEditor::RemoveUnit(XEK_UNIT_TYPE type, long id,
                                              XPL_RES_EDITLVL_TYPE level, bool destroy) {
  CXPLSingleResource* part = Part();
  for (const auto& list : part->m_pCollections) {
    if (!list || SharedListKind(list->GetUnitType()) != SharedListKind(type)) continue;
    CXPLBaseUnit* unit = nullptr;
    for (const auto& held : list->m_pUnits)
      if (held && held->GetID() == id && held->GetUnitType() == type) {
        unit = held.get();
        break;
      }
    if (!unit) continue;
    // Detaching without destroying leaves the unit alive for the caller to place again.
    if (destroy && UseCount(unit) != 0) return XPLR_RSED_UNITINUSE;
    CXPLBaseUnitCollectionEditor* editor = ListEditor(list.get());
    if (!editor) return DKR_OUTOFMEMORY;
    if (level == XPL_RES_EDITLVL_OWN) {
      try {
        list->GetBaseUnitReferendedLocs(id, m_removedLocs);
      } catch (const std::bad_alloc&) {
        return DKR_OUTOFMEMORY;
      }
    }
    if (CXPLUnitRegistry* registry = part->GetUnitRegistry()) {
      auto& all = registry->AllUnits();
      auto found = all.find(id);
      if (found != all.end() && found->second == unit) all.erase(found);
      if (CXPLUnitRegistry::UnitMap* byType = registry->GetBaseMap(unit->GetUnitType())) {
        auto typed = byType->find(id);
        if (typed != byType->end() && typed->second == unit) byType->erase(typed);
      }
    }
    ForgetUnit(unit);
    return editor->RemoveBaseUnit(id, destroy);
  }
  return 0;
}

long CXPLSingleResourceFullEditor::SetDependencyChanged(CXPLBaseUnit* unit) {
  if (!unit) return DKR_INVALIDARG;
  if (std::find(m_changed.begin(), m_changed.end(), unit) != m_changed.end()) return 0;
  try {
    m_changed.push_back(unit);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

long CXPLSingleResourceFullEditor::RefreshGotoActions(unsigned first, int delta, double scale) {
  for (const auto& list : Part()->m_pCollections) {
    CXPLBaseUnitCollectionEditor* editor = ListEditor(list.get());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->RefreshGotoActions(first, delta, scale);
    if (rc != 0) return DKSiteCode(rc, XPLR_RSED_GOTO_REFRESH);
  }
  return 0;
}

long CXPLSingleResourceFullEditor::RemoveGotoActions(unsigned first, unsigned end) {
  for (const auto& list : Part()->m_pCollections) {
    CXPLBaseUnitCollectionEditor* editor = ListEditor(list.get());
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->RemoveGotoActions(first, end);
    if (rc != 0) return DKSiteCode(rc, XPLR_RSED_GOTO_REMOVE);
  }
  return 0;
}

void CXPLSingleResourceFullEditor::RegularizeCollections() {
  auto& lists = Part()->m_pCollections;
  std::vector<std::unique_ptr<CXPLBaseUnitCollection>> ordered;
  ordered.reserve(2 * lists.size() + 1);  // room for a poster list per video list
  std::vector<bool> taken(lists.size(), false);
  for (XEK_UNIT_TYPE type : kCollectionOrder) {
    for (size_t i = 0; i < lists.size(); ++i) {
      CXPLBaseUnitCollection* list = lists[i].get();
      if (taken[i] || !list || list->IsEmpty() || list->GetUnitType() != type) continue;
      CXPLBaseUnitCollectionEditor* editor = ListEditor(list);
      if (!editor) continue;
      if (type == XEK_UNIT_VIDEO) {
        std::vector<CXPLBaseUnitCollection*> all;
        for (const auto& other : lists) all.push_back(other.get());
        if (auto posters = editor->ExtractVideoPosters(all)) {
          posters->SetParent(Part());
          for (size_t k = 0; k < posters->GetUnitCount(); ++k)
            posters->GetUnitByIndex(k)->SetParent(posters.get());
          ordered.push_back(std::move(posters));
        }
      }
      editor->Regularize();
      taken[i] = true;
      ordered.push_back(std::move(lists[i]));
    }
  }
  // Empty lists are dropped; a list of a kind no part lists keeps its place at the end, as
  // its units are still registered.
  for (size_t i = 0; i < lists.size(); ++i)
    if (!taken[i] && lists[i] && !lists[i]->IsEmpty()) ordered.push_back(std::move(lists[i]));
  lists.swap(ordered);
}

long CXPLSingleResourceFullEditor::SaveToXML(
    IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version,
    const std::set<const CXPLBaseUnitCollection*>* leftOut) {
  if (!stream) return DKR_INVALIDARG;
  CXPLSingleResource* part = Part();
  std::unique_ptr<IEosXMLSAXWriter> writer(
      IEosXMLSAXWriter::CreateXMLSAXWriter(stream, part->m_strLocation));
  if (!writer) return XPLR_RSED_XML_WRITER;
  long rc = writer->WriteStartDocument(nullptr);
  if (rc != 0) return DKSiteCode(rc, XPLR_RSED_XML_START);
  if ((rc = writer->WriteStartElement(L"Res")) != 0) return DKSiteCode(rc, XPLR_RSED_XML_RES);
  CUnicodeString base = XPLResBaseLoc(*part);
  writer->AbsToRelLoc(base);
  if (base.Length() > 0 && base[base.Length() - 1] == L'/') base = base.Left(base.Length() - 1);
  if (writer->WriteStartAttribute(L"BaseLoc") != 0 || writer->WriteValue(base) != 0 ||
      writer->WriteEndAttribute() != 0)
    return XPLR_RSED_XML_BASELOC;
  writer->SetBaseLoc(base);
  if (!part->m_pCollections.empty()) {
    RegularizeCollections();
    for (const auto& list : part->m_pCollections) {
      if (leftOut && leftOut->count(list.get())) continue;
      CXPLBaseUnitCollectionEditor* editor = ListEditor(list.get());
      if (!editor) return DKR_OUTOFMEMORY;
      if ((rc = editor->Write(writer.get(), subset, version)) != 0)
        return DKSiteCode(rc, XPLR_RSED_XML_COLLECTION);
    }
  }
  if ((rc = writer->WriteEndElement(L"Res")) != 0) return DKSiteCode(rc, XPLR_RSED_XML_END);
  return DKSiteCode(writer->WriteEndDocument(), XPLR_RSED_XML_ENDDOC);
}

std::vector<CUnicodeString> CXPLSingleResourceFullEditor::DeletableLocs() {
  std::vector<CUnicodeString> out;
  CXPLSingleResource* part = Part();
  if (m_removedLocs.empty()) return out;
  const std::wstring base = Text(XPLResBaseLoc(*part));
  // A base folder at the package's root would put every part under it.
  if (base.size() < 2 || base.front() != L'/' || base.back() != L'/') return out;
  std::set<std::wstring> named = {L"/__main.xml"};
  // Every part of the document (a base folder may be the document's own folder).
  for (CXPLObject* at = part; at; at = at->GetParent()) {
    CXPLDocument* doc = dynamic_cast<CXPLDocument*>(at);
    if (auto* page = dynamic_cast<CXPLPage*>(at)) doc = page->GetParentDoc();
    if (doc) {
      std::vector<CUnicodeString> parts;
      if (doc->GetReferendedLocs(parts) != 0) return out;  // unsure what is whose: keep all
      for (const CUnicodeString& loc : parts) named.insert(Text(loc));
      break;
    }
  }
  std::vector<CXPLSingleResource*> parts;
  for (CXPLObject* at = part->GetParent(); at; at = nullptr) {
    if (auto* list = dynamic_cast<CXPLResourceCollection*>(at)) {
      for (CXPLResource* r = list; r; r = r->GetParentResource())
        if (auto* l = dynamic_cast<CXPLResourceCollection*>(r))
          for (unsigned i = 0; i < l->GetResourceCount(); ++i)
            parts.push_back(l->GetResourceByIndex(i));
    }
  }
  if (std::find(parts.begin(), parts.end(), part) == parts.end()) parts.push_back(part);
  for (CXPLSingleResource* p : parts) {
    if (!p) continue;
    named.insert(Text(p->m_strLocation));
    for (const auto& list : p->m_pCollections)
      for (size_t k = 0; list && k < list->GetUnitCount(); ++k) {
        std::vector<CUnicodeString> locs;
        list->GetUnitByIndex(k)->GetReferendedLocs(locs);
        for (const CUnicodeString& loc : locs) named.insert(Text(loc));
      }
  }
  for (const CUnicodeString& loc : m_removedLocs) {
    const std::wstring path = Text(loc);
    if (path.size() <= base.size() || path.compare(0, base.size(), base) != 0) continue;
    if (path.find(L"/../") != std::wstring::npos || path.find(L"/./") != std::wstring::npos)
      continue;
    if (named.count(path) != 0) continue;
    out.push_back(loc);
  }
  return out;
}

long CXPLSingleResourceFullEditor::FlushChangedUnit(CXPLBaseUnit* unit, KTVF_SUBSET subset,
                                                    KTVF_VERSION version,
                                                    CXPLFontDownloader* fonts) {
  CXPLParserContext* context = Context();
  long rc = 0;
  switch (unit->GetUnitType()) {
    case XEK_UNIT_EMBEDDEDFONTCLUSTER: {
      // A placeholder the downloader's own flush replaces with the cluster's data.
      std::vector<CUnicodeString> locs;
      unit->GetReferendedLocs(locs);
      if (!locs.empty() && !locs.front().IsEmpty()) {
        const unsigned char zero = 0;
        if ((rc = context->ReplaceFile(locs.front(), &zero, 1, DK_DECORATION_END)) != 0)
          return DKSiteCode(rc, XPLR_RSED_FLUSH_CLUSTER);
      }
      return 0;
    }
    case XEK_UNIT_FONT: {
      auto* font = static_cast<CXPLFont*>(unit);
      __XPL_EMBEDDEDFONTINFO* info = font->m_pEmbeddedFont.get();
      if (!info) return 0;
      if (!info->m_bDataSet) {
        // A code replaced in a cluster font is only in memory until its cluster is written.
        CXPLEmbeddedFontCluster* cluster = info->m_pCluster;
        auto* editor = cluster ? dynamic_cast<CXPLEmbeddedFontClusterUnitEditor*>(
                                     cluster->GetEditorObj())
                               : nullptr;
        if (!editor || !editor->IsClusterChanged()) return 0;
        if ((rc = editor->SaveEFC()) != 0) return DKSiteCode(rc, XPLR_RSED_FLUSH_EFC);
        // A save into another package leaves the own one still to be written.
        if (!context->IsForceSave()) editor->ClearClusterChanged();
        return 0;
      }
      unsigned char* data = nullptr;
      unsigned long size = 0;
      if ((rc = info->GetFontData(context, data, size)) != 0)
        return DKSiteCode(rc, XPLR_RSED_FLUSH_FONTDATA);
      if ((rc = context->ReplaceFile(info->m_strFontFile, data, static_cast<long long>(size),
                                     DK_DECORATION_ZLIB)) != 0)
        return DKSiteCode(rc, XPLR_RSED_FLUSH_FONTSTORE);
      return 0;
    }
    case XEK_UNIT_IMAGE: {
      auto* image = static_cast<CXPLImage*>(unit);
      // A substitution replaced through its file's editor waits there: the unit's save
      // writes it, or the package would keep the old one.
      if (image->m_pSubstitution && image->m_pSubstitution->HasEditor()) {
        auto* pending =
            dynamic_cast<CXPLContainerFileEditor*>(image->m_pSubstitution->GetEditorObj());
        if (pending && pending->HasPendingData() && (rc = pending->FlushData()) != 0)
          return DKSiteCode(rc, XPLR_RSED_FLUSH_IMAGE);
      }
      const CUnicodeString file = image->GetFileName();
      const CUnicodeString loc = image->GetImageFileLoc();
      if (file.IsEmpty() || loc.IsEmpty()) return 0;
      if ((rc = context->ReplaceFile(loc, file, DK_DECORATION_ZLIB)) != 0)
        return DKSiteCode(rc, XPLR_RSED_FLUSH_IMAGE);
      return 0;
    }
    case XEK_UNIT_AUDIO:
    case XEK_UNIT_VIDEO: {
      auto* media = static_cast<CXPLMedia*>(unit);
      CUnicodeString file;
      if ((rc = PendingMediaFile(media, file)) != 0) return DKSiteCode(rc, XPLR_RSED_FLUSH_MEDIA);
      std::vector<CUnicodeString> locs;
      unit->GetReferendedLocs(locs);
      if (file.IsEmpty() || locs.empty()) return 0;
      if ((rc = context->ReplaceFile(locs.front(), file, DK_DECORATION_ZLIB)) != 0)
        return DKSiteCode(rc, XPLR_RSED_FLUSH_MEDIA);
      return 0;
    }
    case XEK_UNIT_COMPOSITEGRAPHICUNIT: {
      // Its own resource part and its picture files.
      auto* editor = dynamic_cast<CXPLCompositeGraphicUnitEditor*>(unit->GetEditorObj());
      if (editor && (rc = editor->FlushData(subset, version, fonts)) != 0)
        return DKSiteCode(rc, XPLR_RSED_FLUSH_CGU);
      return 0;
    }
    default: return 0;
  }
}

long CXPLSingleResourceFullEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version,
                                             CXPLFontDownloader* fonts) {
  CXPLSingleResource* part = Part();
  CXPLParserContext* context = Context();
  if (!context || !context->SourceContainer() || !context->DestContainer())
    return XPLR_RSED_FLUSH_NOCONTAINER;
  CollectNonEmbeddedFonts(fonts);
  // What the download does to the part's fonts is for a copy's parts alone: the source keeps
  // them as they were read, however this flush ends.
  struct TakeBack {
    CXPLFontDownloader* fonts;
    CXPLSingleResource* part;
    ~TakeBack() {
      if (fonts) fonts->TakeBack(part);
    }
  } takeBack{context->IsSaveAs() ? fonts : nullptr, part};
  const bool force = context->IsForceSave();
  const bool write = m_flags.IsCreated() || m_flags.IsChanged() || IsModified() ||
                     CXPLEditorObject::IsModified() || force;
  long rc = 0;
  if (write) {
    std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)> stream(
        new (std::nothrow) CEosDynamicMemoryStream(),
        [](CEosDynamicMemoryStream* s) { s->Destroy(); });
    if (!stream) return XPLR_RSED_FLUSH_STREAM;
    if ((rc = SaveToXML(stream.get(), subset, version)) != 0)
      return DKSiteCode(rc, XPLR_RSED_FLUSH_XML);
    const int encoding = subset == kResSubsetA ? DK_DECORATION_ZLIB : DK_DECORATION_SXC;
    if ((rc = context->ReplaceFile(part->m_strLocation, stream.get(), encoding)) != 0)
      return DKSiteCode(rc, XPLR_RSED_FLUSH_STORE);
    if (force && (rc = SaveDependices(subset, version)) != 0)
      return DKSiteCode(rc, XPLR_RSED_FLUSH_DEPS);
    for (CXPLBaseUnit* unit : m_changed)
      if (unit && (rc = FlushChangedUnit(unit, subset, version, fonts)) != 0) return rc;
    if (!force) {
      IEosContainer* source = context->SourceContainer();
      for (const CUnicodeString& loc : DeletableLocs()) {
        // A file that was never stored is gone already.
        if (source->GetPathStatus(loc.GetBuffer()) != DK_PATH_FILE) continue;
        if ((rc = source->DeleteFile(loc.GetBuffer())) != 0)
          return DKSiteCode(rc, XPLR_RSED_FLUSH_DELETE);
      }
    }
  }
  if (!force) {
    m_removedLocs.clear();
    m_changed.clear();
  }
  if (!context->IsSaveAs()) OnSaveToContainer();
  return 0;
}

long CXPLSingleResourceFullEditor::SaveDependices(KTVF_SUBSET subset, KTVF_VERSION version) {
  (void)subset;
  CXPLParserContext* context = Context();
  if (!context || !context->SourceContainer() || !context->DestContainer())
    return XPLR_RSED_DEPS_NOCONTAINER;
  if (!context->IsSaveAs()) return 0;  // the data files are in the package already
  const bool upgrade = context->Version() <= kResV11 && version >= kResV12;
  // Clusters written at 1.2 and later are of a newer form than a 1.1 or older reader takes.
  const bool keepClusters = context->Version() <= kResV11 || version >= kResV12;
  CXPLUnitRegistry* registry = Part()->GetUnitRegistry();
  if (!registry) return 0;
  for (const auto& entry : registry->AllUnits()) {
    CXPLBaseUnit* unit = entry.second;
    if (!unit) continue;
    switch (unit->GetUnitType()) {
      case XEK_UNIT_FONT: {
        // Data set since the read is in memory only: the unit flush stores it.
        const __XPL_EMBEDDEDFONTINFO* info = static_cast<CXPLFont*>(unit)->m_pEmbeddedFont.get();
        if (info && info->m_bDataSet) continue;
        break;
      }
      case XEK_UNIT_IMAGE: {
        // Data still in a local file was never stored: the unit flush writes it.
        auto* image = static_cast<CXPLImage*>(unit);
        if (!image->GetFileName().IsEmpty()) continue;
        // A cluster picture the part now names as a bitmap file of its own: nothing holds
        // that file yet.
        auto* editor =
            image->HasEditor() ? dynamic_cast<CXPLImageEditor*>(image->GetEditorObj()) : nullptr;
        if (upgrade && editor && !editor->GetTempImageFileLoc().IsEmpty()) {
          if (long rc = editor->StorePendingBitmap(version)) return rc;
          continue;
        }
        break;
      }
      case XEK_UNIT_AUDIO:
      case XEK_UNIT_VIDEO: {
        // A file given since the read is the unit flush's to store, or to fail on: the stored
        // one is not the unit's any more.
        CUnicodeString file;
        if (PendingMediaFile(static_cast<CXPLMedia*>(unit), file) != 0 || !file.IsEmpty()) continue;
        break;
      }
      case XEK_UNIT_IMAGEFILECLUSTER:
        if (upgrade) continue;
        break;
      case XEK_UNIT_EMBEDDEDFONTCLUSTER:
        // A cluster this save's font download made has no file yet: the download writes it.
        if (std::find(m_changed.begin(), m_changed.end(), unit) != m_changed.end()) continue;
        break;
      case XEK_UNIT_COMPOSITEGRAPHICUNIT: {
        // Its own part goes in the target's form and its pictures with it, edited or not; a
        // changed one is flushed with the changed units. Its fonts were collected with this
        // part's.
        if (std::find(m_changed.begin(), m_changed.end(), unit) != m_changed.end()) continue;
        auto* editor = dynamic_cast<CXPLCompositeGraphicUnitEditor*>(unit->GetEditorObj());
        if (!editor) return DKR_OUTOFMEMORY;
        if (long rc = editor->FlushData(subset, version, nullptr))
          return DKSiteCode(rc, XPLR_RSED_DEPS_CGU);
        continue;
      }
      default:
        continue;
    }
    std::vector<CUnicodeString> locs;
    unit->GetReferendedLocs(locs);
    if (locs.empty() || locs.front().IsEmpty()) continue;
    const CUnicodeString& loc = locs.front();
    unsigned char* data = nullptr;
    long long length = 0;
    long rc = 0;
    if (!keepClusters && unit->GetUnitType() == XEK_UNIT_IMAGEFILECLUSTER) {
      unsigned size = 0;
      rc = static_cast<CXPLImageFileCluster*>(unit)->GetIFCV1Data(data, size);
      length = size;
    } else {
      rc = context->ExtractFileToMemory(loc, data, length, false);
    }
    std::unique_ptr<unsigned char[]> held(data);
    if (rc != 0) return rc;
    if ((rc = context->ReplaceFile(loc, data, length, DK_DECORATION_ZLIB)) != 0) return rc;
  }
  return 0;
}

void CXPLSingleResourceFullEditor::CollectNonEmbeddedFonts(CXPLFontDownloader* fonts) {
  if (!fonts) return;
  CXPLUnitRegistry* registry = Part()->GetUnitRegistry();
  if (!registry) return;
  if (CXPLUnitRegistry::UnitMap* map = registry->GetBaseMap(XEK_UNIT_FONT)) {
    long cluster = 0;
    for (const auto& entry : *map) {
      auto* font = static_cast<CXPLFont*>(entry.second);
      if (!font) continue;
      const bool take = fonts->m_bEmbedAll ? !font->IsEmbedded() : font->NeedForceEmbedded();
      if (!take || fonts->HasFont(font->GetID())) continue;
      // Without a cluster nothing of this part can be embedded: its texts are not asked.
      if (cluster == 0 && (cluster = fonts->CreateNewEFC(Part())) == 0) return;
      fonts->RegisterFont(cluster, font);
    }
  }
  // Texts mark what they use of the fonts taken (here, or in a part flushed before: the
  // document's resources go before the pages').
  if (CXPLUnitRegistry::UnitMap* texts = registry->GetBaseMap(XEK_UNIT_TEXT))
    for (const auto& entry : *texts)
      if (auto* editor = entry.second ? dynamic_cast<CXPLTextEditor*>(entry.second->GetEditorObj())
                                      : nullptr)
        editor->DownloadCharacters(fonts);
  if (CXPLUnitRegistry::UnitMap* units = registry->GetBaseMap(XEK_UNIT_COMPOSITEGRAPHICUNIT))
    for (const auto& entry : *units) {
      auto* unit = static_cast<CXPLCompositeGraphicUnit*>(entry.second);
      CXPLSingleResource* own = unit ? unit->GetResource() : nullptr;
      if (CXPLSingleResourceFullEditor* editor = own ? PartEditor(own) : nullptr)
        editor->CollectNonEmbeddedFonts(fonts);
    }
}

// ---- CXPLResourceCollectionFullEditor

CXPLResourceCollection* CXPLResourceCollectionFullEditor::List() const {
  return static_cast<CXPLResourceCollection*>(GetTarget());
}

CXPLParserContext* CXPLResourceCollectionFullEditor::Context() const {
  return List()->GetParserContext();
}

void* CXPLResourceCollectionFullEditor::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKResourceEditor: return static_cast<IXEKResourceEditor*>(this);
    case XEK_IID_IXEKResourceCollectionEditor:
      return static_cast<IXEKResourceCollectionEditor*>(this);
    default: return CXPLEditorObject::QueryInterface(id);
  }
}

long CXPLResourceCollectionFullEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                                       const __XPLPAGEMOVEVAR& var) {
  CXPLResourceCollection* list = List();
  for (unsigned i = 0; i < list->GetResourceCount(); ++i) {
    CXPLSingleResourceFullEditor* editor = PartEditor(list->GetResourceByIndex(i));
    if (!editor) continue;
    long rc = editor->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLResourceCollectionFullEditor::InsertResource(unsigned index, IXEKResource*& out) {
  out = nullptr;
  CXPLResourceCollection* list = List();
  if (list->GetBaseLoc().IsEmpty()) return XPLR_RCED_INSERT_NOOWNER;
  CXPLParserContext* context = Context();
  CXPLRoadMap* roads = context ? context->RoadMap() : nullptr;
  if (!roads) return XPLR_RCED_INSERT_NOROADMAP;
  CUnicodeString location;
  long rc = roads->GenerateNewPageResFileLoc(list->GetBaseLoc(), location);
  if (rc != 0) return DKSiteCode(rc, XPLR_RCED_INSERT_LOC);
  std::unique_ptr<CXPLSingleResource> part(XPLNewSingleResource(list, location, list));
  if (!part) return DKR_OUTOFMEMORY;
  part->m_strBaseLoc = L"Res";
  CXPLSingleResource* made = part.get();
  if ((rc = CXPLResourceCollectionEditor::InsertResource(std::move(part), index)) != 0) return rc;
  out = made;
  return 0;
}

long CXPLResourceCollectionFullEditor::AddResource(IXEKResource*& out) {
  return InsertResource(List()->GetResourceCount(), out);
}

long CXPLResourceCollectionFullEditor::RemoveResourceByIndex(unsigned index) {
  if (index >= List()->GetResourceCount()) return DKR_INVALIDARG;
  long rc = RemoveResource(index);
  if (rc != 0) return rc;
  OnChange();
  // A list the document's page table read hangs under the document: the page whose XML
  // names the parts must hear of it too, or the save keeps naming the part.
  CXPLObject* parent = List()->GetParent();
  if (!parent || parent->GetObjType() != XPL_OBJ_PAGE) {
    if (CXPLPage* page = CXPLPageEditor::PageOfList(List())) {
      if (auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj())) editor->OnChange();
    }
  }
  return 0;
}

long CXPLResourceCollectionFullEditor::AddUnit(CXPLBaseUnit* unit, XPL_RES_EDITLVL_TYPE level,
                                               CXPLSingleResource** out) {
  if (out) *out = nullptr;
  if (!unit) return DKR_INVALIDARG;
  CXPLResourceCollection* list = List();
  long rc = 0;
  if (list->GetResourceCount() == 0) {
    IXEKResource* made = nullptr;
    if ((rc = AddResource(made)) != 0) {
      delete unit;
      return DKSiteCode(rc, XPLR_RCED_ADD_RESOURCE);
    }
  }
  CXPLSingleResourceFullEditor* editor =
      PartEditor(list->GetResourceByIndex(list->GetResourceCount() - 1));
  if (!editor) {
    delete unit;
    return DKR_OUTOFMEMORY;
  }
  return DKSiteCode(editor->AddUnit(unit, level, out), XPLR_RCED_ADD_UNIT);
}

long CXPLResourceCollectionFullEditor::RemoveUnit(XEK_UNIT_TYPE type, long id,
                                                  XPL_RES_EDITLVL_TYPE level, bool destroy) {
  CXPLResourceCollection* list = List();
  for (unsigned i = 0; i < list->GetResourceCount(); ++i) {
    CXPLSingleResourceFullEditor* editor = PartEditor(list->GetResourceByIndex(i));
    if (!editor) continue;
    long rc = editor->RemoveUnit(type, id, level, destroy);
    if (rc != 0) return rc;  // 1 removed, or the refusal
  }
  auto* parent = dynamic_cast<CXPLResourceCollection*>(list->GetParentResource());
  auto* editor =
      parent ? dynamic_cast<CXPLResourceCollectionFullEditor*>(parent->GetEditorObj()) : nullptr;
  if (editor) return editor->RemoveUnit(type, id, level, destroy);
  return 0;
}

void CXPLResourceCollectionFullEditor::CollectNonEmbeddedFonts(CXPLFontDownloader* fonts) {
  CXPLResourceCollection* list = List();
  for (unsigned i = 0; i < list->GetResourceCount(); ++i)
    if (CXPLSingleResourceFullEditor* editor = PartEditor(list->GetResourceByIndex(i)))
      editor->CollectNonEmbeddedFonts(fonts);
}

long CXPLResourceCollectionFullEditor::RefreshGotoActions(unsigned first, int delta, double scale) {
  CXPLResourceCollection* list = List();
  for (unsigned i = 0; i < list->GetResourceCount(); ++i) {
    CXPLSingleResourceFullEditor* editor = PartEditor(list->GetResourceByIndex(i));
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->RefreshGotoActions(first, delta, scale);
    if (rc != 0) return DKSiteCode(rc, XPLR_RCED_GOTO_REFRESH);
  }
  return 0;
}

long CXPLResourceCollectionFullEditor::RemoveGotoActions(unsigned first, unsigned end) {
  CXPLResourceCollection* list = List();
  for (unsigned i = 0; i < list->GetResourceCount(); ++i) {
    CXPLSingleResourceFullEditor* editor = PartEditor(list->GetResourceByIndex(i));
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->RemoveGotoActions(first, end);
    if (rc != 0) return DKSiteCode(rc, XPLR_RCED_GOTO_REMOVE);
  }
  return 0;
}

long CXPLResourceCollectionFullEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version,
                                                 CXPLFontDownloader* fonts) {
  CXPLResourceCollection* list = List();
  for (unsigned i = 0; i < list->GetResourceCount(); ++i) {
    CXPLSingleResourceFullEditor* editor = PartEditor(list->GetResourceByIndex(i));
    if (!editor) return DKR_OUTOFMEMORY;
    long rc = editor->FlushData(subset, version, fonts);
    if (rc != 0) return DKSiteCode(rc, XPLR_RCED_FLUSH);
  }
  CXPLParserContext* context = Context();
  if (!context || !context->IsSaveAs()) {
    SetModified(false);
  }
  return 0;
}

long CXPLResourceCollectionFullEditor::Copy(CXPLResourceCollection* source,
                                            const __XPLPAGEMOVEPARAM& param) {
  CXPLResourceCollection* list = List();
  if (!source) return DKR_INVALIDARG;
  // A document's own resources are already where its pages look for them.
  if (source == list) return 0;
  CXPLParserContext* context = Context();
  CXPLRoadMap* roads = context ? context->RoadMap() : nullptr;
  if (!roads) return XPLR_RCED_COPY_NOROADMAP;
  long rc = 0;
  bool added = false;
  std::vector<CXPLSingleResource*> copies;
  const unsigned count = source->GetResourceCount();
  // Every unit's id is collected before any unit moves, so a reference between units (a
  // pattern's cell to a later composite unit, a part to another part) finds its new id
  // whatever the order the units move in.
  for (unsigned i = 0; i < count; ++i) {
    CXPLSingleResource* part = source->GetResourceByIndex(i);
    CXPLUnitRegistry* registry = part ? part->GetUnitRegistry() : nullptr;
    if (!registry) continue;
    for (const auto& entry : registry->AllUnits())
      if (entry.first > 0) param.CollectID(entry.first);
  }
  for (unsigned i = 0; i < count && rc == 0; ++i) {
    CXPLSingleResource* part = source->GetResourceByIndex(i);
    if (!PartEditor(part)) {
      rc = XPLR_RCED_COPY_NOEDITOR;
      break;
    }
    CUnicodeString location, base;
    if ((rc = roads->GenerateNewPageResFileLoc(list->GetBaseLoc(), location)) != 0) {
      rc = DKSiteCode(rc, XPLR_RCED_COPY_LOC);
      break;
    }
    if ((rc = roads->GenerateNewPageResBaseLoc(location, base)) != 0) {
      rc = DKSiteCode(rc, XPLR_RCED_COPY_BASELOC);
      break;
    }
    __XPLPAGEMOVEVAR var;
    GetMaxPath(location, var.m_strNewLoc);
    if (!RelToAbsLoc(base, var.m_strNewLoc)) {
      rc = XPLR_RCED_COPY_BASELOC;
      break;
    }
    var.m_strNewLoc = base;
    if (var.m_strNewLoc.IsEmpty() || var.m_strNewLoc.GetAt(var.m_strNewLoc.Length() - 1) != L'/')
      var.m_strNewLoc += L"/";
    std::unique_ptr<CXPLSingleResource> copy = XPLCopySingleResource(part, rc);
    if (!copy) break;
    // Hung under this list before its move, so the copy's change notices reach this
    // document and never the source.
    copy->SetParent(list);
    copy->SetParentResource(list);
    CXPLSingleResourceFullEditor* editor = PartEditor(copy.get());
    if (!editor) {
      rc = DKR_OUTOFMEMORY;
      break;
    }
    if ((rc = editor->DoChangeForMove(param, var)) != 0) {
      // Its move may have named it to this document as changed: it must leave that list.
      editor->OnDelete();
      context->UnregisterChangedLoc(copy.get());
      break;
    }
    XPLRekeyUnitRegistry(*copy);
    // Texts looked their fonts up while the part still answered the old ids.
    for (const auto& entry : copy->GetUnitRegistry()->AllUnits()) {
      if (auto* text = dynamic_cast<CXPLText*>(entry.second)) {
        text->ReParseFont(copy.get());
        text->ReCalculateData();
      }
    }
    copy->m_strLocation = location;
    copy->m_strBaseLoc = var.m_strNewLoc;
    copy->SetParserContext(context);
    CXPLSingleResource* made = copy.get();
    if ((rc = CXPLResourceCollectionEditor::InsertResource(std::move(copy),
                                                           list->GetResourceCount())) != 0) {
      context->UnregisterChangedLoc(made);
      break;
    }
    // A part new to this package: written whole at the next save.
    editor->OnCreate();
    context->RegisterChangedLoc(made);
    added = true;
    copies.push_back(made);
  }
  // A group without a part of its own was bound, when its copy was read, to the source's
  // units: with every unit moved under its new id, it binds to the copies.
  for (CXPLSingleResource* made : copies) {
    CXPLUnitRegistry::UnitMap* groups =
        made->GetUnitRegistry() ? made->GetUnitRegistry()->GetBaseMap(XEK_UNIT_COMPOSITEGRAPHICUNIT)
                                : nullptr;
    for (const auto& entry : groups ? *groups : CXPLUnitRegistry::UnitMap()) {
      auto* group = static_cast<CXPLCompositeGraphicUnit*>(entry.second);
      if (group && group->m_strResourceLoc.IsEmpty() && group->GetContent())
        group->GetContent()->UpdateGraphicUnits(made, &context->Logger());
    }
  }
  if (added) OnChange();
  return rc;
}

void CXPLResourceCollectionFullEditor::DropPartsAfter(unsigned count) {
  CXPLResourceCollection* list = List();
  CXPLParserContext* context = Context();
  for (unsigned i = list->GetResourceCount(); i > count; --i) {
    if (context) context->UnregisterChangedLocsUnder(list->GetResourceByIndex(i - 1));
    TakeResource(list, i - 1);
  }
}

namespace {

// The units of a list other than texts whose read cannot look at a text of their part: a
// part holding any other kind (references, patterns, groups, controls, scripts) is copied
// through its text alone, so every unit binds as the read binds it.
bool CopyNeedsNoText(XEK_UNIT_TYPE type) {
  switch (type) {
    case XEK_UNIT_COLORSPACE:
    case XEK_UNIT_DRAWPARAM:
    case XEK_UNIT_EMBEDDEDFONTCLUSTER:
    case XEK_UNIT_FONT:
    case XEK_UNIT_VIDEO:
    case XEK_UNIT_AUDIO:
    case XEK_UNIT_PATH:
    case XEK_UNIT_SHADING:
    case XEK_UNIT_IMAGEFILECLUSTER:
    case XEK_UNIT_IMAGE:
      return true;
    default:
      return false;
  }
}

// The part's texts, list by list, as a write and a read of the part would give them back;
// empty when the part must go through its text whole. rc: DKR_OUTOFMEMORY, else 0.
std::map<const CXPLBaseUnitCollection*, std::vector<std::unique_ptr<CXPLText>>> CopiedTexts(
    CXPLSingleResource& part, KTVF_SUBSET subset, KTVF_VERSION version, long& rc) {
  rc = 0;
  std::map<const CXPLBaseUnitCollection*, std::vector<std::unique_ptr<CXPLText>>> texts;
  CXPLUnitRegistry* registry = part.GetUnitRegistry();
  if (!registry) return texts;
  try {
    for (const auto& list : part.m_pCollections) {
      if (!list) continue;
      const bool textList = list->GetUnitType() == XEK_UNIT_TEXT;
      std::vector<std::unique_ptr<CXPLText>> copies;
      for (const auto& unit : list->m_pUnits) {
        if (!unit) continue;
        // The texts join the copy after its other units: only a part whose every unit is
        // registered under its own id (none lost to a duplicate) keeps the same registry so.
        auto found = registry->AllUnits().find(unit->GetID());
        if (found == registry->AllUnits().end() || found->second != unit.get()) return {};
        if (!textList) {
          if (!CopyNeedsNoText(unit->GetUnitType())) return {};
          auto* graphic = dynamic_cast<const CXPLGraphicUnit*>(unit.get());
          if (graphic && graphic->GetActionsObj()) return {};
          continue;
        }
        auto* text = dynamic_cast<const CXPLText*>(unit.get());
        if (!text || text->GetUnitType() != XEK_UNIT_TEXT) return {};
        std::unique_ptr<CXPLText> copy = XPLTextAsReadBack(*text, subset, version, rc);
        if (!copy) return {};
        copies.push_back(std::move(copy));
      }
      if (textList) texts.emplace(list.get(), std::move(copies));
    }
  } catch (const std::bad_alloc&) {
    rc = DKR_OUTOFMEMORY;
    return {};
  }
  return texts;
}

// Reads the written part into a new part beside the source.
std::unique_ptr<CXPLSingleResource> ReadCopiedPart(CXPLSingleResource* part,
                                                   CXPLParserContext* context,
                                                   CEosDynamicMemoryStream* stream, long& rc) {
  std::unique_ptr<CXPLSingleResource> copy(
      XPLNewSingleResource(part->GetParent(), part->m_strLocation, part->GetParentResource()));
  if (!copy) {
    rc = DKR_OUTOFMEMORY;
    return nullptr;
  }
  copy->SetParserContext(context);
  CXPLParserSAXHandler handler(context->ParserTrees()->GetResourceParserTree(), copy.get(),
                               nullptr);
  CExpatSAXReader reader;
  reader.SetContentHandler(&handler);
  reader.SetErrorHandler(&handler);
  if ((rc = stream->Open(DK_OPENMODE_READ)) == 0) {
    // The writer noted the events of the text it made: read back from them, not the text.
    // The text is read whole only when a tape of its length waits (a large part is not held
    // twice for nothing).
    std::unique_ptr<XMLEventTape> tape;
    const long long length = stream->GetLength();
    try {
      std::string text(XMLEventTapeOfLength(length) ? static_cast<size_t>(length) : 0, '\0');
      long long read = 0;
      if (!text.empty() &&
          stream->GetData(reinterpret_cast<unsigned char*>(&text[0]),
                          static_cast<long long>(text.size()), read) == 0 &&
          read == static_cast<long long>(text.size())) {
        const XMLTextPiece piece{reinterpret_cast<const unsigned char*>(text.data()), text.size()};
        tape = XMLTakeEventTape(&piece, 1);
      }
    } catch (const std::bad_alloc&) {
      tape.reset();
    }
    if (tape) {
      rc = reader.ParseTape(*tape);
    } else if ((rc = stream->SetPos(0, DK_SEEK_BEGIN)) == 0) {
      rc = reader.Parse(stream);
    }
    stream->Close();
  }
  if (rc == 0 && handler.Failure() != 0) rc = handler.Failure();
  if (rc != 0) {
    rc = rc == DKR_OUTOFMEMORY ? rc : DKSiteCode(rc, XPLR_RCED_COPY_READ);
    return nullptr;
  }
  return copy;
}

// Puts the copied texts into the part read without them, each list where the source has
// it, and lets each text finish as its read would. False (the copy is then of no use) when
// the lists read do not answer the source's or a text does not finish.
bool PlaceCopiedTexts(
    CXPLSingleResource& source, CXPLSingleResource& copy,
    std::map<const CXPLBaseUnitCollection*, std::vector<std::unique_ptr<CXPLText>>>& texts) {
  std::vector<std::unique_ptr<CXPLBaseUnitCollection>> read;
  read.swap(copy.m_pCollections);
  size_t next = 0;
  for (const auto& list : source.m_pCollections) {
    auto found = list ? texts.find(list.get()) : texts.end();
    if (found == texts.end()) {
      if (next == read.size()) return false;
      copy.m_pCollections.push_back(std::move(read[next++]));
      continue;
    }
    std::unique_ptr<CXPLBaseUnitCollection> made(new CXPLBaseUnitCollection());
    if (made->PreParse(&copy) != 0) return false;
    CXPLBaseUnitCollection* at = made.get();
    copy.m_pCollections.push_back(std::move(made));
    for (auto& text : found->second) {
      CXPLText* unit = text.get();
      if (unit->PreParse(at) != 0) return false;
      at->m_pUnits.push_back(std::move(text));
      if (unit->PostParse(at) != 0) return false;
    }
  }
  return next == read.size();
}

}  // namespace

std::unique_ptr<CXPLSingleResource> XPLCopySingleResource(CXPLSingleResource* part, long& rc) {
  rc = 0;
  CXPLSingleResourceFullEditor* editor = PartEditor(part);
  CXPLParserContext* context = part ? part->GetParserContext() : nullptr;
  if (!editor || !context || !context->ParserTrees()) {
    rc = XPLR_RCED_COPY_NOEDITOR;
    return nullptr;
  }
  using Stream = std::unique_ptr<CEosDynamicMemoryStream, void (*)(CEosDynamicMemoryStream*)>;
  auto newStream = [] {
    return Stream(new (std::nothrow) CEosDynamicMemoryStream(),
                  [](CEosDynamicMemoryStream* s) { s->Destroy(); });
  };
  // Written at the source's own version and subset, so nothing it holds is gated away.
  const KTVF_SUBSET subset = context->Subset();
  const KTVF_VERSION version = context->Version();
  std::unique_ptr<CXPLSingleResource> copy;
  // The texts, most of a part's text and of its read, are copied as the read would give
  // them back; the rest of the part is written and read as before. The write regularises
  // the lists; that only drops empty ones and adds poster lists, never touching a text's.
  auto texts = CopiedTexts(*part, subset, version, rc);
  if (rc != 0) return nullptr;
  if (!texts.empty()) {
    std::set<const CXPLBaseUnitCollection*> leftOut;
    try {
      for (const auto& entry : texts) leftOut.insert(entry.first);
    } catch (const std::bad_alloc&) {
      rc = DKR_OUTOFMEMORY;
      return nullptr;
    }
    Stream stream = newStream();
    if (!stream) {
      rc = DKR_OUTOFMEMORY;
      return nullptr;
    }
    if ((rc = editor->SaveToXML(stream.get(), subset, version, &leftOut)) == 0)
      copy = ReadCopiedPart(part, context, stream.get(), rc);
    if (rc == DKR_OUTOFMEMORY) return nullptr;
    try {
      if (copy && !PlaceCopiedTexts(*part, *copy, texts)) copy.reset();
    } catch (const std::bad_alloc&) {
      rc = DKR_OUTOFMEMORY;
      return nullptr;
    }
    // Anything the split could not place is left to the whole part's round trip.
    rc = 0;
  }
  if (!copy) {
    Stream stream = newStream();
    if (!stream) {
      rc = DKR_OUTOFMEMORY;
      return nullptr;
    }
    if ((rc = editor->SaveToXML(stream.get(), subset, version)) != 0) {
      rc = DKSiteCode(rc, XPLR_RCED_COPY_WRITE);
      return nullptr;
    }
    if (!(copy = ReadCopiedPart(part, context, stream.get(), rc))) return nullptr;
  }
  if ((rc = XPLCarryPendingData(*part, *copy)) != 0) return nullptr;
  copy->m_strBaseLoc = XPLResBaseLoc(*copy);
  return copy;
}

namespace {

// The pending data of one file reference of the source, handed to the copy's reference.
long CarryFile(const CXPLContainerFile* from, CXPLContainerFile* to) {
  return XPLCarryPendingFile(from, to);
}

// The files a unit's actions launch, operation by operation: the copy's actions are the
// source's read back in the same order.
long CarryActions(const CXPLGraphicUnit& from, CXPLGraphicUnit& to) {
  const CXPLActions* source = from.GetActionsObj();
  CXPLActions* copy = to.GetActionsObj();
  if (!source || !copy) return 0;
  for (size_t i = 0; i < source->m_pActions.size() && i < copy->m_pActions.size(); ++i) {
    const CXPLAction* a = source->m_pActions[i].get();
    CXPLAction* b = copy->m_pActions[i].get();
    if (!a || !b) continue;
    for (size_t k = 0; k < a->m_pOps.size() && k < b->m_pOps.size(); ++k) {
      auto* launch = dynamic_cast<const CXPLLaunchActionOp*>(a->m_pOps[k].get());
      auto* copied = dynamic_cast<CXPLLaunchActionOp*>(b->m_pOps[k].get());
      if (launch && copied)
        if (long rc = CarryFile(&launch->m_file, &copied->m_file)) return rc;
    }
  }
  return 0;
}

long CarryUnit(const CXPLBaseUnit& from, CXPLBaseUnit& to) {
  if (from.GetUnitType() != to.GetUnitType()) return 0;
  auto* unit = dynamic_cast<const CXPLGraphicUnit*>(&from);
  auto* copied = dynamic_cast<CXPLGraphicUnit*>(&to);
  if (unit && copied)
    if (long rc = CarryActions(*unit, *copied)) return rc;
  switch (from.GetUnitType()) {
    case XEK_UNIT_IMAGE: {
      auto& source = static_cast<const CXPLImage&>(from);
      auto& copy = static_cast<CXPLImage&>(to);
      auto* file = dynamic_cast<const CXPLImageFileData*>(source.m_data.m_pData.get());
      auto* copied = dynamic_cast<CXPLImageFileData*>(copy.m_data.m_pData.get());
      if (file && copied) {
        copied->SetTempDataFile(file->GetTempDataFile());
        if (long rc = CarryFile(&file->m_file, &copied->m_file)) return rc;
      }
      return CarryFile(source.m_pSubstitution.get(), copy.m_pSubstitution.get());
    }
    case XEK_UNIT_AUDIO: {
      auto& source = static_cast<const CXPLAudio&>(from);
      auto& copy = static_cast<CXPLAudio&>(to);
      if (long rc = CarryFile(source.m_pCustomFace.get(), copy.m_pCustomFace.get())) return rc;
      return CarryFile(&source.m_file, &copy.m_file);
    }
    case XEK_UNIT_VIDEO:
      return CarryFile(&static_cast<const CXPLVideo&>(from).m_file,
                       &static_cast<CXPLVideo&>(to).m_file);
    case XEK_UNIT_FONT: {
      const __XPL_EMBEDDEDFONTINFO* info = static_cast<const CXPLFont&>(from).m_pEmbeddedFont.get();
      __XPL_EMBEDDEDFONTINFO* copied = static_cast<CXPLFont&>(to).m_pEmbeddedFont.get();
      if (!info || !copied || !info->m_bDataSet || !info->m_pData || !info->m_nDataSize) return 0;
      copied->m_pData.reset(new (std::nothrow) unsigned char[info->m_nDataSize]);
      if (!copied->m_pData) return DKR_OUTOFMEMORY;
      std::memcpy(copied->m_pData.get(), info->m_pData.get(), info->m_nDataSize);
      copied->m_nDataSize = info->m_nDataSize;
      copied->m_bDataSet = true;
      return 0;
    }
    case XEK_UNIT_COMPOSITEGRAPHICUNIT: {
      auto& source = static_cast<const CXPLCompositeGraphicUnit&>(from);
      auto& copy = static_cast<CXPLCompositeGraphicUnit&>(to);
      if (long rc = CarryFile(source.m_pThumbnail.get(), copy.m_pThumbnail.get())) return rc;
      if (long rc = CarryFile(source.m_pSubstitution.get(), copy.m_pSubstitution.get()))
        return rc;
      if (source.m_pMask && source.m_pMask->m_pAlphaArray && copy.m_pMask &&
          copy.m_pMask->m_pAlphaArray)
        return CarryFile(&source.m_pMask->m_pAlphaArray->m_file,
                         &copy.m_pMask->m_pAlphaArray->m_file);
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

long XPLCarryPendingData(CXPLSingleResource& source, CXPLSingleResource& copy) {
  CXPLUnitRegistry* from = source.GetUnitRegistry();
  CXPLUnitRegistry* to = copy.GetUnitRegistry();
  if (!from || !to) return 0;
  for (const auto& entry : from->AllUnits()) {
    auto found = to->AllUnits().find(entry.first);
    if (!entry.second || found == to->AllUnits().end() || !found->second) continue;
    if (long rc = CarryUnit(*entry.second, *found->second)) return rc;
  }
  return 0;
}

void XPLRekeyUnitRegistry(CXPLSingleResource& part) {
  CXPLUnitRegistry* registry = part.GetUnitRegistry();
  if (!registry) return;
  std::vector<CXPLBaseUnit*> units;
  units.reserve(registry->AllUnits().size());
  for (const auto& entry : registry->AllUnits())
    if (entry.second) units.push_back(entry.second);
  registry->AllUnits().clear();
  for (XEK_UNIT_TYPE type = XEK_UNIT_ANY + 1; type < XEK_UNIT_TYPE_COUNT; ++type)
    if (CXPLUnitRegistry::UnitMap* map = registry->GetBaseMap(type)) map->clear();
  for (CXPLBaseUnit* unit : units) {
    registry->AllUnits().emplace(unit->GetID(), unit);
    if (CXPLUnitRegistry::UnitMap* map = registry->AddBaseMap(unit->GetUnitType()))
      map->emplace(unit->GetID(), unit);
  }
}
