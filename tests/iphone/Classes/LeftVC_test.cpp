// Side menu: level stars, badges, exactly six rows whatever the category tree holds, log-out
// through the drawer menu's routine, the photo from the profile's address, and a menu destroyed
// before its profile reply.
#include "iphone/Classes/LeftVC.h"

#include "iphone/Classes/Common/QXNavigationController.h"
#include "iphone/Classes/QXPositionCourseControl.h"
#include "iphone/Classes/QXSliderBrowseController.h"
#include "iphone/Interaction/QXXmppHandler.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/foundation/bundle.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;
using shell_test::MainFrameTest;

// Builds a successful reply to command 600. The position count ends up in badge 0 and the study
// count in badge 1. The department is escaped and reads "R&D" once parsed, but position and photo
// go in as they are, so they must hold no quotes, ampersands or angle brackets.
std::string Profile(int rank, int positionCount, int study, const char* position = "Developer",
                    const std::string& photo = "") {
  return "<root no='600' errno='0'><item title='Engineer' fullname='林 小明' department='R&amp;D'"
         " headimage='" + photo + "'"
         " position='" + std::string(position) + "' rank='" + std::to_string(rank) +
         "' credit='45' studyrecord='" + std::to_string(study) + "' positioncoursecount='" +
         std::to_string(positionCount) + "'/></root>";
}

class LeftVCTest : public MainFrameTest {
 protected:
  /// Signs in, then shows a drawer with a new menu on the left, open.
  LeftVC* Show() {
    // A null return means that signing in or the first profile failed, which is why each test
    // asserts on the pointer before using it.
    if (!SignIn()) return nullptr;
    auto learn = ViewController::make<QXSliderBrowseController>();
    center_ = std::make_shared<QXNavigationController>(learn);
    // The fixture and the drawer share ownership of the menu, and Show returns a bare pointer that
    // is valid only while one of them keeps it.
    menu_ = ViewController::make<LeftVC>();
    drawer_ = std::make_shared<DrawerController>(center_, menu_);
    Nav()->pushViewController(drawer_, false);
    drawer_->openDrawerSide(DrawerSide::Left, false);
    UITestDriver::advance(1);
    if (!WaitForProfile(menu_.get())) return nullptr;  // the appearance's own request
    return menu_.get();
  }
  bool WaitForProfile(LeftVC* m) {
    // Both conditions are needed: isDataLoad can still be true from an earlier profile, and
    // isUpdating shows whether a request is running. Tests that ask for a new profile therefore
    // clear isDataLoad before refreshing.
    return UITestDriver::waitUntil([m] { return m->isDataLoad && !m->isUpdating(); }, 10);
  }
  std::shared_ptr<QXNavigationController> center_;
  std::shared_ptr<LeftVC> menu_;
  std::shared_ptr<DrawerController> drawer_;
};

TEST_F(LeftVCTest, StarsFollowTheLevel) {
  struct Case { const char* name; int level; std::vector<std::string> stars; };
  // The order of the cases matters. Level 7 lights two of five bikes and level 10 lights all five,
  // then level 1 lights one balloon. Level 26 has no stars of its own and leaves those of the case
  // before it, so it must stay right after level 1.
  const Case kCases[] = {
      {"level 7", 7, {"bikeHig", "bikeHig", "bike", "bike", "bike"}},
      {"level 10", 10, {"bikeHig", "bikeHig", "bikeHig", "bikeHig", "bikeHig"}},
      {"level 1", 1, {"balloonHig", "balloon", "balloon", "balloon", "balloon"}},
      {"level 26 keeps them", 26, {"balloonHig", "balloon", "balloon", "balloon", "balloon"}},
  };
  LeftVC* m = Show();
  ASSERT_NE(nullptr, m);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("600", Profile(c.level, 3, 4));
    // Without this reset the wait below could succeed on the profile already loaded, and the stars
    // would be compared too early.
    m->isDataLoad = false;
    m->refreshMyInfo(false);
    ASSERT_TRUE(WaitForProfile(m));
    EXPECT_EQ(c.stars, m->starImages());
  }
}

TEST_F(LeftVCTest, BadgesAndTheEmptyPosition) {
  LeftVC* m = Show();
  ASSERT_NE(nullptr, m);
  // One reply covers three limits: a count of 150 is shown as "99", a study count of 0 shows no
  // badge, and an empty position is replaced by the localized "none" before the department.
  server_.SetReply("600", Profile(7, 150, 0, ""));
  m->isDataLoad = false;
  m->refreshMyInfo(false);
  ASSERT_TRUE(WaitForProfile(m));
  EXPECT_EQ("99", m->badgeText(0));
  EXPECT_EQ("", m->badgeText(1)) << "a count of 0 shows no badge";
  EXPECT_EQ("", m->badgeText(4));
  EXPECT_EQ(qx::LocalizedString("none") + "(R&D)", m->jobnumber->text());
  server_.SetReply("600", Profile(7, 0, 0));
  // The same menu is used again, so the badge that showed "99" has to be removed, not merely left
  // unset.
  m->isDataLoad = false;
  m->refreshMyInfo(false);
  ASSERT_TRUE(WaitForProfile(m));
  EXPECT_EQ("", m->badgeText(0)) << "a count that falls to 0 loses its badge";
}

