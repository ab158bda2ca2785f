// QXOneAnswerController: one answer on a screen of its own under the signed-in user's profile,
// with like and best-answer buttons; going back after a success asks the question detail
// screen to reload. The opener sets everything before the view loads. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/assessment/qxquestiondetail.h"
#include "libs/network/qxwebimage.h"

// Declares the answer screen and the three listeners that link it to the picture loader and the
// question handler. Each listener keeps no state: it turns the user data back into the screen and
// calls one of its methods. The opener fills in the answer, the question's id, the asker's name
// and the best-answer flag, and viewDidLoad then builds the views from them. Results change only
// bestanswer_ and needrefresh_, and gotoBack reads the latter.
class ComplexButton;
class QXAnswerTableViewCell;

class QXOneAnswerGetImageListener final : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int id) override;
};

class QXOneAnswerRatingListener final : public IMRatingListener {
 public:
  void OnRating(void* userData, int pv, int result) override;
};

class QXOneAnswerSimpleResultListener final : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};

class QXOneAnswerController : public QXViewController {
 public:
  ~QXOneAnswerController() override;
  const char* className() const override { return "QXOneAnswerController"; }

  // Stores a copy, so the opener's item may go afterwards. Views that are already built are not
  // updated by it.
  void setitem(const TAnswerItem& item) { answeritem = item; }
  const TAnswerItem& item() const { return answeritem; }
  const std::string& questionid() const { return questionid_; }
  void setQuestionid(const std::string& id) { questionid_ = id; }
  const std::string& questionusername() const { return questionusername_; }
  void setQuestionusername(const std::string& name) { questionusername_ = name; }
  bool bestanswer() const { return bestanswer_; }
  // Decides only the button's first state, read when the bottom bar is built; calling it later
  // doesn't enable or disable the button.
  void setBestanswer(bool best) { bestanswer_ = best; }
  bool needrefresh() const { return needrefresh_; }
  void setNeedrefresh(bool refresh) { needrefresh_ = refresh; }

  void viewDidLoad() override;
  // Entry point for the picture listener; the whole head is laid out again, since the picture's
  // width sets where the text starts.
  void refreshimage() { updateView(); }
  void updateView();
  void gotoBack() override;
  void gotolike();
  void gotobest();
  void OnLikeResult(int result);
  void OnBestResult(int result);

  // The view getters return borrowed pointers, null until viewDidLoad has run; the screen keeps
  // ownership.
  qx::ui::View* headview() const { return headview_.get(); }
  qx::ui::View* sepview() const { return sepview_.get(); }
  QXAnswerTableViewCell* answerview() const { return answerview_.get(); }
  qx::ui::View* bottomBar() const { return bottomBar_.get(); }
  ComplexButton* likeButton() const { return likeBtn_.get(); }
  ComplexButton* bestButton() const { return bestBtn_.get(); }

 private:
  void BuildBottomBar();
  void PrepareHandler();

  TAnswerItem answeritem;
  std::string questionid_;
  std::string questionusername_;
  bool bestanswer_ = false;
  // Set by a successful like or best-answer mark and cleared by gotoBack when it posts the
  // refresh.
  bool needrefresh_ = false;
  std::shared_ptr<qx::ui::View> headview_;
  std::shared_ptr<qx::ui::View> sepview_;
  std::shared_ptr<QXAnswerTableViewCell> answerview_;
  std::shared_ptr<qx::ui::View> bottomBar_;
  std::shared_ptr<ComplexButton> likeBtn_;
  std::shared_ptr<ComplexButton> bestBtn_;
  // Listeners first: the loader and the handler, declared after them, die before them.
  std::unique_ptr<QXOneAnswerGetImageListener> m_pGetImageListener;
  std::unique_ptr<QXOneAnswerRatingListener> m_pOneAnswerRatingListener;
  std::unique_ptr<QXOneAnswerSimpleResultListener> m_pOneAnswerSimpleResultListener;
  std::unique_ptr<QXWebImage> m_pWebImage;
  std::unique_ptr<QXQuestionDetail> m_pQuestionDetail;
};
