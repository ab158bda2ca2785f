// The content lists against the loopback server: the position and mark lists' requests, the
// banner row, paging, result codes, mixed rows in their own cells, the mark button, search
// colouring, and swipe delete over the favourites.
#include "iphone/Classes/QXItemView.h"

#include <sqlite3.h>

#include "iphone/Classes/QXClassTableViewCell.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "iphone/Classes/QXMarkView.h"
#include "iphone/Classes/QXMarkViewController.h"
#include "iphone/Classes/QXNewsCell.h"
#include "iphone/Classes/QXPositionCourseControl.h"
#include "iphone/Classes/QXPositionCourseView.h"
#include "iphone/Classes/QXTableView.h"
#include "tests/iphone/Classes/highlightruns.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using liststest::L;
using liststest::Rec;
using qx::ui::IndexPath;
using qx::ui::UITestDriver;

// Joins the records' XML with no wrapper around it, so the result can follow a Banner() in the
// body handed to Page(). An empty vector gives an empty string.
std::string Items(const std::vector<Rec>& recs) {
  std::string out;
  for (const Rec& r : recs) out += r.Xml();
  return out;
}

// Ids are the prefix plus a running number, so Courses("p", 3) gives p0, p1 and p2. A different
// prefix for a later page keeps its ids apart from those of the first, although the titles repeat.
// The extra attributes go into every record alike.
std::vector<Rec> Courses(const std::string& prefix, int n, const std::string& extra = "") {
  std::vector<Rec> out;
  for (int i = 0; i < n; ++i) out.push_back({prefix + std::to_string(i), "course", "Course " + std::to_string(i), "0", "", extra});
  return out;
}

// However many items it holds, the element stands for one row of the list: Banner(2) carries b0
// and b1, and the tests count a single row for it, ahead of the records.
std::string Banner(int n) {
  std::string out = "<largeimage>";
  for (int i = 0; i < n; ++i)
    out += "<item id=\"b" + std::to_string(i) + "\" model=\"0\" flag=\"course\" title=\"Banner\"/>";
  return out + "</largeimage>";
}

class ListTest : public liststest::ListsTest {
 protected:
  // Pushes the position list and waits for its first answer.
  QXPositionCourseView* OpenPosition(const std::string& reply) {
    // Queued before the screen is made, so the answer is in place whenever the first request
    // arrives.
    server_.QueueReply("214", reply);
    position_ = qx::ui::ViewController::make<QXPositionCourseControl>();
    nav_->pushViewController(position_, false);
    Settle();
    QXPositionCourseView* v = position_->controlview.get();
    // An EXPECT, because gtest's ASSERT macros return without a value and this helper has to hand
    // back the view. A wait that runs out is recorded and the test goes on.
    EXPECT_TRUE(Answered(v, 1));
    return v;
  }
  // Both halves are needed: an idle handler alone is also seen before the request has started, and
  // a request count alone is reached while the answer is still being worked on. The count runs
  // over the server's requests so far, so a second page is awaited with 2.
  bool Answered(QXItemView* v, size_t requests) {
    return Wait([&] {
      return server_.RequestCount() >= requests && v->Contenthandler() && !v->Contenthandler()->IsRunning();
    });
  }
  // Scrolls and lays out first, so that a row outside the visible part has a cell to return. Cells
  // are reused while the list scrolls, so finish with one cell before asking for a row far away.
  static qx::ui::TableViewCell* Cell(QXItemView* v, int row) {
    v->tableviewlist()->scrollToRowAtIndexPath(IndexPath(0, row), qx::ui::TableViewScrollPosition::Top, false);
    v->tableviewlist()->layoutIfNeeded();
    return v->tableviewlist()->cellForRowAtIndexPath(IndexPath(0, row));
  }
  // Puts the question to the view's own table method, so it needs neither scrolling nor a cell for
  // the row.
  static double Height(QXItemView* v, int row) { return v->heightForRowAtIndexPath(*v->tableviewlist(), IndexPath(0, row)); }

  std::shared_ptr<QXPositionCourseControl> position_;
};

