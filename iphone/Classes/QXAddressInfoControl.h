// QXAddressInfoControl: one colleague's directory record (picture, name, department, numbers,
// e-mail) with call and text-message buttons handed to the desktop, and "发送消息" for a
// one-to-one chat. Main thread only; it asks the server for nothing.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "libs/network/qxwebimage.h"
#include "platform/ui/controllers/tableview.h"

namespace qx::ui { class Button; }

/// Reloads the screen (the user data) when the picture arrives; keeps nothing.
class QXAddressInfoGetImageListener final : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int id) override;
};

class QXAddressInfoControl : public QXViewController,
                             public qx::ui::TableViewDataSource,
                             public qx::ui::TableViewDelegate {
 public:
  QXAddressInfoControl();
  ~QXAddressInfoControl() override;
  const char* className() const override { return "QXAddressInfoControl"; }

  /// Copies the record; isOwner when its JID is the signed-in XMPP account's.
  void getAddItem(const TContactsItem& item);
  const TContactsItem& item() const { return m_TContactsItem; }
  bool isOwner() const { return isOwner_; }
  void setIsOwner(bool o) { isOwner_ = o; }
  bool isFromChat() const { return isFromChat_; }
  void setIsFromChat(bool f) { isFromChat_ = f; }

  void viewDidLoad() override;

  /// Tag 1: the mobile number, otherwise the short number.
  void MobileAction(qx::ui::Button& button);
  void MsgAction(qx::ui::Button& button);
  void PhoneAction();
  void sendMessageButtonPressed(qx::ui::Button* sender);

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

  std::shared_ptr<qx::ui::TableView> ListTableView;

 private:
  /// Records the contact, then opens `scheme` with the number or shows `emptyKey`.
  void Dial(const char* scheme, const std::string& number, const char* emptyKey);
  double W() const;
  double H() const;

  TContactsItem m_TContactsItem;
  std::unique_ptr<QXContacts> m_pContacts;
  std::unique_ptr<QXAddressInfoGetImageListener> m_pImageListener;
  std::unique_ptr<QXWebImage> m_pWebImage;
  bool isOwner_ = false;
  bool isFromChat_ = false;
};
