// QXClassTableViewCell: the card row of a course or courseware: title, mark button, the
// description, an optional picture, the counters line and, for a courseware, a series bar.
// GetCellHeight answers the row height before any cell exists, by the same steps the layout
// takes. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class TBrowserItem;
class QXWebImage;

class QXClassTableViewCell : public qx::ui::TableViewCell {
 public:
  QXClassTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXClassTableViewCell"; }

  /// Fills every field the cell shows from the record (the fetcher is not used).
  void setcellinfo(const TBrowserItem* item, QXWebImage* webimage);
  /// The row height of the record; equals the laid-out card's needs (LaidOutHeight).
  static double GetCellHeight(const TBrowserItem* item, QXWebImage* webimage, double width);
  void layoutSubviews() override;
  /// After layout: the bottom of the card plus its margin, or of the series bar.
  double LaidOutHeight() const { return laidOutHeight_; }

  bool isShowMark() const { return isShowMark_; }
  void setIsShowMark(bool on) { isShowMark_ = on; }

  /// The mark id of a "markid" text: a whole number, 0 for anything else.
  static int MarkId(const char* text);
  /// The mark title as the button shows it: its first character when it has two or more.
  static std::string MarkText(const char* title);
  /// Whether a record shows a picture: "course" and "news" records with an image address.
  static bool HasPicture(const TBrowserItem& item);
  /// The description's height in the cell's font, wrapped within 290 points, at most 60.
  static double DescriptionHeight(const std::string& text);

  static constexpr double kDescriptionFont = 14;
  static constexpr double kDescriptionWidth = 290;
  static constexpr double kDescriptionMax = 60;
  static constexpr double kPictureHeight = 216;
  static constexpr double kSeriesHeight = 47.5;

  std::shared_ptr<qx::ui::Button> seriesView;
  std::shared_ptr<qx::ui::Button> subtitleView;  // the card
  std::shared_ptr<QXLabel> lbltitle;
  std::shared_ptr<qx::ui::Button> btnproject;  // the mark
  std::shared_ptr<qx::ui::ImageView> showImageView;
  std::shared_ptr<QXLabel> lbsubtitle;
  std::shared_ptr<QXLabel> lbseries;
  std::shared_ptr<qx::ui::ImageView> pointImageView;
  std::shared_ptr<qx::ui::ImageView> viewImageView;
  std::shared_ptr<qx::ui::ImageView> likeImageView;
  std::shared_ptr<qx::ui::Label> lblplay;
  std::shared_ptr<qx::ui::Label> lbllike;
  std::shared_ptr<qx::ui::Label> lbltime;

 private:
  void ShowMarkPicture(const qx::ui::ImagePtr& image);

  bool isShowMark_ = false;
  bool hasPicture_ = false;
  double laidOutHeight_ = 0;
  QXImageSlot markPicture_;
};

/// Cuts UTF-8 text to its first `count` characters.
std::string QXFirstCharacters(const std::string& text, size_t count);
