// QXNewsInfoControl: the content page: the web page of a news, knowledge or web courseware
// item, with its comment count button on the navigation bar, the comment input bar, and the
// menu of comment, favourite, like and share. It registers the offline page cache while it
// exists and loads its page through the URL loading layer. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/content/qxbrowseritem.h"

namespace qx::ui { class Button; class ImageView; class Label; class TextField; class View; }
class QXBrowser;
class QXExamList;
class QXExerciseList;
class QXNewsInfoControl;
class QXQAList;
class QXSurveyList;

/// A screen that opens items fetched by id. The handlers' user data is this interface
/// (`static_cast<QXGotoItemScreen*>(screen)`); the screen detaches them before it goes.
class QXGotoItemScreen {
 public:
  virtual void gotoCourseware() {}
  virtual void gotoNews() {}
  virtual void gotoExercise() {}
  virtual void gotoExam() {}
  virtual void gotoSurvey() {}
  virtual void gotoQA() {}

 protected:
  ~QXGotoItemScreen() = default;
};

/// A by-id fetch's outcome: on 0 the screen given as user data opens the item; otherwise the
/// waiting indicator goes.
class QXGotoItemListener : public IMUpdateDataListener {
 public:
  using Opener = void (QXGotoItemScreen::*)();
  explicit QXGotoItemListener(Opener open) : open_(open) {}
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;

 private:
  Opener open_;
};
class QXGotoCoursewareListener final : public QXGotoItemListener {
 public:
  QXGotoCoursewareListener() : QXGotoItemListener(&QXGotoItemScreen::gotoCourseware) {}
};
class QXGotoNewsListener final : public QXGotoItemListener {
 public:
  QXGotoNewsListener() : QXGotoItemListener(&QXGotoItemScreen::gotoNews) {}
};
class QXGotoExerciseListener final : public QXGotoItemListener {
 public:
  QXGotoExerciseListener() : QXGotoItemListener(&QXGotoItemScreen::gotoExercise) {}
};
class QXGotoExamListener final : public QXGotoItemListener {
 public:
  QXGotoExamListener() : QXGotoItemListener(&QXGotoItemScreen::gotoExam) {}
};
class QXGotoSurveyListener final : public QXGotoItemListener {
 public:
  QXGotoSurveyListener() : QXGotoItemListener(&QXGotoItemScreen::gotoSurvey) {}
};
class QXGotoQAListener final : public QXGotoItemListener {
 public:
  QXGotoQAListener() : QXGotoItemListener(&QXGotoItemScreen::gotoQA) {}
};

/// A like's outcome.
class QXNewsInfoRatingListener final : public IMRatingListener {
 public:
  void OnRating(void* userData, int value, int result) override;
};

class QXNewsInfoControl : public QXViewController, public QXGotoItemScreen {
 public:
  static constexpr size_t kMaxCommentChars = 200;  // UTF-16 units
  static constexpr double kInputBarHeight = 45;

  /// `init`: not liked yet.
  QXNewsInfoControl();
  /// Teardown: the record's listeners cleared and its request dropped, the cache protocol
  /// unregistered (once for this screen), the page stopped.
  ~QXNewsInfoControl() override;
  const char* className() const override { return "QXNewsInfoControl"; }

  // ---- Set by the opener before the screen is pushed.
  void setSflag(const std::string& flag) { sflag = flag; }
  void setClassid(const std::string& id) { classid = id; }
  void setCoursewareid(const std::string& id) { coursewareid = id; }
  /// Only the first call counts: a courseware copy of a record with a non-zero model, else a
  /// course copy; the opener keeps its own.
  void setInfo(const TBrowserItem* item, const std::string& address);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void webViewDidFinishLoad(qx::ui::WebView& wv) override;

  // ---- Links in the page. Media links (http and https only) open the player under the
  // page's own ids; "rvq" links, followed only in pages from the learning server's host,
  // fetch the named item by a plain id and open it; everything else loads.
  bool shouldStartLoadWithRequest(qx::ui::WebView& wv, const std::string& url,
                                  qx::ui::WebNavigationType type) override;
  void gotoCourseware() override;
  void gotoNews() override;
  void gotoExercise() override;
  void gotoExam() override;
  void gotoSurvey() override;
  void gotoQA() override;
  /// The id of an item link: the text after the first "=" of the query's first part.
  static std::string LinkId(const std::string& url);

  // ---- Actions.
  void showChoiceList();
  void showInput();
  void sendcomment();
  void dismissKeyboard();
  void keyboardWillShow(double keyboardHeight);
  void dolikeCourseware();
  void MyFavoriteFun();
  void gotoShare();
  void gotoCommentList();
  /// The one comment count button of this screen on the navigation bar (made on first use).
  void displayCommentCount();
  void updateCommentCount();
  void moveViewToYIn(float duration, float y, qx::ui::View* target);
  void slideViewToY(qx::ui::View* target, float y);

  /// The page of a record: "" for none; a file:// address inside the courseware download
  /// folder for an unpacked courseware (`*fileRoot` then names that folder), refused when its
  /// id or start file would lead out of it; otherwise the record's address with the session id.
  static std::string PageAddress(const TBrowserItem& record, std::string* fileRoot);

  // ---- Outcomes, from the listeners.
  void OnCommentFinished(int result);
  void OnLikeFinished(int result);

  bool isLiked = false;
  std::unique_ptr<TBrowserItem> m_CourseInfo;
  std::string classid;
  std::string coursewareid;
  std::string sflag;
  std::string url;  // given with the record; kept, not loaded
  std::shared_ptr<qx::ui::WebView> webView;
  std::shared_ptr<qx::ui::ImageView> inputView;
  std::shared_ptr<qx::ui::TextField> inputField;
  std::shared_ptr<qx::ui::Button> backBtn;
  bool willShowInputView = false;
  std::shared_ptr<qx::ui::Button> CommentCountBtn;
  std::shared_ptr<qx::ui::Label> CommentCountLb;
  using Answer = QXForwardUpdate<QXNewsInfoControl, &QXNewsInfoControl::OnCommentFinished>;
  std::unique_ptr<Answer> m_pUpdateDataListener;
  std::unique_ptr<QXNewsInfoRatingListener> m_pRatingListener;

  // The item openers' handlers, made on the first link of their kind. The exam, practice and
  // Q&A lists are shared with the screens they are handed to.
  std::unique_ptr<QXGotoCoursewareListener> m_pGotoCoursewareListener;
  std::unique_ptr<QXBrowser> tempBrowser;
  std::unique_ptr<QXGotoNewsListener> m_pQXGotoNewsListener;
  std::unique_ptr<QXGotoExerciseListener> m_pQXGotoExerciseListener;
  std::shared_ptr<QXExerciseList> m_pExerciselist;
  std::unique_ptr<QXGotoExamListener> m_pQXGotoExamListener;
  std::shared_ptr<QXExamList> m_pExamlist;
  std::unique_ptr<QXGotoSurveyListener> m_pQXGotoSurveyListener;
  std::unique_ptr<QXSurveyList> m_pSurveylist;
  std::unique_ptr<QXGotoQAListener> m_pQXGotoQAListener;
  std::shared_ptr<QXQAList> m_pQAlist;

 private:
  void openPlayer(const std::string& url);
  void openItemLink(const std::string& url);
  /// Cancels the openers' fetches and detaches their handlers from this screen.
  void detachItemHandlers();
  /// The handlers' user data: this screen as the openers' interface.
  void* openerData() { return static_cast<QXGotoItemScreen*>(this); }

  double ScreenW() const;
  double ScreenH() const;
  bool registered_ = false;
  bool commentSending_ = false;
};
