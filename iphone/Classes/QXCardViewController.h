// QXCardViewController: the answer card over the answering screen: every question of the set
// as a numbered button (five a row) marked by its state, a header with the counts, the exam's
// hand-in, the practice start-over, and jumping back to a question.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXAttributedText.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"

class QXCardViewController;
class QXLabel;
class QXWrongQuestion;

/// Hands the handler's commit result to the card (the handler's user data).
class QXExamSimpleResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

/// A number button; `look` names the normal background it was given, so a reused row can be
/// told apart from the question it shows now.
class QXCardButton : public qx::ui::Button {
 public:
  using qx::ui::Button::Button;
  const char* className() const override { return "QXCardButton"; }
  std::string look;
};

class QXCardViewController : public QXViewController,
                             public qx::ui::TableViewDataSource,
                             public qx::ui::TableViewDelegate {
 public:
  static constexpr int kButtonTag = 120000;
  static constexpr int kTableTag = 1000;
  static constexpr int kPerRow = 5;

  /// A number's background pair and title colour.
  struct Look {
    const char* normal;
    const char* pressed;
    qx::ui::Color title;
  };
  /// The look of question `index` of the set for this card's type.
  Look lookFor(int index);

  /// The header and the ranges of its numbers.
  struct Header {
    std::string text;
    std::vector<QXTextRange> numbers;
  };
  static Header ExamHeader(int total, int done, int passSeconds);
  static Header PracticeHeader(int done, int right);
  /// "0%" with nothing done, else the whole percent of right answers, rounded down.
  static std::string RateText(int done, int right);

  ~QXCardViewController() override;
  const char* className() const override { return "QXCardViewController"; }
  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;

  /// The handler is borrowed from the answering screen below, which outlives the card.
  void setHandler(QXWrongQuestion* handler, const std::string& questionType,
                  const std::string& questionId);
  void setOper(const std::string& oper) { _oper = oper; }
  const std::string& oper() const { return _oper; }
  void setPassTime(int seconds) { nPassTime = seconds; }

  /// Hand-in (exams): asks, then commits behind the waiting overlay.
  void commit();
  /// Start over (practice, wrong questions): asks, then clears every answer.
  void redoExercise();
  /// A number's action: back to the answering screen at that question.
  void enterDetail(qx::ui::Button& sender);
  /// Back to the answering screen at `index`.
  void gotoIndex(int index);
  /// The handler's commit finished.
  void sendResult(int result);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXWrongQuestion* handler() const { return mWrongQuestion; }
  const std::string& questionType() const { return mType; }
  const std::string& questionId() const { return mQestionID; }
  int passTime() const { return nPassTime; }
  /// The title of the last result alert.
  const std::string& lastResultTitle() const { return lastResultTitle_; }

  std::shared_ptr<qx::ui::Button> rightButton;
  std::shared_ptr<QXLabel> headerLabel;
  std::shared_ptr<qx::ui::TableView> table;

 private:
  bool isExam() const { return mType == "exam"; }
  void applyHeader();
  void popSelf();
  void afterExamCommitted();

  QXWrongQuestion* mWrongQuestion = nullptr;
  std::string mType, mQestionID, _oper;
  int nPassTime = 0;
  bool m_listening = false;
  std::string lastResultTitle_;
  std::unique_ptr<QXExamSimpleResultListener> m_pSimpleListener;
};
