// QXQaControl: the Q&A home: all questions, a drop-down under the title that narrows them to
// one top category, and a pop-up menu (ask, my questions and answers, search). The title
// button and its arrow live in the shared navigation bar while the screen is shown. Main thread.
#pragma once
#include <memory>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"

class QXQACategory;
class QXQListView;
class QXTableView;
namespace qx::ui { class ImageView; }

/// The category tree's answer: the drop-down is sized, or the error shown; either way the
/// loading view goes.
class QXQAListCategoryUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int progress) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXQaControl : public QXViewController,
                    public qx::ui::TableViewDataSource,
                    public qx::ui::TableViewDelegate {
 public:
  static constexpr const char* kTimedEvent = "QATime";
  static constexpr double kRowHeight = 44;
  static constexpr int kMaxRowsShown = 5;

  QXQaControl();
  ~QXQaControl() override;
  const char* className() const override { return "QXQaControl"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  /// Opens the drop-down when closed, closes it when open.
  void UpdateCategoryList();
  void refreshCategoryLit();
  void ShowCategoryError(int result);
  void showChoiceList();
  void gotoquestion();
  void gotomy();
  void gotosearch();

  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXQListView* qlistview() const { return qlistview_.get(); }
  QXTableView* categoryList() const { return categoryList_.get(); }
  qx::ui::Button* lblCategoryList() const { return lblCategoryList_.get(); }
  qx::ui::ImageView* downListIndicator() const { return downListIndicator_.get(); }
  qx::ui::Button* lblBack() const { return lblBack_.get(); }
  /// The menu button; null while offline.
  qx::ui::Button* menuButton() const { return menuButton_.get(); }

 private:
  static double Centre();
  void placeArrow();

  std::shared_ptr<QXQListView> qlistview_;
  QXQACategory* m_pQcategory = nullptr;  // process-wide, not owned
  std::unique_ptr<QXQAListCategoryUpdateDataListener> m_pUpdataDataListerner;
  std::shared_ptr<QXTableView> categoryList_;
  std::shared_ptr<qx::ui::Button> lblCategoryList_;
  std::shared_ptr<qx::ui::ImageView> downListIndicator_;
  std::shared_ptr<qx::ui::Button> lblBack_;
  std::shared_ptr<qx::ui::Button> menuButton_;
};
