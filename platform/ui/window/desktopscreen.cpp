// Design: one loop owns the thread. Each turn runs the main run loop's due work, draws a new
// frame when that work or an input event may have changed the screen (at most 60 a second),
// then blocks in SDL's event wait until the next timer is due. Posts from worker threads wake
// the wait with one user event (a flag keeps a burst of posts from filling SDL's queue). With
// no timers and no input the wait has no time-out, so an idle window costs no CPU.
//
// Turning: the renderer always paints the upright screen; a screen that turned its own content
// a quarter (the player, made for a phone held sideways) is turned back as a picture, the
// window takes the turned size around its old centre, and mouse positions and the
// screenshot's tree go through the same quarter turn.
#include "platform/ui/window/desktopscreen.h"

#include <SDL.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/runloop.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/application.h"
#include "platform/ui/controllers/textfield.h"
#include "platform/ui/controllers/viewcontroller.h"
#include "platform/ui/pasteboard.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "platform/ui/window/desktopinput.h"

namespace qx::ui {

namespace {

constexpr double kFrameInterval = 1.0 / 60;

std::atomic<bool> gWakePending{false};
std::atomic<bool> gDisplayNeeded{false};  // a view's picture changed (View::setNeedsDisplay)
std::atomic<bool> gPainting{false};  // Present is painting, so what changes now is in its picture
std::atomic<bool> gCloseAsked{false};
std::atomic<unsigned> gWakeEvent{0};

void PushWake() {
  unsigned type = gWakeEvent.load();
  if (type == 0 || gWakePending.exchange(true)) return;
  SDL_Event e{};
  e.type = type;
  if (SDL_PushEvent(&e) != 1) gWakePending = false;
}

void DumpView(const View& v, Point origin, int depth, ScreenTurn turn, Size screen, std::string* out) {
  if (v.isHidden() || v.alpha() <= 0) return;
  Rect r = v.convertRectTo(v.bounds(), nullptr);
  r = TurnRect(r.offsetBy(origin.x, origin.y), turn, screen);
  char frame[128];
  std::snprintf(frame, sizeof frame, " (%g,%g,%g,%g)", r.x(), r.y(), r.width(), r.height());
  out->append(depth * 2, ' ');
  out->append(v.className());
  out->append(frame);
  std::string text = v.displayText();
  if (!text.empty()) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    out->append(" \"" + text + "\"");
  }
  out->push_back('\n');
  for (const auto& s : v.subviews()) DumpView(*s, origin, depth + 1, turn, screen, out);
}

// The screen shown now asks for a turn when it cannot stand upright: its content is turned
// inside the upright screen (a landscape-right screen clockwise). An interface that really
// rotated is shown as it is.
ScreenTurn WantedTurn() {
  if (ViewController::interfaceOrientation() != InterfaceOrientationPortrait) return ScreenTurn::Upright;
  ViewController* decider = ViewController::decidingController();
  if (!decider) return ScreenTurn::Upright;
  unsigned o = decider->supportedInterfaceOrientations();
  if (o & (OrientationPortrait | OrientationPortraitUpsideDown)) return ScreenTurn::Upright;
  if (o & OrientationLandscapeRight) return ScreenTurn::Left;
  if (o & OrientationLandscapeLeft) return ScreenTurn::Right;
  return ScreenTurn::Upright;
}

// The upright picture turned a quarter, pixel for pixel.
ImagePtr TurnedPicture(const Image& upright, ScreenTurn turn, double scale) {
  const int w = upright.pixelWidth(), h = upright.pixelHeight();
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, h, w);
  cairo_t* cr = cairo_create(out);
  cairo_matrix_t m;
  // Device from picture coordinates, as TurnPoint maps them.
  if (turn == ScreenTurn::Left) cairo_matrix_init(&m, 0, -1, 1, 0, 0, w);
  else cairo_matrix_init(&m, 0, 1, -1, 0, h, 0);
  cairo_set_matrix(cr, &m);
  cairo_set_source_surface(cr, upright.cairoSurface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  return Image::adoptSurface(out, scale);
}

}  // namespace

