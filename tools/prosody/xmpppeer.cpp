// The scripted peer: the same layer as the application, driven step by step from a test.
#include "tools/prosody/xmpppeer.h"

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/runloop.h"
#include "tools/prosody/prosody.h"

namespace qx::test {

namespace {

// It applies to each wait separately, so a call with two waits, such as CreateRoom, can take up to
// 40 seconds.
constexpr double kWait = 20;  // seconds of loop time per answer

// Builds one data form field: an element with a var attribute and a single value child holding the
// text.
qx::xmpp::Element Field(const std::string& var, const std::string& value) {
  qx::xmpp::Element f;
  f.name = "field";
  f.attributes = {{"var", var}};
  qx::xmpp::Element v;
  v.name = "value";
  v.text = value;
  f.children.push_back(v);
  return f;
}

}  // namespace

XmppPeer::XmppPeer(const Prosody& server, const std::string& user, const std::string& password)
    : XmppPeer(server.port(), server.caFile(), user, password) {}

XmppPeer::XmppPeer(int port, const std::string& caFile, const std::string& user,
                   const std::string& password)
    : client_(this), user_(user) {
  settings_.host = "127.0.0.1";
  settings_.port = port;
  settings_.jid = user + "@" + Prosody::kDomain;
  settings_.password = password;
  settings_.caFile = caFile;
  settings_.reconnect = false;
  if (std::getenv("QX_XMPP_TRACE"))  // a failing test's wire, on demand
    settings_.log = [](const std::string& line) { std::fprintf(stderr, "peer: %s\n", line.c_str()); };
}

XmppPeer::~XmppPeer() = default;

std::string XmppPeer::jid() const { return settings_.jid; }

bool XmppPeer::Connect() {
  // Both flags are cleared first, since one left from an earlier attempt would end the wait below
  // before the new answer came.
  authenticated_ = failed_attempt_ = false;
  if (!client_.Connect(settings_)) return false;
  if (!RunLoop::Main().RunUntil([&] { return authenticated_ || failed_attempt_; }, kWait))
    return false;
  return authenticated_;
}

void XmppPeer::Disconnect() {
  client_.Disconnect();
  RunLoop::Main().RunUntil([&] { return client_.state() == qx::xmpp::Client::State::kOffline; }, kWait);
}

// Runs inside the loop that Connect is waiting in, so the presence is handed to the client before
// Connect returns.
void XmppPeer::OnAuthenticated(const std::string&) {
  authenticated_ = true;
  client_.SendPresence("");
}

void XmppPeer::OnConnectFailed(qx::xmpp::Error) { failed_attempt_ = true; }

void XmppPeer::OnPresence(const qx::xmpp::Presence& p) {
  presences_.push_back(p);
  // In a room the resource is the nick: presence from a room's "/ann" adds "ann" under the room's
  // bare address, and "unavailable" takes it out. Other types, such as "error", are recorded in
  // presences_ but leave the occupants alone.
  if (p.from.resource.empty()) return;
  if (p.type.empty()) occupants_[p.from.bare].insert(p.from.resource);
  else if (p.type == "unavailable") occupants_[p.from.bare].erase(p.from.resource);
}

bool XmppPeer::Send(const qx::xmpp::Message& message) {
  // The callbacks file ids in sent_ and failed_, so the wait can match this message among others.
  // A failure ends the wait early, and like a timeout it gives false.
  std::string id = client_.SendMessage(message);
  return RunLoop::Main().RunUntil([&] { return sent_.count(id) || failed_.count(id); }, kWait) &&
         sent_.count(id);
}

bool XmppPeer::SendChat(const std::string& to, const std::string& body) {
  qx::xmpp::Message m;
  m.type = "chat";
  m.to = to;
  m.body = body;
  m.hasBody = true;
  return Send(m);
}

// An "error" reply ends the wait as well, but only a "result" counts as success.
bool XmppPeer::WaitIq(const std::string& id) {
  return RunLoop::Main().RunUntil([&] { return iqs_.count(id) != 0; }, kWait) &&
         iqs_[id].Attribute("type") == "result";
}

bool XmppPeer::JoinRoom(const std::string& room, const std::string& nick) {
  // Marks where this attempt's presences begin, so an error left by an earlier try at the same
  // room is not taken for the answer. It has to be read before the join is sent.
  const size_t seen = presences_.size();
  auto refused = [&] {
    for (size_t i = seen; i < presences_.size(); ++i)
      if (presences_[i].from.bare == room && presences_[i].type == "error") return true;
    return false;
  };
  client_.JoinRoom(room, nick, "");
  RunLoop::Main().RunUntil([&] { return client_.IsJoined(room) || refused(); }, kWait);
  return client_.IsJoined(room);
}

bool XmppPeer::CreateRoom(const std::string& room, const std::string& password, bool realJids) {
  client_.JoinRoom(room, user_, "");
  // Refusals are not looked for here, so a join that is turned down returns false only when the
  // wait runs out.
  if (!RunLoop::Main().RunUntil([&] { return joined_.count(room) != 0; }, kWait)) return false;
  qx::xmpp::Element x;
  x.name = "x";
  x.xmlns = "jabber:x:data";
  x.attributes = {{"type", "submit"}};
  x.children.push_back(Field("FORM_TYPE", "http://jabber.org/protocol/muc#roomconfig"));
  x.children.push_back(Field("muc#roomconfig_persistentroom", "1"));
  x.children.push_back(Field("muc#roomconfig_passwordprotectedroom", password.empty() ? "0" : "1"));
  // The secret is sent only along with the protection flag set to "1"; an empty password gives "0"
  // and no secret field.
  if (!password.empty()) x.children.push_back(Field("muc#roomconfig_roomsecret", password));
  x.children.push_back(Field("muc#roomconfig_whois", realJids ? "anyone" : "moderators"));
  qx::xmpp::Element query;
  query.name = "query";
  query.xmlns = "http://jabber.org/protocol/muc#owner";
  query.children.push_back(x);
  qx::xmpp::Element iq;
  iq.name = "iq";
  // The counter makes each id unique within this peer, starting at "peer-iq-1", so WaitIq cannot
  // pick up the reply to an earlier request.
  const std::string id = "peer-iq-" + std::to_string(++nextIq_);
  iq.attributes = {{"type", "set"}, {"to", room}, {"id", id}};
  iq.children.push_back(query);
  client_.SendStanza(iq);
  return WaitIq(id);
}

std::set<std::string> XmppPeer::Occupants(const std::string& room) const {
  // Uses find because operator[] would insert an entry and cannot be called in a const method; an
  // unknown room gives an empty set.
  auto it = occupants_.find(room);
  return it == occupants_.end() ? std::set<std::string>() : it->second;
}

bool XmppPeer::WaitForOccupant(const std::string& room, const std::string& nick, bool present) {
  return RunLoop::Main().RunUntil(
      [&] { return (Occupants(room).count(nick) != 0) == present; }, kWait);
}

}  // namespace qx::test
