// QXParseXmppMessage: the share and picture elements of a received message read back into new
// stored parts, which the receiver links to the message it stores.
#pragma once
#include <string>

#include "iphone/Interaction/QXChatEntities.h"
#include "platform/xmpp/stanza.h"

/// Main thread only. Each answers a new, unsaved part inserted into the chat store's
/// main-thread context (null only without an open store). A missing element or attribute is
/// no error: its fields stay empty.
class QXParseXmppMessage {
 public:
  static QXCourseMessageItem* parseXmppMessageToCourse(const qx::xmpp::Message& message);
  static QXQaMessageItem* parseXmppMessageToQa(const qx::xmpp::Message& message);
  static QXImageMessageItem* parseXmppMessageToImage(const qx::xmpp::Message& message);

  /// "true" and "1" are true, "false", "0" and empty text false; anything else is true when it
  /// begins with Y, y, T, t or a digit 1 to 9.
  static bool readBool(const std::string& text);
};
