// The home tab against the loopback server: its layout from a reply (banner, panel, course
// sections only), covers that open courses in any section, the banner's turn every 3 s of
// virtual time and the unread badge, counted from what the message intake stored.
#include "iphone/Classes/QXGetRecommendControl.h"

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/QXApplicationControl.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXMainControl.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXSearchControl.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "iphone/Interaction/interact/Manager/QXInteractViewController.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/drawercontroller.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/scrollview.h"
#include "platform/xmpp/stanza.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;

// The category serves as both its id and its name, and the title is "t" followed by the id. The
// text must end in "/>", because withImage below inserts its attribute just before those two
// characters. Nothing is escaped, so arguments must be plain text.
std::string Item(const char* type, const std::string& id, const std::string& category) {
  return "<item type=\"" + std::string(type) + "\" id=\"" + id + "\" title=\"t" + id +
         "\" categoryid=\"" + category + "\" categoryname=\"" + category + "\"/>";
}

class HomeTabTest : public shell_test::MainFrameTest {
 protected:
  // Sets the answer to command 201 before signing in, so the list is ready whenever the home tab
  // asks for it. SignIn is checked with EXPECT because a fatal ASSERT cannot be used in a function
  // that returns a value. The result may be null, which callers test first.
  QXGetRecommendControl* ShowHome(const std::string& items) {
    server_.SetReply("201", "<root no=\"201\" errno=\"0\">" + items + "</root>");
    EXPECT_TRUE(SignIn());
    return MainFrameTest::ShowHome();
  }
};

