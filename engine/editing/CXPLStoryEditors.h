// The editors of the upper flow tree: stories (sections), sections (sub-sections and
// paragraphs) and paragraphs (fragments). They have no part of their own: a change climbs to
// the structure root editor, which marks the structure part changed. What adds, moves or
// removes paragraphs or the sections holding them renumbers the paragraphs through the parser
// context's paragraph-change hook.
//
// Clone copies the part of a subtree that shows on a page range, for pages inserted from
// another document; the copy belongs to nobody until the caller gives it a parent.
#pragma once
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"

#include <memory>

class CXPLFragment;
class CXPLIDBase;
class CXPLParagraph;
class CXPLSection;
class CXPLSectionComponent;
class CXPLStory;
class IEosXMLSAXWriter;
class IXEKFragment;
class IXEKParagraph;
class IXEKSection;
class IXEKStory;

class IXEKStoryEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStoryEditor() = default;
  virtual void SetName(const wchar_t* name) = 0;
  virtual long AddSection(unsigned index, IXEKSection*& section) = 0;
  virtual long MoveSection(unsigned from, unsigned to) = 0;
  /// Takes section sourceIndex of another story to index.
  virtual long MoveSection(unsigned index, IXEKStory* source, unsigned sourceIndex) = 0;
  /// Takes sub-section sourceIndex of a section to index (5 when that child is a paragraph).
  virtual long MoveSection(unsigned index, IXEKSection* source, unsigned sourceIndex) = 0;
  virtual long RemoveSectionByIndex(unsigned index) = 0;
};

class CXPLStoryEditor : public CXPLEditorObject, public IXEKStoryEditor {
 public:
  explicit CXPLStoryEditor(CXPLObject* story) : CXPLEditorObject(story) {}

  void* QueryInterface(XEK_IID id) override;
  void SetName(const wchar_t* name) override;
  long AddSection(unsigned index, IXEKSection*& section) override;
  long MoveSection(unsigned from, unsigned to) override;
  long MoveSection(unsigned index, IXEKStory* source, unsigned sourceIndex) override;
  long MoveSection(unsigned index, IXEKSection* source, unsigned sourceIndex) override;
  long RemoveSectionByIndex(unsigned index) override { return RemoveSectionByIndex(index, true); }
  /// The story's attributes and "Section" elements; the caller writes "Story" around them.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  /// Takes ownership of section (on 0 only).
  long InternalAddSection(unsigned index, CXPLSection* section);
  /// DKR_FAILED without sections, DKR_INVALIDARG out of range. Without destroy the caller
  /// takes the section over.
  long RemoveSectionByIndex(unsigned index, bool destroy);
  /// The story as far as it shows on pages [first, end) of its document, bound to context;
  /// null when nothing shows there.
  std::unique_ptr<CXPLStory> Clone(CXPLParserContext* context, unsigned first, unsigned end);
  void ChangeIDAndRefIDs(CXPLIDBase* ids);
  /// 1 when the story has no section left, else 0.
  long RemovePages(unsigned first, unsigned end);

 private:
  CXPLStory* Story() const;
};

class IXEKSectionEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSectionEditor() = default;
  virtual void SetName(const wchar_t* name) = 0;
  /// Stored unchecked; writing leaves out types it has no text for.
  virtual void SetType(XEK_SECTION_TYPE type) = 0;
  virtual long AddSubSection(unsigned index, IXEKSection*& section) = 0;
  virtual long AddParagraph(unsigned index, IXEKParagraph*& paragraph) = 0;
  virtual long MoveChild(unsigned from, unsigned to) = 0;
  virtual long MoveChild(unsigned index, IXEKSection* source, unsigned sourceIndex) = 0;
  virtual long MoveSubSection(unsigned index, IXEKStory* source, unsigned sourceIndex) = 0;
  virtual long RemoveChildByIndex(unsigned index) = 0;
};

class CXPLSectionEditor : public CXPLEditorObject, public IXEKSectionEditor {
 public:
  explicit CXPLSectionEditor(CXPLObject* section) : CXPLEditorObject(section) {}

  void* QueryInterface(XEK_IID id) override;
  void SetName(const wchar_t* name) override;
  void SetType(XEK_SECTION_TYPE type) override;
  long AddSubSection(unsigned index, IXEKSection*& section) override;
  long AddParagraph(unsigned index, IXEKParagraph*& paragraph) override;
  long MoveChild(unsigned from, unsigned to) override;
  long MoveChild(unsigned index, IXEKSection* source, unsigned sourceIndex) override;
  long MoveSubSection(unsigned index, IXEKStory* source, unsigned sourceIndex) override;
  long RemoveChildByIndex(unsigned index) override { return RemoveChildByIndex(index, true); }
  /// The section's attributes, then "SubSection" and "Paragraph" elements in child order.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  long InternalAddChild(unsigned index, CXPLSectionComponent* child);
  long RemoveChildByIndex(unsigned index, bool destroy);
  std::unique_ptr<CXPLSection> Clone(CXPLParserContext* context, unsigned first, unsigned end);
  void ChangeIDAndRefIDs(CXPLIDBase* ids);
  /// 1 when the section has no child left, else 0.
  long RemovePages(unsigned first, unsigned end);

  /// The "Type" text of a section type, null when it has none at that version.
  static const wchar_t* TypeText(XEK_SECTION_TYPE type, KTVF_VERSION version, long* site);

 private:
  CXPLSection* Section() const;
};

class IXEKParagraphEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKParagraphEditor() = default;
  virtual void SetName(const wchar_t* name) = 0;
  virtual void SetStyleID(long id) = 0;
  virtual void ClearStyle() = 0;
  virtual long AddFragment(unsigned index, IXEKFragment*& fragment) = 0;
  virtual long MoveFragment(unsigned from, unsigned to) = 0;
  virtual long MoveFragment(unsigned index, IXEKParagraph* source, unsigned sourceIndex) = 0;
  virtual long RemoveFragmentByIndex(unsigned index) = 0;
};

class CXPLParagraphEditor : public CXPLEditorObject, public IXEKParagraphEditor {
 public:
  explicit CXPLParagraphEditor(CXPLObject* paragraph) : CXPLEditorObject(paragraph) {}

  void* QueryInterface(XEK_IID id) override;
  void SetName(const wchar_t* name) override;
  void SetStyleID(long id) override;
  void ClearStyle() override { SetStyleID(0); }
  long AddFragment(unsigned index, IXEKFragment*& fragment) override;
  long MoveFragment(unsigned from, unsigned to) override;
  long MoveFragment(unsigned index, IXEKParagraph* source, unsigned sourceIndex) override;
  long RemoveFragmentByIndex(unsigned index) override { return RemoveFragmentByIndex(index, true); }
  /// Destroying a fragment has its loaded page rebuild its piece manager.
  virtual long RemoveFragmentByIndex(unsigned index, bool destroy);
  /// The paragraph's attributes and "Fragment" elements.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  long InternalAddFragment(unsigned index, CXPLFragment* fragment);
  /// The fragments on pages [first, end) only; null when none is there.
  std::unique_ptr<CXPLParagraph> Clone(CXPLParserContext* context, unsigned first, unsigned end);
  void ChangeIDAndRefIDs(CXPLIDBase* ids);
  /// 1 when no fragment is left (or the paragraph is in no document), else 0.
  long RemovePages(unsigned first, unsigned end);

 private:
  CXPLParagraph* Paragraph() const;
};

/// Runs the parser context's paragraph-change hook for an object of the flow tree.
void XPLStructureParagraphsChanged(CXPLObject* object);
