// The download queue against a real user database: an entry stored in one savepoint and
// loaded back with its marks and files, a failing row rolling the whole entry back, storing
// inside a caller's transaction, and no SQL made from values.
#include "libs/business_model/content/qxcoursedownload.h"

#include <cstring>

#include "tests/libs/business_model/content/contenttest.h"

namespace {

using contenttest::UserDbTest;

// Coursewares get their values from their position, so that neighbours differ. The first is an
// unchosen package, the second a chosen video marked decompressed, the third a downloaded package
// that is not unpacked. setid is left unset so that a test can see storing fill it in. The ids are
// copied without a length check and must fit their fields.
QXCourseInfo Entry(const char* id, int status, std::vector<const char*> wares) {
  TClassItem course;
  std::strcpy(course.id, id);
  std::strcpy(course.flag, "course");
  std::snprintf(course.title, sizeof course.title, "course %s", id);
  std::strcpy(course.credit, "3");
  QXCourseInfo entry;
  entry = course;
  entry.SetStatus(status);
  int mark = 0;
  for (const char* w : wares) {
    TCoursewareItem ware;
    std::strcpy(ware.id, w);
    std::snprintf(ware.title, sizeof ware.title, "ware %s", w);
    std::strcpy(ware.type, mark % 2 ? "video/mp4" : "text/html");
    ware.model = 1;
    // Positions 0, 1 and 2 give marks 0, 1 and 2, and a fourth courseware starts again at 0.
    ware.checkstatus = mark % 3;
    ware.decompressed = mark % 2;
    std::snprintf(ware.entryfilepath, sizeof ware.entryfilepath, "%s/index.html", w);
    std::snprintf(ware.localfilepath, sizeof ware.localfilepath, "%s.zip", w);
    std::strcpy(ware.downloadurl, "http://x/pkg");
    entry.AddCourseware(ware);
    ++mark;
  }
  return entry;
}

// Takes the entry by value so that a temporary can be passed in. The tables are created first,
// which may be repeated for further entries, and the first step that fails ends the chain with
// false.
bool Put(QXCourseInfo entry) {
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  return db && d->DoCreate(db) && d->DoPutItem(nullptr, db, entry);
}

TEST_F(UserDbTest, DownloadsAreStoredAndLoadedWithTheirMarksAndFiles) {
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  // The two entries differ in status and one has no coursewares, so a load that mixes up the rows
  // of two courses would show.
  ASSERT_TRUE(Put(Entry("c1", 1, {"w1", "w2", "w3"})));
  ASSERT_TRUE(Put(Entry("c2", 0, {})));
  EXPECT_EQ(d->GetItemCount(), 0);  // storing does not queue
  ASSERT_TRUE(d->LoadFromFile());
  ASSERT_EQ(d->GetItemCount(), 2);

  QXCourseInfo e;
  ASSERT_TRUE(d->GetItem(0, e));
  TClassItem course;
  e.GetClassItem(course);
  EXPECT_STREQ(course.id, "c1");
  EXPECT_STREQ(course.title, "course c1");
  EXPECT_STREQ(course.credit, "3");
  EXPECT_EQ(e.Status(), 1);
  ASSERT_EQ(e.CoursewareCount(), 3);
  struct Case { const char* id; int mark; bool decompressed; const char* type; };
  const Case kCases[] = {
      {"w1", 0, false, "text/html"},
      {"w2", 1, true, "video/mp4"},
      {"w3", 2, false, "text/html"},
  };
  for (int i = 0; i < 3; ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.id);
    TCoursewareItem w;
    ASSERT_TRUE(e.GetCourseware(i, w));
    EXPECT_STREQ(w.id, c.id);
    EXPECT_EQ(w.checkstatus, c.mark);
    EXPECT_EQ(w.decompressed, c.decompressed);
    EXPECT_STREQ(w.type, c.type);
    EXPECT_STREQ(w.setid, "c1");  // given the course on storing
    EXPECT_EQ(std::string(w.entryfilepath), std::string(c.id) + "/index.html");
    EXPECT_EQ(std::string(w.localfilepath), std::string(c.id) + ".zip");
    EXPECT_STREQ(w.downloadurl, "http://x/pkg");
    // The course is written to the shared record as well as to the download row.
    EXPECT_EQ(CourseAll(c.id, "setid"), "c1");
  }
  // e still holds the three coursewares of c1, so a count of 0 below also shows that GetItem
  // replaces the old content instead of adding to it.
  ASSERT_TRUE(d->GetItem(1, e));
  EXPECT_EQ(e.Status(), 0);
  EXPECT_EQ(e.CoursewareCount(), 0);
  EXPECT_FALSE(d->GetItem(2, e));

  ASSERT_TRUE(d->LoadFromFile());  // a reload replaces the queue
  EXPECT_EQ(d->GetItemCount(), 2);
}

