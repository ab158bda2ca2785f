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
    result_.response = response;
    result_.body.clear();
  }
  void didLoadData(URLProtocol& p, const std::string& data) override {
    if (&p != protocol_.get() || ended_) return;
    result_.body += data;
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
    result_.response = response;
    result_.body.clear();
  }
  void didReceiveData(URLConnection& c, const std::string& data) override {
    if (&c != connection_.get() || ended_) return;
    result_.body += data;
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
    if (done) done(result_);
    (void)self;
  }

  URLLoader::Done done_;
  URLLoadResult result_;
  std::unique_ptr<URLProtocol> protocol_;
  std::unique_ptr<URLConnection> connection_;
  std::shared_ptr<LoadImpl> keep_;  // the load lives until it ends, handle or not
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
