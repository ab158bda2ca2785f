// QXGeneral: gives web addresses the session id that the learning server's pages need, and
// tells the log-in screen whether SMS verification codes are in use.
#pragma once
#include <string>

/// Main thread.
class QXGeneral {
 public:
  QXGeneral() = default;

  /// The address with "sid=<session id>" added as a query parameter ("?" or "&" as the address
  /// needs); unchanged when its host is not the learning server's (QXNetConnMgr::LearningHost),
  /// when it already has a parameter named "sid" (a name like "usid" does not count) or there
  /// is no session id. Null for null. The text stays valid until the next call
  /// on this object or its destruction.
  char* FormatUrlBySID(const char* url);
  bool VerifyCodeEnabled() const { return true; }

  /// Whether the query of url has a parameter named exactly name.
  static bool HasQueryParam(const char* url, const char* name);

 private:
  std::string m_buffer;
};
