// Favourites against a real user database: put, clear, load in the order added, ids moved to
// the end when put again, an id/record pair written whole or not at all, and the list
// following the signed-in user.
#include "libs/business_model/content/qxfavorites.h"

#include <cstring>
#include <memory>

#include "libs/business_model/content/qxcourseinfo.h"
#include "libs/business_model/qxcontenttables.h"
#include "tests/libs/business_model/content/contenttest.h"

namespace {

using contenttest::Finish;
using contenttest::UserDbTest;

// Builds a record on the heap: model 0 gives a TClassItem, anything else a TCoursewareItem. The
// caller owns it, and the id has to fit the record's field.
TBrowserItem* Record(const char* id, int model) {
  TBrowserItem* r = model ? static_cast<TBrowserItem*>(new TCoursewareItem) : new TClassItem;
  std::strcpy(r->id, id);
  std::snprintf(r->title, sizeof r->title, "title of %s", id);
  r->model = model;
  return r;
}

// Goes straight to DoPutItem, with DoCreate first so that the table is there. The database is
// checked before the record is built, so an early return has nothing to free; after that DoPutItem
// takes over the record, whether the write succeeds or not.
bool Put(const char* id, int model) {
  QXFavorites* f = QXFavorites::GetInstance();
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  if (!db || !f->DoCreate(db)) return false;
  TBrowserItem* r = Record(id, model);
  return f->DoPutItem(nullptr, db, r);
}

std::vector<std::string> Ids() {
  QXFavorites* f = QXFavorites::GetInstance();
  std::vector<std::string> out;
  for (int i = 0; i < f->GetItemCount(); ++i) {
    TClassItem course;
    TCoursewareItem ware;
    // GetItem fills the caller's record, so the object handed over is matched to the item's model:
    // a course for 0, a courseware otherwise.
    TBrowserItem* r = f->GetItemModel(i) == 0 ? static_cast<TBrowserItem*>(&course) : &ware;
    EXPECT_TRUE(f->GetItem(i, r));
    out.push_back(std::string(r->id) + (f->GetItemModel(i) ? "/ware" : "/course"));
  }
  return out;
}

TEST_F(UserDbTest, FavouritesPutClearAndLoadInTheOrderAdded) {
  QXFavorites* f = QXFavorites::GetInstance();
  Finish finish;
  f->SetListener(&finish);
  ASSERT_TRUE(Put("a", 0));
  ASSERT_TRUE(Put("b", 1));
  ASSERT_TRUE(Put("c", 0));
  EXPECT_EQ(f->GetItemCount(), 3);

  f->Clear();  // the records go, the rows stay
  EXPECT_EQ(f->GetItemCount(), 0);
  EXPECT_EQ(Column("SELECT id FROM favorites ORDER BY _id"), (std::vector<std::string>{"a", "b", "c"}));

  ASSERT_TRUE(Put("a", 0));  // put again: moves to the end
  f->Clear();
  EXPECT_TRUE(f->LoadFromDB());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"b/ware", "c/course", "a/course"}));
  // The listener was set before the puts, so a single result shows that DoPutItem and Clear report
  // nothing and the load reports once.
  EXPECT_EQ(finish.results, std::vector<int>{RESULT_OK});
  TClassItem copy;
  TBrowserItem* out = &copy;
  ASSERT_TRUE(f->GetItem(1, out));
  EXPECT_STREQ(copy.title, "title of c");
  EXPECT_FALSE(f->GetItem(3, out));
  EXPECT_EQ(f->GetItemModel(3), -1);

  EXPECT_TRUE(f->LoadFromDB());  // a reload replaces, never appends
  EXPECT_EQ(f->GetItemCount(), 3);
}

TEST_F(UserDbTest, FavouriteWritesAreWholeOrNothing) {
  QXFavorites* f = QXFavorites::GetInstance();
  ASSERT_TRUE(Put("a", 0));
  ASSERT_TRUE(Exec("CREATE TRIGGER refuse BEFORE INSERT ON courseAll WHEN NEW.id = 'bad' "
                   "BEGIN SELECT RAISE(ABORT,'refused'); END"));
  // The trigger stops the insert into courseAll. Whichever of the two rows is written first, none
  // for "bad" may stay in favorites.
  EXPECT_FALSE(Put("bad", 0));
  EXPECT_EQ(Column("SELECT id FROM favorites ORDER BY _id"), std::vector<std::string>{"a"});

  // No database: the record is not kept, and not leaked.
  TBrowserItem* r = Record("x", 0);
  EXPECT_FALSE(f->DoPutItem(nullptr, nullptr, r));
  EXPECT_EQ(r, nullptr);
  TBrowserItem* none = nullptr;
  EXPECT_FALSE(f->DoPutItem(nullptr, Db(), none));

  EXPECT_TRUE(f->LoadFromDB());
  EXPECT_EQ(Ids(), std::vector<std::string>{"a/course"});
}

