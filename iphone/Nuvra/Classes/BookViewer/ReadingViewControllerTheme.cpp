// ReadingViewController: the four page themes and the brightness, kept in the user defaults
// and handed to the kit each time a book opens and each time the reader changes them. Every
// record starts empty, so only the night theme ever carries a text colour.
#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/controllers/alertview.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/widgets/slider.h"

using namespace qx::ui;

namespace {

// Turns a theme number and a brightness degree into kit settings and redraws the book after a
// change. initThemeBgView builds the panel once, shows it and calls initDefaultTheme, which reads
// the saved values. With a panel present the saved theme is applied by pressing its swatch, so
// parchmentButtonTriger does the work; without one the record is filled and handed over directly.
// Swatches and slider save each change at once, so the next book opens with it.
constexpr double kPanelHeight = 504;
// Indexed by tag - 1. A swatch's tag is also saved and used as the theme number, so this order has
// to follow the theme constants.
const char* const kSwatches[] = {"BookView_BackgroundColor_White.png",
                                 "BookView_BackgroundColor_Parchment.png",
                                 "BookView_BackgroundColor_Green.png",
                                 "BookView_BackgroundColor_Black.png"};

// Sets just the fields its theme needs and clears none, so the caller must pass a fresh record
// with night mode off.
void FillTheme(NuvraKitViewBackground& record, int theme) {
  switch (theme) {
    case ReadingViewController::kThemeWhite:
      record.bacgroundColor = Color::whiteColor();
      break;
    case ReadingViewController::kThemeGreen:
      record.bacgroundColor = Color::rgb255(201, 218, 178);
      break;
    case ReadingViewController::kThemeNight:
      record.isNightMode = true;
      record.bacgroundColor = Color::rgb255(77, 77, 77);
      record.textColor = Color::rgb255(128, 128, 128);
      break;
    default:  // parchment, and any value outside the four
      record.bacgroundImage = Image::named("BookView_Parchment.png");
      break;
  }
}

}  // namespace

void ReadingViewController::initThemeBgView() {
  // Panel and outer button are created together at the first opening and merely hidden afterwards,
  // so one null test covers both.
  if (!themeBgView_) {
    const double h = kPanelHeight;
    const bool landscape = IsLandscape(interfaceOrientation());
    themeBgView_ = View::make<View>(landscape ? Rect(178, -228, 568, h) : Rect(0, 0, 568, h));
    themeBgView_->setBackgroundColor(Color::clear());
    auto closer = std::make_shared<Button>(Rect(0, 0, 568, h));
    closer->setBackgroundColor(Color::clear());
    closer->addAction(TouchUpInside, [this](Control&) { toogleThemBgViewButton(); });
    // Added first, the closer lies behind the slider and the swatches: a touch that misses them
    // closes the panel.
    themeBgView_->addSubview(closer);
    auto picture = View::make<ImageView>(Rect(0, h - 285, 320, 200));
    picture->setImage(Image::named("themebg.png"));
    // The picture is drawn above the closer, so it must let touches through to it.
    picture->setUserInteractionEnabled(false);
    themeBgView_->addSubview(picture);
    auto degree = std::make_shared<Slider>(Rect(100, h - 254, 160, 12));
    degree->setMinimumValue(0);
    degree->setMaximumValue(1);
    // A starting value; initDefaultTheme replaces it with the saved degree before this method
    // returns.
    degree->setValue(1);
    degree->addAction(ValueChanged, [this](Control& c) { themeDegreeChange(static_cast<Slider&>(c)); });
    ImagePtr thumb = Image::named("BookView_SliderThumbImage.png");
    degree->setThumbImage(thumb, StateNormal);
    degree->setThumbImage(thumb, StateHighlighted);
    degree->setMinimumTrackTintColor(Color::rgba(0.91, 0.48, 0.14));
    degree->setMaximumTrackTintColor(Color::rgba(0.90, 0.85, 0.81));
    themeBgView_->addSubview(degree);
    for (int tag = 1; tag <= 4; ++tag) {
      // The swatches stand 64 apart, with left edges at 62, 126, 190 and 254 for tags 1 to 4.
      auto b = std::make_shared<Button>(Rect(62 + 64 * (tag - 1), h - 212, 41, 41));
      b->setTag(tag);
      if (ImagePtr swatch = Image::named(kSwatches[tag - 1])) b->setBackgroundColor(Color::pattern(swatch));
      b->setBackgroundImage(Image::named("BookView_ColorCheckMark.png"), StateSelected);
      b->addAction(TouchUpInside, [this](Control& c) { parchmentButtonTriger(static_cast<Button&>(c)); });
      themeBgView_->addSubview(b);
    }
    view()->addSubview(themeBgView_);
    themeBgViewButton_ = std::make_shared<Button>(Rect(0, 0, 568, h));
    themeBgViewButton_->setBackgroundColor(Color::clear());
    themeBgViewButton_->addAction(TouchUpInside, [this](Control&) { toogleThemBgViewButton(); });
    view()->addSubview(themeBgViewButton_);
  }
  // The outer button is raised before the panel, so it lies beneath it and catches touches that
  // fall outside the panel's frame.
  view()->bringSubviewToFront(themeBgViewButton_.get());
  themeBgViewButton_->setHidden(false);
  view()->bringSubviewToFront(themeBgView_.get());
  themeBgView_->setHidden(false);
  // Called on every opening, so the slider and the tick match the saved values each time.
  initDefaultTheme();
}

