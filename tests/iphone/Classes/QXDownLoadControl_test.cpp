// The download manager screen over the real queue and the loopback server's ranged files:
// the rows of courses and opened coursewares, start, pause and resume from where the file
// stopped, ticks, playing a complete courseware, deleting a course, and screens that stop,
// delete and close while progress flows (run under the sanitizers).
#include "iphone/Classes/QXDownLoadControl.h"

#include "iphone/Classes/QXDownLoadTableViewCell.h"
#include "iphone/Classes/QXPlayerControl.h"
#include "tests/iphone/Classes/coursetest.h"

namespace {

using liststest::L;
using qx::ui::UITestDriver;
using Row = QXDownLoadControl::Row;

// Fills the download queue either with stored entries, which start nothing, or with entries
// appended for a real transfer from the loopback server, then drives the screen over it. The queue
// is a singleton shared with the screen, so results are checked on both sides: rows and cells on
// one, status, files and the database on the other. Transfers are slowed by the server, which
// leaves time to stop, delete or close midway. Helper lookups go through the table again after a
// change, since rows and cells may be replaced.
struct WareSpec {
  const char* id;
  const char* type;
  // Becomes checkstatus and comes back as the row's "nflag": 0 not ticked, 1 ticked, 2 downloaded.
  int mark;
  bool decompressed;
  std::string url;
};

class DownloadScreenTest : public coursetest::CourseTest {
 protected:
  // Builds a queue entry for one course. In these tests status 0 is a course still to be
  // downloaded and 2 a complete one.
  static QXCourseInfo Entry(const char* id, int status, const std::vector<WareSpec>& wares) {
    TClassItem course;
    std::snprintf(course.id, sizeof course.id, "%s", id);
    std::strcpy(course.flag, "course");
    std::snprintf(course.title, sizeof course.title, "课程 %s", id);
    QXCourseInfo entry;
    entry = course;
    entry.SetStatus(status);
    for (const WareSpec& w : wares) {
      TCoursewareItem ware;
      std::snprintf(ware.id, sizeof ware.id, "%s", w.id);
      std::snprintf(ware.title, sizeof ware.title, "课件 %s", w.id);
      // Ties the courseware to its course, whose id was set above.
      std::snprintf(ware.setid, sizeof ware.setid, "%s", id);
      std::snprintf(ware.type, sizeof ware.type, "%s", w.type);
      std::snprintf(ware.downloadurl, sizeof ware.downloadurl, "%s", w.url.c_str());
      std::snprintf(ware.url, sizeof ware.url, "%s", w.url.c_str());
      // The local name is made from the id and ends in .3mv whatever the type, so ids must differ
      // between coursewares that are stored together.
      std::snprintf(ware.localfilepath, sizeof ware.localfilepath, "%s.3mv", w.id);
      ware.model = 1;
      ware.checkstatus = w.mark;
      ware.decompressed = w.decompressed;
      entry.AddCourseware(ware);
    }
    return entry;
  }
  /// Stores entries as a previous run left them and loads them: nothing starts.
  static void Stored(const std::vector<QXCourseInfo>& entries) {
    QXCourseDownload* d = QXCourseDownload::GetInstance();
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
    // whatever was loaded.
    ASSERT_NE(nullptr, db);
    ASSERT_TRUE(d->DoCreate(db));
    for (QXCourseInfo e : entries) ASSERT_TRUE(d->DoPutItem(nullptr, db, e));
    ASSERT_TRUE(d->LoadFromFile());
  }
  std::shared_ptr<QXDownLoadControl> Show() {
    auto s = qx::ui::ViewController::make<QXDownLoadControl>();
    // Set before the push, so the screen already has its title when it is shown.
    s->setTitle("我的下载");
    nav_->pushViewController(s, false);
    Settle();
    return s;
  }
  static const std::string& Get(const Row& r, const char* key) {
    static const std::string kNone = "<none>";
    auto it = r.find(key);
    return it == r.end() ? kNone : it->second;
  }
  static qx::ui::TableViewCell* Cell(QXDownLoadControl* s, int row) {
    return s->TableViewList->cellForRowAtIndexPath(qx::ui::IndexPath(0, row));
  }
  // Null when the table has no cell for the row or the cell is of another class, so callers check
  // it before use where that matters.
  static QXDownLoadTableViewCell* CourseCell(QXDownLoadControl* s, int row) {
    return dynamic_cast<QXDownLoadTableViewCell*>(Cell(s, row));
  }
  // Calls the delegate directly, without a touch. On a course row this opens or closes it, on a
  // courseware row it changes the tick.
  static void TapRow(QXDownLoadControl* s, int row) {
    s->TableViewList->delegate()->didSelectRowAtIndexPath(*s->TableViewList, qx::ui::IndexPath(0, row));
  }
  /// A file of `size` bytes in the files folder; answers its address.
  std::string BigFile(const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    // Fills in a pattern instead of zeros: 7, 138, then 269 & 255 = 13, repeating after 256 bytes.
    // A piece joined at the wrong offset changes the content, unless it is off by a multiple of
    // 256.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return TextFile(name, bytes);
  }
  static long long Got() {
    // Progress is the number the status text begins with. atoll ignores what follows it and gives
    // 0 when there is no leading number, so a wait on it simply goes on.
    const std::string text = QXCourseDownload::GetInstance()->GetStatusText(0, 0);
    return std::atoll(text.c_str());
  }
};

TEST_F(DownloadScreenTest, AnEmptyQueueShowsThePlaceholder) {
  auto s = Show();
  EXPECT_EQ(s->titleLabel->text(), "我的下载");
  EXPECT_EQ(s->TableViewList->numberOfRowsInSection(0), 0);
  EXPECT_FALSE(s->bgview->isHidden());
  std::string shown;
  // Joins the text of the placeholder's subviews, so the comparison also fails if anything besides
  // the "nodata" text is shown.
  for (const auto& v : s->bgview->subviews()) shown += v->displayText();
  EXPECT_EQ(shown, L("nodata"));
}

TEST_F(DownloadScreenTest, RowsOfCoursesAndOpenedCoursewares) {
  Stored({Entry("A", 0, {{"a1", "video/3mv", 2, true, "http://127.0.0.1:1/a1"},
                         {"a2", "text/html", 0, false, "http://127.0.0.1:1/a2"},
                         {"a3", "audio/aac", 1, true, "http://127.0.0.1:1/a3"}}),
          Entry("B", 2, {{"b1", "video/3mv", 2, true, "http://127.0.0.1:1/b1"}})});
  auto s = Show();
  // Both courses start closed, so the four coursewares have no rows yet.
  ASSERT_EQ(s->itemArray.size(), 2u);
  EXPECT_TRUE(s->bgview->isHidden());
  auto* a = CourseCell(s.get(), 0);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(a->lbltitle->text(), "课程 A");
  EXPECT_EQ(a->lblvalue->text(), "共3个课件");
  EXPECT_EQ(a->btnstatus->imageForState(qx::ui::StateNormal), qx::ui::Image::named("down_start.png"));
  EXPECT_EQ(a->tagImg->image(), qx::ui::Image::named("point_right"));
  auto* b = CourseCell(s.get(), 1);
  ASSERT_NE(nullptr, b);
  EXPECT_TRUE(b->btnstatus->isHidden()) << "a complete course has no button";

  TapRow(s.get(), 0);  // opens A
  struct Case {
    const char* name;
    const char* level;
    const char* id;
    const char* first;
    const char* last;
    const char* nflag;
    const char* complete;
  };
  // "first" and "last" are 1 for yes and 2 for no: a1 is first but not last, a2 neither, a3 only
  // last. Course rows lack these keys. a3 is marked as unpacked but only ticked, so it does not
  // count as complete.
  const Case kCases[] = {
      {"course A", "0", "A", "<none>", "<none>", "<none>", "<none>"},
      {"downloaded video", "1", "a1", "1", "2", "2", "1"},
      {"page not ticked", "1", "a2", "2", "2", "0", "0"},
      {"audio ticked", "1", "a3", "2", "1", "1", "0"},
      {"course B stays closed", "0", "B", "<none>", "<none>", "<none>", "<none>"},
  };
  // Two courses plus the three coursewares of A. Stopping here on a mismatch keeps the loop from
  // indexing past the rows.
  ASSERT_EQ(s->itemArray.size(), std::size(kCases));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.name);
    const Row& r = s->itemArray[i];
    EXPECT_EQ(Get(r, "level"), c.level);
    EXPECT_EQ(Get(r, "id"), c.id);
    EXPECT_EQ(Get(r, "first"), c.first);
    EXPECT_EQ(Get(r, "last"), c.last);
    EXPECT_EQ(Get(r, "nflag"), c.nflag);
    EXPECT_EQ(Get(r, "iscomplete"), c.complete);
    const double h = s->TableViewList->rectForRowAtIndexPath(qx::ui::IndexPath(0, static_cast<int>(i))).height();
    // Courseware rows have a fixed height of 65, while a course row grows with its title, measured
    // at a width of 260.
    const double expected = c.level[0] == '1' ? 65 : QXDownLoadTableViewCell::GetCellHeight(Get(r, "title"), 260);
    EXPECT_EQ(h, expected);
  }
  EXPECT_EQ(CourseCell(s.get(), 0)->tagImg->image(), qx::ui::Image::named("list_ico_d.png"));

  TapRow(s.get(), 0);  // closes A
  EXPECT_EQ(s->itemArray.size(), 2u);
  EXPECT_EQ(CourseCell(s.get(), 0)->tagImg->image(), qx::ui::Image::named("point_right"));
}

