// PLOV_ListLayoutEGOManager: the layout manager with pull-to-refresh at the top and
// pull-up-to-load-more at the bottom, both reported to a layout delegate.
#pragma once
#include <memory>
#include <string>

#include "iphone/Nuvra/Libs/PLOV_Layout/PLOV_ListLayoutManager.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/refreshheaderview.h"

class PLOV_LoadMoreFooterView;

/// Both optional; called on the main loop, synchronously; each answers how many items it
/// brought (new ones for a refresh, added ones for a load-more). Borrowed.
class LayoutDelegate {
 public:
  virtual bool answersTrigerFreshNews() const { return false; }
  virtual bool answersTrigerFreshMore() const { return false; }
  virtual int trigerFreshNews() { return 0; }
  virtual int trigerFreshMore() { return 0; }

 protected:
  ~LayoutDelegate() = default;
};

/// Main thread. Idle, or reloading from a trigger until refreshDone (a second after a
/// refresh, on the next turn after a load-more).
class PLOV_ListLayoutEGOManager : public PLOV_ListLayoutManager,
                                  public qx::ui::RefreshHeaderDelegate {
 public:
  static constexpr double kRefreshDelay = 1;

  explicit PLOV_ListLayoutEGOManager(const qx::ui::Rect& frame = qx::ui::Rect());
  ~PLOV_ListLayoutEGOManager() override;
  const char* className() const override { return "PLOV_ListLayoutEGOManager"; }

  bool reloading = false;
  bool isGetMoreFinish = false;
  float currentOffsetY = 0;
  int lastFreshNum = 0;
  LayoutDelegate* layoutDelegate = nullptr;

  qx::ui::RefreshHeaderView* pullDownRefreshView() const { return pullDown_.get(); }
  PLOV_LoadMoreFooterView* pullUpRefreshView() const { return pullUp_.get(); }

  void refreshDone();
  /// Puts the two headers back after the base removed every subview.
  void freshAndReload() override;
  void layoutSubviews() override;

  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;
  void refreshHeaderDidTriggerRefresh(qx::ui::RefreshHeaderView& header) override;
  bool refreshHeaderDataSourceIsLoading(qx::ui::RefreshHeaderView& header) override;

 private:
  void triggered(bool fromBottom);
  void addHeaders();

  std::shared_ptr<qx::ui::RefreshHeaderView> pullDown_;
  std::shared_ptr<PLOV_LoadMoreFooterView> pullUp_;
  qx::RunLoop::TimerId doneTimer_{};
};

/// The strip below the content: pulled more than 65 points past the end it triggers a
/// load-more and keeps a 60-point band open until loading finishes. Texts come from the
/// application's strings table.
class PLOV_LoadMoreFooterView : public qx::ui::View {
 public:
  enum class State { Normal, Pulling, Loading };
  static constexpr double kTriggerDistance = 65;
  static constexpr double kLoadingInset = 60;

  explicit PLOV_LoadMoreFooterView(const qx::ui::Rect& frame);
  const char* className() const override { return "PLOV_LoadMoreFooterView"; }
  std::string displayText() const override;

  State state() const { return state_; }
  void scrollViewDidScroll(qx::ui::ScrollView& sv, bool loading);
  /// Answers whether a load-more was triggered.
  bool scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool loading);
  void finishedLoading(qx::ui::ScrollView& sv);

 private:
  static double pastEnd(qx::ui::ScrollView& sv);
  void setState(State s);

  std::shared_ptr<qx::ui::Label> label_;
  State state_ = State::Normal;
};
