// Adding the session id to web addresses: only a parameter named "sid" counts as present.
#include "libs/business_model/account/qxgeneral.h"

#include <gtest/gtest.h>

#include "libs/business_model/qxglobal.h"
#include "libs/network/qxnetconnmgr.h"

namespace {

// Runs QXGeneral::FormatUrlBySID over tables of addresses and expected results. The learning
// server and the session id live in singletons shared by the whole test program, so SetUp names a
// server whose host is h and TearDown resets both objects. The session id is not set here: a test
// that wants one sets it first, and one that wants none relies on the reset.
class AccountGeneral : public ::testing::Test {
 protected:
  void SetUp() override { QXNetConnMgr::Instance()->SetLearningServer("http://h/learn"); }
  void TearDown() override {
    QXGlobal::TheOne()->ResetForTesting();
    QXNetConnMgr::Instance()->ResetForTesting();
  }
};

TEST_F(AccountGeneral, AddsTheSessionIdUnlessTheParameterIsThere) {
  struct Case {
    const char* name;
    const char* url;
    const char* expect;
  };
  const Case kCases[] = {
      {"no query", "http://h/p", "http://h/p?sid=S1"},
      {"query", "http://h/p?a=1", "http://h/p?a=1&sid=S1"},
      {"sid first", "http://h/p?sid=old&a=1", "http://h/p?sid=old&a=1"},
      {"sid later", "http://h/p?a=1&sid=old", "http://h/p?a=1&sid=old"},
      {"usid is another parameter", "http://h/p?usid=7", "http://h/p?usid=7&sid=S1"},
      {"sid= inside a value", "http://h/p?next=x%3Fsid=1&q=sid=2", "http://h/p?next=x%3Fsid=1&q=sid=2&sid=S1"},
      {"sid= in the path", "http://h/sid=9/p", "http://h/sid=9/p?sid=S1"},
      {"fragment stays last", "http://h/p?a=1#top", "http://h/p?a=1&sid=S1#top"},
      {"empty sid parameter counts", "http://h/p?sid", "http://h/p?sid"},
  };
  QXGlobal::TheOne()->SetSessionID(QXString("S1"));
  QXGeneral general;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(general.FormatUrlBySID(c.url), c.expect);
  }
}

TEST_F(AccountGeneral, OnlyTheLearningServersHostGetsTheSessionId) {
  struct Case {
    const char* name;
    const char* url;
    const char* expect;
  };
  QXNetConnMgr::Instance()->SetLearningServer("https://h:8443/learn");
  const Case kCases[] = {
      {"learning host, upper case", "https://H:8443/p", "https://H:8443/p?sid=S1"},
      // Another port or scheme of the same host is another server.
      {"another port", "https://h:9443/p", "https://h:9443/p"},
      {"the scheme's own port", "https://h/p", "https://h/p"},
      {"another scheme", "http://h:8443/p", "http://h:8443/p"},
      {"another host", "http://pictures.example/p?a=1", "http://pictures.example/p?a=1"},
      {"host with the learning host as prefix", "http://h.example/p", "http://h.example/p"},
      {"learning host as user information", "http://h@evil.example/p", "http://h@evil.example/p"},
      {"learning host only in the path", "http://evil.example/h/p", "http://evil.example/h/p"},
      {"a path without a host", "/h/p?a=1", "/h/p?a=1"},
  };
  QXGlobal::TheOne()->SetSessionID(QXString("S1"));
  QXGeneral general;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(general.FormatUrlBySID(c.url), c.expect);
  }
  // S1 is still set here, so it is the empty server alone that leaves the address unchanged.
  QXNetConnMgr::Instance()->SetLearningServer("");  // before log-in no host is trusted
  EXPECT_STREQ(general.FormatUrlBySID("http://h/p"), "http://h/p");
}

TEST_F(AccountGeneral, WithoutSessionIdAddressesStayAsTheyAre) {
  QXGeneral general;
  EXPECT_STREQ(general.FormatUrlBySID("http://h/p?a=1"), "http://h/p?a=1");
  // A null address comes back as null, not as an empty string.
  EXPECT_EQ(general.FormatUrlBySID(nullptr), nullptr);
  EXPECT_TRUE(general.VerifyCodeEnabled());
}

TEST_F(AccountGeneral, ALongSessionIdIsNeverCut) {
  std::string sid(400, 'a');
  QXGlobal::TheOne()->SetSessionID(QXString(sid.c_str()));
  QXGeneral general;
  EXPECT_EQ(std::string(general.FormatUrlBySID("http://h/p")), "http://h/p?sid=" + sid);
}

}  // namespace
