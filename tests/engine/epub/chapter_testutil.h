// What the chapter and page-rendering tests share: the document engine started with the page
// editors, the EPUB helper and the part schema, the system's DejaVu and WenQuanYi faces, the
// EPUB kit started over it, and the chapter fixtures (make_chapter_fixtures.py) opened as books
// laid out on 600 x 800 pixel pages at 96 dpi.
#pragma once
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EPKEntry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace chapter_test {

constexpr double kPx = 25.4 / 96;  // millimetres per pixel at 96 dpi
constexpr double kMarginMm = 8;

/// The faces the fixtures' text is set in, by the names the books' styles resolve to.
struct Face {
  const wchar_t* name;
  const wchar_t* path;
};
const Face kFaces[] = {
    {L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {L"DejaVu Serif", L"/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
    {L"DejaVu Sans Mono", L"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {L"WenQuanYi Zen Hei", L"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
};
const __EKFONTFORCHARSET kFonts[] = {
    {L"DejaVu Sans", 0, 0},       {L"WenQuanYi Zen Hei", 134, 0}, {L"DejaVu Serif", 0, 1},
    {L"DejaVu Sans", 0, 2},       {L"DejaVu Sans Mono", 0, 3},   {L"WenQuanYi Zen Hei", 134, 1},
    {L"WenQuanYi Zen Hei", 134, 2},
};

/// Layout parameters of a page of width x height pixels with 8 mm margins.
inline __EKLAYOUTPARAM PageParam(double width, double height, unsigned keep) {
  __EKLAYOUTPARAM p;
  p.portraitBox = __DK_BOX{0, 0, width * kPx, height * kPx};
  p.portraitMargin = __EKMARGIN{kMarginMm, kMarginMm, kMarginMm, kMarginMm};
  p.fonts = kFonts;
  p.fontCount = sizeof(kFonts) / sizeof(kFonts[0]);
  p.defaultFontSize = 12;
  p.keepPageCount = keep;
  return p;
}

/// Starts the engine and the kit once per test program; every test opens books of its own.
class KitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool hooked = false;
    if (!hooked) {
      EPKAddEngineStartHooks();
      hooked = true;
    }
    dir_ = epub_test::FixtureDir("make_chapter_fixtures.py");
    res_ = std::make_unique<qx::test::TempDir>();
    work_ = std::make_unique<qx::test::TempDir>();
    const char* bin = std::getenv("QX_BINARY_DIR");
    const std::string schema = std::string(bin ? bin : QX_BINARY_DIR) + "/ktvf-resources/Schema.bsg";
    const std::string folder = *res_ / "Resource/BinarySchema";
    std::string out;
    ASSERT_EQ(0, qx::test::RunCommand("mkdir -p '" + folder + "' '" + (*work_ / "engine") +
                                          "' && cp '" + schema + "' '" + folder +
                                          "/KTVF_Full_v1.2.bsg'",
                                      &out))
        << out;
    ASSERT_EQ(0, XEK_Initialize(epub_test::Widen(res_->path()).c_str(),
                                epub_test::Widen(*work_ / "engine").c_str()));
    for (const Face& f : kFaces) ASSERT_EQ(0, XEK_RegisterFontFaceName(f.name, f.path));
    ASSERT_EQ(0, EPK_Initialize(epub_test::Widen(res_->path()).c_str(),
                                epub_test::Widen(*work_ / "kit").c_str()));
  }
  static void TearDownTestSuite() {
    while (EPKStartCount() > 0) EPK_Destroy();
    while (XEKStartCount() > 0) XEK_Destroy();
    work_.reset();
    res_.reset();
    dir_.reset();
  }
  void TearDown() override { books_.clear(); }

  static std::string Fixture(const std::string& name) { return *dir_ / name; }

  /// The fixture book open with pages of width x height pixels; null (and a failure) when it
  /// does not open.
  CEPKBook* OpenBook(unsigned keep = 3, double width = 600, double height = 800,
                     const std::string& name = "chapters.epub") {
    auto book = std::make_unique<CEPKBook>(epub_test::Widen(Fixture(name)).c_str());
    const __EKLAYOUTPARAM param = PageParam(width, height, keep);
    EXPECT_EQ(0, book->SetDefaultLayoutParam(&param));
    long status = -1;
    EXPECT_EQ(0, book->Open(&status));
    if (book->GetChapterCount() == 0) return nullptr;
    books_.push_back(std::move(book));
    return books_.back().get();
  }

  static std::unique_ptr<qx::test::TempDir> dir_, res_, work_;
  std::vector<std::unique_ptr<CEPKBook>> books_;
};

inline std::unique_ptr<qx::test::TempDir> KitTest::dir_;
inline std::unique_ptr<qx::test::TempDir> KitTest::res_;
inline std::unique_ptr<qx::test::TempDir> KitTest::work_;

}  // namespace chapter_test
