// Room information against the loopback server: cached values first, then 801 into the rows
// and the cache (the joined flag untouched); rows by role; exit (813) and dissolve (814) with
// their confirmations and the clean-up down to the IM tab; a refusal shown as its text; the
// picture fitted inside 110 x 110 and uploaded (804) only when written, its address in three
// places, a failed upload shown.
#include "iphone/Interaction/group/QXGroupInfoExitViewController.h"

#include <cairo.h>

#include <filesystem>

#include "iphone/Classes/Common/QXAlertView.h"
#include "iphone/Interaction/QXChatEntities.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/group/QXGroupManagementViewController.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Interaction/group/rooms_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

// Seed and the cache look-ups below use this address, and OccupantDetail spells it out again in
// its literal; the two must stay equal, or the 801 answer would belong to a different room than
// the seeded one.
const char kJid[] = "g1@conference.example";

// Name and description differ from what Seed stores ("Reading" against "Reading (old)"), so a test
// can tell a fetched value from a cached one. Only the role varies.
std::string OccupantDetail(int occupant) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"801\" errno=\"0\">"
         "<item id=\"g1\" jid=\"g1@conference.example\" name=\"Reading\" desc=\"Books\" "
         "userCount=\"3\" JoinType=\"1\" roomnumber=\"1001\" orginator=\"Bob\" isOccupant=\"" +
         std::to_string(occupant) + "\"/></root>";
}

// A picture drawn with cairo: a diagonal gradient, so scaling shows.
ImagePtr Picture(int w, int h) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
  cairo_pattern_add_color_stop_rgb(p, 0, 0.8, 0.1, 0.2);
  cairo_pattern_add_color_stop_rgb(p, 1, 0.1, 0.3, 0.9);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  // The surface is handed over to the image and so is not destroyed here, unlike the pattern and
  // the context, which are finished with once the paint is done.
  return Image::adoptSurface(s, 1);
}