TEST_F(UserDbTest, AFavouriteWhoseRecordIsGoneStillShowsItsId) {
  ASSERT_TRUE(Put("a", 0));
  ASSERT_TRUE(Put("b", 1));
  // Takes away the record but not the favourites row. The load must still list the item, with the
  // id known from that row.
  ASSERT_TRUE(Exec("DELETE FROM courseAll WHERE id = 'a'"));
  EXPECT_TRUE(QXFavorites::GetInstance()->LoadFromDB());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a/course", "b/ware"}));
}

TEST_F(UserDbTest, FavouritesFollowTheSignedInUser) {
  QXFavorites* f = QXFavorites::GetInstance();
  ASSERT_TRUE(Put("a", 0));
  // Each user has a list of their own: bob finds none, and alice, the user of the first put, finds
  // hers again.
  SignIn("demo", "bob");
  EXPECT_TRUE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 0);
  SignIn("demo", "alice");
  EXPECT_TRUE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 1);

  Finish finish;
  f->SetListener(&finish);
  QXGlobal::TheOne()->ResetForTesting();  // nobody signed in
  // With nobody signed in the load fails, but it still empties the list, so the last user's items
  // do not stay in view. The listener hears nothing; false is the whole answer.
  EXPECT_FALSE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 0);
  EXPECT_TRUE(finish.results.empty());
}

TEST_F(UserDbTest, HostileFavouriteIdsAreBound) {
  // Pasted into the SQL text, the quote in this id would close the string and the rest would
  // delete the table's rows. As a bound value it is plain text, so both favourites come back.
  const char* hostile = "a'); DELETE FROM favorites; --";
  ASSERT_TRUE(Put("a", 0));
  ASSERT_TRUE(Put(hostile, 0));
  EXPECT_TRUE(QXFavorites::GetInstance()->LoadFromDB());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a/course", std::string(hostile) + "/course"}));
}

}  // namespace

namespace {

using contenttest::Finish;
using contenttest::UserDbTest;

TBrowserItem* Item(const char* id, const char* flag, int model, const char* title) {
  TBrowserItem* r = model ? static_cast<TBrowserItem*>(new TCoursewareItem) : new TClassItem;
  std::strcpy(r->id, id);
  std::strcpy(r->flag, flag);
  std::strcpy(r->title, title);
  r->model = model;
  return r;
}

// The record is freed when this returns, so the list has to keep a copy of its own. AddFavorite
// answers 1 for added, 2 for already there and 0 for refused, as the cases below show.
int Add(const char* id, const char* flag, int model = 0, const char* title = "t", bool banner = false) {
  std::unique_ptr<TBrowserItem> r(Item(id, flag, model, title));
  r->isheaditem = banner;
  return QXFavorites::GetInstance()->AddFavorite(*r);
}

TEST_F(UserDbTest, FavouritesAreAddedOncePerFlagAndId) {
  QXFavorites* f = QXFavorites::GetInstance();
  ASSERT_TRUE(f->LoadFromDB());
  Finish finish;
  f->SetListener(&finish);
  struct Case { const char* name; const char* id; const char* flag; int model; int expect; };
  const Case kCases[] = {
      {"a course", "1", "course", 0, 1},
      {"the same course again", "1", "course", 0, 2},
      {"a news item with the course's id", "1", "news", 1, 1},
      {"a courseware", "2", "course", 1, 1},
      {"no id", "", "course", 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Add(c.id, c.flag, c.model, c.flag), c.expect);
  }
  // Five calls, three results: the additions that answered 1 are reported, the duplicate and the
  // empty id are not.
  EXPECT_EQ(finish.results, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(f->GetItemCount(), 3);
  // IsAdded gives the position in the list, or -1 when the pair of flag and id is not there or the
  // flag is null.
  EXPECT_EQ(f->IsAdded("course", "1"), 0);
  EXPECT_EQ(f->IsAdded("news", "1"), 1);
  EXPECT_EQ(f->IsAdded("qa", "1"), -1);
  EXPECT_EQ(f->IsAdded(nullptr, "1"), -1);

  // Both favourites of id 1 survive a reload, each with its own flag.
  ASSERT_TRUE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 3);
  EXPECT_EQ(f->IsAdded("course", "1"), 0);
  EXPECT_EQ(f->IsAdded("news", "1"), 1);
  EXPECT_EQ(f->IsAdded("course", "2"), 2);
  EXPECT_EQ(Column("SELECT flag FROM favorites ORDER BY _id"), (std::vector<std::string>{"course", "news", "course"}));
  // Both favourites of id 1 share one courseAll row, so the flag that tells them apart has to come
  // from the favorites table.
  EXPECT_EQ(Column("SELECT count(*) FROM courseAll WHERE id = '1'"), std::vector<std::string>{"1"});

  // A banner item is added as an ordinary one and counted at once.
  EXPECT_EQ(Add("3", "course", 0, "banner", true), 1);
  EXPECT_EQ(f->GetItemCount(), 4);
  EXPECT_EQ(f->GetHeadItemCount(), 0);
}

TEST_F(UserDbTest, RemovingAFavouriteFollowsItsRow) {
  QXFavorites* f = QXFavorites::GetInstance();
  ASSERT_TRUE(f->LoadFromDB());
  ASSERT_EQ(Add("1", "course"), 1);
  ASSERT_EQ(Add("1", "news", 1), 1);
  ASSERT_EQ(Add("2", "course"), 1);
  Finish finish;
  f->SetListener(&finish);
  struct Case { const char* name; int index; bool expect; int count; };
  const Case kBad[] = {{"before the list", -1, false, 3}, {"after it", 3, false, 3}};
  for (const Case& c : kBad) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(f->RemoveItem(c.index), c.expect);
    EXPECT_EQ(f->GetItemCount(), c.count);
  }
  // A row that cannot be deleted leaves the list as it was.
  ASSERT_TRUE(Exec("CREATE TRIGGER keep BEFORE DELETE ON favorites WHEN OLD.id = '2' "
                   "BEGIN SELECT RAISE(ABORT,'kept'); END"));
  // Index 2 is the item with id "2", whose row the trigger keeps. The list may change only if the
  // delete has worked, or it would no longer match the table.
  EXPECT_FALSE(f->RemoveItem(2));
  EXPECT_EQ(f->GetItemCount(), 3);
  EXPECT_TRUE(finish.results.empty());