TEST_F(DownloadScreenTest, TicksToggleAndAFreshScreenShowsCoursesClosed) {
  Stored({Entry("A", 0, {{"a1", "video/3mv", 0, true, "http://127.0.0.1:1/a1"},
                         {"a2", "video/3mv", 2, false, "http://127.0.0.1:1/a2"}})});
  auto s = Show();
  TapRow(s.get(), 0);
  ASSERT_EQ(s->itemArray.size(), 3u);
  struct Case {
    const char* name;
    int row;
    const char* nflag;
  };
  // The cases run on one screen and build on each other: row 1 goes from 0 to 1, back to 0 and to
  // 1 again. Changing their order changes the expected values.
  const Case kCases[] = {
      {"ticked", 1, "1"},
      {"unticked", 1, "0"},
      {"ticked again", 1, "1"},
      {"downloaded, not unpacked: stays", 2, "2"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TapRow(s.get(), c.row);
    EXPECT_EQ(Get(s->itemArray[c.row], "nflag"), c.nflag);
  }
  nav_->popViewController(false);
  // After the pop this pointer would still keep the old screen alive. Dropping it makes the next
  // one start anew, with the course closed and a single row.
  s.reset();
  Settle();
  auto again = Show();
  EXPECT_EQ(again->itemArray.size(), 1u);
}

TEST_F(DownloadScreenTest, ACompleteCoursewarePlaysAndCoursewareRowsCannotBeDeleted) {
  Stored({Entry("A", 2, {{"a1", "video/3mv", 2, true, "http://127.0.0.1:1/a1.3mv"},
                         {"a2", "audio/aac", 0, true, "http://127.0.0.1:1/a2.aac"}})});
  auto s = Show();
  TapRow(s.get(), 0);
  ASSERT_EQ(s->itemArray.size(), 3u);
  // Row 1 is a courseware and row 0 its course; only the course can be deleted.
  EXPECT_FALSE(s->canEditRowAtIndexPath(*s->TableViewList, qx::ui::IndexPath(0, 1)));
  EXPECT_TRUE(s->canEditRowAtIndexPath(*s->TableViewList, qx::ui::IndexPath(0, 0)));
  qx::ui::Button* play = nullptr;
  // The play button has no name to reach it by, so it is found by type among the cell's subviews.
  for (const auto& v : Cell(s.get(), 2)->contentView()->subviews())
    if (auto* b = dynamic_cast<qx::ui::Button*>(v.get())) play = b;
  ASSERT_NE(nullptr, play);
  EXPECT_TRUE(play->isHidden()) << "an incomplete courseware does not play";
  // Cleared so that the search in the complete courseware's cell cannot pass with the button found
  // in the other one.
  play = nullptr;
  qx::ui::ImageView* icon = nullptr;
  for (const auto& v : Cell(s.get(), 1)->contentView()->subviews()) {
    if (auto* b = dynamic_cast<qx::ui::Button*>(v.get())) play = b;
    if (auto* i = dynamic_cast<qx::ui::ImageView*>(v.get())) icon = i;
  }
  ASSERT_NE(nullptr, play);
  ASSERT_NE(nullptr, icon);
  EXPECT_FALSE(icon->isHidden());
  EXPECT_EQ(icon->image(), qx::ui::Image::named("video_icon"));
  UITestDriver::tap(play);
  // Gives the player time to become the top screen before it is looked up.
  UITestDriver::advance(0.6);
  auto* player = dynamic_cast<QXPlayerControl*>(nav_->topViewController());
  ASSERT_NE(nullptr, player);
  EXPECT_EQ(player->title(), "课件 a1");
}

TEST_F(DownloadScreenTest, DeletingACourseRemovesIt) {
  Stored({Entry("A", 2, {{"a1", "video/3mv", 2, true, "http://127.0.0.1:1/a1"}}),
          Entry("B", 0, {{"b1", "video/3mv", 0, true, "http://127.0.0.1:1/b1"}})});
  auto s = Show();
  // Goes through the confirmation button as a user would, which also checks its title; the flow
  // test further down calls the commit method directly.
  s->TableViewList->showDeleteConfirmationForRowAtIndexPath(qx::ui::IndexPath(0, 0));
  qx::ui::TableViewCell* cell = Cell(s.get(), 0);
  ASSERT_NE(nullptr, cell);
  ASSERT_NE(nullptr, cell->deleteConfirmationButton());
  EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), L("delete"));
  UITestDriver::tap(cell->deleteConfirmationButton());
  UITestDriver::advance(0.3);
  // The queue, the table, the screen's rows and the database must all agree. B moves up to row 0.
  EXPECT_EQ(QXCourseDownload::GetInstance()->GetItemCount(), 1);
  ASSERT_EQ(s->TableViewList->numberOfRowsInSection(0), 1);
  EXPECT_EQ(Get(s->itemArray[0], "id"), "B");
  EXPECT_EQ(Rows("SELECT id FROM download_class"), std::vector<std::string>{"B"});
}

