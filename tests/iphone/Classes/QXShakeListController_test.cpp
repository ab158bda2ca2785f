// The shake screen against the loopback server: the curtains, the sound and one request per
// shake whatever the order of the resets, shakes that must do nothing, the answer's rows in
// their own cells, failed answers, the buttons of a course card, and a borrowed handler.
#include "iphone/Classes/QXShakeListController.h"

#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXItemView.h"
#include "iphone/Classes/QXMarkViewController.h"
#include "iphone/Classes/QXNewsCell.h"
#include "libs/business_model/content/qxbrowser.h"
#include "tests/iphone/Classes/browsetest.h"

namespace {

using browsetest::BrowseTest;
using liststest::L;
using qx::ui::IndexPath;
using qx::ui::UITestDriver;

// Keeps the screen in a shared pointer, so the raw pointer that Open returns stays valid even
// while other screens are pushed and popped.
class ShakeListTest : public BrowseTest {
 protected:
  /// The screen as the drawer opens it: its own handler, titled "shake".
  QXShakeListController* Open() {
    screen_ = qx::ui::ViewController::make<QXShakeListController>();
    screen_->setTitle(L("shake"));
    screen_->setHidesBottomBarWhenPushed(true);
    nav_->pushViewController(screen_, false);
    Settle();
    // The records are emptied after the screen has settled, so the sounds and requests counted
    // later come from the test's own shakes.
    QXSystemSound::ClearRecord();
    server_.ClearRequests();
    return screen_.get();
  }
  /// Shakes and runs the loop until the answer came.
  bool ShakeUntilAnswered(QXShakeListController* s) {
    Shake();
    // This wait must come first: the screen counts as ready while no request runs, so Wait would
    // return at once if it were asked before the reset had sent one. The extra 0.01 carries the
    // loop past the moment the reset is due.
    UITestDriver::advance(QXShakeCurtains::kDuration + QXShakeCurtains::kResetDelay + 0.01);
    return Wait([s] { return s->isShakeReady(); });
  }
  static qx::ui::TableViewCell* Cell(QXShakeListController* s, int row) {
    // Lays the table out first, so that the rows of the last answer have their cells when one is
    // asked for.
    s->tableviewlist()->layoutIfNeeded();
    return s->tableviewlist()->cellForRowAtIndexPath(IndexPath(0, row));
  }
  std::shared_ptr<QXShakeListController> screen_;
};

TEST_F(ShakeListTest, OneShakeClosesTheCurtainsSoundsAndAsksOnce) {
  QXShakeListController* s = Open();
  EXPECT_TRUE(s->isMotionResponder());
  const double h = QXShakeCurtains::Height();
  ASSERT_NE(nullptr, s->curtains());
  EXPECT_EQ(-h / 2, s->curtains()->upper()->frame().origin.y);
  EXPECT_EQ(h, s->curtains()->lower()->frame().origin.y);
  server_.SetVariant("213", "mixed");

  // Only the start of the gesture is delivered, which is enough to close the curtains. The sound
  // and the request belong to the reset, which waits for kResetDelay after that.
  qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Began);
  UITestDriver::advance(QXShakeCurtains::kDuration);
  EXPECT_EQ(0, s->curtains()->upper()->frame().origin.y);
  EXPECT_EQ(h / 2, s->curtains()->lower()->frame().origin.y);
  EXPECT_TRUE(QXSystemSound::Record().empty()) << "the reset waits";
  // The gesture ends after the curtains arrived: two resets are now scheduled.
  qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Ended);
  UITestDriver::advance(QXShakeCurtains::kResetDelay + 0.01);
  EXPECT_EQ(BrowseTest::OneShake(), QXSystemSound::Record());
  ASSERT_TRUE(Wait([s] { return s->isShakeReady(); }));
  // Gives the second reset time to run as well. The request count and the sounds must still be
  // those of a single shake.
  UITestDriver::advance(1);
  EXPECT_EQ(1u, Count("213"));
  EXPECT_EQ(BrowseTest::OneShake(), QXSystemSound::Record());
  EXPECT_EQ(-h / 2, s->curtains()->upper()->frame().origin.y) << "out again";
  EXPECT_EQ(h, s->curtains()->lower()->frame().origin.y);

  EXPECT_EQ(L("shakecourse"), s->title());
  EXPECT_EQ(L("shakecourse"), s->titleLabel->text());
  ASSERT_EQ(3, s->tableviewlist()->numberOfRowsInSection(0));
  // The background view shows only while the list is empty, so the first answer with rows hides
  // it.
  EXPECT_TRUE(s->bgview()->isHidden());
  EXPECT_DOUBLE_EQ(QXShakeListController::kNewsHeight, s->heightForRowAtIndexPath(*s->tableviewlist(), IndexPath(0, 0)));
  auto* news = dynamic_cast<QXNewsCell*>(Cell(s, 0));
  ASSERT_NE(nullptr, news);
  EXPECT_EQ("42浏览", news->viewCountLabel->text());
  EXPECT_EQ(QXItemView::kNewsCellIdentifier, news->reuseIdentifier());
  auto* course = dynamic_cast<QXClassTableViewCell*>(Cell(s, 1));
  ASSERT_NE(nullptr, course);
  EXPECT_EQ(QXItemView::kCourseCellIdentifier, course->reuseIdentifier());
}

