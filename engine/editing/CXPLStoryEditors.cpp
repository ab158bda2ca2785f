// Story, section and paragraph editors. A child list is a vector, and an empty one counts as
// no list at all (moves in it answer the no-list code, removals DKR_FAILED). A move between
// containers checks the source and both editors before any list changes, so a refused move
// leaves both trees as they were.
#include "engine/editing/CXPLStoryEditors.h"

#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLFragmentEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <new>

namespace {

// Walks up the parent links, starting with the object itself. The step limit ends the walk even if
// the links form a loop; a root beyond the limit is reported as none.
CXPLStructureRoot* FindRootOf(const CXPLObject* object) {
  const CXPLObject* at = object;
  for (unsigned steps = 0; at && steps <= CXPLParserSAXHandler::kMaxDepth + 2; ++steps) {
    if (at->GetObjType() == XPL_OBJ_STRUCTUREROOT)
      return static_cast<CXPLStructureRoot*>(const_cast<CXPLObject*>(at));
    at = at->GetParent();
  }
  return nullptr;
}

CXPLDocument* DocumentOf(const CXPLObject* object) {
  CXPLStructureRoot* root = FindRootOf(object);
  return root ? root->GetDocument() : nullptr;
}

template <typename T, typename I>
T* ObjectOf(I* face) {
  // The interface answers with a void pointer that holds a CXPLObject address, so it must be cast
  // back to that type first. The dynamic cast then gives null for an object of another class,
  // which callers treat as a bad argument.
  if (!face) return nullptr;
  return dynamic_cast<T*>(static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)));
}

template <typename V>
long WriteAttribute(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long site) {
  // Each step runs only if the one before it succeeded, and the first failure is reported under
  // the attribute's own site code. Success stays 0.
  long rc = writer->WriteStartAttribute(name);
  if (rc == 0) rc = writer->WriteValue(value);
  if (rc == 0) rc = writer->WriteEndAttribute();
  return DKSiteCode(rc, site);
}

/// One child element written by its editor: three sites, one per writer step.
template <typename E>
long WriteChild(IEosXMLSAXWriter* writer, const wchar_t* name, E* editor, KTVF_SUBSET subset,
                KTVF_VERSION version, long startSite, long bodySite, long endSite) {
  // Tested before the start tag, so a child without a fitting editor leaves no open element
  // behind.
  if (!editor) return DKR_OUTOFMEMORY;
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return DKSiteCode(rc, startSite);
  if ((rc = editor->Write(writer, subset, version)) != 0) return DKSiteCode(rc, bodySite);
  return DKSiteCode(writer->WriteEndElement(name), endSite);
}

/// Whether section is object or one of its ancestors: moving it below object would make a
/// loop.
bool Encloses(const CXPLObject* section, const CXPLObject* object) {
  // The walk starts at object itself, so a section also encloses itself. Example: A holds B, and A
  // is to move into B; the walk from B meets B, then A, and answers true.
  for (const CXPLObject* at = object; at; at = at->GetParent()) {
    if (at == section) return true;
  }
  return false;
}

/// Inserts before index, or appends past the end.
template <typename T, typename U>
long InsertOwned(std::vector<std::unique_ptr<T>>& list, unsigned index, U* item) {
  // Room first: the list owns the item only once nothing can fail any more.
  try {
    ReserveMore(list, 1);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // Index 7 in a list of 3 becomes 3, the end; callers that only append pass ~0u.
  const size_t at = index < list.size() ? index : list.size();
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::unique_ptr<T>(item));
  return DKR_OK;
}

/// MoveVectorItem over owned pointers, with an empty list counting as none.
template <typename T>
long MoveOwned(std::vector<std::unique_ptr<T>>& list, unsigned from, unsigned to) {
  // DKR_FAILED is kept apart from DKR_INVALIDARG so that callers can turn the empty list into
  // their own no-list code.
  if (list.empty()) return DKR_FAILED;
  if (from >= list.size() || to >= list.size() || from == to) return DKR_INVALIDARG;
  std::unique_ptr<T> moved = std::move(list[from]);
  list.erase(list.begin() + from);
  // The item has left the list by now, so to is its final position. Moving 0 to 2 in A, B, C first
  // gives B, C and then B, C, A; with to below the old size, the insert position is at most the
  // new end.
  list.insert(list.begin() + to, std::move(moved));
  return DKR_OK;
}

}  // namespace

