// QXMyFavoriteCell: one favourite: its title (up to three lines), its date as stored, and the
// course mark for a course. Main thread only.
#pragma once
#include <memory>

#include "platform/ui/controllers/tableview.h"

class TBrowserItem;
namespace qx::ui { class ImageView; class Label; }

class QXMyFavoriteCell : public qx::ui::TableViewCell {
 public:
  QXMyFavoriteCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXMyFavoriteCell"; }

  /// 8 + the title's height (at most 60) + 25; `width` is not used.
  static double GetCellHeight(const TBrowserItem* item, double width);
  void setcellinfo(const TBrowserItem* item);
  void layoutSubviews() override;

  std::shared_ptr<qx::ui::Label> lbltitle;
  std::shared_ptr<qx::ui::Label> lbltime;
  std::shared_ptr<qx::ui::ImageView> typeImageView;

  static constexpr double kTitleWidth = 300;
  static constexpr double kMaxTitleHeight = 60;
};
