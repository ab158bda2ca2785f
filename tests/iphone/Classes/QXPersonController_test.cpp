// Personal centre: level pictures and badges from a real profile reply, the refresh button's
// states under faults, the photo path through the upload queue, the camera flag, offline
// entries and a centre leaving while the side menu holds the shared profile handler.
#include "iphone/Classes/QXPersonController.h"

#include <filesystem>
#include <functional>
#include <fstream>

#include "iphone/Classes/GlobalAlertCenter.h"
#include "iphone/Classes/QXLevelPictures.h"
#include "iphone/Classes/QXRecentControl.h"
#include "iphone/Classes/QXTitleController.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/qxglobal.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;
using shell_test::MainFrameTest;

// One profile item as the server sends it. `rank` drives the level pictures, `studyrecord` the
// badge of entry 2 and `positioncoursecount` that of entry 1. `position` and `head` go unescaped
// into single-quoted attributes, so they must not contain a quote, an ampersand or a "<".
std::string Profile(int rank, int credit, int study, int positionCount,
                    const char* position = "Developer", const char* head = "") {
  return "<root no='600' errno='0'><item title='Engineer' fullname='林 小明' department='R&amp;D'"
         " position='" + std::string(position) + "' rank='" + std::to_string(rank) +
         "' credit='" + std::to_string(credit) + "' studyrecord='" + std::to_string(study) +
         "' positioncoursecount='" + std::to_string(positionCount) + "' headimage='" + head +
         "'/></root>";
}

// Counts recorded requests by command number; here 600 is the profile and 601 the photo upload.
size_t CountOf(const qx::test::TestServer& server, const char* no) {
  size_t n = 0;
  for (const auto& r : server.Requests()) n += r.Command() == no;
  return n;
}

// Show brings up the personal centre inside the real main frame and returns it only when it is
// idle. Refresh then feeds it one profile and waits for the end. The profile handler QXMyInfo is
// shared with the side menu, so the tests watch both the screen's isUpdating() and the handler's
// IsRunning().
class PersonTest : public MainFrameTest {
 protected:
  void TearDown() override {
    MainFrameTest::TearDown();
    // One test shortens the time-out of the shared connection manager to a second, which would
    // otherwise stay in force for later tests.
    QXNetConnMgr::Instance()->SetTimeout(QXNetConnMgr::kDefaultTimeoutSec);
  }
  /// Signs in, selects the "我的" tab and waits for its first profile.
  QXPersonController* Show() {
    if (!SignIn() || !Main() || !Main()->mycenterController) return nullptr;
    Main()->setSelectedViewController(Main()->mycenterController.get());
    UITestDriver::advance(1);
    // The tab holds a navigation controller, and the personal centre is at the bottom of its
    // stack.
    auto* p = dynamic_cast<QXPersonController*>(Main()->mycenterController->viewControllers()[0].get());
    // The side menu shares the profile handler: wait until neither has a request out.
    QXMyInfo* info = QXMyInfo::GetInstance();
    if (!p || !UITestDriver::waitUntil([p, info] { return !p->isUpdating() && !info->IsRunning(); }, 10))
      return nullptr;
    UITestDriver::advance(0.5);
    // A second request may start just after the first one ends, for example from the side menu, so
    // the wait is repeated after half a second.
    if (!UITestDriver::waitUntil([p, info] { return !p->isUpdating() && !info->IsRunning(); }, 10))
      return nullptr;
    return p;
  }
  // True means only that the refresh ended, not that the profile was accepted; callers check the
  // labels for that. The reply has to be set before the refresh starts.
  bool Refresh(QXPersonController* p, const std::string& reply) {
    server_.SetReply("600", reply);
    p->refreshMyInfo(false);
    return UITestDriver::waitUntil([p] { return !p->isUpdating(); }, 10);
  }
  static void TapRefresh(QXPersonController* p) {
    p->btnRefresh->sendActions(TouchUpInside);  // the bar button, as a tap fires it
    UITestDriver::advance(0.1);
  }
};