// To be called after any change in the order or number of paragraphs, once the lists are in their
// new state. It accepts null, and an object that is not yet below a structure root still marks its
// parser context.
void XPLStructureParagraphsChanged(CXPLObject* object) {
  if (!object) return;
  if (CXPLParserContext* context = object->GetParserContext())
    context->SetStructureParagraphChanged();
  // Paragraph numbers moved: what the loaded pages link to flow pieces is stale.
  CXPLDocument* doc = DocumentOf(object);
  // A document that has no editor is left alone rather than asked for one.
  if (doc && doc->HasEditor()) {
    if (auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj()))
      editor->SetReloadPagePieceManagers();
  }
}

// ---- Stories

CXPLStory* CXPLStoryEditor::Story() const { return static_cast<CXPLStory*>(GetTarget()); }

// Ids other than the editor's own and the story's go on to the target, so the editor can stand in
// for the object it edits. Without a target the answer is null.
void* CXPLStoryEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKStoryEditor) return static_cast<IXEKStoryEditor*>(this);
  if (id == XEK_IID_IXEKStory) return Story() ? static_cast<IXEKStory*>(Story()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

void CXPLStoryEditor::SetName(const wchar_t* name) {
  Story()->m_strName = name ? name : L"";
  OnChange();
}

long CXPLStoryEditor::AddSection(unsigned index, IXEKSection*& section) {
  section = nullptr;
  auto* added = new (std::nothrow) CXPLSection();
  if (!added) return DKR_OUTOFMEMORY;
  added->SetParent(Story());
  // The story owns the new section only when this answers 0; on failure it is still ours and is
  // deleted. The out pointer was cleared first, so a caller never sees a section that is gone.
  long rc = InternalAddSection(index, added);
  if (rc != 0) {
    delete added;
    return DKSiteCode(rc, XPLR_STY_ADD);
  }
  section = added;
  return 0;
}

// Shared by adds and moves. It takes ownership only on success, and it sets the parent itself
// because a moved section still names its old one. Paragraph renumbering is left to the callers.
long CXPLStoryEditor::InternalAddSection(unsigned index, CXPLSection* section) {
  long rc = InsertOwned(Story()->m_pSections, index, section);
  if (rc != 0) return rc;
  section->SetParent(Story());
  OnChange();
  return 0;
}

long CXPLStoryEditor::MoveSection(unsigned from, unsigned to) {
  long rc = MoveOwned(Story()->m_pSections, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_STY_MOVE_NOLIST);
  OnChange();
  XPLStructureParagraphsChanged(Story());
  return 0;
}

long CXPLStoryEditor::MoveSection(unsigned index, IXEKStory* source, unsigned sourceIndex) {
  auto* from = ObjectOf<CXPLStory>(source);
  // The same story is refused because an insert would shift the source slot. With index 0 and
  // sourceIndex 2 the section would sit in slot 3 afterwards, and releasing slot 2 would let go of
  // its neighbour. Moves within one story go through the other overload.
  if (!from || from == Story() || sourceIndex >= from->m_pSections.size()) return DKR_INVALIDARG;
  auto* sourceEditor = dynamic_cast<CXPLStoryEditor*>(from->GetEditorObj());
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  CXPLSection* moved = from->m_pSections[sourceIndex].get();
  long rc = InternalAddSection(index, moved);
  if (rc != 0) return DKSiteCode(rc, XPLR_STY_MOVE_FROMSTORY);
  // Both lists hold it for a moment: the source lets go without destroying.
  from->m_pSections[sourceIndex].release();
  return sourceEditor->RemoveSectionByIndex(sourceIndex, false);
}

long CXPLStoryEditor::MoveSection(unsigned index, IXEKSection* source, unsigned sourceIndex) {
  auto* from = ObjectOf<CXPLSection>(source);
  if (!from || sourceIndex >= from->m_pComponents.size()) return DKR_INVALIDARG;
  CXPLSectionComponent* child = from->m_pComponents[sourceIndex].get();
  // A section's children are subsections (0) or paragraphs (1), and a story holds sections only.
  // The static cast below relies on this test.
  if (child->GetSectionCompType() != 0) return DKR_INVALIDARG;
  auto* sourceEditor = dynamic_cast<CXPLSectionEditor*>(from->GetEditorObj());
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  long rc = InternalAddSection(index, static_cast<CXPLSection*>(child));
  if (rc != 0) return DKSiteCode(rc, XPLR_STY_MOVE_FROMSECTION);
  from->m_pComponents[sourceIndex].release();
  // The slot is already null here. The call closes the gap, notifies the source and marks the
  // paragraphs as renumbered, which the insert into this story did not do.
  return sourceEditor->RemoveChildByIndex(sourceIndex, false);
}

// With destroy false the section is let go without being freed, so someone else must own it
// already. The moves come here with an emptied slot, which makes the release do nothing.
long CXPLStoryEditor::RemoveSectionByIndex(unsigned index, bool destroy) {
  auto& sections = Story()->m_pSections;
  if (sections.empty()) return DKR_FAILED;
  if (index >= sections.size()) return DKR_INVALIDARG;
  std::unique_ptr<CXPLSection> taken = std::move(sections[index]);
  sections.erase(sections.begin() + index);
  OnChange();
  if (!destroy) taken.release();  // the caller's list holds it already
  // Renumbered first, so the paragraphs going leave a list that no longer holds them.
  XPLStructureParagraphsChanged(Story());
  taken.reset();
  return 0;
}

long CXPLStoryEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLStory* story = Story();
  // "Name" is written also when empty.
  long rc = WriteAttribute(writer, L"Name", story->m_strName, XPLR_STY_XML_NAME);
  if (rc != 0) return rc;
  for (const auto& section : story->m_pSections) {
    rc = WriteChild(writer, L"Section", dynamic_cast<CXPLSectionEditor*>(section->GetEditorObj()),
                    subset, version, XPLR_STY_XML_SECTION_START, XPLR_STY_XML_SECTION,
                    XPLR_STY_XML_SECTION_END);
    if (rc != 0) return rc;
  }
  return 0;
}

