// QXTrainContentTableViewCell: one wrapping text of a class's detail on a white card.
// QXTrainTableCell: the arrangement card of the detail's last row: a grid of the courses (or,
// for an ended class, of their results), an ended class's attendance record, and a button
// that signs the user up or opens the class evaluation. Main thread only.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/controllers/tableview.h"
#include "platform/ui/label.h"
#include "platform/ui/widgets/labelgrid.h"

class QXTrainContenthandler;
namespace qx::ui { class Button; class ImageView; }

/// A label whose lines stand `lineSpacing` points apart beyond the font's own line height.
class QXSpacedLabel : public qx::ui::Label {
 public:
  const char* className() const override { return "QXSpacedLabel"; }
  double lineSpacing = 0;
  qx::ui::Size sizeThatFits(qx::ui::Size size) const override;
  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;
};

class QXTrainContentTableViewCell : public qx::ui::TableViewCell {
 public:
  QXTrainContentTableViewCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXTrainContentTableViewCell"; }

  /// Lays the row out for one text.
  void setcellTitle(const std::string& text);
  /// The row height of a text; always measured at the inner width, `width` is not used.
  static float GetCellHeight(const std::string& text, int width);
  static std::shared_ptr<qx::ui::Label> GetLabel(const qx::ui::Color& background, const qx::ui::Color& textColor,
                                                 int fontsize);

  /// Screen width: 320 on a phone, 1024 on a tablet; the card stands 16 points in.
  static double ScreenWidth();
  /// The labels' width inside the card.
  static double InnerWidth() { return ScreenWidth() - 48; }

  std::shared_ptr<qx::ui::Label> titleLabel;
  std::shared_ptr<QXSpacedLabel> titleContentLabel;
  std::shared_ptr<qx::ui::ImageView> cutOffLine;
  std::shared_ptr<qx::ui::View> trainContentBackgroundView;
  std::shared_ptr<qx::ui::Button> signUpBtn;
};

class QXTrainTableCell : public QXTrainContentTableViewCell, public qx::ui::LabelGridDelegate {
 public:
  QXTrainTableCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "QXTrainTableCell"; }

  /// Rebuilds the card from the handler (borrowed: the detail screen owns it) for the class
  /// state flag and the application's audit code.
  void setcellinfo(const std::shared_ptr<QXTrainContenthandler>& handler, const std::string& state,
                   const std::string& audit);
  float getCellHeight(const QXTrainContenthandler* handler) const;
  /// A tappable grid row opens its course; row 0 is the header.
  void didClickLabelAtIndex(qx::ui::LabelGrid& grid, int row) override;
  /// Offline: the no-network notice and nothing more. Else the sign-up confirmation for a class
  /// not applied for, or the class evaluation.
  void btnClick();
  qx::ui::ViewController* viewController() const;

  std::string trainTitle;
  /// The class the sign-up is for: the screen's, known before any detail reply.
  std::string trainID;
  std::string trainstate;
  std::shared_ptr<qx::ui::LabelGrid> matrix;
  std::shared_ptr<qx::ui::ImageView> formSeparator;

 private:
  std::weak_ptr<QXTrainContenthandler> handler_;
};
