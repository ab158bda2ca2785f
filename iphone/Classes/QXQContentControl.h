// QXQContentControl: the questions of one category, opened from the category chooser with the
// category's id and title. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"

class QXQListView;

class QXQContentControl : public QXViewController {
 public:
  const char* className() const override { return "QXQContentControl"; }
  void setCategory(const std::string& id) { category_ = id; }
  const std::string& category() const { return category_; }
  void viewDidLoad() override;
  QXQListView* qlistview() const { return qlistview_.get(); }

 private:
  std::string category_;
  std::shared_ptr<QXQListView> qlistview_;
};
