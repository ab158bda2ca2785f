/*
 * Prepares and takes down the loopback surroundings of a platform test, and finds a given call
 * among the requests the server recorded. The same secret goes to the keychain and to the platform
 * server, so that both ends agree on it. The servers must start before Config() is called, because
 * it reads their ports. The client is a shared instance that outlives a test, so it is reset on
 * the way in and on the way out.
 */
#include "tests/iphone/Nuvra/Libs/NuvraPlatform/nuvratest.h"

#include <stdlib.h>
#include <time.h>

#include "libs/network/qxnetconnmgr.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/reachability.h"
#include "platform/keychain/keychain.h"

namespace qx::test {

void NuvraTest::SetUp() {
  LoopTest::SetUp();
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  QXNetConnMgr::Instance()->ResetForTesting();
  Reachability::ResetForTesting();
  NetworkProxy::SetProxyForTesting(ProxyConfig{});  // direct, whatever the environment says
  ASSERT_EQ(Keychain::kOk, Keychain::Default().Set(NUvraplatUser::kSecretService,
                                                    NUvraplatUser::kSecretAccount, kTestSecret));
  platform_.SetSsoSecret(kTestSecret);
  ASSERT_TRUE(platform_.Start()) << platform_.LastError();
  ASSERT_TRUE(cms_.Start()) << cms_.LastError();
  client_ = NuvraPlatform::sharePlatform();
  client_->resetForTesting();
  client_->setConfig(Config());
}

void NuvraTest::TearDown() {
  platform_.Stop();
  cms_.Stop();
  // client_ is still null when a failed assertion ended SetUp early.
  if (client_) client_->resetForTesting();
  unsetenv("TZ");
  tzset();
  LoopTest::TearDown();
}

NuvraPlatformConfig NuvraTest::Config(double timeoutSec) const {
  NuvraPlatformConfig c;
  c.scheme = "http";
  c.host = "127.0.0.1";
  c.port = platform_.Port();
  c.cmsScheme = "http";
  c.cmsPort = cms_.Port();
  c.timeoutSec = timeoutSec;
  return c;
}

RecordedRequest NuvraTest::LastApi(const std::string& api) const {
  RecordedRequest found;
  for (const RecordedRequest& r : platform_.Requests()) {
    // The search does not stop at a match, so a later request overwrites an earlier one.
    if (r.Param("api") == api) found = r;
  }
  return found;
}

}  // namespace qx::test
