// QXTrainListTableViewCell: one training class of a list as a card: its picture, or its title
// and description, then the state badge, the training time and the place. The row height
// rule walks the same steps as the layout, so a row is exactly as high as its card.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tableview.h"

struct TTrainItemList;
namespace qx::ui { class Button; class ImageView; class Label; }

class QXTrainListTableViewCell : public qx::ui::TableViewCell {
 public:
  QXTrainListTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXTrainListTableViewCell"; }

  /// Fills and lays out the card for the record (an empty record gives a text card).
  void setcellinfo(const TTrainItemList* item);
  /// The row height for the record at the screen width `width`: 238 for a picture card, the
  /// measured description plus 124 for a text card.
  static float GetCellHeight(const TTrainItemList* item, int width);
  static std::shared_ptr<qx::ui::Label> GetLabel(const qx::ui::Color& background, const qx::ui::Color& textColor,
                                                 int fontsize);

  /// A picture card: the address begins with "http".
  static bool HasPicture(const TTrainItemList& item);
  /// The description of a text card: "train_list_desc" with business, category, object, organizer.
  static std::string Description(const TTrainItemList& item);

  static constexpr double kMargin = 16;
  static constexpr double kPictureHeight = 144;

  std::shared_ptr<qx::ui::ImageView> trainBackgroundView, exhibitionImageView, trainCutLine;
  std::shared_ptr<qx::ui::Label> desTitleLabel, desLabel, titleLabel, trainDateLabel, addressLabel;
  std::shared_ptr<qx::ui::Button> stateButton;
};
