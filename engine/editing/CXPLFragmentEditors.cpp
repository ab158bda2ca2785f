/*
 * Edits fragments and the pieces, markers and ruby groups they hold, writes them as XML, copies
 * them and remaps their ids. Each editor works on the object GetTarget returns and keeps no copy
 * of it: setters store into that object and then call OnChange. Write, Clone and ChangeIDAndRefIDs
 * start at the fragment and go down its component list, picking a child's editor by its component
 * type, and pieces and ruby groups pass the same call on to their reference lists. Pieces are also
 * registered with the page's piece manager, so adding and destroying them must keep that manager
 * in step.
 */
#include "engine/editing/CXPLFragmentEditors.h"

#include <new>

#include "engine/base/DKValueText.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLPagePieceManager.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

namespace {

// Versions are compared as plain numbers, so 0x101 counts as older than 1.2 and 0x102 itself
// already qualifies.
constexpr KTVF_VERSION kFragVersion12 = 0x102;

// The dynamic_cast makes an editor of another class come back as null, just like a null object.
// Callers therefore test one pointer for both cases before they use it.
template <typename E>
E* FragEditorOf(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

/// A started element's failure: DKR_FAILED becomes the site's code.
long FragSite(long rc, long code) { return DKSiteCode(rc, code); }

// Null text is stored as an empty string, so the slot is filled on every path but one: it stays
// null only when the allocation fails. That is why the callers test the slot afterwards and answer
// DKR_OUTOFMEMORY.
void SetFragString(std::unique_ptr<CUnicodeString>& slot, const wchar_t* text) {
  if (!slot) slot.reset(new (std::nothrow) CUnicodeString());
  if (slot) *slot = text ? text : L"";
}

/// Maps an id through the table: unchanged without one.
long MapFragID(CXPLIDBase* ids, long id) { return ids ? ids->GetNewID(id) : id; }

// Reference lists take their id table inside this parameter struct, while the fragment and piece
// editors pass the bare table pointer.
__XPLPAGEMOVEPARAM MoveParamOf(CXPLIDBase* ids) {
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetIDs = ids;
  return param;
}

/// The manager of the fragment's page, when the page made one.
CXPLPagePieceManager* PieceManagerOf(CXPLFragment* fragment) {
  CXPLPage* page = fragment ? fragment->GetOwnerPage() : nullptr;
  return page ? page->FindPieceManager() : nullptr;
}

// One row ties a piece type to its "Type" text, to whether that text may be written before 1.2,
// and to the code answered when writing the attribute fails.
struct PieceTypeText {
  XEK_PIECE_TYPE type;
  const wchar_t* text;
  bool needs12;
  long code;
};
// The rows flagged true (List, Heading, Superscript, Subscript) lose their "Type" attribute below
// 1.2, but the piece itself is still written. A type missing from this table is written without
// "Type" too, and no error is raised.
const PieceTypeText kPieceTypes[] = {
    {1, L"Graph", false, 21150238},     {2, L"Image", false, 21150241},
    {3, L"Table", false, 21150244},     {4, L"List", true, 21150248},
    {5, L"Heading", true, 21150252},    {6, L"Header", false, 21150255},
    {7, L"Footer", false, 21150258},    {8, L"FootNote", false, 21150261},
    {9, L"TableNote", false, 21150264}, {10, L"FigureNote", false, 21150267},
    {11, L"Formula", false, 21150270},  {12, L"Quote", false, 21150273},
    {13, L"Link", false, 21150276},     {14, L"Superscript", true, 21150280},
    {15, L"Subscript", true, 21150284}, {16, L"SubParagraph", false, 21150287},
    {17, L"Ruby", false, 21150290},
};

// Unlike the piece rows, marker rows carry no version flag: all marker types are written for every
// version.
struct MarkerTypeText {
  XEK_MARKER_TYPE type;
  const wchar_t* text;
  long code;
};
// A type without a row here makes the marker's Write fail with XPLR_MKED_XML_NOTYPE, so a new
// marker type needs its row as well as the range check in SetType.
const MarkerTypeText kMarkerTypes[] = {
    {XEK_MARKER_SPACE, L"Space", XPLR_MKED_XML_TYPE_SPACE},
    {XEK_MARKER_TAB, L"Tab", XPLR_MKED_XML_TYPE_TAB},
    {XEK_MARKER_NEWLINE, L"NewLine", XPLR_MKED_XML_TYPE_NEWLINE},
    {XEK_MARKER_NEWPARAGRAPH, L"NewParagraph", XPLR_MKED_XML_TYPE_NEWPARA},
    {XEK_MARKER_NEWPAGE, L"NewPage", XPLR_MKED_XML_TYPE_NEWPAGE},
};

/// Writes a child element: its start, the editor's Write, its end, each with its code.
template <typename Body>
long WriteChildElement(IEosXMLSAXWriter* writer, const wchar_t* name, long start, long inside,
                       long end, Body body) {
  // A failure returns at once and leaves the element open, so the output is unusable after any
  // nonzero code. Since only DKR_FAILED is replaced, a precise inner code survives the outer
  // levels: a piece refused with XPLR_PCED_XML_NOREFS leaves the fragment's Write under that same
  // code, not as XPLR_FRED_XML_PIECE.
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return FragSite(rc, start);
  rc = body();
  if (rc != 0) return FragSite(rc, inside);
  rc = writer->WriteEndElement(name);
  return rc == 0 ? 0 : FragSite(rc, end);
}

}  // namespace

// The pairs of component type and editor class here are the ones the fragment's Write, Clone and
// ChangeIDAndRefIDs expect when they cast a child's editor. A null target, or one that is no
// fragment component, gives -1 and so the plain CXPLEditorObject.
CXPLEditorObject* XPLMakeFragmentComponentEditor(CXPLObject* target) {
  auto* component = dynamic_cast<CXPLFragmentComponent*>(target);
  switch (component ? component->GetFragmentCompType() : -1) {
    case XPL_FRAGMENTCOMP_PIECE:
      return new (std::nothrow) CXPLPieceEditor(target);
    case XPL_FRAGMENTCOMP_MARKER:
      return new (std::nothrow) CXPLMarkerEditor(target);
    case XPL_FRAGMENTCOMP_RUBYGROUP:
      return new (std::nothrow) CXPLRubyGroupEditor(target);
    default:
      return new (std::nothrow) CXPLEditorObject(target);
  }
}

// ---- Fragment

CXPLFragment* CXPLFragmentEditor::Fragment() const {
  return static_cast<CXPLFragment*>(GetTarget());
}

// The result is a void pointer, so each branch must first cast to the exact interface. With
// several base classes the interface's address can differ from that of the object, and a caller
// casting back would otherwise use the wrong one. Ids not known here go to the target.
void* CXPLFragmentEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKFragmentEditor) return static_cast<IXEKFragmentEditor*>(this);
  if (id == XEK_IID_IXEKFragment)
    return Fragment() ? static_cast<IXEKFragment*>(Fragment()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// A null name is stored as an empty one, which Write then leaves out.
long CXPLFragmentEditor::SetName(const wchar_t* name) {
  SetFragString(Fragment()->m_pName, name);
  if (!Fragment()->m_pName) return DKR_OUTOFMEMORY;
  OnChange();
  return 0;
}

// The id is stored unchecked. Zero is accepted here, but Write refuses a fragment whose page id is
// 0.
long CXPLFragmentEditor::SetPageID(long id) {
  Fragment()->m_nPageID = id;
  OnChange();
  return 0;
}

// Takes ownership of the component on success; on a null component nothing changes. An index at or
// past the end appends: with 3 children, 3 and 99 both put the new one last. The parent isn't set
// here, so each caller has to do it.
long CXPLFragmentEditor::InternalAddChild(unsigned index, CXPLFragmentComponent* component) {
  if (!component) return DKR_INVALIDARG;
  auto& children = Fragment()->m_pComponents;
  auto at = index < children.size() ? children.begin() + index : children.end();
  children.insert(at, std::unique_ptr<CXPLFragmentComponent>(component));
  OnChange();
  return 0;
}

namespace {

/// Makes a component of kind C, parented to the fragment, and inserts it; the component stays
/// with its maker's unique_ptr until the insertion took it.
template <typename C>
long AddFragmentComponent(CXPLFragmentEditor& editor, CXPLFragment* fragment, unsigned index,
                          long site, C*& out) {
  out = nullptr;
  std::unique_ptr<C> component(new (std::nothrow) C());
  if (!component) return DKR_OUTOFMEMORY;
  // The parent is set before the insertion because InternalAddChild reports the change, and the
  // component should be linked to its fragment by then.
  component->SetParent(fragment);
  const long rc = editor.InternalAddChild(index, component.get());
  if (rc != 0) return DKSiteCode(rc, site);
  // The fragment's list owns the component by now. Without the release, the local unique_ptr would
  // delete it a second time.
  out = component.release();
  return 0;
}

}  // namespace

// Adding a piece differs from the other two kinds in one step: once it is in the list, it is
// registered with the page's piece manager. When there is no page or no manager yet, that step is
// skipped and the piece is still added.
long CXPLFragmentEditor::AddPiece(unsigned index, IXEKPiece*& out) {
  out = nullptr;
  CXPLPiece* piece = nullptr;
  const long rc = AddFragmentComponent(*this, Fragment(), index, XPLR_FRED_ADDPIECE, piece);
  if (rc != 0) return rc;
  if (CXPLPagePieceManager* manager = PieceManagerOf(Fragment())) manager->RegisterPiece(piece);
  out = piece;
  return 0;
}

long CXPLFragmentEditor::AddMarker(unsigned index, IXEKMarker*& out) {
  out = nullptr;
  CXPLMarker* marker = nullptr;
  const long rc = AddFragmentComponent(*this, Fragment(), index, XPLR_FRED_ADDMARKER, marker);
  if (rc == 0) out = marker;
  return rc;
}

long CXPLFragmentEditor::AddRubyGroup(unsigned index, IXEKRubyGroup*& out) {
  out = nullptr;
  CXPLRubyGroup* group = nullptr;
  const long rc = AddFragmentComponent(*this, Fragment(), index, XPLR_FRED_ADDRUBY, group);
  if (rc == 0) out = group;
  return rc;
}

// The target index is the child's final position, counted after its removal from the old one.
// Moving 0 to 2 in A, B, C erases A, leaving B, C, and inserts at 2, which gives B, C, A. Because
// "to" is below the old size, it is at most the end of the shortened list. An empty list has its
// own code, and equal indexes are refused.
long CXPLFragmentEditor::MoveChild(unsigned from, unsigned to) {
  auto& children = Fragment()->m_pComponents;
  if (children.empty()) return XPLR_FRED_MOVE;
  if (from >= children.size() || to >= children.size() || from == to) return DKR_INVALIDARG;
  std::unique_ptr<CXPLFragmentComponent> moved = std::move(children[from]);
  children.erase(children.begin() + from);
  children.insert(children.begin() + to, std::move(moved));
  OnChange();
  return 0;
}

// Takes a child over from another fragment of the same page. The source must be a different
// CXPLFragment with a component at sourceIndex; within one fragment the two-index overload is the
// one to use.
long CXPLFragmentEditor::MoveChild(unsigned index, IXEKFragment* source, unsigned sourceIndex) {
  auto* from = dynamic_cast<CXPLFragment*>(source);
  if (!from || from == Fragment() || sourceIndex >= from->m_pComponents.size() ||
      !from->m_pComponents[sourceIndex])
    return DKR_INVALIDARG;
  // The move never touches the piece manager. With both fragments on one page, a piece's
  // registration can stay as it is.
  if (from->m_nPageID != Fragment()->m_nPageID) return XPLR_FRED_MOVE_OTHERPAGE;
  // The source's editor is fetched before anything moves, so that a missing one leaves both lists
  // untouched.
  auto* sourceEditor = FragEditorOf<CXPLFragmentEditor>(from);
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  CXPLFragmentComponent* child = from->m_pComponents[sourceIndex].get();
  // The source lets go first so that one list owns the child at a time.
  from->m_pComponents[sourceIndex].release();
  // Between the release and this result the source slot is null but still in place, so on failure
  // the child can go back to the same index.
  long rc = InternalAddChild(index, child);
  if (rc != 0) {
    from->m_pComponents[sourceIndex].reset(child);
    return DKSiteCode(rc, XPLR_FRED_MOVE_INSERT);
  }
  child->SetParent(Fragment());
  // Erases the slot emptied above. The source reports its own change, since InternalAddChild
  // reported only that of the receiving fragment.
  from->m_pComponents.erase(from->m_pComponents.begin() + sourceIndex);
  sourceEditor->OnChange();
  return 0;
}

// With destroy false the component leaves the list alive, and whoever holds its pointer must free
// it; a piece then also stays registered with the page's manager. With destroy true a piece is
// unregistered first. An empty list answers DKR_FAILED, a bad index DKR_INVALIDARG.
long CXPLFragmentEditor::RemoveChildByIndex(unsigned index, bool destroy) {
  auto& children = Fragment()->m_pComponents;
  if (children.empty()) return DKR_FAILED;
  if (index >= children.size()) return DKR_INVALIDARG;
  std::unique_ptr<CXPLFragmentComponent> child = std::move(children[index]);
  children.erase(children.begin() + index);
  OnChange();
  if (!destroy) {
    child.release();
    return 0;
  }
  // The child is deleted when the function returns, so the manager still gets a pointer to a live
  // piece here.
  if (child && child->GetFragmentCompType() == XPL_FRAGMENTCOMP_PIECE) {
    if (CXPLPagePieceManager* manager = PieceManagerOf(Fragment()))
      manager->UnRegisterPiece(static_cast<CXPLPiece*>(child.get()));
  }
  return 0;
}

// Writes the attributes and children of an element the caller has already started and will end.
// Attributes must come first, because an XML start tag is closed once a child element begins. Null
// children and unknown component types are skipped, and the first failing child stops the loop.
long CXPLFragmentEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLFragment* fragment = Fragment();
  if (fragment->m_pName && !fragment->m_pName->IsEmpty()) {
    const long rc = xpl_write::TextAttribute(writer, L"Name", fragment->m_pName->GetBuffer());
    if (rc != 0) return XPLR_FRED_XML_NAME;
  }
  if (fragment->m_nPageID == 0) return XPLR_FRED_XML_NOPAGE;
  if (xpl_write::Attribute(writer, L"PageID", fragment->m_nPageID) != 0)
    return XPLR_FRED_XML_PAGEID;
  for (const auto& child : fragment->m_pComponents) {
    if (!child) continue;
    long rc = 0;
    switch (child->GetFragmentCompType()) {
      case XPL_FRAGMENTCOMP_PIECE: {
        auto* editor = FragEditorOf<CXPLPieceEditor>(child.get());
        if (!editor) return DKR_OUTOFMEMORY;
        rc = WriteChildElement(writer, L"Piece", XPLR_FRED_XML_PIECE_START, XPLR_FRED_XML_PIECE,
                               XPLR_FRED_XML_PIECE_END,
                               [&] { return editor->Write(writer, subset, version); });
        break;
      }
      case XPL_FRAGMENTCOMP_MARKER: {
        auto* editor = FragEditorOf<CXPLMarkerEditor>(child.get());
        if (!editor) return DKR_OUTOFMEMORY;
        rc = WriteChildElement(writer, L"Marker", XPLR_FRED_XML_MARKER_START, XPLR_FRED_XML_MARKER,
                               XPLR_FRED_XML_MARKER_END,
                               [&] { return editor->Write(writer, subset, version); });
        break;
      }
      case XPL_FRAGMENTCOMP_RUBYGROUP: {
        if (version < kFragVersion12) break;  // ruby groups came with 1.2
        auto* editor = FragEditorOf<CXPLRubyGroupEditor>(child.get());
        if (!editor) return DKR_OUTOFMEMORY;
        rc = WriteChildElement(writer, L"RubyGroup", XPLR_FRED_XML_RUBY_START, XPLR_FRED_XML_RUBY,
                               XPLR_FRED_XML_RUBY_END,
                               [&] { return editor->Write(writer, subset, version); });
        break;
      }
      default:
        break;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

// Builds a detached deep copy that gets the given parser context, or returns null if any part
// can't be copied; a half-made copy is freed by its unique_ptr. Ids are taken over unchanged, so a
// copy meant for other ids needs ChangeIDAndRefIDs afterwards. The cloned pieces aren't registered
// with a piece manager here.
std::unique_ptr<CXPLFragment> CXPLFragmentEditor::Clone(CXPLParserContext* context) {
  CXPLFragment* fragment = Fragment();
  std::unique_ptr<CXPLFragment> copy(new (std::nothrow) CXPLFragment());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  if (fragment->m_pName) {
    copy->m_pName.reset(new (std::nothrow) CUnicodeString(*fragment->m_pName));
    if (!copy->m_pName) return nullptr;
  }
  copy->m_nPageID = fragment->m_nPageID;
  for (const auto& child : fragment->m_pComponents) {
    // Stricter than Write, which skips a null child: here it makes the whole copy fail.
    if (!child || !child->GetEditorObj()) return nullptr;
    std::unique_ptr<CXPLFragmentComponent> made;
    switch (child->GetFragmentCompType()) {
      case XPL_FRAGMENTCOMP_PIECE:
        if (auto* editor = FragEditorOf<CXPLPieceEditor>(child.get()))
          made = editor->Clone(context);
        break;
      case XPL_FRAGMENTCOMP_MARKER:
        if (auto* editor = FragEditorOf<CXPLMarkerEditor>(child.get()))
          made = editor->Clone(context);
        break;
      case XPL_FRAGMENTCOMP_RUBYGROUP:
        if (auto* editor = FragEditorOf<CXPLRubyGroupEditor>(child.get()))
          made = editor->Clone(context);
        break;
      default:
        // A component of unknown type is left out of the copy and doesn't make it fail.
        continue;
    }
    if (!made) return nullptr;
    made->SetParent(copy.get());
    copy->m_pComponents.push_back(std::move(made));
  }
  // A fragment without components, or with unknown ones only, has no copy. Callers see the same
  // null as for a failed allocation.
  if (copy->m_pComponents.empty()) return nullptr;
  return copy;
}

// Replaces the fragment's page id and passes the table down to pieces and ruby groups. With a null
// table MapFragID returns each id as it is. The function does not call OnChange itself.
void CXPLFragmentEditor::ChangeIDAndRefIDs(CXPLIDBase* ids) {
  CXPLFragment* fragment = Fragment();
  fragment->m_nPageID = MapFragID(ids, fragment->m_nPageID);
  for (const auto& child : fragment->m_pComponents) {
    if (!child) continue;
    switch (child->GetFragmentCompType()) {
      case XPL_FRAGMENTCOMP_PIECE: {
        auto* editor = FragEditorOf<CXPLPieceEditor>(child.get());
        if (!editor) return;
        editor->ChangeIDAndRefIDs(ids);
        break;
      }
      case XPL_FRAGMENTCOMP_RUBYGROUP: {
        auto* editor = FragEditorOf<CXPLRubyGroupEditor>(child.get());
        if (!editor) return;
        editor->ChangeIDAndRefIDs(ids);
        break;
      }
      default:
        break;  // markers hold no ids
    }
  }
}

// ---- Piece

CXPLPiece* CXPLPieceEditor::Piece() const { return static_cast<CXPLPiece*>(GetTarget()); }

void* CXPLPieceEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKPieceEditor) return static_cast<IXEKPieceEditor*>(this);
  if (id == XEK_IID_IXEKPiece) return Piece() ? static_cast<IXEKPiece*>(Piece()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

long CXPLPieceEditor::SetName(const wchar_t* name) {
  SetFragString(Piece()->m_pName, name);
  if (!Piece()->m_pName) return DKR_OUTOFMEMORY;
  OnChange();
  return 0;
}

// The type is stored unchecked; whether it appears in the XML is settled in Write by its row in
// kPieceTypes and the version.
long CXPLPieceEditor::SetType(XEK_PIECE_TYPE type) {
  Piece()->m_nType = type;
  OnChange();
  return 0;
}

// Any value is stored, but Write puts out "StyleID" only for ids above 0.
long CXPLPieceEditor::SetStyleID(long id) {
  Piece()->m_nStyle = id;
  OnChange();
  return 0;
}

long CXPLPieceEditor::SetVisible(bool visible) {
  Piece()->m_bVisible = visible;
  OnChange();
  return 0;
}

long CXPLPieceEditor::SetAlign(XEK_PIECEALIGN_TYPE align) {
  Piece()->m_nAlign = align;
  OnChange();
  return 0;
}

long CXPLPieceEditor::SetAlternativeText(const wchar_t* text) {
  SetFragString(Piece()->m_pAlternativeText, text);
  if (!Piece()->m_pAlternativeText) return DKR_OUTOFMEMORY;
  OnChange();
  return 0;
}

// Makes the record of advanced attributes on first use. False means that the allocation failed,
// and the piece then still has no record.
bool CXPLPieceEditor::EnsureAdvAttr() {
  if (!Piece()->m_pAdvAttr) Piece()->m_pAdvAttr.reset(new (std::nothrow) XPL_PIECEADVATTR());
  return Piece()->m_pAdvAttr != nullptr;
}

// An unchanged value returns early, so OnChange isn't called for it. As nothing is returned, a
// failed allocation goes unreported, unlike in SetAdvAttr.
void CXPLPieceEditor::SetWrapping(XEK_PIECEWRAP_TYPE wrapping) {
  if (!EnsureAdvAttr() || Piece()->m_pAdvAttr->m_nWrap == wrapping) return;
  Piece()->m_pAdvAttr->m_nWrap = wrapping;
  OnChange();
}

void CXPLPieceEditor::SetAscent(int ascent) {
  if (!EnsureAdvAttr() || Piece()->m_pAdvAttr->m_nAscent == ascent) return;
  Piece()->m_pAdvAttr->m_nAscent = ascent;
  OnChange();
}

// Replaces the whole set, not just the parts given: a false hasCombineLines or hasHorzInVert
// deletes the record kept for it. For example, setting 2 combined lines and then calling again
// with hasCombineLines false leaves no "CombineLines" in the XML.
long CXPLPieceEditor::SetAdvAttr(const __XEK_PIECEADVATTR& attr) {
  if (!EnsureAdvAttr()) return DKR_OUTOFMEMORY;
  XPL_PIECEADVATTR& record = *Piece()->m_pAdvAttr;
  record.m_nWrap = attr.wrapping;
  record.m_nAscent = attr.ascent;
  if (attr.hasCombineLines) {
    if (!record.m_pCombineLines)
      record.m_pCombineLines.reset(new (std::nothrow) XPL_PIECECOMBINELINES());
    if (!record.m_pCombineLines) return DKR_OUTOFMEMORY;
    record.m_pCombineLines->m_nLines = attr.lineCount;
  } else {
    record.m_pCombineLines.reset();
  }
  if (attr.hasHorzInVert) {
    if (!record.m_pHorzInvert) record.m_pHorzInvert.reset(new (std::nothrow) XPL_PIECEHORZINVERT());
    if (!record.m_pHorzInvert) return DKR_OUTOFMEMORY;
    record.m_pHorzInvert->m_bInvert = attr.fitLine;
  } else {
    record.m_pHorzInvert.reset();
  }
  OnChange();
  return 0;
}

// A piece refers to its content either by block ids or by an object list, so the object list is
// dropped before the ids are stored. An empty list is refused; ClearReferenceBlockList is the way
// to remove the ids.
long CXPLPieceEditor::SetReferenceBlockList(const long* ids, unsigned count) {
  if (!ids || count == 0) return DKR_INVALIDARG;
  RemoveReferenceObjList();
  Piece()->m_blocks.m_blockIDs.assign(ids, ids + count);
  OnChange();
  return 0;
}

void CXPLPieceEditor::AddReferenceBlock(long id) {
  RemoveReferenceObjList();
  Piece()->m_blocks.m_blockIDs.push_back(id);
  OnChange();
}

// Swapping with a temporary vector also gives the memory back, which clear() would keep. An
// already empty list reports no change.
void CXPLPieceEditor::ClearReferenceBlockList() {
  if (Piece()->m_blocks.m_blockIDs.empty()) return;
  std::vector<long>().swap(Piece()->m_blocks.m_blockIDs);
  OnChange();
}

// Returns the list the piece already has, or makes one in place of its block ids. The piece keeps
// ownership, and the pointer is valid until RemoveReferenceObjList, which SetReferenceBlockList
// and AddReferenceBlock call too.
IXEKReferenceObjList* CXPLPieceEditor::CreateReferenceObjList() {
  CXPLPiece* piece = Piece();
  if (piece->m_pRefs) return piece->m_pRefs.get();
  std::unique_ptr<CXPLReferenceObjList> list(new (std::nothrow) CXPLReferenceObjList());
  if (!list) return nullptr;
  // The ids go only after the new list was allocated, so running out of memory leaves the piece's
  // references as they were.
  ClearReferenceBlockList();
  list->SetParent(piece);
  piece->m_pRefs = std::move(list);
  OnChange();
  return piece->m_pRefs.get();
}

void CXPLPieceEditor::RemoveReferenceObjList() {
  if (!Piece()->m_pRefs) return;
  Piece()->m_pRefs.reset();
  OnChange();
}

// Writes the piece's attributes, then "AdvAttr", then exactly one kind of reference. Values that
// need no attribute are left out: a visible piece has no "Visible", and ids of 0 or less have none
// either.
long CXPLPieceEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLPiece* piece = Piece();
  long rc = 0;
  if (piece->m_pName) {
    rc = xpl_write::TextAttribute(writer, L"Name", piece->m_pName->GetBuffer());
    if (rc != 0) return XPLR_PCED_XML_NAME;
  }
  for (const PieceTypeText& row : kPieceTypes) {
    if (row.type != piece->m_nType) continue;
    // The break ends the search for the row, so an older version gets the piece without "Type"
    // where a failure would lose the whole save.
    if (row.needs12 && version < kFragVersion12) break;
    if (xpl_write::TextAttribute(writer, L"Type", row.text) != 0) return row.code;
    break;
  }
  if (piece->m_nStyle > 0 && xpl_write::Attribute(writer, L"StyleID", piece->m_nStyle) != 0)
    return XPLR_PCED_XML_STYLEID;
  if (!piece->m_bVisible && xpl_write::Attribute(writer, L"Visible", false) != 0)
    return XPLR_PCED_XML_VISIBLE;
  // Only 1 (Right) and 2 (Center) are written; any other alignment gives no attribute.
  if (piece->m_nAlign == 2 && xpl_write::TextAttribute(writer, L"Align", L"Center") != 0)
    return XPLR_PCED_XML_ALIGN_CENTER;
  if (piece->m_nAlign == 1 && xpl_write::TextAttribute(writer, L"Align", L"Right") != 0)
    return XPLR_PCED_XML_ALIGN_RIGHT;
  if (piece->m_nAlternative > 0 &&
      xpl_write::Attribute(writer, L"Alternative", piece->m_nAlternative) != 0)
    return XPLR_PCED_XML_ALTERNATIVE;
  if (version >= kFragVersion12 && piece->m_pAlternativeText &&
      !piece->m_pAlternativeText->IsEmpty() &&
      xpl_write::TextAttribute(writer, L"AlternativeText",
                               piece->m_pAlternativeText->GetBuffer()) != 0)
    return XPLR_PCED_XML_ALTTEXT;

  if (const XPL_PIECEADVATTR* adv = piece->m_pAdvAttr.get()) {
    rc = writer->WriteStartElement(L"AdvAttr");
    if (rc != 0) return FragSite(rc, XPLR_PCED_XML_ADV_START);
    // Only 2 (Follow) and 0 (Around) are written. With any other value the "AdvAttr" element is
    // still there, but without "Wrapping".
    if (adv->m_nWrap == 2 && xpl_write::TextAttribute(writer, L"Wrapping", L"Follow") != 0)
      return XPLR_PCED_XML_WRAP_FOLLOW;
    if (adv->m_nWrap == 0 && xpl_write::TextAttribute(writer, L"Wrapping", L"Around") != 0)
      return XPLR_PCED_XML_WRAP_AROUND;
    if (version >= kFragVersion12) {
      // 1000 is the value that is left out, so an ascent of 1000 gives no attribute and 900 gives
      // Ascent="900".
      if (adv->m_nAscent != 1000 && xpl_write::Attribute(writer, L"Ascent", adv->m_nAscent) != 0)
        return XPLR_PCED_XML_ASCENT;
      if (adv->m_pCombineLines) {
        rc = writer->WriteStartElement(L"CombineLines");
        if (rc != 0) return FragSite(rc, XPLR_PCED_XML_COMBINE_START);
        const int lines = static_cast<int>(adv->m_pCombineLines->m_nLines);
        if (xpl_write::Attribute(writer, L"LineCount", lines) != 0) return XPLR_PCED_XML_LINECOUNT;
        rc = writer->WriteEndElement(L"CombineLines");
        if (rc != 0) return FragSite(rc, XPLR_PCED_XML_COMBINE_END);
      }
      if (adv->m_pHorzInvert) {
        rc = writer->WriteStartElement(L"HorizontalInVertical");
        if (rc != 0) return FragSite(rc, XPLR_PCED_XML_HORZ_START);
        if (xpl_write::Attribute(writer, L"FitLine", adv->m_pHorzInvert->m_bInvert) != 0)
          return XPLR_PCED_XML_FITLINE;
        rc = writer->WriteEndElement(L"HorizontalInVertical");
        if (rc != 0) return FragSite(rc, XPLR_PCED_XML_HORZ_END);
      }
    }
    rc = writer->WriteEndElement(L"AdvAttr");
    if (rc != 0) return FragSite(rc, XPLR_PCED_XML_ADV_END);
  }

  // The object list is written only from 1.2 on, and then it is the piece's last element. Below
  // 1.2 control goes on to the block ids, which CreateReferenceObjList has emptied, so a piece
  // that has only an object list is refused with XPLR_PCED_XML_NOREFS.
  if (version >= kFragVersion12 && piece->m_pRefs) {
    if (auto* editor = FragEditorOf<CXPLReferenceObjListEditor>(piece->m_pRefs.get())) {
      return WriteChildElement(writer, L"ReferenceObjList", XPLR_PCED_XML_REFOBJ_START,
                               XPLR_PCED_XML_REFOBJ, XPLR_PCED_XML_REFOBJ_END,
                               [&] { return editor->Write(writer, subset, version); });
    }
  }
  if (piece->m_blocks.m_blockIDs.empty()) return XPLR_PCED_XML_NOREFS;
  CUnicodeString ids;
  IDListToArray(piece->m_blocks.m_blockIDs, ids);
  if (xpl_write::TextElement(writer, L"ReferenceBlockList", ids.GetBuffer()) != 0)
    return XPLR_PCED_XML_BLOCKS;
  return 0;
}

// Copies every field into storage of its own, so later edits of either piece don't reach the
// other. Any failed allocation gives null instead of a partial piece. The parent is left to the
// caller, as the fragment's Clone sets it.
std::unique_ptr<CXPLPiece> CXPLPieceEditor::Clone(CXPLParserContext* context) {
  CXPLPiece* piece = Piece();
  std::unique_ptr<CXPLPiece> copy(new (std::nothrow) CXPLPiece());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  if (piece->m_pName) {
    copy->m_pName.reset(new (std::nothrow) CUnicodeString(*piece->m_pName));
    if (!copy->m_pName) return nullptr;
  }
  copy->m_nType = piece->m_nType;
  copy->m_nStyle = piece->m_nStyle;
  copy->m_bVisible = piece->m_bVisible;
  copy->m_nAlign = piece->m_nAlign;
  copy->m_nAlternative = piece->m_nAlternative;
  if (piece->m_pAlternativeText) {
    copy->m_pAlternativeText.reset(new (std::nothrow) CUnicodeString(*piece->m_pAlternativeText));
    if (!copy->m_pAlternativeText) return nullptr;
  }
  if (const XPL_PIECEADVATTR* adv = piece->m_pAdvAttr.get()) {
    copy->m_pAdvAttr.reset(new (std::nothrow) XPL_PIECEADVATTR());
    if (!copy->m_pAdvAttr) return nullptr;
    copy->m_pAdvAttr->m_nWrap = adv->m_nWrap;
    copy->m_pAdvAttr->m_nAscent = adv->m_nAscent;
    if (adv->m_pCombineLines) {
      copy->m_pAdvAttr->m_pCombineLines.reset(new (std::nothrow)
                                                  XPL_PIECECOMBINELINES(*adv->m_pCombineLines));
      if (!copy->m_pAdvAttr->m_pCombineLines) return nullptr;
    }
    if (adv->m_pHorzInvert) {
      copy->m_pAdvAttr->m_pHorzInvert.reset(new (std::nothrow)
                                                XPL_PIECEHORZINVERT(*adv->m_pHorzInvert));
      if (!copy->m_pAdvAttr->m_pHorzInvert) return nullptr;
    }
  }
  copy->m_blocks.m_blockIDs = piece->m_blocks.m_blockIDs;
  if (piece->m_pRefs) {
    auto* editor = FragEditorOf<CXPLReferenceObjListEditor>(piece->m_pRefs.get());
    if (!editor) return nullptr;
    copy->m_pRefs = editor->Clone(context);
    if (!copy->m_pRefs) return nullptr;
    // The list's parent must be the new piece, as CreateReferenceObjList sets it for a list made
    // directly.
    copy->m_pRefs->SetParent(copy.get());
  }
  return copy;
}

void CXPLPieceEditor::ChangeIDAndRefIDs(CXPLIDBase* ids) {
  CXPLPiece* piece = Piece();
  // Zero stands for no style and no alternative here, so it is never looked up in the table. Block
  // ids are mapped without that test.
  if (piece->m_nStyle != 0) piece->m_nStyle = MapFragID(ids, piece->m_nStyle);
  if (piece->m_nAlternative != 0) piece->m_nAlternative = MapFragID(ids, piece->m_nAlternative);
  for (long& id : piece->m_blocks.m_blockIDs) id = MapFragID(ids, id);
  if (piece->m_pRefs) {
    if (auto* editor = FragEditorOf<CXPLReferenceObjListEditor>(piece->m_pRefs.get()))
      editor->ChangeIDAndRefIDs(MoveParamOf(ids));
  }
}

// ---- Ruby group

CXPLRubyGroup* CXPLRubyGroupEditor::Group() const {
  return static_cast<CXPLRubyGroup*>(GetTarget());
}

void* CXPLRubyGroupEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKRubyGroupEditor) return static_cast<IXEKRubyGroupEditor*>(this);
  if (id == XEK_IID_IXEKRubyGroup) return Group() ? static_cast<IXEKRubyGroup*>(Group()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

long CXPLRubyGroupEditor::SetAlign(XEK_RUBYGROUP_ALIGN align) {
  Group()->m_nAlign = align;
  OnChange();
  return 0;
}

long CXPLRubyGroupEditor::SetPosition(XEK_RUBYGROUP_POSITION position) {
  Group()->m_nPosition = position;
  OnChange();
  return 0;
}

// Puts a new ruby at index, or last when index is past the end, and hands out its two empty lists
// for the caller to fill. The lists are members of the ruby, which owns them. As the vector holds
// pointers to rubies, inserting or moving others doesn't invalidate the lists; removing this ruby
// does.
long CXPLRubyGroupEditor::InsertRuby(unsigned index, IXEKReferenceObjList*& guideText,
                                     IXEKReferenceObjList*& base) {
  guideText = nullptr;
  base = nullptr;
  std::unique_ptr<XPL_RUBY> ruby(new (std::nothrow) XPL_RUBY());
  if (!ruby) return DKR_OUTOFMEMORY;
  ruby->SetParent(Group());
  // Both lists get the ruby as parent and the ruby gets the group, so a complete parent chain
  // exists before OnChange is called. Clone builds the same chain.
  ruby->m_guideText.SetParent(ruby.get());
  ruby->m_base.SetParent(ruby.get());
  guideText = &ruby->m_guideText;
  base = &ruby->m_base;
  auto& rubies = Group()->m_pRubies;
  auto at = index < rubies.size() ? rubies.begin() + index : rubies.end();
  rubies.insert(at, std::move(ruby));
  OnChange();
  return 0;
}

// The current count used as index always means the end of the list.
long CXPLRubyGroupEditor::AddRuby(IXEKReferenceObjList*& guideText, IXEKReferenceObjList*& base) {
  return InsertRuby(Group()->GetRubyCount(), guideText, base);
}

// As with a fragment's children, "to" is the final position: moving 2 to 0 in A, B, C gives C, A,
// B.
long CXPLRubyGroupEditor::MoveRuby(unsigned from, unsigned to) {
  auto& rubies = Group()->m_pRubies;
  if (rubies.empty()) return XPLR_RGED_MOVE;
  if (from >= rubies.size() || to >= rubies.size() || from == to) return DKR_INVALIDARG;
  std::unique_ptr<XPL_RUBY> moved = std::move(rubies[from]);
  rubies.erase(rubies.begin() + from);
  rubies.insert(rubies.begin() + to, std::move(moved));
  OnChange();
  return 0;
}

// Destroys the ruby together with both its lists, so pointers obtained from InsertRuby or AddRuby
// for it must no longer be used.
long CXPLRubyGroupEditor::RemoveRubyByIndex(unsigned index) {
  auto& rubies = Group()->m_pRubies;
  if (index >= rubies.size()) return DKR_INVALIDARG;
  rubies.erase(rubies.begin() + index);
  OnChange();
  return 0;
}

// Writes one "Ruby" for each entry, with "GuideText" before "Base". Versions below 1.2 are refused
// here, while the fragment's Write skips the group for them, so the refusal is met only by calling
// this directly.
long CXPLRubyGroupEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  if (version < kFragVersion12) return XPLR_RGED_XML_VERSION;
  CXPLRubyGroup* group = Group();
  static const wchar_t* const kAligns[] = {nullptr, L"Left", L"Right", L"DistributeLetter",
                                           L"DistributeSpace"};
  long rc = 0;
  // A failed "Align" or "Position" answers the writer's code as it came.
  if (group->m_nAlign >= 1 && group->m_nAlign <= 4) {
    rc = xpl_write::TextAttribute(writer, L"Align", kAligns[group->m_nAlign]);
    if (rc != 0) return rc;
  }
  if (group->m_nPosition == 1) {
    rc = xpl_write::TextAttribute(writer, L"Position", L"After");
    if (rc != 0) return rc;
  }
  // A group needs at least one ruby to be written. A group that was just added or emptied by
  // RemoveRubyByIndex therefore makes the fragment's Write fail too.
  if (group->m_pRubies.empty()) return XPLR_RGED_XML_NORUBY;
  for (const auto& ruby : group->m_pRubies) {
    // Both editors are fetched before "Ruby" is started, so that a missing one doesn't leave this
    // element open.
    auto* guide = FragEditorOf<CXPLReferenceObjListEditor>(&ruby->m_guideText);
    auto* base = FragEditorOf<CXPLReferenceObjListEditor>(&ruby->m_base);
    if (!guide || !base) return DKR_OUTOFMEMORY;
    rc = writer->WriteStartElement(L"Ruby");
    if (rc != 0) return FragSite(rc, XPLR_RGED_XML_RUBY_START);
    rc = WriteChildElement(writer, L"GuideText", XPLR_RGED_XML_GUIDE_START, XPLR_RGED_XML_GUIDE,
                           XPLR_RGED_XML_GUIDE_END,
                           [&] { return guide->Write(writer, subset, version); });
    if (rc != 0) return rc;
    rc = WriteChildElement(writer, L"Base", XPLR_RGED_XML_BASE_START, XPLR_RGED_XML_BASE,
                           XPLR_RGED_XML_BASE_END,
                           [&] { return base->Write(writer, subset, version); });
    if (rc != 0) return rc;
    rc = writer->WriteEndElement(L"Ruby");
    if (rc != 0) return FragSite(rc, XPLR_RGED_XML_RUBY_END);
  }
  return 0;
}

// Unlike a fragment, a group without rubies can be copied; only Write refuses it.
std::unique_ptr<CXPLRubyGroup> CXPLRubyGroupEditor::Clone(CXPLParserContext* context) {
  CXPLRubyGroup* group = Group();
  std::unique_ptr<CXPLRubyGroup> copy(new (std::nothrow) CXPLRubyGroup());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  copy->m_nAlign = group->m_nAlign;
  copy->m_nPosition = group->m_nPosition;
  for (const auto& ruby : group->m_pRubies) {
    std::unique_ptr<XPL_RUBY> made(new (std::nothrow) XPL_RUBY());
    if (!made) return nullptr;
    made->SetParent(copy.get());
    made->m_guideText.SetParent(made.get());
    made->m_base.SetParent(made.get());
    // The lists are members of the ruby, so their content is copied into them in place, where a
    // piece takes over a newly cloned list.
    if (made->m_guideText.CopyFrom(ruby->m_guideText) != DKR_OK ||
        made->m_base.CopyFrom(ruby->m_base) != DKR_OK)
      return nullptr;
    copy->m_pRubies.push_back(std::move(made));
  }
  return copy;
}

// One parameter struct serves all lists of the group. The group has no ids of its own to map; they
// are all inside the "Base" and "GuideText" lists.
void CXPLRubyGroupEditor::ChangeIDAndRefIDs(CXPLIDBase* ids) {
  const __XPLPAGEMOVEPARAM param = MoveParamOf(ids);
  for (const auto& ruby : Group()->m_pRubies) {
    auto* base = FragEditorOf<CXPLReferenceObjListEditor>(&ruby->m_base);
    auto* guide = FragEditorOf<CXPLReferenceObjListEditor>(&ruby->m_guideText);
    if (!base || !guide) return;
    base->ChangeIDAndRefIDs(param);
    guide->ChangeIDAndRefIDs(param);
  }
}

// ---- Marker

CXPLMarker* CXPLMarkerEditor::Marker() const { return static_cast<CXPLMarker*>(GetTarget()); }

void* CXPLMarkerEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKMarkerEditor) return static_cast<IXEKMarkerEditor*>(this);
  if (id == XEK_IID_IXEKMarker) return Marker() ? static_cast<IXEKMarker*>(Marker()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

namespace {

// Whether the writer takes the pair: a count for spaces and tabs, 0 or 1 for the breaks. A
// marker without a type yet takes any value; its type is checked against it when it is set.
bool MarkerValueSuits(XEK_MARKER_TYPE type, int value) {
  if (type == 0) return true;
  if (type == XEK_MARKER_SPACE || type == XEK_MARKER_TAB) return value >= 0;
  return value == 0 || value == 1;
}

}  // namespace

// Refused pairs are what the writer refuses: stored, they would fail every later save of the
// structure, and the book's with it.
long CXPLMarkerEditor::SetType(XEK_MARKER_TYPE type) {
  // Type 0 is refused, so a marker can't be made untyped again. The check against the stored value
  // makes the order of calls matter: a space marker with value 3 can't become NewLine until
  // SetValue has brought it to 0 or 1.
  if (type < XEK_MARKER_SPACE || type > XEK_MARKER_NEWPAGE) return DKR_INVALIDARG;
  if (!MarkerValueSuits(type, Marker()->m_nLevel)) return XPLR_MARKER_VALUE;
  Marker()->m_nType = type;
  OnChange();
  return 0;
}

// On a marker without a type even -5 is stored here, and the later SetType then refuses every type
// until the value is changed.
long CXPLMarkerEditor::SetValue(int value) {
  if (!MarkerValueSuits(Marker()->m_nType, value)) return XPLR_MARKER_VALUE;
  Marker()->m_nLevel = value;
  OnChange();
  return 0;
}

// Needs no subset or version, since markers are written alike for all of them. An untyped marker
// is refused, so a marker fresh from AddMarker has to get its type before the fragment is saved.
long CXPLMarkerEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLMarker* marker = Marker();
  const MarkerTypeText* row = nullptr;
  for (const MarkerTypeText& candidate : kMarkerTypes)
    if (candidate.type == marker->m_nType) row = &candidate;
  if (!row) return XPLR_MKED_XML_NOTYPE;
  if (xpl_write::TextAttribute(writer, L"Type", row->text) != 0) return row->code;
  const bool isCount = marker->m_nType == XEK_MARKER_SPACE || marker->m_nType == XEK_MARKER_TAB;
  const int value = marker->m_nLevel;
  // The setters' rule is tested again because the fields can also be filled without them, as Clone
  // does. For Space and Tab 0 and 4 pass and -1 fails; for the three breaks 2 fails as well.
  if (isCount ? value < 0 : (value != 0 && value != 1)) return XPLR_MARKER_VALUE;
  if (xpl_write::Attribute(writer, L"Value", value) != 0) return XPLR_MKED_XML_VALUE;
  return 0;
}

// Copies both fields directly, without the setters' checks, so even an untyped marker is copied as
// it is. The parent is left for the caller to set.
std::unique_ptr<CXPLMarker> CXPLMarkerEditor::Clone(CXPLParserContext* context) {
  std::unique_ptr<CXPLMarker> copy(new (std::nothrow) CXPLMarker());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  copy->m_nType = Marker()->m_nType;
  copy->m_nLevel = Marker()->m_nLevel;
  return copy;
}
