// QXNewsInfoControl: the content page: the web page of a news, knowledge or web courseware
// item, with its comment count button on the navigation bar, the comment input bar, and the
// menu of comment, favourite, like and share. It registers the offline page cache while it
// exists and loads its page through the URL loading layer. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/QXViewController.h"
#include "libs/business_model/content/qxbrowseritem.h"

namespace qx::ui { class Button; class ImageView; class Label; class TextField; class View; }
class QXNewsInfoControl;

/// A sent comment's outcome: the count label is rewritten whatever the result.
class QXNewsInfoUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};
/// A like's outcome.
class QXNewsInfoRatingListener final : public IMRatingListener {
 public:
  void OnRating(void* userData, int value, int result) override;
};

class QXNewsInfoControl : public QXViewController {
 public:
  static constexpr size_t kMaxCommentChars = 200;  // UTF-16 units
  static constexpr double kInputBarHeight = 45;

  /// `init`: not liked yet.
  QXNewsInfoControl() = default;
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
  std::unique_ptr<QXNewsInfoUpdateDataListener> m_pUpdateDataListener;
  std::unique_ptr<QXNewsInfoRatingListener> m_pRatingListener;

 private:
  double ScreenW() const;
  double ScreenH() const;
  bool registered_ = false;
  bool commentSending_ = false;
};
