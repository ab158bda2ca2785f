// qx::xmpp::Client: one XMPP account's connection over gloox. gloox lives on a worker thread
// of each connection; commands are posted to it and every event reaches the Listener on the
// main run loop. The client reconnects after an accidental drop and tracks room joins and the
// fate of each message it sends.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "platform/foundation/runloop.h"
#include "platform/xmpp/stanza.h"

namespace qx::xmpp {

class Wire;  // the worker's gloox client

/// Everything a connection needs, given by the caller (the layer reads no settings itself).
struct Settings {
  std::string host;      // name or address to reach
  int port = 5222;
  std::string jid;       // bare; its domain is the name the server's certificate must carry
  std::string password;
  std::string resource;  // empty: the server assigns one
  /// PEM file trusted beside the system's CAs (a private CA); empty: the system's only.
  std::string caFile;
  double connectTimeout = 30;    // seconds, from the name lookup on, until an attempt that
                                 // has not authenticated fails
  double keepAlive = 120;        // seconds of silence before a whitespace ping
  double reconnectDelay = 2;     // first attempt after an accidental drop
  double reconnectInterval = 20; // then one attempt every this many seconds
  bool reconnect = true;
  /// gloox's own log lines (SASL payloads already masked), on the worker thread; must be
  /// thread-safe. Empty: gloox logs nothing (it costs a line per stanza).
  std::function<void(const std::string&)> log;
};

/// How a connection or an attempt ended.
enum class Error {
  kNone,
  kRefused,      // nothing listening, or the name did not resolve
  kTimedOut,     // not authenticated within connectTimeout (the name lookup included)
  kTls,          // no STARTTLS offered, handshake failed, or the certificate was refused
  kAuthFailed,   // the server rejected the account
  kStreamError,  // the server ended the stream with an error
  kClosed,       // the server closed the stream or the socket
  kRequested,    // Disconnect()
};
const char* ErrorName(Error e);

/// The text with the payloads of SASL elements (auth, response, challenge, success) replaced
/// by "***": what the log callback receives.
std::string MaskSaslPayloads(const std::string& text);

/// Main run loop only; all optional. Borrowed: the owner outlives the client or destroys it
/// first.
class Listener {
 public:
  virtual ~Listener() = default;
  /// Authenticated, resource bound: stanzas can flow. `fullJid` is what the server bound.
  virtual void OnAuthenticated(const std::string& fullJid) { (void)fullJid; }
  /// An attempt ended before authentication (also each failed reconnect attempt).
  virtual void OnConnectFailed(Error error) { (void)error; }
  /// An authenticated stream ended; a reconnect follows unless `error` is kRequested.
  virtual void OnDisconnected(Error error) { (void)error; }
  virtual void OnMessage(const Message& message) { (void)message; }
  virtual void OnPresence(const Presence& presence) { (void)presence; }
  /// An IQ result or error (requests are gloox's to answer).
  virtual void OnIq(const Element& iq) { (void)iq; }
  /// Our own presence came back from the room (joined) or left it (left, also after a
  /// refused join: `error` then holds the room's error condition).
  virtual void OnRoomJoined(const std::string& room) { (void)room; }
  virtual void OnRoomLeft(const std::string& room, const std::string& error) { (void)room; (void)error; }
  /// Exactly one of these per SendMessage: acknowledged by stream management when the server
  /// offers it, else written to the socket; failed when the stream ended first.
  virtual void OnSent(const std::string& id) { (void)id; }
  virtual void OnSendFailed(const std::string& id) { (void)id; }
};

class Client {
 public:
  enum class State { kOffline, kConnecting, kOnline };

  explicit Client(Listener* listener);
  /// Ends the connection without reporting and waits for the worker.
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// Starts an attempt. False (nothing starts) while one runs or a connection is up, or when
  /// host, JID or password is empty. Ends any waiting reconnect.
  bool Connect(const Settings& settings);
  /// Sends "unavailable" when online, closes the stream, stops reconnecting. OnDisconnected
  /// (or OnConnectFailed) follows with kRequested when something was up.
  void Disconnect();

  State state() const { return state_; }
  /// True while a reconnect is scheduled.
  bool reconnectPending() const { return reconnectTimer_ != 0; }
  const std::string& boundJid() const { return boundJid_; }
  /// Attempts started, reconnects included (tests).
  int attempts() const { return attempts_; }

  /// An available presence (empty type) or one of `type`; priority below 0 leaves it out.
  /// Nothing while not online.
  void SendPresence(const std::string& type, int priority = -1);
  /// Answers the id (the message's own, or a new one); OnSent or OnSendFailed follows.
  std::string SendMessage(Message message);
  /// Any other stanza (an IQ of a scripted peer); nothing while not online.
  void SendStanza(const Element& stanza);
  /// Joins as `nick` without asking for history; the password is sent when not empty. A
  /// room the join creates takes the server's default configuration (an instant room) before
  /// OnRoomJoined, so others can enter it. Nothing while not online or for an empty room.
  void JoinRoom(const std::string& room, const std::string& nick, const std::string& password);
  /// An unavailable presence to a room joined (or being joined) here; OnRoomLeft follows when
  /// the room answers. False, and nothing follows, otherwise.
  bool LeaveRoom(const std::string& room);
  bool IsJoined(const std::string& room) const { return joined_.count(room) != 0; }

 private:
  struct Conn;
  friend class Wire;
  void Start();
  /// The command runs on the worker; with null when the connection ended before it ran.
  void Post(std::function<void(Wire*)> command);
  void ScheduleReconnect(double delay);
  void CancelReconnect();
  /// Only the current connection's reports arrive (stale ones are dropped by generation).
  void OnEnded(bool authenticated, Error error);
  void OnAuthenticatedEvent(const std::string& fullJid);
  void OnRoomEvent(const std::string& room, bool joined, const std::string& error);

  Listener* listener_;
  std::shared_ptr<Client*> self_;  // cleared at destruction: late answers find nobody
  Settings settings_;
  std::shared_ptr<Conn> conn_;
  std::unique_ptr<std::thread> worker_;
  State state_ = State::kOffline;
  unsigned generation_ = 0;
  bool wantOnline_ = false;   // false after Disconnect: no reconnect
  bool inSeries_ = false;     // an accidental drop's reconnects are under way
  RunLoop::TimerId reconnectTimer_ = 0;
  std::string boundJid_;
  std::set<std::string> joined_;
  std::map<std::string, std::string> nicks_;  // room -> nick we joined with
  int attempts_ = 0;
  uint64_t nextId_ = 0;
};

}  // namespace qx::xmpp
