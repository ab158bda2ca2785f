// Shared by the system message screens' tests: stored system records as the intake writes them.
#pragma once
#include <string>
#include <utility>

#include "iphone/Interaction/QXChatEntities.h"
#include "platform/objectstore/context.h"

namespace qx::sysmessage::test {

struct Notice {
  Notice(int type, std::string text, std::string room = "", std::string sender = "",
         std::string key = "", int state = 0)
      : type(type), text(std::move(text)), room(std::move(room)), sender(std::move(sender)),
        key(std::move(key)), state(state) {}
  int type;
  std::string text;
  std::string room;    // roomName
  std::string sender;  // rawSenderName
  std::string key;     // invitation key or the applicant's words
  int state;
  std::string roomId = "r1";
  std::string roomJid = "";
  std::string senderId = "u2";
  std::string password = "";
};

/// Inserts a message and its system part (unsaved).
inline QXMessageItem* Insert(qx::store::Context* ctx, const std::string& from, double when,
                             const Notice& n, bool skip = false) {
  auto* m = ctx->Insert<QXMessageItem>();
  m->setFromJID(from);
  m->setSendTime(when);
  m->setType(n.type);
  m->setContent(n.text);
  auto* p = ctx->Insert<QXSysMessageItem>();
  p->setRoomName(n.room);
  p->setRoomID(n.roomId);
  p->setRoomJID(n.roomJid);
  p->setRawSenderName(n.sender);
  p->setRawSenderID(n.senderId);
  p->setKey(n.key);
  p->setPassword(n.password);
  p->setState(n.state);
  p->setSkip(skip);
  m->setSysmessage(p);
  return m;
}

}  // namespace qx::sysmessage::test
