// QXClassInfoCell: one courseware row of the course information view: its type icon, title
// and the "learned" mark, under a full-size button that carries the row's tap. The layout
// that an interface file once held is built here in code. Main thread.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class TCoursewareItem;

class QXClassInfoCell : public qx::ui::TableViewCell {
 public:
  explicit QXClassInfoCell(const std::string& reuseIdentifier = "");
  const char* className() const override { return "QXClassInfoCell"; }

  /// Shows the courseware's type icon, title and learned mark; null leaves the cell as it is.
  void setcellinfo(const TCoursewareItem* item);
  /// The icon of a MIME type: pages "txt_icon", "video/3mv" "video_icon", others "audio_icon".
  static const char* TypeIconName(const std::string& type);
  void layoutSubviews() override;

  static constexpr double kHeight = 60;

  std::shared_ptr<qx::ui::Label> className_;  // the courseware's title ("className")
  std::shared_ptr<qx::ui::ImageView> typeImage;
  std::shared_ptr<qx::ui::Label> isLearned;
  std::shared_ptr<qx::ui::Button> backgroundBtn;
};