TEST_F(ListTest, PositionListAsksItsCommandAndShowsABanner) {
  QXPositionCourseView* v = OpenPosition(Page(214, 3, 1, Banner(2) + Items(Courses("p", 3))));
  EXPECT_EQ(L("positioncourse"), position_->title());
  EXPECT_EQ("214", server_.LastRequest().Command());
  EXPECT_EQ(position_->GetContenthandler(), v->Contenthandler());
  ASSERT_EQ(4, v->tableviewlist()->numberOfRowsInSection(0));  // banner + 3, no more pages
  // Two fifths of a 320-point width is 128.
  EXPECT_DOUBLE_EQ(128, Height(v, 0));
  ASSERT_NE(nullptr, v->headCell());
  // The two banner items are pages inside the head cell and not rows, which is why the list above
  // has four rows and not five.
  EXPECT_EQ(2, v->headCell()->totalPages());
  EXPECT_STREQ("QXClassTableViewCell", Cell(v, 1)->className());
  EXPECT_EQ("", Notice());
}

TEST_F(ListTest, PadBannerIsTwoFifthsOfItsWidth) {
  // Has to come before OpenPosition(), so that the screen and its list are built at tablet size.
  qx::ui::Screen::useTablet();
  QXPositionCourseView* v = OpenPosition(Page(214, 1, 1, Banner(1) + Items(Courses("p", 1))));
  // Two fifths of 1024 is 409.6; the expected height is its whole part.
  EXPECT_DOUBLE_EQ(409, Height(v, 0));
}

TEST_F(ListTest, MarkListAsksForItsMark) {
  server_.QueueReply("216", Page(216, 1, 1, Items(Courses("m", 1))));
  auto marks = qx::ui::ViewController::make<QXMarkViewController>();
  marks->setTitle("精品");
  // Set before the push, because the first request already has to carry the mark; it comes back
  // below as the categoryid parameter.
  marks->setMarkID("33");
  nav_->pushViewController(marks, false);
  Settle();
  ASSERT_TRUE(Answered(marks->markview.get(), 1));
  EXPECT_EQ("216", server_.LastRequest().Command());
  EXPECT_EQ("33", server_.LastRequest().Param("categoryid"));
  EXPECT_EQ(1, marks->markview->tableviewlist()->numberOfRowsInSection(0));
}

TEST_F(ListTest, LoadMoreAsksForTheSecondPage) {
  // The total is 60 and this page brings 30, so the list knows of more and adds one load-more row:
  // 30 + 1 = 31 rows, with the extra one at index 30.
  QXPositionCourseView* v = OpenPosition(Page(214, 60, 1, Items(Courses("p", 30))));
  EXPECT_TRUE(v->HasMore());
  EXPECT_EQ(31, v->tableviewlist()->numberOfRowsInSection(0));
  EXPECT_DOUBLE_EQ(QXItemView::kLoadMoreHeight, Height(v, 30));
  // The second page uses the prefix q, so its ids differ from p0 to p29. With 60 of 60 items
  // present the load-more row goes, which leaves 60 rows and not 61.
  server_.QueueReply("214", Page(214, 60, 2, Items(Courses("q", 30))));
  ASSERT_TRUE(v->RefreshMore());
  // Two, because the request for the first page is still in the server's count.
  ASSERT_TRUE(Answered(v, 2));
  EXPECT_EQ("2", server_.LastRequest().Param("pageno"));
  EXPECT_FALSE(v->HasMore());
  EXPECT_EQ(60, v->tableviewlist()->numberOfRowsInSection(0));
  // A refused call returns false. The earlier call returned true because 30 items were still
  // outstanding.
  EXPECT_FALSE(v->RefreshMore()) << "no further page";
}

