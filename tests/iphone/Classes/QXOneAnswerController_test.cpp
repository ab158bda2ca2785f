// The single answer screen against the loopback server: its badge, who may choose the best
// answer, like and best-answer results with their texts, the refresh notice on going back, and
// the head laid out from the profile.
#include "iphone/Classes/QXOneAnswerController.h"

#include <filesystem>

#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXAnswerTableViewCell.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/notificationcenter.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

// Builds the smallest reply the screen can act on. The command number appears as `no`, and `errno`
// carries the result under test, so Reply(932, -14) gives a root with no="932" and errno="-14".
// The pv of 3 differs from the 2 that Open puts into the item.
std::string Reply(int no, int err) {
  return "<?xml version=\"1.0\"?><root no=\"" + std::to_string(no) + "\" errno=\"" + std::to_string(err) +
         "\" pv=\"3\"/>";
}

// SetUp starts counting refresh notices and loads a profile, because the head is laid out from the
// shared QXMyInfo. Open then pushes a new screen with the answer, the asker and the best-answer
// flag a test needs. The tests tap its buttons, wait for the notice text and read `refreshes_`
// after going back.
class OneAnswerTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // The handler writes to this fixture and is registered under `this`, the same key TearDown
    // uses to remove it.
    qx::NotificationCenter::Default().AddObserver(this, "questiondetailrefresh",
                                                  [this](const qx::Notification&) { ++refreshes_; });
    LoadProfile("林 小明");
  }
  void TearDown() override {
    // The observer goes first, so that no notice can reach the fixture while the screen and the
    // base class are being taken down.
    qx::NotificationCenter::Default().RemoveObserver(this);
    screen_.reset();
    ListsTest::TearDown();
  }
  // Runs a real profile request through the shared QXMyInfo and returns once it has finished. It
  // has to come before Open, since a screen opened earlier would have been laid out from the
  // previous profile.
  void LoadProfile(const std::string& fullname) {
    server_.SetReply("600", "<?xml version=\"1.0\"?><root no=\"600\" errno=\"0\"><item fullname=\"" + fullname +
                                "\" department=\"R&amp;D\" jobnumber=\"E-1024\" value=\"1200\" credit=\"45\"/></root>");
    // One object fills both listener roles. The wait ends on OnUpdateDataFinish whatever its
    // result code, so the comparison of the full name below is what shows that the new profile
    // arrived.
    struct Done : IMUpdateDataListener, IMSimpleResultListener {
      bool done = false;
      void OnUpdateDataProgress(void*, int) override {}
      void OnUpdateDataFinish(void*, int) override { done = true; }
      void OnRequestFinish(void*, int) override {}
    } done;
    QXMyInfo* me = QXMyInfo::GetInstance();
    me->SetListener(&done, &done);
    ASSERT_TRUE(me->UpdateData());
    ASSERT_TRUE(Wait([&] { return done.done; }));
    // `done` lives on this function's stack while QXMyInfo is shared, so the listeners must be
    // cleared before returning.
    me->SetListener(nullptr, nullptr);
    EXPECT_EQ(me->GetFullName(), fullname);
    Settle();
  }
  // The defaults give an ordinary answer to a question by "alice" with no best answer yet. All
  // values are set before the push, so they are in place when the view comes up. `screen_` keeps
  // its own reference, which lets tests query the screen after it has been popped.
  void Open(int answerflag = 0, const std::string& asker = "alice", bool best = false) {
    screen_ = qx::ui::ViewController::make<QXOneAnswerController>();
    TAnswerItem a;
    a.id = "A1";
    a.answer = "在系统里提交申请。";
    a.answerer_fullname = "Carol";
    a.pubdate = "2026-12-01";
    a.answerflag = answerflag;
    a.pv = 2;
    screen_->setitem(a);
    screen_->setQuestionid("Q1");
    screen_->setQuestionusername(asker);
    screen_->setBestanswer(best);
    nav_->pushViewController(screen_, false);
    Settle();
  }
  /// The caption label of `key` in the head.
  qx::ui::View* Caption(const char* key) {
    // Looks at direct subviews only and compares the whole localized text. Without a match the
    // result is nullptr, so callers check it before using the frame.
    for (const auto& v : screen_->headview()->subviews())
      if (v->displayText() == liststest::L(key)) return v.get();
    return nullptr;
  }

  std::shared_ptr<QXOneAnswerController> screen_;
  int refreshes_ = 0;
};

