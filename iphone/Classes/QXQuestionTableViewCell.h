// QXQuestionTableViewCell: one question, as a list row (avatar, name, category, date, text,
// picture, counts, solved mark, reward) or, with hideimage, as the detail header. The row
// height is a class operation so tables can answer before any cell exists. Main thread.
#pragma once
#include <memory>
#include <string>

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/Common/QXLabel.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

struct TQAItem;
class QXWebImage;

class QXQuestionTableViewCell : public qx::ui::TableViewCell {
 public:
  static constexpr const char* kReloadNotice = "reloadTableview";
  static constexpr double kPictureWidth = 220;
  static constexpr double kPictureHeight = 75;

  QXQuestionTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  ~QXQuestionTableViewCell() override;
  const char* className() const override { return "QXQuestionTableViewCell"; }

  bool hideimage() const { return hideimage_; }
  void setHideimage(bool hide) { hideimage_ = hide; setNeedsLayout(); }
  bool isUserSelf() const { return isUserSelf_; }
  void setIsUserSelf(bool self) { isUserSelf_ = self; }

  /// Fills the cell from a record the caller keeps. `webimage` (borrowed, may be null) is
  /// asked for the avatar; the thumbnail goes through the shared image loader.
  void setcellinfo(const TQAItem* item, QXWebImage* webimage, QXWebImage* shareimage);
  static float GetCellHeight(const TQAItem* item, QXWebImage* webimage, QXWebImage* shareimage,
                             int width, bool hideimage);
  /// A picture's laid-out size: at most 220 wide, 75 high once it has any height.
  static qx::ui::Size FitPicture(qx::ui::Size picture);
  /// A plain clear, left-aligned label in the system font of `size`.
  static std::shared_ptr<qx::ui::Label> GetLabel(const std::string& text, const qx::ui::Color& color,
                                                 double size);

  void layoutSubviews() override;

  std::shared_ptr<qx::ui::ImageView> LeftImageView;
  std::shared_ptr<qx::ui::Label> lbname;
  std::shared_ptr<QXLabel> lbqcategory;
  std::shared_ptr<qx::ui::Label> lbpubdate;
  std::shared_ptr<QXLabel> lbquestion;
  std::shared_ptr<qx::ui::Button> showImageView;
  std::shared_ptr<qx::ui::Label> lbpv;
  std::shared_ptr<qx::ui::Label> lbanswercount;
  std::shared_ptr<qx::ui::Label> lbsolve;
  std::shared_ptr<qx::ui::ImageView> valueImageView;
  std::shared_ptr<qx::ui::Label> lbvalue;
  double img_width = 0;
  double img_height = 0;

 private:
  void ShowThumbnail(const std::string& url);

  bool hideimage_ = false;
  bool isUserSelf_ = false;
  std::string thumbUrl_;  // the picture button's address: none lays out no picture
  QXImageSlot thumb_;
};
