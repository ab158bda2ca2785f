// The page sections of a document: numbering ranges of its pages with a number style and
// affixes, kept in order and written back inside the document part.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/storage/IEosContainer.h"

#include <vector>

class IEosXMLSAXWriter;

/// One numbering range: pages PageSeqBegin..PageSeqEnd shown from PageNumBegin on.
struct __XPL_PAGESECTION {
  CUnicodeString m_strTitle;
  unsigned int m_nFirstSeq = 0;     // "PageSeqBegin"
  unsigned int m_nLastSeq = 0;      // "PageSeqEnd"
  unsigned int m_nFirstNumber = 1;  // "PageNumBegin"
  DK_PAGESECTION_NUMBERSTYLE_TYPE m_nNumberStyle = 0;
  CUnicodeString m_strPrefix;
  CUnicodeString m_strSuffix;
};

// Result codes of the section list and its writing.
enum : long {
  XPLR_SECTIONS_NOTWRITTEN = 21020089,  // subset A or version 1.0 have no sections
  XPLR_SECTIONS_EMPTY = 21020092,
  XPLR_SECTION_START = 21020095,
  XPLR_SECTION_RANGE = 21020097,  // PageSeqBegin, PageSeqEnd or PageNumBegin below 1
  XPLR_SECTION_TITLE = 21020099,
  XPLR_SECTION_SEQBEGIN = 21020100,
  XPLR_SECTION_SEQEND = 21020101,
  XPLR_SECTION_NUMBEGIN = 21020104,
  XPLR_SECTION_STYLE_SIMPLE_OLD = 21020116,
  XPLR_SECTION_STYLE_SIMPLE = 21020118,
  XPLR_SECTION_STYLE_TRADITIONAL_OLD = 21020123,
  XPLR_SECTION_STYLE_TRADITIONAL = 21020125,
  XPLR_SECTION_STYLE_UPPERROMAN = 21020128,
  XPLR_SECTION_STYLE_LOWERROMAN = 21020131,
  XPLR_SECTION_STYLE_UPPERLETTER = 21020134,
  XPLR_SECTION_STYLE_LOWERLETTER = 21020137,
  XPLR_SECTION_PREFIX = 21020145,
  XPLR_SECTION_SUFFIX = 21020149,
  XPLR_SECTION_END = 21020151,
  XPLR_SECTIONS_NOLIST = 21020081,  // moving within a list never made
};

/// Moves the record at from to index to (of the list without it): 1 for a null list, 5 when
/// either index is not below the size or both are equal, else 0.
template <typename T>
long MoveVectorItem(std::vector<T>* items, unsigned int from, unsigned int to) {
  if (!items) return 1;
  if (from >= items->size() || to >= items->size() || from == to) return 5;
  T moved = (*items)[from];
  items->erase(items->begin() + from);
  items->insert(items->begin() + to, moved);
  return 0;
}

/// The text a number style is written as in a format version ("" for none: no attribute).
const wchar_t* XPLNumberStyleText(DK_PAGESECTION_NUMBERSTYLE_TYPE style, KTVF_VERSION version);

/// The sections of a document in order. The part parser fills the list; it is made on the
/// first insertion otherwise.
class CXPLPageSections {
 public:
  CXPLPageSections() = default;
  ~CXPLPageSections();
  CXPLPageSections(const CXPLPageSections&) = delete;
  CXPLPageSections& operator=(const CXPLPageSections&) = delete;

  unsigned int GetPageSectionCount() const;
  /// Borrowed; null when i is out of range.
  __XPL_PAGESECTION* GetPageSection(unsigned int i);
  /// Inserts a copy before index (an index beyond the end appends); 8 without memory.
  long InsertPageSection(unsigned int index, const __XPL_PAGESECTION& section);
  /// 5 without a list or for an index out of range.
  long RemovePageSectionByIndex(unsigned int i);
  /// As MoveVectorItem, 21020081 for a list never made.
  long MovePageSection(unsigned int from, unsigned int to);
  /// One "PageSection" element per section (the caller writes "PageSections" around them).
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) const;

  std::vector<__XPL_PAGESECTION>* m_pSections = nullptr;  // owned
};
