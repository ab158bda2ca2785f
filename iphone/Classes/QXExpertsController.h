// QXExpertsController: the Q&A area's own expert picker: the recent contacts, a directory
// search as the user types, more pages on demand, and the chosen colleague handed to the ask
// screen. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXViewController.h"
#include "libs/business_model/group/qxcontacts.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

class QXQuestionControl;
namespace qx::ui { class Button; }

/// The screen is the handler's user data; the listener keeps nothing.
class QXExpertsUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXExpertsController : public QXViewController,
                            public qx::ui::TableViewDataSource,
                            public qx::ui::TableViewDelegate,
                            public qx::ui::TextFieldDelegate {
 public:
  QXExpertsController();
  ~QXExpertsController() override;
  const char* className() const override { return "QXExpertsController"; }

  /// The ask screen (borrowed) that receives the choice.
  void setQuestionctrl(QXQuestionControl* q) { questionctrl = q; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// Searches `text`, or shows the recent contacts for "".
  void SearchContacts(const std::string& text);
  void hidKeyBoard();
  void keyboardWillShow();
  void loadTableList();
  /// The load-more button's action.
  void loadMore();

  /// The search text is the field's text with the replacement applied at its range.
  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;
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
  void CreateHandler();

  std::unique_ptr<QXExpertsUpdateDataListener> m_pListener;
  std::unique_ptr<QXContacts> m_pContacts;
  bool showRecent = true;
  bool isSearchfieldOnFirstRespond = false;
  QXQuestionControl* questionctrl = nullptr;
};