// Only flag 1 gives the best-answer badge; 0 and an unexpected 2 both fall back to the ordinary
// one.
TEST_F(OneAnswerTest, BadgeFollowsTheAnswerFlag) {
  struct Case {
    const char* name;
    int flag;
    const char* image;
  };
  const Case kCases[] = {{"best", 1, "bestanswer"}, {"ordinary", 0, "otheranswer"}, {"other flag", 2, "otheranswer"}};
  // A bundle that surely holds both badges, told apart by colour.
  qx::test::TempDir bundle;
  const std::string real = qx::BundleDir();
  std::error_code ec;
  // Links the real bundle's entries into the temporary one, so that other resources are still
  // found while the two badges are replaced.
  for (const auto& e : std::filesystem::directory_iterator(real, ec))
    std::filesystem::create_symlink(e.path(), bundle / e.path().filename().string(), ec);
  // This removes the links, not the pictures they point to. Writing the test badges without it
  // would go through the links into the real bundle.
  std::filesystem::remove(bundle / "bestanswer.png", ec);
  std::filesystem::remove(bundle / "otheranswer.png", ec);
  ASSERT_TRUE(qx::ui::Image::withColor(qx::ui::Color::rgb255(250, 0, 0), qx::ui::Size(21, 21))->writePng(bundle / "bestanswer.png"));
  ASSERT_TRUE(qx::ui::Image::withColor(qx::ui::Color::rgb255(0, 0, 250), qx::ui::Size(21, 21))->writePng(bundle / "otheranswer.png"));
  qx::SetBundleDir(bundle.path());
  // Badges loaded from the real bundle may still be cached under the same names, so the cache is
  // emptied after each switch of bundle, here and at the end.
  qx::ui::Image::clearCache();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Open(c.flag);
    qx::ui::ImagePtr expected = qx::ui::Image::named(c.image);
    // Guards the comparison below: if the picture could not be loaded, two empty images would
    // count as equal.
    ASSERT_TRUE(expected);
    EXPECT_EQ(screen_->answerview()->LeftImageView->image(), expected);
    nav_->popToRootViewController(false);
    Settle();
  }
  qx::SetBundleDir(real);
  qx::ui::Image::clearCache();
}

