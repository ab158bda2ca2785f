// QXTableViewCell.
#include "iphone/Classes/QXTableViewCell.h"

#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Builds a row from four replaceable subviews and places them by fixed offsets, with only the
// phone label and the description depending on the content width. The constructor creates the
// views; each setter calls replace to swap the subview and request layout, then stores the new
// pointer. A view may be set to null, so layout checks each one before use.
QXTableViewCell::QXTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
  titel_ = View::make<Label>();
  titel_->setFont(Font::systemFont(15));
  titel_->setTextAlignment(TextAlignment::Left);
  phone_ = View::make<Label>();
  phone_->setFont(Font::systemFont(15));
  phone_->setTextAlignment(TextAlignment::Center);
  desc_ = View::make<Label>();
  desc_->setFont(Font::systemFont(12));
  desc_->setTextAlignment(TextAlignment::Left);
  desc_->setTextColor(Color::rgb255(167, 167, 167, 1.0));
  leftImage_ = View::make<ImageView>();
  // Aspect fill lets a picture that is not square spill over its frame; clipping keeps it inside
  // the 50 by 50 box.
  leftImage_->setClipsToBounds(true);
  leftImage_->setContentMode(ContentMode::ScaleAspectFill);
  addSubview(titel_);
  addSubview(phone_);
  addSubview(desc_);
  addSubview(leftImage_);
  setSelectionStyle(TableViewCellSelectionStyle::Gray);
  setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
  if (Label* detail = detailTextLabel()) detail->setAdjustsFontSizeToFitWidth(true);
}

// Has to run before the caller overwrites its member, because `old` is needed to detach the
// outgoing view. The same pointer changes nothing, and a null `now` leaves the place empty.
void QXTableViewCell::replace(std::shared_ptr<View> old, std::shared_ptr<View> now) {
  if (old == now) return;
  if (old) old->removeFromSuperview();
  if (now) addSubview(now);
  setNeedsLayout();
}

void QXTableViewCell::setTitelLabel(std::shared_ptr<Label> l) { replace(titel_, l); titel_ = std::move(l); }
void QXTableViewCell::setPhoneLabel(std::shared_ptr<Label> l) { replace(phone_, l); phone_ = std::move(l); }
void QXTableViewCell::setDescLabel(std::shared_ptr<Label> l) { replace(desc_, l); desc_ = std::move(l); }
void QXTableViewCell::setLeftImageView(std::shared_ptr<ImageView> v) {
  replace(leftImage_, v);
  leftImage_ = std::move(v);
}

void QXTableViewCell::layoutSubviews() {
  TableViewCell::layoutSubviews();
  double w = contentView()->bounds().width();
  const double kImage = 50, kLeft = 12, kTop = 8, kTitleHeight = 25, kGap = 5;
  if (leftImage_) leftImage_->setFrame(Rect(kLeft, kTop, kImage, kImage));
  // The title starts at 12 + 50 + 5 = 67.
  double titleX = kLeft + kImage + kGap;
  if (titel_) {
    titel_->setFrame(Rect(titleX, kTop, 150, kTitleHeight));
    titel_->setTextAlignment(TextAlignment::Left);
  }
  // Pinned to the right edge: at a content width of 320 it runs from 170 to 320.
  if (phone_) phone_->setFrame(Rect(w - 150, kTop, 150, kTitleHeight));
  if (desc_) {
    // At a width of 320 this starts at x 64 and y 33 and is 320 - 67 - 10 = 243 wide.
    desc_->setFrame(Rect(titleX - 3, kTop + kTitleHeight, w - titleX - 10, 22));
    desc_->setTextAlignment(TextAlignment::Left);
  }
}