// Copies the part of the story that lies on pages first up to but not including end. Null means
// that nothing was left to copy or that the copy could not be made. The source is only read.
std::unique_ptr<CXPLStory> CXPLStoryEditor::Clone(CXPLParserContext* context, unsigned first,
                                                  unsigned end) {
  std::unique_ptr<CXPLStory> copy(new (std::nothrow) CXPLStory());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  copy->m_strName = Story()->m_strName;
  for (const auto& section : Story()->m_pSections) {
    auto* editor = dynamic_cast<CXPLSectionEditor*>(section->GetEditorObj());
    if (!editor) return nullptr;
    std::unique_ptr<CXPLSection> part = editor->Clone(context, first, end);
    // A section with nothing in the page range clones to null and is left out, so the copy has no
    // hollow sections.
    if (!part) continue;
    part->SetParent(copy.get());
    // The list takes over the raw pointer on success, and only then does part give it up. On
    // failure part still owns the section and frees it.
    if (InsertOwned(copy->m_pSections, ~0u, part.get()) != 0) return nullptr;
    part.release();
  }
  if (copy->m_pSections.empty()) return nullptr;
  return copy;
}

void CXPLStoryEditor::ChangeIDAndRefIDs(CXPLIDBase* ids) {
  for (const auto& section : Story()->m_pSections) {
    if (auto* editor = dynamic_cast<CXPLSectionEditor*>(section->GetEditorObj()))
      editor->ChangeIDAndRefIDs(ids);
  }
}

