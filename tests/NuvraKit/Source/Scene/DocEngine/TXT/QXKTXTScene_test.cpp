// A plain-text book through the kit's public scene: it opens in the reflow view with its first
// page drawn, and a pinch becomes a larger text size with the view's zoom back at 1; the
// page-break pass stores its list and ends before closing does, and the scene starts it,
// cancels it and maps its pages; bookmarks are titled with their page's first words; the last
// page shows the reading background without a separator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "NuvraKit/Source/Director/QXKDirector.h"
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocController/QXKDocController.h"
#include "NuvraKit/Source/Scene/QXKScene.h"
#include "platform/foundation/runloop.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"
#include "tests/platform/ui/uitest.h"

namespace {

using qx::ui::Rect;

class Delegate : public NuvraKitSceneDelegate {
 public:
  void donePageDrawing() override { ++drawings; }
  // The page-break pass reports on its own thread.
  void processingPages(float) override {
    std::unique_lock<std::mutex> hold(lock);
    ++progress;
    changed.notify_all();
    // Held at its first page, when asked to, until closing switches the pass off (a setting,
    // which wakes nobody).
    while (holdPass && QXKSettingData::sharedSetting()->bEnablePagesBreak)
      changed.wait_for(hold, std::chrono::milliseconds(1));
  }
  void savePagesBreakInfo(const std::vector<long long>& info) override {
    std::lock_guard<std::mutex> hold(lock);
    saved.push_back(info);
    changed.notify_all();
  }
  /// Blocks until the pass has saved something.
  void WaitForSave() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !saved.empty(); });
  }
  /// Blocks until the pass has reported its first page.
  void WaitForProgress() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return progress > 0; });
  }
  int drawings = 0;
  std::mutex lock;
  std::condition_variable changed;
  bool holdPass = false;
  int progress = 0;
  std::vector<std::vector<long long>> saved;
};

class TXTScene : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    ASSERT_TRUE(txt_test::StartKit());
    qx::ui::Screen::usePhone(false, 2);
    txt_test::ResetSettings();
  }
  void TearDown() override {
    if (scene_) scene_->close();
    scene_.reset();
    window_.reset();
    QXKDirector::releaseSharedDirector();
    UITest::TearDown();
  }
  void OpenBook(const std::string& name) {
    scene_ = NuvraKitScene::create();
    scene_->setDelegate(&delegate_);
    ASSERT_EQ(QXKOpenOK, scene_->open(txt_test::Book(name), QXKDocTXT));
    window_ = ShowWindow();
    window_->addSubview(scene_->getNuvraKitView());
    scene_->setNuvraKitViewFrame(Rect(0, 0, 320, 480));
    scene_->updateView();
    Settle();
  }
  static void SwitchPagesBreak(bool on) {
    QXKSettingData::change([on](QXKSettingValues& v) {
      v.bEnablePagesBreak = on;
      v.pagesBreakInfo.clear();
    });
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) {
      if (auto* v = dynamic_cast<QXKReadingFixedDocView*>(view()))
        v->getPageLoadingQueue()->waitUntilAllOperationsAreFinished();
      if (controller()) controller()->drawPartPageQueue()->waitUntilAllOperationsAreFinished();
      qx::RunLoop::Main().RunPending();
    }
  }
  QXKScene* scene() const { return scene_ ? scene_->internalScene() : nullptr; }
  QXKDocController* controller() const {
    return scene() ? static_cast<QXKDocController*>(scene()->docController()) : nullptr;
  }
  QXKReadingDocView* view() const { return scene() ? scene()->getActiveDocView() : nullptr; }
  QXKTXTEngine* engine() const {
    return scene() ? dynamic_cast<QXKTXTEngine*>(scene()->getDocEngine()) : nullptr;
  }

  std::shared_ptr<NuvraKitScene> scene_;
  std::shared_ptr<qx::ui::Window> window_;
  Delegate delegate_;
};

