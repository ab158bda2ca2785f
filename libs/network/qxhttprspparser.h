// QXHttpRspParser: the response header lines of one transfer, as the wire delivers them, made
// into the final block's status and fields. Interim (1xx) blocks and the blocks of redirects
// being followed are dropped; only the final one is reported.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "libs/network/qxhttpheader.h"

class QXHttpRspParser {
 public:
  using Fields = std::vector<std::pair<std::string, std::string>>;
  enum Verdict { kMore = 0, kDropped = 1, kFinal = 2 };

  /// follow: redirects are being followed, so a 3xx block with a location is not final.
  explicit QXHttpRspParser(bool follow) : m_follow(follow) {}

  /// One header line, line end included (any bytes, NULs too). kFinal when it is the blank
  /// line ending the final block: Status(), StatusText() and TakeFields() then hold it.
  /// A status line starts a new block; a line without a name and colon is ignored; a name
  /// that comes twice keeps its last value.
  Verdict Feed(const char* data, size_t len);
  int Status() const { return m_status; }
  const std::string& StatusText() const { return m_statusText; }
  Fields TakeFields();

  /// The response header an owner receives, from a final block.
  static void Fill(QXHTTPRspHeader& out, int status, const std::string& text, const Fields& fields);

 private:
  bool m_follow;
  int m_status = 0;
  std::string m_statusText;
  Fields m_fields;
};
