// QXContactPicker: what the address book and the expert picker share: the contacts handler
// with the screen as its user data, the list with its empty placeholder, the cover laid over
// the list while the keyboard is up, and a colleague's row. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

class QXQuestionControl;
class QXTableViewCell;
namespace qx::ui { class Button; }

/// Hands the contacts handler's answers to the screen, which is the handler's user data.
class QXContactsAnswer : public IMUpdateDataListener {
 public:
  virtual ~QXContactsAnswer() = default;
  void OnUpdateDataProgress(void* userData, int value) override;
};

class QXContactPicker : public QXViewController,
                        public qx::ui::TableViewDataSource,
                        public qx::ui::TableViewDelegate,
                        public qx::ui::TextFieldDelegate {
 public:
  ~QXContactPicker() override;

  /// The ask screen (borrowed) that receives a chosen colleague.
  void setQuestionctrl(QXQuestionControl* q) { questionctrl = q; }

  /// Takes back a row left selected and follows the keyboard while the screen shows.
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void keyboardWillShow();
  void hidKeyBoard();
  void loadTableList();

  QXContacts* contacts() const { return m_pContacts.get(); }
  bool isShowingRecent() const { return showRecent; }

  std::shared_ptr<qx::ui::TableView> tableView;
  std::shared_ptr<qx::ui::TextField> searchField;
  std::shared_ptr<qx::ui::Button> backBtn;
  std::shared_ptr<qx::ui::View> bgview;

 protected:
  explicit QXContactPicker(std::unique_ptr<QXContactsAnswer> listener);

  double W() const;
  double H() const;
  /// The handler, made on first use, answering to this screen.
  void CreateHandler();
  /// The placeholder shows without rows, and so do separators only with them.
  void ShowRowCount(qx::ui::TableView& tv, int count);
  /// The row of the contact at `row`: name, organisation and department, head image, and the
  /// mobile number only `withPhone`.
  std::shared_ptr<QXTableViewCell> ContactCell(qx::ui::TableView& tv, int row, const std::string& cellId,
                                               bool withPhone);

  bool showRecent = true;
  bool isSearchfieldOnFirstRespond = false;
  QXQuestionControl* questionctrl = nullptr;
  // The handler goes before its listener.
  std::unique_ptr<QXContactsAnswer> m_pListener;
  std::unique_ptr<QXContacts> m_pContacts;
};
