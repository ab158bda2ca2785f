// The application's XMPP connection over the platform layer. The layer owns gloox, the
// worker and the reconnects; this class reads the account from the settings, keeps the
// one-shot waiters of connectWithSuccess:failure:, goes online and rejoins the stored rooms
// after every authentication, and turns a text that arrives while the application is not
// active into a local notice.
//
//   kDisconnected --connect()--> kConnecting --OnAuthenticated--> kConnected
//        ^   ^                        |                               |
//        |   +--- OnConnectFailed ----+        drop: the layer reconnects (kConnecting)
//        +------------ goOffline() --> kDisconnecting --OnDisconnected/Failed
#include "iphone/Interaction/QXXmppHandler.h"

#include <algorithm>
#include <cstdlib>

#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXGroupManager.h"
#include "iphone/Interaction/XMPPChatMessageCoreDataStorage.h"
#include "libs/business_model/qxsettings.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/application.h"

namespace {

// Client events enter through the listener overrides at the end. The connection ones update state_
// and lastError_ first, then run any waiters, then go through XMPPStream::each to the registered
// delegates. Sends and room calls travel the other way, straight from XMPPStream to the client
// that the handler's constructor hands it. A waiter may destroy the handler, so code that still
// needs members after running waiters holds a weak_ptr to alive_ and checks it first.
bool SplitHost(const std::string& in, std::string* host, int* port) {
  size_t colon = in.rfind(':');
  // Without a colon the port is left alone, so the default preset by connect() stands.
  if (colon == std::string::npos) {
    *host = in;
    return !in.empty();
  }
  *host = in.substr(0, colon);
  std::string digits = in.substr(colon + 1);
  // Five digits at most keep atoi within int (99999 at worst); "name:", ":5222" and "name:+80" all
  // fail here.
  if (host->empty() || digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *port = std::atoi(digits.c_str());
  // Accepts 1 to 65535, so "name:0" and "name:70000" fail even though *host and *port are already
  // written.
  return *port > 0 && *port < 65536;
}

// "ann@corp/ios" gives "corp/ios" after the '@' and then "corp"; with no '@' the whole text up to
// the first '/' counts as the domain.
std::string DomainOf(const std::string& jid) {
  size_t at = jid.find('@');
  std::string d = at == std::string::npos ? jid : jid.substr(at + 1);
  return d.substr(0, d.find('/'));
}

}  // namespace

// ---- XMPPStream

void XMPPStream::addDelegate(IMXmppStreamDelegate* d) {
  // Ignoring duplicates means one delegate hears each event once, and a single removal is enough.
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
  // The list is emptied before the first callback, so a delegate that calls removeDelegate from
  // xmppStreamDetached does not disturb this loop.
  gone.swap(delegates_);
  for (IMXmppStreamDelegate* d : gone) d->xmppStreamDetached();
}

bool XMPPStream::isAuthenticated() const {
  // Asks the client rather than the handler's state_; a stream not yet given a client counts as
  // not authenticated.
  return client_ && client_->state() == qx::xmpp::Client::State::kOnline;
}

std::string XMPPStream::sendMessage(const qx::xmpp::Message& message) {
  return client_->SendMessage(message);
}

void XMPPStream::joinRoom(const std::string& room, const std::string& nick, const std::string& password) {
  client_->JoinRoom(room, nick, password);
}

bool XMPPStream::leaveRoom(const std::string& room) { return client_->LeaveRoom(room); }

bool XMPPStream::isJoined(const std::string& room) const { return client_->IsJoined(room); }

template <class F>
void XMPPStream::each(F f) {
  // A delegate may remove itself (or another) while being told.
  std::vector<IMXmppStreamDelegate*> copy = delegates_;
  // The check is against the live list: a delegate removed earlier in the round is skipped, and
  // one added during it waits for the next event.
  for (IMXmppStreamDelegate* d : copy)
    if (hasDelegate(d)) f(d);
}

// ---- QXXmppHandler

namespace {
QXXmppHandler* g_application = nullptr;  // main thread
}

QXXmppHandler* QXXmppHandler::applicationHandler() { return g_application; }

QXXmppHandler::QXXmppHandler() : client_(this) {
  if (!g_application) g_application = this;
  stream_.client_ = &client_;
  if (const char* ca = std::getenv("QX_XMPP_CA_FILE")) caFile_ = ca;
}

// The flag drops and the global is cleared before delegates are told, so posted success blocks do
// nothing and applicationHandler() no longer answers this handler. client_ still exists during the
// detach, as members die after this body.
QXXmppHandler::~QXXmppHandler() {
  *alive_ = false;
  if (g_application == this) g_application = nullptr;
  // Screens that outlive the handler (a list kept by a screen torn down later) must not
  // reach back into this stream.
  stream_.detachAllDelegates();
}

// connect() copies these values into the client's settings, so a change counts from the next
// attempt it starts.
void QXXmppHandler::setTimes(double connectTimeout, double reconnectDelay, double reconnectInterval) {
  connectTimeout_ = connectTimeout;
  reconnectDelay_ = reconnectDelay;
  reconnectInterval_ = reconnectInterval;
}

bool QXXmppHandler::connect() {
  if (state_ == kConnecting || state_ == kConnected) return true;
  // OnDisconnected sets kDisconnected without asking the client, so state_ alone cannot rule out a
  // second Connect on a busy client.
  if (client_.state() != qx::xmpp::Client::State::kOffline) return true;  // a reconnect runs
  QXSettings* settings = QXSettings::GetInstance();
  qx::xmpp::Settings s;
  s.port = kDefaultPort;
  if (!SplitHost(settings->GetXMPPHostname(), &s.host, &s.port)) return false;
  s.jid = settings->GetXMPPJid();
  s.password = settings->GetXMPPPwd();
  // The settings checks come before jid_ is assigned, so a failed read leaves jid() at the
  // previous attempt's value.
  if (s.jid.empty() || s.password.empty()) return false;
  s.resource = kResource;
  jid_ = s.jid + "/" + s.resource;
  // The dereference tests for a non-empty C string; a path in the settings wins over caFile_.
  s.caFile = *settings->GetXMPPCaFile() ? settings->GetXMPPCaFile() : caFile_;
  s.connectTimeout = connectTimeout_;
  s.reconnectDelay = reconnectDelay_;
  s.reconnectInterval = reconnectInterval_;
  // The level is tested once per connect, so enabling trace later adds no log hook until the next
  // one.
  if (QXLogger::GetLogger()->IsEnabled(LOG_LVL_T, LOG_MODULE_NETWORK)) {
    s.log = [](const std::string& line) {
      std::string masked = QXLogger::MaskSecrets(line.c_str());
      QXLOG(LOG_MODULE_NETWORK, LOG_LVL_T, "xmpp %s", masked.c_str());
    };
  }
  if (!client_.Connect(s)) return false;
  state_ = kConnecting;
  return true;
}

bool QXXmppHandler::connectWithSuccess(Block success, Block failure) {
  // If the client has left kOnline while state_ still says kConnected, the waiters are queued
  // below instead of being told of a success.
  if (state_ == kConnected && client_.state() == qx::xmpp::Client::State::kOnline) {
    std::weak_ptr<bool> alive = alive_;
    // Posting lets the caller get its return value before success runs; the weak flag drops the
    // block if the handler dies first.
    if (success)
      qx::RunLoop::Main().Post([alive, success] {
        if (auto a = alive.lock(); a && *a) success();
      });
    return true;
  }
  // Queued before connect(), so an event raised from inside that call already finds them.
  if (success) successWaiters_.push_back(std::move(success));
  if (failure) failureWaiters_.push_back(std::move(failure));
  bool started = connect();
  // With no attempt started nothing would answer the waiters, and keeping them would let them fire
  // on some later, unrelated attempt.
  if (!started) {
    successWaiters_.clear();
    failureWaiters_.clear();
  }
  return started;
}

void QXXmppHandler::goOnline() {
  const std::string domain = DomainOf(QXSettings::GetInstance()->GetXMPPJid());
  bool priority = std::find(priorityDomains_.begin(), priorityDomains_.end(), domain) !=
                  priorityDomains_.end();
  client_.SendPresence("", priority ? 24 : -1);
}

void QXXmppHandler::goOffline() {
  // An offline client may still have a reconnect scheduled; it must go on to Disconnect, or the
  // connection would come back.
  if (client_.state() == qx::xmpp::Client::State::kOffline && !client_.reconnectPending()) return;
  state_ = kDisconnecting;
  client_.Disconnect();
  // If the client is already offline here, the state is settled at once; otherwise a later
  // listener event settles it.
  if (client_.state() == qx::xmpp::Client::State::kOffline) state_ = kDisconnected;
}

void QXXmppHandler::loginXmppServiceSuccess() {
  std::vector<Block> run;
  // Swapping first lets a waiter queue new ones without changing the vector being walked, and
  // makes each run once.
  run.swap(successWaiters_);
  failureWaiters_.clear();
  std::weak_ptr<bool> alive = alive_;
  for (Block& b : run) {
    b();
    // expired() must come first: reading alive_ goes through this, which a waiter may have
    // destroyed.
    if (alive.expired() || !*alive_) return;
  }
  rejoinStoredRooms();
}

void QXXmppHandler::loginXmppServiceFailure() {
  std::vector<Block> run;
  run.swap(failureWaiters_);
  successWaiters_.clear();
  // Works only on the local vector, so the remaining waiters still run if one destroys the
  // handler.
  for (Block& b : run) b();
}

void QXXmppHandler::rejoinStoredRooms() {
  if (!XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext()) return;
  if (auto rooms = QXCoreDataUtils::fetchManagedObjects(QXGroupItem::Desc().name)) {
    for (qx::store::Object* o : *rooms) {
      auto* room = static_cast<QXGroupItem*>(o);
      // The empty callback discards the result, so one room that fails does not stop the others.
      QXGroupManager::managerDelegate()->joinWithJid(room->roomJID(), room->password(),
                                                     [](const std::string&) {});
    }
  }
  if (auto dialogues = QXCoreDataUtils::fetchManagedObjects(QXDialogueItem::Desc().name)) {
    for (qx::store::Object* o : *dialogues) {
      auto* d = static_cast<QXDialogueItem*>(o);
      if (d->roomJID().find("@train") == std::string::npos) continue;
      QXGroupManager::managerDelegate()->joinWithJid(d->roomJID(), d->password(),
                                                     [](const std::string&) {});
    }
  }
}

void QXXmppHandler::presentNoticeIfInactive(const qx::xmpp::Message& m) {
  // Room messages and stanzas without a body raise no notice.
  if (m.type != "chat" || !m.hasBody) return;
  if (qx::ui::Application::shared().state() == qx::ui::Application::State::Active) return;
  // The stored profile's name; the bare JID when none is stored (never an empty name).
  std::string name = m.from.bare;
  if (XMPPChatMessageCoreDataStorage::sharedInstance()->mainThreadManagedObjectContext()) {
    auto* user = static_cast<QXUserItem*>(
        QXCoreDataUtils::fetchManagedObject(QXUserItem::Desc().name, "jid == %@", {m.from.bare}));
    if (user && !user->name().empty()) name = user->name();
  }
  if (noticeSink_) noticeSink_->PresentNow({"From: " + name + "\n\n" + m.body, "Ok"});
}

// ---- layer events (main thread)

void QXXmppHandler::OnAuthenticated(const std::string&) {
  // Set before the waiters run, so one that calls connectWithSuccess again finds the handler
  // already connected; presence also goes out ahead of anything they send.
  state_ = kConnected;
  lastError_ = qx::xmpp::Error::kNone;
  std::weak_ptr<bool> alive = alive_;
  goOnline();
  loginXmppServiceSuccess();
  if (alive.expired()) return;
  stream_.each([](IMXmppStreamDelegate* d) { d->xmppStreamDidConnect(); });
}

void QXXmppHandler::OnConnectFailed(qx::xmpp::Error error) {
  lastError_ = error;
  // A client that is not offline is still trying, and kConnecting keeps connect() from starting a
  // second attempt.
  state_ = client_.state() == qx::xmpp::Client::State::kOffline ? kDisconnected : kConnecting;
  std::weak_ptr<bool> alive = alive_;
  // Waiters are answered at the first failure even if the client retries; a later success then
  // reaches only the delegates and newly queued waiters.
  loginXmppServiceFailure();
  if (alive.expired()) return;
  stream_.each([error](IMXmppStreamDelegate* d) { d->xmppStreamDidDisconnect(error); });
}

void QXXmppHandler::OnDisconnected(qx::xmpp::Error error) {
  lastError_ = error;
  state_ = kDisconnected;
  stream_.each([error](IMXmppStreamDelegate* d) { d->xmppStreamDidDisconnect(error); });
}

void QXXmppHandler::OnMessage(const qx::xmpp::Message& message) {
  presentNoticeIfInactive(message);
  stream_.each([&](IMXmppStreamDelegate* d) { d->xmppStreamDidReceiveMessage(message); });
}

void QXXmppHandler::OnPresence(const qx::xmpp::Presence& presence) {
  stream_.each([&](IMXmppStreamDelegate* d) { d->xmppStreamDidReceivePresence(presence); });
}

void QXXmppHandler::OnRoomJoined(const std::string& room) {
  stream_.each([&](IMXmppStreamDelegate* d) { d->xmppRoomDidJoin(room); });
}

// The error text is not passed on, so delegates cannot tell a requested leave from a forced one.
void QXXmppHandler::OnRoomLeft(const std::string& room, const std::string&) {
  stream_.each([&](IMXmppStreamDelegate* d) { d->xmppRoomDidLeave(room); });
}

void QXXmppHandler::OnSent(const std::string& id) {
  stream_.each([&](IMXmppStreamDelegate* d) { d->xmppStreamDidSendMessage(id); });
}

void QXXmppHandler::OnSendFailed(const std::string& id) {
  stream_.each([&](IMXmppStreamDelegate* d) { d->xmppStreamDidFailToSendMessage(id); });
}
