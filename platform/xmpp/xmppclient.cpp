// Design: each connection attempt gets a Conn (shared by the main thread and its worker) and a
// worker thread that owns the gloox client (Wire) from creation to deletion; gloox is not
// thread-safe, so nothing else ever touches it. The worker waits in poll() on the socket and
// on an eventfd that Post() signals, so a command never waits for a receive slice. The host
// name is looked up on a thread of its own that the worker waits for only until the
// attempt's deadline (or Disconnect), as the resolver cannot be bounded. Results go
// back as posted tasks stamped with the connection's generation: a superseded connection, or
// one whose Client died, reports into nothing.
//
// Every answer the caller awaits (the attempt, a join or leave, a message's fate) holds one
// unit of the run loop's external work from the request until its answer is posted, so a
// test's virtual clock waits for the real server.
//
//   kOffline --Connect()--> kConnecting --OnAuthenticated--> kOnline
//      ^  ^                     |                               |
//      |  +---- attempt ended --+          drop: ScheduleReconnect (reconnectDelay, then
//      +------------------- Disconnect() / ended --------------+   reconnectInterval)
#include "platform/xmpp/xmppclient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gloox/client.h>
#include <gloox/connectionlistener.h>
#include <gloox/connectiontcpclient.h>
#include <gloox/loghandler.h>
#include <gloox/presence.h>
#include <gloox/tlsdefault.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/xmpp/stanza_gloox.h"

namespace qx::xmpp {

namespace {

using SteadyClock = std::chrono::steady_clock;

const char kMuc[] = "http://jabber.org/protocol/muc";
const char kMucUserNs[] = "http://jabber.org/protocol/muc#user";
const char kMucOwner[] = "http://jabber.org/protocol/muc#owner";
const char kOccupantId[] = "urn:xmpp:occupant-id:0";

// The last child of that name and namespace: a room adds its own elements after what the
// occupant sent, so a copy a client slipped in comes first where a server kept it.
const Element* LastChild(const std::vector<Element>& children, const char* name, const char* ns) {
  const Element* found = nullptr;
  for (const Element& e : children)
    if (e.name == name && e.xmlns == ns) found = &e;
  return found;
}

// What a room's presence says of one occupant.
struct Occupant {
  std::string jid;         // the real bare JID; empty where the room does not show it
  std::string occupantId;  // the id the room stamps on the occupant's stanzas; empty without
};

Occupant ReadOccupant(const Presence& p) {
  Occupant o;
  if (const Element* x = LastChild(p.children, "x", kMucUserNs))
    if (const Element* item = x->FindChild("item")) o.jid = Address::Parse(item->Attribute("jid")).bare;
  if (const Element* id = LastChild(p.children, "occupant-id", kOccupantId)) o.occupantId = id->Attribute("id");
  return o;
}

double SecondsSince(SteadyClock::time_point t) {
  return std::chrono::duration<double>(SteadyClock::now() - t).count();
}

Error FromGloox(gloox::ConnectionError e) {
  switch (e) {
    case gloox::ConnNoError: return Error::kNone;
    case gloox::ConnStreamError: return Error::kStreamError;
    case gloox::ConnStreamClosed: return Error::kClosed;
    case gloox::ConnConnectionRefused:
    case gloox::ConnDnsError: return Error::kRefused;
    case gloox::ConnTlsFailed:
    case gloox::ConnTlsNotAvailable: return Error::kTls;
    case gloox::ConnAuthenticationFailed:
    case gloox::ConnNoSupportedAuth: return Error::kAuthFailed;
    case gloox::ConnUserDisconnected: return Error::kRequested;
    default: return Error::kClosed;
  }
}

using AddrList = std::unique_ptr<addrinfo, void (*)(addrinfo*)>;

// One name lookup on a thread of its own. getaddrinfo can be neither bounded nor abandoned, so
// the thread shares this with the dial: a lookup the attempt stopped waiting for finishes
// into it, and whichever side lets go last frees the answer.
struct Lookup {
  std::mutex mu;
  bool done = false;          // under mu
  addrinfo* found = nullptr;  // under mu; taken by the waiting side
  int doneFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);

