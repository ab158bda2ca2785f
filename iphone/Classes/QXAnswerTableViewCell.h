// QXAnswerTableViewCell: one answer on a white card: avatar, name, date, like button and
// count, text, optional picture and the set-best button. The owner fills it, hooks the
// actions and sets its height. Main thread.
#pragma once
#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/controllers/tableview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

class QXAnswerTableViewCell : public qx::ui::TableViewCell {
 public:
  QXAnswerTableViewCell(qx::ui::TableViewCellStyle style = qx::ui::TableViewCellStyle::Subtitle,
                        const std::string& reuseIdentifier = "");
  const char* className() const override { return "QXAnswerTableViewCell"; }

  /// Liked: disabled, showing the liked image; else enabled, liked image only while pressed.
  void setBtnLikeHighlighted(bool liked);
  /// The answer text's measuring width: 954 on a tablet, else 250.
  static double TextWidth();

  void layoutSubviews() override;

  std::shared_ptr<qx::ui::View> bg;
  std::shared_ptr<qx::ui::ImageView> LeftImageView;
  std::shared_ptr<qx::ui::Label> lbname;
  std::shared_ptr<qx::ui::Label> lbpubdate;
  std::shared_ptr<qx::ui::Button> btnLike;
  std::shared_ptr<qx::ui::Label> lblike;
  std::shared_ptr<qx::ui::Label> lbanswer;
  std::shared_ptr<qx::ui::Button> showImageView;
  std::shared_ptr<qx::ui::Button> btnSetBest;
  std::shared_ptr<qx::ui::View> separetor2;
  double img_width = 0;
  double img_height = 0;
};

/// A section title: an icon and a caption on a patterned strip.
class CellAnswerTitleCell : public qx::ui::TableViewCell {
 public:
  CellAnswerTitleCell(qx::ui::TableViewCellStyle style, const std::string& reuseIdentifier);
  const char* className() const override { return "CellAnswerTitleCell"; }
  /// The strip's own icon, not the standard cell image view.
  qx::ui::ImageView* imageView() const { return icon_.get(); }
  qx::ui::Label* label() const { return label_.get(); }

 private:
  std::shared_ptr<qx::ui::ImageView> strip_;
  std::shared_ptr<qx::ui::ImageView> icon_;
  std::shared_ptr<qx::ui::Label> label_;
};

class AKButton;

class AKButtonDelegate {
 public:
  virtual ~AKButtonDelegate() = default;
  /// Optional: the button asks whether the delegate answers before calling.
  virtual bool respondsToDidSelectButtonControl() const { return true; }
  virtual void didSelectButtonControl(AKButton& button, const qx::ui::Touch& event) {
    (void)button;
    (void)event;
  }
};

/// The expandable answer button: caption and an arrow turned a quarter while open. It never
/// changes isOpen itself; after a touch it shows what the delegate left.
class AKButton : public qx::ui::View {
 public:
  static constexpr double kTurnDuration = 0.1;

  explicit AKButton(const qx::ui::Rect& frame);
  const char* className() const override { return "AKButton"; }
  std::string displayText() const override;

  void setAKButtonStatus(bool open);
  bool isOpen() const { return isOpen_; }
  void setIsOpen(bool open) { isOpen_ = open; }
  AKButtonDelegate* delegate() const { return delegate_; }
  void setDelegate(AKButtonDelegate* d) { delegate_ = d; }

  qx::ui::ImageView* bg() const { return bg_.get(); }
  qx::ui::ImageView* arrows() const { return arrows_.get(); }

  void touchesBegan(const qx::ui::Touch& t) override;
  void touchesEnded(const qx::ui::Touch& t) override;
  void touchesCancelled(const qx::ui::Touch& t) override;

 private:
  void TurnArrow();

  std::shared_ptr<qx::ui::ImageView> bg_;
  std::shared_ptr<qx::ui::Label> caption_;
  std::shared_ptr<qx::ui::ImageView> arrows_;
  bool isOpen_ = false;
  AKButtonDelegate* delegate_ = nullptr;
};
