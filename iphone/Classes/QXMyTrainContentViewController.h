// QXMyTrainContentViewController: the facts of one of the user's classes as seven text rows
// over one class content handler, asked once when the view loads. After every answer it
// posts "getMyTrainContentUpdate", which the class information screen's course table follows.
// QXMyTrainContentCell draws one row. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"

class QXMyTrainhandler;
class QXTableView;
struct MyTrainContentItem;
namespace qx::ui { class ImageView; class Label; }

/// Answers of the content request; user data is the page.
class QXMyTrainContentViewUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXMyTrainContentCell : public qx::ui::TableViewCell {
 public:
  QXMyTrainContentCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXMyTrainContentCell"; }

  /// Fills row `index` (0 to 6) from the record; a higher index shows no text.
  void setCellInfo(const MyTrainContentItem* item, int index);
  /// The text row `index` shows: the row's format filled, with the state's text and "无"
  /// for empty records.
  static std::string RowText(const MyTrainContentItem& item, int index);
  /// The text a row is measured on: as RowText, but with the raw state and records.
  static std::string MeasureText(const MyTrainContentItem& item, int index);
  /// The strings-table key of a class state; "未知" for anything but 1 to 6.
  static const char* StateKey(const std::string& state);

  std::shared_ptr<qx::ui::View> trainContentBackgroundView;
  std::shared_ptr<qx::ui::Label> modeLab;
  std::shared_ptr<qx::ui::ImageView> cutOffLine;
};

class QXMyTrainContentViewController : public QXViewController,
                                       public qx::ui::TableViewDataSource,
                                       public qx::ui::TableViewDelegate {
 public:
  QXMyTrainContentViewController();
  /// Cancels the request in flight, so its answer reaches nobody.
  ~QXMyTrainContentViewController() override;
  const char* className() const override { return "QXMyTrainContentViewController"; }

  const std::string& trainID() const { return trainID_; }
  void setTrainID(const std::string& id) { trainID_ = id; }

  void viewDidLoad() override;
  /// Makes the handler and its listener when missing and asks for the class content. The
  /// class screen calls it before the view exists, so its course table has rows whatever
  /// its tab order; loading the view later asks nothing twice while a request runs.
  void refreshTrainContentItem();
  /// Copies the handler's record, reloads and posts "getMyTrainContentUpdate".
  void getMyTrainContentUpdate();
  /// The measured height of a row's text plus 20; the width used is the screen's.
  static float getCellHeight(const std::string& text, int width);

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  QXMyTrainhandler* handler() const { return m_myTrainHandler.get(); }
  const MyTrainContentItem* item() const { return curItem.get(); }
  QXTableView* table() const { return tableviewlist.get(); }

  static constexpr const char* kUpdateNotice = "getMyTrainContentUpdate";
  static constexpr const char* kCellIdentifier = "QXMyTrainContentCell";
  static constexpr int kRows = 7;

 private:
  void MakeHandler();

  std::string trainID_;
  std::shared_ptr<QXTableView> tableviewlist;
  std::unique_ptr<MyTrainContentItem> curItem;
  std::unique_ptr<QXMyTrainContentViewUpdateDataListener> m_pUpdateDataListener;
  std::unique_ptr<QXMyTrainhandler> m_myTrainHandler;  // after its listener: goes first
};
