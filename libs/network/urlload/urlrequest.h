// URL loading records: a request (method, URL, headers, body on QXHTTPReqHeader) and a
// response (status and headers on QXHTTPRspHeader, with the URL it answers), and the error
// codes every load ends with when it does not succeed.
#pragma once
#include <string>

#include "libs/network/qxhttpheader.h"

namespace qx::url {

/// Load errors, as the phone's URL error domain numbers them.
enum URLErrorCode : int {
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorNotConnectedToInternet = -1009,
};

struct URLError {
  int code = 0;
  std::string message;
};

/// A request. The URL text is kept as given (the scheme's case included), beside the parsed
/// header that the HTTP client sends.
class URLRequest {
 public:
  URLRequest() = default;
  explicit URLRequest(const std::string& url, QXHTTPReqHeader::_TYPE method = QXHTTPReqHeader::HTTP_GET);

  const std::string& url() const { return url_; }
  /// False (URL kept as text, header URL empty) when the HTTP client cannot parse it.
  bool setURL(const std::string& url);
  /// The scheme as written, before "://"; "" when there is none.
  std::string scheme() const;
  std::string host() const;
  bool isGet() const { return header_.GetType() == QXHTTPReqHeader::HTTP_GET; }

  bool hasHeader(const std::string& name) const;
  std::string headerValue(const std::string& name) const;
  void setHeader(const std::string& name, const std::string& value);
  void removeHeader(const std::string& name);

  QXHTTPReqHeader& header() { return header_; }
  const QXHTTPReqHeader& header() const { return header_; }

 private:
  std::string url_;
  QXHTTPReqHeader header_;
};

/// A response header block and the URL it answers.
class URLResponse {
 public:
  URLResponse() = default;
  URLResponse(const std::string& url, const QXHTTPRspHeader& header) : url_(url), header_(header) {}

  const std::string& url() const { return url_; }
  void setURL(const std::string& url) { url_ = url; }
  int statusCode() const { return header_.GetHttpReturn(); }
  std::string headerValue(const std::string& name) const;
  QXHTTPRspHeader& header() { return header_; }
  const QXHTTPRspHeader& header() const { return header_; }

 private:
  std::string url_;
  QXHTTPRspHeader header_;
};

/// The scheme of a URL text as written ("" without "://").
std::string SchemeOf(const std::string& url);
/// `href` resolved against the absolute URL `base` (absolute, "//host", "/path", "path").
std::string ResolveAgainst(const std::string& base, const std::string& href);

}  // namespace qx::url
