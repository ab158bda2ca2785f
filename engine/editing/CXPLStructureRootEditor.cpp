// The structure root and style table editors. Both parts are produced whole in memory before
// the package sees them, so a failing write leaves the stored part as it was and the flags
// set for the next save.
#include "engine/editing/CXPLStructureRootEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLStoryEditors.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLRoadMap.h"
#include "engine/storage/DKZPRTypes.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace {

// Edits the stories under a structure root and the style table that hangs off it, and writes both
// as XML parts. Changes to the story list pass StoryGuard first, so the parse is finished before
// the root's vector is touched; then the part is marked changed and, where paragraphs may have
// shifted, OnParagraphChanged renumbers them. The style table editor has its own part but tells
// the root when the table becomes empty or stops being so. On saving, the root's FlushData handles
// its own part if due, then calls the table's FlushData.
struct StreamDeleter {
  void operator()(CEosDynamicMemoryStream* stream) const { stream->Destroy(); }
};
using MemoryStream = std::unique_ptr<CEosDynamicMemoryStream, StreamDeleter>;

/// Everything up to and including the last separator; "/" without one.
CUnicodeString FolderOf(const CUnicodeString& location) {
  // The later of the two separators wins, so mixed paths work: "/Doc/Structure.xml" has its last
  // slash at 4 and gives Left(5), "/Doc/".
  const int slash = std::max(location.ReverseFind(L'/'), location.ReverseFind(L'\\'));
  if (slash < 0) return CUnicodeString(L"/");
  return location.Left(static_cast<unsigned>(slash) + 1);
}

}  // namespace

// ---- Structure root

CXPLStructureRoot* CXPLStructureRootEditor::Root() const {
  // The cast is unchecked: this editor must only be attached to a CXPLStructureRoot.
  return static_cast<CXPLStructureRoot*>(GetTarget());
}

// Answers for the editor's own interface and passes other ids on to the edited object, so a caller
// can get from the editor back to the model. The casts matter because the result is a void
// pointer: with several base classes, each interface can sit at a different address in the object.
void* CXPLStructureRootEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKStructureRootEditor) return static_cast<IXEKStructureRootEditor*>(this);
  if (id == XEK_IID_IXEKStructureRoot)
    return Root() ? static_cast<IXEKStructureDoc*>(Root()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

// Gate for edits of the story list. Only a stored structure that is backed by a
// CXPLStructureParser passes, and 0 comes back only once the parse has ended, so the caller does
// not change the vector while stories are still being added to it.
long CXPLStructureRootEditor::StoryGuard() {
  CXPLStructureRoot* root = Root();
  if (root->GetMode() != DK_STRUCTURE_STORED) return DKR_FAILED;
  auto* parser = dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource());
  if (!parser) return DKR_FAILED;
  // Waits for the parse thread without a time-out: it ends whatever the part holds.
  return parser->ParseToEnd(nullptr);
}

// Returns the existing table if there is one, so callers may call it without checking first. Null
// means there was no road map, no free location or no memory; the root is unchanged in those cases
// because its location and table are set only after the last check.
IXEKStyleTable* CXPLStructureRootEditor::CreateStyleTable() {
  CXPLStructureRoot* root = Root();
  if (CXPLStyleTable* table = root->GetStyleTableObj()) return table;
  CXPLParserContext* context = root->GetParserContext();
  CXPLRoadMap* roadMap = context ? context->RoadMap() : nullptr;
  // The road map supplies a location for the new part, in the same folder as the structure part.
  if (!roadMap) return nullptr;
  CUnicodeString location;
  if (roadMap->GenerateStyleTableLoc(FolderOf(root->GetLocation()), location) != 0)
    return nullptr;
  std::unique_ptr<CXPLStyleTable> table(new (std::nothrow) CXPLStyleTable(root, location));
  if (!table) return nullptr;
  root->m_strStyleTableLoc = location;
  // The plain pointer is taken before the move, since the unique_ptr is empty afterwards; the root
  // owns the table from here on.
  CXPLStyleTable* made = table.get();
  root->SetStyleTable(std::move(table));
  OnChange();
  return made;
}

