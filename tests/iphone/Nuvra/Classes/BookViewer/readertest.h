// Shared by the reading screen's tests: the screen pushed on a navigation controller over a
// book database made by sqlite3 from the bundle's schema, reading generated PDF books through
// the real kit on virtual time.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/pdf/dpk.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "tests/platform/pdf/testpdf.h"
#include "tests/platform/ui/uitest.h"

namespace reader_test {

using qx::ui::Point;
using qx::ui::Rect;

/// Page n holds "Page n" in large type.
inline qx::testpdf::Doc Book(int pages) {
  qx::testpdf::Doc d;
  for (int n = 1; n <= pages; ++n) {
    qx::testpdf::Page p;
    // The third number repeats every 30 pages, so it stays between 120 and 700 however long the
    // book is: page 29 gives 700, page 30 falls back to 120 and page 31 gives 140, as page 1 does.
    p.words.push_back({"Page " + std::to_string(n), 72, 120.0 + 20 * (n % 30), 40});
    d.pages.push_back(p);
  }
  return d;
}

using qx::test::ShellQuote;

// A test calls MakeBook, then Open, or Push when it wants to act before the book opens. The
// helpers below follow reader_, which is the screen pushed last. Pointers they return are borrowed
// and last only as long as the fixture holds that screen.
class ReaderTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    qx::ui::ViewController::resetOrientation();
    qx::ui::Screen::usePhone();
    ASSERT_EQ(0, DPK_Initialize(L"/res/"));
    QXKPDFEngine::registerMaker();
    // Settings and the saved theme and degree outlive a single test, so they are cleared here;
    // otherwise a screen would start with what an earlier test chose.
    QXKSettingData::destroy();
    qx::UserDefaults::Standard().Remove(ReadingViewController::kThemeKey);
    qx::UserDefaults::Standard().Remove(ReadingViewController::kDegreeKey);
    // The shared database is closed before its file is removed. A connection left open would go on
    // using the deleted file and not see the one sqlite3 creates below.
    ZezizeBookDatabase::closeShared();
    const std::string db = ZezizeBookDatabase::databasePath();
    ASSERT_EQ(0, qx::test::RunCommand("mkdir -p " + ShellQuote(ZezizeBookDatabase::userDataFolder()) +
                                          " && rm -f " + ShellQuote(db),
                                      nullptr));
    ASSERT_EQ(0, qx::test::RunCommand("sqlite3 " + ShellQuote(db) + " < " +
                                          ShellQuote(qx::test::SourceDir() +
                                                     "/iphone/Resources/BookDatabase_v1_0.sql"),
                                      nullptr));
  }
  void TearDown() override {
    // The screen is told to go back while its window, the director and the kit still exist. Then
    // the fixture's references are dropped, and pending main loop work runs before the director,
    // the settings and DPK are torn down beneath it.
    if (reader_) reader_->backToBookMgr();
    reader_.reset();
    nav_.reset();
    if (window_) window_->setRootViewController(nullptr);
    window_.reset();
    qx::RunLoop::Main().RunPending();
    QXKDirector::releaseSharedDirector();
    QXKSettingData::destroy();
    DPK_Destroy();
    ZezizeBookDatabase::closeShared();
    qx::ui::ViewController::resetOrientation();
    UITest::TearDown();
  }

  std::string MakeBook(const std::string& name, int pages) {
    std::string path = dir_ / name;
    EXPECT_TRUE(qx::testpdf::Write(path, Book(pages)));
    return path;
  }
  /// Pushes a new reading screen for the book; the open is still pending.
  ReadingViewController* Push(const std::string& path, int fileID) {
    // The window and navigation controller are made on the first push only. A second Push in the
    // same test lands on the same stack and moves reader_ to the new screen.
    if (!window_) {
      window_ = ShowWindow();
      nav_ = std::make_shared<qx::ui::NavigationController>(std::make_shared<qx::ui::ViewController>());
      window_->setRootViewController(nav_);
    }
    reader_ = std::make_shared<ReadingViewController>("ReadingViewController", "");
    reader_->setFileID(fileID);
    reader_->setTitle("书");
    reader_->setBookTitle("书");
    reader_->setBookPath(path);
    reader_->setHidesBottomBarWhenPushed(true);
    nav_->pushViewController(reader_, false);
    qx::ui::UITestDriver::settle();
    return reader_.get();
  }
  /// Pushes and lets the open run.
  ReadingViewController* Open(const std::string& path, int fileID) {
    Push(path, fileID);
    // The open waits for kOpenDelay on the virtual clock, so moving time by exactly that much
    // starts it, and the Settle inside Advance then finishes the work it queued.
    Advance(ReadingViewController::kOpenDelay);
    return reader_.get();
  }
  // Finished queue work may post to the main loop, and main loop work may queue more, so one pass
  // is not enough. The controller and scene are looked up again in each round because RunPending
  // can create them. A view that isn't a fixed one has no page loading queue to wait for.
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      if (QXKDocController* c = controller()) c->drawPartPageQueue()->waitUntilAllOperationsAreFinished();
      if (QXKScene* s = scene()) {
        if (auto* fixed = dynamic_cast<QXKReadingFixedDocView*>(s->getActiveDocView()))
          if (QXKOperationQueue* q = fixed->getPageLoadingQueue()) q->waitUntilAllOperationsAreFinished();
      }
      qx::RunLoop::Main().RunPending();
    }
  }
  void Advance(double seconds) {
    qx::ui::UITestDriver::advance(seconds);
    Settle();
  }
  QXKScene* scene() const {
    return reader_ && reader_->scene() ? reader_->scene()->internalScene() : nullptr;
  }
  QXKDocController* controller() const {
    return scene() ? dynamic_cast<QXKDocController*>(scene()->docController()) : nullptr;
  }
  // Returns 0 when there is no screen or it has no scene yet.
  int CurrentPage() const {
    if (!reader_ || !reader_->scene()) return 0;
    QXKDictionary position;
    reader_->scene()->getCurrentPosition(&position);
    return static_cast<int>(position["page"].integer());
  }
  /// What `sqlite3 <database> <sql>` prints, the trailing newline cut.
  static std::string Sql(const std::string& sql) {
    // The command's exit status is not looked at, so a failing query shows up only as unexpected
    // text. Newlines between rows are kept.
    std::string out;
    qx::test::RunCommand("sqlite3 " + ShellQuote(ZezizeBookDatabase::databasePath()) + " " +
                             ShellQuote(sql),
                         &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Needs a pushed screen. reader_ keeps its reference afterwards, so a test can still question
  // the screen it has left.
  void Leave() {
    reader_->baseBackButton();
    qx::ui::UITestDriver::advance(1);
  }

  qx::test::TempDir dir_;
  std::shared_ptr<qx::ui::Window> window_;
  std::shared_ptr<qx::ui::NavigationController> nav_;
  std::shared_ptr<ReadingViewController> reader_;
};

}  // namespace reader_test