// Removes what lies on pages first to end - 1 and answers 1 when this emptied the story, so that
// the caller can drop it.
long CXPLStoryEditor::RemovePages(unsigned first, unsigned end) {
  auto& sections = Story()->m_pSections;
  // A story that had no sections to begin with answers 0, unlike a section, which answers 1 in the
  // same case.
  if (sections.empty()) return 0;
  for (size_t i = 0; i < sections.size();) {
    auto* editor = dynamic_cast<CXPLSectionEditor*>(sections[i]->GetEditorObj());
    if (!editor) break;
    if (editor->RemovePages(first, end) == 1) {
      // The story sends no notice of its own here: the section's removals did.
      sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return sections.empty() ? 1 : 0;
}

// ---- Sections

namespace {

// One row for each type that can be written: its text in the file, whether it needs version 1.2,
// and the code reported when writing that attribute fails.
struct SectionTypeRow {
  XEK_SECTION_TYPE type;
  const wchar_t* text;
  bool needs12;
  long site;
};

const SectionTypeRow kSectionTypes[] = {
    {1, L"Heading", false, 21320166},
    {2, L"List", false, 21320169},
    {3, L"Table", false, 21320172},
    {4, L"Reference", false, 21320175},
    {5, L"Acknowledgements", true, 21320179},
    {6, L"Bibliography", true, 21320183},
    {7, L"Colophon", true, 21320187},
    {8, L"CopyrightPage", true, 21320191},
    {9, L"Cover", true, 21320195},
    {10, L"Dedication", true, 21320199},
    {11, L"Epigraph", true, 21320203},
    {12, L"Foreword", true, 21320207},
    {13, L"Glossary", true, 21320211},
    {14, L"Index", true, 21320215},
    {15, L"ListOfIllustrations", true, 21320219},
    {16, L"ListOfTables", true, 21320223},
    {17, L"Notes", true, 21320227},
    {18, L"Preface", true, 21320231},
    {19, L"TableOfContents", true, 21320235},
    {20, L"TitlePage", true, 21320239},
};

}  // namespace

// Gives null for a type without a row and for one the version does not know. Type 3 at 0x101 gives
// Table; type 9 at 0x101 gives null, and Cover from 0x102 on. The site is set only together with a
// text, and its pointer may be null.
const wchar_t* CXPLSectionEditor::TypeText(XEK_SECTION_TYPE type, KTVF_VERSION version,
                                           long* site) {
  for (const SectionTypeRow& row : kSectionTypes) {
    if (row.type != type) continue;
    if (row.needs12 && version < 0x102) return nullptr;
    if (site) *site = row.site;
    return row.text;
  }
  return nullptr;
}

CXPLSection* CXPLSectionEditor::Section() const {
  // The cast goes through CXPLSectionComponent, the common base under which subsections and
  // paragraphs sit in one child list.
  return static_cast<CXPLSection*>(static_cast<CXPLSectionComponent*>(GetTarget()));
}

void* CXPLSectionEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKSectionEditor) return static_cast<IXEKSectionEditor*>(this);
  if (id == XEK_IID_IXEKSection) return Section() ? static_cast<IXEKSection*>(Section()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

void CXPLSectionEditor::SetName(const wchar_t* name) {
  Section()->m_strTitle = name ? name : L"";
  OnChange();
}

void CXPLSectionEditor::SetType(XEK_SECTION_TYPE type) {
  Section()->m_nType = type;
  OnChange();
}

// Takes subsections and paragraphs alike and owns the child only when it answers 0. It does not
// mark paragraphs as renumbered: a caller that brings paragraphs in has to see to that.
long CXPLSectionEditor::InternalAddChild(unsigned index, CXPLSectionComponent* child) {
  long rc = InsertOwned(Section()->m_pComponents, index, child);
  if (rc != 0) return rc;
  child->SetParent(Section());
  OnChange();
  return 0;
}

long CXPLSectionEditor::AddSubSection(unsigned index, IXEKSection*& section) {
  section = nullptr;
  auto* added = new (std::nothrow) CXPLSection();
  if (!added) return DKR_OUTOFMEMORY;
  added->SetParent(Section());
  // No renumbering follows, unlike in AddParagraph: a new subsection brings no paragraph with it.
  long rc = InternalAddChild(index, added);
  if (rc != 0) {
    delete added;
    return DKSiteCode(rc, XPLR_SCE_ADDSUB);
  }
  section = added;
  return 0;
}

long CXPLSectionEditor::AddParagraph(unsigned index, IXEKParagraph*& paragraph) {
  paragraph = nullptr;
  auto* added = new (std::nothrow) CXPLParagraph();
  if (!added) return DKR_OUTOFMEMORY;
  added->SetParent(Section());
  long rc = InternalAddChild(index, added);
  if (rc != 0) {
    delete added;
    return DKSiteCode(rc, XPLR_SCE_ADDPARA);
  }
  paragraph = added;
  // Paragraphs after the new one have moved up by one, so their numbers and the page links built
  // on them must be made anew.
  XPLStructureParagraphsChanged(Section());
  return 0;
}

long CXPLSectionEditor::MoveChild(unsigned from, unsigned to) {
  long rc = MoveOwned(Section()->m_pComponents, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_SCE_MOVE_NOLIST);
  OnChange();
  XPLStructureParagraphsChanged(Section());
  return 0;
}

long CXPLSectionEditor::MoveChild(unsigned index, IXEKSection* source, unsigned sourceIndex) {
  auto* from = ObjectOf<CXPLSection>(source);
  // Moving inside one section is refused here, since the insert could shift the slot that is
  // released afterwards; MoveChild with two indexes does that.
  if (!from || from == Section() || sourceIndex >= from->m_pComponents.size())
    return DKR_INVALIDARG;
  auto* sourceEditor = dynamic_cast<CXPLSectionEditor*>(from->GetEditorObj());
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  CXPLSectionComponent* child = from->m_pComponents[sourceIndex].get();
  // A paragraph passes unless it is an ancestor, which it cannot be; the test matters for
  // subsections. Without it, a section moved into its own descendant would be cut off from the
  // tree and own itself in a circle.
  if (Encloses(child, Section())) return DKR_INVALIDARG;
  long rc = InternalAddChild(index, child);
  if (rc != 0) return DKSiteCode(rc, XPLR_SCE_MOVE_FROMSECTION);
  from->m_pComponents[sourceIndex].release();
  return sourceEditor->RemoveChildByIndex(sourceIndex, false);
}

long CXPLSectionEditor::MoveSubSection(unsigned index, IXEKStory* source, unsigned sourceIndex) {
  auto* from = ObjectOf<CXPLStory>(source);
  if (!from || sourceIndex >= from->m_pSections.size()) return DKR_INVALIDARG;
  auto* sourceEditor = dynamic_cast<CXPLStoryEditor*>(from->GetEditorObj());
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  CXPLSection* moved = from->m_pSections[sourceIndex].get();
  // The target may lie at any depth below the story section to be moved. If S holds T and this is
  // T, the walk up from T meets S and the move is refused before either list changes.
  if (Encloses(moved, Section())) return DKR_INVALIDARG;
  long rc = InternalAddChild(index, moved);
  if (rc != 0) return DKSiteCode(rc, XPLR_SCE_MOVE_FROMSTORY);
  from->m_pSections[sourceIndex].release();
  return sourceEditor->RemoveSectionByIndex(sourceIndex, false);
}

long CXPLSectionEditor::RemoveChildByIndex(unsigned index, bool destroy) {
  auto& children = Section()->m_pComponents;
  if (children.empty()) return DKR_FAILED;
  if (index >= children.size()) return DKR_INVALIDARG;
  std::unique_ptr<CXPLSectionComponent> taken = std::move(children[index]);
  children.erase(children.begin() + index);
  OnChange();
  // After a move the slot held null already. Otherwise this hands the child over without freeing
  // it, and the caller must hold the pointer.
  if (!destroy) taken.release();
  XPLStructureParagraphsChanged(Section());
  taken.reset();
  return 0;
}

long CXPLSectionEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                              KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLSection* section = Section();
  long rc = WriteAttribute(writer, L"Name", section->m_strTitle, XPLR_SCE_XML_NAME);
  if (rc != 0) return rc;
  long site = 0;
  // A type that has no text for this version is left out without an error, so a Cover section
  // written as 1.1 simply has no Type attribute.
  if (const wchar_t* text = TypeText(section->m_nType, version, &site)) {
    rc = writer->WriteStartAttribute(L"Type");
    if (rc == 0) rc = writer->WriteValue(text, -1, false);
    if (rc == 0) rc = writer->WriteEndAttribute();
    if (rc != 0) return DKSiteCode(rc, site);
  }
  for (const auto& child : section->m_pComponents) {
    // The kind picks both the element name and the editor class. A child of another kind is passed
    // over, since rc is still 0 from the step before.
    const int kind = child->GetSectionCompType();
    if (kind == 0) {
      rc = WriteChild(writer, L"SubSection",
                      dynamic_cast<CXPLSectionEditor*>(child->GetEditorObj()), subset, version,
                      XPLR_SCE_XML_SUB_START, XPLR_SCE_XML_SUB, XPLR_SCE_XML_SUB_END);
    } else if (kind == 1) {
      rc = WriteChild(writer, L"Paragraph",
                      dynamic_cast<CXPLParagraphEditor*>(child->GetEditorObj()), subset, version,
                      XPLR_SCE_XML_PARA_START, XPLR_SCE_XML_PARA, XPLR_SCE_XML_PARA_END);
    }
    if (rc != 0) return rc;
  }
  return 0;
}

// Copies the title, the type and the children with content on pages first to end - 1, going down
// through subsections. The copy gets the given context but no parent; whoever stores it sets that.
std::unique_ptr<CXPLSection> CXPLSectionEditor::Clone(CXPLParserContext* context,
                                                      unsigned first, unsigned end) {
  std::unique_ptr<CXPLSection> copy(new (std::nothrow) CXPLSection());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  copy->m_strTitle = Section()->m_strTitle;
  copy->m_nType = Section()->m_nType;
  for (const auto& child : Section()->m_pComponents) {
    CXPLEditorObject* editor = child->GetEditorObj();
    if (!editor) break;
    std::unique_ptr<CXPLSectionComponent> part;
    if (auto* sub = dynamic_cast<CXPLSectionEditor*>(editor))
      part = sub->Clone(context, first, end);
    else if (auto* para = dynamic_cast<CXPLParagraphEditor*>(editor))
      part = para->Clone(context, first, end);
    // Null covers a paragraph with no fragment in the range and a subsection whose children all
    // dropped out.
    if (!part) continue;
    part->SetParent(copy.get());
    if (InsertOwned(copy->m_pComponents, ~0u, part.get()) != 0) return nullptr;
    part.release();
  }
  // Emptiness travels upward: a section left without children gives null, so its own container
  // leaves it out too.
  if (copy->m_pComponents.empty()) return nullptr;
  return copy;
}

// Sections have no id of their own to change here; the call is passed down until it reaches the
// paragraphs, which hold style ids, and their fragments.
void CXPLSectionEditor::ChangeIDAndRefIDs(CXPLIDBase* ids) {
  for (const auto& child : Section()->m_pComponents) {
    CXPLEditorObject* editor = child->GetEditorObj();
    if (!editor) break;
    if (auto* sub = dynamic_cast<CXPLSectionEditor*>(editor)) sub->ChangeIDAndRefIDs(ids);
    else if (auto* para = dynamic_cast<CXPLParagraphEditor*>(editor)) para->ChangeIDAndRefIDs(ids);
  }
}

long CXPLSectionEditor::RemovePages(unsigned first, unsigned end) {
  auto& children = Section()->m_pComponents;
  // A section without children counts as emptied, so the container above drops it.
  if (children.empty()) return 1;
  for (unsigned i = 0; i < children.size();) {
    CXPLEditorObject* editor = children[i]->GetEditorObj();
    if (!editor) break;
    bool empty = false;
    if (auto* sub = dynamic_cast<CXPLSectionEditor*>(editor))
      empty = sub->RemovePages(first, end) == 1;
    else if (auto* para = dynamic_cast<CXPLParagraphEditor*>(editor))
      empty = para->RemovePages(first, end) != 0;
    // Goes through RemoveChildByIndex so that every removal sends its notices. The index does not
    // advance then: when child 0 of three goes, the old child 1 becomes child 0 and is looked at
    // next.
    if (empty) RemoveChildByIndex(i, true);
    else ++i;
  }
  return children.empty() ? 1 : 0;
}

// ---- Paragraphs

CXPLParagraph* CXPLParagraphEditor::Paragraph() const {
  return static_cast<CXPLParagraph*>(static_cast<CXPLSectionComponent*>(GetTarget()));
}

void* CXPLParagraphEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKParagraphEditor) return static_cast<IXEKParagraphEditor*>(this);
  if (id == XEK_IID_IXEKParagraph)
    return Paragraph() ? static_cast<IXEKParagraph*>(Paragraph()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

void CXPLParagraphEditor::SetName(const wchar_t* name) {
  CXPLParagraph* paragraph = Paragraph();
  // The name object exists only once a name was set. If it cannot be made, nothing has changed and
  // no notice is sent.
  if (!paragraph->m_pName) {
    paragraph->m_pName.reset(new (std::nothrow) CUnicodeString());
    if (!paragraph->m_pName) return;
  }
  *paragraph->m_pName = name ? name : L"";
  OnChange();
}

void CXPLParagraphEditor::SetStyleID(long id) {
  Paragraph()->m_nStyle = id;
  OnChange();
}

long CXPLParagraphEditor::InternalAddFragment(unsigned index, CXPLFragment* fragment) {
  // On failure the fragment still belongs to the caller. The parent is set after the insert, so a
  // refused move leaves a fragment with its old paragraph.
  long rc = InsertOwned(Paragraph()->m_pFragments, index, fragment);
  if (rc != 0) return rc;
  fragment->SetParent(Paragraph());
  OnChange();
  return 0;
}

long CXPLParagraphEditor::AddFragment(unsigned index, IXEKFragment*& fragment) {
  fragment = nullptr;
  auto* added = new (std::nothrow) CXPLFragment();
  if (!added) return DKR_OUTOFMEMORY;
  added->SetParent(Paragraph());
  long rc = InternalAddFragment(index, added);
  if (rc != 0) {
    delete added;
    return DKSiteCode(rc, XPLR_PGE_ADD);
  }
  fragment = added;
  return 0;
}

long CXPLParagraphEditor::MoveFragment(unsigned from, unsigned to) {
  long rc = MoveOwned(Paragraph()->m_pFragments, from, to);
  if (rc != 0) return DKSiteCode(rc, XPLR_PGE_MOVE_NOLIST);
  // Paragraph numbers do not depend on the order of fragments, so a change notice is enough.
  OnChange();
  return 0;
}

long CXPLParagraphEditor::MoveFragment(unsigned index, IXEKParagraph* source,
                                       unsigned sourceIndex) {
  auto* from = ObjectOf<CXPLParagraph>(source);
  // The same paragraph is refused for the reason that holds for sections: an insert in front of
  // the source slot would shift it before it is released.
  if (!from || from == Paragraph() || sourceIndex >= from->m_pFragments.size())
    return DKR_INVALIDARG;
  auto* sourceEditor = dynamic_cast<CXPLParagraphEditor*>(from->GetEditorObj());
  if (!sourceEditor) return DKR_OUTOFMEMORY;
  CXPLFragment* moved = from->m_pFragments[sourceIndex].get();
  long rc = InternalAddFragment(index, moved);
  if (rc != 0) return DKSiteCode(rc, XPLR_PGE_MOVE_FROMPARA);
  from->m_pFragments[sourceIndex].release();
  return sourceEditor->RemoveFragmentByIndex(sourceIndex, false);
}

long CXPLParagraphEditor::RemoveFragmentByIndex(unsigned index, bool destroy) {
  auto& fragments = Paragraph()->m_pFragments;
  if (fragments.empty()) return DKR_FAILED;
  if (index >= fragments.size()) return DKR_INVALIDARG;
  std::unique_ptr<CXPLFragment> taken = std::move(fragments[index]);
  fragments.erase(fragments.begin() + index);
  OnChange();
  // Must return before the page lookup below: after a move the slot was already emptied, so taken
  // is null and has no page id to read.
  if (!destroy) {
    taken.release();
    return 0;
  }
  // Only a page already loaded has links to rebuild; asking would load the others.
  CXPLDocument* doc = DocumentOf(Paragraph());
  // Page number 0 stands for no page here, which also covers a paragraph outside any document.
  const unsigned pageNum = doc ? doc->GetPageNumByID(taken->m_nPageID) : 0;
  if (pageNum != 0 && doc->IsPageParsed(pageNum)) {
    // The fragment is out of the list but still alive, so it can be asked for its page. It is
    // freed when taken goes out of scope.
    CXPLPage* page = taken->GetOwnerPage();
    if (page && page->HasEditor()) {
      if (auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj()))
        editor->SetReloadPieceManager();
    }
  }
  return 0;
}

long CXPLParagraphEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLParagraph* paragraph = Paragraph();
  long rc = 0;
  // Unlike stories and sections, a paragraph writes its name only when there is one.
  if (paragraph->m_pName && !paragraph->m_pName->IsEmpty()) {
    rc = writer->WriteStartAttribute(L"Name");
    if (rc == 0) rc = writer->WriteValue(paragraph->m_pName->GetBuffer(), -1, false);
    if (rc == 0) rc = writer->WriteEndAttribute();
    if (rc != 0) return DKSiteCode(rc, XPLR_PGE_XML_NAME);
  }
  // Below 1.2 the style reference is dropped without an error; style 0 means none and is not
  // written in any version.
  if (version >= 0x102 && paragraph->m_nStyle != 0) {
    rc = WriteAttribute(writer, L"StyleID", paragraph->m_nStyle, XPLR_PGE_XML_STYLE);
    if (rc != 0) return rc;
  }
  for (const auto& fragment : paragraph->m_pFragments) {
    rc = WriteChild(writer, L"Fragment",
                    dynamic_cast<CXPLFragmentEditor*>(fragment->GetEditorObj()), subset, version,
                    XPLR_PGE_XML_FRAGMENT_START, XPLR_PGE_XML_FRAGMENT,
                    XPLR_PGE_XML_FRAGMENT_END);
    if (rc != 0) return rc;
  }
  return 0;
}

