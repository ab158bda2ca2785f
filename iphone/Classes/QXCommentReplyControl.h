// QXCommentReplyControl: one comment at the top (author, time, head image, text, like button,
// reply count) and its replies below, paged, answered in an input bar at the bottom. The
// replies come through a reply handler of its own; the comment is copied once from the list
// screen's handler, which is only borrowed while this screen loads. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXCommentPaging.h"
#include "iphone/Classes/QXCommentScreen.h"
#include "libs/business_model/content/qxcomment.h"
#include "libs/network/qxwebimage.h"
#include "platform/ui/imageview.h"

namespace qx::ui { class Button; class Label; class TextField; }
class QXCommentReplyControl;

class QXCommentReplySimpleResultListener : public IMSimpleResultListener {
 public:
  void OnRequestFinish(void* userData, int result) override;
};
class QXCommentReplyRatingListener : public IMRatingListener {
 public:
  void OnRating(void* userData, int value, int result) override;
};
class QXCommentGetImageListener : public IMGetImageListener {
 public:
  void OnFinish(void* userData, int result, int index) override;
};

/// The head row, the replies and the load-more row over the paged-list base (no pull header).
class QXCommentReplyListView : public QXCommentListView<QXCommentReplyControl> {
 public:
  QXCommentReplyListView(const qx::ui::Rect& frame, QXCommentReplyControl* owner)
      : QXCommentListView(frame, false, owner) {}
  bool RefreshMore() override;
};

class QXCommentReplyControl : public QXViewController {
 public:
  static constexpr size_t kMaxReplyChars = 200;  // UTF-16 units
  static constexpr double kInputBarHeight = 45;
  static constexpr int kHeadTag = 11;
  static constexpr int kLikeTag = 10;
  static constexpr int kLikeCountTag = 9;

  ~QXCommentReplyControl() override;
  const char* className() const override { return "QXCommentReplyControl"; }

  // ---- Set by the opener before the push.
  void setSflag(const std::string& s) { sflag_ = s; }
  void setSid(const std::string& s) { sid_ = s; }
  void setSreplyid(const std::string& s) { sreplyid_ = s; }
  void setCoursewareid(const std::string& s) { coursewareid_ = s; }
  void setClassid(const std::string& s) { classid_ = s; }
  void setType(int t) { type_ = t; }
  void setCommentIndex(int i) { commentIndex_ = i; }
  void setCannotComment(bool no) { cannotComment_ = no; }
  /// Borrowed: read once when the view loads (the comment at commentIndex), never after.
  void setCommentHandler(QXComment* handler) { m_pComment = handler; }

  const std::string& sflag() const { return sflag_; }
  const std::string& sid() const { return sid_; }
  const std::string& sreplyid() const { return sreplyid_; }
  const std::string& coursewareid() const { return coursewareid_; }
  int commentIndex() const { return commentIndex_; }
  bool cannotComment() const { return cannotComment_; }
  const TCommentItem& comment() const { return comment_; }
  QXRepalycomment* replyHandler() const { return m_pReply.get(); }
  QXComment* likeHandler() const { return m_pLikeComment.get(); }
  QXCommentReplyListView* listView() const { return list_.get(); }
  qx::ui::TableView* replyList() const;
  qx::ui::View* headView() const { return headView_.get(); }
  qx::ui::Button* likeButton() const { return likeBtn_.get(); }
  qx::ui::Label* likeCountLabel() const { return likeCount_.get(); }
  qx::ui::Label* replyCountLabel() const { return replyCount_.get(); }
  qx::ui::View* inputView() const { return inputView_.get(); }
  qx::ui::TextField* inputField() const { return inputField_.get(); }
  qx::ui::Button* backBtn() const { return backBtn_.get(); }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- Listener answers.
  void updateData(int result);
  void OnSent(int result);
  void OnLiked(int result);
  void OnHeadImage();

  // ---- Rows and actions.
  int RowCount() const;
  qx::ui::TableViewCellPtr CellAt(qx::ui::TableView& tv, int row);
  double HeightAt(int row) const;
  bool RefreshMore();
  void refreshView();
  void refreshCommentList();
  void showInput();
  void sendcomment();
  void doLike();
  void dismissKeyboard();
  void keyboardWillShow(double height);

 private:
  std::shared_ptr<qx::ui::View> createHeadView(const TCommentItem& item);
  std::shared_ptr<qx::ui::ImageView> createInputView();
  qx::ui::ImagePtr HeadImage(const char* url);
  std::vector<std::string> ReplyIds() const;
  void ReloadRows();
  double BarRestY() const;

  std::string sflag_, sid_, sreplyid_, coursewareid_, classid_;
  int type_ = 0;
  int commentIndex_ = 0;
  bool cannotComment_ = false;
  QXComment* m_pComment = nullptr;  // the opener's, borrowed until the view has loaded
  TCommentItem comment_;
  using Answer = QXForwardUpdate<QXCommentReplyControl, &QXCommentReplyControl::updateData>;
  Answer m_pUpdateListener;
  QXCommentReplySimpleResultListener m_pResultListener;
  QXCommentReplyRatingListener m_pRatingListener;
  QXCommentGetImageListener m_pGetImageListener;
  std::unique_ptr<QXRepalycomment> m_pReply;
  std::unique_ptr<QXComment> m_pLikeComment;  // likes answer here, never to the opener
  std::unique_ptr<QXWebImage> m_pWebImage;
  QXCommentPaging paging_;
  std::shared_ptr<QXCommentReplyListView> list_;
  std::shared_ptr<qx::ui::View> headView_;
  std::shared_ptr<qx::ui::ImageView> headAvatar_;
  std::shared_ptr<qx::ui::Button> likeBtn_;
  std::shared_ptr<qx::ui::Label> likeCount_;
  std::shared_ptr<qx::ui::Label> replyCount_;
  std::shared_ptr<qx::ui::ImageView> inputView_;
  std::shared_ptr<qx::ui::TextField> inputField_;
  std::shared_ptr<qx::ui::Button> backBtn_;
};
