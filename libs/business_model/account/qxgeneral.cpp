// The learning server's pages need the session id in their address; the rule for adding it
// is the business layer's one (QXGlobal::UrlWithSessionId).
#include "libs/business_model/account/qxgeneral.h"

#include "libs/business_model/qxglobal.h"

char* QXGeneral::FormatUrlBySID(const char* url) {
  if (!url) return nullptr;
  m_buffer = QXGlobal::UrlWithSessionId(url);
  return &m_buffer[0];
}

bool QXGeneral::HasQueryParam(const char* url, const char* name) {
  return QXGlobal::HasQueryParam(url, name);
}