// The cases fit five levels to a vehicle, with one more picture lit at each level: 7 is the second
// bike level and lights two, 10 is the last and lights all five, 21 is the first rocket level and
// lights one. Levels 0 and 26 give nullptr, which tells the caller to keep the pictures it has.
TEST(QXLevelPictures, FamiliesAndBadges) {
  struct Case { const char* name; int level; const char* slots[5]; };
  const Case kCases[] = {
      {"level 7", 7, {"bikeHig", "bikeHig", "bike", "bike", "bike"}},
      {"level 10 lights all", 10, {"bikeHig", "bikeHig", "bikeHig", "bikeHig", "bikeHig"}},
      {"level 21", 21, {"rocketHig", "rocket", "rocket", "rocket", "rocket"}},
      {"level 1", 1, {"balloonHig", "balloon", "balloon", "balloon", "balloon"}},
      {"level 0 keeps", 0, {nullptr, nullptr, nullptr, nullptr, nullptr}},
      {"level 26 keeps", 26, {nullptr, nullptr, nullptr, nullptr, nullptr}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (int slot = 1; slot <= 5; ++slot) {
      // Slots count from 1, the array from 0. A null name is turned into an empty string on both
      // sides, since a std::string must not be built from a null pointer.
      const char* got = qx_level::ImageName(c.level, slot);
      EXPECT_EQ(c.slots[slot - 1] ? std::string(c.slots[slot - 1]) : "", got ? got : "");
    }
  }
  struct Badge { const char* name; int count; const char* text; };
  // Zero and negative counts give no text, and anything above 99 shows as a plain "99" without a
  // plus sign.
  const Badge kBadges[] = {{"none", 0, ""}, {"negative", -3, ""}, {"small", 5, "5"},
                           {"99", 99, "99"}, {"100 capped", 100, "99"}, {"150 capped", 150, "99"}};
  for (const Badge& b : kBadges) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.text, qx_level::BadgeText(b.count));
  }
}

// When the longer side exceeds 400, both sides are multiplied by 400 divided by that side, which
// keeps the proportions. For 800 by 600 the factor is 0.5, giving 400 by 300. A side of exactly
// 400 is left alone, and small pictures are never enlarged.
TEST(QXPersonControllerPhoto, OneScaleFactorForBothSides) {
  struct Case { const char* name; Size in, out; };
  const Case kCases[] = {
      {"wide", Size(1200, 300), Size(400, 100)},
      {"tall", Size(300, 1200), Size(100, 400)},
      {"square kept", Size(300, 300), Size(300, 300)},
      {"both large", Size(800, 600), Size(400, 300)},
      {"edge kept", Size(400, 10), Size(400, 10)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Size got = QXPersonController::FittedPhotoSize(c.in);
    EXPECT_EQ(c.out.width, got.width);
    EXPECT_EQ(c.out.height, got.height);
  }
}

TEST_F(PersonTest, HeaderFromTheProfile) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  ASSERT_TRUE(Refresh(p, Profile(7, 12, 150, 0)));
  const std::vector<std::string> bike = {"bikeHig", "bikeHig", "bike", "bike", "bike"};
  for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ(bike[slot - 1], p->levelImage(slot)) << slot;
  EXPECT_EQ("12", p->credit->text());
  EXPECT_EQ("99", p->badgeText(2)) << "150 studied";
  EXPECT_EQ("", p->badgeText(1)) << "a count of 0 shows no badge";
  EXPECT_EQ("", p->badgeText(5));
  EXPECT_EQ("", p->badgeText(6));
  // Despite its name, this label shows the position with the department in brackets, and the
  // escaped ampersand arrives decoded.
  EXPECT_EQ("Developer(R&D)", p->jobnumber->text());

  struct Case { const char* name; int level, positions; const char* badge; const char* first; };
  // The order matters, as each case starts from the pictures of the one before. Level 21 puts up
  // the rockets, and levels 0 and 26 leave them there while the badge still follows its own count,
  // to "3" and then to nothing.
  const Case kCases[] = {
      {"99 shown", 10, 99, "99", "bikeHig"},
      {"100 capped", 21, 100, "99", "rocketHig"},
      {"0 keeps the pictures", 0, 3, "3", "rocketHig"},
      {"26 keeps the pictures", 26, 0, "", "rocketHig"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Refresh(p, Profile(c.level, 12, 0, c.positions)));
    EXPECT_EQ(c.badge, p->badgeText(1));
    EXPECT_EQ(c.first, p->levelImage(1));
  }
  // Slot 2 is still the unlit rocket of level 21, so the out-of-range levels left more than the
  // first picture alone.
  EXPECT_EQ("rocket", p->levelImage(2));
  // A valid level replaces the whole row again, so no rocket may remain among the five bikes.
  ASSERT_TRUE(Refresh(p, Profile(10, 12, 0, 0)));
  for (int slot = 1; slot <= 5; ++slot) EXPECT_EQ("bikeHig", p->levelImage(slot)) << slot;
  // An empty position is replaced by the localized word for none; the department is still added.
  ASSERT_TRUE(Refresh(p, Profile(7, 12, 0, 0, "")));
  EXPECT_EQ(qx::LocalizedString("none") + "(R&D)", p->jobnumber->text());
}

