// Only the query's parameter names count: "usid=" or a "sid=" inside a value must not stop
// the session id from being added. The id goes only to the learning server's host: a page
// address from anywhere else must not carry it away.
#include "libs/business_model/account/qxgeneral.h"

#include <cctype>
#include <cstring>

#include "libs/business_model/qxglobal.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/network/qxurl.h"

namespace {

bool OnLearningHost(const char* url) {
  QXUrl parsed{QXString(url)};
  if (!parsed.Parse()) return false;
  std::string host = parsed.Host().Utf8();
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string learning = QXNetConnMgr::Instance()->LearningHost();
  return !learning.empty() && host == learning;
}

}  // namespace

bool QXGeneral::HasQueryParam(const char* url, const char* name) {
  if (!url || !name) return false;
  const char* query = std::strchr(url, '?');
  if (!query) return false;
  const char* end = std::strchr(query, '#');
  if (!end) end = query + std::strlen(query);
  size_t nameLen = std::strlen(name);
  const char* p = query + 1;
  while (p < end) {
    const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
    const char* stop = amp ? amp : end;
    const char* eq = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(stop - p)));
    const char* nameEnd = eq ? eq : stop;
    if (static_cast<size_t>(nameEnd - p) == nameLen && std::memcmp(p, name, nameLen) == 0) return true;
    p = stop + 1;
  }
  return false;
}

char* QXGeneral::FormatUrlBySID(const char* url) {
  if (!url) return nullptr;
  m_buffer = url;
  QXString sid;
  if (!HasQueryParam(url, "sid") && OnLearningHost(url) && QXGlobal::TheOne()->GetSessionID(sid) &&
      !sid.IsEmpty()) {
    // A fragment stays last so the parameter reaches the server.
    std::string fragment;
    size_t hash = m_buffer.find('#');
    if (hash != std::string::npos) {
      fragment = m_buffer.substr(hash);
      m_buffer.erase(hash);
    }
    m_buffer += m_buffer.find('?') == std::string::npos ? "?sid=" : "&sid=";
    m_buffer += QXGlobal::EncodeString(sid.Utf8());
    m_buffer += fragment;
  }
  return &m_buffer[0];
}
