// Guide overlays: one flag per kind stored in the user defaults, the overlay that a tap
// removes with one "GuideDismiss", the picture-less kind, and the push-loading page whose back
// button posts "GuideDismiss" then "PushLoadCancel".
#include "iphone/Classes/QXGuide.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/window/desktopinput.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Rebuilds two windows for each test, the app's main window and the guide window above it, and
// records the names of both guide notifications in the order they arrive.
class GuideTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // The bundle directory has to point at the app's resources before any picture is loaded, and
    // the image cache is cleared so that nothing loaded from elsewhere is reused.
    qx::SetBundleDir(qx::test::SourceDir() + "/iphone/Resources");
    Image::clearCache();
    // The flags live in the stored user defaults, so a kind marked by an earlier test would
    // otherwise still be marked here.
    for (int t = 0; t <= 7; ++t) qx::UserDefaults::Standard().Remove(QXGuide::NeedGuideViewToString(t));
    qx::UserDefaults::Standard().Synchronize();
    main_ = ShowWindow();
    guide_ = View::make<Window>();
    guide_->setWindowLevel(Window::kLevelStatusBar);
    guide_->makeKeyAndVisible();
    // QXGuide gets bare pointers, so the fixture has to keep both windows alive until TearDown
    // takes them back.
    QXGuide::SetWindows(guide_.get(), main_.get());
    for (const char* n : {QXGuide::kGuideDismiss, QXGuide::kPushLoadCancel}) {
      qx::NotificationCenter::Default().AddObserver(this, n, [this](const qx::Notification& x) {
        posted_.push_back(x.name);
      });
    }
  }
  // The observer captures this fixture and QXGuide holds pointers to its windows. Both ties are
  // cut before the base class tears down and the members are destroyed.
  void TearDown() override {
    qx::NotificationCenter::Default().RemoveObserver(this);
    QXGuide::SetWindows(nullptr, nullptr);
    UITest::TearDown();
  }
  std::shared_ptr<Window> main_, guide_;
  std::vector<std::string> posted_;
};

TEST_F(GuideTest, EachKindIsMarkedOnceItsOverlayIsMade) {
  // The position in this list is the kind's number, 0 to 7, and the text is the key stored in the
  // user defaults. The spelling must stay as it is, or flags already stored would no longer be
  // found.
  const char* kKeys[] = {"MoivePlayer", "Exam", "Search", "Comment", "Course", "Learn", "Person", "Push"};
  for (int t = 0; t <= 7; ++t) {
    SCOPED_TRACE(kKeys[t]);
    EXPECT_EQ(kKeys[t], QXGuide::NeedGuideViewToString(t));
    // The result is the stored flag itself: false before the overlay has been made and true
    // afterwards.
    EXPECT_FALSE(QXGuide::isFirstTimeToDisplay(t));
    // The returned overlay is dropped at once, which shows that making it sets the flag and that
    // displaying it is not needed.
    QXGuide::generateGuideView(t);  // never shown
    EXPECT_TRUE(QXGuide::isFirstTimeToDisplay(t));
    // Marking one kind must not mark those still to come, as a shared key would.
    for (int later = t + 1; later <= 7; ++later) EXPECT_FALSE(QXGuide::isFirstTimeToDisplay(later));
    // Stored, not only remembered: a fresh reader of the same file sees it.
    qx::UserDefaults reread(qx::UserDefaults::Standard().path());
    EXPECT_TRUE(reread.GetBool(kKeys[t]));
  }
  // 8 is one past the last kind and yields an empty key; a negative kind simply reads as not
  // marked.
  EXPECT_EQ("", QXGuide::NeedGuideViewToString(8));
  EXPECT_FALSE(QXGuide::isFirstTimeToDisplay(-1));
}

TEST_F(GuideTest, TapRemovesTheOverlayAndPostsOnce) {
  auto overlay = QXGuide::generateGuideView(QXGuide::kExam);
  EXPECT_EQ(Rect(0, 0, 320, 568), overlay->frame());
  EXPECT_EQ(0.7, overlay->alpha());
  guide_->addSubview(overlay);
  // The point lies outside the picture, which covers x 80 to 233 and y 184 to 328, so a tap on the
  // dimmed area alone is enough to close the overlay.
  UITestDriver::tapWindowAt(guide_.get(), Point(30, 500));
  EXPECT_EQ(nullptr, overlay->superview());
  EXPECT_EQ((std::vector<std::string>{"GuideDismiss"}), posted_);
  // Closing also drops the guide window back to the normal level and makes the main window key
  // again, so input returns to the app.
  EXPECT_EQ(Window::kLevelNormal, guide_->windowLevel());
  EXPECT_TRUE(main_->isKeyWindow());
}

