// The HTTP client runs with redirect following off, so a 3xx with a Location reaches this
// connection as a header block: its body is not read, the transfer is dropped and the next
// request (a GET for 301, 302 and 303, as browsers do) is put to the delegate before it goes.
// Transport codes become URL errors: no header at all is "cannot connect", a body cut short
// "connection lost".
#include "libs/network/urlload/urlconnection.h"

#include "platform/foundation/runloop.h"

namespace qx::url {

namespace {

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

URLConnection::URLConnection(const URLRequest& request, URLConnectionDelegate* delegate)
    : request_(request), delegate_(delegate) {}

URLConnection::~URLConnection() { cancel(); }

void URLConnection::start() {
  if (running_) return;
  running_ = true;
  if (delegate_ && !delegate_->willSendRequest(*this, request_, nullptr)) {
    end();
    return;
  }
  send();
}

void URLConnection::cancel() {
  if (http_) http_->Cancel();
  running_ = false;
}

void URLConnection::send() {
  const std::string scheme = request_.scheme();
  int refused = 0;
  if (scheme != "http" && scheme != "https") refused = kURLErrorUnsupportedURL;
  else if (request_.header().GetUrl().Host().IsEmpty()) refused = kURLErrorBadURL;
  if (refused) {
    // Answered on the loop, as every other end is, never from inside start().
    std::weak_ptr<int> alive = alive_;
    qx::RunLoop::Main().Post([this, alive, refused] {
      if (alive.lock() && running_) fail(refused, refused == kURLErrorBadURL ? "bad URL" : "unsupported URL");
    });
    return;
  }
  if (!http_) http_ = std::make_unique<QXHttpC>(static_cast<IMNotifyHttpC*>(this), 0);
  http_->SetTimeout(timeout_);
  http_->Request(request_.header());
}

void URLConnection::OnResponse(unsigned int code, const QXHTTPRspHeader* header) {
  if (!running_) return;
  if (code != HTTPC_OK || !header) {
    fail(code == HTTPC_NO_NETWORK ? kURLErrorNotConnectedToInternet
         : code == HTTPC_TIMEOUT  ? kURLErrorTimedOut
                                  : kURLErrorCannotConnectToHost,
         "no response");
    return;
  }
  URLResponse response(request_.url(), *header);
  const int status = response.statusCode();
  const std::string location = response.headerValue("Location");
  if (IsRedirect(status) && !location.empty()) {
    http_->Cancel();
    if (++redirects_ > kMaxRedirects) {
      fail(kURLErrorHTTPTooManyRedirects, "too many redirects");
      return;
    }
    URLRequest next = request_;
    next.setURL(ResolveAgainst(request_.url(), location));
    if (status != 307 && status != 308 && !next.isGet()) {
      next.header().SetType(QXHTTPReqHeader::HTTP_GET);
      next.header().SetPostData(nullptr, 0);
      next.removeHeader("content-length");
    }
    if (delegate_ && !delegate_->willSendRequest(*this, next, &response)) {
      end();
      return;
    }
    if (!running_) return;
    request_ = next;
    send();
    return;
  }
  if (delegate_) delegate_->didReceiveResponse(*this, response);
  if (!running_) return;
  readMore();
}

void URLConnection::readMore() {
  chunk_.resize(kReadChunk);
  http_->Read(chunk_.data(), kReadChunk);
}

void URLConnection::OnRead(unsigned int code, int len) {
  if (!running_) return;
  if (len > 0 && delegate_) {
    chunk_.resize(static_cast<size_t>(len));
    delegate_->didReceiveData(*this, chunk_);
    if (!running_) return;
  }
  if (code != HTTPC_OK) {
    fail(code == HTTPC_TIMEOUT ? kURLErrorTimedOut : kURLErrorNetworkConnectionLost, "the body broke off");
    return;
  }
  if (len < kReadChunk) {
    end();
    if (delegate_) delegate_->didFinishLoading(*this);
    return;
  }
  readMore();
}

void URLConnection::fail(int code, const std::string& message) {
  end();
  URLError e;
  e.code = code;
  e.message = message;
  if (delegate_) delegate_->didFailWithError(*this, e);
}

void URLConnection::end() {
  running_ = false;
  if (http_) http_->Cancel();
}

}  // namespace qx::url
