// QXShakeCurtains: each curtain moves in whole points, so its end position is reached by
// stepping one point at a time from where it is; that keeps a curtain that was left a
// fraction off still landing on a whole line.
#include "iphone/Classes/QXShakeCurtains.h"

#include "iphone/Classes/Common/tool.h"
#include "iphone/Classes/QXAppShell.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/screen.h"
#include "platform/ui/view.h"
#include "platform/ui/window.h"

using namespace qx::ui;

namespace {

// Builds two half-height views outside the screen's edges, adds them to the window and animates
// them to the middle and back. Each curtain has a flag that its arrival clears; Close calls its
// callback when an arrival finds both flags cleared, and Open sets both again before anything
// moves. Completions hold a weak pointer to alive_, which tells them whether the object still
// exists.
Window* HostWindow() {
  if (QXAppShell* app = QXAppShell::Shared())
    if (app->window) return app->window.get();
  return tool::mainWindow();
}

std::shared_ptr<View> MakeCurtain(const Rect& frame, const Color& colour, const char* image, double imageY) {
  auto curtain = View::make<View>(frame);
  curtain->setBackgroundColor(colour);
  // (W - 125) / 2 halved as whole numbers: 97 on a phone, 449 on a pad.
  const double x = static_cast<int>(QXShakeCurtains::Width() - QXShakeCurtains::kImageWidth) / 2;
  auto picture = View::make<ImageView>(Rect(x, imageY, QXShakeCurtains::kImageWidth, QXShakeCurtains::kImageHeight));
  picture->setBackgroundColor(Color::clear());
  picture->setImage(Image::named(image));
  curtain->addSubview(picture);
  return curtain;
}

// `down` must match the direction to the target, otherwise the loop does not run and the view
// stays put. It stops when less than a point is left: from -284 to 0 it takes 284 steps.
void MoveTo(View& v, double target, bool down) {
  Rect f = v.frame();
  if (down) {
    while (f.origin.y <= target - 1) f.origin.y += 1;
  } else {
    while (f.origin.y >= target + 1) f.origin.y -= 1;
  }
  v.setFrame(f);
}

}  // namespace

double QXShakeCurtains::Width() { return tool::screenWidth(); }
double QXShakeCurtains::Height() { return tool::screenHeight(); }

QXShakeCurtains::QXShakeCurtains(const Color& colour) {
  const double w = Width(), h = Height();
  // The pictures meet at the middle: with h = 568 the upper one starts at 184 in its 284-point
  // curtain and ends at the lower edge, while the lower one starts at 0.
  m_pImgUp = MakeCurtain(Rect(0, -h / 2, w, h / 2), colour, "shakeup", h / 2 - kImageHeight);
  m_pImgDown = MakeCurtain(Rect(0, h, w, h / 2), colour, "shakedown", 0);
  // Without a window the curtains still exist and can be moved, but are not shown.
  if (Window* window = HostWindow()) {
    window->addSubview(m_pImgUp);
    window->addSubview(m_pImgDown);
  }
}

QXShakeCurtains::~QXShakeCurtains() {
  *alive_ = false;
  // The window shares ownership of its subviews, so dropping our pointers alone would leave them
  // there.
  m_pImgUp->removeFromSuperview();
  m_pImgDown->removeFromSuperview();
}

void QXShakeCurtains::Close(std::function<void()> bothIn) {
  const double h = Height();
  std::weak_ptr<bool> alive = alive_;
  auto arrived = [this, alive, bothIn](bool upper) {
    // Checked before `this` is touched, as a completion may come after the destructor.
    if (alive.expired()) return;
    (upper ? upImgHidden : downImgHidden) = false;
    // The first arrival still finds the other flag set and does not call back; the second one
    // does.
    if (IsClosed() && bothIn) bothIn();
  };
  View::animate(kDuration, [this] { MoveTo(*m_pImgUp, 0, true); }, [arrived](bool) { arrived(true); });
  View::animate(kDuration, [this, h] { MoveTo(*m_pImgDown, h / 2, false); }, [arrived](bool) { arrived(false); });
}

void QXShakeCurtains::Open() {
  const double h = Height();
  // Set before the animations start, so IsClosed is false at once and a second reset in the
  // meantime stops early.
  upImgHidden = downImgHidden = true;
  View::animate(kDuration, [this, h] { MoveTo(*m_pImgUp, -h / 2, false); });
  View::animate(kDuration, [this, h] { MoveTo(*m_pImgDown, h, true); });
}