TEST_F(LeftVCTest, PhotoComesFromTheProfileBehindThePlaceholder) {
  qx::test::TempDir files;
  server_.SetFilesDir(files.path());
  // The width of 90 pixels is what the later wait uses to tell the downloaded picture from the
  // placeholder.
  ASSERT_TRUE(Image::withColor(Color::rgb255(0, 0, 255), Size(90, 90))->writePng(files / "me.png"));
  LeftVC* m = Show();
  ASSERT_NE(nullptr, m);
  ASSERT_NE(nullptr, m->headimageview);
  // This compares image objects, not pixels, so it relies on the same name giving the same object
  // each time.
  EXPECT_EQ(Image::named("user_img_big"), m->headimageview->image()) << "no address yet";
  server_.SetReply("600", Profile(7, 3, 4, "Developer", server_.FileUrl("me.png")));
  m->isDataLoad = false;
  m->refreshMyInfo(false);
  ASSERT_TRUE(WaitForProfile(m));
  // The loaded profile only supplies the address. The picture arrives separately, so it needs a
  // wait of its own.
  ASSERT_TRUE(UITestDriver::waitUntil([m] {
    return m->headimageview->image() && m->headimageview->image()->pixelWidth() == 90;
  }, 10));
  // A profile that names a picture the server does not have keeps the placeholder.
  server_.SetReply("600", Profile(7, 3, 4, "Developer", server_.FileUrl("gone.png")));
  m->isDataLoad = false;
  m->refreshMyInfo(false);
  ASSERT_TRUE(WaitForProfile(m));
  // Gives the failing download time to end. The picture shown before must give way to the
  // placeholder, not stay from the earlier profile.
  UITestDriver::advance(1);
  EXPECT_EQ(Image::named("user_img_big"), m->headimageview->image());
}

TEST_F(LeftVCTest, SixRowsWhateverTheCategoryTree) {
  LeftVC* m = Show();
  ASSERT_NE(nullptr, m);
  // The category count appears only in the failure message; the expected number of rows is the
  // fixed 6.
  const int top = QXCategory::GetInstance()->TopItemCount();
  EXPECT_EQ(6, m->tableviewlist->numberOfRowsInSection(0)) << top << " top categories";
  std::vector<std::string> titles;
  for (int i = 0; i < 6; ++i)
    if (TableViewCell* c = m->tableviewlist->cellForRowAtIndexPath(IndexPath::forRow(i, 0)))
      titles.push_back(c->textLabel()->text());
  // Rows without a cell are skipped in the loop, so fewer than six titles means that a row could
  // not be built.
  EXPECT_EQ(6u, titles.size());
  // The check above does not stop the test on failure, and calling back() on an empty vector is
  // undefined.
  if (!titles.empty()) {
    EXPECT_EQ(qx::LocalizedString("logout"), titles.back());
  }
}

TEST_F(LeftVCTest, EntryOpensInTheCentreOnceTheDrawerIsClosed) {
  LeftVC* m = Show();
  ASSERT_NE(nullptr, m);
  // Row 0 is selected through the delegate method, without a touch. The drawer must then be closed
  // and the new screen must be on top of the centre's own navigation stack.
  m->didSelectRowAtIndexPath(*m->tableviewlist, IndexPath::forRow(0, 0));
  UITestDriver::advance(1);
  EXPECT_EQ(DrawerSide::None, drawer_->openSide());
  EXPECT_NE(nullptr, dynamic_cast<QXPositionCourseControl*>(center_->topViewController()));
}

TEST_F(LeftVCTest, LogOutTakesTheChatOffline) {
  LeftVC* m = Show();
  ASSERT_NE(nullptr, m);
  // Set beforehand so that its absence afterwards shows that logging out removed it.
  qx::UserDefaults::Standard().SetString("OpenPush", "1");
  // Row 5 is the last of the six, the log-out row.
  m->didSelectRowAtIndexPath(*m->tableviewlist, IndexPath::forRow(5, 0));
  UITestDriver::advance(1);
  QXXmppHandler::State xmpp = delegate_->xmppHandler()->state();
  // Disconnecting may still be under way after this short advance, so either state is accepted.
  EXPECT_TRUE(xmpp == QXXmppHandler::kDisconnecting || xmpp == QXXmppHandler::kDisconnected);
  EXPECT_FALSE(qx::UserDefaults::Standard().Has("OpenPush"));
  EXPECT_NE(nullptr, Login());
}

TEST_F(LeftVCTest, MenuGoneBeforeItsReplyIsNeverCalled) {
  LeftVC* m = Show();
  ASSERT_NE(nullptr, m);
  // The reply is held back so that the request is still running when the menu is destroyed; the
  // assertion on isUpdating confirms it.
  server_.FailCommand("600", qx::test::Fault::Delay(300));
  m->refreshMyInfo(false);
  ASSERT_TRUE(m->isUpdating());
  drawer_->closeDrawer(false);
  Nav()->popViewController(false);
  // The drawer also owns the menu, so it is released first. Once menu_ is reset as well, m dangles
  // and must not be used.
  drawer_.reset();
  menu_.reset();  // the last owner: the menu goes now
  // Runs long enough for the delayed reply to come in with no menu left to receive it.
  UITestDriver::advance(2);
  // The profile is still usable by the next menu.
  auto next = ViewController::make<LeftVC>();
  next->view();
  next->refreshMyInfo(false);
  EXPECT_TRUE(UITestDriver::waitUntil([&next] { return next->isDataLoad; }, 10));
}

}  // namespace
