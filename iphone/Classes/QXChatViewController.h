// QXChatViewController: the chat screen as the screens that start a chat see it: the peer it
// is opened for. The conversation itself comes with the chat screens.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"

class QXChatViewController : public QXViewController {
 public:
  const char* className() const override { return "QXChatViewController"; }
  void setChatType(int type) { chatType = type; }
  void setToJid(const std::string& jid) { toJid = jid; }
  void setIcon(const std::string& url) { icon = url; }
  void setToUid(const std::string& uid) { toUid = uid; }
  void setToName(const std::string& name) { toName = name; }

  int chatType = 0;  // 0 one-to-one
  std::string toJid, icon, toUid, toName;
};