class InfoTest : public qx::rooms::test::RoomScreenTest {
 protected:
  void SetUp() override {
    RoomScreenTest::SetUp();
    // The hook is static and outlives a test, and PictureSources replaces it; it is kept here so
    // TearDown can put it back for the tests that follow.
    cameraBefore = QXGroupInfoExitViewController::cameraAvailable;
  }
  void TearDown() override {
    QXGroupInfoExitViewController::cameraAvailable = cameraBefore;
    // The window lets go of its controllers first, then the fixture drops its own references; only
    // after that does the base class take down what the screens rely on.
    if (window) window->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    interact.reset();  // its live list must go before the store closes
    RoomScreenTest::TearDown();
  }
  // Puts in a room entry and a conversation under the same address, since leaving must remove both
  // and an uploaded picture must reach both. An occupant of nullopt leaves the role unknown.
  void Seed(std::optional<int64_t> occupant, int64_t joined = 1) {
    auto* g = Ctx()->Insert<QXGroupItem>();
    g->setRoomJID(kJid);
    g->setRoomID("g1");
    g->setRoomName("Reading (old)");
    g->setDesc("Old books");
    g->setOccupant(occupant);
    g->setIsJoined(joined);
    auto* d = Ctx()->Insert<QXDialogueItem>();
    d->setRoomJID(kJid);
    d->setFlag(1);
    d->setRoomName("Reading (old)");
    std::string error;
    // A failed ASSERT here returns from Seed only; the calling test carries on without its data.
    ASSERT_TRUE(Ctx()->Save(&error)) << error;
  }
  // The screen pushed over the IM tab and one more screen, as the chat screen opens it.
  void Open(bool withImTab = true) {
    screen = ViewController::make<QXGroupInfoExitViewController>();
    screen->setRoomID("g1");
    screen->setRoomJid(kJid);
    screen->setTitle("群信息");
    auto chat = ViewController::make<QXViewController>();  // stands where the chat screen is
    Show(chat);
    if (withImTab) {
      interact = ViewController::make<QXInteractViewController>();
      // The stack becomes root, IM tab, chat, with the information screen pushed on top, so a
      // successful leave has the IM tab to come down to. With withImTab false, interact stays null
      // and the root is the place to land.
      nav->setViewControllers({root, interact, chat});
    }
    nav->pushViewController(screen, false);
    UITestDriver::settle();
  }
  // n is the exact number of 801 requests in the server's log, not a minimum: a test that loads
  // twice without clearing the log passes 2. The refresh button is waited for as well because the
  // count alone says the request arrived, not that its answer was handled.
  bool Loaded(size_t n = 1) { return Wait([&] { return Count("801") == n && screen->refreshButton; }); }
  // Looks the entry up afresh on each call, so it answers null once the room is gone. The cast
  // holds because the fetch names QXGroupItem's own entity.
  QXGroupItem* Entry() {
    return static_cast<QXGroupItem*>(
        QXCoreDataUtils::fetchManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {kJid}));
  }
  QXDialogueItem* Conversation() {
    return static_cast<QXDialogueItem*>(
        QXCoreDataUtils::fetchManagedObject(QXDialogueItem::Desc().name, "roomJID == %@", {kJid}));
  }
  // Builds the cell through the data source and collects the cell's own labels in subview order,
  // then the detail text. An own label without text still counts as "", while an empty detail
  // label is left out; hence {"", "群主:"} for a room without an entry.
  std::vector<std::string> Texts(int section, int row) {
    std::vector<std::string> out;
    TableViewCellPtr cell = screen->cellForRowAtIndexPath(*screen->thetableView, IndexPath(section, row));
    if (!cell) return out;
    Label* detail = cell->detailTextLabel();
    Label* title = cell->textLabel();  // made on first use: before walking the subviews
    for (const ViewPtr& v : cell->contentView()->subviews())
      if (auto* l = dynamic_cast<Label*>(v.get()); l && l != detail && l != title)
        out.push_back(l->text());
    if (detail && !detail->text().empty()) out.push_back(detail->text());
    return out;
  }
  // Adds up the three sections: 6 for an owner or administrator, 5 for a member or an unknown
  // role.
  int Rows() {
    int n = 0;
    for (int s = 0; s < 3; ++s) n += screen->numberOfRowsInSection(*screen->thetableView, s);
    return n;
  }
  QXAlertView* Alert() { return dynamic_cast<QXAlertView*>(UITestDriver::find("QXAlertView")); }
  // Only brings up the confirmation; nothing is sent until the test taps the alert's button.
  void Leave() { screen->didSelectRowAtIndexPath(*screen->thetableView, IndexPath(2, 0)); }
  // Runs through the whole log without stopping, so the latest upload wins; with no 804 logged the
  // result is an empty record.
  qx::test::RecordedRequest Last804() {
    qx::test::RecordedRequest last;
    for (const qx::test::RecordedRequest& r : server.Requests())
      if (r.Command() == "804") last = r;
    return last;
  }
  // The pointer leads into r's own parts, so the caller must keep r alive while using it.
  const qx::test::RecordedPart* UploadedFile(const qx::test::RecordedRequest& r) {
    for (const qx::test::RecordedPart& p : r.parts)
      if (!p.filename.empty()) return &p;
    return nullptr;
  }

  std::shared_ptr<QXGroupInfoExitViewController> screen;
  std::shared_ptr<QXInteractViewController> interact;
  bool (*cameraBefore)() = nullptr;
};

TEST_F(InfoTest, CachedValuesFirstThenTheDetailsFillRowsAndCache) {
  Seed(std::nullopt, 1);
  server.SetReply("801", OccupantDetail(2));
  // The delay holds the answer back long enough for the cached rows to be checked first.
  server.FailCommand("801", qx::test::Fault::Delay(300));
  Open();
  EXPECT_NE(nullptr, screen->spinner);
  // Seed stores no owner, so only the label's fixed part shows until the details arrive.
  EXPECT_EQ(std::vector<std::string>({"Reading (old)", "群主:"}), Texts(0, 0));
  EXPECT_EQ(std::vector<std::string>({"群成员", "0人"}), Texts(1, 0));
  EXPECT_EQ(5, Rows()) << "no role known yet: a member's rows";
  ASSERT_TRUE(Loaded());
  EXPECT_EQ(nullptr, screen->spinner);
  QXGroupItem* g = Entry();
  ASSERT_NE(nullptr, g);
  EXPECT_EQ("Bob", g->roomOwner());
  EXPECT_EQ("1001", g->roomNumber());
  EXPECT_EQ(3, g->userCount().value_or(-1));
  EXPECT_EQ(1, g->flag().value_or(-1));
  EXPECT_EQ(2, g->occupant().value_or(-1));
  EXPECT_EQ(1, g->isJoined().value_or(-1)) << "the joined flag is the room's own";
  EXPECT_EQ(std::vector<std::string>({"Reading", "群主:Bob"}), Texts(0, 0));
  EXPECT_EQ(std::vector<std::string>({"群编号", "1001"}), Texts(0, 1));
  EXPECT_EQ(std::vector<std::string>({"群成员", "3人"}), Texts(1, 0));
  EXPECT_EQ(6, Rows());
}

