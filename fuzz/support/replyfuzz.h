// The common start of the reply fuzz targets: a signed-in user offline, so requests answer from
// the tables and nothing is sent, and the bytes taken through the session's own reply checks
// before a handler sees them.
#pragma once
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsession.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"

namespace qx::fuzz {

/// Once a process: data under TempDir(), user "fuzz" of customer "fuzz", offline.
inline void SignInOffline() {
  static const bool ready = [] {
    qx::SetDataRoot(TempDir());
    QXSettings::GetInstance()->SetCustomer("fuzz");
    QXSettings::GetInstance()->SetUserName("fuzz");
    QXGlobal::TheOne()->SetOffline(1);
    return true;
  }();
  (void)ready;
}

/// Signs in offline, then reads the bytes as the session reads a reply body: true, with doc
/// and the command number the reply names, when they pass its checks.
inline bool ParseReply(const uint8_t* data, size_t size, TiXmlDocument& doc, int& no) {
  SignInOffline();
  if (size > static_cast<size_t>(QXSession::kMaxBody)) return false;
  const std::string body(reinterpret_cast<const char*>(data), size);  // 0-terminated, as read
  int err = 0;
  return QXSession::CheckReply(body.c_str(), &doc, &no, &err) == SESSION_OK;
}

}  // namespace qx::fuzz