  ~Lookup() {
    if (found) freeaddrinfo(found);
    if (doneFd >= 0) close(doneFd);
  }
};

// The addresses of host, within the attempt's deadline. Null with the reason when the name
// does not resolve (kRefused), the deadline passes (kTimedOut) or `stop` is set and `wakeFd`
// written (kRequested).
AddrList Resolve(const std::string& host, int port, SteadyClock::time_point deadline, int wakeFd,
                 const std::atomic<bool>& stop, Error* error) {
  AddrList none(nullptr, freeaddrinfo);
  auto lookup = std::make_shared<Lookup>();
  if (lookup->doneFd < 0) {
    *error = Error::kRefused;
    return none;
  }
  auto run = [lookup, host, port] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
      found = nullptr;
    std::lock_guard<std::mutex> lock(lookup->mu);
    lookup->found = found;
    lookup->done = true;
    uint64_t one = 1;
    ssize_t n = write(lookup->doneFd, &one, sizeof one);
    (void)n;
  };
  try {
    std::thread(run).detach();
  } catch (const std::system_error&) {  // no thread to be had: as if the name did not resolve
    *error = Error::kRefused;
    return none;
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lookup->mu);
      if (lookup->done) {
        AddrList found(lookup->found, freeaddrinfo);
        lookup->found = nullptr;
        if (!found) *error = Error::kRefused;
        return found;
      }
    }
    if (stop) {
      *error = Error::kRequested;
      return none;
    }
    double left = std::chrono::duration<double>(deadline - SteadyClock::now()).count();
    if (left <= 0) {
      *error = Error::kTimedOut;
      return none;
    }
    pollfd p[2] = {{lookup->doneFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(p, 2, static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR) {
      *error = Error::kRefused;
      return none;
    }
    if (p[1].revents & POLLIN) {
      uint64_t count;
      ssize_t r = read(wakeFd, &count, sizeof count);  // commands wait for the stream
      (void)r;
    }
  }
}

// The TCP connection, bounded by the attempt's deadline from the name lookup on (gloox's own
// dial blocks for as long as the resolver and the kernel wait). Answers a connected blocking
// socket, or -1 with the reason. A write to `wakeFd` with `stop` set abandons the dial.
int Dial(const std::string& host, int port, SteadyClock::time_point deadline, int wakeFd,
         const std::atomic<bool>& stop, Error* error) {
  AddrList found = Resolve(host, port, deadline, wakeFd, stop, error);
  if (!found) return -1;
  *error = Error::kRefused;
  int result = -1;
  for (addrinfo* ai = found.get(); ai && result < 0; ai = ai->ai_next) {
    int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) continue;
    bool ok = connect(fd, ai->ai_addr, ai->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
      bool ready = false;
      while (!ready && !stop) {
        double left = std::chrono::duration<double>(deadline - SteadyClock::now()).count();
        if (left <= 0) break;
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        if (poll(p, 2, static_cast<int>(left * 1000) + 1) < 0 && errno != EINTR) break;
        if (p[1].revents & POLLIN) {
          uint64_t count;
          ssize_t r = read(wakeFd, &count, sizeof count);  // commands wait for the stream
          (void)r;
        }
        ready = (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0;
      }
      if (!ready) {
        *error = stop ? Error::kRequested : Error::kTimedOut;
        close(fd);
        break;
      }
      int soError = 0;
      socklen_t len = sizeof soError;
      ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0;
    }
    if (ok) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      result = fd;
    } else {
      close(fd);
    }
  }
  return result;
}

}  // namespace