// Four and three entries are chosen because both need two rows of two, so the two sections are
// equally high: 522 - 272 = 250 and 772 - 522 = 250. The margin of 8 makes 780.
TEST_F(HomeTabTest, LayoutFollowsTheCourseGroups) {
  std::string items = Item("news", "n1", "N") + Item("news", "n2", "N");
  for (int i = 0; i < 4; ++i) items += Item("course", "a" + std::to_string(i), "A");
  for (int i = 0; i < 3; ++i) items += Item("course", "b" + std::to_string(i), "B");
  QXGetRecommendControl* home = ShowHome(items);
  ASSERT_NE(nullptr, home);
  // Banner: y 122, panel to 272, 4 entries to 522, 3 entries to 772, then the margin.
  EXPECT_EQ(780, home->scrollView()->contentSize().height);
  // A cover's tag is 100 for the left column or 300 for the right, plus 10 times the section, plus
  // the index of the row's left entry. So a3, right in the second row of section 0, has 300 + 0 +
  // 2 = 302, and b2 has 100 + 10 + 2 = 112.
  struct Case { int tag; double x, y; const char* id; };
  // Columns start at x 8 and 164, and rows are 102 apart (318, then 420). Section B starts 250
  // below section A, so its first cover lies at 318 + 250 = 568.
  const Case kCases[] = {
      {100, 8, 318, "a0"}, {300, 164, 318, "a1"}, {102, 8, 420, "a2"}, {302, 164, 420, "a3"},
      {110, 8, 568, "b0"}, {112, 8, 670, "b2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tag);
    View* cover = home->scrollView()->viewWithTag(c.tag);
    ASSERT_NE(nullptr, cover);
    EXPECT_EQ(c.x, cover->frame().origin.x);
    EXPECT_EQ(c.y, cover->frame().origin.y);
    // The ids are looked up by the tag written as a decimal string.
    EXPECT_EQ(c.id, home->sIdDic[std::to_string(c.tag)]);
  }
  // The banner turns every 3 s of virtual time.
  int page = home->banner()->currentPage();
  // 2.5 s is short of the 3 s turn; the further 1.5 s makes 4 s, past the first turn but well
  // before a second one at 6 s could bring a two-page banner back to its first page.
  UITestDriver::advance(2.5);
  EXPECT_EQ(page, home->banner()->currentPage());
  UITestDriver::advance(1.5);
  EXPECT_NE(page, home->banner()->currentPage());
}

TEST_F(HomeTabTest, UnreadBadgeCountsWhatTheIntakeStored) {
  QXGetRecommendControl* home = ShowHome(Item("news", "n1", "N"));
  ASSERT_NE(nullptr, home);
  // The label exists from the start and is merely hidden while nothing is unread, so the pointer
  // stays usable through the whole test.
  auto* label = dynamic_cast<Label*>(home->scrollView()->viewWithTag(QXGetRecommendControl::kUnreadLabelTag));
  ASSERT_NE(nullptr, label);
  EXPECT_TRUE(label->isHidden());
  // Two chats from a colleague reach the app's one intake as the stream hands them in.
  for (const char* id : {"u1", "u2"}) {
    std::vector<qx::xmpp::Message> parsed;
    ASSERT_TRUE(qx::xmpp::ParseStanzas(std::string("<message from='bob@localhost/phone' type='chat' id='") + id +
                                           "'><body>hi " + id + "</body></message>",
                                       &parsed, nullptr));
    ASSERT_EQ(1u, parsed.size());
    // The parsed text has no recipient, so the signed-in user's own address is filled in before
    // the message is handed to the intake.
    parsed[0].to = QXSettings::GetInstance()->GetXMPPJid();
    home->interactController->xmppStreamDidReceiveMessage(parsed[0]);
  }
  // The badge is checked after a moment of virtual time here, whereas the direct posts below take
  // effect before Post returns.
  UITestDriver::advance(0.1);
  EXPECT_FALSE(label->isHidden());
  EXPECT_EQ("2", label->text());
  // The badge follows the store in place, without a redraw: past 99, then read.
  QXDialogueItem* talk = XMPPChatMessageCoreDataStorage::sharedInstance()->dialogueItemExistForJid("bob@localhost");
  // The conversation is found by the bare address although the messages came from
  // "bob@localhost/phone"; the resource part does not make a conversation of its own.
  ASSERT_NE(nullptr, talk);
  // Changing the count does not touch the label by itself; the notification posted next makes the
  // home tab count again.
  talk->setUnread(150);
  qx::NotificationCenter::Default().Post("interactcountchange");
  EXPECT_EQ("99+", label->text());
  // The longer text needs room: the label must be at least 20 wide once it shows "99+".
  EXPECT_LE(20, label->frame().size.width);
  talk->setUnread(0);
  qx::NotificationCenter::Default().Post("interactcountchange");
  EXPECT_TRUE(label->isHidden());
}

TEST_F(HomeTabTest, CoversAndBannerShowTheServersPictures) {
  qx::test::TempDir files;
  server_.SetFilesDir(files.path());
  // The two pictures differ in width, 60 for the course and 80 for the news, so a pixel width is
  // enough to tell which one a view shows.
  ASSERT_TRUE(Image::withColor(Color::rgb255(255, 0, 0), Size(60, 40))->writePng(files / "c.png"));
  ASSERT_TRUE(Image::withColor(Color::rgb255(0, 255, 0), Size(80, 50))->writePng(files / "n.png"));
  // Inserts the attribute before the closing "/>", that is, two characters before the end. The
  // item is taken by value, so the caller's text is left alone.
  auto withImage = [](std::string item, const std::string& url) {
    return item.insert(item.size() - 2, " image=\"" + url + "\"");
  };
  // Three items carry a picture address: n1, a0 and a1. The one for a1 points to a file that does
  // not exist, and n2 and a2 have none, so both ways of ending up with the placeholder are
  // covered.
  const std::string items = withImage(Item("news", "n1", "N"), server_.FileUrl("n.png")) + Item("news", "n2", "N") +
                            withImage(Item("course", "a0", "A"), server_.FileUrl("c.png")) +
                            withImage(Item("course", "a1", "A"), server_.FileUrl("missing.png")) +
                            Item("course", "a2", "A");
  // Read before the home tab is shown, since showing it starts the downloads. The loader is
  // shared, so only the increase counts.
  const size_t before = QXImageLoader::Shared().answeredCount();
  QXGetRecommendControl* home = ShowHome(items);
  ASSERT_NE(nullptr, home);
  // Three answers are expected, because the missing file counts as answered too. Waiting for
  // successes alone would never get past two.
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return QXImageLoader::Shared().answeredCount() >= before + 3; }, 10));
  UITestDriver::advance(0.1);
  struct Case { int tag; int width; };  // 0: still the placeholder
  // Tag 100 is a0 with its 60 pixel picture, 300 is a1 whose file is missing, and 102 is a2
  // without an address.
  const Case kCases[] = {{100, 60}, {300, 0}, {102, 0}};
  const ImagePtr placeholder = Image::named("courseheadbg");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tag);
    auto* cover = dynamic_cast<Button*>(home->scrollView()->viewWithTag(c.tag));
    ASSERT_NE(nullptr, cover);
    ASSERT_NE(nullptr, cover->imageForState(StateNormal));
    if (c.width) EXPECT_EQ(c.width, cover->imageForState(StateNormal)->pixelWidth());
    else EXPECT_EQ(placeholder->pixelWidth(), cover->imageForState(StateNormal)->pixelWidth());
    // Whatever its size, the picture fills the cover.
    EXPECT_EQ(cover->bounds(), cover->imageRect());
  }
  // The first banner page shows its picture; the second keeps the placeholder.
  ASSERT_GE(home->banner()->curViews().size(), 1u);
  // Looks through the direct subviews of the banner's current pages for the news picture,
  // recognised by its width of 80.
  bool sawPicture = false;
  for (const ViewPtr& page : home->banner()->curViews())
    for (const ViewPtr& v : page->subviews())
      if (auto* iv = dynamic_cast<ImageView*>(v.get()); iv && iv->image() && iv->image()->pixelWidth() == 80)
        sawPicture = true;
  EXPECT_TRUE(sawPicture);
}

