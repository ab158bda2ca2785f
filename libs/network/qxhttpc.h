// QXHttpC: one HTTP transfer over libcurl on a worker thread of its own; the body is pulled
// with Read, and every callback reaches IMNotifyHttpC on the main run loop.
#pragma once
#include <memory>

#include "libs/network/qxhttpheader.h"

/// Result codes of the transport (shared with the session above).
enum : unsigned int {
  HTTPC_OK = 0,
  HTTPC_FAILED = 704,     // transfer failed or ended early, no proxy known, bad URL
  HTTPC_NO_NETWORK = 711, // no connection; nothing was attempted
  HTTPC_TIMEOUT = 715,    // silence for the time-out while waiting, sending or reading
};

/// The listener. Every call comes on the main run loop; a callback of a cancelled or
/// superseded transfer never arrives. Borrowed: the client never deletes it.
class IMNotifyHttpC {
 public:
  /// 0 with the final header block (after redirects), else 704/711/715 with no header.
  /// The header lives in the client until its next transfer.
  virtual void OnResponse(unsigned int code, const QXHTTPRspHeader* header) = 0;
  /// The answer to one Read:
  ///  - 0 and len == the asked length: that many bytes are in the buffer;
  ///  - 0 and len below it (0 included): the body ended; these are its last bytes (end mark);
  ///  - 704: the transfer broke before the read could be filled; the first len bytes of the
  ///    buffer are the last that arrived (a downloader keeps them to resume);
  ///  - 715: silence while reading; len bytes as for 704.
  virtual void OnRead(unsigned int code, int len) = 0;
  /// Bytes of the request body sent so far (0), or 704/715 when sending broke.
  virtual void OnSend(unsigned int code, int len) { (void)code; (void)len; }

 protected:
  ~IMNotifyHttpC() = default;
};

namespace qxhttpc_detail { struct Transfer; struct Bridge; struct Posted; }

/// Main thread only (asserted). One transfer at a time; a new Request cancels the running
/// one. The worker is done with a transfer when libcurl is, whether or not the listener read
/// every byte (the rest waits in the client for the next Read); Cancel or destruction stops a
/// running one. A finished worker waits briefly for the next transfer, then ends by itself.
/// Transfers share kept connections, DNS answers and TLS sessions among those trusting the
/// same CAs. Silence for Timeout() seconds gives 715. TLS peers and host names are verified
/// (QXNetConnMgr::CaFile adds a trusted CA).
class QXHttpC {
 public:
  /// follow non-zero: redirects are followed and only the final header block is reported.
  QXHttpC(IMNotifyHttpC* notify, signed char follow);
  virtual ~QXHttpC();
  QXHttpC(const QXHttpC&) = delete;
  QXHttpC& operator=(const QXHttpC&) = delete;

  /// Copies the request and starts it. Exactly one OnResponse follows unless cancelled.
  void Request(QXHTTPReqHeader& header);
  /// Starts the stored request again (the same URL, headers and body).
  void Request();
  /// Asks for len (> 0) body bytes into buf, which must stay valid until OnRead or Cancel.
  /// Call after OnResponse(0) and after each OnRead(0) that was not an end mark. A Read
  /// with no transfer is answered OnRead(704, 0); a Read while one is outstanding is logged
  /// and ignored (the outstanding one is still answered).
  void Read(char* buf, int len);
  /// Ends the transfer; nothing of it reaches the listener afterwards. Harmless when idle.
  void Cancel();

  /// Seconds of silence before 715; 0 (the default) takes QXNetConnMgr's setting.
  void SetTimeout(double seconds) { m_timeout = seconds; }
  double Timeout() const;

  const QXHTTPReqHeader& GetRequest() const { return m_request; }

 private:
  friend struct qxhttpc_detail::Bridge;
  void Deliver(qxhttpc_detail::Posted& p);
  /// Cancel's work; hands back the cancelled transfer so its caller chooses when it is freed.
  std::shared_ptr<qxhttpc_detail::Transfer> Detach();

  std::shared_ptr<qxhttpc_detail::Bridge> m_bridge;  // the posted callbacks' way back
  QXHTTPReqHeader m_request;
  QXHTTPRspHeader m_response;
  std::shared_ptr<qxhttpc_detail::Transfer> m_transfer;  // null when idle
  IMNotifyHttpC* m_notify;
  double m_timeout = 0;
  signed char m_follow;
  bool m_readOutstanding = false;  // a Read waits for its OnRead
};