std::unique_ptr<DesktopScreen> DesktopScreen::Open(const Options& o, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  if (o.points.width <= 0 || o.points.height <= 0) return fail("the screen has no size");
  // The frames are drawn in software; a GPU-backed surface would make SDL replace the window
  // with another one after it was shown, which tools that found the first one lose.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const char* headless =
      "; without --window the application runs headless and writes its screens as PNG files "
      "(scripts/run), which needs no display";
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return fail(std::string("no display to open a window on (") + SDL_GetError() + ")" + headless);
  std::unique_ptr<DesktopScreen> s(new DesktopScreen());
  // With no display SDL falls back to drivers that show nothing; only a person who asked for
  // one by name (SDL_VIDEODRIVER) gets it.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER"))
    return fail("no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)" +
                std::string(headless));
  double scale = o.scale;
  if (scale <= 0) {
    SDL_Rect usable{0, 0, 0, 0};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    scale = FitScale(o.points, Size(usable.w, usable.h));
  }
  s->scale_ = scale;
  s->points_ = o.points;
  int w = static_cast<int>(std::lround(o.points.width * scale));
  int h = static_cast<int>(std::lround(o.points.height * scale));
  s->window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                w, h, SDL_WINDOW_SHOWN);
  if (!s->window_ || !SDL_GetWindowSurface(s->window_))
    return fail(std::string("cannot open a window: ") + SDL_GetError());  // s shuts SDL
  s->wakeEvent_ = SDL_RegisterEvents(1);
  if (s->wakeEvent_ != static_cast<unsigned>(-1)) gWakeEvent = s->wakeEvent_;
  s->dir_ = o.screenshotDir.empty() ? "." : o.screenshotDir;
  s->input_ = std::make_unique<DesktopInput>(scale);
  DesktopScreen* self = s.get();
  // Said on standard output, which stays with the person at the terminal while the log goes
  // to a file.
  s->input_->setOnScreenshot([self] {
    std::string path = self->SaveScreenshot();
    if (path.empty()) std::printf("screenshot NOT written into %s\n", self->dir_.c_str());
    else std::printf("screenshot: %s\n", path.c_str());
    std::fflush(stdout);
  });
  SDL_StartTextInput();
  // Typing comes from the desktop's keyboard: no stand-in rises over the screen.
  SetOnScreenKeyboard(false);
  // What the reader copies reaches the desktop too.
  Pasteboard::general().setMirror([](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
  gCloseAsked = false;
  return s;
}

double DesktopScreen::FitScale(Size points, Size usable) {
  if (points.isEmpty() || usable.isEmpty()) return 2;
  const double fit = std::min({usable.width / points.width, usable.height / points.height,
                               usable.width / points.height, usable.height / points.width});
  return std::clamp(std::floor(fit * 4 + 1e-9) / 4, kMinScale, kMaxScale);
}

DesktopScreen::~DesktopScreen() {
  RunLoop::Main().SetPostObserver(nullptr);
  Pasteboard::general().setMirror(nullptr);
  SetOnScreenKeyboard(true);
  gWakeEvent = 0;
  input_.reset();
  SDL_StopTextInput();
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void DesktopScreen::Close() {
  gCloseAsked = true;
  PushWake();
}

void DesktopScreen::Run() {
  RunLoop& loop = RunLoop::Main();
  loop.SetPostObserver(&PushWake);
  View::SetDisplayObserver([] {
    if (gPainting) return;  // a setter run by the layout of the picture being painted
    gDisplayNeeded = true;
    PushWake();
  });
  bool dirty = true;
  double nextFrame = 0;
  while (!closed_ && !gCloseAsked) {
    if (loop.RunPending() > 0) dirty = true;
    if (gDisplayNeeded.exchange(false)) dirty = true;
    double now = Clock::Now();
    if (dirty && now >= nextFrame) {
      Present();
      dirty = false;
      nextFrame = now + kFrameInterval;
    }
    double wait = loop.SecondsUntilDue();
    if (dirty) wait = wait < 0 ? nextFrame - now : std::min(wait, nextFrame - now);
    SDL_Event e;
    int got = wait < 0 ? SDL_WaitEvent(&e)
                       : SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(wait * 1000)));
    for (; got; got = SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) {
        closed_ = true;
      } else if (e.type == wakeEvent_) {
        gWakePending = false;
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        closed_ = true;
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
        SDL_UpdateWindowSurface(window_);
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        dirty = true;  // a turn's new size: its surface is drawn anew
      } else if (input_->handle(e)) {
        dirty = true;
      }
    }
  }
  loop.SetPostObserver(nullptr);
  View::SetDisplayObserver(nullptr);
  input_->cancelTouch();
  // As the phone does when the user leaves the application: whatever the delegate saves on
  // these calls is saved, and the defaults are written as the system wrote them.
  Application& app = Application::shared();
  app.resignActive();
  app.enterBackground();
  app.terminate();
  loop.RunPending();
  UserDefaults::Standard().Synchronize();
}

