// QXGroupManager, room side: joins and leaves chat rooms on the application's XMPP stream and
// records the joined state in the chat store when the room reports. A manager made per use
// keeps itself alive until its room has answered (or the stream went away).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "iphone/Interaction/QXXmppHandler.h"

class QXGroupManager : public IMXmppStreamDelegate,
                       public std::enable_shared_from_this<QXGroupManager> {
 public:
  using JoinBlock = std::function<void(const std::string& room)>;

  /// A manager without a stream: the room operations do nothing on it.
  static std::shared_ptr<QXGroupManager> manager();
  /// A manager on the application's stream (QXXmppHandler::applicationHandler), or on `handler`.
  static std::shared_ptr<QXGroupManager> managerDelegate(QXXmppHandler* handler = nullptr);
  ~QXGroupManager() override;

  /// Nothing for an empty JID or without a stream; else joins with the user's JID as nickname,
  /// no history, and the password.
  void joinWithJid(const std::string& jid, const std::string& password);
  /// The same, holding `success` until the room reports joined or left; it runs once.
  void joinWithJid(const std::string& jid, const std::string& password, JoinBlock success);
  void leaveWithJid(const std::string& jid);
  /// Main thread: the stored room and its conversation entry take the joined state.
  static void updateJoinState(const std::string& room, bool joined);

 private:
  explicit QXGroupManager(XMPPStream* stream) : stream_(stream) {}
  void Hold(const std::string& room);
  void Release();
  // IMXmppStreamDelegate
  void xmppRoomDidJoin(const std::string& room) override;
  void xmppRoomDidLeave(const std::string& room) override;
  void xmppStreamDidDisconnect(qx::xmpp::Error error) override;
  void xmppStreamDetached() override;

  XMPPStream* stream_;  // borrowed from the handler; null for manager()
  std::string room_;
  JoinBlock success_;
  std::shared_ptr<QXGroupManager> self_;  // set while a room's answer is awaited
};