TEST_F(InfoTest, WithoutACacheEntryTheDetailsMakeOne) {
  server.SetReply("801", OccupantDetail(0));
  server.FailCommand("801", qx::test::Fault::Delay(300));
  Open();
  // No Seed here: with nothing cached the name is empty, and the last row is the member's exit,
  // not the dissolve.
  EXPECT_EQ(std::vector<std::string>({"", "群主:"}), Texts(0, 0));
  EXPECT_EQ(std::vector<std::string>({"退出群"}), Texts(2, 0));
  ASSERT_TRUE(Loaded());
  ASSERT_NE(nullptr, Entry());
  EXPECT_EQ(std::vector<std::string>({"Reading", "群主:Bob"}), Texts(0, 0));
}

TEST_F(InfoTest, RoomDroppedElsewhereWhileShown) {
  Seed(5);
  server.SetReply("801", OccupantDetail(5));
  Open();
  ASSERT_TRUE(Loaded());
  // The room list's upkeep drops the room under the screen.
  QXCoreDataUtils::clearManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {kJid});
  screen->thetableView->reloadData();
  UITestDriver::settle();
  EXPECT_EQ(std::vector<std::string>({"", "群主:"}), Texts(0, 0));
  // The owner's 6 rows fall to 5, because the role went with the entry.
  EXPECT_EQ(5, Rows());
  screen->didSelectRowAtIndexPath(*screen->thetableView, IndexPath(0, 0));
  EXPECT_EQ(screen.get(), Top()) << "no editor without the room";
}

TEST_F(InfoTest, RowsByRole) {
  struct Case {
    const char* name;
    int occupant;
    int rows;
    const char* last;
    bool editors;
  };
  const Case kCases[] = {
      {"owner", 5, 6, "解散群", true},
      {"administrator", 2, 6, "退出群", true},
      {"member", 0, 5, "退出群", false},
  };
  size_t asked = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.SetReply("801", OccupantDetail(c.occupant));
    Open();
    // The log is not cleared between the cases, so the expected total grows: 1, 2, 3. The cache is
    // not cleared either; the second and third cases open on the previous role, and the new answer
    // has to replace it.
    ASSERT_TRUE(Loaded(++asked));
    EXPECT_EQ(c.rows, Rows());
    EXPECT_EQ(std::vector<std::string>({c.last}), Texts(2, 0));
    screen->didSelectRowAtIndexPath(*screen->thetableView, IndexPath(0, 2));
    UITestDriver::settle();
    EXPECT_EQ(c.editors, Top() != screen.get()) << "the description editor";
    window->setRootViewController(nullptr);
  }
}

TEST_F(InfoTest, MembersBeforeTheDetailsGetTheCachedRecord) {
  Seed(2);
  // Keeps the details away while the members row is tapped, so the record passed on can only hold
  // cached values.
  server.FailCommand("801", qx::test::Fault::Delay(500));
  Open();
  screen->didSelectRowAtIndexPath(*screen->thetableView, IndexPath(1, 0));
  UITestDriver::settle();
  auto* members = dynamic_cast<QXGroupManagementViewController*>(Top());
  ASSERT_NE(nullptr, members);
  EXPECT_EQ("g1", members->room.id);
  EXPECT_EQ(kJid, members->room.jid);
  EXPECT_EQ(2, members->room.isOccupant);
  ASSERT_TRUE(Wait([&] { return Count("802") == 1 && Count("801") >= 2; }))
      << "the members screen's answer makes this screen refresh";
  // The wait above counts requests, not answers; this second gives replies still under way time to
  // land while the screens exist.
  qx::RunLoop::Main().RunFor(1);
}

