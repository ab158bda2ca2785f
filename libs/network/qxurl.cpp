// QXUrl: splitting a URL text into its parts.
#include "libs/network/qxurl.h"

QXUrl::QXUrl() : m_port(0) {}
QXUrl::QXUrl(const QXString& url) : m_url(url), m_port(0) {}
QXUrl::QXUrl(const QXUrl& other) = default;
QXUrl& QXUrl::operator=(const QXUrl& other) = default;

bool QXUrl::Parse() {
  const QXString& u = m_url;
  const int n = u.GetLength();
  if (n == 0) return false;
  QXString scheme(L"http");
  int hostStart = 0;
  int sep = u.Find(L"://");
  if (sep >= 0) {
    scheme = u.Left(sep);
    scheme.MakeLower();
    hostStart = sep + 3;
  }
  if (hostStart >= n) return false;
  const wchar_t* s = u;
  // The authority ends at the first "/", "?" or "#".
  int hostEnd = hostStart;
  while (hostEnd < n && s[hostEnd] != L'/' && s[hostEnd] != L'?' && s[hostEnd] != L'#') ++hostEnd;
  if (hostEnd == hostStart) return false;
  QXString authority = u.Mid(hostStart, hostEnd - hostStart);
  int at = authority.ReverseFind(L"@");  // user information never becomes part of the host
  if (at >= 0) authority = authority.Mid(at + 1);
  QXString host;
  int colon = -1;
  const wchar_t* a = authority;
  if (authority.GetLength() > 0 && a[0] == L'[') {  // an IPv6 literal keeps its colons
    int close = authority.Find(L"]");
    if (close < 0) return false;
    host = authority.Left(close + 1);
    if (close + 1 < authority.GetLength()) {
      if (a[close + 1] != L':') return false;
      colon = close + 1;
    }
  } else {
    colon = authority.Find(L":");
    host = colon >= 0 ? authority.Left(colon) : authority;
  }
  if (host.IsEmpty()) return false;
  unsigned port;
  if (colon < 0) {
    if (scheme == L"http") port = 80;
    else if (scheme == L"https") port = 443;
    else return false;
  } else {
    QXString digits = authority.Mid(colon + 1);
    const wchar_t* d = digits;
    unsigned long value = 0;
    for (int i = 0; i < digits.GetLength(); ++i) {
      if (d[i] < L'0' || d[i] > L'9') return false;
      value = value * 10 + static_cast<unsigned long>(d[i] - L'0');
      if (value >= 65536) return false;
    }
    port = static_cast<unsigned>(value);
  }
  QXString path(L"/");
  QXString query;
  if (hostEnd < n) {
    QXString rest = u.Mid(hostEnd);
    int hash = rest.Find(L"#");
    if (hash >= 0) rest = rest.Left(hash);
    int q = rest.Find(L"?");
    if (q >= 0) {
      query = rest.Mid(q);
      rest = rest.Left(q);
    }
    if (!rest.IsEmpty()) path = rest;
  }
  m_scheme = scheme;
  m_host = host;
  m_port = static_cast<unsigned short>(port);
  m_path = path;
  m_query = query;
  return true;
}