void CXPLStructureRootEditor::RemoveStyleTable() {
  CXPLStructureRoot* root = Root();
  CXPLStyleTable* table = root->GetStyleTableObj();
  // The builder of a structure made from the pages keeps its styles in this table.
  if (!table || root->GetMode() == DK_STRUCTURE_BUILT) return;
  // A changed table leaves the registry of parts to write before it goes.
  if (table->HasEditor()) table->GetEditorObj()->OnDelete();
  // Built pieces point at the table's styles.
  root->ClearAllDispPieces();
  // Location and table go together: SaveToXML needs both to write the "Styles" element, so the
  // next save leaves the reference out.
  root->m_strStyleTableLoc.Empty();
  root->SetStyleTable(nullptr);
  OnChange();
}

// An index past the end appends: with 3 stories, index 9 is cut to 3. The new story stays owned by
// the root; the caller only borrows the pointer, which is null on failure.
long CXPLStructureRootEditor::AddStory(unsigned index, IXEKStory*& story) {
  story = nullptr;
  long rc = StoryGuard();
  if (rc != 0) return DKSiteCode(rc, XPLR_SRE_ADDSTORY_GUARD);
  CXPLStructureRoot* root = Root();
  auto& stories = root->m_pStories;
  try {
    // Room is made before the story is created, so running out of memory here leaves the list as
    // it was.
    ReserveMore(stories, 1);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  std::unique_ptr<CXPLStory> added(new (std::nothrow) CXPLStory());
  if (!added) return DKR_OUTOFMEMORY;
  added->SetParent(root);
  CXPLStory* made = added.get();
  const size_t at = std::min<size_t>(index, stories.size());
  stories.insert(stories.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
  OnChange();
  story = made;
  return 0;
}

// The target index counts in the list after the move. Moving 0 to 2 in A B C D first gives B C D,
// then B C A D, so A ends up at index 2. Because of that, an index equal to the story count is
// refused, and so is a move onto itself.
long CXPLStructureRootEditor::MoveStory(unsigned from, unsigned to) {
  if (StoryGuard() != 0) return DKR_FAILED;
  auto& stories = Root()->m_pStories;
  if (stories.empty()) return DKR_FAILED;
  if (from >= stories.size() || to >= stories.size() || from == to) return DKR_INVALIDARG;
  std::unique_ptr<CXPLStory> moved = std::move(stories[from]);
  stories.erase(stories.begin() + from);
  stories.insert(stories.begin() + to, std::move(moved));
  OnChange();
  OnParagraphChanged();
  return 0;
}

// Takes the story out of the list but keeps it alive in a local until the renumbering is done.
long CXPLStructureRootEditor::RemoveStoryByIndex(unsigned index) {
  if (StoryGuard() != 0) return DKR_FAILED;
  auto& stories = Root()->m_pStories;
  if (stories.empty()) return DKR_FAILED;
  if (index >= stories.size()) return DKR_INVALIDARG;
  std::unique_ptr<CXPLStory> taken = std::move(stories[index]);
  stories.erase(stories.begin() + index);
  OnChange();
  // Renumbered before the story goes: its paragraphs then leave a list that no longer
  // holds them, instead of each shifting every later entry on its way out.
  OnParagraphChanged();
  taken.reset();
  return 0;
}

// Renumbers the paragraphs after the tree has changed, so it has to run once the story list is in
// its final state. It does nothing for a structure that is not stored, has no paragraph source or
// belongs to no document.
void CXPLStructureRootEditor::OnParagraphChanged() {
  CXPLStructureRoot* root = Root();
  if (root->GetMode() != DK_STRUCTURE_STORED || !root->GetParagraphSource()) return;
  CXPLDocument* doc = root->GetDocument();
  if (!doc) return;
  // Empties the cache, then renumbers from the tree after the parse has ended.
  root->ReloadParagraphs();
  // The document editor is told to reload the pages' piece managers only if it already exists;
  // none is created just for this.
  if (doc->HasEditor()) {
    if (auto* editor = dynamic_cast<CXPLDocumentEditor*>(doc->GetEditorObj()))
      editor->SetReloadPagePieceManagers();
  }
}

// Lets each story drop what it has on pages first up to but not including end, then removes the
// stories that end up without sections. Returns 1 when no story is left, and also when StoryGuard
// refuses; otherwise 0.
long CXPLStructureRootEditor::RemovePages(unsigned first, unsigned end) {
  if (StoryGuard() != 0) return 1;
  auto& stories = Root()->m_pStories;
  for (unsigned i = 0; i < stories.size();) {
    auto* editor = dynamic_cast<CXPLStoryEditor*>(stories[i]->GetEditorObj());
    if (!editor) break;
    // After a removal the next story has slid into slot i, so i advances only when the story
    // stays.
    if (editor->RemovePages(first, end) == 1) RemoveStoryByIndex(i);
    else ++i;
  }
  return stories.empty() ? 1 : 0;
}

// Inserts the flow of source pages first up to but not including end before page insertPage. A new
// story list is built from three runs: own stories before the insertion point, the source's
// stories, and the rest of the own ones. It then replaces the old list in one swap. A story that
// spans the insertion point becomes two stories around the inserted ones.
long CXPLStructureRootEditor::Copy(CXPLStructureRoot* source, unsigned insertPage,
                                   unsigned first, unsigned end) {
  CXPLStructureRoot* root = Root();
  if (!source || root->GetMode() != DK_STRUCTURE_STORED ||
      source->GetMode() != DK_STRUCTURE_STORED || first >= end)
    return DKR_INVALIDARG;
  CXPLDocument* doc = root->GetDocument();
  CXPLDocument* sourceDoc = source->GetDocument();
  if (!doc || !sourceDoc) return DKR_INVALIDARG;
  const unsigned ownCount = doc->GetPageCount();
  // Pages count from 1 and end is exclusive, hence the + 1. For a source of 5 pages, first 2 and
  // end 100 become 2 and 6, pages 2 to 5. With 10 own pages, insertPage 99 becomes 11, which
  // appends, and 0 becomes 1.
  end = std::min(end, sourceDoc->GetPageCount() + 1);
  insertPage = std::min(insertPage, ownCount + 1);
  if (insertPage == 0) insertPage = 1;
  if (first == 0) first = 1;
  // Checked again because the limits can empty the range: first 7 and end 9 on a 5-page source
  // leave 7 and 6.
  if (first >= end) return DKR_INVALIDARG;
  long rc = StoryGuard();
  if (rc != 0) return DKSiteCode(rc, XPLR_SRE_COPY_GUARD);
  // The source's stories are read only once its own parse is done with them.
  if ((rc = source->ParseToEnd()) != 0) return DKSiteCode(rc, XPLR_SRE_COPY_GUARD);

  CXPLStyleTable* sourceTable = source->GetStyleTableObj();
  // Styles come over before the stories, and the table is created only if the source has styles to
  // bring.
  if (sourceTable && sourceTable->GetStyleCount() > 0) {
    CreateStyleTable();
    CXPLStyleTable* table = root->GetStyleTableObj();
    auto* styles = table ? dynamic_cast<CXPLStyleTableEditor*>(table->GetEditorObj()) : nullptr;
    if (!styles) return DKR_OUTOFMEMORY;
    if ((rc = styles->Copy(sourceTable)) != 0) return DKSiteCode(rc, XPLR_SRE_COPY_STYLES);
  }
  // Without source stories the own flow needs no splitting, so only the copied styles remain to be
  // saved.
  if (source->m_pStories.empty()) {
    OnChange();
    return 0;
  }

  CXPLParserContext* context = root->GetParserContext();
  // With a highest unit ID of 0 there is no renumbering base and ids stays null.
  CXPLIDBase* ids = context && context->GetMaxUnitID() != 0
                        ? context->InitBase(context->GetMaxUnitID())
                        : nullptr;
  auto& own = root->m_pStories;
  std::vector<std::unique_ptr<CXPLStory>> merged;
  auto append = [&](std::unique_ptr<CXPLStory> story) {
    story->SetParent(root);
    merged.push_back(std::move(story));
  };
  try {
    // Head parts: the own flow before the insertion point.
    for (const auto& story : own) {
      auto* editor = dynamic_cast<CXPLStoryEditor*>(story->GetEditorObj());
      if (!editor) return DKR_OUTOFMEMORY;
      // For an insertion at page 4 of 6, the head covers pages 1 to 3 and the tail below covers 4
      // to 6. These copies keep their IDs because they take the place of the originals.
      std::unique_ptr<CXPLStory> head = editor->Clone(context, 1, insertPage);
      if (!head) break;
      append(std::move(head));
    }
    // The inserted flow, renumbered into this document.
    for (const auto& story : source->m_pStories) {
      auto* editor = dynamic_cast<CXPLStoryEditor*>(story->GetEditorObj());
      if (!editor) return DKR_OUTOFMEMORY;
      std::unique_ptr<CXPLStory> part = editor->Clone(context, first, end);
      if (!part) continue;
      // The copy has no parent yet, so it is tied to the root before its IDs are changed.
      part->SetParent(root);
      if (auto* partEditor = dynamic_cast<CXPLStoryEditor*>(part->GetEditorObj()))
        partEditor->ChangeIDAndRefIDs(ids);
      append(std::move(part));
    }
    // Tail parts: the story that spans the insertion point gives its rest; the stories after
    // it move over whole.
    bool split = false;
    for (auto& story : own) {
      if (split) {
        // Moved rather than cloned, which leaves a null entry behind in the old list.
        merged.push_back(std::move(story));
        continue;
      }
      auto* editor = dynamic_cast<CXPLStoryEditor*>(story->GetEditorObj());
      if (!editor) return DKR_OUTOFMEMORY;
      std::unique_ptr<CXPLStory> tail = editor->Clone(context, insertPage, ownCount + 1);
      if (!tail) continue;
      append(std::move(tail));
      split = true;
    }
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // Renumbered before the old stories go, as when one is removed.
  std::vector<std::unique_ptr<CXPLStory>> old;
  // After the two swaps the root holds the merged list and old holds the former one, where stories
  // that were moved over are null and so are not destroyed by the clear.
  old.swap(own);
  own.swap(merged);
  OnParagraphChanged();
  old.clear();
  OnChange();
  return 0;
}

// Writes the structure part if it is new, changed or forced, then gives the style table its turn
// in either case, since the table tracks its own changes. Version 0x100 itself is refused, as is
// anything below it.
long CXPLStructureRootEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version) {
  MemoryStream stream(new (std::nothrow) CEosDynamicMemoryStream());
  if (!stream) return XPLR_SRE_FLUSH_STREAM;
  if (subset == 1) return XPLR_ED_NOSUBSET;
  if (version <= 0x100) return XPLR_ED_NOVERSION;
  CXPLStructureRoot* root = Root();
  CXPLParserContext* context = root->GetParserContext();
  long rc = 0;
  if (Flags().IsCreated() || Flags().IsChanged() || (context && context->IsForceSave())) {
    if (root->GetLocation().IsEmpty()) return XPLR_SRE_FLUSH_NOLOC;
    // The part is written from the whole tree: the parse thread must be done with it.
    if ((rc = root->ParseToEnd()) != 0) return DKSiteCode(rc, XPLR_SRE_FLUSH_PARSE);
    if ((rc = SaveToXML(stream.get(), subset, version)) != 0)
      return DKSiteCode(rc, XPLR_SRE_FLUSH_XML);
    if (!context) return XPLR_SRE_FLUSH_STORE;
    rc = context->ReplaceFile(root->GetLocation(), stream.get(), DK_DECORATION_SXC);
    if (rc != 0) return DKSiteCode(rc, XPLR_SRE_FLUSH_STORE);
  }
  if (CXPLStyleTable* table = root->GetStyleTableObj()) {
    if (auto* editor = dynamic_cast<CXPLStyleTableEditor*>(table->GetEditorObj())) {
      if ((rc = editor->FlushData(subset, version)) != 0)
        return DKSiteCode(rc, XPLR_SRE_FLUSH_STYLES);
    }
  }
  // Reached only when both parts went through, so an early return leaves the change state alone. A
  // save-as skips it too, as the editor's state belongs to the container it came from.
  if (!context || !context->IsSaveAs()) OnSaveToContainer();
  return 0;
}

long CXPLStructureRootEditor::SaveToXML(IEosStream* stream, KTVF_SUBSET subset,
                                        KTVF_VERSION version) {
  if (!stream) return DKR_INVALIDARG;
  CXPLStructureRoot* root = Root();
  if (root->GetMode() != DK_STRUCTURE_STORED) return 0;
  std::unique_ptr<IEosXMLSAXWriter> writer(
      IEosXMLSAXWriter::CreateXMLSAXWriter(stream, root->GetLocation()));
  if (!writer) return XPLR_SRE_XML_WRITER;
  IEosXMLSAXWriter* w = writer.get();
  long rc = w->WriteStartDocument(nullptr);
  if (rc != 0) return DKSiteCode(rc, XPLR_SRE_XML_STARTDOC);
  if ((rc = w->WriteStartElement(L"StructureRoot")) != 0) return DKSiteCode(rc, XPLR_SRE_XML_START);
  const CXPLStyleTable* table = root->GetStyleTableObj();
  // The table is referred to only while it holds styles, which matches its own FlushData not
  // writing an empty table.
  if (table && table->GetStyleCount() > 0 && !root->m_strStyleTableLoc.IsEmpty()) {
    // AbsToRelLoc changes its argument, so it works on a copy and the root keeps the absolute
    // location.
    CUnicodeString relative(root->m_strStyleTableLoc);
    w->AbsToRelLoc(relative);
    rc = w->WriteStartElement(L"Styles");
    if (rc == 0) rc = w->WriteValue(relative.GetBuffer(), -1, false);
    if (rc == 0) rc = w->WriteEndElement(L"Styles");
    if (rc != 0) return DKSiteCode(rc, XPLR_SRE_XML_STYLES);
  }
  for (const auto& story : root->m_pStories) {
    auto* editor = dynamic_cast<CXPLStoryEditor*>(story->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = w->WriteStartElement(L"Story")) != 0) return DKSiteCode(rc, XPLR_SRE_XML_STORY_START);
    if ((rc = editor->Write(w, subset, version)) != 0) return DKSiteCode(rc, XPLR_SRE_XML_STORY);
    if ((rc = w->WriteEndElement(L"Story")) != 0) return DKSiteCode(rc, XPLR_SRE_XML_STORY_END);
  }
  if ((rc = w->WriteEndElement(L"StructureRoot")) != 0) return DKSiteCode(rc, XPLR_SRE_XML_END);
  return DKSiteCode(w->WriteEndDocument(), XPLR_SRE_XML_ENDDOC);
}

// ---- Style table

CXPLStyleTable* CXPLStyleTableEditor::Table() const {
  // Unchecked as in Root: the target has to be a CXPLStyleTable.
  return static_cast<CXPLStyleTable*>(GetTarget());
}

void* CXPLStyleTableEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKStyleTableEditor) return static_cast<IXEKStyleTableEditor*>(this);
  if (id == XEK_IID_IXEKStyleTable)
    return Table() ? static_cast<IXEKStyleTable*>(Table()) : nullptr;
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

