// QXSurveyListControl: the surveys open to the user, or a training class's, refreshed on every
// appearance and after every commit; a row opens the survey's introduction. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXForwardUpdate.h"
#include "iphone/Classes/Common/QXViewController.h"
#include "iphone/Classes/QXPullTable.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"

class QXSurveyList;
struct TSurveyListItem;
class QXTableView;
namespace qx::ui { class NavigationController; }

class QXSurveyListControl : public QXViewController,
                            public qx::ui::TableViewDataSource,
                            public qx::ui::TableViewDelegate {
 public:
  static constexpr double kRowHeight = 60;
  static constexpr double kDoneDelay = QXPullTable::kDoneDelay;

  QXSurveyListControl();
  /// Cancels the request in flight and stops observing, so nothing reaches a dead list.
  ~QXSurveyListControl() override;
  const char* className() const override { return "QXSurveyListControl"; }

  /// The class whose surveys to list; empty for the user's own. Set before the first refresh.
  const std::string& trainID() const { return trainID_; }
  void setTrainID(const std::string& id) { trainID_ = id; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  /// Posts "surveycountchange" once per commit seen here, then pops.
  void gotoBack() override;

  void startFlash();
  void reloadTableViewDataSource();
  void GetTableList();
  void doneLoadingTableViewData();
  void finishsurvey();
  /// The navigation controller above the screen, also when its view is embedded in another.
  qx::ui::NavigationController* checkForNavigationController() const;

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  std::string titleForHeaderInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv,
                                                 const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void scrollViewDidScroll(qx::ui::ScrollView& sv) override;
  void scrollViewDidEndDragging(qx::ui::ScrollView& sv, bool decelerate) override;

  /// What the introduction page is given for a survey row ("requirecount": the invite count).
  static std::map<std::string, std::string> ItemDic(const TSurveyListItem& item);
  /// `key`'s text with each "%d" or "%@" filled from `args` in order.
  static std::string Format(const char* key, std::initializer_list<std::string> args);

  QXSurveyList* handler() const { return m_surveylist.get(); }
  QXTableView* table() const { return pull_ ? pull_->tableView().get() : nullptr; }
  qx::ui::View* placeholder() const { return pull_ ? pull_->placeholder() : nullptr; }
  bool reloading() const { return pull_ && pull_->reloading(); }
  /// Commits seen since the user last left.
  int surveyDone() const { return surveyDone_; }

 private:
  void onResult(int result);
  void requestList();

  std::string trainID_;
  int surveyDone_ = 0;
  using Answer = QXForwardUpdate<QXSurveyListControl, &QXSurveyListControl::onResult>;
  std::unique_ptr<Answer> m_pListener;
  std::unique_ptr<QXSurveyList> m_surveylist;
  std::unique_ptr<QXPullTable> pull_;  // made with the view
};
