// QXRecentControl: the learning record screen: what the user studied recently, as a timeline.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNavgateItem.h"

class QXRecentView;

class QXRecentControl : public QXViewController, public QXNavgateItemDelegate {
 public:
  const char* className() const override { return "QXRecentControl"; }
  /// Builds the timeline line and the list, and loads the first page once.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  /// The handler of the first list among the view's subviews; null when there is none.
  QXContenthandler* GetContenthandler() override;

  std::shared_ptr<QXRecentView> recentview;
};