const char* ErrorName(Error e) {
  switch (e) {
    case Error::kNone: return "none";
    case Error::kRefused: return "refused";
    case Error::kTimedOut: return "timed out";
    case Error::kTls: return "TLS";
    case Error::kAuthFailed: return "authentication failed";
    case Error::kStreamError: return "stream error";
    case Error::kClosed: return "closed";
    case Error::kRequested: return "requested";
  }
  return "?";
}

std::string MaskSaslPayloads(const std::string& text) {
  static const char* const kNames[] = {"auth", "response", "challenge", "success"};
  std::string out = text;
  for (const char* name : kNames) {
    const std::string open = std::string("<") + name;
    size_t pos = 0;
    while ((pos = out.find(open, pos)) != std::string::npos) {
      size_t after = pos + open.size();
      if (after < out.size() && out[after] != '>' && out[after] != ' ' && out[after] != '/') {
        pos = after;  // a longer name ("<authzid")
        continue;
      }
      size_t gt = out.find('>', after);
      if (gt == std::string::npos) {
        out.replace(after, std::string::npos, " ***");
        break;
      }
      if (out[gt - 1] == '/') {
        pos = gt;
        continue;
      }
      size_t close = out.find("</", gt + 1);
      size_t end = close == std::string::npos ? out.size() : close;
      if (end > gt + 1) out.replace(gt + 1, end - gt - 1, "***");
      pos = gt + 1;
    }
  }
  return out;
}

struct Client::Conn {
  std::mutex mu;
  std::deque<std::function<void(Wire*)>> commands;  // under mu
  int wakeFd = -1;
  std::atomic<bool> stop{false};
  bool closed = false;  // under mu: the worker takes no more commands
  Client* owner = nullptr;  // main thread only
  unsigned generation = 0;
  Settings settings;

  ~Conn() {
    if (wakeFd >= 0) close(wakeFd);
  }
  void Wake() {
    uint64_t one = 1;
    ssize_t n = write(wakeFd, &one, sizeof one);
    (void)n;
  }
};

// The worker's side: the gloox client, its listeners and the bookkeeping of pending answers.
class Wire : public gloox::Client, public gloox::ConnectionListener, public gloox::LogHandler {
 public:
  explicit Wire(std::shared_ptr<qx::xmpp::Client::Conn> conn)
      : gloox::Client(MakeJid(conn->settings), conn->settings.password, conn->settings.port),
        conn_(std::move(conn)) {
    const Settings& s = conn_->settings;
    // The socket goes to the configured host while the stream (and the certificate's name)
    // stay with the JID's domain.
    tcp_ = new gloox::ConnectionTCPClient(this, logInstance(), s.host, s.port);
    setConnectionImpl(tcp_);
    setTls(gloox::TLSRequired);
    // PLAIN, which TLSRequired keeps inside TLS. (gloox's SCRAM-SHA-1 announces channel-binding
    // support it then does not use, which a server offering -PLUS rightly refuses.)
    setSASLMechanisms(gloox::SaslMechPlain);
    setStreamManagement(true, false);
    // Presence is the caller's to send once authenticated.
    setPresence(gloox::Presence::Unavailable, 0);
    registerConnectionListener(this);
    if (s.log) logInstance().registerLogHandler(gloox::LogLevelDebug, gloox::LogAreaAll, this);
  }
  ~Wire() override { removeConnectionListener(this); }

  void Run();

  // Loading the system's CAs costs more than a failed dial: only once the socket is open.
  void UseTls() {
    const Settings& s = conn_->settings;
    gloox::StringList cas;
    if (!s.caFile.empty()) cas.push_back(s.caFile);
    // gloox's TLS init trusts the system's CAs and drops the list it is given: tell it the
    // list after init, and verify against the JID's domain.
    auto* tls = new gloox::TLSDefault(this, gloox::JID(s.jid).server());
    if (tls->init(gloox::EmptyString, gloox::EmptyString, cas)) {
      tls->setCACerts(cas);
      setEncryptionImpl(tls);
    } else {
      delete tls;
    }
  }

