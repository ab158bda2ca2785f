// RefreshView: the system's own pull-to-refresh header, a strip over a table's top edge that
// grows with the pull, turns its arrow and, released past PullValue, shows a spinner while the
// owner reloads (willRershTableListView), then closes. The owner forwards its table's scroll
// and release events. The whole refresh cycle runs on the main run loop.
#pragma once
#include <atomic>
#include <memory>

#include "platform/ui/view.h"

class QXTableView;
namespace qx::ui { class ImageView; class Label; class ScrollView; }

class QXRefreshTableViewDelegate {
 public:
  /// Main thread: the owner should reload its table now.
  virtual void willRershTableListView() = 0;

 protected:
  ~QXRefreshTableViewDelegate() = default;
};

class RefreshView : public qx::ui::View {
 public:
  /// Frame (x, -H, W, H): the given y is not used.
  explicit RefreshView(const qx::ui::Rect& frame);
  ~RefreshView() override;
  const char* className() const override { return "RefreshView"; }

  QXTableView* TableViewList() const { return table_; }
  /// Keeps the table (borrowed) and collapses the header onto its top edge.
  void setTableViewList(QXTableView* table);

  void scrollViewDidScroll(qx::ui::ScrollView& sv, bool hidden = false, bool comment = false);
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate = false);

  /// The refresh cycle: BeginGetData queues CallWS and UpdateUI on the main loop; UpdateUI
  /// calls the delegate once isFinished is set, polling every 0.2 s until then.
  void BeginGetData();
  void CallWS();
  void UpdateUI();
  /// Closes the header 0.5 s after the reload call.
  void BindData();
  void hiddenview();
  void AnimationDidStop();

  QXRefreshTableViewDelegate* delegate() const { return delegate_; }
  void setDelegate(QXRefreshTableViewDelegate* d) { delegate_ = d; }
  int PullValue() const { return pullValue_; }
  void setPullValue(int v) { pullValue_ = v; }
  int yorigin() const { return yorigin_; }
  bool isShoudRefresh() const { return isShoudRefresh_; }
  void setIsShoudRefresh(bool v) { isShoudRefresh_ = v; }
  /// Any thread: the owner may clear or set it from a worker.
  bool isFinished() const { return isFinished_.load(); }
  void setIsFinished(bool v) { isFinished_.store(v); }
  void SetisFinished(int v) { isFinished_.store((v & 1) != 0); }
  bool isHidden() const { return isHiddenVariant_; }
  void setIsHidden(bool v) { isHiddenVariant_ = v; }
  bool isComment() const { return isComment_; }
  void setIsComment(bool v) { isComment_ = v; }
  bool isHeight() const { return isHeight_; }
  void setIsHeight(bool v) { isHeight_ = v; }
  float fixdHeight() const { return fixdHeight_; }
  void setFixdHeight(float v) { fixdHeight_ = v; }

  qx::ui::View* cview() const { return cview_.get(); }
  qx::ui::ImageView* imgview() const { return imgview_.get(); }
  qx::ui::View* activeView() const { return activeView_.get(); }
  qx::ui::Label* statusLabel() const { return statusLabel_.get(); }
  /// The arrow's rotation in radians.
  double arrowAngle() const;

  static constexpr double kStripWidth = 140;

 private:
  double stripX() const;
  void setHeight(double h);
  void turnArrow(double radians, double duration, std::function<void(bool)> done = nullptr);

  QXTableView* table_ = nullptr;
  std::shared_ptr<qx::ui::View> cview_;
  std::shared_ptr<qx::ui::View> activeView_;
  std::shared_ptr<qx::ui::ImageView> imgview_;
  std::shared_ptr<qx::ui::Label> statusLabel_;
  QXRefreshTableViewDelegate* delegate_ = nullptr;
  int pullValue_ = 40;
  int yorigin_ = 0;
  bool isShoudRefresh_ = false;
  std::atomic<bool> isFinished_{false};
  bool isHiddenVariant_ = false;
  bool isComment_ = false;
  bool isHeight_ = false;
  float fixdHeight_ = 44;
  uint64_t pollTimer_ = 0;
  uint64_t closeTimer_ = 0;
};
