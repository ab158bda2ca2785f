// A scripted XMPP peer on the platform layer: connects to the test server, sends fixture
// stanzas, makes rooms (passwords through the owner form), and records what it sees. Every
// wait runs the main loop until the answer arrives.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/xmpp/xmppclient.h"

namespace qx::test {

class Prosody;

class XmppPeer : public qx::xmpp::Listener {
 public:
  /// `user` must exist on the server (Prosody::AddUser).
  XmppPeer(const Prosody& server, const std::string& user, const std::string& password);
  /// A server another process runs on 127.0.0.1:`port` (the demo's), its CA in `caFile`.
  XmppPeer(int port, const std::string& caFile, const std::string& user, const std::string& password);
  ~XmppPeer() override;

  /// The resource asked for at the next Connect; empty (the default): the server's choice.
  /// A peer bound as "nick" receives what is sent to "<its JID>/nick", a room join included.
  void SetResource(const std::string& resource) { settings_.resource = resource; }
  /// Connects and waits for authentication and the available presence; false on failure.
  bool Connect();
  void Disconnect();
  std::string jid() const;  // bare

  /// Sends and waits for its acknowledgement.
  bool Send(const qx::xmpp::Message& message);
  bool SendChat(const std::string& to, const std::string& body);
  /// Joins (making it when new) a persistent room, password-protected when `password` is set;
  /// its members see each other's real JIDs unless `realJids` is false (then only moderators do).
  bool CreateRoom(const std::string& room, const std::string& password, bool realJids = true);
  /// Joins a room under `nick` and waits for the room's answer: true once it took us in,
  /// false when it refused (a locked room, a nickname in use).
  bool JoinRoom(const std::string& room, const std::string& nick);
  /// Nicks present in a room we sit in, as last seen.
  std::set<std::string> Occupants(const std::string& room) const;
  /// Runs the loop until `nick` is present (or absent) in the room.
  bool WaitForOccupant(const std::string& room, const std::string& nick, bool present);

  const std::vector<qx::xmpp::Message>& messages() const { return messages_; }
  const std::vector<qx::xmpp::Presence>& presences() const { return presences_; }
  qx::xmpp::Client& client() { return client_; }

  // Listener
  void OnAuthenticated(const std::string& fullJid) override;
  void OnConnectFailed(qx::xmpp::Error error) override;
  void OnMessage(const qx::xmpp::Message& message) override { messages_.push_back(message); }
  void OnPresence(const qx::xmpp::Presence& presence) override;
  void OnIq(const qx::xmpp::Element& iq) override { iqs_[iq.Attribute("id")] = iq; }
  void OnRoomJoined(const std::string& room) override { joined_.insert(room); }
  void OnSent(const std::string& id) override { sent_.insert(id); }
  void OnSendFailed(const std::string& id) override { failed_.insert(id); }

 private:
  bool WaitIq(const std::string& id);

  qx::xmpp::Client client_;
  qx::xmpp::Settings settings_;
  std::string user_;
  bool authenticated_ = false, failed_attempt_ = false;
  int nextIq_ = 0;
  std::vector<qx::xmpp::Message> messages_;
  std::vector<qx::xmpp::Presence> presences_;
  std::map<std::string, qx::xmpp::Element> iqs_;
  std::map<std::string, std::set<std::string>> occupants_;
  std::set<std::string> joined_, sent_, failed_;
};

}  // namespace qx::test
