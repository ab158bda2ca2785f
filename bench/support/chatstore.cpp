// The chat benchmarks' data root and user.
#include "bench/support/chatstore.h"

#include <stdlib.h>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"

namespace qx::bench {

std::string NewChatRoot(const char* name, bool inMemory) {
  std::string shm = std::string("/dev/shm/") + name + ".XXXXXX";
  std::string tmp = std::string("/tmp/") + name + ".XXXXXX";
  // mkdtemp fails where /dev/shm is missing or not writable, and the /tmp name is then tried. It
  // fills in the X's in place, so dir points into one of the two local strings; the return copies
  // it out.
  const char* dir = inMemory ? mkdtemp(shm.data()) : nullptr;
  if (!dir) dir = mkdtemp(tmp.data());
  if (!dir) return "";
  qx::SetDataRoot(dir);
  return dir;
}

void SetChatUser(const std::string& jid) {
  QXSettings* s = QXSettings::GetInstance();
  s->SetCustomer("bench");
  s->SetUserName("bench");
  s->SetXMPPJid(jid.c_str());
  QXGlobal::TheOne()->SetSessionID(QXString("sid"));
}

}  // namespace qx::bench
