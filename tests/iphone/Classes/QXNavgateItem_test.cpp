// The item router against the loopback server: which screen each kind of record opens, what
// it hands that screen, the offline rule for media and the refusals.
#include "iphone/Classes/QXNavgateItem.h"

#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using qx::ui::UITestDriver;

// Each test puts one record through a new router on host_ and judges the result by what lies on
// top of nav_ and by pushes_, the log of pushes. Tests that go through a table call Back after
// each row, so every row starts from the host screen.
class RouterTest : public liststest::ListsTest {
 protected:
  // Routes the record and answers the screen on top afterwards (the host when none opened).
  qx::ui::ViewController* Route(const TBrowserItem* item, bool push = false) {
    QXNavgateItem router;
    router.bIsPush = push;
    router.NavgateItem(host_.get(), item);
    // RefusalsShowTheirTexts reads the notice after this call, so the step has to stay shorter
    // than the notice's second as well as longer than the slide.
    UITestDriver::advance(0.6);  // the slide ends; a notice stays up for a second
    return nav_->topViewController();
  }
  // Clearing the log comes last, so the next row starts with an empty one and can expect exactly
  // one entry.
  void Back() {
    nav_->popToRootViewController(false);
    UITestDriver::advance(2);  // the notice goes too
    PlayerLoopQuit();
    Settle();
    pushes_.animatedPushes.clear();
  }
  // Routes a record expecting a modal alert; answers its title.
  std::string RouteToAlert(const TBrowserItem& item) {
    std::string title;
    // The task is queued before the router runs, because the text can only be read while the alert
    // is up. The scripted answer 0 then closes the alert and lets NavgateItem return. If no alert
    // is visible when the task runs, the title stays empty.
    qx::RunLoop::Main().Post([&] {
      auto shown = qx::ui::ModalChoiceView::visible();
      if (!shown.empty()) title = shown.back()->displayText();
    });
    qx::ui::ScriptNextAlertAnswer(0);
    QXNavgateItem router;
    router.NavgateItem(host_.get(), &item);
    return title;
  }
  // The id "w1" and the course id "c9" differ on purpose: the tests can then tell which of the two
  // reached a screen's classid and which its coursewareid.
  static TCoursewareItem Ware(int model, const char* flag, const char* type) {
    TCoursewareItem w;
    std::strcpy(w.id, "w1");
    std::strcpy(w.setid, "c9");
    std::strcpy(w.title, "Ware");
    std::strcpy(w.url, "http://127.0.0.1:1/page.html");
    std::strncpy(w.flag, flag, sizeof w.flag - 1);
    std::strncpy(w.type, type, sizeof w.type - 1);
    w.model = model;
    return w;
  }
};

TEST_F(RouterTest, NothingOpensForANullRecordOrAnEmptyFlag) {
  EXPECT_EQ(host_.get(), Route(nullptr));
  // Model 1 with "text/html" opens a page as soon as the flag is filled, as the "courseware page"
  // row of the next test shows, so the empty flag alone stops it here.
  TCoursewareItem w = Ware(1, "", "text/html");
  EXPECT_EQ(host_.get(), Route(&w));
  EXPECT_EQ("", Notice());
  EXPECT_TRUE(pushes_.animatedPushes.empty());
}

