// Response header lines. The status code is read with range checks rather than atoi, so a
// hostile "HTTP/1.1 99999999999" gives 0 (no status) instead of an undefined conversion.
#include "libs/network/qxhttprspparser.h"

#include <cstring>

namespace {

// The bytes of [b, e) without leading blanks nor trailing blanks and line ends; a field of
// blanks alone is empty.
std::string Trimmed(const char* b, const char* e) {
  while (b < e && (*b == ' ' || *b == '\t')) ++b;
  while (e > b && (e[-1] == ' ' || e[-1] == '\t' || e[-1] == '\r' || e[-1] == '\n')) --e;
  return std::string(b, e);
}

bool NameIs(const std::string& name, const char* want) {
  if (name.size() != std::strlen(want)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != want[i]) return false;
  }
  return true;
}

// Three digits after optional spaces, as a status code is written; 0 otherwise.
int StatusCode(const std::string& line, size_t from) {
  size_t i = line.find_first_not_of(' ', from);
  if (i == std::string::npos || i + 3 > line.size()) return 0;
  int code = 0;
  for (size_t k = i; k < i + 3; ++k) {
    if (line[k] < '0' || line[k] > '9') return 0;
    code = code * 10 + (line[k] - '0');
  }
  if (i + 3 < line.size() && line[i + 3] >= '0' && line[i + 3] <= '9') return 0;
  return code;
}

}  // namespace

// Works on the bytes in place: a reply's every header line passes here on the worker.
QXHttpRspParser::Verdict QXHttpRspParser::Feed(const char* data, size_t len) {
  if (len >= 5 && std::memcmp(data, "HTTP/", 5) == 0) {  // a status line starts a new block
    const std::string line(data, len);
    m_fields.clear();
    m_status = 0;
    m_statusText.clear();
    size_t sp = line.find(' ');
    if (sp != std::string::npos) {
      m_status = StatusCode(line, sp + 1);
      size_t sp2 = line.find(' ', sp + 1);
      if (sp2 != std::string::npos) m_statusText = Trimmed(line.data() + sp2 + 1, line.data() + line.size());
    }
    return kMore;
  }
  if ((len == 2 && data[0] == '\r' && data[1] == '\n') || (len == 1 && data[0] == '\n')) {
    bool hasLocation = false;
    for (const auto& h : m_fields) hasLocation = hasLocation || NameIs(h.first, "location");
    const bool interim = m_status >= 100 && m_status < 200;
    const bool redirect = m_follow && hasLocation && m_status >= 300 && m_status < 400;
    if (interim || redirect) {
      m_fields.clear();
      return kDropped;
    }
    return kFinal;
  }
  const char* colon = len > 0 ? static_cast<const char*>(std::memchr(data, ':', len)) : nullptr;
  if (!colon || colon == data) return kMore;
  std::string name = Trimmed(data, colon);
  std::string value = Trimmed(colon + 1, data + len);
  for (auto it = m_fields.begin(); it != m_fields.end(); ++it) {
    if (it->first == name) {
      m_fields.erase(it);
      break;
    }
  }
  m_fields.emplace_back(std::move(name), std::move(value));
  return kMore;
}

QXHttpRspParser::Fields QXHttpRspParser::TakeFields() {
  Fields out = std::move(m_fields);
  m_fields.clear();
  return out;
}

void QXHttpRspParser::Fill(QXHTTPRspHeader& out, int status, const std::string& text,
                           const Fields& fields) {
  out.Clean();
  for (const auto& h : fields) out.AddValue(QXString(h.first.c_str()), QXString(h.second.c_str()));
  out.SetHttpReturn(status, QXString(text.c_str()));
}
