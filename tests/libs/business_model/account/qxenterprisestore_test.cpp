// Enterprise and advert rows of the root database: one row per enterprise, the latest last,
// and the advert screen's first row always the current enterprise's.
#include "libs/business_model/account/qxenterprisestore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Tests the enterprise and advert tables on an in-memory SQLite database, so each test starts
// without tables and leaves nothing on disk. The connection lives as long as its Db object. A test
// creates the tables, saves small records built by the helpers, loads them back and compares their
// order and content; the final test leaves the tables out to see the failures.
struct Db {
  Db() { sqlite3_open(":memory:", &db); }
  ~Db() { sqlite3_close(db); }
  sqlite3* db = nullptr;
};

QXEnterpriseInfo Info(const char* id, const char* title) {
  QXEnterpriseInfo info;
  // Fields not set below are then zero instead of stack contents. This suits the record only while
  // it stays plain data, and the texts passed in must fit its arrays.
  std::memset(&info, 0, sizeof info);
  std::strcpy(info.id, id);
  std::strcpy(info.title, title);
  return info;
}

TADImages Image(const char* url) {
  TADImages image;
  // Zeroed for the same reason as in Info.
  std::memset(&image, 0, sizeof image);
  std::strcpy(image.url, url);
  return image;
}

// Keeps just the ids in row order, so that a whole ordering compares as one vector.
std::vector<std::string> Ids(const std::vector<QXAdvertRow>& rows) {
  std::vector<std::string> ids;
  for (const QXAdvertRow& r : rows) ids.push_back(r.enterpriseId);
  return ids;
}

TEST(AccountEnterpriseStore, ReplacingAnEnterpriseMovesItLast) {
  Db d;
  ASSERT_TRUE(QXEnterpriseStore::CreateTables(d.db, true));
  ASSERT_TRUE(QXEnterpriseStore::SaveEnterprise(d.db, Info("acme", "Acme")));
  ASSERT_TRUE(QXEnterpriseStore::SaveEnterprise(d.db, Info("north", "North")));
  ASSERT_TRUE(QXEnterpriseStore::SaveEnterprise(d.db, Info("acme", "Acme renamed")));
  std::vector<QXEnterpriseInfo> rows;
  ASSERT_TRUE(QXEnterpriseStore::LoadEnterprises(d.db, &rows));
  // Three saves leave two rows: the second "acme" took the place of the first and went behind
  // "north".
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_STREQ(rows[0].id, "north");
  EXPECT_STREQ(rows[1].id, "acme");
  EXPECT_STREQ(rows[1].title, "Acme renamed");
}

TEST(AccountEnterpriseStore, OneAdvertPerEnterpriseTheLastStoredWins) {
  Db d;
  ASSERT_TRUE(QXEnterpriseStore::CreateTables(d.db, true));
  ASSERT_TRUE(QXEnterpriseStore::SaveAdvert(d.db, "acme", Image("http://a/1.png")));
  ASSERT_TRUE(QXEnterpriseStore::SaveAdvert(d.db, "acme", Image("http://a/2.png")));
  std::vector<QXAdvertRow> rows;
  ASSERT_TRUE(QXEnterpriseStore::LoadAdverts(d.db, &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_STREQ(rows[0].image.url, "http://a/2.png");
}

TEST(AccountEnterpriseStore, CurrentEnterpriseAdvertComesFirst) {
  struct Case {
    const char* name;
    const char* current;
    std::vector<std::string> expect;
  };
  // The rows are stored as acme, north, demo. A match moves to the front and the others keep their
  // order, so "north" gives north, acme, demo. Without a match the last stored row, demo, leads.
  const Case kCases[] = {
      {"current stored first", "acme", {"acme", "north", "demo"}},
      {"current stored in the middle", "north", {"north", "acme", "demo"}},
      {"current in other letter case", "NORTH", {"north", "acme", "demo"}},
      {"unknown current: latest log-in", "other", {"demo", "acme", "north"}},
      {"no current: latest log-in", "", {"demo", "acme", "north"}},
  };
  Db d;
  ASSERT_TRUE(QXEnterpriseStore::CreateTables(d.db, true));
  for (const char* id : {"acme", "north", "demo"})
    ASSERT_TRUE(QXEnterpriseStore::SaveAdvert(d.db, id, Image((std::string("http://x/") + id).c_str())));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Loaded afresh for each case, since PutCurrentFirst reorders the vector it is given.
    std::vector<QXAdvertRow> rows;
    ASSERT_TRUE(QXEnterpriseStore::LoadAdverts(d.db, &rows));
    QXEnterpriseStore::PutCurrentFirst(&rows, c.current);
    EXPECT_EQ(Ids(rows), c.expect);
    // The address ends in the enterprise's id, so this shows that the image moved along with its
    // row.
    EXPECT_EQ(std::string(rows[0].image.url), "http://x/" + c.expect[0]);
  }
}

TEST(AccountEnterpriseStore, HostileValuesAreStoredAsData) {
  Db d;
  ASSERT_TRUE(QXEnterpriseStore::CreateTables(d.db, true));
  // Pasted into SQL text, the quote would end the literal and the rest would run as a statement.
  // Stored as a value, it comes back unchanged.
  ASSERT_TRUE(QXEnterpriseStore::SaveEnterprise(d.db, Info("');DROP TABLE x;--", "t")));
  ASSERT_TRUE(QXEnterpriseStore::SaveAdvert(d.db, "x", Image("http://x/1")));
  std::vector<QXEnterpriseInfo> rows;
  ASSERT_TRUE(QXEnterpriseStore::LoadEnterprises(d.db, &rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_STREQ(rows[0].id, "');DROP TABLE x;--");
  std::vector<QXAdvertRow> adverts;
  EXPECT_TRUE(QXEnterpriseStore::LoadAdverts(d.db, &adverts));
  EXPECT_EQ(adverts.size(), 1u);
}

TEST(AccountEnterpriseStore, MissingTablesAndNoConnectionAnswerFalse) {
  Db d;
  // Starts with one row, so that finding it empty shows that a failed load clears the output.
  std::vector<QXEnterpriseInfo> rows(1);
  EXPECT_FALSE(QXEnterpriseStore::LoadEnterprises(d.db, &rows));
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(QXEnterpriseStore::SaveAdvert(nullptr, "acme", Image("http://x")));
  // The connection is open here, but CreateTables was not called.
  EXPECT_FALSE(QXEnterpriseStore::SaveEnterprise(d.db, Info("acme", "Acme")));
}

}  // namespace
