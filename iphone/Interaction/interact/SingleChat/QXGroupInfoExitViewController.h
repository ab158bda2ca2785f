// QXGroupInfoExitViewController: the room information screen as the chat opens it: the room's
// id, JID and the title. Partial: the room's details, members and settings come with the
// group management screens.
#pragma once
#include <string>

#include "iphone/Classes/QXViewController.h"
#include "platform/ui/label.h"

class QXGroupInfoExitViewController : public QXViewController {
 public:
  const char* className() const override { return "QXGroupInfoExitViewController"; }
  void setRoomID(const std::string& id) { roomID = id; }
  void setRoomJid(const std::string& jid) { roomJid = jid; }
  void viewDidLoad() override {
    QXViewController::viewDidLoad();
    if (titleLabel) titleLabel->setText(title());
  }
  std::string roomID, roomJid;
};
