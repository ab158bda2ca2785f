// Shared set-up of the business-model tests: a loopback server the settings point at, a
// clean global state, and recording owners and listeners.
#pragma once
#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <vector>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace bmtest {

// Gives the business-model tests a loopback server, known global state and recorders for
// callbacks. SetUp resets the singletons and removes the data folder, starts the server, points
// both service addresses at it and fills in an account with a session; TearDown stops the server
// and resets the shared state again. Callbacks arrive while the main loop runs and are appended to
// vectors, which tests wait on and compare.
struct Call {
  unsigned no;
  unsigned code;
  int replyNo;   // -1 without a document
  int err;
};

/// An owner that records every OnSessionCmd.
struct Owner : IMNotifySession {
  std::vector<Call> calls;
  void OnSessionCmd(unsigned no, unsigned code, TiXmlDocument* doc) override {
    // QueryIntAttribute leaves its target alone when the attribute is absent, so a root without
    // these attributes keeps -1 and 0.
    Call c{no, code, -1, 0};
    if (doc && doc->RootElement()) {
      doc->RootElement()->QueryIntAttribute("no", &c.replyNo);
      doc->RootElement()->QueryIntAttribute("errno", &c.err);
    }
    calls.push_back(c);
  }
};

/// A listener that records every update's finish code.
struct Finish : IMUpdateDataListener {
  std::vector<int> results;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { results.push_back(r); }
};

struct Kicks : QXGlobalListener {
  std::vector<int> codes;
  void OnKicked(int code) override { codes.push_back(code); }
};

class ServerTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    QXDBHelper::ResetForTesting();
    qx::test::RemoveTree(qx::DataRoot());
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings* s = QXSettings::GetInstance();
    s->ResetForTesting();
    // If the start fails, gtest skips the test body but still runs TearDown, with the settings
    // below not yet made.
    ASSERT_TRUE(server.Start());
    s->SetServerUrl(server.Url("/learn").c_str());
    s->SetCenterServerUrl(server.Url("/center").c_str());
    s->SetCustomer("acme");
    s->SetUserName("alice");
    s->SetUserPass("secret");
    QXGlobal::TheOne()->SetSessionID(QXString("S1"));
    // The listener is a member of the fixture, so TearDown must unregister it before the fixture
    // is destroyed.
    QXGlobalListener::SetListener(&kicks);
  }
  void TearDown() override {
    QXGlobalListener::SetListener(nullptr);
    server.Stop();
    QXNetConnMgr::Instance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    qx::Reachability::ResetForTesting();
    LoopTest::TearDown();
  }
  // Here n is the total recorded since the owner was made, not the number of further calls; false
  // means the timeout in seconds ran out first.
  bool WaitCalls(const Owner& o, size_t n, double timeout = 10) {
    return qx::RunLoop::Main().RunUntil([&] { return o.calls.size() >= n; }, timeout);
  }
  // Attributes and children go in as they are, so the caller must escape them. Reply(300, 2) gives
  // a root with no="300" and errno="2" and nothing inside.
  static std::string Reply(int no, int err, const std::string& attrs = "",
                           const std::string& children = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" + std::to_string(no) +
           "\" errno=\"" + std::to_string(err) + "\" " + attrs + ">" + children + "</root>";
  }

  qx::test::TestServer server;
  Kicks kicks;
};

}  // namespace bmtest
