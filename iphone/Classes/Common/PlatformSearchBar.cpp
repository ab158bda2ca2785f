// PlatformSearchBar: the view tree follows the platform's, because screens restyle the bar by
// finding its views by position and class name; the bar lays out only the views it made, so
// views a screen inserts keep the frames it gives them.
#include "iphone/Classes/Common/PlatformSearchBar.h"

#include <algorithm>

#include "platform/foundation/bundle.h"
#include "platform/ui/button.h"
#include "platform/ui/screen.h"

using namespace qx::ui;

namespace {

// Assembles a search bar from a background view, a text field and an optional cancel button, and
// turns the field's editing into calls on one borrowed delegate. The field itself stores the text
// and the placeholder, so the bar has no copy to keep in step. Style and tint meet in
// paintBackground(), and adding or removing the cancel button only requests a layout, after which
// layoutSubviews() works out the frames. Callbacks capture the bar as a raw pointer, so each
// target added must be removed before the bar or the button goes.
class SearchBarBackground : public View {
 public:
  using View::View;
  const char* className() const override { return PlatformSearchBar::kBackgroundClassName; }
};

constexpr double kMargin = 8;

}  // namespace

bool PlatformSearchBar::offersBarTintColor() { return Device::systemVersionNumber() >= 7.0; }

PlatformSearchBar::PlatformSearchBar(const Rect& frame) : View(frame) {
  Rect all(0, 0, frame.width(), frame.height());
  View* host = this;
  // host decides the parent for the rest of the constructor: the container from 7.0 on, the bar
  // itself before.
  if (Device::systemVersionNumber() >= 7.0) {
    container_ = View::make<View>(all);
    container_->setBackgroundColor(Color::clear());
    container_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(container_);
    host = container_.get();
  }
  background_ = View::make<SearchBarBackground>(all);
  background_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  host->addSubview(background_);
  field_ = View::make<TextField>();
  field_->setBorderStyle(TextBorderStyle::RoundedRect);
  field_->setBackgroundColor(Color::whiteColor());
  field_->setCornerRadius(5);
  field_->setFont(Font::systemFont(14));
  field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
  field_->setReturnKeyType(ReturnKeyType::Search);
  field_->setDelegate(this);
  // The delegate is looked up when the event fires, so it may be set or changed after
  // construction.
  field_->addTarget(this, EditingChanged, [this](Control&) {
    if (delegate_) delegate_->searchBarTextDidChange(*this, field_->text());
  });
  host->addSubview(field_);
  paintBackground();
  setNeedsLayout();
}

PlatformSearchBar::~PlatformSearchBar() {
  // The field and button may outlive us in someone else's hands: they must not call back.
  field_->setDelegate(nullptr);
  field_->removeTarget(this);
  if (cancel_) cancel_->removeTarget(this);
}

const std::string& PlatformSearchBar::text() const { return field_->text(); }
void PlatformSearchBar::setText(const std::string& utf8) { field_->setText(utf8); }
const std::string& PlatformSearchBar::placeholder() const { return field_->placeholder(); }
void PlatformSearchBar::setPlaceholder(const std::string& utf8) { field_->setPlaceholder(utf8); }

void PlatformSearchBar::setBarStyle(SearchBarStyle s) {
  style_ = s;
  paintBackground();
}

// Before 7.0 the call leaves barTint_ empty, so the style's colour stays in force.
void PlatformSearchBar::setBarTintColor(const Color& c) {
  if (!offersBarTintColor()) return;
  barTint_ = c;
  paintBackground();
}

// A tint outranks the style: with a tint set, a later setBarStyle() repaints in the same tint.
void PlatformSearchBar::paintBackground() {
  Color c = style_ == SearchBarStyle::Black ? Color::rgb255(0, 0, 0) : Color::rgb255(201, 201, 206);
  if (barTint_) c = *barTint_;
  background_->setBackgroundColor(c);
}

View* PlatformSearchBar::contentView() { return container_ ? container_.get() : this; }

void PlatformSearchBar::setShowsCancelButton(bool show, bool animated) {
  (void)animated;
  // Without this check a second show would add another button, and a hide with none shown would go
  // through a null cancel_.
  if (show == showsCancelButton()) return;
  if (show) {
    cancel_ = View::make<Button>(Rect(), ButtonType::System);
    // The system's bar speaks the application's language (its strings table's "cancel").
    cancel_->setTitle(qx::Bundle::Main().LocalizedString("cancel", "Cancel"));
    cancel_->setTitleColor(Color::rgb255(0, 122, 255));
    cancel_->addTarget(this, TouchUpInside, [this](Control&) { cancelTapped(); });
    contentView()->addSubview(cancel_);
  } else {
    // Others may hold the button through cancelButton(), so its link to the bar is cut before it
    // is dropped.
    cancel_->removeTarget(this);
    cancel_->removeFromSuperview();
    cancel_.reset();
  }
  setNeedsLayout();
}

void PlatformSearchBar::cancelTapped() {
  if (delegate_) delegate_->searchBarCancelButtonClicked(*this);
}

bool PlatformSearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool PlatformSearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }

// The height asked for is ignored: (320, 100) gives (320, 44), and a width of 0 or less becomes
// the screen's.
Size PlatformSearchBar::sizeThatFits(Size size) const {
  return Size(size.width > 0 ? size.width : Screen::bounds().width(), kHeight);
}

void PlatformSearchBar::layoutSubviews() {
  Rect b = bounds();
  double right = b.width() - kMargin;
  if (cancel_) {
    cancel_->setFrame(Rect(b.width() - kCancelWidth, 0, kCancelWidth, b.height()));
    right = b.width() - kCancelWidth;
  }
  // In a bar 320 by 44 the field is 304 wide at y 8, or 244 with the cancel button (260 - 8 - 8
  // would count the margin twice, so it is 252). The max stops a very narrow bar from giving a
  // negative width.
  field_->setFrame(Rect(kMargin, (b.height() - kFieldHeight) / 2, std::max(0.0, right - kMargin),
                        kFieldHeight));
}

bool PlatformSearchBar::textFieldShouldBeginEditing(TextField&) {
  return !delegate_ || delegate_->searchBarShouldBeginEditing(*this);
}

void PlatformSearchBar::textFieldDidBeginEditing(TextField&) {
  if (delegate_) delegate_->searchBarTextDidBeginEditing(*this);
}

void PlatformSearchBar::textFieldDidEndEditing(TextField&) {
  if (delegate_) delegate_->searchBarTextDidEndEditing(*this);
}

// Return is only reported: the bar neither drops the keyboard nor clears the text, so the delegate
// decides both.
bool PlatformSearchBar::textFieldShouldReturn(TextField&) {
  if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
  return false;
}
