// QXMarkViewController: the screen of one mark's courses; its opener gives the title (the
// mark's text) and the mark id.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNavgateItem.h"

class QXMarkView;

class QXMarkViewController : public QXViewController, public QXNavgateItemDelegate {
 public:
  const char* className() const override { return "QXMarkViewController"; }
  void viewDidLoad() override;
  QXContenthandler* GetContenthandler() override;

  const std::string& MarkID() const { return MarkID_; }
  void setMarkID(const std::string& id) { MarkID_ = id; }

  std::shared_ptr<QXMarkView> markview;

 private:
  std::string MarkID_;
};
