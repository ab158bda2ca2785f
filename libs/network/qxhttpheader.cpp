// Header tables, requests and responses of the HTTP client.
#include "libs/network/qxhttpheader.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "libs/tools/qxlogger.h"

namespace {

// Lowers as QXString::MakeLower does.
wchar_t Lowered(wchar_t c) { return c >= 65 && c <= 91 ? static_cast<wchar_t>(c + 32) : c; }

}  // namespace

// In place: a look-up compares every entry, and every request checks its entries against the
// names libcurl writes itself.
bool QXHttpHeader::SameName(const wchar_t* a, const wchar_t* b) {
  // Stops at the first difference or at the end of the shorter name, so "Host" against "Hos"
  // leaves 't' against the terminator and is false.
  for (; *a && *b; ++a, ++b) {
    if (Lowered(*a) != Lowered(*b)) return false;
  }
  return *a == *b;
}

void QXHttpHeader::Clean() { m_entries.clear(); }

bool QXHttpHeader::AddValue(const QXString& name, const QXString& value) {
  m_entries.insert(name, value);
  return true;
}

bool QXHttpHeader::AddValue(QXString&& name, QXString&& value) {
  m_entries.insert(std::move(name), std::move(value));
  return true;
}

bool QXHttpHeader::GetValue(const QXString& name, QXString& value) const {
  // A scan rather than a look-up by key, since the map tells "Range" from "range". With both
  // stored, "Range" sorts first and its value is returned.
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (SameName(it.key(), name)) {
      value = it.value();
      return true;
    }
  }
  return false;
}

void QXHttpHeader::RemoveValue(const QXString& name) {
  // Each pass removes one match and starts over, because the removal changes the map under the
  // iterator. With "Range" and "range" stored, two passes remove one each and a third finds
  // nothing and returns.
  for (;;) {
    bool found = false;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
      if (SameName(it.key(), name)) {
        QXString key = it.key();
        m_entries.remove(key);
        found = true;
        break;
      }
    }
    if (!found) return;
  }
}

QXHTTPReqHeader::QXHTTPReqHeader(_TYPE type) : m_type(type), m_postLen(0) {}

QXHTTPReqHeader::QXHTTPReqHeader(const QXHTTPReqHeader& other)
    : QXHttpHeader(), m_type(HTTP_GET), m_postLen(0) {
  *this = other;
}

QXHTTPReqHeader::~QXHTTPReqHeader() = default;

QXHTTPReqHeader& QXHTTPReqHeader::operator=(const QXHTTPReqHeader& other) {
  // Without this, assigning a request to itself would free its body and zero its length before the
  // copy below reads them.
  if (this == &other) return *this;
  QXHttpHeader::operator=(other);
  m_url = other.m_url;
  m_type = other.m_type;
  // The length stays 0 until the new bytes are in place, so a throwing allocation leaves an empty
  // body, not a length without data.
  m_postData.reset();
  m_postLen = 0;
  if (other.m_postLen > 0 && other.m_postData) {
    m_postData.reset(new char[other.m_postLen]);
    memcpy(m_postData.get(), other.m_postData.get(), static_cast<size_t>(other.m_postLen));
    m_postLen = other.m_postLen;
  }
  m_form = other.m_form;
  return *this;
}

bool QXHTTPReqHeader::CreateDefault() {
  // The qualified call clears the entries alone: body and form fields survive, but a
  // "content-length" or "Host" set earlier is lost, so SetPostData and SetUrl belong after this
  // call.
  QXHttpHeader::Clean();
  AddValue(HH_HOST, QXString());
  AddValue(HH_AGENT, L"Quorbel");
  AddValue(HH_ATYPE, L"*/*");
  AddValue(L"Connection", L"keep-alive");
  return true;
}

bool QXHTTPReqHeader::SetUrl(const QXString& url) {
  m_url = QXUrl(url);
  return TakeUrl();
}

bool QXHTTPReqHeader::SetUrl(const QXUrl& url) {
  m_url = url;
  return TakeUrl();
}

bool QXHTTPReqHeader::TakeUrl() {
  if (!m_url.Parse()) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_E, "QXHTTPReqHeader::SetUrl parse %s failed",
          QXLogger::MaskSecrets(m_url.Url().Utf8().c_str()).c_str());
    // The entries are left alone on this path, so "Host" keeps whatever it held before the failed
    // call.
    m_url = QXUrl();
    return false;
  }
  // Built by hand: a formatted print was a third of this call, and every request makes one.
  std::string host = m_url.Host().Utf8();
  host += ':';
  host += std::to_string(static_cast<unsigned>(m_url.Port()));
  AddValue(HH_HOST, QXString(host.c_str()));
  return true;
}

void QXHTTPReqHeader::SetPostData(const char* data, int len) {
  // The old body is freed before data is read, so data must not point into what GetPostData
  // returned.
  m_postData.reset();
  m_postLen = 0;
  if (data && len > 0) {
    m_postData.reset(new char[len]);
    memcpy(m_postData.get(), data, static_cast<size_t>(len));
    m_postLen = len;
  }
  QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "SetPostData len %d", m_postLen);
  if (m_postLen > 0) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_T, "SetPostData value %s",
          QXLogger::MaskSecrets(std::string(m_postData.get(), static_cast<size_t>(m_postLen)).c_str()).c_str());
  }
  // Sixteen bytes hold the longest length, 2147483647, and its NUL. An empty body writes "0",
  // replacing the length of an earlier one.
  char n[16];
  snprintf(n, sizeof n, "%d", m_postLen);
  AddValue(HH_CLENGTH, QXString(n));
}

bool QXHTTPReqHeader::SetFormPostData(QXList<FormData>& fields) {
  m_form = fields;
  for (int i = 0; i < m_form.size(); ++i) {
    const FormData& f = m_form.at(i);
    // A file field's value is a path; a text field's may be private, so only trace shows it.
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "SetFormPostData type %d key %s", f.type,
          QXLogger::MaskSecrets(f.key.c_str()).c_str());
    // The field's name decides whether its whole value is a secret (it may hold '&' or spaces).
    const std::string probe = f.key + "=v";
    // If masking alters the probe (key "a" gives "a=v"), the name itself marks a secret and the
    // value is logged as ***. Otherwise the value is still masked on its own.
    const bool secret = QXLogger::MaskSecrets(probe.c_str()) != probe;
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_T, "SetFormPostData key %s value %s",
          QXLogger::MaskSecrets(f.key.c_str()).c_str(),
          secret ? "***" : QXLogger::MaskSecrets(f.value.c_str()).c_str());
  }
  return true;
}

void QXHTTPReqHeader::Clean() {
  QXHttpHeader::Clean();
  m_postData.reset();
  m_postLen = 0;
  m_form.clear();
}

int QXHTTPRspHeader::GetHttpReturn(QXString* text) const {
  if (text) *text = m_text;
  return m_code;
}

void QXHTTPRspHeader::SetHttpReturn(int code, const QXString& text) {
  m_code = code;
  m_text = text;
}

void QXHTTPRspHeader::Clean() {
  // QXHttpRspParser::Fill calls this first, so a reused header does not mix the entries of two
  // replies.
  QXHttpHeader::Clean();
  m_text.Empty();
  m_code = 0;
}
