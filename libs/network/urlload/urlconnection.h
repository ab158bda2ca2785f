// URLConnection: one network load of a request over the HTTP client, redirects not followed
// by the client but put to the delegate one by one, the body handed on as it arrives.
#pragma once
#include <memory>
#include <string>

#include "libs/network/qxhttpc.h"
#include "libs/network/urlload/urlrequest.h"

namespace qx::url {

class URLConnection;

/// Calls come on the main run loop. After didFinishLoading or didFailWithError nothing more
/// arrives; nothing arrives after cancel. A delegate may delete the connection only after
/// one of those two ends or after cancel, never from inside a call.
class URLConnectionDelegate {
 public:
  /// A redirect: `request` is the next request (changeable); answer false to stop here,
  /// ending the load without another call. The first call, for the original request, has no
  /// redirect response.
  virtual bool willSendRequest(URLConnection& c, URLRequest& request, const URLResponse* redirect) {
    (void)c; (void)request; (void)redirect;
    return true;
  }
  virtual void didReceiveResponse(URLConnection& c, const URLResponse& response) = 0;
  virtual void didReceiveData(URLConnection& c, const std::string& data) = 0;
  virtual void didFinishLoading(URLConnection& c) = 0;
  virtual void didFailWithError(URLConnection& c, const URLError& error) = 0;

 protected:
  ~URLConnectionDelegate() = default;
};

/// Main run loop only. Starts when start() is called; the delegate is borrowed.
class URLConnection final : private IMNotifyHttpC {
 public:
  static constexpr int kMaxRedirects = 16;
  static constexpr int kReadChunk = 256 * 1024;

  URLConnection(const URLRequest& request, URLConnectionDelegate* delegate);
  ~URLConnection();
  URLConnection(const URLConnection&) = delete;
  URLConnection& operator=(const URLConnection&) = delete;

  void start();
  void cancel();
  /// The request being loaded now (the last redirect's target after redirects).
  const URLRequest& currentRequest() const { return request_; }
  /// Seconds of silence before the load fails with kURLErrorTimedOut; 0 takes the setting.
  void setTimeout(double seconds) { timeout_ = seconds; }

 private:
  void OnResponse(unsigned int code, const QXHTTPRspHeader* header) override;
  void OnRead(unsigned int code, int len) override;
  void send();
  void readMore();
  void fail(int code, const std::string& message);
  void end();

  URLRequest request_;
  URLConnectionDelegate* delegate_;
  std::unique_ptr<QXHttpC> http_;
  std::string chunk_;  // read into in place, its capacity kept from chunk to chunk
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // posted answers check it
  double timeout_ = 0;
  int redirects_ = 0;
  bool running_ = false;
};

}  // namespace qx::url
