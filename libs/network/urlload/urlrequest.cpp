// The records keep the URL text beside the parsed header, because the HTTP client's parser
// lower-cases the scheme and a protocol may care how it was written.
#include "libs/network/urlload/urlrequest.h"

namespace qx::url {

namespace {

// Conversion goes through a C string, so anything after an embedded NUL byte is dropped.
QXString Q(const std::string& s) { return QXString(s.c_str()); }

}  // namespace

URLRequest::URLRequest(const std::string& url, QXHTTPReqHeader::_TYPE method) : header_(method) {
  header_.CreateDefault();
  setURL(url);
}

bool URLRequest::setURL(const std::string& url) {
  // Stored before parsing, so the text survives even when the header rejects the URL.
  url_ = url;
  return header_.SetUrl(Q(url));
}

std::string URLRequest::scheme() const { return SchemeOf(url_); }

std::string URLRequest::host() const { return header_.GetUrl().Host().Utf8(); }

bool URLRequest::hasHeader(const std::string& name) const {
  QXString v;
  return header_.GetValue(Q(name), v);
}

// An absent header and an empty one both give ""; hasHeader tells them apart.
std::string URLRequest::headerValue(const std::string& name) const {
  QXString v;
  return header_.GetValue(Q(name), v) ? v.Utf8() : std::string();
}

void URLRequest::setHeader(const std::string& name, const std::string& value) {
  // Dropping the old value first makes this a replacement, not a second entry.
  header_.RemoveValue(Q(name));
  header_.AddValue(Q(name), Q(value));
}

void URLRequest::removeHeader(const std::string& name) { header_.RemoveValue(Q(name)); }

std::string URLResponse::headerValue(const std::string& name) const {
  QXString v;
  return header_.GetValue(Q(name), v) ? v.Utf8() : std::string();
}

std::string SchemeOf(const std::string& url) {
  size_t p = url.find("://");
  if (p == std::string::npos) return "";
  for (size_t i = 0; i < p; ++i) {
    char c = url[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return "";
  }
  return url.substr(0, p);
}

std::string ResolveAgainst(const std::string& base, const std::string& href) {
  if (href.empty()) return base;
  if (!SchemeOf(href).empty()) return href;
  const std::string scheme = SchemeOf(base);
  size_t authority = scheme.empty() ? 0 : scheme.size() + 3;
  if (href.compare(0, 2, "//") == 0) return scheme + ":" + href;
  size_t pathStart = base.find('/', authority);
  std::string origin = pathStart == std::string::npos ? base.substr(0, base.find_first_of("?#", authority))
                                                      : base.substr(0, pathStart);
  if (href[0] == '/') return origin + href;
  std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
  // The base's query and fragment go first, or rfind below could cut at a slash inside them.
  size_t cut = path.find_first_of("?#");
  if (cut != std::string::npos) path.resize(cut);
  if (href[0] == '?') return origin + path + href;
  return origin + path.substr(0, path.rfind('/') + 1) + href;
}

}  // namespace qx::url
