// QXUrl: a URL split into host, port, path and query, for the HTTP client, the proxy setting
// and the session-id rule. http defaults to port 80 and https to 443.
#pragma once
#include <cstdint>

#include "libs/tools/qxstring.h"

/// Parse never throws; a URL it cannot split leaves the parts as they were and answers false.
/// Threads: one thread at a time per object (QXString converts in place).
class QXUrl {
 public:
  QXUrl();
  explicit QXUrl(const QXString& url);
  QXUrl(const QXUrl& other);
  QXUrl(QXUrl&& other) noexcept = default;
  QXUrl& operator=(const QXUrl& other);
  QXUrl& operator=(QXUrl&& other) noexcept = default;

  /// Fills host, port, path and query from the URL text. A text without "://" counts as
  /// http ("host:port" parses). Fails for an empty text, an empty host, a port that is not a
  /// number below 65536, and a scheme other than http/https without a written port.
  bool Parse();

  const QXString& Host() const { return m_host; }
  unsigned short Port() const { return m_port; }
  const QXString& Url() const { return m_url; }
  const QXString& Path() const { return m_path; }
  /// From "?" on, the "?" included; empty when there is none.
  const QXString& Query() const { return m_query; }
  /// Lower case; "http" for a text without a scheme; empty before Parse.
  const QXString& Scheme() const { return m_scheme; }

 private:
  QXString m_url;
  QXString m_host;
  QXString m_path;
  QXString m_query;
  QXString m_scheme;
  unsigned short m_port;
};
