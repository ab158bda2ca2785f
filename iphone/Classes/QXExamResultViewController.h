// QXExamResultViewController: the page of a handed-in exam: the score counting up inside a
// ring that grows to its share of the full mark, the attempts, the exam's details, the way
// into the answers and the ranking. Builds its whole view itself over the intro page.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "iphone/Classes/QXIntrodocutionViewController.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/observation.h"

class QXLabel;
namespace qx::ui {
class Button;
class Label;
class RingView;
class ScrollView;
}  // namespace qx::ui

class QXExamResultViewController : public QXIntrodocutionViewController {
 public:
  static constexpr int kMainButtonTag = 2013;
  static constexpr int kAttemptsTag = 210000;
  static constexpr int kFirstRowTag = 50001;  // six detail rows, then the description (50007)
  static constexpr int kDescriptionTag = 50007;

  ~QXExamResultViewController() override;
  const char* className() const override { return "QXExamResultViewController"; }
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  /// The count-up's tick.
  void scoresChangeAnimate();

  /// An exam being answered was left: the main button offers to continue.
  void examback(const qx::Notification& n);
  /// The exam was handed in again: the main button opens the answers, the attempts grow.
  void completeexam(const qx::Notification& n);

  std::shared_ptr<qx::ui::Label> scores;
  qx::RunLoop::TimerId timer = 0;
  float nowScore = 0;
  std::shared_ptr<qx::ui::RingView> progressLayer;
  std::shared_ptr<qx::ui::ScrollView> mScrollView;
  std::shared_ptr<qx::ui::Button> rankButton;
  int nLastTime = 0;
  int nCurindex = 0;

 private:
  std::string item(const char* key) const;
  int number(const char* key) const;
  std::string mainButtonText() const;
  void writeAttempts();
  qx::ui::Observations observations_;
};
