// CustomBGAlert: the alert rebuilds its content when shown, so the spinner and the label are
// added again there rather than once in the constructor.
#include "iphone/Classes/Common/CustomBGAlert.h"

#include "iphone/Classes/Common/QXIndicators.h"
#include "iphone/Classes/Common/tool.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"

using namespace qx::ui;

// Shows a waiting alert from parts that are made once and kept by the object. The constructor
// makes the spinner, label and background, buildContent adds them to the alert, and show fills in
// the picture and starts the spinner. The alert is its own delegate, so willPresentAlertView is
// where the final frames are set.
CustomBGAlert::CustomBGAlert() : AlertView("", "") {
  setDelegate(this);
  spinner_ = QXMakeSpinner(QXSpinnerStyle::WhiteLarge, Rect(0, 0, 37, 37));
  spinner_->setHidden(false);
  label_ = View::make<Label>();
  label_->setText(qx::LocalizedString("loading"));
  label_->setBackgroundColor(Color::clear());
  label_->setTextColor(Color::whiteColor());
  label_->setFont(Font::systemFont(14));
  background_ = View::make<ImageView>();
  indicatorView_ = spinner_.get();
  titleLabel_ = label_.get();
}

void CustomBGAlert::buildContent() {
  AlertView::buildContent();
  setBackgroundColor(Color::clear());
  background_->setFrame(bounds());
  background_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
  // Goes in first so that it lies behind the spinner and the label.
  addSubview(background_);
  addSubview(spinner_);
  addSubview(label_);
}

void CustomBGAlert::show() {
  AlertView::show();
  ImagePtr hint = Image::named("textHintBG.png");
  // Each image view directly on the alert gets the picture, not only background_.
  for (const auto& sub : subviews())
    if (auto* iv = dynamic_cast<ImageView*>(sub.get())) iv->setImage(hint);
  QXStartSpinner(spinner_.get());
}

void CustomBGAlert::willPresentAlertView(AlertView& alert) {
  (void)alert;
  setBGAlertViewX(110, 200, 100, 100);
}

void CustomBGAlert::setBGAlertViewX(int x, int y, int width, int height) {
  (void)x;
  (void)y;
  int screenWidth = static_cast<int>(tool::screenWidth());
  int screenHeight = static_cast<int>(tool::screenHeight());
  // Integer division keeps whole points: 100x100 on a 320x480 screen lands at x = 220 / 2 = 110
  // and y = 380 / 3 = 126.
  setFrame(Rect((screenWidth - width) / 2, (screenHeight - height) / 3, width, height));
  setAlpha(0.6);
  background_->setFrame(Rect(0, 0, width, height));
  // Spinner and label are centred across, 20 points above and below the middle: at 100x100 they
  // start at (35, 15) and (20, 40).
  spinner_->setFrame(Rect(width / 2 - 30 / 2, height / 2 - 30 / 2 - 20, 30, 30));
  label_->setFrame(Rect(width / 2 - 60 / 2, height / 2 - 60 / 2 + 20, 60, 60));
}
