// QXMyExamControl: the list of the user's exams under the exam tab.
// Partial: the view, its refresh entry and its reload; the list itself comes with its own
// subsystem.
#pragma once
#include "iphone/Classes/QXExamControlDelegate.h"
#include "platform/ui/view.h"

class QXMyExamControl : public qx::ui::View, public QXExamControlDelegate {
 public:
  explicit QXMyExamControl(const qx::ui::Rect& frame);
  const char* className() const override { return "QXMyExamControl"; }
  /// Pulls the list down and reloads it from the server.
  void startFlash();
  void willRershTableListView() override;

  int flashCount = 0;   // refreshes started, for the tab that shows this list
  int reloadCount = 0;
};
