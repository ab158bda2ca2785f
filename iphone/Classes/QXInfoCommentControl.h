// QXInfoCommentControl: the comment list of a course, courseware or news item: pulled to
// refresh, paged, liked, and written in an input bar at the bottom. It reaches the server
// through two comment handlers (one lists and likes, one sends) and fetches head images with
// its own QXWebImage. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXCommentPaging.h"
#include "iphone/Classes/QXCommentScreen.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/content/qxcomment.h"
#include "libs/network/qxwebimage.h"
#include "platform/foundation/runloop.h"

#include "platform/ui/imageview.h"
namespace qx::ui { class Button; class TextField; }
class QXInfoCommentControl;

class QXCommentUpdateDataListener : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};
class QXCommentRatingListener : public IMRatingListener {
 public:
  void OnRating(void* userData, int value, int result) override;
};
class QXEditCommentSimpleResultListener : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};
class QXInfoCommentGetImageListener : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int index) override;
};

/// The comment rows over the paged-list base: the screen answers rows and paging.
class QXInfoCommentListView : public QXCommentListView<QXInfoCommentControl> {
 public:
  QXInfoCommentListView(const qx::ui::Rect& frame, QXInfoCommentControl* owner)
      : QXCommentListView(frame, true, owner) {}
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void RefreshList() override;
  bool RefreshMore() override;
};

class QXInfoCommentControl : public QXViewController {
 public:
  static constexpr size_t kMaxCourseIdBytes = 63;
  static constexpr size_t kMaxCommentChars = 200;  // UTF-16 units
  static constexpr double kInputBarHeight = 45;

  ~QXInfoCommentControl() override;
  const char* className() const override { return "QXInfoCommentControl"; }

  /// The item's id (kept up to 63 bytes, whole characters) and its kind ("flag" of requests).
  void setCourseID(const char* id, const char* type);
  void setCoursewareID(const char* id) { coursewareID_ = id ? id : ""; }
  void setClassID(const char* id) { classID_ = id ? id : ""; }
  void setCannotComment(bool no) { cannotComment_ = no; }
  /// Keeps a copy: the opener's record may go before this screen does. The new comment count
  /// reaches the opener through the content table.
  void setBrowserItem(const TBrowserItem* item);

  const std::string& courseId() const { return courseId_; }
  const std::string& type() const { return type_; }
  const std::string& coursewareId() const { return coursewareID_; }
  bool cannotComment() const { return cannotComment_; }
  TBrowserItem* browserItem() const { return item_.get(); }
  QXComment* listHandler() const { return m_pComment.get(); }
  QXInfoCommentListView* listView() const { return list_.get(); }
  qx::ui::TableView* TableViewList() const;
  qx::ui::View* inputView() const { return inputView_.get(); }
  qx::ui::TextField* inputField() const { return inputField_.get(); }
  qx::ui::Button* backBtn() const { return backBtn_.get(); }
  bool isReloading() const { return list_ && list_->isReloading(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  static constexpr double kOfflineReloadDelay = 0.5;

  // ---- Listener answers.
  void ListAnswered();
  void LoadTableList();
  void LoadComment();
  void FailedLoad(int result);
  void OnLiked(int result);
  void OnSent(int result);
  void AutoFresh();
  void upDateCourseItemComment();

  // ---- Rows and actions.
  int RowCount() const;
  /// The handler's index of the comment shown in row `row`, or -1.
  int ItemIndex(int row) const { return paging_.At(row); }
  qx::ui::TableViewCellPtr CellAt(qx::ui::TableView& tv, int row);
  double HeightAt(int row) const;
  void doLike(int row);
  void startcomment(int row);
  bool RequestFirstPage();
  bool RequestNextPage();
  void showInput();
  void sendcomment();
  void dismissKeyboard();
  void keyboardWillShow(double height);

 private:
  double BarRestY() const;
  std::vector<std::string> CommentIds() const;

  std::string classID_, coursewareID_, courseId_, type_;
  bool cannotComment_ = false;
  std::unique_ptr<TBrowserItem> item_;
  QXCommentUpdateDataListener m_pUpdateDataListener;
  QXCommentRatingListener m_pRatingListener;
  QXEditCommentSimpleResultListener m_pListener;
  QXInfoCommentGetImageListener m_pGetImageListener;
  std::unique_ptr<QXComment> m_pComment;
  std::unique_ptr<QXComment> m_pEditComment;
  std::unique_ptr<QXWebImage> m_pWebImage;
  std::shared_ptr<QXInfoCommentListView> list_;
  std::shared_ptr<qx::ui::ImageView> inputView_;
  std::shared_ptr<qx::ui::TextField> inputField_;
  std::shared_ptr<qx::ui::Button> backBtn_;
  QXCommentPaging paging_;
  qx::RunLoop::TimerId offlineReload_ = 0;  // the delayed reload after an offline answer
  int likedRow_ = -1;          // the row whose like waits for its answer
  std::string likedPv_;        // that row's count before the like, to put back on failure
};