  // ---- commands (worker)
  void SendPresenceTag(const std::string& to, const std::string& type, int priority,
                       const std::string& password, bool muc) {
    auto* t = new gloox::Tag("presence");
    if (!to.empty()) t->addAttribute("to", to);
    if (!type.empty()) t->addAttribute("type", type);
    if (priority >= 0) new gloox::Tag(t, "priority", std::to_string(priority));
    if (muc) {
      auto* x = new gloox::Tag(t, "x");
      x->setXmlns(kMuc);
      if (!password.empty()) new gloox::Tag(x, "password", password);
    }
    send(t);
  }
  void Join(const std::string& room, const std::string& nick, const std::string& password) {
    nicks_[room] = nick;
    occupants_.erase(room);
    ++holds_[room];
    SendPresenceTag(room + "/" + nick, "", -1, password, true);
  }
  void Leave(const std::string& room, const std::string& nick) {
    ++holds_[room];
    SendPresenceTag(room + "/" + nick, "unavailable", -1, "", false);
  }
  void SendMessageTag(const Message& m) {
    send(*BuildMessage(m));
    if (InSendQueue(m.id)) {
      pendingAcks_.insert(m.id);
      reqStreamManagement();
    } else {
      // No stream management: written is as far as we can know.
      ReportAndRelease([id = m.id](qx::xmpp::Client& c) { c.listener_->OnSent(id); }, 1, true);
    }
  }

  /// Posts `f` for the owner, then releases `holds` units of external work (after the post,
  /// so the loop never sees the work gone before the answer).
  /// `anyGeneration`: a message's answer reaches the owner even after it reconnected.
  void ReportAndRelease(std::function<void(qx::xmpp::Client&)> f, int holds = 0,
                        bool anyGeneration = false) {
    std::weak_ptr<qx::xmpp::Client::Conn> weak = conn_;
    unsigned generation = conn_->generation;
    RunLoop::Main().Post([weak, generation, f, anyGeneration] {
      auto live = weak.lock();
      if (live && live->owner && (anyGeneration || live->owner->generation_ == generation))
        f(*live->owner);
    });
    for (int i = 0; i < holds; ++i) RunLoop::Main().EndExternalWork();
  }

  // ---- gloox callbacks (worker)
  void onConnect() override {
    authenticated_ = true;
    std::string full = jid().full();
    ReportAndRelease([full](qx::xmpp::Client& c) { c.OnAuthenticatedEvent(full); }, TakeAttemptHold());
  }
  void onDisconnect(gloox::ConnectionError e) override {
    if (error_ == Error::kNone) error_ = FromGloox(e);
  }
  bool onTLSConnect(const gloox::CertInfo& info) override {
    // Only a chain GnuTLS verified against the trusted CAs, issued for the JID's domain (gloox
    // checks the name against the stream's server, that domain); nothing waves one through.
    // (gloox's own "chain" flag only holds for chains that carry their root, so it is not used.)
    bool ok = info.status == gloox::CertOk;
    if (!ok) error_ = Error::kTls;
    if (conn_->settings.log)
      conn_->settings.log("certificate status " + std::to_string(info.status) + " chain " +
                          std::to_string(info.chain) + " for " + info.server);
    return ok;
  }
  void handleLog(gloox::LogLevel, gloox::LogArea, const std::string& message) override {
    conn_->settings.log(MaskSaslPayloads(message));
  }
  void handleTag(gloox::Tag* tag) override {
    if (authenticated_ && tag) Observe(*tag);
    gloox::Client::handleTag(tag);
  }