TEST_F(DownloadScreenTest, StopShowsStartAndStartResumesWhereTheFileStopped) {
  const std::string url = BigFile("big.3mv", 400000);
  // Slows the file down, so that the stop below lands in the middle of the transfer.
  server_.FailPath("/files/big.3mv", qx::test::Fault::Rate(100000));
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  ASSERT_EQ(d->Append(Entry("A", 0, {{"big", "video/3mv", 1, true, url}})), 0);
  auto s = Show();
  ASSERT_EQ(s->itemArray.size(), 1u);
  // Stopping before anything has arrived would make the resume start at 0 and the range check
  // below fail.
  ASSERT_TRUE(Wait([&] { return Got() >= 8; }));
  auto* row = CourseCell(s.get(), 0);
  ASSERT_NE(nullptr, row);
  EXPECT_EQ(row->btnstatus->imageForState(qx::ui::StateNormal), qx::ui::Image::named("down_pause.png"));

  UITestDriver::tap(row->btnstatus.get());
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_STOPPED);
  // Fetched again, since stopping may have rebuilt the row.
  row = CourseCell(s.get(), 0);
  EXPECT_EQ(row->btnstatus->imageForState(qx::ui::StateNormal), qx::ui::Image::named("down_start.png"));

  // Forgets the request of the first start, so the range read below belongs to the resumed
  // transfer.
  server_.ClearRequests();
  UITestDriver::tap(row->btnstatus.get());
  EXPECT_EQ(d->Status(0), QXCourseDownload::STATUS_RUNNING);
  ASSERT_TRUE(Wait([&] { return d->Status(0) == QXCourseDownload::STATUS_COMPLETE; }, 30));
  Settle();
  std::string range;
  for (const auto& r : server_.Requests())
    if (r.path == "/files/big.3mv") range = r.Header("Range");
  // rfind with position 0 tests for a prefix. It has to hold before the next line skips those 6
  // characters: "bytes=5000-" is read as 5000, and a restart from "bytes=0-" as 0, which fails.
  ASSERT_EQ(range.rfind("bytes=", 0), 0u) << range;
  EXPECT_GT(std::atoll(range.c_str() + 6), 0) << "resumed past the start";
  // Compares the whole file, so a gap or an overlap at the point of resuming is noticed.
  EXPECT_EQ(qx::test::ReadFile(d->GetLocalFilePath("big")), qx::test::ReadFile(*files_ / "big.3mv"));
  EXPECT_TRUE(CourseCell(s.get(), 0)->btnstatus->isHidden());
}

