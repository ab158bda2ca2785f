// Content records against a real user database: every field meets its "courseAll" column
// (checked by column name, not by the records' own positions), NULL handling, whole UTF-8
// characters, copies between kinds, Update by id, and values that look like SQL.
#include "libs/business_model/content/qxbrowseritem.h"

#include <cstring>

#include "libs/business_model/content/qxcourseinfo.h"
#include "tests/libs/business_model/content/contenttest.h"

namespace {

using contenttest::UserDbTest;

// Neighbouring fields get different values (vc 12, pv 13, commentcount 14; enablecomment true,
// enabledownload false), so a value bound one column off shows up as a wrong one. The model
// argument also picks the type: 0 gives "course", anything else "text/html".
void Fill(TBrowserItem& r, const char* id, int model) {
  std::strcpy(r.id, id);
  std::strcpy(r.flag, "course");
  std::strcpy(r.title, "标题");
  std::strcpy(r.brief, "brief");
  std::strcpy(r.largeimage, "large.png");
  std::strcpy(r.image, "image.png");
  std::strcpy(r.thumbs, "thumb.png");
  std::strcpy(r.type, model ? "text/html" : "course");
  r.coursewarecount = 9;
  std::strcpy(r.url, "http://x/u");
  std::strcpy(r.pubdate, "2014-05-06 12:34:56.789");
  r.vc = 12;
  r.pv = 13;
  r.commentcount = 14;
  r.enablecomment = true;
  r.enabledownload = false;
  r.enablerating = true;
  std::strcpy(r.description, "desc");
  std::strcpy(r.tag, "tag");
  std::strcpy(r.favoritedate, "2014-01-02");
  r.mycompany = true;
  r.israted = false;
  r.model = model;
  std::strcpy(r.markid, "m1");
  std::strcpy(r.markcontent, "mark");
  std::strcpy(r.markpicurl, "mark.png");
}

// A complete course: the shared fields with model 0, then the ones a courseware lacks. Tests that
// look for "topic", 22 or 75 rely on these values.
TClassItem Course(const char* id) {
  TClassItem c;
  Fill(c, id, 0);
  std::strcpy(c.specialtopic, "topic");
  std::strcpy(c.credit, "2.5");
  c.studyduration = 22;
  c.studyprogress = 75;
  std::strcpy(c.laststudydate, "2014-02-03");
  return c;
}

// The setid ties the courseware to its course. localfilepath and checkstatus are not set here; the
// copy test sets them itself.
TCoursewareItem Ware(const char* id, const char* setid) {
  TCoursewareItem w;
  Fill(w, id, 1);
  std::strcpy(w.setid, setid);
  w.islearned = true;
  std::strcpy(w.downloadurl, "http://x/pkg.zip");
  return w;
}

// Both kinds are saved into the one table, so each row can also be checked for the columns that
// belong to the other kind: they must stay NULL, not become empty text or 0.
TEST_F(UserDbTest, RecordsLandInTheColumnsOfTheirNames) {
  sqlite3* db = qxcontent::OpenCourseAll();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(qxcontent::SaveRecord(db, Course("c1")));
  ASSERT_TRUE(qxcontent::SaveRecord(db, Ware("w1", "c1")));
  struct Case { const char* name; const char* id; const char* column; const char* expect; };
  // Everything is compared as text: the number 9 is "9", false is "0", and "<null>" stands for SQL
  // NULL. Two columns are not named like their fields: thumbs is stored in "thumb" and markcontent
  // in "marktitle".
  const Case kCases[] = {
      {"course title", "c1", "title", "标题"},
      {"course thumb", "c1", "thumb", "thumb.png"},
      {"course coursewarecount", "c1", "coursewarecount", "9"},
      {"course vc", "c1", "vc", "12"},
      {"course commentcount", "c1", "commentcount", "14"},
      {"course enabledownload", "c1", "enabledownload", "0"},
      {"course tag", "c1", "tag", "tag"},
      {"course specialtopic", "c1", "specialtopic", "topic"},
      {"course studyprogress", "c1", "studyprogress", "75"},
      {"course laststudydate", "c1", "laststudydate", "2014-02-03"},
      {"course favoritedate", "c1", "favoritedate", "2014-01-02"},
      {"course marktitle", "c1", "marktitle", "mark"},
      {"course model", "c1", "model", "0"},
      {"course leaves setid", "c1", "setid", "<null>"},
      {"course leaves downloadurl", "c1", "downloadurl", "<null>"},
      {"course markpicurl", "c1", "markpicurl", "mark.png"},
      {"courseware setid", "w1", "setid", "c1"},
      {"courseware islearned", "w1", "islearned", "1"},
      {"courseware downloadurl", "w1", "downloadurl", "http://x/pkg.zip"},
      {"courseware model", "w1", "model", "1"},
      {"courseware leaves specialtopic", "w1", "specialtopic", "<null>"},
      {"courseware leaves studyduration", "w1", "studyduration", "<null>"},
      {"courseware leaves laststudydate", "w1", "laststudydate", "<null>"},
      {"courseware markpicurl", "w1", "markpicurl", "mark.png"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CourseAll(c.id, c.column), c.expect);
  }
}

TEST_F(UserDbTest, RowsWrittenByNameAreReadIntoTheirFields) {
  sqlite3* db = qxcontent::OpenCourseAll();
  ASSERT_NE(db, nullptr);
  // The rows are written without SaveRecord, so a mistake made equally in saving and reading
  // cannot cancel itself out. brief and pv are not in the column list and are therefore NULL in
  // both rows.
  ASSERT_TRUE(Exec("INSERT INTO courseAll(id,flag,title,type,vc,pubdate,description,specialtopic,"
                   "studyprogress,markid,marktitle,model,setid,islearned,downloadurl,markpicurl) VALUES "
                   "('c2','news','T','course',7,'2014-05-06 12:34:56.789','D','S',40,'M','MT',0,NULL,NULL,NULL,'P'),"
                   "('w2','course','W','video/mp4',NULL,'2014-05-06 12:34:56.789','D',NULL,NULL,'M','MT',2,'c2',1,'U','P')"));
  TClassItem c;
  std::strcpy(c.brief, "kept");  // NULL text leaves the field
  c.pv = 5;                       // NULL number gives 0
  ASSERT_TRUE(qxcontent::ReadRecord(db, "c2", c));
  EXPECT_STREQ(c.flag, "news");
  EXPECT_STREQ(c.title, "T");
  EXPECT_EQ(c.vc, 7);
  EXPECT_STREQ(c.pubdate, "2014-05-06 12:34:56.789");
  EXPECT_STREQ(c.description, "D");
  EXPECT_STREQ(c.specialtopic, "S");
  EXPECT_EQ(c.studyprogress, 40);
  EXPECT_STREQ(c.markid, "M");
  EXPECT_STREQ(c.markcontent, "MT");
  EXPECT_STREQ(c.markpicurl, "P");
  EXPECT_STREQ(c.brief, "kept");
  EXPECT_EQ(c.pv, 0);

  TCoursewareItem w;
  ASSERT_TRUE(qxcontent::ReadRecord(db, "w2", w));
  EXPECT_STREQ(w.type, "video/mp4");
  // The stored model is returned as it is: 2 stays 2, although Ware() uses 1 for its courseware.
  EXPECT_EQ(w.model, 2);
  EXPECT_STREQ(w.setid, "c2");
  EXPECT_TRUE(w.islearned);
  EXPECT_STREQ(w.downloadurl, "U");
  EXPECT_STREQ(w.pubdate, "2014-05-06 12:34:56.789");  // the whole date, as a course keeps it
  // An id without a row makes ReadRecord return false, which lets a caller tell "not there" from a
  // row full of NULLs.
  EXPECT_FALSE(qxcontent::ReadRecord(db, "none", w));
}

TEST_F(UserDbTest, LongTextsKeepWholeCharacters) {
  sqlite3* db = qxcontent::OpenCourseAll();
  ASSERT_NE(db, nullptr);
  std::string title;
  // Each character takes three bytes in UTF-8. The 33rd ends at byte 99 and the 34th would need
  // bytes 100 to 102, so the expected cut falls between them, not inside a character.
  for (int i = 0; i < 40; ++i) title += "课";  // 120 bytes
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO courseAll(id,title,model) VALUES ('t',?,0)", -1, &s, nullptr), SQLITE_OK);
  // The text is bound, not pasted into the statement; SQLITE_TRANSIENT makes SQLite take its own
  // copy, and -1 lets it measure up to the terminator.
  sqlite3_bind_text(s, 1, title.c_str(), -1, SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  TClassItem c;
  ASSERT_TRUE(qxcontent::ReadRecord(db, "t", c));
  EXPECT_EQ(std::string(c.title), title.substr(0, 99));  // 33 characters, 99 bytes
}

TEST_F(UserDbTest, CopiesBetweenKinds) {
  TCoursewareItem w = Ware("w1", "c1");
  std::strcpy(w.localfilepath, "f.zip");
  w.checkstatus = 2;
  TCoursewareItem copy;
  // Both sides are seen as the base type, yet setid, localfilepath and checkstatus must arrive
  // too. An ordinary base assignment would copy the shared part only and leave them behind.
  static_cast<TBrowserItem&>(copy) = static_cast<const TBrowserItem&>(w);  // through the base
  EXPECT_STREQ(copy.title, "标题");
  EXPECT_STREQ(copy.setid, "c1");
  EXPECT_STREQ(copy.localfilepath, "f.zip");
  EXPECT_EQ(copy.checkstatus, 2);

  TClassItem c = Course("c1");
  // Assigning across kinds takes over the shared fields, so the id becomes "w1", while "topic" and
  // 22 survive from the course that was there before.
  c = static_cast<const TBrowserItem&>(w);  // a courseware has no course fields: ours stay
  EXPECT_STREQ(c.id, "w1");
  EXPECT_STREQ(c.specialtopic, "topic");
  EXPECT_EQ(c.studyduration, 22);

  QXCourseInfo info;
  // Assigning a bare course record fills in the course but brings no courseware, so the count is 0
  // and even index 0 is refused.
  info = Course("c9");
  TClassItem out;
  EXPECT_TRUE(info.GetClassItem(out));
  EXPECT_STREQ(out.id, "c9");
  EXPECT_STREQ(out.credit, "2.5");
  EXPECT_EQ(info.CoursewareCount(), 0);
  EXPECT_FALSE(info.GetCourseware(0, w));
}

TEST_F(UserDbTest, UpdateWritesEveryColumnByIdAndReportsFailures) {
  sqlite3* db = qxcontent::OpenCourseAll();
  ASSERT_NE(db, nullptr);
  ASSERT_TRUE(qxcontent::SaveRecord(db, Course("c1")));
  // The record is built afresh, not read back from the table: Update finds its row by the id
  // alone.
  TClassItem c = Course("c1");
  std::strcpy(c.title, "new");
  c.pv = 99;
  c.studyduration = 1;
  EXPECT_TRUE(c.Update());
  EXPECT_EQ(CourseAll("c1", "title"), "new");
  EXPECT_EQ(CourseAll("c1", "pv"), "99");
  EXPECT_EQ(CourseAll("c1", "studyduration"), "1");

  // The result tells whether the statement ran, not whether a row matched. An id without a row
  // therefore gives true, and no row is inserted for it.
  TClassItem absent = Course("c2");
  EXPECT_TRUE(absent.Update());  // no row: nothing written
  EXPECT_EQ(CourseAll("c2", "title"), "<no row>");

  // The trigger makes each later UPDATE of the table fail. ABORT also undoes what the failing
  // statement did, which is why the title is still "new" afterwards.
  ASSERT_TRUE(Exec("CREATE TRIGGER refuse BEFORE UPDATE ON courseAll BEGIN SELECT RAISE(ABORT,'no'); END"));
  std::strcpy(c.title, "lost");
  EXPECT_FALSE(c.Update());
  EXPECT_EQ(CourseAll("c1", "title"), "new");
}

TEST_F(UserDbTest, ValuesThatLookLikeSqlAreStoredAsText) {
  sqlite3* db = qxcontent::OpenCourseAll();
  ASSERT_NE(db, nullptr);
  // The text closes a string and a value list, starts a comment and ends in a double quote. Used
  // as both id and title, it passes through the insert, through the update's row match and through
  // the lookup when reading.
  const char* hostile = "x'); DROP TABLE courseAll; --\"";
  TClassItem c = Course(hostile);
  std::strcpy(c.title, hostile);
  ASSERT_TRUE(qxcontent::SaveRecord(db, c));
  EXPECT_TRUE(c.Update());
  TClassItem back;
  ASSERT_TRUE(qxcontent::ReadRecord(db, hostile, back));
  EXPECT_STREQ(back.title, hostile);
  // A count of 1 shows two things: the table still exists, and Update changed the saved row
  // without adding another.
  EXPECT_EQ(Column("SELECT COUNT(*) FROM courseAll").at(0), "1");
}

// With the session and the database helper both reset there is no user whose database could be
// opened. OpenCourseAll then answers null and Update turns that into false, so callers must check
// both.
TEST_F(UserDbTest, NoUserNoTable) {
  QXGlobal::TheOne()->ResetForTesting();
  QXDBHelper::ResetForTesting();
  EXPECT_EQ(qxcontent::OpenCourseAll(), nullptr);
  TClassItem c = Course("c1");
  EXPECT_FALSE(c.Update());
}

}  // namespace