// The header's and the grid's labels have frames made for the phone's fonts: each shows its
// whole text, shrunk where needed, with a line no taller than its frame.
TEST_F(PersonTest, EveryLabelFitsItsFrame) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  ASSERT_TRUE(Refresh(p, Profile(7, 12, 150, 3)));
  std::vector<Label*> labels;
  // A std::function, because the lambda has to call itself for the subviews. It takes labels of
  // one line that have text and are not hidden themselves; a hidden parent does not exclude them.
  std::function<void(View*)> collect = [&](View* v) {
    if (auto* l = dynamic_cast<Label*>(v); l && !l->text().empty() && !l->isHidden() && l->numberOfLines() == 1)
      labels.push_back(l);
    for (const ViewPtr& s : v->subviews()) collect(s.get());
  };
  collect(p->scrollView.get());
  // Without a minimum, the loop below would pass even if no label had been found.
  ASSERT_GE(labels.size(), 10u);
  for (Label* l : labels) {
    SCOPED_TRACE(l->text());
    // Uses the font after shrinking, not the one that was set. The tiny margin absorbs rounding in
    // the division and addition of sizes.
    EXPECT_LE(l->effectiveFont().lineHeight(), l->bounds().height() + 1e-9);
  }
  for (const char* key : {"train", "learnrecord", "positioncourse", "myquesanswer"}) {
    const std::string title = qx::LocalizedString(key);
    View* shown = UITestDriver::findText(title);
    ASSERT_NE(nullptr, shown) << title;
    // The cast is unchecked, so findText has to return the Label itself for these titles.
    EXPECT_FALSE(static_cast<Label*>(shown)->layoutForBounds().truncated) << title;
  }
}

TEST_F(PersonTest, RefreshButtonUnderFaults) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  // The requests of signing in are dropped, so the count of 1 below covers only the taps and calls
  // in this test.
  server_.ClearRequests();
  server_.FailCommand("600", qx::test::Fault::Silence());
  QXNetConnMgr::Instance()->SetTimeout(1);  // the silence ends in a time-out soon
  p->btnRefresh->sendActions(TouchUpInside);
  EXPECT_TRUE(p->isUpdating());
  EXPECT_FALSE(p->btnRefresh->hasActions(TouchUpInside)) << "the button rests while a refresh runs";
  // Both ways to a second refresh are tried while the first is still out: the button, whose action
  // has been taken away, and a direct call, which has to be turned down by the state itself.
  p->btnRefresh->sendActions(TouchUpInside);
  p->refreshMyInfo(false);
  // The silent server lets the transfer time out: the refresh ends with that text.
  ASSERT_TRUE(UITestDriver::waitUntil([p] { return !p->isUpdating(); }, 60));
  EXPECT_EQ(1u, CountOf(server_, "600")) << "a second refresh sends nothing";
  EXPECT_FALSE(Notice().empty()) << "the failed transfer ends with its text";
  EXPECT_TRUE(p->btnRefresh->hasActions(TouchUpInside));
  // Lets go of the request the server was holding back, before the server is asked to answer
  // normally again.
  server_.ReleaseSilent();
  server_.ClearRequests();
  server_.SetReply("600", Profile(7, 12, 0, 0));
  TapRefresh(p);
  ASSERT_TRUE(UITestDriver::waitUntil([p] { return !p->isUpdating(); }, 10));
  EXPECT_EQ(1u, CountOf(server_, "600")) << "the button works again";
}

