// One load walks a chain of requests: each is offered to the registered protocols, and the
// first that takes it serves it; a protocol's redirect ends that protocol and starts the next
// request from the top, as the phone's loading system does. A request no protocol takes goes
// over a URLConnection, which hands redirects here too. Every report after the end (or from a
// protocol already replaced) is dropped, so `done` is called once. Protocol objects and
// connections are released on the loop, never inside their own calls.
#include "libs/network/urlload/urlloader.h"

#include "platform/foundation/runloop.h"
#include "libs/network/urlload/urlconnection.h"
#include "libs/network/urlload/urlprotocol.h"

namespace qx::url {

namespace {

/// The response's Content-Length when it is plain digits, at most kMaxReserve; else 0.
size_t AnnouncedLength(const URLResponse& response) {
  const std::string text = response.headerValue("Content-Length");
  if (text.empty() || text.size() > 19) return 0;
  size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n < URLLoader::kMaxReserve ? n : URLLoader::kMaxReserve;
}

class LoadImpl final : public URLLoad,
                   public URLProtocolClient,
                   public URLConnectionDelegate,
                   public std::enable_shared_from_this<LoadImpl> {
 public:
  explicit LoadImpl(URLLoader::Done done) : done_(std::move(done)) {}
  ~LoadImpl() override { stopCurrent(); }

  void begin(const URLRequest& request) {
    auto self = shared_from_this();
    RunLoop::Main().Post([self, request] {
      if (!self->ended_) self->startRequest(request);
    });
  }

  void cancel() override {
    if (ended_) return;
    ended_ = true;
    done_ = nullptr;
    stopCurrent();
    keep_.reset();
  }
  bool finished() const override { return ended_; }

  void keepAliveUntilEnd() { keep_ = shared_from_this(); }

  // ---- Protocol client.
  void wasRedirectedToRequest(URLProtocol& p, const URLRequest& request, const URLResponse&) override {
    if (&p != protocol_.get() || ended_) return;
    stopCurrent();
    if (++redirects_ > URLLoader::kMaxRedirects) {
      finish(kURLErrorHTTPTooManyRedirects, "too many redirects");
      return;
    }
    startRequest(request);
  }
  void didReceiveResponse(URLProtocol& p, const URLResponse& response, CacheStoragePolicy) override {
    if (&p != protocol_.get() || ended_) return;
    takeResponse(response);
  }
  void didLoadData(URLProtocol& p, const std::string& data) override {
    if (&p != protocol_.get() || ended_) return;
    takeData(data);
  }
  void didLoadData(URLProtocol& p, std::string&& data) override {
    if (&p != protocol_.get() || ended_) return;
    if (result_.body.empty()) result_.body = std::move(data);
    else takeData(data);
  }
  void didFinishLoading(URLProtocol& p) override {
    if (&p != protocol_.get() || ended_) return;
    finish(0, "");
  }
  void didFailWithError(URLProtocol& p, const URLError& error) override {
    if (&p != protocol_.get() || ended_) return;
    finish(error.code, error.message);
  }

  // ---- Connection delegate (requests no protocol took).
  bool willSendRequest(URLConnection& c, URLRequest& request, const URLResponse* redirect) override {
    if (&c != connection_.get() || ended_) return false;
    if (!redirect) return true;
    // Offered to the protocols again: a cache may take the next hop.
    if (URLProtocolRegistry::classForRequest(request)) {
      URLRequest next = request;
      auto self = shared_from_this();
      RunLoop::Main().Post([self, next] {
        if (self->ended_) return;
        self->stopCurrent();
        self->startRequest(next);
      });
      return false;
    }
    return true;
  }
  void didReceiveResponse(URLConnection& c, const URLResponse& response) override {
    if (&c != connection_.get() || ended_) return;
    takeResponse(response);
  }
  void didReceiveData(URLConnection& c, const std::string& data) override {
    if (&c != connection_.get() || ended_) return;
    takeData(data);
  }
  void didFinishLoading(URLConnection& c) override {
    if (&c != connection_.get() || ended_) return;
    finish(0, "");
  }
  void didFailWithError(URLConnection& c, const URLError& error) override {
    if (&c != connection_.get() || ended_) return;
    finish(error.code, error.message);
  }

 private:
  void takeResponse(const URLResponse& response) {
    result_.response = response;
    result_.body.clear();
    announced_ = AnnouncedLength(response);
  }
  // Sized once from the announced length: a body grown by doubling would copy itself
  // again and again and, for a large page, hold twice its size at the end.
  void takeData(const std::string& data) {
    if (result_.body.empty() && announced_ > data.size()) result_.body.reserve(announced_);
    result_.body += data;
  }

  void startRequest(const URLRequest& request) {
    if (const URLProtocolClass* cls = URLProtocolRegistry::classForRequest(request)) {
      protocol_ = cls->create(request, this);
      if (protocol_) {
        protocol_->startLoading();
        return;
      }
    }
    connection_ = std::make_unique<URLConnection>(request, this);
    connection_->start();
  }

  /// Stops the protocol or connection serving now and lets it go on the loop.
  void stopCurrent() {
    if (protocol_) {
      protocol_->stopLoading();
      std::shared_ptr<URLProtocol> gone(std::move(protocol_));
      RunLoop::Main().Post([gone] {});
    }
    if (connection_) {
      connection_->cancel();
      std::shared_ptr<URLConnection> gone(std::move(connection_));
      RunLoop::Main().Post([gone] {});
    }
  }

  void finish(int code, const std::string& message) {
    ended_ = true;
    result_.error.code = code;
    result_.error.message = message;
    stopCurrent();
    auto self = shared_from_this();
    keep_.reset();
    URLLoader::Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(result_));
    (void)self;
  }

  URLLoader::Done done_;
  URLLoadResult result_;
  std::unique_ptr<URLProtocol> protocol_;
  std::unique_ptr<URLConnection> connection_;
  std::shared_ptr<LoadImpl> keep_;  // the load lives until it ends, handle or not
  size_t announced_ = 0;  // the final response's Content-Length, at most kMaxReserve
  int redirects_ = 0;
  bool ended_ = false;
};

}  // namespace

std::shared_ptr<URLLoad> URLLoader::Load(const URLRequest& request, Done done) {
  auto load = std::make_shared<LoadImpl>(std::move(done));
  load->keepAliveUntilEnd();
  load->begin(request);
  return load;
}

}  // namespace qx::url
