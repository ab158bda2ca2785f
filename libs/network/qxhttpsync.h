// QXHttpSync: one blocking HTTP GET on the calling thread, for the e-book platform's
// request-and-parse calls that run on background queues; shares QXHttpC's libcurl set-up.
#pragma once
#include <cstddef>
#include <string>

#include "libs/network/qxhttpc.h"

/// How one blocking GET ended. `code` is HTTPC_OK when a complete reply arrived, whatever its
/// status; callers that want a usable body check Succeeded() (2xx), never the code alone.
struct QXSyncReply {
  unsigned code = HTTPC_FAILED;
  int status = 0;     // the final status after redirects; 0 when no reply arrived
  std::string body;   // empty unless the whole body arrived within the size ceiling
  bool Succeeded() const { return code == HTTPC_OK && status >= 200 && status < 300; }
};

class QXHttpSync {
 public:
  struct Options {
    double timeoutSec = 20;                // silence (no byte moved) before HTTPC_TIMEOUT
    size_t maxBytes = 16u << 20;           // a larger body fails the transfer (704)
    bool follow = true;                    // redirects to http/https only, at most 5
  };

  /// Any thread but the main run loop's (the wait would stall it); the run loop's virtual time
  /// does not jump past the wait. 711 without a request when the network or the host is
  /// unreachable; 704 for a bad address, a broken transfer or an over-large body; 715 for
  /// silence. TLS peers and host names are verified (QXNetConnMgr::CaFile adds a CA).
  static QXSyncReply Get(const std::string& url, const Options& options);
  static QXSyncReply Get(const std::string& url) { return Get(url, Options()); }
};