// Leaving the screen ends its busy state at once but does not cancel the transfer. The reply that
// comes later must still be taken over, without a screen stuck in the refreshing state.
TEST_F(PersonTest, DisappearingDuringARefresh) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  // The delay keeps the reply away until viewWillDisappear has run.
  server_.FailCommand("600", qx::test::Fault::Delay(300));
  server_.SetReply("600", Profile(10, 44, 0, 0));
  p->btnRefresh->sendActions(TouchUpInside);
  ASSERT_TRUE(p->isUpdating());
  p->viewWillDisappear(false);
  EXPECT_FALSE(p->isUpdating());
  EXPECT_TRUE(p->_circleImageView->isHidden()) << "the indicator stops";
  EXPECT_TRUE(p->btnRefresh->hasActions(TouchUpInside));
  // isUpdating() is already false here, so only the shared handler can tell when the transfer is
  // over.
  ASSERT_TRUE(UITestDriver::waitUntil([] { return !QXMyInfo::GetInstance()->IsRunning(); }, 10));
  UITestDriver::advance(0.1);
  EXPECT_EQ("44", p->credit->text()) << "the late reply still ends the refresh";
}

// The user data of the shared handler shows who is registered. A centre that goes away may clear
// the registration only while it is still its own; clearing it regardless would cut off the side
// menu.
TEST_F(PersonTest, LeavingKeepsTheSideMenusListener) {
  QXPersonController* shown = Show();
  ASSERT_NE(nullptr, shown);
  {
    // The inner block ends the centre's life at its closing brace, so the check after it sees the
    // state left by the destruction.
    auto centre = ViewController::make<QXPersonController>();
    centre->view();
    centre->refreshMyInfo(false);
    ASSERT_TRUE(UITestDriver::waitUntil([&] { return !centre->isUpdating(); }, 10));
    EXPECT_EQ(centre.get(), QXMyInfo::GetInstance()->GetUserData());
  }
  EXPECT_EQ(nullptr, QXMyInfo::GetInstance()->GetUserData()) << "its own registration is dropped";
  // Only the address of this variable is used, as a registration that cannot be mistaken for a
  // centre.
  int menu = 0;
  {
    auto centre = ViewController::make<QXPersonController>();
    centre->view();
    centre->refreshMyInfo(false);
    ASSERT_TRUE(UITestDriver::waitUntil([&] { return !centre->isUpdating(); }, 10));
    QXMyInfo::GetInstance()->SetUserData(&menu);  // the side menu took the handler
  }
  EXPECT_EQ(&menu, QXMyInfo::GetInstance()->GetUserData());
  // `menu` is a local variable, so its address must not stay in the shared handler after the test.
  QXMyInfo::GetInstance()->SetUserData(nullptr);
  QXMyInfo::GetInstance()->SetListener(nullptr, nullptr);
}

// Follows a picked photo all the way: it is scaled, uploaded as PNG with 601, shown from its local
// file once the upload succeeded, and followed by a profile refresh with 600. The local file stays
// in use until a profile brings a different address.
TEST_F(PersonTest, PhotoIsScaledUploadedAndShownAfterSuccess) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  struct Case { const char* name; double w, h; double sentW, sentH; };
  const Case kCases[] = {{"wide", 1200, 300, 400, 100}, {"square kept", 300, 300, 300, 300}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearRequests();
    // The same photo address as now: the reply brings no new photo yet.
    server_.SetReply("600", Profile(7, 12, 0, 0, "Developer", QXMyInfo::GetInstance()->GetHeadimage()));
    p->imagePickerDidFinishPicking(Image::withColor(Color::rgb255(10, 120, 200), Size(c.w, c.h)));
    // The profile request comes after the upload, so once it has been seen the 601 must already be
    // on record.
    ASSERT_TRUE(UITestDriver::waitUntil([this] { return CountOf(server_, "600") == 1; }, 10));
    ASSERT_TRUE(UITestDriver::waitUntil([p] { return !p->isUpdating(); }, 10));
    const qx::test::RecordedRequest* upload = nullptr;
    // A local copy of the requests, because `upload` and `pic` point into it.
    auto all = server_.Requests();
    for (const auto& r : all) if (r.Command() == "601") upload = &r;
    ASSERT_NE(nullptr, upload);
    const qx::test::RecordedPart* pic = upload->FindPart("pic");
    ASSERT_NE(nullptr, pic);
    // Compares the eight signature bytes of the PNG format; decoding the part afterwards gives the
    // size that was really sent.
    ASSERT_EQ(0u, pic->content.compare(0, 8, "\x89PNG\r\n\x1a\n", 8));
    ImagePtr sent = Image::fromData(pic->content);
    ASSERT_NE(nullptr, sent);
    EXPECT_EQ(c.sentW, sent->size().width);
    EXPECT_EQ(c.sentH, sent->size().height);
    EXPECT_EQ(qx::LocalizedString("upload_success"), Notice());
    EXPECT_EQ(p->strImageName, p->shownPhotoFile()) << "shown after the upload succeeded";
  }
  // The profile brings the photo's new address: the uploaded file gives way and goes.
  const std::string file = p->shownPhotoFile();
  ASSERT_TRUE(Refresh(p, Profile(7, 12, 0, 0, "Developer", "http://127.0.0.1:1/new.png")));
  EXPECT_EQ("", p->shownPhotoFile());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The photo button's sheet: "相册" shows the album's pictures, a tap on one closes the album and
