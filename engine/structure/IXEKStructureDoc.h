// The public faces of a document's flow structure: the root (IXEKStructureDoc), its stories,
// sections and paragraphs. Pointers handed out are borrowed from the structure root, which
// the document owns; texts stay valid while their object lives.
#pragma once
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLModelTypes.h"

#include <cstdint>

class IXEKFragment;
class IXEKStyleTable;
class IXEKStory;

/// A place in the flow: a paragraph in document order and an element inside it. Both fields
/// all ones: past the end of the document.
struct __DK_FLOWPOSITION {
  uint32_t nParaIndex = 0;
  uint32_t nElemIndex = 0;
};

/// A story's or section's entry in the flat list of the structure.
struct __DK_STRUCTSECTIONINFO {
  int kind = 0;        // 0 story, 1 section
  unsigned index = 0;  // its own place in the list
  unsigned depth = 0;  // 0 story, 1 its sections, one more per sub-section level
  const wchar_t* name = nullptr;  // the object's own text, null when empty
};

/// What a structure root does for readers (the flow's rendering, positions, text and export
/// operations join as their layers come).
class IXEKStructureDoc {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStructureDoc() = default;

  /// True when no paragraph has been read (or can be built).
  virtual bool IsEmpty() = 0;
  virtual bool GetTextDelimiterOption() const = 0;
  /// A changed value drops every displayed form of the flow, which is rebuilt on next use.
  virtual void SetTextDelimiterOption(bool option) = 0;
  /// Null when there is no style table.
  virtual IXEKStyleTable* GetStyleTable() = 0;
  /// Reads the whole structure first; 0 when that fails.
  virtual unsigned GetStoryCount() = 0;
  /// Reads the whole structure first; null when that fails or out of range.
  virtual IXEKStory* GetStoryByIndex(unsigned index) = 0;
};

class IXEKSectionComponent {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSectionComponent() = default;
  /// 0 a section (ask 69 for IXEKSection), 1 a paragraph (ask 54 for IXEKParagraph).
  virtual int GetSectionCompType() const = 0;
};

class IXEKSection {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKSection() = default;
  /// Null when empty.
  virtual const wchar_t* GetName() const = 0;
  virtual XEK_SECTION_TYPE GetType() const = 0;
  /// Paragraphs and sub-sections together, in document order.
  virtual unsigned GetChildCount() const = 0;
  virtual IXEKSectionComponent* GetChildByIndex(unsigned index) = 0;
};

class IXEKStory {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStory() = default;
  /// Null when empty.
  virtual const wchar_t* GetName() const = 0;
  virtual unsigned GetSectionCount() const = 0;
  virtual IXEKSection* GetSectionByIndex(unsigned index) = 0;
};

class IXEKParagraph {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKParagraph() = default;
  /// Null when absent or empty.
  virtual const wchar_t* GetName() const = 0;
  virtual long GetStyleID() const = 0;
  virtual unsigned GetFragmentCount() const = 0;
  /// Null out of range.
  virtual IXEKFragment* GetFragmentByIndex(unsigned index) const = 0;
  /// (its index, 0) to (its index + 1, 0), the paragraph fully parsed on the way.
  virtual long GetFlowPositionRange(__DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) = 0;
  /// The elements of one fragment inside the paragraph.
  virtual long GetFlowPositionRange(unsigned fragmentIndex, __DK_FLOWPOSITION& start,
                                    __DK_FLOWPOSITION& end) = 0;
  /// The elements of one component of a fragment.
  virtual long GetFlowPositionRange(unsigned fragmentIndex, unsigned componentIndex,
                                    __DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) = 0;
};
