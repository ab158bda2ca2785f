// QXInteractCell: a row of the IM tab's lists: the picture with an unread badge on its corner,
// a title, an optional second line (last message, draft or description), the time and a
// phone number at the right. Fills itself from a conversation entry; the list fills it itself
// for rooms and search results. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "platform/foundation/dateformat.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/image.h"

namespace qx::ui { class Button; class ImageView; class Label; }
class QXButton;
class QXDialogueItem;
class QXLabel;

class QXInteractCell : public qx::ui::TableViewCell {
 public:
  QXInteractCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  ~QXInteractCell() override;
  const char* className() const override { return "QXInteractCell"; }

  /// Shows the entry: title, picture, last message or draft, badge and day text. The time
  /// label's visibility and the phone label stay as the list left them.
  void bindDialogueItem(const QXDialogueItem& item);
  /// Below 1 hides the badge (badgeValue keeps its last positive value); else shows n, or
  /// "99+" above 99, as a pill centred 3 points in from the picture's top right corner.
  void setBadgeValue(int n);
  /// Title alone, centred in a 65-point row.
  void setSingleCell();
  /// Title and second line.
  void setDoubleCell();
  /// The picture of `url` through the image cache, `placeholder` (a bundle image name) until
  /// it arrives or when it cannot be had. A later call wins over a download still under way.
  void loadHead(const std::string& url, const std::string& placeholder);

  std::shared_ptr<QXButton> headButton;
  std::shared_ptr<qx::ui::Label> titleLabel;
  std::shared_ptr<QXLabel> DescLabel;
  std::shared_ptr<qx::ui::Button> badgeView;
  std::shared_ptr<qx::ui::Label> timeLabel;
  std::shared_ptr<qx::ui::Label> phoneLabel;
  std::shared_ptr<qx::ui::ImageView> draftImgView;
  int badgeValue = 0;

  /// The day texts of every cell: the local zone and clock unless a test sets its own.
  static qx::DateFormatter& dateFormatter();

  static constexpr double kRowHeight = 65;

 private:
  QXImageSlot head_;
};
