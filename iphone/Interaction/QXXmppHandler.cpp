// One gloox client per connection, owned by its worker thread: gloox is not thread-safe, so
// the main thread never touches it and asks for the disconnect through an atomic flag that
// the worker checks between receive slices. Results come back by generation: a connection
// that was superseded or whose handler died reports into nothing.
//
//   kDisconnected --connect()--> kConnecting --worker onConnect--> kConnected
//        ^                            |                                |
//        +------ worker ended <-------+-------- goOffline() --> kDisconnecting
#include "iphone/Interaction/QXXmppHandler.h"

#include <algorithm>
#include <cstdlib>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/presence.h>

#include "libs/business_model/qxsettings.h"
#include "platform/foundation/runloop.h"

struct QXXmppHandler::Session {
  std::atomic<bool> stop{false};
  QXXmppHandler* owner = nullptr;  // read on the main thread only
  unsigned generation = 0;
  std::string host, jid, password;
  int port = kDefaultPort;
};

namespace {

// Lives on the worker; reports through posted tasks only.
class Listener : public gloox::ConnectionListener {
 public:
  explicit Listener(std::function<void()> connected) : connected_(std::move(connected)) {}
  void onConnect() override { connected_(); }
  void onDisconnect(gloox::ConnectionError e) override { error_ = e; }
  // Certificates are checked, never waved through: only a trusted chain for the host passes.
  bool onTLSConnect(const gloox::CertInfo& info) override { return info.status == gloox::CertOk; }
  int error() const { return error_; }

 private:
  std::function<void()> connected_;
  int error_ = gloox::ConnNoError;
};

bool SplitHost(const std::string& in, std::string* host, int* port) {
  size_t colon = in.rfind(':');
  if (colon == std::string::npos) {
    *host = in;
    return !in.empty();
  }
  *host = in.substr(0, colon);
  std::string digits = in.substr(colon + 1);
  if (host->empty() || digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *port = std::atoi(digits.c_str());
  return *port > 0 && *port < 65536;
}

}  // namespace

// ---- XMPPStream

void XMPPStream::addDelegate(IMXmppStreamDelegate* d) {
  if (d && !hasDelegate(d)) delegates_.push_back(d);
}

void XMPPStream::removeDelegate(IMXmppStreamDelegate* d) {
  delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), d), delegates_.end());
}

bool XMPPStream::hasDelegate(const IMXmppStreamDelegate* d) const {
  return std::find(delegates_.begin(), delegates_.end(), d) != delegates_.end();
}

void XMPPStream::detachAllDelegates() {
  std::vector<IMXmppStreamDelegate*> gone;
  gone.swap(delegates_);
  for (IMXmppStreamDelegate* d : gone) d->xmppStreamDetached();
}

template <class F>
void XMPPStream::each(F f) {
  // A delegate may remove itself (or another) while being told.
  std::vector<IMXmppStreamDelegate*> copy = delegates_;
  for (IMXmppStreamDelegate* d : copy)
    if (hasDelegate(d)) f(d);
}

// ---- QXXmppHandler

QXXmppHandler::QXXmppHandler() = default;

QXXmppHandler::~QXXmppHandler() {
  if (session_) {
    session_->stop = true;
    session_->owner = nullptr;
  }
  joinWorker();
}

void QXXmppHandler::joinWorker() {
  if (worker_.joinable()) worker_.join();
}

bool QXXmppHandler::connect() {
  if (state_ != kDisconnected) return false;
  QXSettings* settings = QXSettings::GetInstance();
  auto s = std::make_shared<Session>();
  if (!SplitHost(settings->GetXMPPHostname(), &s->host, &s->port)) return false;
  s->jid = settings->GetXMPPJid();
  s->password = settings->GetXMPPPwd();
  if (s->jid.empty() || s->password.empty()) return false;
  joinWorker();  // the previous worker has already reported its end
  s->owner = this;
  s->generation = ++generation_;
  session_ = s;
  state_ = kConnecting;
  ++connects_;
  std::weak_ptr<Session> weak = s;
  // Until the attempt is decided (connected or ended) it is outstanding work, so a test's
  // virtual clock cannot run past it; an established connection no longer counts.
  qx::RunLoop::Main().BeginExternalWork();
  worker_ = std::thread([s, weak] {
    bool decided = false;
    auto report = [weak, &decided](std::function<void(QXXmppHandler&, unsigned)> f) {
      qx::RunLoop::Main().Post([weak, f] {
        std::shared_ptr<Session> live = weak.lock();
        if (live && live->owner) f(*live->owner, live->generation);
      });
      if (!decided) {
        decided = true;
        qx::RunLoop::Main().EndExternalWork();
      }
    };
    gloox::Client client(gloox::JID(s->jid), s->password, s->port);
    client.setServer(s->host);
    client.setTls(gloox::TLSRequired);
    Listener listener([&] {
      report([](QXXmppHandler& h, unsigned g) { h.onWorkerConnected(g); });
    });
    client.registerConnectionListener(&listener);
    int error = gloox::ConnNoError;
    if (!client.connect(false)) {
      error = gloox::ConnConnectionRefused;
    } else {
      gloox::ConnectionError e = gloox::ConnNoError;
      while (!s->stop && e == gloox::ConnNoError) e = client.recv(100 * 1000);
      if (s->stop && e == gloox::ConnNoError) {
        client.setPresence(gloox::Presence::Unavailable, 0);
        client.disconnect();
        error = gloox::ConnUserDisconnected;
      } else {
        error = listener.error() != gloox::ConnNoError ? listener.error() : e;
      }
    }
    client.removeConnectionListener(&listener);
    report([error](QXXmppHandler& h, unsigned g) { h.onWorkerEnded(g, error); });
  });
  return true;
}

void QXXmppHandler::goOffline() {
  if (!session_ || (state_ != kConnecting && state_ != kConnected)) return;
  state_ = kDisconnecting;
  session_->stop = true;
}

void QXXmppHandler::onWorkerConnected(unsigned generation) {
  if (generation != generation_ || state_ != kConnecting) return;
  state_ = kConnected;
  stream_.each([](IMXmppStreamDelegate* d) { d->xmppStreamDidConnect(); });
}

void QXXmppHandler::onWorkerEnded(unsigned generation, int error) {
  if (generation != generation_) return;
  state_ = kDisconnected;
  lastError_ = error;
  session_.reset();
  stream_.each([error](IMXmppStreamDelegate* d) { d->xmppStreamDidDisconnect(error); });
}
