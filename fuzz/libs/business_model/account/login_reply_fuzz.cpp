// The centre server's answer to a log-in (and to an SMS-code request) as the log-in flow
// receives it: the session's checks, then QXLogin reading what the session hands over, with
// the settings, root database and keychain of a user who has just typed an account. Each input
// starts from a fresh data root, so the folders and records a reply names do not pile up.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/account/qxlogin.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsession.h"
#include "libs/business_model/qxsettings.h"
#include "platform/dispatch/dispatch.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/runloop.h"
#include "platform/keychain/passwordhash.h"

namespace {

constexpr unsigned int kLogInCommand = 100;
constexpr unsigned int kSmsCommand = 10;

struct Listener : IMLoginListener {
  int logins = 0, sms = 0, login = 0, code = 0;
  void OnLogin(void*, int result, int) override { ++logins, login = result; }
  void OnSMSCode(void*, int result) override { ++sms, code = result; }
};

bool IsLoginResult(int r) {
  switch (r) {
    case 0: case 7: case -10: case -12: case -13: case -3: case -16: case -5: case -6: case -1:
    case 1: case 2: return true;
    default: return false;
  }
}

bool IsSmsResult(int r) {
  switch (r) {
    case 0: case -10: case -12: case -13: case -17: case -18: case -28: case -1: case 1: case 2:
      return true;
    default: return false;
  }
}

// What the settings hold once QXLogin::Login has stored the typed account and sent command 100.
void FreshAccount() {
  QXDBHelper::ResetForTesting();
  qx::fuzz::Remove(qx::DataRoot());
  QXGlobal::TheOne()->ResetForTesting();
  QXSettings* settings = QXSettings::GetInstance();
  settings->ResetForTesting();
  settings->InstallGlobalFile();
  settings->Load();
  settings->SetCustomer("demo");
  settings->SetUserName("alice");
  settings->SetUserPass("secret");
  settings->SetAutoLogin(1);
  settings->Save();
  QXGlobal::TheOne()->SetUserStatus(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    qx::SetDataRoot(qx::fuzz::TempDir() + "/root");
    qx::PasswordHash::SetIterationsForTesting(1);  // the digest's cost is not what is fuzzed
    // OpenSSL sets itself up on first use; on a worker that later ends, that looks like a leak.
    qx::PasswordHash::DeriveSalted("warm-up");
    return true;
  }();
  (void)ready;
  if (size > static_cast<size_t>(QXSession::kMaxBody)) return 0;  // refused before reading
  FreshAccount();
  const std::string body(reinterpret_cast<const char*>(data), size);  // 0-terminated, as read
  TiXmlDocument doc;
  int no = 0, err = 0;
  unsigned int code = QXSession::CheckReply(body.c_str(), &doc, &no, &err);
  if (code == SESSION_OK && no == static_cast<int>(kLogInCommand) && err == 0) {
    const char* sid = doc.RootElement()->Attribute("sid");  // what the session keeps first
    QXGlobal::TheOne()->SetSessionID(QXString(sid ? sid : ""));
  }

  Listener listener;
  {
    QXLogin login(&listener);
    login.OnSessionCmd(kLogInCommand, code, code == SESSION_OK ? &doc : nullptr);
    if (listener.logins != 1 || !IsLoginResult(listener.login)) __builtin_trap();
    if (listener.login == 0) {
      // What the reply installed is what a later start reads back.
      QXSettings* settings = QXSettings::GetInstance();
      const std::string name = settings->GetUserName(), server = settings->GetServerUrl();
      const std::string cer = settings->GetCer();
      settings->Load();
      if (name != settings->GetUserName() || server != settings->GetServerUrl() ||
          cer != settings->GetCer())
        __builtin_trap();
      for (int i = 0; i < login.GetImagesItemCount(); ++i) {
        TADImages image;
        login.GetImagesItem(i, image);
      }
    }
    // The SMS session hands its reply over the same way, unless it logs in again first.
    if (code != SESSION_OK || err != -2) {
      login.OnSessionCmd(kSmsCommand, code, code == SESSION_OK ? &doc : nullptr);
      if (listener.sms != 1 || !IsSmsResult(listener.code)) __builtin_trap();
    }
  }
  qx::dispatch::WaitIdle();  // the offline digest lands before the folder goes
  qx::RunLoop::Main().RunPending();
  return 0;
}
