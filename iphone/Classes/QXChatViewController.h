// QXChatViewController: the chat screen as the screens that start a chat see it: the peer or
// room it is opened for, the draft, and in share mode its own copy of the item to share (the
// opener's record may go first). The conversation itself comes with the chat screens.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXViewController.h"
#include "libs/business_model/assessment/qxqalist.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "platform/ui/onscreen.h"

class QXChatViewController : public QXViewController {
 public:
  ~QXChatViewController() override { qx::ui::OnScreen::Hide(this); }
  const char* className() const override { return "QXChatViewController"; }
  // While visible, its conversation counts as read by the message intake.
  void viewWillAppear(bool animated) override {
    QXViewController::viewWillAppear(animated);
    qx::ui::OnScreen::Show(this, kOnScreenKind, toJid);
  }
  void viewDidDisappear(bool animated) override {
    qx::ui::OnScreen::Hide(this);
    QXViewController::viewDidDisappear(animated);
  }
  static constexpr const char* kOnScreenKind = "chat";
  void setChatType(int type) { chatType = type; }
  void setToJid(const std::string& jid) { toJid = jid; }
  void setIcon(const std::string& url) { icon = url; }
  void setToUid(const std::string& uid) { toUid = uid; }
  void setToName(const std::string& name) { toName = name; }
  void setDraft(const std::string& text) { draft = text; }
  void setIsTrainChat(bool train) { isTrainChat = train; }
  void setPassword(const std::string& pwd) { password = pwd; }

  /// Share mode: copies of the item; null leaves that item unset.
  void initWithTBrowserItem(const TBrowserItem* item) {
    currItem = item ? std::make_unique<TBrowserItem>(*item) : nullptr;
  }
  void initWithTQaItem(const TQAItem* item) {
    currQaItem = item ? std::make_unique<TQAItem>(*item) : nullptr;
  }

  int chatType = 0;  // 0 one-to-one, 1 room
  std::string toJid, icon, toUid, toName, draft, password;
  bool isTrainChat = false;
  std::unique_ptr<TBrowserItem> currItem;
  std::unique_ptr<TQAItem> currQaItem;
};
