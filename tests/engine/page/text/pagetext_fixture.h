// The page-text package that pagetext_fixtures.py writes, opened once per test binary on an
// engine started over the build's font folder; pages are read by themselves, outside the
// document's cache.
#pragma once
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pagetext_test {

inline std::string Package() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    EXPECT_EQ(0, qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                          "/tests/engine/page/text/pagetext_fixtures.py " +
                                          made->path(),
                                      &out))
        << out;
    return made;
  }();
  return *dir / "pagetext.ktvf";
}

/// The package's document, opened once and kept for the process.
inline CXPLDocument* Doc() {
  static CXPLDocument* doc = [] {
    text_test::StartEngine();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    const std::string path = Package();
    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(0, file->Open(wide.c_str(), 0));
    IXEKDoc* opened = nullptr;
    EXPECT_EQ(0, file->OpenDoc(opened, 0));
    return static_cast<CXPLDocument*>(opened);
  }();
  return doc;
}

// The fixture's pages.
enum : unsigned { kEmpty = 1, kRows = 2, kMatrices = 3, kVertical = 4, kSearch = 5, kComposite = 6,
       kSelfComposite = 7, kMarked = 8 };

inline std::unique_ptr<CXPLPage> Fresh(unsigned n) {
  CXPLDocument* doc = Doc();
  return std::make_unique<CXPLPage>(doc, n, *doc->GetPageLoc(n));
}

}  // namespace pagetext_test