TEST_F(DownloadScreenTest, ScreensThatStopDeleteAndCloseWhileProgressFlows) {
  const std::string url = BigFile("flow.3mv", 300000);
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  // Rounds 0 and 2 stop the transfer before deleting, rounds 1 and 3 delete it while it runs. The
  // same course is appended every time, so a deletion must leave nothing that blocks the next
  // round.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Set again in every round, as the faults are cleared at the end of each.
    server_.FailPath("/files/flow.3mv", qx::test::Fault::Rate(200000));
    ASSERT_EQ(d->Append(Entry("F", 0, {{"flow", "video/3mv", 1, true, url}})), 0);
    auto s = Show();
    ASSERT_TRUE(Wait([&] { return Got() >= 4; }));
    switch (round % 2) {
      case 0:  // stop, then delete from the list
        UITestDriver::tap(CourseCell(s.get(), 0)->btnstatus.get());
        s->commitEditingStyle(*s->TableViewList, qx::ui::TableViewCellEditingStyle::Delete, qx::ui::IndexPath(0, 0));
        break;
      case 1:  // delete while it runs
        s->commitEditingStyle(*s->TableViewList, qx::ui::TableViewCellEditingStyle::Delete, qx::ui::IndexPath(0, 0));
        break;
    }
    // Close the screen at once, the reload still pending.
    nav_->popViewController(false);
    // Releases the test's hold on the screen before time moves on, so the pending reload falls due
    // after it was closed.
    s.reset();
    UITestDriver::advance(0.5);
    EXPECT_EQ(d->GetItemCount(), 0);
    server_.ClearFaults();
  }
  // A screen closed while a transfer runs hears nothing more; the queue goes on alone.
  server_.FailPath("/files/flow.3mv", qx::test::Fault::Rate(300000));
  // The queue is empty at this point, so the row awaited below can only come from the course
  // appended next.
  auto s = Show();
  // Queued while the screen is open: it joins the rows with the first report.
  ASSERT_EQ(d->Append(Entry("G", 0, {{"flow", "video/3mv", 1, true, url}})), 0);
  ASSERT_TRUE(Wait([&] { return s->itemArray.size() == 1; }));
  ASSERT_TRUE(Wait([&] { return Got() >= 4; }));
  nav_->popViewController(false);
  s.reset();
  // With no screen left, completion is read from the queue itself.
  ASSERT_TRUE(Wait([&] { return d->Status(0) == QXCourseDownload::STATUS_COMPLETE; }, 30));
}

}  // namespace
