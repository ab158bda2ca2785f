// Shared by the EPUB engine's tests: the books make_reader_books.py writes (once per process),
// the kit started over the build's resource bundle, engines opened on them, and page data.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubEngine.h"
#include "NuvraKit/Source/Scene/DocEngine/EPUB/QXKEPubPage.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/screen.h"
#include "tests/support/testenv.h"

namespace epub_test {

inline const std::string& Books() {
  static qx::test::TempDir* dir = new qx::test::TempDir();
  static bool made = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                              "/tests/engine/epub/make_reader_books.py " +
                                              dir->path(),
                                          nullptr) == 0;
  (void)made;
  return dir->path();
}

inline std::string Book(const std::string& name) { return Books() + "/" + name; }

/// Starts the kit once per process (the EPUB kit with it).
inline bool StartKit() {
  static bool started = [] {
    static qx::test::TempDir* root = new qx::test::TempDir();
    qx::SetDataRoot(root->path());
    const char* bin = std::getenv("QX_BINARY_DIR");
    std::string bundle = std::string(bin ? bin : ".") + "/NuvraKitResources.bundle";
    setenv("QX_KIT_RESOURCE_DIR", bundle.c_str(), 1);
    QXKSettingData::destroy();
    return NuvraKit::initialize();
  }();
  return started;
}

/// The settings a test starts from: a phone page of 320 x 480 points at scale 2, no margins,
/// no page-break record.
inline void ResetSettings() {
  qx::ui::Screen::usePhone(false, 2);
  QXKSettingData::change([](QXKSettingValues& v) {
    v.setBoundryRect(qx::ui::Rect(0, 0, 320, 480));
    v.nMarginX = 0;
    v.nMarginY = 0;
    v.firstLineIndent = 2.0f;
    v.lineSpace = 1.0f;
    v.paraSpace = 0.5f;
    v.textColor.reset();
    v.backgroundColor.reset();
    v.bEnablePagesBreak = false;
    v.pagesBreakInfo.clear();
  });
}

inline std::unique_ptr<QXKEPubEngine> Open(const std::string& path) {
  auto engine = std::make_unique<QXKEPubEngine>();
  if (engine->openBookfromPath(path) != QXKOpenOK) return nullptr;
  return engine;
}

inline CEPKBook* BookOf(QXKEPubEngine* engine) { return dynamic_cast<CEPKBook*>(engine->book()); }

/// Page data of the settings' page size for a chapter page.
inline std::unique_ptr<QXKEPubDocPageData> PageData(int chapter, int page) {
  auto d = std::make_unique<QXKEPubDocPageData>();
  const qx::ui::Size size = QXKSettingData::sharedSetting()->pageSize;
  d->rcPage = qx::ui::Rect(0, 0, size.width, size.height);
  d->nPageNumber = chapter;
  d->nPageNumberOfChapter = page;
  return d;
}

inline std::unique_ptr<QXKEPubDocPageData> Turn(QXKEPubEngine* engine,
                                                const QXKEPubDocPageData& from, int action) {
  std::unique_ptr<QXKDocPageData> got = engine->getDocPageDatafrom(from, action);
  return std::unique_ptr<QXKEPubDocPageData>(dynamic_cast<QXKEPubDocPageData*>(got.release()));
}

/// (chapter, page) of page data.
inline std::pair<int, int> Place(const QXKEPubDocPageData& d) {
  return {d.nPageNumber, d.nPageNumberOfChapter};
}

/// Every chapter's page count at the settings' page size, asked of the book itself.
inline std::vector<long long> ChapterPageCounts(QXKEPubEngine* engine) {
  std::vector<long long> counts;
  const qx::ui::Size size = QXKSettingData::sharedSetting()->pageSize;
  for (int c = 1; c <= engine->chapterCount(); ++c) {
    engine->pages()->setParsedChapter(c, size);
    CEPKChapter* chapter = engine->book()->GetChapter(c);
    __EKPARSELAYOUTRESULT result;
    chapter->AutoReleasePage(chapter->GetPage(-1L, &result));
    counts.push_back(result.pageCount);
  }
  return counts;
}

}  // namespace epub_test
