// Log-in against the loopback centre server reloads the favourites and the download queue of
// the user who has signed in, online and offline.
#include <cstring>

#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxfavorites.h"
#include "tests/libs/business_model/account/accounttest.h"

namespace {

class ContentLogin : public accounttest::ServerTest {
 protected:
  void TearDown() override {
    QXFavorites::GetInstance()->Clear();
    QXCourseDownload::GetInstance()->Clear();
    ServerTest::TearDown();
  }
  /// Stores one favourite and one download for the signed-in user, then empties both lists.
  void StoreOneOfEach() {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    ASSERT_NE(db, nullptr);
    QXFavorites* f = QXFavorites::GetInstance();
    ASSERT_TRUE(f->DoCreate(db));
    TBrowserItem* fav = new TClassItem;
    std::strcpy(fav->id, "fav1");
    ASSERT_TRUE(f->DoPutItem(nullptr, db, fav));
    QXCourseDownload* d = QXCourseDownload::GetInstance();
    ASSERT_TRUE(d->DoCreate(db));
    TClassItem course;
    std::strcpy(course.id, "c1");
    QXCourseInfo entry;
    entry = course;
    ASSERT_TRUE(d->DoPutItem(nullptr, db, entry));
    f->Clear();
    d->Clear();
    ASSERT_EQ(f->GetItemCount(), 0);
    ASSERT_EQ(d->GetItemCount(), 0);
  }
  int LogIn() {
    server.SetVariant("100", "bare");
    accounttest::LoginListener l;
    QXLogin login(&l);
    login.Login("demo", "alice", "secret", "", 0, "");
    if (!Wait(l.logins, 1)) return 9999;
    DrainOfflineKeys();
    return l.logins[0].result;
  }
};

TEST_F(ContentLogin, LogInReloadsFavouritesAndDownloads) {
  SignedIn("demo", "alice");
  StoreOneOfEach();
  ASSERT_EQ(LogIn(), 0);
  EXPECT_EQ(QXFavorites::GetInstance()->GetItemCount(), 1);
  EXPECT_EQ(QXCourseDownload::GetInstance()->GetItemCount(), 1);

  // Offline, the saved account's lists come back the same way.
  QXFavorites::GetInstance()->Clear();
  QXCourseDownload::GetInstance()->Clear();
  accounttest::LoginListener l;
  QXLogin login(&l);
  login.LoginOffline("demo", "alice", "secret", 0);
  ASSERT_EQ(l.logins.size(), 1u);
  ASSERT_EQ(l.logins[0].result, 0);
  EXPECT_EQ(QXFavorites::GetInstance()->GetItemCount(), 1);
  EXPECT_EQ(QXCourseDownload::GetInstance()->GetItemCount(), 1);
}

}  // namespace