TEST_F(TXTScene, OpensInTheReflowViewAndTurnsAPinchIntoTextSize) {
  OpenBook("novel-gbk.txt");
  ASSERT_NE(nullptr, view());
  EXPECT_STREQ("QXKReadingReflowDocView", view()->className());
  ASSERT_NE(nullptr, engine());
  const double before = engine()->fontSize();
  EXPECT_NEAR(38.4, before, 1e-9);

  controller()->scrollViewWillBeginZooming(*view(), view()->getAnimationView());
  view()->setZoomScale(1.5);
  controller()->scrollViewDidEndZooming(*view(), view()->getAnimationView(), 1.5);
  qx::RunLoop::Main().RunFor(1.0);
  Settle();
  EXPECT_DOUBLE_EQ(1.0, view()->zoomScale());
  EXPECT_DOUBLE_EQ(0.1, view()->minimumZoomScale());
  EXPECT_DOUBLE_EQ(6.0, view()->maximumZoomScale());
  // 1.5 times 38.4 pixels, snapped to the nearest font-size step.
  EXPECT_DOUBLE_EQ(58, engine()->fontSize());
  EXPECT_NEAR(58 / 38.4, engine()->flow()->dScale(), 1e-6);
}

TEST_F(TXTScene, ThePageBreakPassStoresItsListInTheSettings) {
  SwitchPagesBreak(true);
  OpenBook("novel-gbk.txt");
  ASSERT_NE(nullptr, controller());
  controller()->startProcessPagesBreak();
  delegate_.WaitForSave();
  std::vector<long long> list;
  {
    std::lock_guard<std::mutex> hold(delegate_.lock);
    ASSERT_EQ(1u, delegate_.saved.size());
    list = delegate_.saved[0];
    EXPECT_EQ(static_cast<int>(list.size()), delegate_.progress);
  }
  ASSERT_GT(list.size(), 2u);
  EXPECT_EQ(0, list[0]);
  for (size_t i = 1; i < list.size(); ++i) ASSERT_LT(list[i - 1], list[i]) << i;
  EXPECT_LT(list.back(), engine()->totalFileLength());
  EXPECT_EQ(list, QXKSettingData::sharedSetting()->pagesBreakInfo);
  scene_->close();
  scene_.reset();
  SwitchPagesBreak(false);
}

TEST_F(TXTScene, ClosingDuringThePageBreakPassStopsAndWaitsForIt) {
  SwitchPagesBreak(true);
  OpenBook("novel-gbk.txt");
  ASSERT_NE(nullptr, controller());
  delegate_.holdPass = true;
  controller()->startProcessPagesBreak();
  delegate_.WaitForProgress();
  scene_->close();
  {
    // Nothing of the pass is left once close returns.
    std::lock_guard<std::mutex> hold(delegate_.lock);
    ASSERT_EQ(1u, delegate_.saved.size());
    EXPECT_EQ(std::vector<long long>{QXKTXTBreakSwitchedOff}, delegate_.saved[0]);
    EXPECT_EQ(1, delegate_.progress);
  }
  EXPECT_FALSE(QXKSettingData::sharedSetting()->hasPagesBreakInfo());
  scene_.reset();
  SwitchPagesBreak(false);
}

// The application drives the pass through the public scene: it starts it, turns a page of its
// list into the position to show, and cancels a pass still running. A text book keeps no
// annotation list.
TEST_F(TXTScene, ThePublicSceneStartsCancelsAndMapsThePageBreakPass) {
  SwitchPagesBreak(true);
  OpenBook("novel-gbk.txt");
  scene_->startProcessPagesBreak();
  delegate_.WaitForSave();
  std::vector<long long> list;
  {
    std::lock_guard<std::mutex> hold(delegate_.lock);
    list = delegate_.saved.back();
  }
  ASSERT_GT(list.size(), 3u);
  QXKDictionary position{{"page", 3}};
  scene_->getPosfromPagesInfo(list, &position);
  EXPECT_EQ(list[2], position["page"].integer());
  EXPECT_EQ(static_cast<long long>(list.size()), position["totalNumber"].integer());
  EXPECT_EQ(nullptr, scene_->getAnnotationViewController());

  {
    std::lock_guard<std::mutex> hold(delegate_.lock);
    delegate_.saved.clear();
    delegate_.progress = 0;
    delegate_.holdPass = true;
  }
  scene_->startProcessPagesBreak();
  delegate_.WaitForProgress();
  scene_->cancelProcessPagesBreak();
  delegate_.WaitForSave();
  {
    std::lock_guard<std::mutex> hold(delegate_.lock);
    EXPECT_EQ(std::vector<long long>{QXKTXTBreakSwitchedOff}, delegate_.saved[0]);
  }
  EXPECT_FALSE(QXKSettingData::sharedSetting()->bEnablePagesBreak);
  scene_->close();
  scene_.reset();
  SwitchPagesBreak(false);
}

