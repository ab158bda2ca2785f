// QXAddressControl: the staff directory: the recent contacts, a quick search per keystroke
// (each cancelling the one before), and a tapped colleague opening the contact detail or,
// for the ask screen, handed back as an expert. Main thread only.
#pragma once
#include <memory>

#include "iphone/Classes/QXViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

class QXQuestionControl;
namespace qx::ui { class Button; class ImageView; }

/// The screen is the handler's user data; the listener keeps nothing.
class QXAddressUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXAddressControl : public QXViewController,
                         public qx::ui::TableViewDataSource,
                         public qx::ui::TableViewDelegate,
                         public qx::ui::TextFieldDelegate {
 public:
  QXAddressControl();
  ~QXAddressControl() override;
  const char* className() const override { return "QXAddressControl"; }

  /// Expert-picker mode: a tapped colleague goes to `q` (borrowed) and the screen pops.
  void setQuestionctrl(QXQuestionControl* q) { questionctrl = q; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void keyboardWillShow();
  void hidKeyBoard();
  /// The quick search; only once the keyboard was shown for the field.
  void textFieldDidChange(qx::ui::TextField& field);
  void loadTableList();
  /// A failed search: the old text's matches must not stand under the new text.
  void searchFailed(int result);

  bool textFieldShouldReturn(qx::ui::TextField& tf) override;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  std::string titleForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXContacts* contacts() const { return m_pContacts.get(); }
  bool isShowingRecent() const { return showRecent; }

  std::shared_ptr<qx::ui::TableView> tableView;
  std::shared_ptr<qx::ui::TextField> searchField;
  std::shared_ptr<qx::ui::Button> backBtn;
  std::shared_ptr<qx::ui::View> bgview;

 private:
  double W() const;
  double H() const;

  std::unique_ptr<QXAddressUpdateDataListener> m_pListener;
  std::unique_ptr<QXContacts> m_pContacts;
  double topOffset_ = 0;  // how far the search bar and list were moved below the bars
  bool showRecent = true;
  bool isSearchfieldOnFirstRespond = false;
  bool failed_ = false;  // the last search failed: no rows until the next change
  QXQuestionControl* questionctrl = nullptr;
};
