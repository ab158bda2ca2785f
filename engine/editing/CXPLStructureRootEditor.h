// CXPLStructureRootEditor and CXPLStyleTableEditor: the editors of the two flow parts of a
// document, the structure part (stories) and the style table part (piece styles).
//
// Threads: a stored structure is read on its own thread (CXPLStructureParser). Every story
// operation, the paragraph-change hook and the structure flush first run that parse to its end
// and wait for it without a time-out, so the tree changes only on the caller's thread after
// the parse thread is done with it. A structure built from the pages (mode 1) is never edited:
// its story operations refuse and it writes nothing.
#pragma once
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/storage/IEosContainer.h"

class CXPLPieceStyle;
class CXPLStructureParser;
class CXPLStructureRoot;
class CXPLStyleTable;
class IEosStream;
class IEosXMLSAXWriter;
class IXEKPieceStyle;
class IXEKStory;
class IXEKStyleTable;

class IXEKStructureRootEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStructureRootEditor() = default;
  /// The root's style table, made at the road map's location when there is none; null when
  /// none exists and none can be made.
  virtual IXEKStyleTable* CreateStyleTable() = 0;
  /// Does nothing for a structure built from the pages: its builder keeps using the table.
  virtual void RemoveStyleTable() = 0;
  /// A new empty story before index (appended past the end).
  virtual long AddStory(unsigned index, IXEKStory*& story) = 0;
  /// The story at from ends at index to; the paragraphs are numbered again.
  virtual long MoveStory(unsigned from, unsigned to) = 0;
  virtual long RemoveStoryByIndex(unsigned index) = 0;
};

class CXPLStructureRootEditor : public CXPLPartEditorObject, public IXEKStructureRootEditor {
 public:
  explicit CXPLStructureRootEditor(CXPLObject* root) : CXPLPartEditorObject(root) {}

  /// 150 this editor, 73 the root's IXEKStructureDoc, the rest the root's.
  void* QueryInterface(XEK_IID id) override;
  IXEKStyleTable* CreateStyleTable() override;
  void RemoveStyleTable() override;
  /// 0, XPLR_SRE_ADDSTORY_GUARD for a root that cannot be edited (or the parse's own code),
  /// DKR_OUTOFMEMORY.
  long AddStory(unsigned index, IXEKStory*& story) override;
  /// 0; DKR_FAILED for a root that cannot be edited or has no story; DKR_INVALIDARG.
  long MoveStory(unsigned from, unsigned to) override;
  long RemoveStoryByIndex(unsigned index) override;

  /// The paragraph numbering after stories, sections or paragraphs were added, moved or
  /// removed: the cache forgets every paragraph, the list is read again from the tree and the
  /// loaded pages' piece managers are rebuilt on their next use.
  void OnParagraphChanged();
  /// Merges the flow of source pages [first, end) (numbers from 1, 0 meaning 1) inserted here
  /// as pages from insertPage on: own stories split at the insertion point around the
  /// source's stories, renumbered through the context's id table, and the source's styles
  /// copied. 0, DKR_INVALIDARG, DKR_OUTOFMEMORY, XPLR_SRE_COPY_GUARD or a code.
  long Copy(CXPLStructureRoot* source, unsigned insertPage, unsigned first, unsigned end);
  /// Drops the fragments of pages [first, end) and whatever ends up empty: 1 when no story is
  /// left (or the root cannot be edited), else 0.
  long RemovePages(unsigned first, unsigned end);
  /// The structure part when changed (then the style table part): 0, XPLR_ED_NOSUBSET,
  /// XPLR_ED_NOVERSION or a site code; a failure leaves the stored parts as they were.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version);
  /// The "StructureRoot" XML; a root of mode 1 writes nothing and answers 0.
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLStructureRoot* Root() const;
  /// 0 when the stored structure is wholly in memory and may change; DKR_FAILED when the root
  /// is of mode 1 or has no parser; else the parse's code.
  long StoryGuard();
};

class IXEKStyleTableEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStyleTableEditor() = default;
  virtual IXEKPieceStyle* GetStyleByIndex(unsigned index) = 0;
  virtual IXEKPieceStyle* GetStyleByID(long id) = 0;
  /// A new style with a new unit id before index (appended past the end).
  virtual long InsertPieceStyle(unsigned index, IXEKPieceStyle*& style) = 0;
  virtual long AddPieceStyle(IXEKPieceStyle*& style) = 0;
  virtual long RemovePieceStyleByIndex(unsigned index) = 0;
  virtual long ClearPieceStyles() = 0;
};

class CXPLStyleTableEditor : public CXPLPartEditorObject, public IXEKStyleTableEditor {
 public:
  explicit CXPLStyleTableEditor(CXPLObject* table) : CXPLPartEditorObject(table) {}

  /// 151 this editor, 74 the table's IXEKStyleTable, the rest the table's.
  void* QueryInterface(XEK_IID id) override;
  IXEKPieceStyle* GetStyleByIndex(unsigned index) override;
  IXEKPieceStyle* GetStyleByID(long id) override;
  long InsertPieceStyle(unsigned index, IXEKPieceStyle*& style) override;
  long AddPieceStyle(IXEKPieceStyle*& style) override;
  /// Display pieces built with the table's styles are dropped first, to be built again.
  /// DKR_FAILED for the table of a structure built from the pages.
  long RemovePieceStyleByIndex(unsigned index) override;
  long ClearPieceStyles() override;

  /// Appends copies of source's styles under new ids (mapped in the context's id table):
  /// 0 (also for this table itself, whose styles are already here), DKR_INVALIDARG for none,
  /// DKR_OUTOFMEMORY.
  long Copy(CXPLStyleTable* source);
  /// The style table part when changed and not empty: 0, XPLR_ED_NOSUBSET,
  /// XPLR_ED_NOVERSION, XPLR_STE_FLUSH_NOLOC or a site code.
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version);
  /// The "StyleTable" XML of every piece style; XPLR_STE_XML_NOSTYLES for an empty table.
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLStyleTable* Table() const;
  /// Drops the root's display pieces, which point at the styles; 0 or DKR_FAILED.
  long DropBuiltPieces();
  /// The structure part names its table only while the table holds styles (an empty one is
  /// not written): when an edit empties the table or fills it again, the root is changed too,
  /// so the next save writes the structure naming the table, or no longer naming it.
  void NoteEmptiness(bool wasEmpty);
};