 private:
  static gloox::JID MakeJid(const Settings& s) {
    gloox::JID j(s.jid);
    if (!s.resource.empty()) j.setResource(s.resource);
    return j;
  }
  int TakeAttemptHold() {
    int h = attemptHeld_ ? 1 : 0;
    attemptHeld_ = false;
    return h;
  }
  bool InSendQueue(const std::string& id) {
    bool found = false;
    for (gloox::Tag* t : sendQueue()) {
      if (t->findAttribute("id") == id) found = true;
      delete t;
    }
    return found;
  }
  void CheckAcks() {
    if (pendingAcks_.empty()) return;
    std::set<std::string> still;
    for (gloox::Tag* t : sendQueue()) {
      const std::string& id = t->findAttribute("id");
      if (pendingAcks_.count(id)) still.insert(id);
      delete t;
    }
    for (const std::string& id : pendingAcks_)
      if (!still.count(id))
        ReportAndRelease([id](qx::xmpp::Client& c) { c.listener_->OnSent(id); }, 1, true);
    pendingAcks_.swap(still);
  }
  int TakeRoomHolds(const std::string& room) {
    auto it = holds_.find(room);
    if (it == holds_.end()) return 0;
    int n = it->second;
    holds_.erase(it);
    return n;
  }
  // The sender of a room message as the room vouches for it (see Message::occupantJid):
  // the occupant now holding the nickname, and, where the room stamps occupant ids (it then
  // strips forged ones), only when the message carries that occupant's id, so history posted
  // under the nickname by someone else earlier is not taken for the present holder's. A room
  // without ids vouches for live messages only: its history may be anyone's who held the
  // nickname then.
  std::string Vouched(const Message& m) const {
    if (m.from.resource.empty() || !nicks_.count(m.from.bare)) return std::string();
    auto room = occupants_.find(m.from.bare);
    if (room == occupants_.end()) return std::string();
    auto o = room->second.find(m.from.resource);
    if (o == room->second.end()) return std::string();
    if (o->second.occupantId.empty() && (m.delayStamp || !m.delays.empty())) return std::string();
    if (!o->second.occupantId.empty()) {
      const Element* id = LastChild(m.children, "occupant-id", kOccupantId);
      if (!id || id->Attribute("id") != o->second.occupantId) return std::string();
    }
    return o->second.jid;
  }
  // A join that made the room leaves it locked to everyone else until its owner configures
  // it: the server's defaults are taken as they are (an instant room), and the join is
  // reported once the room has answered.
  void RequestInstantRoom(const std::string& room) {
    const std::string id = "qx-instant-" + std::to_string(++nextIq_);
    auto* iq = new gloox::Tag("iq");
    iq->addAttribute("type", "set");
    iq->addAttribute("to", room);
    iq->addAttribute("id", id);
    auto* query = new gloox::Tag(iq, "query");
    query->setXmlns(kMucOwner);
    auto* x = new gloox::Tag(query, "x");
    x->setXmlns("jabber:x:data");
    x->addAttribute("type", "submit");
    instant_[id] = room;
    send(iq);
  }
  void ReportJoined(const std::string& room) {
    ReportAndRelease([room](qx::xmpp::Client& c) { c.OnRoomEvent(room, true, ""); }, TakeRoomHolds(room));
  }
  void Observe(const gloox::Tag& tag) {
    Message m;
    Presence p;
    if (tag.name() == "iq") {
      const std::string& type = tag.findAttribute("type");
      auto instant = instant_.find(tag.findAttribute("id"));
      if (instant != instant_.end() && (type == "result" || type == "error")) {
        // Refused, the room stays locked to others; ours is joined all the same.
        const std::string room = instant->second;
        instant_.erase(instant);
        if (nicks_.count(room)) ReportJoined(room);
      } else if (type == "result" || type == "error") {
        Element e = ReadElement(tag);
        ReportAndRelease([e](qx::xmpp::Client& c) { c.listener_->OnIq(e); });
      }
    } else if (ReadMessage(tag, &m)) {
      m.fromJoinedRoom = nicks_.count(m.from.bare) != 0;
      if (m.type == "groupchat") m.occupantJid = Vouched(m);
      ReportAndRelease([m](qx::xmpp::Client& c) { c.listener_->OnMessage(m); });
    } else if (ReadPresence(tag, &p)) {
      auto nick = nicks_.find(p.from.bare);
      if (nick != nicks_.end()) {
        bool self = p.from.resource == nick->second;
        bool created = false;
        for (const std::string& code : p.statusCodes) {
          self = self || code == "110";
          created = created || code == "201";
        }
        const std::string room = p.from.bare;
        if (p.type == "error") {
          std::string condition = "error";
          for (const Element& e : p.children)
            if (e.name == "error" && !e.children.empty()) condition = e.children.front().name;
          nicks_.erase(nick);
          occupants_.erase(room);
          ReportAndRelease([room, condition](qx::xmpp::Client& c) { c.OnRoomEvent(room, false, condition); },
                           TakeRoomHolds(room));
        } else if (self && p.type == "unavailable") {
          nicks_.erase(nick);
          occupants_.erase(room);
          ReportAndRelease([room](qx::xmpp::Client& c) { c.OnRoomEvent(room, false, ""); },
                           TakeRoomHolds(room));
        } else {
          if (p.type == "unavailable") occupants_[room].erase(p.from.resource);
          else if (p.type.empty() && !p.from.resource.empty())
            occupants_[room][p.from.resource] = ReadOccupant(p);
          bool configuring = false;
          for (const auto& pending : instant_) configuring = configuring || pending.second == room;
          if (self && p.type.empty() && created && !configuring) RequestInstantRoom(room);
          else if (self && p.type.empty() && !configuring) ReportJoined(room);
        }
      }
      ReportAndRelease([p](qx::xmpp::Client& c) { c.listener_->OnPresence(p); });
    }
  }
  void RunCommands() {
    std::deque<std::function<void(Wire*)>> batch;
    {
      std::lock_guard<std::mutex> lock(conn_->mu);
      batch.swap(conn_->commands);
    }
    for (auto& c : batch) c(this);
  }
  void Finish(bool wasAuthenticated) {
    for (const std::string& id : pendingAcks_)
      ReportAndRelease([id](qx::xmpp::Client& c) { c.listener_->OnSendFailed(id); }, 1, true);
    pendingAcks_.clear();
    int roomHolds = 0;
    for (auto& h : holds_) roomHolds += h.second;
    holds_.clear();
    Error error = error_ == Error::kNone ? Error::kClosed : error_;
    ReportAndRelease(
        [wasAuthenticated, error](qx::xmpp::Client& c) { c.OnEnded(wasAuthenticated, error); },
        TakeAttemptHold() + roomHolds);
    // Commands that arrive from now on meet a connection that is gone.
    for (;;) {
      std::deque<std::function<void(Wire*)>> rest;
      {
        std::lock_guard<std::mutex> lock(conn_->mu);
        rest.swap(conn_->commands);
        if (rest.empty()) {
          conn_->closed = true;
          break;
        }
      }
      for (auto& c : rest) c(nullptr);
    }
  }