// The button needs a login name equal to the asker and no best answer so far. The last case has
// two empty names, which are equal, yet the button stays off: equality alone is not enough. Liking
// is open to all four.
TEST_F(OneAnswerTest, BestAnswerButtonOnlyForTheAskerWithoutABestAnswer) {
  struct Case {
    const char* name;
    const char* login;
    const char* asker;
    bool best;
    bool enabled;
  };
  const Case kCases[] = {
      {"asker", "alice", "alice", false, true},
      {"asker, best answer set", "alice", "alice", true, false},
      {"someone else", "alice", "bob", false, false},
      {"no login name", "", "", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXSettings::GetInstance()->SetUserName(c.login);
    Open(0, c.asker, c.best);
    EXPECT_EQ(screen_->bestButton()->isEnabled(), c.enabled);
    EXPECT_TRUE(screen_->likeButton()->isEnabled());
    nav_->popToRootViewController(false);
    Settle();
  }
}

// errno 0 means liked, -14 means liked before, and another code such as 2 is a plain failure. Only
// the first changes the answer, so only it causes a refresh notice on going back.
TEST_F(OneAnswerTest, LikeResultsAndTheRefreshOnGoingBack) {
  struct Case {
    const char* name;
    std::string reply;
    std::string notice;
    int refreshes;
  };
  const Case kCases[] = {
      {"liked", Reply(932, 0), liststest::L("lovesuccess"), 1},
      {"liked before", Reply(932, -14), liststest::L("haveinlove"), 0},
      {"refused", Reply(932, 2), liststest::L("lovefail"), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the count from the case before must not carry over.
    refreshes_ = 0;
    server_.SetReply("932", c.reply);
    Open();
    const size_t before = server_.RequestCount();
    qx::ui::UITestDriver::tap(screen_->likeButton());
    ASSERT_TRUE(Wait([&] { return server_.RequestCount() > before && Notice() == c.notice; }));
    EXPECT_EQ(server_.LastRequest().Command(), "932");
    EXPECT_EQ(server_.LastRequest().Param("answerid"), "A1");
    screen_->gotoBack();
    // Going back twice must still give a single notice: the liked case expects 1, not 2.
    screen_->gotoBack();
    qx::ui::UITestDriver::advance(1);
    Settle();
    EXPECT_EQ(refreshes_, c.refreshes);
  }
}

// A refused choice leaves the button enabled and needs no refresh, so the user can try again. An
// accepted one disables the button and sets needrefresh(), which leads to one notice once the
// screen is left.
TEST_F(OneAnswerTest, BestAnswerIsChosenOnce) {
  server_.SetReply("931", Reply(931, -1));
  Open();
  qx::ui::UITestDriver::tap(screen_->bestButton());
  ASSERT_TRUE(Wait([&] { return Notice() == liststest::L("setbestanswerfail"); }));
  EXPECT_TRUE(screen_->bestButton()->isEnabled());
  EXPECT_FALSE(screen_->needrefresh());

  server_.SetReply("931", Reply(931, 0));
  tool::removeAllChildView();
  qx::ui::UITestDriver::advance(2);
  qx::ui::UITestDriver::tap(screen_->bestButton());
  ASSERT_TRUE(Wait([&] { return Notice() == liststest::L("setbestanswersuccess"); }));
  EXPECT_FALSE(screen_->bestButton()->isEnabled()) << "a second mark would undo the first";
  EXPECT_TRUE(screen_->needrefresh());
  screen_->gotoBack();
  qx::ui::UITestDriver::advance(1);
  EXPECT_EQ(refreshes_, 1);
}

TEST_F(OneAnswerTest, OfflineSendsNothing) {
  Open();
  QXGlobal::TheOne()->SetOffline(1);
  // Counted after Open, so that requests made while opening the screen do not matter.
  const size_t before = server_.RequestCount();
  qx::ui::UITestDriver::tap(screen_->likeButton());
  qx::ui::UITestDriver::tap(screen_->bestButton());
  Settle();
  // The offline flag is shared by the whole process, so it is put back before the check.
  QXGlobal::TheOne()->SetOffline(0);
  EXPECT_EQ(server_.RequestCount(), before);
}

// The name row takes 20 units. With a name the account row starts at 40, the credit row at 60 and
// the head is 100 high; without one these become 20, 40 and 80. The separator and the answer
// follow the head's lower edge, so they move up too.
TEST_F(OneAnswerTest, HeadRowsMoveUpWithoutAName) {
  struct Case {
    const char* name;
    const char* fullname;
    double firstRow;
  };
  const Case kCases[] = {{"with a name", "林 小明", 40}, {"empty name", "", 20}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoadProfile(c.fullname);
    Open();
    ASSERT_TRUE(Caption("account") && Caption("credit") && Caption("point"));
    EXPECT_EQ(Caption("account")->frame().minY(), c.firstRow);
    EXPECT_EQ(Caption("credit")->frame().minY(), c.firstRow + 20);
    EXPECT_EQ(screen_->headview()->frame().height(), c.firstRow + 60);
    EXPECT_EQ(screen_->sepview()->frame().minY(), screen_->headview()->frame().maxY());
    EXPECT_EQ(screen_->answerview()->frame().minY(), screen_->sepview()->frame().maxY() + 10);
    nav_->popToRootViewController(false);
    Settle();
  }
}

}  // namespace
