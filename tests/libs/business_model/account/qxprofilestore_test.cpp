// The profile item and its one row, and the push alias/tags row: missing attributes keep the
// old value, and a failed write keeps the row that was there.
#include "libs/business_model/account/qxprofilestore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <tinyxml.h>

#include <string>

namespace {

// Exercises QXProfileStore directly on SQLite, without QXMyInfo or a server. Each test that needs
// a database opens its own in memory, which vanishes when the connection closes, so nothing
// carries over between tests. The tables must be created before anything is written, and results
// are loaded into a fresh QXProfile so that they can come only from the row. Parse covers the XML
// side by laying an item's attributes over a starting profile.
struct MemoryDb {
  MemoryDb() { sqlite3_open(":memory:", &db); }
  ~MemoryDb() { sqlite3_close(db); }
  // The table name is joined into the text because SQL parameters cannot stand for names. A
  // missing table gives -1, not 0.
  int Count(const char* table) {
    sqlite3_stmt* st = nullptr;
    std::string sql = std::string("SELECT count(*) FROM ") + table;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
    int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
  sqlite3* db = nullptr;
};

// The starting profile is taken by value, so the caller's own copy stays unchanged.
QXProfile Parse(const char* xml, QXProfile start = QXProfile()) {
  TiXmlDocument doc;
  doc.Parse(xml, nullptr, TIXML_ENCODING_UTF8);
  QXProfileStore::ReadItem(doc.RootElement(), &start);
  return start;
}

TEST(AccountProfileStore, ItemAttributesFillTheirFields) {
  // The numbers differ from one another, so a value read into the wrong field shows: rank 3 must
  // reach level, not 77.
  QXProfile p = Parse(
      "<item title='T' fullname='林' department='D' jobnumber='J' headimage='H' position='P' "
      "organization='O' rankurl='R' detailurl='U' rank='3' level='77' value='5' credit='6' "
      "studyrecord='7' positioncoursecount='8' currentminvalue='9' nextvalue='10' undoexam='11' wrongqa='12'/>");
  EXPECT_EQ(p.title, "T");
  EXPECT_EQ(p.fullName, "林");
  EXPECT_EQ(p.organization, "O");
  EXPECT_EQ(p.level, 3) << "the level is read from \"rank\"";
  EXPECT_EQ(p.wrongQa, 12);
  EXPECT_EQ(p.undoExam, 11);
}

TEST(AccountProfileStore, MissingOrNonNumericAttributesKeepTheOldValue) {
  QXProfile old;
  old.title = "Old title";
  old.value = 40;
  old.credit = 3;
  // "lots" is not a number, so value stays 40, while credit goes from 3 to 4.
  QXProfile p = Parse("<item fullname='New' value='lots' credit='4'/>", old);
  EXPECT_EQ(p.title, "Old title");
  EXPECT_EQ(p.fullName, "New");
  EXPECT_EQ(p.value, 40);
  EXPECT_EQ(p.credit, 4);
}

TEST(AccountProfileStore, ReplaceKeepsOneRowAndLoadRestoresEveryColumn) {
  MemoryDb d;
  ASSERT_TRUE(QXProfileStore::CreateProfileTable(d.db));
  QXProfile first;
  first.title = "first";
  ASSERT_TRUE(QXProfileStore::ReplaceProfile(d.db, first));
  QXProfile second = Parse("<item title='second' rank='2' undoexam='5' wrongqa='6' nextvalue='9'/>");
  ASSERT_TRUE(QXProfileStore::ReplaceProfile(d.db, second));
  EXPECT_EQ(d.Count("myinfo"), 1);
  QXProfile loaded;
  ASSERT_TRUE(QXProfileStore::LoadProfile(d.db, &loaded));
  EXPECT_EQ(loaded.title, "second");
  EXPECT_EQ(loaded.level, 2);
  EXPECT_EQ(loaded.undoExam, 5);
  EXPECT_EQ(loaded.wrongQa, 6);
  EXPECT_EQ(loaded.nextValue, 9);
}

TEST(AccountProfileStore, AFailedInsertKeepsThePreviousRow) {
  MemoryDb d;
  ASSERT_TRUE(QXProfileStore::CreateProfileTable(d.db));
  QXProfile kept;
  kept.title = "kept";
  ASSERT_TRUE(QXProfileStore::ReplaceProfile(d.db, kept));
  // Created after the first row is in, since the trigger would refuse that insert too.
  ASSERT_EQ(sqlite3_exec(d.db,
                         "CREATE TRIGGER refuse BEFORE INSERT ON myinfo BEGIN SELECT RAISE(ABORT,'disk says no'); END",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  QXProfile fresh;
  fresh.title = "fresh";
  EXPECT_FALSE(QXProfileStore::ReplaceProfile(d.db, fresh));
  QXProfile loaded;
  ASSERT_TRUE(QXProfileStore::LoadProfile(d.db, &loaded));
  EXPECT_EQ(loaded.title, "kept");
  EXPECT_EQ(d.Count("myinfo"), 1);
}

TEST(AccountProfileStore, UpdateRewritesTheRow) {
  MemoryDb d;
  ASSERT_TRUE(QXProfileStore::CreateProfileTable(d.db));
  QXProfile p;
  // A default profile is stored first so that the update has a row to rewrite.
  ASSERT_TRUE(QXProfileStore::ReplaceProfile(d.db, p));
  p.wrongQa = 14;
  ASSERT_TRUE(QXProfileStore::UpdateProfile(d.db, p));
  QXProfile loaded;
  ASSERT_TRUE(QXProfileStore::LoadProfile(d.db, &loaded));
  EXPECT_EQ(loaded.wrongQa, 14);
}

TEST(AccountProfileStore, PushRowIsReplacedWhole) {
  MemoryDb d;
  // Marker values show whether a failed load touches its outputs. It fails first for want of a
  // table, then for want of a row.
  std::string uid = "unchanged", tags = "unchanged";
  EXPECT_FALSE(QXProfileStore::LoadPush(d.db, &uid, &tags));
  ASSERT_TRUE(QXProfileStore::CreatePushTable(d.db));
  EXPECT_FALSE(QXProfileStore::LoadPush(d.db, &uid, &tags));
  EXPECT_EQ(uid, "unchanged");
  ASSERT_TRUE(QXProfileStore::ReplacePush(d.db, "1", "a|b"));
  ASSERT_TRUE(QXProfileStore::ReplacePush(d.db, "2", "c"));
  // One row after two writes: the second pair took the place of the first.
  EXPECT_EQ(d.Count("tagsaliasinfo"), 1);
  ASSERT_TRUE(QXProfileStore::LoadPush(d.db, &uid, &tags));
  EXPECT_EQ(uid, "2");
  EXPECT_EQ(tags, "c");
}

}  // namespace
