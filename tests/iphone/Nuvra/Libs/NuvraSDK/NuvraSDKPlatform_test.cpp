// The older client against the loopback platform: sign-in with the token's end date (an
// afternoon expiry counts), sign-out, the lists through the shared builders.
#include "iphone/Nuvra/Libs/NuvraSDK/NuvraSDKPlatform.h"

#include <gtest/gtest.h>

#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"
#include "tests/iphone/Nuvra/Libs/NuvraPlatform/nuvratest.h"

namespace qx::test {
namespace {

class NuvraSDKPlatformTest : public NuvraTest {
 protected:
  void SetUp() override {
    // The base must run first: it starts the servers whose ports Config() reads. The sign-out then
    // drops any user an earlier test left in the shared instance.
    NuvraTest::SetUp();
    sdk_ = NuvraSDKPlatform::sharePlatform();
    sdk_->userLogout();
    sdk_->setConfig(Config());
  }
  void TearDown() override {
    sdk_->userLogout();
    NuvraTest::TearDown();
  }
  NuvraSDKPlatform* sdk_ = nullptr;
};

TEST_F(NuvraSDKPlatformTest, SignInKeepsTheEndDate) {
  struct Case { const char* name; std::string checkReply; bool signedIn; bool hasExpiry; };
  // The end date alone decides these cases. A passed date is kept but does not count as signed in,
  // while a missing or unreadable one leaves no date and no sign-in. Only 24-hour text is read, so
  // a PM marker or hour 24 gives no date.
  const Case kCases[] = {
      {"afternoon end time", "<r><endTime>2099-12-31 15:00:00</endTime></r>", true, true},
      {"morning end time", "<r><endTime>2099-12-31 09:30:00</endTime></r>", true, true},
      {"passed end time", "<r><endTime>2001-01-01 15:00:00</endTime></r>", false, true},
      {"no end time", "<r Code=\"0\"/>", false, false},
      {"twelve-hour text with a marker", "<r><endTime>2099-12-31 03:00:00 PM</endTime></r>", false, false},
      {"hour 24", "<r><endTime>2099-12-31 24:00:00</endTime></r>", false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sdk_->userLogout();
    // Clearing the record makes LastApi below find this case's requests and not those of the case
    // before.
    platform_.ClearRequests();
    platform_.SetReply("nuvra/checktoken", c.checkReply);
    sdk_->userLogin("reader", "p+/w?");
    NuvraSDKUser u = sdk_->user();
    // The token and password are stored in every case, even where the end date then keeps
    // isLogin() false.
    EXPECT_EQ("FORM-TOKEN-91c2", u.token);
    EXPECT_EQ("p+/w?", u.password);
    EXPECT_EQ(c.hasExpiry, u.expireDate.has_value());
    EXPECT_EQ(c.signedIn, sdk_->isLogin());
    RecordedRequest r = LastApi("signin");
    EXPECT_EQ(PLOV_String::base64Encode("p+/w?"), r.Param("pwd"));
    EXPECT_EQ("FORM-TOKEN-91c2", LastApi("checktoken").Param("token"));
  }
  EXPECT_TRUE(sdk_->userLogout());
  EXPECT_FALSE(sdk_->isLogin());
  EXPECT_TRUE(sdk_->user().token.empty());
}

TEST_F(NuvraSDKPlatformTest, RefusedSignInChangesNothing) {
  // armed says whether the fault is installed on the server; the cases with an empty name or
  // password run against a working one, so the refusal is not owed to a fault.
  struct Case { const char* name; const char* user; const char* password; Fault fault; bool armed; };
  const Case kCases[] = {
      {"no name", "", "pw", Fault(), false},
      {"no password", "reader", "", Fault(), false},
      {"500", "reader", "pw", Fault::Status(500), true},
      {"silent", "reader", "pw", Fault::Silence(), true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Only silence waits for the time-out; a short one elsewhere could leave a request still
    // on its way to take the next case's fault.
    sdk_->setConfig(Config(c.fault.silence ? 1 : 20));
    platform_.ClearFaults();
    if (c.armed) platform_.FailCommand("nuvra/signin", c.fault);
    sdk_->userLogin(c.user, c.password);
    EXPECT_TRUE(sdk_->user().token.empty());
    EXPECT_FALSE(sdk_->isLogin());
    platform_.ReleaseSilent();
  }
}

TEST_F(NuvraSDKPlatformTest, ListsThroughTheSharedBuilders) {
  EXPECT_EQ(13u, sdk_->getRemondList(1).items.size());
  EXPECT_EQ(2u, sdk_->bookSearch("a&b", 1, 0).items.size());
  // The key must arrive whole: an unescaped & would end the parameter and leave the server with
  // "a".
  EXPECT_EQ("a&b", LastApi("metadatasearch").Param("key"));
  EXPECT_EQ(3u, sdk_->getDigitresGroup().items.size());
  EXPECT_EQ(2u, sdk_->getDigitresGroupList(5, 1).items.size());
  auto d = sdk_->bookDetail("M0042");
  ASSERT_TRUE(d.has_value());
  // The detail dictionary must not contain this key at all; an empty value under it would also
  // fail here.
  EXPECT_EQ(0u, d->count("requestMetaid"));
  // This comes last because it replaces the list reply used at the top of the test. A reply that
  // does not parse gives an empty list.
  platform_.SetReply("nuvra/commendlist", "<html>");
  EXPECT_TRUE(sdk_->getRemondList(1).empty());
}

}  // namespace
}  // namespace qx::test
