// KVShelfEditBar: the shelf screens' shared edit bar.
#include "iphone/Nuvra/Classes/LocalBookStore/KVShelfEditBar.h"

#include "iphone/Nuvra/Classes/Base/KVTheme.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace kvshelf {

namespace {
constexpr double kSlideSeconds = 0.3;
}  // namespace

double WindowHeight(ViewController& screen) {
  // isViewLoaded is asked first so that measuring does not touch the view of a screen that has not
  // loaded it.
  if (screen.isViewLoaded() && screen.view()->window()) return screen.view()->window()->bounds().size.height;
  return kvtheme::MainWindowHeight();
}

std::shared_ptr<View> MakeEditBar(double windowHeight) {
  auto bar = View::make<View>(Rect(0, windowHeight, 320, 44));
  bar->setBackgroundColor(Color::rgb255(246, 246, 246));
  auto line = View::make<View>(Rect(0, 0, 320, 1));
  line->setBackgroundColor(Color::rgb255(170, 170, 170));
  bar->addSubview(line);
  return bar;
}

std::shared_ptr<Button> MakeDeleteButton(const Rect& frame) {
  auto b = View::make<Button>(frame);
  b->setBackgroundImage(kvtheme::Image("pre_button_red_big.png"));
  b->setTitle("删除");
  b->setTitleColor(Color::whiteColor());
  return b;
}

void SlideEditBar(const std::shared_ptr<View>& bar, double windowHeight, bool show) {
  Rect f = bar->frame();
  // The two offsets differ by 44, the bar's own height, so hiding moves it down by exactly itself.
  // In a 568-point window it sits at 463 when shown and at 507 when hidden.
  f.origin.y = windowHeight - (show ? 105 : 61);
  // The block copies the shared pointer, which keeps the bar alive for as long as the animation
  // holds the block.
  View::animate(kSlideSeconds, [bar, f] { bar->setFrame(f); });
}

}  // namespace kvshelf
