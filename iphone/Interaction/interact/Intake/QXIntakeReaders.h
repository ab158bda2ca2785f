// Readers of incoming chat stanzas for the message intake: which road a message takes, the
// sender's "userinfo" display hints, a system notice's "custom_content", the delay stamp.
// Pure functions over what the peer sent; nothing here touches the store.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "platform/xmpp/stanza.h"

namespace qx::intake {

enum class Road { kDrop, kOneToOne, kRoom, kSystem, kBounce };

/// "error" answering a message (it has an id and a sender) bounces, any other is dropped;
/// "groupchat" goes to rooms only from a room joined (Message::fromJoinedRoom) and unless it
/// is a live echo of our own nickname (`me`, our bare JID); anything else from a joined room
/// (a private message through it, the room's own words) is dropped, never taken for a
/// person's; our own bare JID and a missing sender are dropped; exactly the system account's
/// bare JID is a system message; anything else is one-to-one. A one-to-one or room message
/// with nothing to show (a typing notice, a room's subject) is dropped.
Road Route(const qx::xmpp::Message& m, const std::string& me, const std::string& system);
/// A body that is not empty (blanks and characters that draw nothing included: what came is
/// stored), or a share, question or picture element.
bool HasContent(const qx::xmpp::Message& m);

/// The "userinfo" element's attributes; all empty without one. Display hints only.
struct UserInfo {
  std::string id, icon, name;
};
UserInfo ReadUserInfo(const qx::xmpp::Element* info);
constexpr size_t kUuidLength = 36;  // a user id written as a textual UUID

// Message kinds as stored.
constexpr int kKindShare = 10;
constexpr int kKindPicture = 11;
constexpr int kKindQuestion = 12;
// System notice codes.
constexpr int kInvite = 100;
constexpr int kApply = 101;
constexpr int kCreated = 200;
constexpr int kAgreed = 201;
constexpr int kRefused = 202;
constexpr int kRemoved = 203;
constexpr int kMadeAdmin = 204;
constexpr int kMemberLeft = 205;
constexpr int kAdminRemoved = 206;
constexpr int kDissolved = 207;

/// One system notice as read: the code of "custom_content"/"no" (0 when missing or not a
/// number; clamped to 32 bits), the fields the code's element carries, and the text stored
/// for it (empty for a code not known). Names fill the texts only as arguments.
struct SystemNotice {
  int code = 0;
  std::string senderName, senderId;
  std::string roomId, roomJid, roomName, key, password;
  std::string text;
};
SystemNotice ReadSystemNotice(const qx::xmpp::Message& m);

/// The decimal text as a 32-bit signed number: leading blanks and a sign, then digits up to
/// the first other character; 0 without digits; out of range clamps.
int ReadCode(const std::string& text);

/// The time a room message was sent, when someone to trust says so: the stamp the room itself
/// (the sender's bare JID) added, never later than `arrival`. Not one naming anyone else, the
/// user's server included: a room strips stamps in its own name from what occupants write,
/// and passes on the rest as they wrote them. nullopt: none, or none that reads.
std::optional<double> RoomStamp(const qx::xmpp::Message& m, double arrival);

/// How a JID is shown when the directory does not vouch for a name: the JID, and beside it in
/// quotation marks the name its messages claim, when that is other than blank or the JID.
std::string ClaimedName(const std::string& jid, const std::string& claim);

/// Seconds since 1970 of a delay stamp ("2026-12-14T02:00:00Z" with optional fraction and
/// offset, or the old "20261214T02:00:00"); nullopt for no stamp or one that does not read.
std::optional<double> ParseStamp(const std::optional<std::string>& stamp);

}  // namespace qx::intake