IXEKPieceStyle* CXPLStyleTableEditor::GetStyleByIndex(unsigned index) {
  return Table()->GetStyle(index);
}

IXEKPieceStyle* CXPLStyleTableEditor::GetStyleByID(long id) { return Table()->GetStyleByID(id); }

// The emptiness is read before the insertion because NoteEmptiness compares it with the state
// afterwards. The table owns the new style, and the caller gets null if none was made.
long CXPLStyleTableEditor::InsertPieceStyle(unsigned index, IXEKPieceStyle*& style) {
  const bool wasEmpty = Table()->GetStyleCount() == 0;
  CXPLPieceStyle* made = nullptr;
  long rc = Table()->InsertPieceStyle(index, made);
  OnChange();
  NoteEmptiness(wasEmpty);
  style = made;
  return rc;
}

long CXPLStyleTableEditor::AddPieceStyle(IXEKPieceStyle*& style) {
  const bool wasEmpty = Table()->GetStyleCount() == 0;
  CXPLPieceStyle* made = nullptr;
  long rc = Table()->AddPieceStyle(made);
  OnChange();
  NoteEmptiness(wasEmpty);
  style = made;
  return rc;
}

long CXPLStyleTableEditor::RemovePieceStyleByIndex(unsigned index) {
  const bool wasEmpty = Table()->GetStyleCount() == 0;
  // Built pieces point at the styles, so they are dropped first. In a built structure that step
  // fails and the style stays.
  long rc = DropBuiltPieces();
  if (rc == 0) rc = Table()->RemovePieceStyle(index);
  if (rc != 0) return DKSiteCode(rc, XPLR_STE_REMOVE);
  OnChange();
  NoteEmptiness(wasEmpty);
  return 0;
}