TEST_F(UserDbTest, AFailingRowRollsTheWholeEntryBack) {
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  // Stored before the trigger exists, so this entry has to survive the failure that follows.
  ASSERT_TRUE(Put(Entry("c1", 2, {"w1"})));
  ASSERT_TRUE(Exec("CREATE TRIGGER refuse BEFORE INSERT ON download_courseware WHEN NEW.id = 'bad' "
                   "BEGIN SELECT RAISE(ABORT,'refused'); END"));
  // The refused courseware stands between two good ones, so the failure comes in the middle of the
  // entry. Neither the course nor w2 may remain, in the download tables or in courseAll.
  EXPECT_FALSE(Put(Entry("c2", 1, {"w2", "bad", "w3"})));
  EXPECT_EQ(Column("SELECT id FROM download_class ORDER BY _id"), std::vector<std::string>{"c1"});
  EXPECT_EQ(Column("SELECT id FROM download_courseware ORDER BY _id"), std::vector<std::string>{"w1"});
  EXPECT_EQ(CourseAll("c2", "id"), "<no row>");
  EXPECT_EQ(CourseAll("w2", "id"), "<no row>");
  ASSERT_TRUE(d->LoadFromFile());
  EXPECT_EQ(d->GetItemCount(), 1);

  // The same failure inside a caller's transaction leaves the caller's work alone.
  ASSERT_TRUE(Exec("BEGIN"));
  ASSERT_TRUE(Exec("INSERT INTO download_class(id,status) VALUES ('outer',0)"));
  QXCourseInfo bad = Entry("c3", 0, {"bad"});
  EXPECT_FALSE(d->DoPutItem(nullptr, Db(), bad));
  EXPECT_TRUE(Put(Entry("c4", 0, {"w4"})));
  ASSERT_TRUE(Exec("COMMIT"));
  EXPECT_EQ(Column("SELECT id FROM download_class ORDER BY _id"), (std::vector<std::string>{"c1", "outer", "c4"}));
}

TEST_F(UserDbTest, ADownloadWhoseRecordsAreGoneKeepsItsIds) {
  ASSERT_TRUE(Put(Entry("c1", 1, {"w1"})));
  // Removes the shared records but not the download rows. Unlike a content list, which leaves such
  // an item out, the queue must keep it: the ids and marks come from the download tables.
  ASSERT_TRUE(Exec("DELETE FROM courseAll"));
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  ASSERT_TRUE(d->LoadFromFile());
  QXCourseInfo e;
  ASSERT_TRUE(d->GetItem(0, e));
  EXPECT_STREQ(e.ClassItem().id, "c1");
  TCoursewareItem w;
  ASSERT_TRUE(e.GetCourseware(0, w));
  EXPECT_STREQ(w.id, "w1");
  EXPECT_EQ(w.checkstatus, 0);
}

TEST_F(UserDbTest, DownloadsNeedASignedInUser) {
  // Without a signed-in user there is no user database, so both loading and storing must return
  // false. The entry is handed over with a null connection for the same reason.
  QXGlobal::TheOne()->ResetForTesting();
  EXPECT_FALSE(QXCourseDownload::GetInstance()->LoadFromFile());
  QXCourseInfo entry = Entry("c1", 0, {"w1"});
  EXPECT_FALSE(QXCourseDownload::GetInstance()->DoPutItem(nullptr, nullptr, entry));
}

TEST_F(UserDbTest, HostileDownloadIdsAreBound) {
  // Pasted into a statement, this id would close the string and drop the table, and the quote in
  // the courseware id would break the SQL. Both have to come back unchanged as plain values.
  const char* hostile = "c'); DROP TABLE download_class; --";
  ASSERT_TRUE(Put(Entry(hostile, 1, {"w'1"})));
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  ASSERT_TRUE(d->LoadFromFile());
  QXCourseInfo e;
  ASSERT_TRUE(d->GetItem(0, e));
  EXPECT_STREQ(e.ClassItem().id, hostile);
  ASSERT_EQ(e.CoursewareCount(), 1);
}

}  // namespace

namespace {

using contenttest::UserDbTest;

// Title and mark come from different tables: the shared record may be overwritten by a list, while
// the download row keeps the mark and the link to the course.
TEST_F(UserDbTest, AListSavingACoursewareWithoutItsCourseKeepsItQueued) {
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  QXCourseInfo entry;
  TClassItem course;
  std::strcpy(course.id, "c1");
  entry = course;
  TCoursewareItem ware;
  std::strcpy(ware.id, "w1");
  std::strcpy(ware.setid, "c1");
  ware.model = 1;
  ware.checkstatus = 1;
  entry.AddCourseware(ware);
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  ASSERT_TRUE(d->DoCreate(db) && d->DoPutItem(nullptr, db, entry));
  // A content list stores the same courseware as it came, without a course.
  TCoursewareItem listed;
  std::strcpy(listed.id, "w1");
  std::strcpy(listed.title, "listed");
  listed.model = 1;
  ASSERT_TRUE(qxcontent::SaveRecord(db, listed));
  // Makes sure that the shared row really lost its course. If it still held c1, a load that looks
  // for coursewares through courseAll would pass as well.
  ASSERT_EQ(CourseAll("w1", "setid"), "");
  ASSERT_TRUE(d->LoadFromFile());
  QXCourseInfo e;
  ASSERT_TRUE(d->GetItem(0, e));
  ASSERT_EQ(e.CoursewareCount(), 1);
  TCoursewareItem w;
  ASSERT_TRUE(e.GetCourseware(0, w));
  // The newer title from the list is shown, while the mark stored with the download is unchanged.
  EXPECT_STREQ(w.title, "listed");
  EXPECT_EQ(w.checkstatus, 1);
}

}  // namespace
