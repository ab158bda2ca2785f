// QXGroupMembersCell: a member or room row 55 points high: picture, name, and one of three
// right-hand parts (role label, action button, check box) chosen by setCellType.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXButton.h"
#include "iphone/Classes/Common/QXImageLoader.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/label.h"

class QXGroupMembersCell : public qx::ui::TableViewCell {
 public:
  QXGroupMembersCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXGroupMembersCell"; }

  /// 0 and 1 role label, 2 plain, 3 action button, 4 check box; above 4 changes nothing.
  void setCellType(int type);
  /// The head picture from `url` (placeholder until loaded or when it cannot be).
  void loadHead(const std::string& url, const std::string& placeholder);

  static constexpr double kRowHeight = 55;

  std::shared_ptr<QXButton> headButton;
  std::shared_ptr<QXButton> optionButton;
  std::shared_ptr<QXButton> markButton;
  std::shared_ptr<qx::ui::Label> titlelabel;
  std::shared_ptr<qx::ui::Label> accessoryLabel;

 private:
  QXImageSlot head_;
};
