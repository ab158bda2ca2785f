// QXExamInfoControl: the answering screen of an exam, a practice set or a wrong-question
// review: one question at a time in a table, moving, checking and the wrong-question book,
// a save on every move, the answer card, and for an exam the count-down with its commit.
// Main thread only.
//
// The count-down and the "correct" flags live on the client by design: the server takes the
// answers as the client judged them, so nothing here pretends to be a secure exam clock.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

class ComplexButton;
class QXExam;
class QXExamControlDelegate;
class QXExamInfoControl;
class QXTableView;
class QXWrongQuestion;
struct TQuestionItem;
namespace qx::ui {
class GestureRecognizer;
class ImageView;
class Label;
}

/// A commit the screen made by itself has an outcome; the user data is the screen.
class QXExamInfoSimpleResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXExamInfoControl : public QXViewController,
                          public qx::ui::TableViewDataSource,
                          public qx::ui::TableViewDelegate,
                          public qx::ui::TextViewDelegate {
 public:
  static constexpr int kMaxAnswerChars = 200;   // UTF-16 units of a text answer
  static constexpr double kTextRowHeight = 140;

  QXExamInfoControl();
  /// Deletes the handler and the listeners, drops the timer and every observer.
  ~QXExamInfoControl() override;
  const char* className() const override { return "QXExamInfoControl"; }

  // ---- What the opener gives before pushing.
  void setNCurIndex(int index) { nCurIndex = index; }
  void setNCompleteNum(int n) { nCompleteNum = n; }
  /// 1 for an exam ("commitexam" on the right), 0 otherwise ("answer_card").
  void setbtn(int type) { m_type = static_cast<int8_t>(type); }
  /// Exams only: minutes, remaining seconds and the question to open at. Without it the exam
  /// has no time limit and opens at question 0.
  void setDuration(int minutes, int remainSeconds, int index);
  /// Mode "exam", "practice" or "wrong"; operation "start" or "view". At most 63 bytes of
  /// the id are kept. A review takes the id of its practice set.
  void OpenSurvey(const std::string& mode, const char* surveyid, const std::string& oper);
  /// The list that opened the screen, borrowed; it reloads after a successful commit.
  void setDelegate(QXExamControlDelegate* d) { delegate = d; }

  // ---- Screen life.
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  /// Saves, tells the opener, and pops. Leaving happens once however the screen goes.
  void gotoBack() override;

  // ---- Actions.
  void prevQ();
  void nextQ();
  /// Saves and opens the answer card.
  void Commit();
  void btnanser();
  void addWrong();
  void btnknow();
  void reportHoriziontalSwipe(qx::ui::GestureRecognizer& g);
  void gotoIndex(const qx::Notification& n);
  void UpdateView();
  void UpdateMultipleView();
  /// Keeps the answers in the handler's store and posts the leaving notices of the mode.
  void saveQuestion();
  /// At least one option of the current question is selected.
  bool IsChecked();

  // ---- The question table.
  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  static std::string questionTypeString(int type);
  /// The header's text: category and a line break when there is one, then label and question.
  static std::string HeaderText(const TQuestionItem& q);

  // ---- The text answer.
  void textViewDidBeginEditing(qx::ui::TextView& tv) override;
  void textViewDidChange(qx::ui::TextView& tv) override;
  void textViewDidEndEditing(qx::ui::TextView& tv) override;
  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range,
                               const std::string& replacement) override;
  void remindWordLabel(const std::string& text);
  void hideKeyboard();

  // ---- The exam clock and the commit.
  /// Starts a run from the kept remaining time (exam being taken only).
  void setDuration();
  void startTimer();
  void updateDisplayTimer();
  /// Ends the run and keeps the time it counted.
  void stopTimer();
  void pauseExam();
  void continueExam();
  void CommitWihtoutAsk();
  void sendResult(int result);
  void judgeBack();
  /// "H:MM:SS" with at least two digits each; hours do not wrap.
  static std::string FormatRemaining(int seconds);
  int remainingSeconds() const { return examDuration - timePast; }
  bool timerRunning() const { return examTimer != 0; }

  QXWrongQuestion* handler() const { return m_pExercise.get(); }
  QXTableView* table() const { return TableViewList.get(); }
  /// The title of the last result message shown.
  const std::string& lastResultTitle() const { return m_lastResultTitle; }

  // State (names as the screen's own).
  std::string m_model;
  std::string m_oper;
  char m_surveyid[64] = {};
  int8_t m_type = 0;
  int32_t nDuration = 0;
  int32_t nExamRemainTime = 0;
  int32_t nCurIndex = 0;
  int32_t nCompleteNum = 0;
  bool hit = false;
  bool isShowAnswer = false;
  bool isDataReady = false;
  bool isBeyond = false;
  int input_words_num = 0;
  bool finished = false;      // a commit went through: nothing more is saved
  int32_t commitStatus = 0;   // 1 while an automatic commit is on its way
  int32_t examDuration = -1;  // -1: no run has started
  int32_t timePast = 0;
  bool GuideDisplay = false;
  QXExamControlDelegate* delegate = nullptr;

  std::shared_ptr<QXTableView> TableViewList;
  std::shared_ptr<qx::ui::View> toolbar;
  std::shared_ptr<ComplexButton> prebtn, knowbtn, nextbtn;
  std::shared_ptr<qx::ui::Button> rightButton;
  std::shared_ptr<qx::ui::TextView> answerView;
  std::shared_ptr<qx::ui::Label> words_Num;
  std::shared_ptr<qx::ui::Label> lbltimer;
  std::shared_ptr<qx::ui::GestureRecognizer> textViewGesture;

 private:
  friend class QXExamInfoSimpleResultListener;
  bool isExam() const { return m_model == "exam"; }
  bool isStart() const { return m_oper == "start"; }
  bool examTaking() const { return isExam() && isStart(); }
  enum class KnowAction { kAnswer, kAddWrong, kKnow };
  /// The toolbar shows these buttons, spread over its width.
  void setToolbarItems(std::initializer_list<ComplexButton*> items);
  void setAction(const char* title, KnowAction action, const char* normal,
                 const char* pressed);
  /// Stores a text being typed before anything reads or saves the answers.
  void endEditing();
  /// Refused while the text answer is too long (with the message).
  bool beyondRefuses();
  /// The leaving steps, run once.
  void leave();
  void onQuestions(int result);
  void onCommitted(int result);
  void setHandlerListeners();
  /// The user-defaults changes of leaving: no exam on screen, no push being opened.
  static void ClearExamDefaults();
  /// The localized format of `key` with its one argument filled in.
  static std::string LocalizedFormat(const char* key, const std::string& value);
  /// The action button for the question shown (null: none).
  void refreshActionButton(const TQuestionItem* q);
  qx::ui::ViewPtr questionHeader(double width);
  qx::ui::ViewPtr answerArea(double width);
  qx::ui::TableViewCellPtr optionCell(int row, double width);
  qx::ui::TableViewCellPtr textCell();
  void syncHitWithChecked();

  std::unique_ptr<QXWrongQuestion> m_pExercise;
  QXExam* exam = nullptr;  // the same object in mode "exam"
  using Answer = QXForwardUpdate<QXExamInfoControl, &QXExamInfoControl::onQuestions>;
  std::unique_ptr<Answer> m_pUpdateListener;
  std::unique_ptr<QXExamInfoSimpleResultListener> m_pSimpleListener;
  qx::RunLoop::TimerId examTimer = 0;
  KnowAction m_knowAction = KnowAction::kAnswer;  // what the action button does now
  bool m_bLeft = false;          // the leaving steps ran
  bool m_bObservingGuide = false;
  std::string m_lastResultTitle;
  std::shared_ptr<qx::ui::ImageView> toolbarBackground;
};
