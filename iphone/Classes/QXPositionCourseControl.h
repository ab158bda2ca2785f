// QXPositionCourseControl: the screen of the courses recommended for the user's position.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNavgateItem.h"

class QXPositionCourseView;

class QXPositionCourseControl : public QXViewController, public QXNavgateItemDelegate {
 public:
  const char* className() const override { return "QXPositionCourseControl"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  QXContenthandler* GetContenthandler() override;

  std::shared_ptr<QXPositionCourseView> controlview;
};
