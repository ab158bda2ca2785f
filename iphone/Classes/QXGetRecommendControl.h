// QXGetRecommendControl: the home tab: a looping news banner, eight shortcuts with badges, a
// training notice and one section of covers per course group, all from the recommendations
// (QXRecommend) and rebuilt after every successful request. Every appearance reloads.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXNewsInfoControl.h"
#include "iphone/Classes/XLCycleScrollView.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/controllers/refreshheaderview.h"
#include "platform/ui/scrollview.h"

class QXBrowser;
class QXExamList;
class QXGetRecommendControl;
class QXInteractViewController;
class QXRecommend;
class TRootItem;
namespace qx::ui { class Button; class Control; class ImageView; class ScrollView; }

/// Hands a handler's answer to the home tab while it exists; `finish` says what to call.
class QXGetRecommendUpdateDataListener final : public IMUpdateDataListener {
 public:
  using Finish = void (QXGetRecommendControl::*)(int result);
  QXGetRecommendUpdateDataListener(std::weak_ptr<QXGetRecommendControl> screen, Finish finish)
      : screen_(std::move(screen)), finish_(finish) {}
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void* userData, int result) override;

 private:
  std::weak_ptr<QXGetRecommendControl> screen_;
  Finish finish_;
};

class QXGetRecommendControl : public QXViewController,
                              public QXGotoItemScreen,
                              public XLCycleScrollViewDatasource,
                              public XLCycleScrollViewDelegate,
                              private qx::ui::RefreshHeaderDelegate,
                              private qx::ui::ScrollViewDelegate {
 public:
  QXGetRecommendControl();
  ~QXGetRecommendControl() override;
  const char* className() const override { return "QXGetRecommendControl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // ---- Loading.
  /// Starts the pull-down refresh as if the user pulled, unless one is loading.
  void btnRefreshPressed();
  void refreshMyInfo();
  void LoadData();
  void stopRefresh();
  bool isDataLoad() const { return isDataLoad_; }
  bool isLoading() const { return loading_; }
  void scrollToTop();

  // ---- Banner timer.
  void startTimer();
  void stopTimer();
  void updateDisRunTimer();
  bool isTimerRunning() const { return runTimer_ != 0; }

  // ---- Unread count.
  void updateBadgeCount();
  void updateInteractBadge();
  const std::string& badgeStr() const { return badgeStr_; }
  /// "0" below 1, the number below 100, else "99+".
  static std::string BadgeText(int unread);

  // ---- Layout.
  void RefreshView();
  std::shared_ptr<qx::ui::Button> layoutButton(const std::string& key);
  int numberOfPages() override;
  qx::ui::ViewPtr pageAtIndex(int index) override;
  qx::ui::ScrollView* scrollView() const { return backScrollView.get(); }
  XLCycleScrollView* banner() const { return headCell.get(); }

  // ---- Taps.
  void didClickPage(XLCycleScrollView& cs, int index) override;
  void gotoPush(qx::ui::Control& sender);
  void gotoRecommendCategory(qx::ui::Control& sender);
  void gotoFirstTrain();
  void gotoNews() override;
  void gotoExam() override;
  void gotoSurvey() override;
  void gotoExamList();
  void gotoQA() override;
  void gotoTrain();
  void gotoInteract();
  void gotoContact();
  void gotoJQ();
  void gotoTrainSignin();

  /// The conversation list, made with the view and kept for the screen's life.
  std::shared_ptr<QXInteractViewController> interactController;
  /// Cover tag (decimal) to the entry id shown on it.
  std::map<std::string, std::string> sIdDic;

  /// What a cover opens; kept per button, so tags never decide the kind.
  struct CoverTarget {
    std::string kind;  // "course", "news" or "exam"
    std::string id;
  };
  const CoverTarget* coverTarget(const qx::ui::View* cover) const;

  static constexpr double kTimerSeconds = 3.0;
  static constexpr int kUnreadImageTag = 300001;
  static constexpr int kUnreadLabelTag = 300002;
  static constexpr int kSectionHeaderTag = 10000;

 private:
  void recommendFinished(int result);
  void requestNews(const std::string& id);
  void requestExam(const std::string& id);
  void push(const qx::ui::ViewControllerPtr& vc);
  bool groupAt(int index, TRootItem& out);
  int newsGroupEntries(TRootItem& news);
  double unreadBadgeWidth() const;

  void refreshHeaderDidTriggerRefresh(qx::ui::RefreshHeaderView& header) override;
  bool refreshHeaderDataSourceIsLoading(qx::ui::RefreshHeaderView& header) override;
  // The user's pull goes to the header.
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;

  std::unique_ptr<QXGetRecommendUpdateDataListener> m_pUpdataDataListerner;
  std::unique_ptr<QXRecommend> m_pGetRecommend;
  std::unique_ptr<QXGotoNewsListener> m_pQXGotoNewsListener;
  std::unique_ptr<QXBrowser> tempBrowser;
  std::unique_ptr<QXGotoExamListener> m_pQXGotoExamListener;
  std::shared_ptr<QXExamList> m_pExamlist;  // shared with the introduction page it opens
  std::shared_ptr<XLCycleScrollView> headCell;
  std::shared_ptr<qx::ui::ScrollView> backScrollView;
  std::shared_ptr<qx::ui::RefreshHeaderView> refreshHeader_;
  std::shared_ptr<qx::ui::Button> btnRefresh;
  std::shared_ptr<qx::ui::ImageView> _circleImageView;
  std::map<const qx::ui::View*, CoverTarget> covers_;
  std::vector<int> courseGroups_;  // positions of the drawn sections' groups
  std::string badgeStr_ = "0";
  qx::RunLoop::TimerId runTimer_ = 0;
  bool isDataLoad_ = false;
  bool loading_ = false;
};