TEST_F(HomeTabTest, OnlyCourseGroupsMakeSectionsAndLateCoversOpenCourses) {
  // One news and one train item come before 21 course groups of two. If those two made sections as
  // well, there would be 23 headers instead of 21.
  std::string items = Item("news", "n1", "N") + Item("train", "t1", "T");
  for (int s = 0; s < 21; ++s)
    for (int e = 0; e < 2; ++e) items += Item("course", "c" + std::to_string(s) + "-" + std::to_string(e), "S" + std::to_string(s));
  QXGetRecommendControl* home = ShowHome(items);
  ASSERT_NE(nullptr, home);
  // Headers are tagged consecutively from the base, so the 21st section has base + 20 and base +
  // 21 must not exist.
  EXPECT_NE(nullptr, home->scrollView()->viewWithTag(QXGetRecommendControl::kSectionHeaderTag + 20));
  EXPECT_EQ(nullptr, home->scrollView()->viewWithTag(QXGetRecommendControl::kSectionHeaderTag + 21))
      << "news and train groups make no section";
  // The 21st section's right cover: tag 500, which once meant "open nothing".
  auto* right = dynamic_cast<Button*>(home->scrollView()->viewWithTag(500));
  ASSERT_NE(nullptr, right);
  // Tag 500 is the right column of section 20: 300 + 10 * 20 + 0. Its target is therefore the
  // second entry of group S20, "c20-1".
  const auto* target = home->coverTarget(right);
  ASSERT_NE(nullptr, target);
  EXPECT_EQ("course", target->kind);
  EXPECT_EQ("c20-1", target->id);
  home->gotoPush(*right);
  UITestDriver::advance(1);
  auto* detail = dynamic_cast<QXCourseDetailControl*>(home->navigationController()->topViewController());
  ASSERT_NE(nullptr, detail);
  // The screen asks for the course it was given; the reply then fills its record.
  std::string asked;
  // Walks through everything the server received and keeps the id of the last 215 request, which
  // is the course detail just opened.
  for (const auto& r : server_.Requests())
    if (r.Command() == "215") asked = r.Param("id");
  EXPECT_EQ("c20-1", asked);
}