TEST_F(ShakeListTest, ResetsInAnyOrderSendOneRequest) {
  struct Case { const char* name; bool endFirst; };
  // In the first case the end comes before the curtains arrive. In the second one the gesture is
  // cancelled after they arrived, which must count like an end. Both run on the same screen, so
  // the second also shows that the first left it ready for another shake.
  const Case kCases[] = {{"gesture ends while sliding", true}, {"gesture ends after arrival", false}};
  QXShakeListController* s = Open();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    QXSystemSound::ClearRecord();
    qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Began);
    if (c.endFirst) qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Ended);
    UITestDriver::advance(QXShakeCurtains::kDuration + 0.01);
    if (!c.endFirst) qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Cancelled);
    UITestDriver::advance(QXShakeCurtains::kResetDelay + 0.01);
    ASSERT_TRUE(Wait([s] { return s->isShakeReady(); }));
    UITestDriver::advance(1);
    EXPECT_EQ(1u, Count("213"));
    EXPECT_EQ(BrowseTest::OneShake(), QXSystemSound::Record());
  }
}

TEST_F(ShakeListTest, ShakesThatDoNothing) {
  QXShakeListController* s = Open();
  const double h = QXShakeCurtains::Height();
  struct Case { const char* name; bool offline; bool busy; qx::ui::EventSubtype motion; };
  const Case kCases[] = {
      {"offline", true, false, qx::ui::EventSubtype::MotionShake},
      {"not a shake", false, false, qx::ui::EventSubtype::None},
      {"a request running", false, true, qx::ui::EventSubtype::MotionShake},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXGlobal::TheOne()->SetOffline(c.offline ? 1 : 0);
    if (c.busy) {
      server_.FailCommand("213", qx::test::Fault::Delay(400));
      qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Began);
      UITestDriver::advance(QXShakeCurtains::kDuration + 0.01);
      // Called directly, since running the loop for kResetDelay could already bring in the answer
      // and end the busy state this case needs.
      s->reset();  // what the scheduled reset does, before the loop runs into the answer
      ASSERT_FALSE(s->isShakeReady());
      // The running request must have reached the server before the list is cleared below;
      // arriving later, it would be counted as one caused by the ignored shake.
      ASSERT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(5)));
    }
    server_.ClearRequests();
    QXSystemSound::ClearRecord();
    qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Began, c.motion);
    qx::ui::MotionResponder::Deliver(qx::ui::MotionResponder::Phase::Ended, c.motion);
    UITestDriver::advance(QXShakeCurtains::kDuration / 2);
    // Looks in the middle of what would be the slide, when curtains that had started would be away
    // from their place.
    EXPECT_EQ(-h / 2, s->curtains()->upper()->frame().origin.y) << "nothing moves";
    UITestDriver::advance(1);
    EXPECT_TRUE(QXSystemSound::Record().empty());
    EXPECT_EQ(0u, Count("213"));
    // In the busy case this waits for the delayed answer, so the next shake would not meet a
    // running request. The other cases are ready at once.
    ASSERT_TRUE(Wait([s] { return s->isShakeReady(); }));
  }
  // The offline state sits in an object shared by the whole process, so it is put back for
  // whatever runs next.
  QXGlobal::TheOne()->SetOffline(0);
}

TEST_F(ShakeListTest, FailedAnswersKeepTheListAndTitle) {
  QXShakeListController* s = Open();
  EXPECT_EQ(0, s->tableviewlist()->numberOfRowsInSection(0));
  EXPECT_FALSE(s->bgview()->isHidden()) << "empty until the first answer";
  // The first failure meets an empty list and the original title; the later one meets three rows
  // and a changed title. Each time what was there must stay.
  server_.FailCommand("213", qx::test::Fault::Status(500));
  ASSERT_TRUE(ShakeUntilAnswered(s));
  EXPECT_EQ(L("shake"), s->title());
  EXPECT_EQ(0, s->tableviewlist()->numberOfRowsInSection(0));
  EXPECT_EQ("", Notice()) << "a failed shake shows nothing";

  server_.SetVariant("213", "mixed");
  ASSERT_TRUE(ShakeUntilAnswered(s));
  UITestDriver::advance(1);
  ASSERT_EQ(3, s->tableviewlist()->numberOfRowsInSection(0));
  // Now the server does answer, but with a reply that brings no new rows. The three rows of the
  // good answer and its title must survive it.
  server_.SetReply("213", Page(213, 0, 1, "", -1));
  ASSERT_TRUE(ShakeUntilAnswered(s));
  EXPECT_EQ(3, s->tableviewlist()->numberOfRowsInSection(0));
  EXPECT_EQ(L("shakecourse"), s->title());
}

