// The global object's platform glue: device facts for the log-in request and reachability.
#include <string>
#include <vector>

#include "libs/business_model/qxglobal.h"
#include "libs/tools/qxstring.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/userdefaults.h"

namespace {
const char kAccept[] = "text/html,text/vnd.wap.wml,video/3mv,audio/3ma,audio/aac";
}

const TSystemInfo* QXGlobal::SystemInfo() {
  if (m_pSystemInfo) return m_pSystemInfo;
  // The parentheses zero the whole struct, and each copy below is given one byte less than its
  // array (199 and 19), so the last byte stays a terminator.
  TSystemInfo* info = new TSystemInfo();
  // Sizes are copied once: a later SetScreenPixels leaves this cached struct unchanged until
  // ResetForTesting deletes it.
  info->m_nWidth = m_screenWidth;
  info->m_nHeight = m_screenHeight;
  utf8ncpy(info->m_szAccept, kAccept, sizeof(info->m_szAccept) - 1);
  std::vector<std::string> langs = qx::UserDefaults::Standard().GetStringArray("AppleLanguages");
  // The empty-list test must come first, since langs[0] is read right after it.
  std::string lang = langs.empty() || langs[0].empty() ? "zh-Hans" : langs[0];
  utf8ncpy(info->m_szLang, lang.c_str(), sizeof(info->m_szLang) - 1);
  m_pSystemInfo = info;
  return info;
}

bool QXGlobal::IsExistNetwork() const { return qx::Reachability::IsReachable(); }