// The title a text book's bookmark should get for the page starting at `at` of a UTF-8 book:
// of its first 20 characters, those after leading blanks up to the end of the line.
std::string FirstWords(const std::string& bytes, size_t at) {
  size_t end = at;
  for (int chars = 0; chars < 20 && end < bytes.size(); ++chars) {
    ++end;
    while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) ++end;
  }
  std::string window = bytes.substr(at, end - at);
  size_t from = 0;
  while (from < window.size() && (std::strchr(" \t\r\n", window[from]) ||
                                  window.compare(from, 3, "\xe3\x80\x80") == 0))
    from += window[from] == '\xe3' ? 3 : 1;
  return window.substr(from, window.find_first_of("\r\n", from) - from);
}

TEST_F(TXTScene, TextBookmarksAreTitledWithTheFirstWordsOfTheirPage) {
  OpenBook("novel-utf8.txt");
  ASSERT_NE(nullptr, controller());
  const std::string bytes = qx::test::ReadFile(txt_test::Book("novel-utf8.txt"));
  // A page in the middle of a chapter, on the first word of a line.
  size_t at = bytes.find('\n', bytes.size() / 3) + 1;
  while (bytes[at] == '\r' || bytes[at] == '\n') ++at;
  scene_->gotoPosition({{"startOffset", static_cast<long long>(at)}});
  Settle();
  const std::string want = FirstWords(bytes, at);
  ASSERT_FALSE(want.empty());

  QXKDocAnnotation::Bookmark mark = controller()->addBookMark();
  const qx::PlistValue* title = mark.Find("title");
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(want, title->text);
  scene_->deleteBookMark(-1);

  ASSERT_TRUE(scene_->addBookMark());
  bool found = false;
  for (const QXKDocAnnotation::Bookmark& m : engine()->getBookMark()) {
    const qx::PlistValue* page = m.Find("pageNo");
    if (!page || page->integer != static_cast<long long>(at)) continue;
    found = true;
    ASSERT_NE(nullptr, m.Find("title"));
    EXPECT_EQ(want, m.Find("title")->text);
  }
  EXPECT_TRUE(found);
  scene_->deleteBookMark(-1);
}

TEST_F(TXTScene, TheLastPageDropsItsSeparatorForTheReadingBackground) {
  struct Case {
    const char* name;
    bool last;
    bool turned;  // reached by turning pages rather than by going to a position
  };
  const Case kCases[] = {{"the last page", true, false},
                         {"a page in the middle", false, false},
                         {"the last page turned to", true, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKSettingData::change([](QXKSettingValues& v) {
      v.viewLayoutType = 2;
      v.backgroundColor = qx::ui::Color::red();
    });
    OpenBook("novel-utf8.txt");
    const std::string bytes = qx::test::ReadFile(txt_test::Book("novel-utf8.txt"));
    // The book's last character (the page from there is the last), or a line a third in.
    size_t at = bytes.size() - 2;
    while (c.last && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80) --at;
    if (!c.last) at = bytes.find('\n', bytes.size() / 3) + 1;
    if (c.turned) at = bytes.find('\n', bytes.size() * 9 / 10) + 1;
    scene_->gotoPosition({{"startOffset", static_cast<long long>(at)}});
    Settle();
    ASSERT_NE(nullptr, view());
    QXKDocPageGroupView* cell = view()->getCurrentReadingPageView();
    ASSERT_NE(nullptr, cell);
    for (int turns = 0; c.turned && view()->readingDocDelegate->canPageNextfrom(cell); ++turns) {
      ASSERT_LT(turns, 100);
      view()->scrollToNextPage();
      Settle();
      cell = view()->getCurrentReadingPageView();
      ASSERT_NE(nullptr, cell);
    }
    ASSERT_EQ(2, view()->nViewLayout);
    if (c.last) {
      EXPECT_EQ(nullptr, cell->seperatedImageView());
      EXPECT_EQ(qx::ui::Color::red(), view()->backgroundColor());
    } else {
      EXPECT_NE(nullptr, cell->seperatedImageView());
    }
    scene_->close();
    scene_.reset();
    txt_test::ResetSettings();
    QXKSettingData::change([](QXKSettingValues& v) { v.viewLayoutType = 0; });
  }
}

}  // namespace