TEST_F(InfoTest, ExitAndDissolveAreTheServersToAllow) {
  struct Case {
    const char* name;
    int occupant;
    bool confirm;
    const char* variant;  // "" succeeds
    const char* command;
    const char* message;
    bool gone;
  };
  const Case kCases[] = {
      {"owner dissolves", 5, true, "", "814", "您是群主，退出后此群将解散！", true},
      {"member exits", 0, true, "", "813", "退出 Reading?", true},
      {"cancel sends nothing", 0, false, "", "813", "退出 Reading?", false},
      {"a member's dissolve refused", 5, true, "refused", "814", "您是群主，退出后此群将解散！", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts the count over, so that Loaded() can expect exactly one 801 in each case.
    server.ClearRequests();
    server.SetVariant("814", c.variant);
    server.SetReply("801", OccupantDetail(c.occupant));
    tool::ShowAlert("");
    Seed(c.occupant);
    Open();
    ASSERT_TRUE(Loaded());
    Leave();
    ASSERT_NE(nullptr, Alert());
    EXPECT_NE(nullptr, UITestDriver::findText(c.message));
    UITestDriver::tap(c.confirm ? Alert()->confirmButton() : Alert()->cancelButton());
    if (!c.confirm) {
      // A request that must not happen gives nothing to wait for, so time is allowed to pass
      // before counting.
      qx::RunLoop::Main().RunFor(1);
      EXPECT_EQ(0u, Count("813") + Count("814"));
    } else {
      // The request alone is not enough, as its answer may still be out. A leave is done when the
      // IM tab is on top, a refusal when its notice shows.
      ASSERT_TRUE(Wait([&] { return Count(c.command) == 1 && (!c.gone || Top() == interact.get()) &&
                                    (c.gone || !Notice().empty()); }));
    }
    UITestDriver::settle();
    EXPECT_EQ(c.gone, Entry() == nullptr);
    EXPECT_EQ(c.gone, Conversation() == nullptr);
    EXPECT_EQ(c.gone ? static_cast<ViewController*>(interact.get()) : screen.get(), Top());
    if (c.confirm && !c.gone) {
      EXPECT_EQ(tool::ErrorText(-1), Notice());
    }
    window->setRootViewController(nullptr);
    // The cancelled and refused cases leave their entries behind; without this the next Seed would
    // add a second one under the same address.
    QXCoreDataUtils::clearManagedObject(QXGroupItem::Desc().name, "roomJID == %@", {kJid});
    QXCoreDataUtils::clearManagedObject(QXDialogueItem::Desc().name, "roomJID == %@", {kJid});
  }
}

TEST_F(InfoTest, WithoutTheImTabAnExitGoesToTheRoot) {
  Seed(0);
  server.SetReply("801", OccupantDetail(0));
  Open(false);
  ASSERT_TRUE(Loaded());
  Leave();
  ASSERT_NE(nullptr, Alert());
  UITestDriver::tap(Alert()->confirmButton());
  ASSERT_TRUE(Wait([&] { return Count("813") == 1 && Top() == root.get(); }));
  EXPECT_EQ(nullptr, Entry());
}

TEST_F(InfoTest, ExitWithoutACacheEntryUsesTheOpenersRoomId) {
  // With no Seed and a failed 801 there is no entry, so the id sent with 813 can only be the one
  // given through setRoomID.
  server.FailCommand("801", qx::test::Fault::Status(500));
  Open();
  ASSERT_TRUE(Wait([&] { return screen->refreshButton != nullptr; }));
  ASSERT_EQ(nullptr, Entry());
  Leave();
  ASSERT_NE(nullptr, Alert());
  UITestDriver::tap(Alert()->confirmButton());
  ASSERT_TRUE(Wait([&] { return Count("813") == 1 && Top() == interact.get(); }));
  EXPECT_EQ("g1", server.LastRequest().Param("id")) << server.LastRequest().query;
}

TEST_F(InfoTest, RoomChangedNoticeRefreshes) {
  Seed(5);
  server.SetReply("801", OccupantDetail(5));
  Open();
  ASSERT_TRUE(Loaded());
  qx::NotificationCenter::Default().Post(QXGroupInfoExitViewController::kRoomChanged);
  // Checked without running the loop, so the refresh must start within Post itself.
  EXPECT_NE(nullptr, screen->spinner);
  ASSERT_TRUE(Loaded(2));
}

TEST_F(InfoTest, PictureFitsInsideTheBoxAndGoesUp) {
  struct Case {
    const char* name;
    int w, h;
    int outW, outH;
  };
  // The longer side is brought down to 110 and the other follows, rounded: 90 x 120 gives 90 * 110
  // / 120 = 82.5, so 83, and 300 x 100 gives 36.7, so 37. A picture already inside the box, such
  // as 105 x 105, is not enlarged.
  const Case kCases[] = {
      {"square", 640, 640, 110, 110},
      {"small square stays", 105, 105, 105, 105},
      {"tall", 90, 120, 83, 110},
      {"wide", 300, 100, 110, 37},
  };
  server.SetReply("801", OccupantDetail(5));
  Seed(5);
  Open();
  ASSERT_TRUE(Loaded());
  const std::string url = server.Url("/files/group/g1.jpg");
  size_t uploads = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    screen->imagePickerDidFinishPicking(Picture(c.w, c.h));
    ++uploads;
    ASSERT_TRUE(Wait([&] { return Count("804") == uploads && Entry()->icon() == url; }));
    const qx::test::RecordedRequest r = Last804();
    EXPECT_EQ("g1", r.Param("id"));
    const qx::test::RecordedPart* file = UploadedFile(r);
    ASSERT_NE(nullptr, file);
    ImagePtr sent = Image::fromData(file->content);
    ASSERT_TRUE(sent);
    EXPECT_EQ(c.outW, sent->pixelWidth());
    EXPECT_EQ(c.outH, sent->pixelHeight());
    EXPECT_EQ(url, screen->currGroupItem->icon());
    ASSERT_NE(nullptr, Conversation());
    EXPECT_EQ(url, Conversation()->icon());
    // Every case gets the same address back; without emptying it the next wait could be met by the
    // previous upload's value.
    Entry()->setIcon("");
  }
}

