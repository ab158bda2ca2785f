// Advert screen: with no advert known the log-in screen follows at once; an advert of the last
// log-in holds the screen for three seconds, a record without an address does not; the log-in
// screen inherits a pending push.
#include "iphone/Classes/QXAdvertController.h"

#include <cstring>

#include "libs/business_model/account/qxenterprisestore.h"
#include "libs/business_model/qxdbhelper.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace {

using namespace qx::ui;
using shell_test::ShellTest;

class AdvertTest : public ShellTest {
 protected:
  // What a log-in reply leaves behind: the enterprise's advert row in the root database.
  void StoreAdvert(const char* url) {
    sqlite3* db = QXDBHelper::GetInstance(0)->GetConnection();
    ASSERT_NE(nullptr, db);
    ASSERT_TRUE(QXEnterpriseStore::CreateTables(db, true));
    TADImages image{};
    std::strncpy(image.url, url, sizeof image.url - 1);
    ASSERT_TRUE(QXEnterpriseStore::SaveAdvert(db, "ukh_ebi", image));
  }
  QXAdvertController* Advert() { return TopAs<QXAdvertController>(); }
};

TEST_F(AdvertTest, DisplayTimeFollowsTheCachedAdvert) {
  struct Case { const char* name; const char* url; bool stored; bool holds; };
  const Case kCases[] = {
      {"first start, nothing known", "", false, false},
      {"advert with an address", "http://127.0.0.1:1/files/advert1.png", true, true},
      {"advert without an address", "", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PointAtServer();
    if (c.stored) StoreAdvert(c.url);
    Launch(false);
    UITestDriver::advance(0.1);
    if (c.holds) {
      ASSERT_NE(nullptr, Advert());
      EXPECT_EQ(c.url, Advert()->advertUrl());
      EXPECT_EQ(QXAdvertController::kDisplaySeconds, Advert()->tempf);
      UITestDriver::advance(2.8);
      EXPECT_NE(nullptr, Advert()) << "still showing just before three seconds";
      UITestDriver::advance(0.3);
    }
    EXPECT_NE(nullptr, Login());
    ASSERT_GE(Nav()->viewControllers().size(), 2u);
    EXPECT_NE(nullptr, dynamic_cast<QXAdvertController*>(Nav()->viewControllers()[0].get()));
    EXPECT_EQ(2u, Nav()->viewControllers().size()) << "one log-in screen";
    TearDown();
    SetUp();
  }
}

TEST_F(AdvertTest, LogInScreenInheritsAPendingPush) {
  // A saved account: the log-in screen keeps the mark (a first log-in would clear it).
  PointAtServer();
  QXSettings::GetInstance()->SetUserName("demo");
  QXSettings::GetInstance()->Save();
  StoreAdvert("http://127.0.0.1:1/files/advert1.png");
  Launch(false);
  UITestDriver::advance(0.1);
  ASSERT_NE(nullptr, Advert());
  Advert()->bIsPush = true;
  UITestDriver::advance(3.5);
  ASSERT_NE(nullptr, Login());
  EXPECT_TRUE(Login()->bIsPush);
}

}  // namespace