// sends it; with no album the picker says it has no pictures and its cancel closes it.
TEST_F(PersonTest, TheAlbumShowsItsPicturesAndSendsTheOneTapped) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  qx::test::TempDir album;
  ASSERT_TRUE(Image::withColor(Color::rgb255(10, 120, 200), Size(500, 250))->writePng(album / "a.png"));
  struct Case {
    const char* name;
    bool album;
  };
  const Case kCases[] = {{"no album folder", false}, {"an album of one picture", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The folder is a static setting of the picker, so it is chosen before the sheet is opened and
    // reset at the end of the test.
    ImagePickerController::setAlbumFolder(c.album ? album.path() : "");
    server_.ClearRequests();
    UITestDriver::tap(p->headimageview.get());
    UITestDriver::advance(1);
    View* albumButton = UITestDriver::findText(qx::LocalizedString("album"));
    ASSERT_TRUE(UITestDriver::isVisible(albumButton));
    UITestDriver::tap(albumButton);
    UITestDriver::advance(1);
    // The picker is presented by the window's root controller, not by the personal centre, so it
    // has to be looked up there.
    ViewController* root = p->view()->window()->rootViewController();
    auto* picker = dynamic_cast<ImagePickerController*>(root->presentedViewController());
    ASSERT_NE(nullptr, picker) << "an album screen, not nothing";
    EXPECT_EQ("album", p->presentedPicker());
    if (!c.album) {
      EXPECT_TRUE(UITestDriver::isVisible(UITestDriver::findText(ImagePickerController::kEmptyAlbum)));
      UITestDriver::tap(UITestDriver::findText(ImagePickerController::kCancel));
    } else {
      View* thumb = nullptr;
      // Thumbnails are known only by their width, so the search is limited to the picker's window.
      // The album holds one picture, so there is one match to expect.
      for (View* b : UITestDriver::findAll("Button"))
        if (b->window() == picker->view()->window() && b->frame().width() == ImagePickerController::kThumbSide) thumb = b;
      ASSERT_NE(nullptr, thumb);
      UITestDriver::tap(thumb);
    }
    UITestDriver::advance(1);
    // Choosing and cancelling must both close the picker and clear the centre's note of which one
    // is open.
    EXPECT_EQ(nullptr, root->presentedViewController());
    EXPECT_EQ("", p->presentedPicker());
    if (c.album) {
      ASSERT_TRUE(UITestDriver::waitUntil([this] { return CountOf(server_, "601") == 1; }, 10));
    } else {
      EXPECT_EQ(0u, CountOf(server_, "601"));
    }
  }
  ImagePickerController::setAlbumFolder("");
}

// The server refuses the upload with errno -1. The picked photo must not appear then, nor after a
// later profile refresh that itself succeeds.
TEST_F(PersonTest, FailedUploadKeepsTheOldPhoto) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  server_.ClearRequests();
  server_.SetReply("601", "<root no='601' errno='-1'/>");
  p->imagePickerDidFinishPicking(Image::withColor(Color::whiteColor(), Size(50, 50)));
  ASSERT_TRUE(UITestDriver::waitUntil([this] { return CountOf(server_, "601") == 1; }, 10));
  ASSERT_TRUE(UITestDriver::waitUntil([] { return Notice() == "提交失败!"; }, 10));
  EXPECT_EQ("", p->shownPhotoFile());
  ASSERT_TRUE(Refresh(p, Profile(7, 12, 0, 0)));
  EXPECT_EQ("", p->shownPhotoFile()) << "a refresh does not bring the failed photo back";
}

