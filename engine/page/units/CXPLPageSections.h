// The page sections of a document: numbering ranges of its pages with a number style and
// affixes, kept in order and written back inside the document part.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/device/XPLPageResult.h"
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

/// The text a number style is written as in a format version ("" for none: no attribute).
const wchar_t* XPLNumberStyleText(DK_PAGESECTION_NUMBERSTYLE_TYPE style, KTVF_VERSION version);

/// The sections of a document in order, as the part parser or the inserts give them.
class CXPLPageSections {
 public:
  unsigned int GetPageSectionCount() const;
  /// Borrowed; null when i is out of range.
  __XPL_PAGESECTION* GetPageSection(unsigned int i);
  /// Inserts a copy before index (an index beyond the end appends).
  long InsertPageSection(unsigned int index, const __XPL_PAGESECTION& section);
  /// DKR_INVALIDARG for an index out of range.
  long RemovePageSectionByIndex(unsigned int i);
  /// As MoveVectorItem, XPLR_SECTIONS_NOLIST for an empty list.
  long MovePageSection(unsigned int from, unsigned int to);
  /// One "PageSection" element per section (the caller writes "PageSections" around them).
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) const;

  std::vector<__XPL_PAGESECTION> m_pSections;
};
