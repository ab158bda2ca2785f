// QXNewsCell: the row of a news item: title, one line of summary, view and comment counts,
// and the picture at the right edge. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXLabel.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class TBrowserItem;

class QXNewsCell : public qx::ui::TableViewCell {
 public:
  QXNewsCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXNewsCell"; }

  /// Fills the subviews; the cell keeps no pointer to the record.
  void setcellinfo(const TBrowserItem* item);
  void layoutSubviews() override;

  /// Characters of the title and the summary a row shows on this device class.
  static size_t TitleLength();
  static size_t SummaryLength();

  static constexpr double kHeight = 80;  // the list's row height

  std::shared_ptr<qx::ui::ImageView> LeftImageView;  // at the right edge despite its name
  std::shared_ptr<QXLabel> lbltitle;
  std::shared_ptr<QXLabel> contentLabel;
  std::shared_ptr<qx::ui::Label> viewCountLabel;
  std::shared_ptr<qx::ui::Label> commentCountLabel;

 private:
  std::shared_ptr<qx::ui::ImageView> viewImageView;
  std::shared_ptr<qx::ui::ImageView> likeImageView;
  bool hasPicture_ = false;
};
