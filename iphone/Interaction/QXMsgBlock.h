// QXMsgBlock: one set of readers that take a stored message of either kind (one-to-one or room)
// and give one field, with fixed values for anything else (null included), plus the entity name
// that holds a chat type's messages.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "iphone/Interaction/QXChatEntities.h"

class QXMsgBlock {
 public:
  using Msg = const qx::store::Object*;
  /// Made once, on first call from any thread.
  static QXMsgBlock* sharedInstance();

  std::function<int(Msg)> type;
  std::function<bool(Msg)> isFromMe;
  std::function<bool(Msg)> isShowSendTime;
  /// A stored message's part is borrowed from its store (the pointer owns nothing); for
  /// anything else a new, empty part that belongs to no store.
  std::function<std::shared_ptr<QXCourseMessageItem>(Msg)> coursemessage;
  std::function<std::shared_ptr<QXQaMessageItem>(Msg)> qamessage;
  std::function<std::shared_ptr<QXImageMessageItem>(Msg)> imagemessage;
  std::function<std::string(Msg)> content;
  std::function<std::optional<int64_t>(Msg)> sent;
  std::function<std::optional<double>(Msg)> sendTime;  // seconds since 1970
  std::function<std::string(Msg)> icon;
  std::function<bool(Msg)> isGroup;
  std::function<std::string(Msg)> fromName;
  std::function<std::string(Msg)> toJid;
  std::function<std::string(Msg)> uid;
  std::function<std::string(Msg)> mid;
  /// 0 "QXMessageItem", 1 "QXGroupMessageItem", anything else "".
  std::function<std::string(int)> chatTypeStr;

 private:
  QXMsgBlock();
};