TEST_F(RouterTest, EachKindOpensItsScreen) {
  struct Case {
    const char* name;
    int model;
    const char* flag;
    const char* type;
    bool course;  // a course record rather than a courseware
    const char* screen;
    const char* classid;
    const char* coursewareid;
  };
  // The ids show how a page is addressed. News passes its own id as classid ("w1", ""), a
  // courseware passes its course and itself ("c9", "w1"), and a course record shown as a page has
  // only the second ("", "w1").
  const Case kCases[] = {
      {"course of any type", 0, "course", "video/3mv", true, "QXCourseDetailControl", "", ""},
      {"course without type", 0, "course", "", true, "QXCourseDetailControl", "", ""},
      {"news page", 0, "news", "text/html", true, "QXNewsInfoControl", "w1", ""},
      {"courseware page", 1, "course", "text/html", false, "QXNewsInfoControl", "c9", "w1"},
      {"wml page", 2, "kb", "text/vnd.wap.wml", false, "QXNewsInfoControl", "c9", "w1"},
      {"course record as a page: no course of its own", 0, "kb", "text/html", true, "QXNewsInfoControl", "", "w1"},
      {"video online", 1, "course", "video/3mv", false, "QXPlayerControl", "c9", ""},
      {"audio online", 1, "course", "audio/aac", false, "QXPlayerControl", "c9", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TCoursewareItem w = Ware(c.model, c.flag, c.type);
    TClassItem course;
    // Assigning through the base type gives a TClassItem with the fields common to both kinds; no
    // course row expects "c9" on its page.
    course = static_cast<const TBrowserItem&>(w);
    const TBrowserItem* item = c.course ? static_cast<const TBrowserItem*>(&course) : &w;
    qx::ui::ViewController* top = Route(item);
    ASSERT_NE(host_.get(), top);
    EXPECT_STREQ(c.screen, top->className());
    ASSERT_EQ(1u, pushes_.animatedPushes.size());
    // The router's bIsPush is false here, which gives an animated push; with true the push is not
    // animated, as the next test checks.
    EXPECT_TRUE(pushes_.animatedPushes[0]);
    EXPECT_TRUE(top->hidesBottomBarWhenPushed());
    if (auto* page = dynamic_cast<QXNewsInfoControl*>(top)) {
      EXPECT_EQ(c.classid, page->classid);
      EXPECT_EQ(c.coursewareid, page->coursewareid);
      EXPECT_EQ(c.flag, page->sflag);
      EXPECT_EQ(w.url, page->url);
      EXPECT_EQ("", page->title());
      EXPECT_EQ(qx::ui::Color::whiteColor(), top->view()->backgroundColor());
    } else if (dynamic_cast<QXCourseDetailControl*>(top)) {
      // Asked for by its id; the reply then fills the screen's record.
      std::string asked;
      // With no request for 215 the string stays empty and the comparison below fails.
      for (const auto& r : server_.Requests())
        if (r.Command() == "215") asked = r.Param("id");
      EXPECT_EQ("w1", asked);
      EXPECT_EQ(qx::ui::Color::whiteColor(), top->view()->backgroundColor());
    } else if (auto* player = dynamic_cast<QXPlayerControl*>(top)) {
      EXPECT_EQ("Ware", player->title());
    }
    Back();
  }
}

TEST_F(RouterTest, APushingRouterPushesAtOnceAndPassesItOn) {
  TCoursewareItem w = Ware(0, "course", "");
  TClassItem course;
  course = static_cast<const TBrowserItem&>(w);
  auto* top = dynamic_cast<QXViewController*>(Route(&course, true));
  ASSERT_NE(nullptr, top);
  EXPECT_TRUE(top->bIsPush);
  // Comparing the whole log checks two things at once: there was one push, and it was not
  // animated.
  EXPECT_EQ(std::vector<bool>{false}, pushes_.animatedPushes);
}

TEST_F(RouterTest, RefusalsShowTheirTexts) {
  struct Case {
    const char* name;
    const char* type;
    const char* key;
  };
  // Types are matched with their case: "text/html" opens a page while "Text/HTML" is refused. An
  // empty type is refused for a courseware, though a course record without one opens its detail
  // screen.
  const Case kCases[] = {
      {"flash", "application/x-shockwave-flash", "notflash"},
      {"case differs", "Text/HTML", "nottype"},
      {"unknown", "video/mp4", "nottype"},
      {"empty", "", "nottype"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TCoursewareItem w = Ware(1, "course", c.type);
    EXPECT_EQ(host_.get(), Route(&w));
    // Without this check a key that has no text would equal an empty notice, and the row would
    // pass with nothing shown.
    EXPECT_FALSE(L(c.key).empty());
    EXPECT_EQ(L(c.key), Notice());
    Back();
  }
}

TEST_F(RouterTest, OfflineMediaOpensOnlyWhenDownloaded) {
  // The setting lives in the shared QXGlobal object, so it holds for both records below. The same
  // video record opens the player when online.
  QXGlobal::TheOne()->SetOffline(1);
  TCoursewareItem w = Ware(1, "course", "video/3mv");
  EXPECT_EQ(L("videonotdownload"), RouteToAlert(w));
  EXPECT_EQ(host_.get(), nav_->topViewController());
  // Web pages have no offline rule.
  TCoursewareItem page = Ware(1, "course", "text/html");
  EXPECT_STREQ("QXNewsInfoControl", Route(&page)->className());
}

}  // namespace
