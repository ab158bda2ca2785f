// QXDownLoadTableViewCell: the course row of the download manager: title, courseware count,
// the start or pause button and the open/closed arrow, between two hairlines. Main thread.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class QXDownLoadTableViewCell : public qx::ui::TableViewCell {
 public:
  explicit QXDownLoadTableViewCell(const std::string& reuseIdentifier = "");
  const char* className() const override { return "QXDownLoadTableViewCell"; }

  /// The row height of a title: 30 plus its height in the title font (at most 44), wrapped
  /// at the screen width less 17. `width` is not used: rows follow the screen.
  static double GetCellHeight(const std::string& title, double width);
  /// The title's height in the title font wrapped at `width`, at most 44.
  static double TitleHeight(const std::string& title, double width);
  void layoutSubviews() override;

  static constexpr double kTitleFont = 18;
  static constexpr double kMaxTitle = 44;

  std::shared_ptr<qx::ui::Label> lbltitle;
  std::shared_ptr<qx::ui::Label> lblvalue;
  std::shared_ptr<qx::ui::Button> btnstatus;
  std::shared_ptr<qx::ui::ImageView> tagImg;
  std::shared_ptr<qx::ui::View> selView;     // bottom line
  std::shared_ptr<qx::ui::View> selViewTop;  // top line
};