TEST_F(PersonTest, UnwritablePhotoIsNotSent) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  const std::filesystem::path caches = std::filesystem::path(root_->path()) / "Library" / "Caches";
  // The folder has to go first, since a file cannot be created under the name of an existing
  // folder. With a plain file named Caches, nothing can be written below it, so the photo cannot
  // be stored.
  std::filesystem::remove_all(caches);
  std::ofstream(caches.string()) << "not a folder";
  server_.ClearRequests();
  p->imagePickerDidFinishPicking(Image::withColor(Color::whiteColor(), Size(50, 50)));
  UITestDriver::advance(0.1);
  // No local file means no upload, but the user still gets the same failure text as after a
  // refused one.
  EXPECT_EQ(0u, CountOf(server_, "601"));
  EXPECT_EQ("提交失败!", Notice());
}

// Opening the camera makes the centre disappear and appear again, which would normally start a
// refresh. The flag set for the camera suppresses that one appearance and is used up by it, so the
// following appearance refreshes as usual.
TEST_F(PersonTest, CameraSkipsOnlyTheNextAppearance) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  // The check is a replaceable static function. It says yes just long enough for sheet button 1 to
  // choose the camera, and is then set back so that other tests see no camera.
  QXPersonController::cameraAvailable = [] { return true; };
  ActionSheet sheet("t", "c", "", {"a", "b"});
  p->actionSheetClickedButtonAtIndex(sheet, 1);
  QXPersonController::cameraAvailable = [] { return false; };
  EXPECT_EQ("camera", p->presentedPicker());
  p->imagePickerControllerDidCancel();
  QXMyInfo::GetInstance()->SetCacheValidity(0);  // every refresh reaches the server
  server_.ClearRequests();
  p->viewWillAppear(false);
  p->viewDidAppear(false);
  // Gives an unwanted request time to arrive, since a count taken at once could be 0 by chance.
  UITestDriver::advance(1);
  EXPECT_EQ(0u, CountOf(server_, "600")) << "back from the camera: no refresh";
  p->viewWillDisappear(false);
  p->viewWillAppear(false);
  ASSERT_TRUE(UITestDriver::waitUntil([p] { return !p->isUpdating(); }, 10));
  EXPECT_EQ(1u, CountOf(server_, "600")) << "the next-but-one appearance refreshes";
}

// Offline, five of the six grid entries still open; the learning record and the title row are
// refused with a notice naming what is not available.
TEST_F(PersonTest, OfflineEntries) {
  QXPersonController* p = Show();
  ASSERT_NE(nullptr, p);
  NavigationController* nav = p->navigationController();
  ASSERT_NE(nullptr, nav);
  QXGlobal::TheOne()->SetOffline(1);
  struct Case { const char* name; int tag; bool opens; const char* refusal; };
  // Tag 0 is no grid entry: it marks the title row, which is reached through gotoTitleInfo instead
  // of Enter.
  const Case kCases[] = {
      {"position courses", 1, true, ""},    {"learning record", 2, false, "learnrecord"},
      {"downloads", 3, true, ""},           {"favourites", 4, true, ""},
      {"questions", 5, true, ""},           {"training", 6, true, ""},
      {"title row", 0, false, "mytitle"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.tag) p->Enter(c.tag); else p->gotoTitleInfo();
    UITestDriver::advance(0.1);
    // An entry that opens pushes a controller, so the centre is no longer on top; a refused one
    // leaves it there.
    EXPECT_EQ(c.opens, nav->topViewController() != p);
    if (!c.opens) {
      // Builds the expected text as the screen shows it: the two characters "%@" in the localized
      // sentence are replaced by the localized name of the entry. If a translation has no
      // placeholder, the sentence is compared as it is.
      std::string notice = qx::LocalizedString("notsupportoffline");
      const size_t at = notice.find("%@");
      if (at != std::string::npos) notice.replace(at, 2, qx::LocalizedString(c.refusal));
      EXPECT_EQ(notice, Notice());
    }
    // Goes back to the centre, so that the next case again starts with it on top.
    if (nav->topViewController() != p) nav->popToRootViewController(false);
    UITestDriver::advance(1);
  }
  // Back online, the same title row must open its screen, which shows that the refusal came from
  // the offline flag alone. It also leaves the shared flag cleared for later tests.
  QXGlobal::TheOne()->SetOffline(0);
  p->gotoTitleInfo();
  UITestDriver::advance(1);
  EXPECT_NE(nullptr, dynamic_cast<QXTitleController*>(nav->topViewController()));
}

}  // namespace
