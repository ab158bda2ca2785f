// QXMsgPackageUtils: the chat's outgoing messages. The builders store a new message (already
// marked as sending) in the chat store; packageXmppMessage turns a stored one into the stanza
// that goes on the wire: its body, the sender's "userinfo" and at most one share element.
#pragma once
#include <string>

#include "iphone/Interaction/QXChatEntities.h"
#include "platform/xmpp/stanza.h"

class TBrowserItem;
struct TQAItem;

/// Main thread only; the chat store's main-thread context. Every builder answers the new,
/// saved message, or null with nothing stored: a chat type other than 0 (one-to-one) or 1
/// (room), no open store, a null record, or a failed save (logged).
class QXMsgPackageUtils {
 public:
  // ---- The namespaces and names of the system's own elements.
  static constexpr const char* kUserInfo = "userinfo";
  static constexpr const char* kUserInfoNs = "xmpp:tolvane";
  static constexpr const char* kBrowseItem = "browseitem";
  static constexpr const char* kBrowseItemNs = "xmpp:tolvane:share";
  static constexpr const char* kQaItem = "qaitem";
  static constexpr const char* kQaItemNs = "xmpp:tolvane:qa";
  static constexpr const char* kImageItem = "imageitem";
  static constexpr const char* kImageItemNs = "xmpp:tolvane:image";
  // ---- Kinds of stored message; anything else is a text.
  static constexpr int kTypeCourse = 10;
  static constexpr int kTypeImage = 11;
  static constexpr int kTypeQa = 12;

  static QXBaseItem* packageMessageWithContent(const std::string& content, int chatType,
                                               const std::string& toName, const std::string& toJid);
  /// `path`: the prepared picture file (QXFileUtils); it stays the content until uploaded.
  static QXBaseItem* packageMessageWithImage(const std::string& path, int chatType,
                                             const std::string& toName, const std::string& toJid,
                                             bool vertical);
  static QXBaseItem* packageMessageWithCourse(const TBrowserItem* course, int chatType,
                                              const std::string& toName, const std::string& toJid);
  static QXBaseItem* packageMessageWithQa(const TQAItem* qa, int chatType,
                                          const std::string& toName, const std::string& toJid);

  /// The unsaved base objects: the signed-in user as sender, a new id, state 0 (sending), the
  /// send time now and whether it shows. Null without an open store.
  static QXMessageItem* packageMessageWithToName(const std::string& toName,
                                                 const std::string& toJid, int chatType);
  static QXGroupMessageItem* packageGroupMessageWithToName(const std::string& toName,
                                                           const std::string& toJid,
                                                           int chatType);
  /// The unsaved parts, filled from the records (null without an open store or record).
  static QXCourseMessageItem* packageCourseMessageWithCourse(const TBrowserItem* course);
  static QXQaMessageItem* packageQaMessageWithQa(const TQAItem* qa);
  static QXImageMessageItem* packageImageMessageWithVertical(bool vertical);

  /// The stanza of a stored message (either kind); changes nothing in the store. A picture
  /// message keeps its body (the local path) here: the sender swaps it for "imageitem" once
  /// the picture is uploaded.
  static qx::xmpp::Message packageXmppMessage(const qx::store::Object* message);
  /// The "imageitem" element of a picture part (vertical, url, thumb_url in that order).
  static qx::xmpp::Element packageImageXMLElement(const QXImageMessageItem* part);

  /// A new random id in the 36-character text form.
  static std::string newMessageId();
};
