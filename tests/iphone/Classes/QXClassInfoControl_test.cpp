// The course information view against the loopback server: the header, tabs and rows a
// course reply fills, the content height, tab taps, rows opening their coursewares by type,
// the mark, favourites written to and removed from the device, the download queue, and the
// record handed to the comment screen outliving the view's own.
#include "iphone/Classes/QXClassInfoControl.h"

#include "iphone/Classes/QXClassInfoCell.h"
#include "iphone/Classes/QXInfoCommentControl.h"
#include "iphone/Classes/QXMarkViewController.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "tests/iphone/Classes/coursetest.h"

namespace {

using coursetest::WareRec;
using liststest::L;
using qx::ui::UITestDriver;

// The fixture adds nothing of its own. The server, the navigation stack and the helpers used below
// (Course, Wares, Open, Settle, Notice) come from the base, and the separate name just groups
// these cases.
class ClassInfoTest : public coursetest::CourseTest {};

// The cases share one server, so a case sets the reply to command 215 before it opens the screen
// and pops that screen at its end. Without the pop the next Open would stack a second course
// screen on top of the last one.
TEST_F(ClassInfoTest, AReplyFillsTheHeaderTabsAndRows) {
  struct Case {
    const char* name;
    const char* credit;
    int wares;
    bool creditShown;
  };
  const Case kCases[] = {
      {"credit 2, three rows", "2", 3, true},
      {"credit 0 hidden", "0", 1, false},
      {"empty credit hidden", "", 12, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("215", Course("id=\"k1\" title=\"领导力\" vc=\"37\" pv=\"5\" credit=\"" + std::string(c.credit) +
                                       "\" description=\"课程简介\"",
                                   Wares(c.wares)));
    auto s = Open();
    QXClassInfoControl* v = s->curview.get();
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(server_.LastRequest().Param("no"), "215");
    EXPECT_EQ(v->lbclassName->text(), "领导力");
    EXPECT_EQ(v->lblview->text(), "37");
    EXPECT_EQ(v->lbllike->text(), "5");
    // The credit text is filled even when the label is hidden. With credit "0" the label still
    // holds "0", and only isHidden, on both the figure and its caption, keeps it off the screen.
    EXPECT_EQ(v->lblcredit->text(), c.credit);
    EXPECT_EQ(!v->lblcredit->isHidden(), c.creditShown);
    EXPECT_EQ(!v->lblcredittl->isHidden(), c.creditShown);
    EXPECT_EQ(v->introductionView->text(), "课程简介");
    EXPECT_EQ(v->firbtn->titleForState(qx::ui::StateNormal), "课件");
    EXPECT_EQ(v->thrbtn->titleForState(qx::ui::StateNormal), "简介");
    ASSERT_EQ(v->TableViewList->numberOfRowsInSection(0), c.wares);
    EXPECT_EQ(v->TableViewList->rectForRowAtIndexPath(qx::ui::IndexPath(0, 0)).height(), 60);
    // Row and list heights below are fixed sums, but where the list starts depends on the header,
    // so it is read from the laid-out view rather than written as a number.
    const double listTop = v->TableViewList->frame().y();
    // The list is as tall as all its rows, 12 rows giving 720, so it has nothing of its own to
    // scroll and the outer scroll view does the moving.
    EXPECT_EQ(v->TableViewList->frame().height(), c.wares * 60);
    // The content never gets shorter than the visible area. With one row the second term is
    // listTop + 104; with twelve it is listTop + 764. The larger of that and the bounds height
    // wins, so a short course still fills the screen.
    EXPECT_EQ(v->scrollView->contentSize().height,
              std::max(v->scrollView->bounds().height(), listTop + c.wares * 60 + 44));
    auto* cell = dynamic_cast<QXClassInfoCell*>(v->TableViewList->cellForRowAtIndexPath(qx::ui::IndexPath(0, 0)));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(cell->className_->text(), "第1讲");
    nav_->popViewController(false);
    Settle();
  }
}

// The counters' frames are lower than a line of our font: their figures shrink into them
// rather than run under the tab strip just below.
TEST_F(ClassInfoTest, TheCountersFitTheirFrames) {
  // The two- and three-digit counts matter here: a single digit would fit a narrow frame at nearly
  // any size and would not show that the figures shrink.
  server_.SetReply("215", Course("id=\"k1\" title=\"领导力\" vc=\"128\" pv=\"16\" credit=\"2\"", Wares(1)));
  auto s = Open();
  QXClassInfoControl* v = s->curview.get();
  ASSERT_NE(nullptr, v);
  for (qx::ui::Label* l : {v->lblviewtl.get(), v->lblview.get(), v->lblcredittl.get(), v->lblcredit.get(),
                           v->lbllike.get()}) {
    SCOPED_TRACE(l->text());
    // effectiveFont is the font after shrinking, which is the one that has to fit. The 1e-9 only
    // absorbs floating-point rounding when the line height equals the frame height.
    EXPECT_LE(l->effectiveFont().lineHeight(), l->bounds().height() + 1e-9);
    // The height check alone would also pass for a text cut off at the side, so the layout is
    // asked as well whether anything was dropped.
    EXPECT_FALSE(l->layoutForBounds().truncated);
  }
  // The like count may reach up to 3 points into the separator's frame, because the visible line
  // is drawn lower inside that picture, as the next test measures.
  EXPECT_LE(v->lbllike->frame().y() + v->lbllike->effectiveFont().lineHeight(), v->lblsep->frame().y() + 3)
      << "the like count's line ends at the strip";
  nav_->popViewController(false);
  Settle();
}

// The separator's line is drawn a few points below the thumbnail and the counters' line,
// which end where the separator's picture begins: they do not touch it.
TEST_F(ClassInfoTest, TheHeaderKeepsClearOfTheSeparator) {
  server_.SetReply("215", Course("id=\"k1\" title=\"领导力\" vc=\"128\" pv=\"16\" credit=\"2\"", Wares(1)));
  auto s = Open();
  QXClassInfoControl* v = s->curview.get();
  ASSERT_NE(nullptr, v);
  qx::ui::ImagePtr sep = v->lblsep->image();
  ASSERT_TRUE(sep);
  // The middle column is scanned from the top for the first pixel with an alpha above 0.1, which
  // skips transparent rows and faint edges. The loop stops at the first hit, and -1 left over
  // means the picture has no visible line at all.
  int firstInk = -1;
  for (int y = 0; y < sep->pixelHeight() && firstInk < 0; ++y)
    if (sep->pixelAt(sep->pixelWidth() / 2, y).a() > 0.1) firstInk = y;
  ASSERT_GE(firstInk, 0);
  // This turns a pixel row into points. In a picture 20 pixels high and 10 points tall, ink at row
  // 8 lies 4 points below the frame's top. The sum assumes the picture is drawn at its natural
  // height from the top of the frame.
  const double line = v->lblsep->frame().y() + firstInk * sep->size().height / sep->pixelHeight();
  // Both pointers are cast to View because a braced list in a range-for needs one common element
  // type, and an image view and a label have different ones.
  for (qx::ui::View* above : {static_cast<qx::ui::View*>(v->sImage.get()), static_cast<qx::ui::View*>(v->lblview.get())})
    EXPECT_GE(line - above->frame().maxY(), 3) << "the separator's line touches what is above it";
  EXPECT_LE(v->lblsep->frame().maxY(), v->tabStrip->frame().y()) << "and stays above the tabs";
  nav_->popViewController(false);
  Settle();
}

TEST_F(ClassInfoTest, BeforeTheReplyTheViewShowsAnEmptyRecord) {
  // Silence holds the answer back, so the request stays open and the view can be read in the state
  // it has before any data arrives.
  server_.FailCommand("215", qx::test::Fault::Silence());
  TClassItem course;
  // Only the id and the flag are set. The title stays out of the record, which is why the class
  // name is expected to be empty until the server answers.
  std::strcpy(course.id, "k1");
  std::strcpy(course.flag, "course");
  auto s = qx::ui::ViewController::make<QXCourseDetailControl>();
  s->setInfo(&course);
  nav_->pushViewController(s, false);
  Settle();
  EXPECT_EQ(s->curview->lbclassName->text(), "");
  EXPECT_EQ(s->curview->lblview->text(), "0");
  EXPECT_EQ(s->curview->lbllike->text(), "0");
  EXPECT_NE(nullptr, tool::loadingView());
  // Download, comment and share stay disabled until the reply is there, while the favourite button
  // already works before it.
  EXPECT_FALSE(s->btndown->isEnabled());
  EXPECT_FALSE(s->btncomment->isEnabled());
  EXPECT_FALSE(s->btnshare->isEnabled());
  EXPECT_TRUE(s->btnfavorite->isEnabled());
  server_.ReleaseSilent();
}

TEST_F(ClassInfoTest, AFailedReplyKeepsTheViewAndSaysWhy) {
  server_.SetReply("215", Course("id=\"k1\" title=\"A\"", Wares(2)));
  auto s = Open();
  // The fault is set after Open, so the first load succeeds and its two rows are on screen when
  // the second request for the same view is dropped.
  server_.FailCommand("215", qx::test::Fault::Drop());
  s->curview->GetCourseList();
  // The handler going idle means the request has ended, not yet that the view has dealt with the
  // failure; Settle then lets that happen before the notice and the old content are read.
  ASSERT_TRUE(Wait([&] { return !s->curview->getCourseInfo()->IsRunning(); }));
  Settle();
  EXPECT_NE(Notice(), "");
  EXPECT_EQ(s->curview->lbclassName->text(), "A");
  EXPECT_EQ(s->curview->TableViewList->numberOfRowsInSection(0), 2);
}

TEST_F(ClassInfoTest, TabsMoveTheMarkerAndASecondTapDoesNothing) {
  server_.SetReply("215", Course("id=\"k1\" title=\"A\" description=\"简介文字\"", Wares(2)));
  auto s = Open();
  QXClassInfoControl* v = s->curview.get();
  const double half = v->bounds().width() / 2;
  struct Case {
    const char* name;
    qx::ui::Button* tap;
    int tag;
    double x;
    bool listShown;
  };
  // The cases run on one view and in this order. The second repeats the first tap and must find
  // everything as it was; the third goes back, so the marker ends on tag 0 for the check after the
  // loop.
  const Case kCases[] = {
      {"introduction", v->thrbtn.get(), 2, half, false},
      {"introduction again: nothing", v->thrbtn.get(), 2, half, false},
      {"coursewares", v->firbtn.get(), 0, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UITestDriver::tap(c.tap);
    // Half a second of virtual time passes before the marker's frame is read, so that a move still
    // under way does not give an x between 0 and half.
    UITestDriver::advance(0.5);
    EXPECT_EQ(v->selview->tag(), c.tag);
    EXPECT_EQ(v->selview->frame().x(), c.x);
    EXPECT_EQ(!v->TableViewList->isHidden(), c.listShown);
    EXPECT_EQ(!v->introductionView->isHidden(), !c.listShown);
    const qx::ui::Color red = qx::ui::Color::rgb255(200, 20, 46);
    EXPECT_EQ(v->firbtn->titleColorForState(qx::ui::StateNormal) == red, c.listShown);
    EXPECT_EQ(v->thrbtn->titleColorForState(qx::ui::StateNormal) == red, !c.listShown);
  }
  // Indexes outside the tabs are ignored. The last case left tag 0, and 3 and -1 must both leave
  // it there instead of moving the marker off the strip.
  for (int bad : {3, -1}) {
    v->onselect(bad);
    EXPECT_EQ(v->selview->tag(), 0);
  }
}

TEST_F(ClassInfoTest, ARowOpensItsCoursewareByType) {
  server_.SetReply("215", Course("id=\"k1\" title=\"A\"",
                                 {{"p1", "页面", "text/html", "url=\"http://127.0.0.1:1/p.html\""},
                                  {"f1", "动画", "application/x-shockwave-flash", ""},
                                  {"x1", "其他", "image/png", ""}}));
  auto s = Open();
  QXClassInfoControl* v = s->curview.get();
  struct Case {
    const char* name;
    int row;
    const char* screen;  // null: a notice instead
    const char* notice;
  };
  // The screen name only tells the two outcomes apart, null meaning a notice. The class itself is
  // checked by the dynamic_cast below, so changing the string alone changes no check.
  const Case kCases[] = {
      {"web page", 0, "QXNewsInfoControl", ""},
      {"flash refused", 1, nullptr, "notflash"},
      {"unknown type refused", 2, nullptr, "nottype"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* cell = dynamic_cast<QXClassInfoCell*>(v->TableViewList->cellForRowAtIndexPath(qx::ui::IndexPath(0, c.row)));
    ASSERT_NE(nullptr, cell);
    // The tap goes to the button inside the cell, not to the table's row selection, because that
    // button is what opens the courseware.
    UITestDriver::tap(cell->backgroundBtn.get());
    UITestDriver::advance(0.6);
    if (c.screen) {
      auto* page = dynamic_cast<QXNewsInfoControl*>(nav_->topViewController());
      ASSERT_NE(nullptr, page);
      // The page has to know both the course and the courseware it was opened from, so both ids
      // are checked on it.
      EXPECT_EQ(page->classid, "k1");
      EXPECT_EQ(page->coursewareid, "p1");
      nav_->popViewController(false);
      Settle();
    } else {
      EXPECT_EQ(nav_->topViewController(), s.get());
      EXPECT_EQ(Notice(), L(c.notice));
    }
    // Two seconds let the notice of this case go away, so that the next case cannot read it as its
    // own.
    UITestDriver::advance(2);
  }
}

TEST_F(ClassInfoTest, TheMarkShowsItsFirstCharacterAndOpensTheMarkList) {
  const std::string pic = Png("mark.png", qx::ui::Color::rgb255(200, 20, 46));
  struct Case {
    const char* name;
    std::string markid;
    bool shown;
  };
  // The mark needs an id that is a number other than zero. All four cases send the same content
  // and picture, so the id alone decides whether the button shows.
  const Case kCases[] = {
      {"mark 5", "5", true},
      {"mark 0 hidden", "0", false},
      {"empty mark hidden", "", false},
      {"not a number hidden", "x7", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("215", Course("id=\"k1\" title=\"A\" markid=\"" + c.markid +
                                       "\" markcontent=\"精品课程\" markpicurl=\"" + pic + "\"",
                                   Wares(1)));
    auto s = Open();
    QXClassInfoControl* v = s->curview.get();
    if (c.shown) {
      // The mark's picture is fetched apart from the course reply, so it has to be waited for. The
      // title is cut to the first character on the button, while the mark list opened by it gets
      // the whole content as its title.
      ASSERT_TRUE(Wait([&] { return v->btnMark->backgroundImageForState(qx::ui::StateNormal) != nullptr; }));
      EXPECT_EQ(v->btnMark->titleForState(qx::ui::StateNormal), "精");
      EXPECT_FALSE(v->btnMark->isHidden());
      UITestDriver::tap(v->btnMark.get());
      UITestDriver::advance(0.6);
      auto* marks = dynamic_cast<QXMarkViewController*>(nav_->topViewController());
      ASSERT_NE(nullptr, marks);
      EXPECT_EQ(marks->MarkID(), "5");
      EXPECT_EQ(marks->title(), "精品课程");
    } else {
      EXPECT_TRUE(v->btnMark->isHidden());
    }
    // A shown mark leaves two screens on the stack, the course and its mark list, and a hidden one
    // leaves a single screen. Popping to the root clears either.
    nav_->popToRootViewController(false);
    Settle();
  }
}

TEST_F(ClassInfoTest, FavouriteTogglingWritesAndRemovesTheRow) {
  server_.SetReply("215", Course("id=\"k1\" title=\"A\"", Wares(1)));
  auto s = Open();
  const std::string row = "SELECT flag, id FROM favorites WHERE id = 'k1'";
  struct Case {
    const char* name;
    const char* notice;
    size_t rows;
    const char* image;
  };
  // One screen is toggled three times, so the order counts: each case starts from the state the
  // last one left. The third shows that after a removal the course can be added again, with one
  // row and not two.
  const Case kCases[] = {
      {"added", "favoritesuccess", 1, "favorited_n"},
      {"removed", "removefavorite_success", 0, "favorite_n"},
      {"added again", "favoritesuccess", 1, "favorited_n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    UITestDriver::tap(s->btnfavorite.get());
    EXPECT_EQ(Notice(), L(c.notice));
    EXPECT_EQ(Rows(row).size(), c.rows);
    if (c.rows) {
      // Rows joins the columns of a record with a bar, so flag "course" and id "k1" read as
      // "course|k1".
      EXPECT_EQ(Rows(row)[0], "course|k1");
    }
    EXPECT_EQ(s->btnfavorite->imageForState(qx::ui::StateNormal), qx::ui::Image::named(c.image));
    UITestDriver::advance(2);
  }
}

TEST_F(ClassInfoTest, DownloadQueuesTheCourseOnlyWhenItAllowsIt) {
  struct Case {
    const char* name;
    const char* allow;
    const char* notice;
    int queued;
  };
  // The queue is a singleton that outlives the screens, so queued is a running total. The refused
  // case must come first: after the allowed one the count would already be 1.
  const Case kCases[] = {
      {"not allowed", "0", "cousenotsupportdownload", 0},
      {"allowed", "1", "havestartdownload", 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.SetReply("215", Course(std::string("id=\"k1\" title=\"A\" enabledownload=\"") + c.allow + "\"",
                                   {{"w1", "视频", "video/3mv", "zipurl=\"" + server_.FileUrl("none.3mv") + "\""}}));
    auto s = Open();
    EXPECT_EQ(s->btndown->isEnabled(), c.allow[0] == '1');
    // gotoDown is called directly because the button is disabled in the first case and a tap could
    // not reach the refusal. The method checks the course's permission itself.
    s->curview->gotoDown();
    EXPECT_EQ(Notice(), L(c.notice));
    EXPECT_EQ(QXCourseDownload::GetInstance()->GetItemCount(), c.queued);
    // Stop halts the downloading but leaves the entry in the queue, which is why GetItem(0) below
    // still finds the course after its screen is gone.
    QXCourseDownload::GetInstance()->Stop();
    nav_->popViewController(false);
    Settle();
    UITestDriver::advance(2);
  }
  QXCourseInfo queued;
  ASSERT_TRUE(QXCourseDownload::GetInstance()->GetItem(0, queued));
  EXPECT_STREQ(queued.ClassItem().id, "k1");
  EXPECT_EQ(queued.CoursewareCount(), 1);
}

TEST_F(ClassInfoTest, TheCommentScreenKeepsItsOwnRecordAcrossReplies) {
  // The comment button is enabled by enablecomment="1" in this reply; without it the tap below
  // would open nothing.
  server_.SetReply("215", Course("id=\"k1\" title=\"评论的课\" enablecomment=\"1\"", Wares(1)));
  server_.SetReply("240", Page(240, 0, 1, ""));
  auto s = Open();
  ASSERT_TRUE(s->btncomment->isEnabled());
  UITestDriver::tap(s->btncomment.get());
  UITestDriver::advance(0.6);
  auto* comments = dynamic_cast<QXInfoCommentControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, comments);
  EXPECT_EQ(comments->courseId(), "k1");
  EXPECT_EQ(comments->type(), "course");
  EXPECT_EQ(comments->title(), "评论的课");
  ASSERT_NE(nullptr, comments->browserItem());
  // A late reply rebuilds the view's record; the comment screen's stays readable.
  s->curview->GetCourseList();
  ASSERT_TRUE(Wait([&] { return !s->curview->getCourseInfo()->IsRunning(); }));
  Settle();
  // By now the view has rebuilt its record from the second reply. A pointer into the old one would
  // dangle here, so these reads show that the comment screen has a copy of its own.
  EXPECT_STREQ(comments->browserItem()->id, "k1");
  EXPECT_STREQ(comments->browserItem()->title, "评论的课");
}

}  // namespace
