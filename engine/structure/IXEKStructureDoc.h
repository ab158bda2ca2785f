// The public faces of a document's flow structure: the root (IXEKStructureDoc), its stories,
// sections and paragraphs. Pointers handed out are borrowed from the structure root, which
// the document owns; texts stay valid while their object lives.
#pragma once
#include "engine/model/base/XEKIID.h"
#include "engine/model/base/XPLModelTypes.h"

#include <cstdint>

class IXEKFragment;
class IXEKFragmentComponent;
class IXEKStyleTable;
class IXEKStory;
struct __DK_BOX;
struct __DK_FLOWELEMINFO;
struct __DK_FLOWRENDEROPTION;
struct __DK_FLOWRENDEROPTION2;
struct __DK_FLOWRENDERRANGEOPTION;
struct __DK_FLOWRENDERRANGERESULT;
struct __DK_FLOWRENDERRESULT;
struct __DK_GREFELEMPOS;
struct __DK_POS;
struct __XEK_FLOWSEARCHRESULT;
struct __XEK_SEARCHOPTION;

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

/// What a structure root does for readers, in the interface's slot order (the HTML export
/// operations join when their layer comes). Records of rendering and rows: XPLFlowRender.h and
/// CXPLFlowLayoutEngine.h; codes: XPLFlowRender.h and CXPLFlowPosition.h.
class IXEKStructureDoc {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKStructureDoc() = default;

  /// True when no paragraph has been read (or can be built).
  virtual bool IsEmpty() = 0;
  virtual long Render(const __DK_FLOWRENDEROPTION& option, __DK_FLOWRENDERRESULT& result) = 0;
  virtual long Render(const __DK_FLOWRENDEROPTION2& option, __DK_FLOWRENDERRESULT& result) = 0;
  virtual long RenderRange(const __DK_FLOWRENDERRANGEOPTION& option,
                           __DK_FLOWRENDERRANGERESULT& result) = 0;
  virtual long GetRowIndexByPos(const __DK_POS& point, int& row) = 0;
  virtual long GetRowBounds(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos) = 0;
  virtual long GetRowElemInfo(int row, __DK_BOX& box, __DK_FLOWPOSITION& pos, unsigned& count,
                              __DK_FLOWELEMINFO*& elems) = 0;
  virtual void FreeRowElemInfo(__DK_FLOWELEMINFO* elems) = 0;
  virtual long GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                            __DK_BOX*& boxes, unsigned& count) = 0;
  virtual long GetElemRects(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                            int type, __DK_BOX*& boxes, unsigned& count) = 0;
  virtual void FreeElemRects(__DK_BOX* boxes) = 0;
  virtual long GetFlowPosition(unsigned pageNum, __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFlowPosition(unsigned pageNum, const __DK_POS& point,
                               __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFlowPosition(unsigned pageNum, const wchar_t* anchor,
                               __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFlowPosition(unsigned pageNum, const __DK_GREFELEMPOS& gref,
                               __DK_FLOWPOSITION& pos) = 0;
  virtual long GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum,
                                __DK_POS& point) = 0;
  virtual long GetFixedPosition(const __DK_FLOWPOSITION& pos, unsigned& pageNum,
                                __DK_GREFELEMPOS& gref) = 0;
  virtual long GetPreviousFlowPosition(__DK_FLOWPOSITION& pos) = 0;
  virtual long GetNextFlowPosition(__DK_FLOWPOSITION& pos) = 0;
  virtual long ReloadPageData(unsigned pageNumber) = 0;
  virtual long ReloadAllPageData() = 0;
  virtual long GetSelectionPosition(const __DK_POS& from, const __DK_POS& to,
                                    __DK_FLOWPOSITION& start, __DK_FLOWPOSITION& end) = 0;
  virtual long GetTextContent(const __DK_FLOWPOSITION& start, const __DK_FLOWPOSITION& end,
                              const wchar_t*& text, unsigned& length) = 0;
  virtual void FreeTextContent(const wchar_t* text) = 0;
  virtual long FindTextInParagraph(const __XEK_SEARCHOPTION& option, __DK_FLOWPOSITION& position,
                                   const __XEK_FLOWSEARCHRESULT*& results, unsigned& count) = 0;
  virtual void FreeFindTextResult(const __XEK_FLOWSEARCHRESULT* results, unsigned count) = 0;
  virtual long GetAllSectionInfo(__DK_STRUCTSECTIONINFO*& records, unsigned& count) = 0;
  virtual void FreeSectionInfo(__DK_STRUCTSECTIONINFO* records) = 0;
  virtual bool GetTextDelimiterOption() const = 0;
  /// A changed value drops every displayed form of the flow, which is rebuilt on next use.
  virtual void SetTextDelimiterOption(bool option) = 0;
  /// Null when there is no style table.
  virtual IXEKStyleTable* GetStyleTable() = 0;
  /// Reads the whole structure first; 0 when that fails.
  virtual unsigned GetStoryCount() = 0;
  /// Reads the whole structure first; null when that fails or out of range.
  virtual IXEKStory* GetStoryByIndex(unsigned index) = 0;
  virtual IXEKFragmentComponent* GetFragmentCompByFlowPos(const __DK_FLOWPOSITION& pos) = 0;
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
