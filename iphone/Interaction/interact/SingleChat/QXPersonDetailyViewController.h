// QXPersonDetailyViewController: the profile screen as the screens that open it see it: the
// user's JID and the title. Partial: the profile itself comes with the chat screens.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"
#include "platform/ui/label.h"

class QXPersonDetailyViewController : public QXViewController {
 public:
  const char* className() const override { return "QXPersonDetailyViewController"; }
  void setJid(const std::string& j) { jid = j; }
  void viewDidLoad() override {
    QXViewController::viewDidLoad();
    if (titleLabel) titleLabel->setText(title());
  }
  std::string jid;
  bool isFromChat = false;  // opened from a chat: its "send message" goes back
};