TEST_F(InfoTest, PictureFailuresAreShown) {
  server.SetReply("801", OccupantDetail(5));
  Seed(5);
  Open();
  ASSERT_TRUE(Loaded());
  // A folder where the file should go: the write fails whoever runs the test.
  std::filesystem::create_directories(QXGroupInfoExitViewController::headerPath());
  screen->imagePickerDidFinishPicking(Picture(64, 64));
  EXPECT_FALSE(Notice().empty());
  qx::RunLoop::Main().RunFor(0.5);
  EXPECT_EQ(0u, Count("804")) << "nothing goes up instead";
  // The folder must go before the second half, so that the write succeeds and the failure comes
  // from the server.
  std::filesystem::remove_all(QXGroupInfoExitViewController::headerPath());

  tool::ShowAlert("");
  server.FailCommand("804", qx::test::Fault::Status(500));
  screen->imagePickerDidFinishPicking(Picture(64, 64));
  ASSERT_TRUE(Wait([&] { return Count("804") >= 1 && !Notice().empty(); }));
  EXPECT_EQ("", Entry()->icon());
}

TEST_F(InfoTest, PictureSources) {
  server.SetReply("801", OccupantDetail(5));
  Seed(5);
  Open();
  ASSERT_TRUE(Loaded());
  Window* main = screen->view()->window();
  ASSERT_NE(nullptr, main);
  screen->showActionSheet();
  ASSERT_NE(nullptr, screen->sheet);
  screen->sheet->clickButtonAtIndex(0);
  EXPECT_EQ("album", screen->presentedPicker());
  EXPECT_TRUE(main->tintColor() == Color::whiteColor());
  screen->imagePickerControllerDidCancel();
  EXPECT_TRUE(main->tintColor() == Color::rgb255(26, 108, 195));

  // The hook is a plain function pointer, so the lambda may capture nothing.
  QXGroupInfoExitViewController::cameraAvailable = [] { return false; };
  screen->showActionSheet();
  screen->sheet->clickButtonAtIndex(1);
  EXPECT_EQ("", screen->presentedPicker());
  EXPECT_NE(nullptr, UITestDriver::findText("Error accessing photo library"));
  // Clears the error away before the sheet is opened again for the camera.
  ModalChoiceView::dismissAll();
  QXGroupInfoExitViewController::cameraAvailable = [] { return true; };
  screen->showActionSheet();
  screen->sheet->clickButtonAtIndex(1);
  EXPECT_EQ("camera", screen->presentedPicker());
  EXPECT_EQ(0u, Count("804"));
}

// The picture shows values from OccupantDetail, so changing those means a new golden as well.
TEST_F(InfoTest, GoldenOfTheOwnersInformation) {
  server.SetReply("801", OccupantDetail(5));
  Seed(5);
  Open();
  ASSERT_TRUE(Loaded());
  UITestDriver::settle();
  ImagePtr img = RenderScreen(2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "rooms_info_owner.png");
}

}  // namespace
