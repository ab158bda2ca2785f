// QXNewGroupViewController: the form that creates a room: a name (at most 20 UTF-16 units),
// a description (at most 150, counted as typed), the join permission and a save button that
// checks the form and sends it (810). Main thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

class PlaceholderTextView;

class QXNewGroupViewController : public QXViewController,
                                 public qx::ui::TableViewDataSource,
                                 public qx::ui::TableViewDelegate,
                                 public qx::ui::TextFieldDelegate,
                                 public qx::ui::TextViewDelegate,
                                 public qx::ui::ActionSheetDelegate {
 public:
  ~QXNewGroupViewController() override;
  const char* className() const override { return "QXNewGroupViewController"; }

  /// Checks name, then description, then their lengths; the first failure shows its text.
  void createNewGroup();
  void hideKeyBoard();
  void textFieldDone();

  void viewDidLoad() override;

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override { (void)tv; return 2; }
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  bool textFieldShouldReturn(qx::ui::TextField& tf) override;
  /// Accepts an edit whose result fits in the name's limit; deleting is always accepted.
  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;
  void textViewDidBeginEditing(qx::ui::TextView& tv) override;
  void textViewDidChange(qx::ui::TextView& tv) override;
  void textViewDidEndEditing(qx::ui::TextView& tv) override;
  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range,
                               const std::string& replacement) override;
  void actionSheetClickedButtonAtIndex(qx::ui::ActionSheet& sheet, int index) override;

  static constexpr size_t kNameLimit = 20;
  /// A room name without its leading and trailing blanks; the name editor trims alike.
  static std::string TrimName(const std::string& s);
  static constexpr size_t kDescLimit = 150;
  static constexpr const char* kRefreshGroupList = "RefreshGroupListNSNotification";

  std::vector<std::string> verArray{"不允许加入", "不需要身份验证", "需要身份验证"};
  int poisition = 2;
  std::shared_ptr<qx::ui::TextField> nameTextfield;
  std::string nameText;
  std::shared_ptr<PlaceholderTextView> descTextView;
  std::shared_ptr<qx::ui::Label> words_Num;
  size_t input_words_num = 0;
  bool endEdit = false;
  std::shared_ptr<qx::ui::TableView> thetableView;
  std::shared_ptr<qx::ui::Button> saveButton;
  std::shared_ptr<qx::ui::ActionSheet> sheet;

 private:
  void updateCounter();
};
