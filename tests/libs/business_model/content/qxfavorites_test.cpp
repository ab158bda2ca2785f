// Favourites against a real user database: put, clear, load in the order added, ids moved to
// the end when put again, an id/record pair written whole or not at all, and the list
// following the signed-in user.
#include "libs/business_model/content/qxfavorites.h"

#include <cstring>

#include "libs/business_model/content/qxcourseinfo.h"
#include "tests/libs/business_model/content/contenttest.h"

namespace {

using contenttest::Finish;
using contenttest::UserDbTest;

TBrowserItem* Record(const char* id, int model) {
  TBrowserItem* r = model ? static_cast<TBrowserItem*>(new TCoursewareItem) : new TClassItem;
  std::strcpy(r->id, id);
  std::snprintf(r->title, sizeof r->title, "title of %s", id);
  r->model = model;
  return r;
}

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
  ASSERT_TRUE(Exec("DELETE FROM courseAll WHERE id = 'a'"));
  EXPECT_TRUE(QXFavorites::GetInstance()->LoadFromDB());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a/course", "b/ware"}));
}

TEST_F(UserDbTest, FavouritesFollowTheSignedInUser) {
  QXFavorites* f = QXFavorites::GetInstance();
  ASSERT_TRUE(Put("a", 0));
  SignIn("demo", "bob");
  EXPECT_TRUE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 0);
  SignIn("demo", "alice");
  EXPECT_TRUE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 1);

  Finish finish;
  f->SetListener(&finish);
  QXGlobal::TheOne()->ResetForTesting();  // nobody signed in
  EXPECT_FALSE(f->LoadFromDB());
  EXPECT_EQ(f->GetItemCount(), 0);
  EXPECT_TRUE(finish.results.empty());
}

TEST_F(UserDbTest, HostileFavouriteIdsAreBound) {
  const char* hostile = "a'); DELETE FROM favorites; --";
  ASSERT_TRUE(Put("a", 0));
  ASSERT_TRUE(Put(hostile, 0));
  EXPECT_TRUE(QXFavorites::GetInstance()->LoadFromDB());
  EXPECT_EQ(Ids(), (std::vector<std::string>{"a/course", std::string(hostile) + "/course"}));
}

}  // namespace