TEST_F(GuideTest, EachPictureHasItsFrame) {
  const double H = 568;
  struct Case { const char* name; int type; Rect frame; };
  // With a height of 568, H / 2 - 100 is 184 and H / 2 - 50 is 234. The movie player's frame is
  // taller than wide because frame() reports the box around the picture after its quarter turn.
  const Case kCases[] = {
      {"movie player, turned a quarter", QXGuide::kMoviePlayer, Rect(160 - 50, H / 2 - 100, 101, 202)},
      {"exam", QXGuide::kExam, Rect(80, H / 2 - 100, 153, 144)},
      {"search", QXGuide::kSearch, Rect(80, H / 2 - 100, 173, 92)},
      {"comment", QXGuide::kComment, Rect(100, H / 2 - 100, 188, 183)},
      {"course", QXGuide::kCourse, Rect(80, H / 2 - 50, 179, 104)},
      {"learn", QXGuide::kLearn, Rect(-3, 0, 234, 177)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto overlay = QXGuide::generateGuideView(c.type);
    // The picture is added after the close mark, so it is the last subview.
    auto* picture = dynamic_cast<ImageView*>(overlay->subviews().back().get());
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ(c.frame, picture->frame());
    EXPECT_TRUE(picture->image());
  }
}

TEST_F(GuideTest, PictureFramesAndThePictureLessKind) {
  auto exam = QXGuide::generateGuideView(QXGuide::kExam);
  ASSERT_EQ(2u, exam->subviews().size());
  EXPECT_EQ(Rect(280, 30, 29, 29), exam->subviews()[0]->frame());
  auto* picture = dynamic_cast<ImageView*>(exam->subviews()[1].get());
  ASSERT_NE(nullptr, picture);
  EXPECT_EQ(Rect(80, 568 / 2 - 100, 153, 144), picture->frame());
  EXPECT_TRUE(picture->image());

  auto person = QXGuide::generateGuideView(QXGuide::kPerson);
  // The person kind keeps the same two subviews, but its picture view holds no image. Code that
  // indexes the subviews therefore works for it too.
  ASSERT_EQ(2u, person->subviews().size());
  EXPECT_TRUE(dynamic_cast<ImageView*>(person->subviews()[0].get())->image()) << "close mark";
  EXPECT_FALSE(dynamic_cast<ImageView*>(person->subviews()[1].get())->image()) << "no picture";
}

TEST_F(GuideTest, PushPageBackButtonPostsDismissThenCancel) {
  struct Case { const char* version; double barHeight; };
  // From iOS 7 on the bar reaches under the 20 point status bar, 44 + 20 = 64; before that it is
  // 44 high.
  const Case kCases[] = {{"7.0", 64}, {"6.1", 44}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    // Both cases share one fixture, so the names posted by the first have to be dropped before the
    // second is compared.
    posted_.clear();
    Device::setSystemVersion(c.version);
    auto overlay = QXGuide::generateGuideView(QXGuide::kPush);
    EXPECT_EQ(1.0, overlay->alpha());
    guide_->addSubview(overlay);
    // Closing the previous overlay handed the key window to main_, so the guide window has to take
    // it again for each case.
    guide_->makeKeyAndVisible();
    View* back = overlay->viewWithTag(QXGuide::kBackButtonTag);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(c.barHeight, back->superview()->frame().height());
    View* page = nullptr;
    // The white page has no tag to look up; it is recognised by its top edge at 64 together with
    // its colour.
    for (const ViewPtr& v : overlay->subviews())
      if (v->frame().y() == 64 && v->backgroundColor() == Color::whiteColor()) page = v.get();
    ASSERT_NE(nullptr, page) << "the white page starts at 64 on every system";
    // Accepts either the bare key or its translation, depending on which one the page shows.
    EXPECT_NE(nullptr, UITestDriver::findText("lastpush") ? UITestDriver::findText("lastpush")
                                                          : UITestDriver::findText(qx::LocalizedString("lastpush")));
    UITestDriver::tap(back);
    EXPECT_EQ(nullptr, overlay->superview());
    EXPECT_EQ((std::vector<std::string>{"GuideDismiss", "PushLoadCancel"}), posted_);
    EXPECT_TRUE(main_->isKeyWindow());
  }
}

TEST_F(GuideTest, PushPageLeavesOnlyByItsBackButton) {
  // The shell may hold the page inside a view of its own in the guide window: going back
  // removes the page and nothing around it.
  auto holder = View::make<View>(guide_->bounds());
  guide_->addSubview(holder);
  auto overlay = QXGuide::generateGuideView(QXGuide::kPush);
  holder->addSubview(overlay);
  // This point is on the white page, below the bar that ends at 64. The same tap would close an
  // exam guide.
  UITestDriver::tapWindowAt(guide_.get(), Point(160, 300));
  EXPECT_EQ(holder.get(), overlay->superview()) << "a tap on the white page is not a way out";
  EXPECT_TRUE(posted_.empty());
  UITestDriver::tap(overlay->viewWithTag(QXGuide::kBackButtonTag));
  EXPECT_EQ(nullptr, overlay->superview());
  EXPECT_EQ(guide_.get(), holder->superview());
  EXPECT_EQ((std::vector<std::string>{"GuideDismiss", "PushLoadCancel"}), posted_);
}

// In the window the mouse is the finger: a click closes the overlay (the push page by its back
// button), and the next click and the wheel reach the screen beneath it.
TEST_F(GuideTest, OnceAnOverlayIsClosedTheMouseReachesTheScreenBeneath) {
  // Covers x 100 to 220 and y 500 to 530, so a click at (160, 515) hits its centre.
  auto button = View::make<Button>(Rect(100, 500, 120, 30));
  int taps = 0;
  button->addAction(TouchUpInside, [&](Control&) { ++taps; });
  main_->addSubview(button);
  // The content is far taller than the 300 point view, so one wheel step can never be cut short by
  // the end of the list.
  auto list = View::make<ScrollView>(Rect(0, 100, 320, 300));
  list->setContentSize(Size(320, 3000));
  main_->addSubview(list);
  DesktopInput input(1);
  // Sends the press and the release as two events at the same point, which is what the button
  // needs for its TouchUpInside.
  auto click = [&input](Point p) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<int>(p.x);
      e.button.y = static_cast<int>(p.y);
      input.handle(e);
    }
  };
  struct Case {
    const char* name;
    int type;
    Point closeAt;  // where the click that closes it lands
  };
  // The comment guide is closed by a click exactly above the button, which would count a tap if
  // the click went through. The search guide is clicked inside its picture, x 80 to 253 and y 184
  // to 276, to show that the picture does not swallow the click.
  const Case kCases[] = {
      {"exam guide, tapped anywhere", QXGuide::kExam, Point(30, 300)},
      {"search guide, tapped on its picture", QXGuide::kSearch, Point(120, 200)},
      {"comment guide, tapped over the button", QXGuide::kComment, Point(160, 515)},
      {"push page, by its back button", QXGuide::kPush, Point(20, 42)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // As the exam screen shows it: above the status bar, the guide window key and visible.
    guide_->setWindowLevel(Window::kLevelStatusBar + 1);
    auto overlay = QXGuide::generateGuideView(c.type);
    guide_->addSubview(overlay);
    guide_->makeKeyAndVisible();
    UITestDriver::settle();
    taps = 0;
    click(c.closeAt);
    ASSERT_EQ(nullptr, overlay->superview());
    EXPECT_EQ(0, taps) << "the click that closes it stays with the overlay";
    click(Point(160, 515));
    EXPECT_EQ(1, taps);
    // Back to the top, so the wheel is measured from zero in every case.
    list->setContentOffset(Point(0, 0));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // A negative y scrolls down. The pointer position (160, 250) lies inside the list, which
    // covers y 100 to 400.
    wheel.wheel.preciseY = -1;
    wheel.wheel.mouseX = 160;
    wheel.wheel.mouseY = 250;
    input.handle(wheel);
    EXPECT_DOUBLE_EQ(DesktopInput::kWheelStep, list->contentOffset().y);
  }
}

}  // namespace
