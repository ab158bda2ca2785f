// NuvraKitDocType: which of the kit's engines a book file goes to, decided by its name alone.
// The reading screen and the command-line reader ask the same question, so both ask here.
#pragma once
#include <string>

class NuvraKitDocType {
 public:
  static constexpr int kUnknown = -1;
  /// The document kind (QXKDocFormat) of the path's extension compared in lower case: "ktvf",
  /// "txt", "epub", "pdf"; kUnknown for any other, for none, and for a dot only in a folder's
  /// name ("a.txt.bak", "books.pdf/g").
  static int getDocTypefromPath(const std::string& path);
};
