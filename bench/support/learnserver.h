// The business layer pointed at a loopback test server as its learning server, signed in as
// user "bench". Header only: compiled into the screen benchmarks alone, which link the
// business layer and the test server already.
#pragma once
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxnetconnmgr.h"
#include "tools/testserver/testserver.h"

namespace qx::bench {

/// Commands go to server's "/learn" with session "S1"; call once the server is started.
inline void UseLearningServer(const qx::test::TestServer& server) {
  QXSettings* s = QXSettings::GetInstance();
  s->SetServerUrl(server.Url("/learn").c_str());
  s->SetCustomer("bench");
  s->SetUserName("bench");
  QXNetConnMgr::Instance()->SetLearningServer(server.Url("/learn"));
  QXGlobal::TheOne()->SetSessionID(QXString("S1"));
}

}  // namespace qx::bench
