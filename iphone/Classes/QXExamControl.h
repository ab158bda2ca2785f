// QXExamControl: the exam tab: a two-segment bar (my exams, practice) over the list of the
// selected segment, switched by tap and by horizontal swipe; each list is made on its first
// selection and refreshed on every selection. Reports the timed event "ExamTime".
#pragma once
#include <cstdint>
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"

class QXMyExamControl;
class QXPracticeControl;
namespace qx::ui {
class Button;
class GestureRecognizer;
class ImageView;
}

class QXExamControl : public QXViewController {
 public:
  static constexpr int kMyExams = 0;
  static constexpr int kPractice = 2;  // the practice button's tag; 1 also means practice

  const char* className() const override { return "QXExamControl"; }
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// A segment button's touch: selects its tag unless the bar already shows it.
  void gotoselect(qx::ui::Button& button);
  /// Shows segment 0 (my exams) or 1..2 (practice); any other index shows nothing.
  void onselect(int index);
  void reportHoriziontalSwipe(qx::ui::GestureRecognizer& g);

  std::shared_ptr<qx::ui::ImageView> selview;
  std::shared_ptr<qx::ui::Button> firbtn;
  std::shared_ptr<qx::ui::Button> thrbtn;
  std::shared_ptr<QXMyExamControl> myExamControl;
  std::shared_ptr<QXPracticeControl> practiceControl;
  int32_t selectedIndex = 0;

 private:
  void attach(qx::ui::View& list);
  std::shared_ptr<qx::ui::ImageView> bar_;
};
