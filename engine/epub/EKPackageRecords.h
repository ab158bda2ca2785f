// Records the package readers make and the base book owns: manifest items, spine pages, link
// targets, guide entries, navigation points, and the link destination of outline entries.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <cstddef>
#include <memory>
#include <vector>

/// Kinds of manifest item.
enum : long {
  EK_MANIFEST_OTHER = 0,
  EK_MANIFEST_CSS = 2,
  EK_MANIFEST_NAVFILE = 3,
  EK_MANIFEST_CHAPTER = 4,  // named by an itemref; replaces what the media type gave
  EK_MANIFEST_IMAGE = 6,
  EK_MANIFEST_XHTML = 8,
};

/// Kinds of guide entry.
enum : long {
  EK_TOC_OTHER = 0,
  EK_TOC_TEXT = 1,
  EK_TOC_COVER = 2,
  EK_TOC_COVERIMAGE = 3,
};

struct __EKEPUBMANIFEST {
  CUnicodeString href;  // resolved against the OPF's folder
  long type = EK_MANIFEST_OTHER;
  long spineIndex = 0;  // 1-based, of the last itemref naming it; 0 outside the spine
  std::vector<std::unique_ptr<CUnicodeString>> ids;  // every id it was declared under
};

struct __EKHTMLPAGEDATA;  // the parsed content, made by the page parser
// Frees a chapter's parsed content where its type is complete.
struct EKHTMLPageDataDeleter {
  void operator()(__EKHTMLPAGEDATA* data) const;
};

struct __EKHTMLPAGE {
  const __EKEPUBMANIFEST* manifest = nullptr;
  std::unique_ptr<__EKHTMLPAGEDATA, EKHTMLPageDataDeleter> pageData;  // null until parsed
  long pageId = 0;
  long parseStatus = -1;  // -1 never parsed
  std::vector<long> styleSheetIds;
};

struct __EKHTMLHREFINFO {
  CUnicodeString href;  // resolved, fragment included
  long targetKind = 0;
  const __EKEPUBMANIFEST* manifest = nullptr;  // item of the href before "#", or null
  CUnicodeString anchor;                       // after the first "#"
};

struct __EKEPUBTOC {
  CUnicodeString title;
  long type = EK_TOC_OTHER;
  __EKHTMLHREFINFO target;
};

/// Navigation points nested deeper than this are left out: no reader shows more levels, and
/// the tree is walked and freed level by level.
constexpr size_t kEKMaxNavPointDepth = 64;

struct __EKNCXPOINT {
  std::unique_ptr<std::vector<std::unique_ptr<__EKNCXPOINT>>> children;  // made on first child
  CUnicodeString label;  // every label text, concatenated
  __EKHTMLHREFINFO target;
  unsigned long playOrder = 0;
  long sequence = 0;  // 1-based among the file's navPoint start tags
};

/// Where an outline entry or an internal link leads.
struct __EKOUTLINEDEST {
  long chapterNum = 0;             // spine index of the target; 0 outside the spine
  const wchar_t* anchor = nullptr;  // not owned; null when empty
  long pageNum = 0;
};
