// QXSurveyControl: answering one survey a question at a time (choices, true or false, or a
// text of at most 200 characters), resuming from the user's "survey.xml", and the commit.
// Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"

class ComplexButton;
class QXSurvey;
namespace qx::ui {
class GestureRecognizer;
class Label;
}

/// The commit's outcome; the user data is the screen.
class QXSurveySimpleResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXSurveyControl : public QXViewController,
                        public qx::ui::TableViewDataSource,
                        public qx::ui::TableViewDelegate,
                        public qx::ui::TextViewDelegate {
 public:
  static constexpr int kMaxWords = 200;  // UTF-16 units, as the text box counts them
  static constexpr double kTextRowHeight = 140;

  QXSurveyControl();
  /// Deletes the handler (dropping any request) before the listeners it points at.
  ~QXSurveyControl() override;
  const char* className() const override { return "QXSurveyControl"; }

  /// Titles the screen; the first call also asks for the questions of `surveyid`.
  void OpenSurvey(const std::string& title, const char* surveyid);

  void viewDidLoad() override;
  /// Keeps the answers in "survey.xml" unless they were committed.
  void viewWillDisappear(bool animated) override;

  void UpdateView();
  void prevQ();
  void nextQ();
  void Commit();
  void remindWordLabel(const std::string& text);
  void hidenKeyboard();
  void reportHoriziontalSwipe(qx::ui::GestureRecognizer& g);
  static std::string surveyTypeString(int type);

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::ViewPtr viewForHeaderInSection(qx::ui::TableView& tv, int section) override;
  bool shouldHighlightRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  void textViewDidBeginEditing(qx::ui::TextView& tv) override;
  bool shouldChangeTextInRange(qx::ui::TextView& tv, qx::ui::TextRange range,
                               const std::string& replacement) override;
  void textViewDidChange(qx::ui::TextView& tv) override;
  void textViewDidEndEditing(qx::ui::TextView& tv) override;

  QXSurvey* handler() const { return m_survey.get(); }
  qx::ui::TableView* table() const { return tableView.get(); }
  qx::ui::View* bar() const { return toolbar.get(); }
  ComplexButton* nextButton() const { return nextbtn.get(); }
  ComplexButton* prevButton() const { return prebtn.get(); }
  bool committed() const { return committed_; }

  std::shared_ptr<qx::ui::TableView> tableView;
  std::shared_ptr<qx::ui::TextView> answerView;
  std::shared_ptr<qx::ui::Label> words_Num;
  std::shared_ptr<qx::ui::GestureRecognizer> textViewGesture;
  int input_words_num = 0;
  bool isBeyond = false;
  bool isDataReady = false;

 private:
  friend class QXSurveySimpleResultListener;
  void onQuestions(int result);
  void onCommitted(int result);
  /// After the success notice: back below the intro page, or back to the class.
  void leaveAfterCommit();
  bool beyondRefuses();
  std::string headerText() const;

  using Answer = QXForwardUpdate<QXSurveyControl, &QXSurveyControl::onQuestions>;
  std::unique_ptr<Answer> m_pUpdateDataListener;
  std::unique_ptr<QXSurveySimpleResultListener> m_pSimpleResultListener;
  std::unique_ptr<QXSurvey> m_survey;
  std::shared_ptr<qx::ui::View> toolbar;
  std::shared_ptr<ComplexButton> prebtn, nextbtn;
  bool committed_ = false;  // the server has the answers: nothing more is saved
};