void DesktopScreen::TurnTo(ScreenTurn turn) {
  if (turn == turn_) return;
  input_->cancelTouch();  // a press that began on the other picture ends here
  turn_ = turn;
  input_->setTurn(turn_, points_);
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window_, &x, &y);
  SDL_GetWindowSize(window_, &w, &h);
  const bool upright = turn_ == ScreenTurn::Upright;
  const int nw = static_cast<int>(std::lround((upright ? points_.width : points_.height) * scale_));
  const int nh = static_cast<int>(std::lround((upright ? points_.height : points_.width) * scale_));
  SDL_SetWindowSize(window_, nw, nh);
  SDL_SetWindowPosition(window_, std::max(0, x + (w - nw) / 2), std::max(0, y + (h - nh) / 2));
}

void DesktopScreen::Present() {
  TurnTo(WantedTurn());
  gPainting = true;
  ImagePtr frame = RenderScreen(scale_);
  gPainting = false;
  if (frame && turn_ != ScreenTurn::Upright) frame = TurnedPicture(*frame, turn_, scale_);
  SDL_Surface* dst = SDL_GetWindowSurface(window_);
  if (!frame || !dst) return;
  frame_ = frame;
  cairo_surface_t* cs = frame->cairoSurface();
  // cairo's ARGB32 is a native-endian 32-bit word, as SDL's packed ARGB8888.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(
      cairo_image_surface_get_data(cs), frame->pixelWidth(), frame->pixelHeight(), 32,
      cairo_image_surface_get_stride(cs), SDL_PIXELFORMAT_ARGB8888);
  if (!src) return;
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
  SDL_BlitSurface(src, nullptr, dst, nullptr);
  SDL_FreeSurface(src);
  SDL_UpdateWindowSurface(window_);
  // Input methods put their candidate list beside the field being typed into.
  if (View* r = DesktopInput::FindResponder()) {
    Rect f = r->convertRectTo(r->bounds(), nullptr);
    if (Window* w = r->window()) f = Rect(f.x() + w->frame().x(), f.y() + w->frame().y(), f.width(), f.height());
    f = TurnRect(f, turn_, points_);
    SDL_Rect ir{static_cast<int>(f.x() * scale_), static_cast<int>(f.y() * scale_),
                static_cast<int>(f.width() * scale_), static_cast<int>(f.height() * scale_)};
    SDL_SetTextInputRect(&ir);
  }
}

std::string DesktopScreen::DumpScreen(ScreenTurn turn, Size screen) {
  std::string out;
  for (Window* w : Application::shared().windows()) {
    if (w->isHidden()) continue;
    w->layoutIfNeeded();
    DumpView(*w, w->frame().origin, 0, turn, screen, &out);
  }
  return out;
}

std::string DesktopScreen::SaveScreenshot() {
  Present();  // the file holds exactly what the window shows
  if (!frame_ || !MakeDirs(dir_)) return "";
  std::string base;
  for (int n = 1; n < 10000; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/screen-%04d", n);
    if (access((dir_ + name + ".png").c_str(), F_OK) != 0) {
      base = dir_ + name;
      break;
    }
  }
  if (base.empty()) return "";
  std::string png = frame_->pngData();
  if (png.empty() || !WriteFileAtomically(base + ".txt", DumpScreen(turn_, points_), 0644) ||
      !WriteFileAtomically(base + ".png", png, 0644))
    return "";
  return base + ".png";
}

}  // namespace qx::ui
