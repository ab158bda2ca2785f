// QXQaSearchControl: the questions found for one keyword, the keyword coloured in every row;
// opened by the search screen with the keyword as key and title. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"

class QXQListView;

class QXQaSearchControl : public QXViewController {
 public:
  const char* className() const override { return "QXQaSearchControl"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void setKey(const std::string& key) { key_ = key; }
  const std::string& key() const { return key_; }
  QXQListView* qlistview() const { return qlistview_.get(); }
  /// Picks a category to search in.
  void gotocategory();

 private:
  std::string key_;
  std::shared_ptr<QXQListView> qlistview_;
};