long CXPLStyleTableEditor::ClearPieceStyles() {
  const bool wasEmpty = Table()->GetStyleCount() == 0;
  long rc = DropBuiltPieces();
  if (rc == 0) rc = Table()->ClearPieceStyles();
  if (rc != 0) return DKSiteCode(rc, XPLR_STE_CLEAR);
  OnChange();
  NoteEmptiness(wasEmpty);
  return 0;
}

// Marks the structure part changed when the table crosses between empty and filled, because its
// "Styles" element comes or goes with that. Going from 0 to 1 style or from 1 to 0 counts; going
// from 1 to 2 changes only the table's own part.
void CXPLStyleTableEditor::NoteEmptiness(bool wasEmpty) {
  if (wasEmpty == (Table()->GetStyleCount() == 0)) return;
  auto* root = dynamic_cast<CXPLStructureRoot*>(Table()->GetParent());
  if (root && root->GetMode() == DK_STRUCTURE_STORED)
    if (CXPLEditorObject* editor = root->GetEditorObj()) editor->OnChange();
}

// Must succeed before a style is destroyed. A table whose parent is not a structure root has no
// pieces to drop and returns 0.
long CXPLStyleTableEditor::DropBuiltPieces() {
  auto* root = dynamic_cast<CXPLStructureRoot*>(Table()->GetParent());
  if (!root) return 0;
  // A built structure's styles are its builder's, which keeps pointing at them.
  if (root->GetMode() == DK_STRUCTURE_BUILT) return DKR_FAILED;
  root->ClearAllDispPieces();
  return 0;
}