// Copies the name, the style and the fragments on pages first to end - 1. The document is needed
// to turn page ids into numbers, so a paragraph outside one cannot be cloned.
std::unique_ptr<CXPLParagraph> CXPLParagraphEditor::Clone(CXPLParserContext* context,
                                                          unsigned first, unsigned end) {
  CXPLParagraph* source = Paragraph();
  CXPLDocument* doc = DocumentOf(source);
  if (!doc) return nullptr;
  std::unique_ptr<CXPLParagraph> copy(new (std::nothrow) CXPLParagraph());
  if (!copy) return nullptr;
  copy->SetParserContext(context);
  if (source->m_pName) {
    copy->m_pName.reset(new (std::nothrow) CUnicodeString(*source->m_pName));
    if (!copy->m_pName) return nullptr;
  }
  copy->m_nStyle = source->m_nStyle;
  for (const auto& fragment : source->m_pFragments) {
    const unsigned page = doc->GetPageNumByID(fragment->m_nPageID);
    // The end is exclusive: with first 3 and end 5, fragments on pages 3 and 4 are copied and one
    // on page 5 is not.
    if (page < first || page >= end) continue;
    auto* editor = dynamic_cast<CXPLFragmentEditor*>(fragment->GetEditorObj());
    if (!editor) return nullptr;
    std::unique_ptr<CXPLFragment> part = editor->Clone(context);
    // A fragment in the range that cannot be copied ends the whole clone; the fragments copied so
    // far are freed with copy.
    if (!part) return nullptr;
    part->SetParent(copy.get());
    if (InsertOwned(copy->m_pFragments, ~0u, part.get()) != 0) return nullptr;
    part.release();
  }
  if (copy->m_pFragments.empty()) return nullptr;
  return copy;
}

