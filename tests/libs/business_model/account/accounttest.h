// Shared set-up of the account tests: a loopback server the settings name as centre and
// learning server, a clean data root and global state, and recording listeners.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/business_model/account/qxlogin.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/runloop.h"
#include "platform/keychain/passwordhash.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

namespace accounttest {

struct Result {
  void* userData;
  int result;
  int extra;  // hasNewVersion for log-in results
};

struct LoginListener : IMLoginListener {
  std::vector<Result> logins, sms;
  void OnLogin(void* userData, int result, int hasNewVersion) override {
    logins.push_back({userData, result, hasNewVersion});
  }
  void OnSMSCode(void* userData, int result) override { sms.push_back({userData, result, 0}); }
};

struct UpdateListener : IMUpdateDataListener {
  std::vector<Result> results;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override { results.push_back({userData, result, 0}); }
};

struct SimpleListener : IMSimpleResultListener {
  std::vector<Result> results;
  void OnRequestFinish(void* userData, int result) override { results.push_back({userData, result, 0}); }
};

class ServerTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    qx::PasswordHash::SetIterationsForTesting(1000);
    QXDBHelper::ResetForTesting();
    qx::test::RemoveTree(qx::DataRoot());
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings* s = QXSettings::GetInstance();
    s->ResetForTesting();
    ASSERT_TRUE(server.Start());
    // The global settings file names the servers, so every reload keeps pointing here.
    ASSERT_TRUE(s->InstallGlobalFile());
    std::string cfg = qx::test::ReadFile(s->GlobalFilePath());
    Replace(&cfg, "centerserverurl value=\"", server.Url("/center"));
    Replace(&cfg, "serverurl value=\"", server.Url("/learn"));
    ASSERT_TRUE(qx::test::WriteFile(s->GlobalFilePath(), cfg));
    s->Load();
    PointAtServer();
  }
  void TearDown() override {
    qx::dispatch::WaitIdle();  // no digest of this test outlives its cheap iteration count
    delete QXMyInfo::GetInstance();
    server.Stop();
    QXNetConnMgr::Instance()->ResetForTesting();
    QXDBHelper::ResetForTesting();
    QXGlobal::TheOne()->ResetForTesting();
    QXSettings::GetInstance()->ResetForTesting();
    qx::Reachability::ResetForTesting();
    qx::PasswordHash::SetIterationsForTesting(0);
    LoopTest::TearDown();
  }
  /// Replaces the quoted text behind the first "<head" (head ends with the opening quote).
  static void Replace(std::string* text, const std::string& head, const std::string& value) {
    size_t at = text->find("<" + head);
    if (at == std::string::npos) return;
    size_t begin = at + 1 + head.size();
    size_t end = text->find('"', begin);
    if (end != std::string::npos) text->replace(begin, end - begin, value);
  }
  void PointAtServer() {
    QXSettings* s = QXSettings::GetInstance();
    s->SetServerUrl(server.Url("/learn").c_str());
    s->SetCenterServerUrl(server.Url("/center").c_str());
  }
  /// A signed-in user without a log-in round trip (the user database opens for it).
  void SignedIn(const char* customer = "acme", const char* user = "alice") {
    QXSettings* s = QXSettings::GetInstance();
    s->SetCustomer(customer);
    s->SetUserName(user);
    s->SetUserPass("secret");
    QXGlobal::TheOne()->SetSessionID(QXString("S1"));
  }
  template <typename Vec>
  bool Wait(const Vec& v, size_t n, double timeout = 10) {
    return qx::RunLoop::Main().RunUntil([&] { return v.size() >= n; }, timeout);
  }
  /// Lets the offline digests under way land: their workers end, then their hand-offs run.
  static void DrainOfflineKeys() {
    qx::dispatch::WaitIdle();
    qx::RunLoop::Main().RunPending();
  }
  /// Lets late or duplicate answers arrive before counting.
  void Settle() { qx::RunLoop::Main().RunFor(0.2); }
  static std::string Reply(int no, int err, const std::string& attrs = "", const std::string& children = "") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" + std::to_string(no) + "\" errno=\"" +
           std::to_string(err) + "\" " + attrs + ">" + children + "</root>";
  }

  qx::test::TestServer server;
};

}  // namespace accounttest
