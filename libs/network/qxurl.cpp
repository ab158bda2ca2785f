// QXUrl: splitting a URL text into its parts.
#include "libs/network/qxurl.h"

#include <string>

QXUrl::QXUrl() : m_port(0) {}
QXUrl::QXUrl(const QXString& url) : m_url(url), m_port(0) {}
QXUrl::QXUrl(const QXUrl& other) = default;
QXUrl& QXUrl::operator=(const QXUrl& other) = default;

namespace {

// Sets out to the n characters at s, lowered as QXString::MakeLower lowers when asked. One
// allocation: every slice of a QXString would cost two more, and a URL is parsed per request.
void SetPart(QXString& out, const wchar_t* s, int n, bool lower = false) {
  wchar_t small[128];
  std::wstring big;
  wchar_t* buf = small;
  if (n >= static_cast<int>(sizeof small / sizeof small[0])) {
    big.resize(static_cast<size_t>(n));
    buf = &big[0];
  }
  for (int i = 0; i < n; ++i) buf[i] = lower && s[i] >= 65 && s[i] <= 91 ? s[i] + 32 : s[i];
  buf[n] = 0;
  out = buf;
}

// Index of the first c in [from, to), else -1.
int FindIn(const wchar_t* s, int from, int to, wchar_t c) {
  for (int i = from; i < to; ++i) {
    if (s[i] == c) return i;
  }
  return -1;
}

bool IsScheme(const wchar_t* s, int n, const wchar_t* lowerName) {
  int i = 0;
  for (; i < n && lowerName[i]; ++i) {
    wchar_t c = s[i] >= 65 && s[i] <= 91 ? s[i] + 32 : s[i];
    if (c != lowerName[i]) return false;
  }
  return i == n && !lowerName[i];
}

}  // namespace

// Indices into the text first, strings only for the parts kept.
bool QXUrl::Parse() {
  const wchar_t* s = m_url;
  const int n = m_url.GetLength();
  if (n == 0) return false;
  int schemeLen = -1;  // -1: none written, http
  int hostStart = 0;
  int sep = m_url.Find(L"://");
  if (sep >= 0) {
    schemeLen = sep;
    hostStart = sep + 3;
  }
  if (hostStart >= n) return false;
  // The authority ends at the first "/", "?" or "#".
  int hostEnd = hostStart;
  while (hostEnd < n && s[hostEnd] != L'/' && s[hostEnd] != L'?' && s[hostEnd] != L'#') ++hostEnd;
  if (hostEnd == hostStart) return false;
  int authority = hostStart;
  for (int i = hostEnd - 1; i >= hostStart; --i) {  // user information never becomes part of the host
    if (s[i] == L'@') {
      authority = i + 1;
      break;
    }
  }
  int hostLast;  // one past the host
  int colon = -1;
  if (authority < hostEnd && s[authority] == L'[') {  // an IPv6 literal keeps its colons
    int close = FindIn(s, authority, hostEnd, L']');
    if (close < 0) return false;
    hostLast = close + 1;
    if (hostLast < hostEnd) {
      if (s[hostLast] != L':') return false;
      colon = hostLast;
    }
  } else {
    colon = FindIn(s, authority, hostEnd, L':');
    hostLast = colon >= 0 ? colon : hostEnd;
  }
  if (hostLast == authority) return false;
  unsigned port;
  if (colon < 0) {
    if (schemeLen < 0 || IsScheme(s, schemeLen, L"http")) port = 80;
    else if (IsScheme(s, schemeLen, L"https")) port = 443;
    else return false;
  } else {
    unsigned long value = 0;
    for (int i = colon + 1; i < hostEnd; ++i) {
      if (s[i] < L'0' || s[i] > L'9') return false;
      value = value * 10 + static_cast<unsigned long>(s[i] - L'0');
      if (value >= 65536) return false;
    }
    port = static_cast<unsigned>(value);
  }
  int pathEnd = n;
  const int hash = FindIn(s, hostEnd, n, L'#');
  if (hash >= 0) pathEnd = hash;
  const int queryEnd = pathEnd;
  const int q = FindIn(s, hostEnd, pathEnd, L'?');
  if (q >= 0) pathEnd = q;
  if (schemeLen < 0) m_scheme = L"http";
  else SetPart(m_scheme, s, schemeLen, true);
  SetPart(m_host, s + authority, hostLast - authority);
  m_port = static_cast<unsigned short>(port);
  if (pathEnd > hostEnd) SetPart(m_path, s + hostEnd, pathEnd - hostEnd);
  else m_path = L"/";
  if (q >= 0) SetPart(m_query, s + q, queryEnd - q);
  else m_query.Empty();
  return true;
}