  EXPECT_TRUE(f->RemoveItem(1));  // the news item; the course of the same id stays
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(f->IsAdded("news", "1"), -1);
  EXPECT_EQ(f->IsAdded("course", "1"), 0);
  EXPECT_EQ(Column("SELECT flag || '/' || id FROM favorites ORDER BY _id"),
            (std::vector<std::string>{"course/1", "course/2"}));
  EXPECT_EQ(CourseAll("1", "id"), "1");  // other lists keep the record
  ASSERT_TRUE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 2);
}

TEST_F(UserDbTest, AnEmptyLoadAnswersEmpty) {
  QXFavorites* f = QXFavorites::GetInstance();
  Finish finish;
  f->SetListener(&finish);
  EXPECT_TRUE(f->LoadFromDB());
  // An empty table is no failure: the load returns true and the listener gets RESULT_EMPTY in
  // place of RESULT_OK.
  EXPECT_EQ(finish.results, std::vector<int>{RESULT_EMPTY});
}

TEST_F(UserDbTest, AnOlderFavouritesTableGetsItsFlags) {
  // This layout has no flag column and its UNIQUE allows each id once, so both have to change
  // before c1 can be added a second time as news.
  ASSERT_TRUE(Exec("CREATE TABLE favorites(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE)"));
  ASSERT_TRUE(qxcontent::CreateCourseAll(Db(), true));
  std::unique_ptr<TBrowserItem> news(Item("n1", "news", 1, "news one"));
  std::unique_ptr<TBrowserItem> course(Item("c1", "course", 0, "course one"));
  ASSERT_TRUE(qxcontent::SaveRecord(Db(), *news));
  ASSERT_TRUE(qxcontent::SaveRecord(Db(), *course));
  ASSERT_TRUE(Exec("INSERT INTO favorites(id) VALUES ('n1'),('c1'),('gone')"));
  QXFavorites* f = QXFavorites::GetInstance();
  // The flags missing from the old rows are filled from the saved records: "news" for n1, "course"
  // for c1. "gone" has no record and stays in the list with an empty flag.
  ASSERT_TRUE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 3);
  EXPECT_EQ(f->IsAdded("news", "n1"), 0);
  EXPECT_EQ(f->IsAdded("course", "c1"), 1);
  EXPECT_EQ(f->IsAdded("", "gone"), 2);
  EXPECT_EQ(Add("c1", "news"), 1);  // the same id under another flag is now possible
}

}  // namespace