// Appends clones of the source's styles to this table, renumbered from this document's ID base;
// the source itself is not changed.
long CXPLStyleTableEditor::Copy(CXPLStyleTable* source) {
  CXPLStyleTable* table = Table();
  if (!source) return DKR_INVALIDARG;
  // Pages copied within one document keep using its own styles.
  if (source == table || source->GetStyleCount() == 0) return 0;
  CXPLParserContext* context = table->GetParserContext();
  CXPLIDBase* ids = context && context->GetMaxUnitID() != 0
                        ? context->InitBase(context->GetMaxUnitID())
                        : nullptr;
  const bool wasEmpty = table->GetStyleCount() == 0;
  try {
    // Reserving for the whole batch up front means the appends in the loop need no allocation and
    // no handler of their own.
    ReserveMore(table->m_pStyles, source->m_pStyles.size());
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  for (const auto& style : source->m_pStyles) {
    std::unique_ptr<CXPLPieceStyle> copy = style->Clone();
    if (!copy) {
      // Clones added before the failure stay in the table, so it is sorted on this way out as
      // well.
      table->SortStyles();
      return DKR_OUTOFMEMORY;
    }
    copy->SetParent(table);
    if (ids) copy->ChangeIDAndRefIDs(*ids);
    table->m_pStyles.push_back(std::move(copy));
  }
  table->SortStyles();
  OnChange();
  NoteEmptiness(wasEmpty);
  return 0;
}

// Works like the root's FlushData, with its own change flags and its own part. The stream is
// created only when there is something to write.
long CXPLStyleTableEditor::FlushData(KTVF_SUBSET subset, KTVF_VERSION version) {
  if (subset == 1) return XPLR_ED_NOSUBSET;
  if (version <= 0x100) return XPLR_ED_NOVERSION;
  CXPLStyleTable* table = Table();
  CXPLParserContext* context = table->GetParserContext();
  const bool due =
      Flags().IsCreated() || Flags().IsChanged() || (context && context->IsForceSave());
  // An empty table is not written: the part keeps what it held.
  if (due && table->GetStyleCount() > 0) {
    if (table->GetLocation().IsEmpty()) return XPLR_STE_FLUSH_NOLOC;
    MemoryStream stream(new (std::nothrow) CEosDynamicMemoryStream());
    if (!stream) return XPLR_STE_FLUSH_STREAM;
    long rc = SaveToXML(stream.get(), subset, version);
    if (rc != 0) return DKSiteCode(rc, XPLR_STE_FLUSH_XML);
    if (!context) return XPLR_STE_FLUSH_STORE;
    rc = context->ReplaceFile(table->GetLocation(), stream.get(), DK_DECORATION_SXC);
    if (rc != 0) return DKSiteCode(rc, XPLR_STE_FLUSH_STORE);
  }
  if (!context || !context->IsSaveAs()) OnSaveToContainer();
  return 0;
}

// Writes the styles in table order, each through its own unit editor inside a "PieceStyle"
// element.
long CXPLStyleTableEditor::SaveToXML(IEosStream* stream, KTVF_SUBSET subset,
                                     KTVF_VERSION version) {
  if (!stream) return DKR_INVALIDARG;
  CXPLStyleTable* table = Table();
  std::unique_ptr<IEosXMLSAXWriter> writer(
      IEosXMLSAXWriter::CreateXMLSAXWriter(stream, table->GetLocation()));
  if (!writer) return XPLR_STE_XML_WRITER;
  IEosXMLSAXWriter* w = writer.get();
  long rc = w->WriteStartDocument(nullptr);
  if (rc != 0) return DKSiteCode(rc, XPLR_STE_XML_STARTDOC);
  if ((rc = w->WriteStartElement(L"StyleTable")) != 0) return DKSiteCode(rc, XPLR_STE_XML_START);
  // An empty table is an error here; FlushData checks the count beforehand and does not get this
  // far with one.
  if (table->GetStyleCount() == 0) return XPLR_STE_XML_NOSTYLES;
  for (const auto& style : table->m_pStyles) {
    auto* editor = dynamic_cast<CXPLBaseUnitEditor*>(style->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    if ((rc = w->WriteStartElement(L"PieceStyle")) != 0)
      return DKSiteCode(rc, XPLR_STE_XML_STYLE_START);
    if ((rc = editor->Write(w, subset, version)) != 0) return DKSiteCode(rc, XPLR_STE_XML_STYLE);
    if ((rc = w->WriteEndElement(L"PieceStyle")) != 0)
      return DKSiteCode(rc, XPLR_STE_XML_STYLE_END);
  }
  if ((rc = w->WriteEndElement(L"StyleTable")) != 0) return DKSiteCode(rc, XPLR_STE_XML_END);
  return DKSiteCode(w->WriteEndDocument(), XPLR_STE_XML_ENDDOC);
}