void ReadingViewController::toogleThemBgViewButton() {
  if (!themeBgView_) return;
  view()->sendSubviewToBack(themeBgView_.get());
  themeBgView_->setHidden(true);
  view()->sendSubviewToBack(themeBgViewButton_.get());
  themeBgViewButton_->setHidden(true);
}

// Without saved values the degree is 1 and the theme is parchment.
void ReadingViewController::initDefaultTheme() {
  qx::UserDefaults& defaults = qx::UserDefaults::Standard();
  const float degree = static_cast<float>(defaults.GetDouble(kDegreeKey, 1.0));
  const int theme = static_cast<int>(defaults.GetInt(kThemeKey, kThemeParchment));
  if (themeBgView_) {
    // A copy: pressing a button may change the panel's children.
    const std::vector<ViewPtr> children = themeBgView_->subviews();
    for (const ViewPtr& v : children) {
      if (auto* s = dynamic_cast<Slider*>(v.get())) {
        NuvraKitSetting::setViewDegree(degree);
        s->setValue(degree);
      } else if (auto* b = dynamic_cast<Button*>(v.get()); b && b->tag() > 0 && b->tag() == theme) {
        // Acts as a real press: parchmentButtonTriger ticks the swatch, saves the theme again,
        // sets the background and redraws. The slider was added before the swatches, so the degree
        // is already set when that redraw happens.
        b->sendActions(TouchUpInside);
      }
    }
    return;
  }
  // No panel exists yet, so the same settings are made without a button, and nothing is written
  // back to the defaults.
  NuvraKitViewBackground record;
  record.textColor.reset();
  record.isNightMode = false;
  FillTheme(record, theme);
  NuvraKitSetting::setBackground(record);
  NuvraKitSetting::setViewDegree(degree);
  updateBookView();
}

// The swatches work as a radio group: all are cleared before the pressed one is ticked. A button
// without a positive tag saves nothing and hands the kit a record with no theme filled in.
void ReadingViewController::parchmentButtonTriger(Button& button) {
  NuvraKitViewBackground record;
  record.isNightMode = false;
  if (themeBgView_) {
    for (const ViewPtr& v : themeBgView_->subviews())
      if (auto* b = dynamic_cast<Button*>(v.get())) b->setSelected(false);
  }
  if (button.tag() > 0) {
    button.setSelected(true);
    qx::UserDefaults::Standard().SetInt(kThemeKey, button.tag());
    qx::UserDefaults::Standard().Synchronize();
    FillTheme(record, button.tag());
  }
  NuvraKitSetting::setBackground(record);
  updateBookView();
}

// Runs for every value change, so the page follows the thumb during a drag and the last value is
// already saved when it ends.
void ReadingViewController::themeDegreeChange(Slider& slider) {
  const float degree = slider.value();
  NuvraKitSetting::setViewDegree(degree);
  qx::UserDefaults::Standard().SetDouble(kDegreeKey, degree);
  qx::UserDefaults::Standard().Synchronize();
  updateBookView();
}
