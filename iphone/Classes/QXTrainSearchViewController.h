// QXTrainSearchViewController: the class search: a keyword field whose search key asks for
// the matching classes, the results below it, and a clear cover over the screen that takes
// the keyboard away while it is up. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "platform/ui/controllers/textfield.h"

class QXSearchTrainListView;
namespace qx::ui { class Button; }

class QXTrainSearchViewController : public QXViewController, public qx::ui::TextFieldDelegate {
 public:
  ~QXTrainSearchViewController() override;
  const char* className() const override { return "QXTrainSearchViewController"; }
  void viewDidLoad() override;

  void searchButtonClicked();
  bool textFieldShouldReturn(qx::ui::TextField& tf) override;
  bool shouldChangeCharactersInRange(qx::ui::TextField& tf, qx::ui::TextRange range,
                                     const std::string& replacement) override;
  void keyboardWillShow();
  void dismissKeyboard();

  std::shared_ptr<QXSearchTrainListView> searchTrainListView;
  std::shared_ptr<qx::ui::TextField> searchField;
  std::shared_ptr<qx::ui::Button> backBtn;
};