TEST_F(HomeTabTest, TapsOpenTheirScreens) {
  QXGetRecommendControl* home = ShowHome(Item("news", "news-1", "N") + Item("course", "c1", "A"));
  ASSERT_NE(nullptr, home);
  NavigationController* nav = home->navigationController();
  // A banner page fetches its news item by id, then opens the content page.
  home->didClickPage(*home->banner(), 0);
  ASSERT_TRUE(UITestDriver::waitUntil([nav] { return dynamic_cast<QXNewsInfoControl*>(nav->topViewController()) != nullptr; }, 20));
  EXPECT_STREQ("news-1", dynamic_cast<QXNewsInfoControl*>(nav->topViewController())->m_CourseInfo->id);
  // Back to the home tab between the steps, so that each later check of the top screen sees the
  // result of its own tap.
  nav->popToRootViewController(false);
  UITestDriver::advance(1);
  // The conversation list is the same object every time.
  home->gotoInteract();
  UITestDriver::advance(1);
  EXPECT_EQ(home->interactController.get(), nav->topViewController());
  nav->popToRootViewController(false);
  UITestDriver::advance(1);
  // The second visit follows a pop to the root, which would have released the conversation list if
  // the home tab did not hold it.
  home->gotoInteract();
  UITestDriver::advance(1);
  EXPECT_EQ(home->interactController.get(), nav->topViewController());
  nav->popToRootViewController(false);
  UITestDriver::advance(1);
  // Offline the contacts shortcut opens nothing.
  QXGlobal::TheOne()->SetOffline(1);
  home->gotoContact();
  UITestDriver::advance(1);
  EXPECT_EQ(home, nav->topViewController());
  QXGlobal::TheOne()->SetOffline(0);
  // A section header lists its category's courses.
  auto* header = dynamic_cast<Control*>(home->scrollView()->viewWithTag(QXGetRecommendControl::kSectionHeaderTag));
  ASSERT_NE(nullptr, header);
  home->gotoRecommendCategory(*header);
  UITestDriver::advance(1);
  auto* search = dynamic_cast<QXSearchControl*>(nav->topViewController());
  ASSERT_NE(nullptr, search);
  // Item writes the same text as category id and name, so "A" matches whichever of the two the
  // search uses.
  EXPECT_EQ("A", search->key);
  EXPECT_TRUE(search->isCategorySearch);
}

// The tools shortcut opens the companion application's install page wherever the deployment
// keeps it, a plain-http page of its own server included; once installed, the application.
TEST_F(HomeTabTest, ToolsOpenTheCompanionOrItsInstallPage) {
  QXGetRecommendControl* home = ShowHome(Item("course", "c1", "A"));
  ASSERT_NE(nullptr, home);
  Application& app = Application::shared();
  // A copy, not a reference: the function returns the stored address itself, which the loop
  // overwrites and the test has to restore.
  const std::string kept = QXApplicationControl::CompanionInstallPage();
  struct Case {
    const char* name;
    std::string page;
    bool opened;
  };
  // Both the built-in page and a plain http page must open, while a file address must leave the
  // list of opened addresses as it was.
  const Case kCases[] = {
      {"the built-in page", kept, true},
      {"a deployment's own http page", server_.FileUrl("jq_install.html"), true},
      {"not a web page", "file:///etc/passwd", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXApplicationControl::CompanionInstallPage() = c.page;
    const size_t before = app.openedURLs().size();
    home->gotoJQ();
    // Fatal on a mismatch, because the next line reads the last opened address and would otherwise
    // look at an older one.
    ASSERT_EQ(before + (c.opened ? 1 : 0), app.openedURLs().size());
    if (c.opened) EXPECT_EQ(c.page, app.openedURLs().back());
  }
  QXApplicationControl::CompanionInstallPage() = kept;
  const std::string& scheme = QXApplicationControl::CompanionScheme();
  // The scheme is registered by its bare name, so everything from the colon on is cut off. This
  // must come after the loop: once the companion counts as installed, the shortcut opens it and no
  // longer the install page.
  app.allowURLScheme(scheme.substr(0, scheme.find(':')));
  home->gotoJQ();
  EXPECT_EQ(scheme, app.openedURLs().back());
}

TEST(HomeTabBadge, UnreadTexts) {
  struct Case { int unread; const char* text; };
  // 99 is the last number written out and 100 the first to become "99+". A negative count is shown
  // as "0".
  const Case kCases[] = {{0, "0"}, {99, "99"}, {100, "99+"}, {-1, "0"}, {7, "7"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.unread);
    EXPECT_EQ(c.text, QXGetRecommendControl::BadgeText(c.unread));
  }
}

}  // namespace
