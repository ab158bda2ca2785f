// QXPersonDetailyViewController: one person's contact card: picture, department, position,
// e-mail, mobile and landline with SMS and call buttons, and "发送消息", which returns to the
// chat the card was opened from or opens a new one. Shows the chat store's profile at once,
// then the server's, which replaces the stored one. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/label.h"

class QXPersonDetailyViewController : public QXViewController,
                                      public qx::ui::TableViewDataSource,
                                      public qx::ui::TableViewDelegate {
 public:
  ~QXPersonDetailyViewController() override;
  const char* className() const override { return "QXPersonDetailyViewController"; }

  // ---- Set by the opener before the screen loads.
  void setJid(const std::string& j) { jid = j; }
  void setIsFromChat(bool fromChat) { isFromChat = fromChat; }
  /// Copies the record and takes its JID; loading empties the record again when a JID is set,
  /// so only the address of a record given this way counts.
  void setTContactsItem(const TContactsItem& item);

  void viewDidLoad() override;
  /// The server's answer: its first item, when there is one, is shown and becomes the stored
  /// profile of that JID (updated in place, inserted only when none exists).
  void didReceiveProfile(QXContacts& contacts);

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForFooterInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForFooterInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  /// Hands "sms://" or "tel://" with the number to the URL opener; nothing for a number that
  /// is not a plain dialled number.
  static bool openNumber(const char* scheme, const std::string& number);

  static constexpr const char* kCellIdentifier =
      "com.apple.QXGroupInfoExitViewController.CellIdentifier";
  static constexpr const char* kSendMessage = "发送消息";
  static constexpr int kSmsTag = 301;
  static constexpr int kCallTag = 302;

  std::string jid;
  bool isFromChat = false;  // opened from a chat: "发送消息" goes back to it
  bool isOwner = false;
  TContactsItem tContactsItem;
  std::shared_ptr<qx::ui::TableView> thetableView;

 private:
  void showStoredProfile();
  void sendMessage();
};
