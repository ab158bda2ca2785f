// QXKMovieController: a video that lives on a page, played in place over the page through the
// media player. Its surface is a view inside the view it was given, at a rectangle the caller
// keeps in step with the page; frames arrive on the player loop's thread and are shown on the
// main thread, the newest one only.
//
// The player has one loop per process. The controller starts it when nobody runs it and then
// stops it again when it goes; a loop someone else started is only borrowed.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "libs/player/qxplayerutility.h"
#include "platform/ui/geometry.h"

namespace qx::ui {
class View;
class ImageView;
}  // namespace qx::ui
typedef struct _cairo_surface cairo_surface_t;

class QXKMovieController final : public IMPlayerUtilityObserver {
 public:
  static constexpr int kMaxFrameSide = 2048;

  /// `url` is a file URL ("file:///…", percent-escapes decoded) or an absolute path; anything
  /// else never plays and reports itself interrupted. `inView` is borrowed and must outlive
  /// the surface's place in it (the destructor takes the surface out).
  QXKMovieController(const std::string& url, int pageNumber, const qx::ui::Rect& rectInView,
                     qx::ui::View* inView);
  ~QXKMovieController() override;
  QXKMovieController(const QXKMovieController&) = delete;
  QXKMovieController& operator=(const QXKMovieController&) = delete;

  /// Opens and plays on the first call, resumes a pause, starts over after the end.
  void play();
  void pause();
  /// Closes the input; a later play opens it again from the start.
  void stop();
  bool isPlaying() const { return mode_ == Mode::kPlaying; }
  bool isPaused() const { return mode_ == Mode::kPaused; }
  /// The video stopped on its own: it could not be opened or reading it failed.
  bool isInterrupted() const { return interrupted_; }

  void setMovieFrame(const qx::ui::Rect& rectInView);
  void setVisible(bool visible);

  const std::string& url() const { return url_; }
  const qx::ui::Rect& rectInPage() const { return rectInPage_; }
  void setRectInPage(const qx::ui::Rect& r) { rectInPage_ = r; }
  const qx::ui::Rect& rectInView() const { return rectInView_; }
  int pageNumber() const { return pageNumber_; }
  int movieID() const { return movieID_; }
  void setMovieID(int id) { movieID_ = id; }
  /// The surface the frames are shown on (black until the first).
  qx::ui::ImageView* movieView() const { return surface_.get(); }

  // The player's reports.
  void StateChange(void* data, int newState, int oldState) override;
  void ProgressChange(void*, int, int) override {}
  void OnAllCompleted(void*) override {}
  void OnError(void* data, int code) override;
  void VideoDraw(unsigned char* pixels, int width, int height) override;
  void NotifyStop() override {}

 private:
  enum class Mode { kStopped, kOpening, kPlaying, kPaused };
  void showPendingFrame();

  std::string url_;
  std::string path_;  // "" when the address is not a local file
  int pageNumber_ = 0;
  int movieID_ = 0;
  qx::ui::Rect rectInPage_;
  qx::ui::Rect rectInView_;
  std::shared_ptr<qx::ui::ImageView> surface_;
  std::unique_ptr<QXPlayerUtility> player_;
  bool ownsLoop_ = false;
  Mode mode_ = Mode::kStopped;
  bool interrupted_ = false;

  // The newest frame not yet shown, handed from the loop thread to the main thread.
  std::mutex frameMu_;
  cairo_surface_t* pending_ = nullptr;
  bool showPosted_ = false;
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
