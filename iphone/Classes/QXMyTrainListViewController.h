// QXMyTrainListViewController: the screen of the user's own training classes: one list that
// refreshes itself when the screen loads and afterwards only when pulled down.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"

class QXMyTrainListView;

class QXMyTrainListViewController : public QXViewController {
 public:
  const char* className() const override { return "QXMyTrainListViewController"; }
  void viewDidLoad() override;

  std::shared_ptr<QXMyTrainListView> trainlistView;
};