TEST_F(ListTest, ResultCodesShowTheirTexts) {
  struct Case {
    const char* name;
    std::string reply;  // "none": no network; "silence": the server never answers
    const char* key;    // nullptr: no notice
  };
  // Covers an answer that is empty but valid, one with the error code -1, and two failures below
  // the protocol. The empty list is not an error, so it alone expects no notice.
  const Case kCases[] = {
      {"empty reply", Page(214, 0, 1, ""), nullptr},
      {"server error", Page(214, 0, 1, "", -1), "unknownerror"},
      {"no network", "none", "netdisconnect"},
      {"time-out", "silence", "nettimeout"},
  };
  // Half a second keeps the silence case short: its request ends by running into this limit, since
  // the server sends nothing.
  QXNetConnMgr::Instance()->SetTimeout(0.5);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Set up before the screen is made, as the request follows from showing it. A failure is armed
    // on the network status or on the server; other replies are queued as they stand.
    if (c.reply == "none") qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kNone);
    else if (c.reply == "silence") server_.FailNext(qx::test::Fault::Silence());
    else server_.QueueReply("214", c.reply);
    auto screen = qx::ui::ViewController::make<QXPositionCourseControl>();
    nav_->pushViewController(screen, false);
    Settle();
    QXPositionCourseView* v = screen->controlview.get();
    // Answered() would not fit here: it also waits for a number of requests at the server, and the
    // offline case need not produce one.
    ASSERT_TRUE(Wait([&] { return v->Contenthandler() && !v->Contenthandler()->IsRunning(); }));
    Settle();
    // No rows at all, so neither a banner nor a load-more row is left standing after a failure.
    EXPECT_EQ(0, v->tableviewlist()->numberOfRowsInSection(0));
    EXPECT_EQ(c.key ? L(c.key) : "", Notice());
    // Clears up for the next case: the screen goes, a held request is let go and the network is
    // back on Wi-Fi. Without the last step the time-out case, which follows the offline one, would
    // still run without a network.
    nav_->popToRootViewController(false);
    UITestDriver::advance(2);
    server_.ReleaseSilent();
    qx::Reachability::SetStatusForTesting(qx::NetworkStatus::kWiFi);
  }
}

TEST_F(ListTest, MixedRowsGetTheirOwnCells) {
  std::vector<Rec> recs;
  // Repeats a pattern of three: items 0, 3, 6 and 9 are news, 1, 4, 7 and 10 courses with model
  // "0", and 2, 5, 8 and 11 courses with model "1". Neighbouring rows therefore need different
  // cells.
  for (int i = 0; i < 12; ++i) {
    if (i % 3 == 0) recs.push_back({"n" + std::to_string(i), "news", "News", "0", "text/html", "brief=\"b\""});
    else recs.push_back({"c" + std::to_string(i), "course", "Course", i % 3 == 1 ? "0" : "1", "text/html",
                         "description=\"d\" setid=\"s1\""});
  }
  QXPositionCourseView* v = OpenPosition(Page(214, 12, 1, Banner(1) + Items(recs)));
  ASSERT_EQ(13, v->tableviewlist()->numberOfRowsInSection(0));
  // Down and back up again, so cells of both kinds are reused.
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 0; k < 12; ++k) {
      // The second pass walks backwards, from item 11 at k = 0 to item 0 at k = 11.
      int i = pass == 0 ? k : 11 - k;
      SCOPED_TRACE("item " + std::to_string(i));
      // One is added because the banner takes row 0, so item 0 sits in row 1.
      qx::ui::TableViewCell* cell = Cell(v, i + 1);
      ASSERT_NE(nullptr, cell);
      // Both course models share one cell class; the flag decides the class here, not the model.
      EXPECT_STREQ(i % 3 == 0 ? "QXNewsCell" : "QXClassTableViewCell", cell->className());
      if (i % 3 == 0) {
        EXPECT_DOUBLE_EQ(80, Height(v, i + 1));
      }
    }
  }
}

