// QXGuide: overlays are plain buttons so that a tap anywhere ends them; the push-loading page
// is the same overlay made opaque, whose only way out is its back button.
#include "iphone/Classes/QXGuide.h"

#include "platform/foundation/bundle.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/button.h"
#include "platform/ui/controllers/activityindicator.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

Window* g_guideWindow = nullptr;
Window* g_mainWindow = nullptr;

struct GuideSpec {
  const char* key;
  const char* picture;  // null: none
};

const GuideSpec kGuides[] = {
    {"MoivePlayer", "guide_movieplay@2x"}, {"Exam", "guide_exam@2x"},
    {"Search", "guide_search@2x"},         {"Comment", "guide_comment@2x"},
    {"Course", "guide_course@2x"},         {"Learn", "guide_learn@2x"},
    {"Person", nullptr},                   {"Push", nullptr},
};

bool ValidType(int type) { return type >= 0 && type <= QXGuide::kPush; }

// The push-loading page's bar and white page: touches end here instead of travelling up to
// the overlay button, whose tap would close the page without "PushLoadCancel".
class TouchStopView : public View {
 public:
  using View::View;
  void touchesBegan(const Touch&) override {}
  void touchesMoved(const Touch&) override {}
  void touchesEnded(const Touch&) override {}
  void touchesCancelled(const Touch&) override {}
};

void HandBack() {
  if (g_guideWindow) g_guideWindow->setWindowLevel(Window::kLevelNormal);
  if (g_mainWindow) g_mainWindow->makeKeyAndVisible();
}

}  // namespace

double QXGuide::OverlayWidth() { return Device::isPad() ? 1024 : 320; }
double QXGuide::OverlayHeight() { return Device::isPad() ? 768 : Screen::bounds().height(); }

void QXGuide::SetWindows(Window* guideWindow, Window* mainWindow) {
  g_guideWindow = guideWindow;
  g_mainWindow = mainWindow;
}

std::string QXGuide::NeedGuideViewToString(int type) {
  return ValidType(type) ? kGuides[type].key : "";
}

bool QXGuide::isFirstTimeToDisplay(int type) {
  if (!ValidType(type)) return false;
  return qx::UserDefaults::Standard().GetBool(kGuides[type].key, false);
}

void QXGuide::SetDisplayed(int type) {
  if (!ValidType(type)) return;
  qx::UserDefaults& d = qx::UserDefaults::Standard();
  d.SetBool(kGuides[type].key, true);
  d.Synchronize();
}

std::shared_ptr<Button> QXGuide::generateGuideView(int type) {
  double W = OverlayWidth(), H = OverlayHeight();
  int halfW = static_cast<int>(W) / 2;
  auto overlay = std::make_shared<Button>(Rect(0, 0, W, H), ButtonType::Custom);
  overlay->setBackgroundColor(Color::black());
  overlay->setAlpha(0.7);
  overlay->addTarget(nullptr, TouchUpInside, [](Control& sender) { dismissGuide(sender); });

  auto picture = std::make_shared<ImageView>();
  picture->setBackgroundColor(Color::clear());
  auto close = std::make_shared<ImageView>(Rect(280, 30, 29, 29));
  close->setImage(Image::fromFile(qx::Bundle::Main().PathForResource("guide_button@2x", "png")));
  overlay->addSubview(close);

  std::string path;
  if (ValidType(type) && kGuides[type].picture) {
    path = qx::Bundle::Main().PathForResource(kGuides[type].picture, "png");
  }
  switch (type) {
    case kMoviePlayer:
      picture->setTransform(AffineTransform::rotation(1.57));
      picture->setFrame(Rect(halfW - 50, H / 2 - 100, 101, 202));
      break;
    case kExam: picture->setFrame(Rect(80, H / 2 - 100, 153, 144)); break;
    case kSearch: picture->setFrame(Rect(80, H / 2 - 100, 173, 92)); break;
    case kComment: picture->setFrame(Rect(100, H / 2 - 100, 188, 183)); break;
    case kCourse: picture->setFrame(Rect(80, H / 2 - 50, 179, 104)); break;
    case kLearn: picture->setFrame(Rect(-3, 0, 234, 177)); break;
    case kPush: initPushLoadView(*overlay); break;
    default: break;
  }
  picture->setImage(path.empty() ? nullptr : Image::fromFile(path));
  overlay->addSubview(picture);
  SetDisplayed(type);
  return overlay;
}

void QXGuide::initPushLoadView(View& overlay) {
  double W = OverlayWidth(), H = OverlayHeight();
  bool seven = Device::systemVersionNumber() >= 7.0;
  auto bar = View::make<TouchStopView>(Rect(0, 0, W, seven ? 64 : 44));
  bar->setBackgroundColor(Color::rgb255(200, 20, 46));
  auto barImage = std::make_shared<ImageView>(bar->bounds());
  barImage->setImage(Image::named(seven ? "background" : "NaviBg"));
  bar->addSubview(barImage);

  // The title and the back button sit in the bar's lower 44 points, as a navigation item's do.
  double itemsTop = bar->frame().height() - 44;
  auto title = std::make_shared<Label>(Rect((W - 200) / 2, itemsTop, 200, 44));
  title->setTextAlignment(TextAlignment::Center);
  title->setBackgroundColor(Color::clear());
  title->setTextColor(Color::whiteColor());
  title->setFont(Font::boldSystemFont(20));
  title->setText(qx::LocalizedString("lastpush"));
  bar->addSubview(title);

  auto back = std::make_shared<Button>(Rect(0, itemsTop, 40, 44), ButtonType::Custom);
  back->setImageEdgeInsets(seven ? EdgeInsets(0, -20, 0, 0) : EdgeInsets());
  back->setImage(Image::named("back"), StateNormal);
  back->setTag(kBackButtonTag);
  back->addTarget(nullptr, TouchUpInside, [](Control& sender) { gotoBack(sender); });
  bar->addSubview(back);

  auto page = View::make<TouchStopView>(Rect(0, 64, W, H - 64));
  page->setBackgroundColor(Color::whiteColor());
  overlay.setAlpha(1.0);
  auto indicator = View::make<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
  indicator->setUserInteractionEnabled(false);  // a tap on it lands on the page below
  indicator->setCenter(overlay.bounds().center());
  indicator->startAnimating();
  overlay.addSubview(bar);
  overlay.addSubview(page);
  overlay.addSubview(indicator);
}

void QXGuide::dismissGuide(View& overlay) {
  overlay.removeFromSuperview();
  HandBack();
  qx::NotificationCenter::Default().Post(kGuideDismiss);
}

void QXGuide::gotoBack(View& backButton) {
  // The button sits in the bar, the bar in the overlay: the whole page goes, not only the bar
  // (the white page and the spinner would stay over the screen), and nothing around it.
  View* bar = backButton.superview();
  View* overlay = bar && bar->superview() ? bar->superview() : bar;
  if (overlay) overlay->removeFromSuperview();
  HandBack();
  qx::NotificationCenter::Default().Post(kGuideDismiss);
  qx::NotificationCenter::Default().Post(kPushLoadCancel);
}
