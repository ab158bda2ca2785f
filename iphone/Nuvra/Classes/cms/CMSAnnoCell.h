// CMSAnnoCell: one announcement as a rounded card: title and time over a line, the text below.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tableview.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/label.h"

class CMSAnnoCell : public qx::ui::TableViewCell {
 public:
  static constexpr double kRowHeight = 120;

  CMSAnnoCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "CMSAnnoCell"; }

  /// Each shows the text as given; the time is never reformatted.
  void setTitle(const std::string& s) { titleLabel_->setText(s); }
  void setTime(const std::string& s) { timeLabel_->setText(s); }
  void setDetail(const std::string& s) { detailView_->setText(s); }

  qx::ui::View* bgViews() const { return bgViews_.get(); }
  qx::ui::Label* titleLabel() const { return titleLabel_.get(); }
  qx::ui::Label* timeLabel() const { return timeLabel_.get(); }
  qx::ui::TextView* detailView() const { return detailView_.get(); }

 private:
  std::shared_ptr<qx::ui::View> bgViews_;
  std::shared_ptr<qx::ui::Label> titleLabel_, timeLabel_;
  std::shared_ptr<qx::ui::TextView> detailView_;
};