TEST_F(ListTest, ButtonsOfARowActOnItsItem) {
  std::vector<Rec> recs = Courses("c", 3);
  // Gives c1 a mark with its text, which its row then offers as a button. With the banner in row
  // 0, the records c0, c1 and w2 are rows 1, 2 and 3.
  recs[1].extra = "markid=\"12\" markcontent=\"热点\"";
  // A courseware record: its own id is w2, but its setid names the course c9. Two different ids
  // make it visible which of them is asked for later.
  recs[2] = {"w2", "course", "Ware", "1", "text/html", "setid=\"c9\""};
  QXPositionCourseView* v = OpenPosition(Page(214, 3, 1, Banner(1) + Items(recs)));
  ASSERT_EQ(4, v->tableviewlist()->numberOfRowsInSection(0));

  auto* marked = dynamic_cast<QXClassTableViewCell*>(Cell(v, 2));
  ASSERT_NE(nullptr, marked);
  EXPECT_FALSE(marked->btnproject->isHidden());
  // Sends the button's action directly, so the result does not depend on where the button lies in
  // the row.
  marked->btnproject->sendActions(qx::ui::TouchUpInside);
  UITestDriver::advance(1);
  auto* marks = dynamic_cast<QXMarkViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, marks);
  EXPECT_EQ("热点", marks->title());
  // The mark screen gets both its title and its id from the tapped record, not from the list's
  // screen.
  EXPECT_EQ("12", marks->MarkID());
  // Opening a mark must not leave the list waiting for a reload when the user comes back.
  EXPECT_FALSE(v->willRefreshList());
  // Back to the list before the next row is used, so that the following check of the top screen
  // cannot find the mark screen.
  nav_->popViewController(false);
  UITestDriver::advance(1);

  auto* card = dynamic_cast<QXClassTableViewCell*>(Cell(v, 1));
  ASSERT_NE(nullptr, card);
  card->subtitleView->sendActions(qx::ui::TouchUpInside);
  UITestDriver::advance(1);
  auto* detail = dynamic_cast<QXCourseDetailControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, detail);
  // Each detail screen asks for its course by id; the reply then fills its record.
  auto asked = [this] {
    // Overwritten by each matching request, so the last one wins. The second detail screen's id
    // can be read without clearing the first, and an empty string means that no detail was asked
    // for.
    std::string id;
    for (const auto& r : server_.Requests())
      if (r.Command() == "215") id = r.Param("id");
    return id;
  };
  // A plain course is asked for by its own id.
  EXPECT_EQ("c0", asked());
  nav_->popViewController(false);
  UITestDriver::advance(1);

  auto* ware = dynamic_cast<QXClassTableViewCell*>(Cell(v, 3));
  ASSERT_NE(nullptr, ware);
  ware->seriesView->sendActions(qx::ui::TouchUpInside);
  UITestDriver::advance(1);
  detail = dynamic_cast<QXCourseDetailControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, detail);
  EXPECT_EQ("c9", asked()) << "the courseware's course";
}

TEST_F(ListTest, MarkListButtonsOpenNothing) {
  // The record carries the mark the screen itself is showing, 5, so opening it would only stack
  // the same list on top of itself.
  server_.QueueReply("216", Page(216, 1, 1, Items({{"m0", "course", "T", "0", "", "markid=\"5\" markcontent=\"精品\""}})));
  auto marks = qx::ui::ViewController::make<QXMarkViewController>();
  marks->setMarkID("5");
  nav_->pushViewController(marks, false);
  Settle();
  ASSERT_TRUE(Answered(marks->markview.get(), 1));
  // No banner in this reply, so the record is row 0.
  auto* cell = dynamic_cast<QXClassTableViewCell*>(Cell(marks->markview.get(), 0));
  ASSERT_NE(nullptr, cell);
  cell->btnproject->sendActions(qx::ui::TouchUpInside);
  UITestDriver::advance(1);
  EXPECT_EQ(marks.get(), nav_->topViewController());
}