  friend class qx::xmpp::Client;
  std::shared_ptr<qx::xmpp::Client::Conn> conn_;
  gloox::ConnectionTCPClient* tcp_ = nullptr;  // owned by gloox::ClientBase
  bool authenticated_ = false;
  bool attemptHeld_ = true;
  Error error_ = Error::kNone;
  std::set<std::string> pendingAcks_;
  std::map<std::string, int> holds_;         // room -> external work held for its answer
  std::map<std::string, std::string> nicks_;  // room -> our nick there
  std::map<std::string, std::map<std::string, Occupant>> occupants_;  // room -> nick -> occupant
  std::map<std::string, std::string> instant_;  // id of an instant-room request -> its room
  uint64_t nextIq_ = 0;
};

void Wire::Run() {
  const Settings& s = conn_->settings;
  const auto start = SteadyClock::now();
  auto lastTraffic = start;
  const auto deadline = start + std::chrono::duration_cast<SteadyClock::duration>(
                                    std::chrono::duration<double>(s.connectTimeout));
  Error dialError = Error::kNone;
  int fd = Dial(s.host, s.port, deadline, conn_->wakeFd, conn_->stop, &dialError);
  if (fd < 0) {
    error_ = dialError;
    Finish(false);
    return;
  }
  tcp_->setSocket(fd);
  UseTls();
  if (!connect(false)) {
    if (error_ == Error::kNone) error_ = Error::kRefused;
    Finish(false);
    return;
  }
  // With a socket handed in, gloox's connect() finds it connected and leaves opening the
  // stream to the connection's report, which we give.
  handleConnect(tcp_);
  for (;;) {
    RunCommands();
    if (conn_->stop) {
      if (authenticated_) SendPresenceTag("", "unavailable", -1, "", false);
      disconnect();
      error_ = Error::kRequested;
      break;
    }
    double wait = 1.0;
    if (!authenticated_) wait = std::min(wait, s.connectTimeout - SecondsSince(start));
    else wait = std::min(wait, s.keepAlive - SecondsSince(lastTraffic));
    if (wait < 0) wait = 0;
    pollfd fds[2] = {{tcp_->socket(), POLLIN, 0}, {conn_->wakeFd, POLLIN, 0}};
    int n = poll(fds, 2, static_cast<int>(wait * 1000) + 1);
    if (n > 0 && (fds[1].revents & POLLIN)) {
      uint64_t count;
      ssize_t r = read(conn_->wakeFd, &count, sizeof count);
      (void)r;
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      lastTraffic = SteadyClock::now();
      gloox::ConnectionError e = recv(0);
      if (e != gloox::ConnNoError) {
        if (error_ == Error::kNone) error_ = FromGloox(e);
        break;
      }
    }
    if (!authenticated_ && SecondsSince(start) >= s.connectTimeout) {
      error_ = Error::kTimedOut;
      disconnect();
      error_ = Error::kTimedOut;
      break;
    }
    if (authenticated_ && SecondsSince(lastTraffic) >= s.keepAlive) {
      whitespacePing();
      lastTraffic = SteadyClock::now();
    }
    if (error_ != Error::kNone || tcp_->state() == gloox::StateDisconnected) break;
    CheckAcks();
  }
  Finish(authenticated_);
}