void CXPLParagraphEditor::ChangeIDAndRefIDs(CXPLIDBase* ids) {
  CXPLParagraph* paragraph = Paragraph();
  // Style 0 refers to nothing and stays 0. With a null table the style keeps its id, while the
  // fragments still get the call.
  if (ids && paragraph->m_nStyle != 0) paragraph->m_nStyle = ids->GetNewID(paragraph->m_nStyle);
  for (const auto& fragment : paragraph->m_pFragments) {
    if (auto* editor = dynamic_cast<CXPLFragmentEditor*>(fragment->GetEditorObj()))
      editor->ChangeIDAndRefIDs(ids);
  }
}

long CXPLParagraphEditor::RemovePages(unsigned first, unsigned end) {
  CXPLDocument* doc = DocumentOf(Paragraph());
  if (!doc) return 1;
  auto& fragments = Paragraph()->m_pFragments;
  for (unsigned i = 0; i < fragments.size();) {
    // Fragments name their page by id, and the number is looked up at this moment. The range
    // therefore counts pages as the document numbers them during the call, before any renumbering.
    const unsigned page = doc->GetPageNumByID(fragments[i]->m_nPageID);
    // Each removal also has the page's piece links rebuilt if that page is loaded. The index
    // stays, since the next fragment slides into the slot.
    if (page >= first && page < end) RemoveFragmentByIndex(i, true);
    else ++i;
  }
  // Answering 1 tells the section to remove this paragraph, which also happens when it had no
  // fragments before.
  return fragments.empty() ? 1 : 0;
}