TEST_F(ListTest, SearchModeColoursEveryOccurrenceOfTheKey) {
  // The spellings differ in case on purpose. The course title holds the key three times, its
  // description once and the news title once, which gives the 3, 1 and 1 expected in search mode.
  std::vector<Rec> recs = {{"c0", "course", "Java and JAVA and java", "0", "", "description=\"learn jAvA\""},
                           {"n0", "news", "java news", "0", "", "brief=\"JAVA\""}};
  QXPositionCourseView* v = OpenPosition(Page(214, 2, 1, Items(recs)));
  const qx::ui::Color orange = qx::ui::Color::rgb255(255, 120, 0);
  struct Case {
    const char* name;
    bool search;
    size_t titleRuns, subtitleRuns, newsRuns;
  };
  // The search case runs first, so the plain case also shows that colouring from an earlier fill
  // does not stay behind.
  const Case kCases[] = {{"search mode", true, 3, 1, 1}, {"plain list", false, 0, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    v->setIsSearchMode(c.search);
    // The screen's title is the search key here. It stays "java" in the plain case too, so it is
    // the mode that turns the colouring off and not a missing key.
    position_->setTitle("java");
    // Mode and title have to be set before the reload, since the cells take their coloured text
    // when they are filled.
    v->tableviewlist()->reloadData();
    auto* course = dynamic_cast<QXClassTableViewCell*>(Cell(v, 0));
    auto* news = dynamic_cast<QXNewsCell*>(Cell(v, 1));
    ASSERT_NE(nullptr, course);
    ASSERT_NE(nullptr, news);
    // Counts stretches of orange text and not characters, so three separate hits in one title give
    // 3.
    EXPECT_EQ(c.titleRuns, ColourRuns(course->lbltitle->attriString(), orange).size());
    EXPECT_EQ(c.subtitleRuns, ColourRuns(course->lbsubtitle->attriString(), orange).size());
    EXPECT_EQ(c.newsRuns, ColourRuns(news->lbltitle->attriString(), orange).size());
  }
}

// A list over the favourites, as the favourites screen will hold it.
class FavouritesList : public QXItemView {
 public:
  // Both settings are needed for deleting: the favourites as the content and the delete switch.
  // DeleteIsOfferedOnlyOverTheFavourites sets the switch over other content and gets nothing.
  FavouritesList() : QXItemView(qx::ui::Rect(0, 0, 320, 500), false) {
    setContenthandler(QXFavorites::GetInstance());
    setHasDelete(true);
  }
};

TEST_F(ListTest, SwipeDeleteRemovesTheTappedFavourite) {
  QXFavorites* fav = QXFavorites::GetInstance();
  // A load that fails is accepted as long as the list is empty, so the three records added next
  // are what the row count of 3 stands for.
  ASSERT_TRUE(fav->LoadFromDB() || fav->GetItemCount() == 0);
  for (int i = 0; i < 3; ++i) {
    TClassItem c;
    std::snprintf(c.id, sizeof c.id, "f%d", i);
    std::strcpy(c.flag, "course");
    std::strcpy(c.title, "Fav");
    ASSERT_EQ(1, fav->AddFavorite(c));
  }
  auto list = qx::ui::View::make<FavouritesList>();
  host_->view()->addSubview(list);
  list->GetBrowserList();
  qx::ui::TableView& tv = *list->tableviewlist();
  ASSERT_EQ(3, tv.numberOfRowsInSection(0));
  EXPECT_EQ(L("delete"), list->titleForDeleteConfirmationButton(tv, IndexPath(0, 1)));
  EXPECT_TRUE(list->canEditRowAtIndexPath(tv, IndexPath(0, 1)));
  // Stands in for the swipe and the tap on its button: the table would make this call once the
  // user confirms.
  list->commitEditingStyle(tv, qx::ui::TableViewCellEditingStyle::Delete, IndexPath(0, 1));
  EXPECT_EQ(2, tv.numberOfRowsInSection(0));
  // Reads the remaining items through the list, which shows that the middle one went and that the
  // others kept their order, where a count of 2 alone would not.
  std::vector<std::string> left;
  for (int i = 0; i < fav->GetItemCount(); ++i) {
    auto item = list->CopyItem(i);
    ASSERT_NE(nullptr, item);
    left.push_back(item->id);
  }
  EXPECT_EQ((std::vector<std::string>{"f0", "f2"}), left);
  // The row is gone from the user's database too.
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT count(*) FROM favorites WHERE id = 'f1'", -1, &st, nullptr));
  ASSERT_EQ(SQLITE_ROW, sqlite3_step(st));
  // count(*) returns one row even when nothing matches, so the step above succeeds and the value
  // in that row is what proves the deletion.
  EXPECT_EQ(0, sqlite3_column_int(st, 0));
  // A prepared statement has to be finalized, or it holds on to the connection and a later
  // sqlite3_close reports the database as busy.
  sqlite3_finalize(st);
  // The host view holds the list as well, so it is taken out here and does not outlast the test in
  // the view tree.
  list->removeFromSuperview();
}

TEST_F(ListTest, DeleteIsOfferedOnlyOverTheFavourites) {
  QXPositionCourseView* v = OpenPosition(Page(214, 2, 1, Banner(1) + Items(Courses("p", 2))));
  // The switch is on although the content is the position list, so whatever refuses the deletion
  // has to be the kind of content.
  v->setHasDelete(true);
  qx::ui::TableView& tv = *v->tableviewlist();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(qx::ui::TableViewCellEditingStyle::None, v->editingStyleForRowAtIndexPath(tv, IndexPath(0, row)));
    // Called although the style is None, because the deletion itself has to refuse as well. Rows 0
    // to 2 are the banner and both courses, and the handler still has its two items afterwards.
    v->commitEditingStyle(tv, qx::ui::TableViewCellEditingStyle::Delete, IndexPath(0, row));
  }
  EXPECT_EQ(2, v->Contenthandler()->GetItemCount());
}

}  // namespace
