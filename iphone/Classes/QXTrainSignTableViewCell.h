// QXTrainSignTableViewCell: one sign-in of the sign-in list, 67 points high: its title, its
// time (or, once signed, the time of signing) and the "已签" badge of a signed row.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tableview.h"

class TTrainSignInItem;
namespace qx::ui { class Button; class ImageView; class Label; }

class QXTrainSignTableViewCell : public qx::ui::TableViewCell {
 public:
  QXTrainSignTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXTrainSignTableViewCell"; }

  /// Fills the row; null leaves it as it is.
  void setCellInfo(const TTrainSignInItem* item);
  static std::shared_ptr<qx::ui::Label> GetLabel(const qx::ui::Color& background, const qx::ui::Color& textColor,
                                                 int fontsize);

  static constexpr double kHeight = 67;

  std::shared_ptr<qx::ui::Label> titleLab, dateLab;
  std::shared_ptr<qx::ui::Button> stateBtn;
  std::shared_ptr<qx::ui::ImageView> separatorLine;
};
