// The document type a book's file name says, which the reading screen and the command-line
// reader both take from the kit.
#include "NuvraKit/Source/NuvraKitDocType.h"

#include <gtest/gtest.h>

#include "NuvraKit/Source/Shared/QXKDocPageData.h"

namespace {

TEST(NuvraKitDocType, TheExtensionInLowerCaseNamesTheType) {
  struct Case {
    const char* name;
    const char* path;
    int expect;
  };
  const Case kCases[] = {
      {"KTVF", "/books/a.ktvf", QXKDocKTVF},
      {"PDF", "/books/b.pdf", QXKDocPDF},
      {"text in upper case", "/books/c.TXT", QXKDocTXT},
      {"EPUB in mixed case", "/books/d.ePub", QXKDocEPUB},
      {"a bare name", "e.epub", QXKDocEPUB},
      {"a backup copy", "/books/f.txt.bak", NuvraKitDocType::kUnknown},
      {"no extension", "/books/g", NuvraKitDocType::kUnknown},
      {"a dot only in a folder's name", "/books.pdf/h", NuvraKitDocType::kUnknown},
      {"a name that is only an extension", "/books/.pdf", QXKDocPDF},
      {"an empty extension", "/books/i.", NuvraKitDocType::kUnknown},
      {"empty", "", NuvraKitDocType::kUnknown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, NuvraKitDocType::getDocTypefromPath(c.path));
  }
}

}  // namespace
