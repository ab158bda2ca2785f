// Records and result codes of the flow's text operations (CXPLFlowText.cpp): the search match
// handed out by FindTextInParagraph, and the codes of the text, search, section and page-id
// walks of the structure root.
#pragma once
#include "engine/base/DKResult.h"
#include "engine/structure/IXEKStructureDoc.h"

#include <cstdint>

/// One match of a paragraph search. Both positions lie in the searched paragraph; posEnd is the
/// element after the match. The snippet is an array freed with the result array.
struct __XEK_FLOWSEARCHRESULT {
  __DK_FLOWPOSITION posStart;
  __DK_FLOWPOSITION posEnd;
  wchar_t* pszContext = nullptr;
  uint32_t nMatchOffset = 0;  // of the match inside the snippet
  uint32_t nMatchLength = 0;
};

// FindTextInParagraph: 0 with matches, else one of these (1 and 2 also move the position).
enum : long {
  XPLR_FLOWSEARCH_NONE = 1,     // nothing in that paragraph: position on to the next one
  XPLR_FLOWSEARCH_END = 2,      // no such paragraph: position back to (0, 0)
  XPLR_FLOWSEARCH_REFUSED = 3,  // empty search text or words, or out of memory
};

// Section list, page ids and pieces of a page (structure root, module 2145).
enum : long {
  XPLR_FLOWTEXT_PAGEPIECES_NOSOURCE = 21452021,  // built from pages, or no source
  XPLR_FLOWTEXT_SECTIONINFO_BUILT = 21452649,   // the array form on a structure built from pages
  XPLR_FLOWTEXT_SECTIONPAGES_BUILT = 21451779,  // sections are looked up in stored ones only
  XPLR_FLOWTEXT_SECTIONPAGES_NOSTORY = 21451780,
  XPLR_FLOWTEXT_SECTIONPAGES_INDEX = 21451792,  // no story or section at that index
};