// ---- Client (main thread)

Client::Client(Listener* listener)
    : listener_(listener), self_(std::make_shared<Client*>(this)) {}

Client::~Client() {
  *self_ = nullptr;
  CancelReconnect();
  if (conn_) {
    conn_->owner = nullptr;
    conn_->stop = true;
    conn_->Wake();
  }
  if (worker_ && worker_->joinable()) worker_->join();
}

bool Client::Connect(const Settings& settings) {
  if (state_ != State::kOffline) return false;
  if (settings.host.empty() || settings.jid.empty() || settings.password.empty()) return false;
  settings_ = settings;
  wantOnline_ = true;
  inSeries_ = false;
  CancelReconnect();
  Start();
  return true;
}

void Client::Start() {
  if (worker_ && worker_->joinable()) worker_->join();  // it has reported its end already
  auto conn = std::make_shared<Conn>();
  conn->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  conn->owner = this;
  conn->generation = ++generation_;
  conn->settings = settings_;
  conn_ = conn;
  state_ = State::kConnecting;
  ++attempts_;
  RunLoop::Main().BeginExternalWork();  // released when the attempt is decided
  worker_ = std::make_unique<std::thread>([conn] {
    Wire wire(conn);
    wire.Run();
  });
}

void Client::Disconnect() {
  wantOnline_ = false;
  inSeries_ = false;
  CancelReconnect();
  if (conn_ && state_ != State::kOffline) {
    conn_->stop = true;
    conn_->Wake();
  }
}

