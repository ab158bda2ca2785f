// RefreshHeaderView: the pull-to-refresh strip that lies above a table's content. The owner
// forwards its table's scroll and release events; a release 65 points or more past the top
// while nothing loads starts a refresh (the delegate is told, the table keeps a 60-point top
// inset while loading), and the owner's finished-loading call closes it again.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/view.h"

namespace qx::ui {

class ActivityIndicatorView;
class Label;
class RefreshHeaderView;
class ScrollView;

/// The first two are required.
class RefreshHeaderDelegate {
 public:
  virtual ~RefreshHeaderDelegate() = default;
  /// The user released past the threshold: start reloading.
  virtual void refreshHeaderDidTriggerRefresh(RefreshHeaderView& header) = 0;
  virtual bool refreshHeaderDataSourceIsLoading(RefreshHeaderView& header) = 0;
  /// Seconds since 1970 of the last update; the base answers the current time.
  virtual int64_t refreshHeaderDataSourceLastUpdated(RefreshHeaderView& header);
};

class RefreshHeaderView : public View {
 public:
  enum class State { Normal, Pulling, Loading };
  static constexpr double kTriggerDistance = 65;
  static constexpr double kLoadingInset = 60;
  static constexpr double kOpenDuration = 0.2;
  static constexpr double kCloseDuration = 0.3;

  explicit RefreshHeaderView(const Rect& frame);
  ~RefreshHeaderView() override;
  const char* className() const override { return "RefreshHeaderView"; }
  std::string displayText() const override;

  void setDelegate(RefreshHeaderDelegate* d) { delegate_ = d; }
  RefreshHeaderDelegate* delegate() const { return delegate_; }
  State state() const { return state_; }

  /// Scroll notice: while the user drags and nothing loads, Pulling past the threshold and
  /// Normal again short of it.
  void refreshScrollViewDidScroll(ScrollView& sv);
  /// Release notice: answers whether a refresh was triggered.
  bool refreshScrollViewDidEndDragging(ScrollView& sv);
  /// Finished-loading notice: the inset goes back to 0 and the state to Normal.
  void refreshScrollViewDataSourceDidFinishedLoading(ScrollView& sv);
  /// Asks the delegate for the last update and shows it ("<lastupdate>: MM-dd HH:mm"); the
  /// line is kept under the user-defaults key "PullToRefreshView_LastRefresh".
  void refreshLastUpdatedDate();

  /// The strings table the texts come from ("downrefresh", "releaserefresh", "loading",
  /// "lastupdate"); a key without an entry shows as itself.
  static void setStringsTable(const std::string& table);

  void layoutSubviews() override;

 private:
  void setState(State s);
  void setTopInset(ScrollView& sv, double top, double duration);

  RefreshHeaderDelegate* delegate_ = nullptr;
  std::shared_ptr<Label> statusLabel_, dateLabel_;
  std::shared_ptr<ActivityIndicatorView> spinner_;
  std::shared_ptr<View> arrow_;
  State state_ = State::Normal;
};

}  // namespace qx::ui
