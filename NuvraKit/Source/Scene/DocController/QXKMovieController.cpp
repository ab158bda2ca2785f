// QXKMovieController: the player reports states on the main run loop and frames on its own
// thread. The mode is what the reader asked for; the loop's reports, which may trail several
// requests, only steer the player back to it. A frame becomes a cairo surface on that thread; only the newest waits to be shown,
// so a slow main loop skips frames instead of queueing them.
#include "NuvraKit/Source/Scene/DocController/QXKMovieController.h"

#include <cairo.h>

#include <cstring>

#include "libs/player/avplayer.h"
#include "platform/foundation/runloop.h"
#include "platform/ui/imageview.h"

using qx::ui::Rect;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file URL or an absolute path; "" for anything else (another scheme, a
// host other than localhost, a bad escape or an escaped NUL).
std::string LocalPath(const std::string& url) {
  std::string rest;
  if (!url.empty() && url[0] == '/') return url;
  if (url.compare(0, 7, "file://") != 0) return "";
  rest = url.substr(7);
  if (rest.compare(0, 9, "localhost") == 0) rest = rest.substr(9);
  if (rest.empty() || rest[0] != '/') return "";
  std::string out;
  for (size_t i = 0; i < rest.size(); i++) {
    if (rest[i] != '%') {
      out += rest[i];
      continue;
    }
    int hi = i + 2 < rest.size() ? HexDigit(rest[i + 1]) : -1;
    int lo = i + 2 < rest.size() ? HexDigit(rest[i + 2]) : -1;
    if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return "";
    out += char(hi * 16 + lo);
    i += 2;
  }
  return out;
}

}  // namespace

QXKMovieController::QXKMovieController(const std::string& url, int pageNumber, const Rect& rectInView,
                                       qx::ui::View* inView)
    : url_(url), path_(LocalPath(url)), pageNumber_(pageNumber), rectInView_(rectInView) {
  surface_ = qx::ui::View::make<qx::ui::ImageView>(rectInView);
  surface_->setContentMode(qx::ui::ContentMode::ScaleAspectFit);
  surface_->setBackgroundColor(qx::ui::Color::black());
  if (inView) inView->addSubview(surface_);
}

QXKMovieController::~QXKMovieController() {
  stop();  // waits for a frame still being handed over
  *alive_ = false;
  if (ownsLoop_ && PlayerLoopRunning()) PlayerLoopQuit();
  if (surface_) surface_->removeFromSuperview();
  std::lock_guard<std::mutex> lock(frameMu_);
  if (pending_) cairo_surface_destroy(pending_);
  pending_ = nullptr;
}

void QXKMovieController::play() {
  if (path_.empty()) {
    interrupted_ = true;
    return;
  }
  switch (mode_) {
    case Mode::kOpening:
    case Mode::kPlaying:
      return;
    case Mode::kPaused:
      if (player_) {
        player_->Play();
        mode_ = Mode::kPlaying;
        return;
      }
      break;
    case Mode::kStopped:
      if (player_ && !interrupted_) {  // played to the end: the player rewound and paused
        player_->Play();
        mode_ = Mode::kPlaying;
        return;
      }
      break;
  }
  player_.reset();
  if (!PlayerLoopRunning()) ownsLoop_ = PlayerLoopStart() || ownsLoop_;
  if (!PlayerLoopRunning()) {
    interrupted_ = true;
    return;
  }
  interrupted_ = false;
  player_ = std::make_unique<QXPlayerUtility>(this);
  player_->Init();
  player_->OpenFile(path_.c_str(), 1);
  mode_ = Mode::kOpening;
}

void QXKMovieController::pause() {
  if (mode_ == Mode::kPlaying && player_) player_->Pause();
  // While opening, the pause is carried out once the input plays.
  if (mode_ == Mode::kPlaying || mode_ == Mode::kOpening) mode_ = Mode::kPaused;
}

void QXKMovieController::stop() {
  if (player_) {
    player_->Stop();
    player_->Close();
    player_.reset();  // nothing of the old input reaches this object after this
  }
  mode_ = Mode::kStopped;
}

void QXKMovieController::setMovieFrame(const Rect& rectInView) {
  rectInView_ = rectInView;
  if (surface_) surface_->setFrame(rectInView);
}

void QXKMovieController::setVisible(bool visible) {
  if (surface_) surface_->setHidden(!visible);
}

void QXKMovieController::StateChange(void*, int newState, int) {
  switch (newState) {
    case kStatePlaying:
      if (mode_ == Mode::kPaused) {
        if (player_) player_->Pause();
      } else if (mode_ != Mode::kStopped) {
        mode_ = Mode::kPlaying;
      }
      break;
    case kStatePaused:
      // A play asked for before the loop carried out the pause would be lost: ask again.
      if (mode_ == Mode::kPlaying && player_) player_->Play();
      break;
    case kStateEnded:
      if (mode_ != Mode::kStopped) mode_ = Mode::kStopped;
      break;
    case kStateClosed:
      if (mode_ != Mode::kStopped) {  // the open failed
        interrupted_ = true;
        mode_ = Mode::kStopped;
      }
      break;
    default:
      break;
  }
}

void QXKMovieController::OnError(void*, int) {
  interrupted_ = true;
  mode_ = Mode::kStopped;
}

void QXKMovieController::VideoDraw(unsigned char* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) return;
  cairo_surface_t* frame = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, width, height);
  if (cairo_surface_status(frame) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(frame);
    return;
  }
  cairo_surface_flush(frame);
  unsigned char* dst = cairo_image_surface_get_data(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  const size_t row = size_t(width) * 2;
  for (int y = 0; y < height; y++) std::memcpy(dst + size_t(y) * stride, pixels + size_t(y) * row, row);
  cairo_surface_mark_dirty(frame);
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(frameMu_);
    if (pending_) cairo_surface_destroy(pending_);
    pending_ = frame;
    post = !showPosted_;
    showPosted_ = true;
  }
  if (post) {
    std::shared_ptr<std::atomic<bool>> alive = alive_;
    qx::RunLoop::Main().Post([this, alive] {
      if (*alive) showPendingFrame();
    });
  }
}

void QXKMovieController::showPendingFrame() {
  cairo_surface_t* frame = nullptr;
  {
    std::lock_guard<std::mutex> lock(frameMu_);
    frame = pending_;
    pending_ = nullptr;
    showPosted_ = false;
  }
  if (!frame) return;
  if (surface_) surface_->setImage(qx::ui::Image::adoptSurface(frame));
  else cairo_surface_destroy(frame);
}