void Client::Post(std::function<void(Wire*)> command) {
  if (!conn_) {
    command(nullptr);
    return;
  }
  bool closed;
  {
    std::lock_guard<std::mutex> lock(conn_->mu);
    closed = conn_->closed;
    if (!closed) conn_->commands.push_back(std::move(command));
  }
  if (closed) command(nullptr);
  else conn_->Wake();
}

void Client::SendPresence(const std::string& type, int priority) {
  if (state_ != State::kOnline) return;
  Post([type, priority](Wire* w) {
    if (w) w->SendPresenceTag("", type, priority, "", false);
  });
}

std::string Client::SendMessage(Message message) {
  if (message.id.empty()) message.id = "qx" + std::to_string(generation_) + "-" + std::to_string(++nextId_);
  const std::string id = message.id;
  RunLoop::Main().BeginExternalWork();
  std::weak_ptr<Client*> self = self_;
  auto fail = [self, id] {
    // Answered later, never from inside the call; any thread.
    RunLoop::Main().Post([self, id] {
      auto live = self.lock();
      if (live && *live) (*live)->listener_->OnSendFailed(id);
    });
    RunLoop::Main().EndExternalWork();
  };
  if (state_ != State::kOnline) {
    fail();
    return id;
  }
  Post([message, fail](Wire* w) {
    if (w) w->SendMessageTag(message);
    else fail();
  });
  return id;
}

void Client::SendStanza(const Element& stanza) {
  if (state_ != State::kOnline) return;
  Post([stanza](Wire* w) {
    if (w) w->send(BuildElementTag(stanza, nullptr));
  });
}

void Client::JoinRoom(const std::string& room, const std::string& nick, const std::string& password) {
  if (state_ != State::kOnline || room.empty() || nick.empty()) return;
  nicks_[room] = nick;
  RunLoop::Main().BeginExternalWork();
  Post([room, nick, password](Wire* w) {
    if (w) w->Join(room, nick, password);
    else RunLoop::Main().EndExternalWork();
  });
}

bool Client::LeaveRoom(const std::string& room) {
  if (state_ != State::kOnline || room.empty()) return false;
  auto it = nicks_.find(room);
  if (it == nicks_.end()) return false;
  const std::string nick = it->second;
  RunLoop::Main().BeginExternalWork();
  Post([room, nick](Wire* w) {
    if (w) w->Leave(room, nick);
    else RunLoop::Main().EndExternalWork();
  });
  return true;
}

void Client::OnAuthenticatedEvent(const std::string& fullJid) {
  state_ = State::kOnline;
  inSeries_ = false;
  boundJid_ = fullJid;
  listener_->OnAuthenticated(fullJid);
}

void Client::OnRoomEvent(const std::string& room, bool joined, const std::string& error) {
  if (joined) {
    joined_.insert(room);
    listener_->OnRoomJoined(room);
  } else {
    joined_.erase(room);
    nicks_.erase(room);
    listener_->OnRoomLeft(room, error);
  }
}

void Client::OnEnded(bool authenticated, Error error) {
  state_ = State::kOffline;
  joined_.clear();
  nicks_.clear();
  boundJid_.clear();
  const bool accidental = error != Error::kRequested && wantOnline_ && settings_.reconnect;
  if (authenticated && accidental) {
    inSeries_ = true;
    ScheduleReconnect(settings_.reconnectDelay);
  } else if (!authenticated && accidental && inSeries_) {
    ScheduleReconnect(settings_.reconnectInterval);
  }
  if (authenticated) listener_->OnDisconnected(error);
  else listener_->OnConnectFailed(error);
}

void Client::ScheduleReconnect(double delay) {
  CancelReconnect();
  reconnectTimer_ = RunLoop::Main().AddTimer(delay, [this] {
    reconnectTimer_ = 0;
    if (wantOnline_ && state_ == State::kOffline) Start();
  });
}

void Client::CancelReconnect() {
  if (reconnectTimer_) RunLoop::Main().CancelTimer(reconnectTimer_);
  reconnectTimer_ = 0;
}

}  // namespace qx::xmpp
