// QXTrainLecturerInfoViewController: one lecturer of a training class in four rows (picture
// with name and category, organisation, rank, introduction), asked of the server anew on
// every appearance. QXTrainLecturerInfoCell draws one row. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXViewController.h"
#include "libs/business_model/qxhandler.h"
#include "platform/ui/controllers/tableview.h"

class QXTableView;
class TrainLecturerItem;
namespace qx::ui { class ImageView; class Label; }

/// Answers of the lecturer request; user data is the screen.
class QXTrainLecturerInfoUpdateDataListener final : public IMUpdateDataListener {
 public:
  void OnUpdateDataProgress(void* userData, int value) override;
  void OnUpdateDataFinish(void* userData, int result) override;
};

class QXTrainLecturerInfoCell : public qx::ui::TableViewCell {
 public:
  QXTrainLecturerInfoCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXTrainLecturerInfoCell"; }

  /// Fills row `index` (0 to 3) from the record and sizes the card to the row.
  void setCellInfo(const TrainLecturerItem* item, int index);
  double cardHeight() const;

  std::shared_ptr<qx::ui::View> contentBackgroundView;
  std::shared_ptr<qx::ui::ImageView> iconView;  // row 0 only
  std::shared_ptr<qx::ui::Label> captionLabel, valueLabel;
  std::shared_ptr<qx::ui::ImageView> bottomLine;
};

class QXTrainLecturerInfoViewController : public QXViewController,
                                          public qx::ui::TableViewDataSource,
                                          public qx::ui::TableViewDelegate {
 public:
  QXTrainLecturerInfoViewController();
  /// Cancels the request in flight, so its answer reaches nobody.
  ~QXTrainLecturerInfoViewController() override;
  const char* className() const override { return "QXTrainLecturerInfoViewController"; }

  const std::string& lecturerID() const { return lecturerID_; }
  void setLecturerID(const std::string& id) { lecturerID_ = id; }

  void viewDidLoad() override;
  /// Makes the record and its listener when missing, then asks for the lecturer.
  void viewWillAppear(bool animated) override;
  void refreshTrainLecturerInfo();
  void getTrainLecturerInfoUpdate();

  int numberOfSectionsInTableView(qx::ui::TableView& tv) override;
  int numberOfRowsInSection(qx::ui::TableView& tv, int section) override;
  double heightForHeaderInSection(qx::ui::TableView& tv, int section) override;
  double heightForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  qx::ui::TableViewCellPtr cellForRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;
  void didSelectRowAtIndexPath(qx::ui::TableView& tv, const qx::ui::IndexPath& ip) override;

  TrainLecturerItem* record() const { return m_pItem.get(); }
  QXTableView* table() const { return m_pTableView.get(); }

  static constexpr const char* kCellIdentifier = "QXTrainLecturerInfoCell";

 private:
  std::string lecturerID_;
  std::shared_ptr<QXTableView> m_pTableView;
  std::unique_ptr<QXTrainLecturerInfoUpdateDataListener> m_pListener;
  std::unique_ptr<TrainLecturerItem> m_pItem;  // after its listener: goes first
};