TEST_F(ShakeListTest, CardButtonsOpenTheirScreens) {
  QXShakeListController* s = Open();
  server_.SetVariant("213", "mixed");
  ASSERT_TRUE(ShakeUntilAnswered(s));
  UITestDriver::advance(1);
  ASSERT_EQ(3, s->tableviewlist()->numberOfRowsInSection(0));

  // A course card's series button on a course (model 0) opens nothing; a selected course row
  // neither.
  auto* course = dynamic_cast<QXClassTableViewCell*>(Cell(s, 1));
  ASSERT_NE(nullptr, course);
  // The handler is called directly with the card's own view, and that view is all that tells it
  // which row is meant: the same call opens nothing here and a screen for row 2 below.
  s->gotoClassdetail(*course->seriesView);
  s->didSelectRowAtIndexPath(*s->tableviewlist(), IndexPath(0, 1));
  Settle();
  EXPECT_EQ(s, nav_->topViewController());

  // The series button of a courseware (model 1, flag "course") opens the item itself.
  auto* ware = dynamic_cast<QXClassTableViewCell*>(Cell(s, 2));
  ASSERT_NE(nullptr, ware);
  s->gotoClassdetail(*ware->seriesView);
  UITestDriver::advance(1);
  EXPECT_NE(s, nav_->topViewController());
  // Goes back without an animation, so the next step starts with the shake screen on top and its
  // check cannot pass because of the screen opened before.
  nav_->popToViewController(s, false);
  Settle();

  // A selected news row opens the news item.
  s->didSelectRowAtIndexPath(*s->tableviewlist(), IndexPath(0, 0));
  UITestDriver::advance(1);
  EXPECT_NE(s, nav_->topViewController());
  nav_->popToViewController(s, false);
  Settle();

  s->searchByMarkid(*course->btnproject);
  UITestDriver::advance(1);
  auto* marks = dynamic_cast<QXMarkViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, marks);
  // Title and mark both come from the button of the card that was pressed, so they show that the
  // right item was handed over.
  EXPECT_EQ("精品", marks->title());
  EXPECT_EQ("2", marks->MarkID());
  EXPECT_TRUE(marks->hidesBottomBarWhenPushed());
}

TEST_F(ShakeListTest, ABorrowedHandlerShowsItsAnswerAndStaysItsLenders) {
  struct Lender : IMUpdateDataListener {
    void OnUpdateDataProgress(void*, int) override {}
    void OnUpdateDataFinish(void*, int) override { ++calls; }
    int calls = 0;
  } lenderListener;
  // The int's value is never read; only the life of the shared pointer matters, as a sign that the
  // lender still exists.
  auto owner = std::make_shared<int>(0);
  auto shake = std::make_unique<QXShake>(&lenderListener);
  server_.SetVariant("213", "mixed");
  ASSERT_TRUE(shake->Request());
  // The answer arrives before the screen exists, so the screen cannot have seen it come and has to
  // show what the handler already holds.
  ASSERT_TRUE(Wait([&] { return lenderListener.calls == 1; }));

  screen_ = qx::ui::ViewController::make<QXShakeListController>();
  // The handler is lent before the push, so that the screen has it when its view loads and does
  // not work with one of its own.
  screen_->lendShake(shake.get(), owner);
  screen_->setTitle(L("shakecourse"));
  nav_->pushViewController(screen_, false);
  Settle();
  EXPECT_EQ(shake.get(), screen_->GetContenthandler());
  EXPECT_EQ(3, screen_->tableviewlist()->numberOfRowsInSection(0)) << "the lender's answer at once";

  // The handler itself is still alive here, so the null below can only come from the lender's
  // token being gone, not from the handler's end.
  owner.reset();  // the lender went first: the screen lets go of its handler
  EXPECT_EQ(nullptr, screen_->Shake());
  screen_->tableviewlist()->reloadData();
  EXPECT_EQ(0, screen_->tableviewlist()->numberOfRowsInSection(0));
  nav_->popViewController(false);
  screen_.reset();
  Settle();
  // The screen is destroyed by now. Had it deleted the borrowed handler, this would read freed
  // memory and the unique pointer would delete it a second time.
  EXPECT_EQ(3, shake->GetItemCount()) << "the handler is still its lender's";
}

}  // namespace
