// QXXmppHandler: the process's one XMPP connection, over the platform layer (platform/xmpp).
// connect() uses the settings' host ("name" or "name:port"), JID and password; after each
// authentication it goes online and rejoins the stored rooms. Every stream event reaches the
// registered stream delegates on the main run loop.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/xmpp/localnotice.h"
#include "platform/xmpp/xmppclient.h"

/// Stream events, all optional, on the main thread. Borrowed: a delegate removes itself
/// before it dies.
class IMXmppStreamDelegate {
 public:
  virtual ~IMXmppStreamDelegate() = default;
  /// Authenticated and ready for stanzas.
  virtual void xmppStreamDidConnect() {}
  /// The stream (or the attempt) ended; `error` says why.
  virtual void xmppStreamDidDisconnect(qx::xmpp::Error error) { (void)error; }
  /// The stream was taken away (the account signed out): drop every use of it.
  virtual void xmppStreamDetached() {}
  virtual void xmppStreamDidReceiveMessage(const qx::xmpp::Message& message) { (void)message; }
  virtual void xmppStreamDidReceivePresence(const qx::xmpp::Presence& presence) { (void)presence; }
  /// One of the two per sendMessage, with its id.
  virtual void xmppStreamDidSendMessage(const std::string& id) { (void)id; }
  virtual void xmppStreamDidFailToSendMessage(const std::string& id) { (void)id; }
  virtual void xmppRoomDidJoin(const std::string& room) { (void)room; }
  virtual void xmppRoomDidLeave(const std::string& room) { (void)room; }
};

class QXXmppHandler;

/// The stream as the screens see it: delegates registered by object, so a screen that
/// stops listening is found by who it is, not by where it sits.
class XMPPStream {
 public:
  void addDelegate(IMXmppStreamDelegate* d);
  /// Harmless when `d` is not registered.
  void removeDelegate(IMXmppStreamDelegate* d);
  bool hasDelegate(const IMXmppStreamDelegate* d) const;
  size_t delegateCount() const { return delegates_.size(); }
  /// Takes every delegate off the stream, telling each (xmppStreamDetached) once it is off.
  void detachAllDelegates();

  bool isAuthenticated() const;
  /// Answers the message's id; exactly one of the send results follows.
  std::string sendMessage(const qx::xmpp::Message& message);
  void joinRoom(const std::string& room, const std::string& nick, const std::string& password);
  /// False (and no answer follows) when the room was not joined on this stream.
  bool leaveRoom(const std::string& room);
  bool isJoined(const std::string& room) const;

 private:
  friend class QXXmppHandler;
  template <class F> void each(F f);
  std::vector<IMXmppStreamDelegate*> delegates_;
  qx::xmpp::Client* client_ = nullptr;
};

class QXXmppHandler : private qx::xmpp::Listener {
 public:
  enum State { kDisconnected, kConnecting, kConnected, kDisconnecting };
  using Block = std::function<void()>;

  /// The first handler made becomes the application's (the app delegate's) until it dies.
  QXXmppHandler();
  /// Ends the connection without reporting.
  ~QXXmppHandler() override;
  QXXmppHandler(const QXXmppHandler&) = delete;
  QXXmppHandler& operator=(const QXXmppHandler&) = delete;

  /// Main thread. YES while an attempt runs or the stream is up (nothing new starts); else
  /// reads the settings and starts an attempt. NO, with nothing started and no waiter run,
  /// when host, JID or password is missing or the host is malformed.
  bool connect();
  /// Adds one-shot waiters: when the current (or the started) attempt ends, `success` runs
  /// if it authenticated, else `failure`; each at most once, and other callers' waiters
  /// stay. Already online: `success` runs on the next loop turn. When connect() answers NO,
  /// neither runs.
  bool connectWithSuccess(Block success, Block failure);
  /// An available presence (priority 24 for the priority domains).
  void goOnline();
  /// An unavailable presence and the end of the stream; no reconnect follows.
  void goOffline();
  /// After each authentication: the waiters' success, then the stored rooms rejoined.
  void loginXmppServiceSuccess();
  /// The waiters' failure.
  void loginXmppServiceFailure();

  /// The application's one handler, or null (no app delegate yet).
  static QXXmppHandler* applicationHandler();

  XMPPStream& xmppStream() { return stream_; }
  /// The full JID of the last attempt: the settings' JID with the resource "ios".
  const std::string& jid() const { return jid_; }
  State state() const { return state_; }
  qx::xmpp::Error lastError() const { return lastError_; }
  /// Attempts started since creation, reconnects included (tests).
  int connectCount() const { return client_.attempts(); }

  // ---- Settings beside QXSettings (the app sets them once; tests shorten the times).
  /// A PEM file of CAs trusted beside the system's when the settings name none
  /// (QXSettings::GetXMPPCaFile); by default $QX_XMPP_CA_FILE (the demo's).
  void setCAFile(const std::string& path) { caFile_ = path; }
  void setTimes(double connectTimeout, double reconnectDelay, double reconnectInterval);
  /// Domains whose presence carries priority 24 (none by default).
  void setPriorityDomains(std::vector<std::string> domains) { priorityDomains_ = std::move(domains); }
  /// Where the inactive-text notices go; null: nowhere.
  void setLocalNoticeSink(qx::LocalNoticeSink* sink) { noticeSink_ = sink; }

  static constexpr int kDefaultPort = 5222;
  static constexpr const char* kResource = "ios";

 private:
  // qx::xmpp::Listener
  void OnAuthenticated(const std::string& fullJid) override;
  void OnConnectFailed(qx::xmpp::Error error) override;
  void OnDisconnected(qx::xmpp::Error error) override;
  void OnMessage(const qx::xmpp::Message& message) override;
  void OnPresence(const qx::xmpp::Presence& presence) override;
  void OnRoomJoined(const std::string& room) override;
  void OnRoomLeft(const std::string& room, const std::string& error) override;
  void OnSent(const std::string& id) override;
  void OnSendFailed(const std::string& id) override;

  void rejoinStoredRooms();
  void presentNoticeIfInactive(const qx::xmpp::Message& message);

  XMPPStream stream_;
  qx::xmpp::Client client_;
  State state_ = kDisconnected;
  qx::xmpp::Error lastError_ = qx::xmpp::Error::kNone;
  std::vector<Block> successWaiters_, failureWaiters_;
  std::string caFile_;
  std::string jid_;
  double connectTimeout_ = 30, reconnectDelay_ = 2, reconnectInterval_ = 20;
  std::vector<std::string> priorityDomains_;
  qx::LocalNoticeSink* noticeSink_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
