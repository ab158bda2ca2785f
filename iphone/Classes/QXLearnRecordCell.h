// QXLearnRecordCell: one row of the learning-record timeline: the cell's piece of the line,
// a date header with a dot where the date changes, and the title in a speech bubble.
// Main thread only.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tableview.h"

class TBrowserItem;
namespace qx::ui { class ImageView; class Label; }

class QXLearnRecordCell : public qx::ui::TableViewCell {
 public:
  QXLearnRecordCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXLearnRecordCell"; }

  /// The title's height (at least 32) + 16, and 35 more with a date header: when there is no
  /// previous date or it differs from this record's. `width` is not used.
  static double GetCellHeight(const TBrowserItem* item, double width, const std::string* preTime);
  /// `preTime` is the previous row's "pubdate", null for the first row.
  void setcellinfo(const TBrowserItem* item, const std::string* preTime);
  void layoutSubviews() override;
  bool isShowTimeItem() const { return isShowTimeItem_; }
  /// The date as shown: without its first 5 characters when it is longer than 5.
  static std::string ShownDate(const std::string& pubdate);

  std::shared_ptr<qx::ui::Label> lbltitle;
  std::shared_ptr<qx::ui::Label> lbltime;
  std::shared_ptr<qx::ui::ImageView> typeImageView;
  std::shared_ptr<qx::ui::ImageView> popBackgroundView;
  std::shared_ptr<qx::ui::View> titleView;
  std::shared_ptr<qx::ui::ImageView> leftLineImageView;

  static constexpr double kTitleWidth = 230;
  static constexpr double kMinTitleHeight = 32;
  static constexpr double kHeaderHeight = 35;

 private:
  bool isShowTimeItem_ = true;
};
