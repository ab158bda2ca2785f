// QXWrongViewController: the wrong-question review screen: the category list filling its
// content, and on the way back the number of categories with wrong questions handed to the
// user's profile and announced with "refreshwrongcount".
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"

class QXWrongControl;

class QXWrongViewController : public QXViewController {
 public:
  const char* className() const override { return "QXWrongViewController"; }
  void viewDidLoad() override;
  /// Stores the count (only once a list was counted), posts the notice, pops.
  void gotoBack() override;

  QXWrongControl* wrongControl() const { return wrongControl_.get(); }

 private:
  std::shared_ptr<QXWrongControl> wrongControl_;
};
