// Records the CSS parser hands to the book: selectors with their chains, style sheet files with
// their imports, and the book's fonts with their variants.
#pragma once
#include "engine/base/CUnicodeString.h"

#include <memory>
#include <vector>

struct __EKEPUBMANIFEST;

/// One simple selector left of the subject: its type, its class-and-id part, and the
/// combinator that joins it to the selector on its right (' ', '>', '+', '~').
struct __EKBASECSSADDVALITEM {
  int tagType = 0;
  CUnicodeString selectorText;
  int combinator = 0;
};

/// One comma-separated selector, described by its subject (rightmost simple selector).
struct __EKBASECSSADDVAL {
  int tagType = 0;       // 0 any element, 1 unrecognised, else the tag table's number
  CUnicodeString key;    // ".b#c" of a.b#c; empty when none
  int combinator = 0;
  std::vector<__EKBASECSSADDVALITEM> chain;  // nearest first
};

/// A linked or imported style sheet. Each is parsed once: the parsed flag ends import cycles.
struct __EKCSSINCLUDEDATA {
  long id = 0;
  CUnicodeString path;                        // package path: a look-up key, never a file path
  std::vector<__EKCSSINCLUDEDATA*> imports;   // the book's records, in order of appearance
  bool parsed = false;

  /// Appends this sheet's id, then (down to five levels below it) its imports' ids, depth
  /// first; a sheet met twice is listed twice, a cycle stops at the depth limit.
  void CollectVecID(std::vector<long>& ids, int depth = 0) const;
};

struct __EKCSSFONT;

/// One variant (style and weight) of a font family.
struct __EKCSSFONTITEM {
  long id = 0;
  const wchar_t* family = nullptr;  // the owning font's name
  long genericFamily = 0;           // 0 none, 1 serif .. 5 monospace
  long style = 0;
  long weight = 0;
  bool hasFiles = false;
  std::vector<const __EKEPUBMANIFEST*> files;  // the @font-face sources, in order
  __EKCSSFONT* font = nullptr;
};

struct __EKCSSFONT {
  CUnicodeString name;
  std::vector<std::unique_ptr<__EKCSSFONTITEM>> variants;
};
