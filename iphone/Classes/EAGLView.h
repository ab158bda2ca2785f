// EAGLView: the player screen's video surface. The player loop hands it RGB565 frames on its
// own thread (drawView); the view keeps a copy of the latest and paints it on the main thread,
// scaled to fit its bounds with the frame's aspect kept, on black.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/ui/view.h"

/// Where a frame of frameW × frameH lands on a backing of backingW × backingH: full height
/// first, else full width, sizes rounded and made even, centred. Zero-sized when either size
/// is empty.
struct EAGLFit {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const EAGLFit& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};
EAGLFit EAGLFitFrame(int frameW, int frameH, int backingW, int backingH);

class EAGLView : public qx::ui::View {
 public:
  static constexpr int kMaxFrameSide = 2048;  // the texture the surface was made with

  explicit EAGLView(const qx::ui::Rect& frame = qx::ui::Rect());
  const char* className() const override { return "EAGLView"; }

  // The frame to draw next: pixels rows packed, drawWidth × 2 bytes a row, borrowed until
  // drawView returns. Set on the thread that then calls drawView.
  void setDrawWidth(int w) { drawWidth_ = w; }
  void setDrawHeight(int h) { drawHeight_ = h; }
  void setDrawData(const unsigned char* data) { drawData_ = data; }
  int drawWidth() const { return drawWidth_; }
  int drawHeight() const { return drawHeight_; }

  /// Any thread: copies the frame set above as the one to show, and asks the main loop for a
  /// repaint (one request stands for every frame until it has run). A frame over
  /// kMaxFrameSide on a side, or without pixels, is not taken (false).
  bool drawView();
  /// Main thread: the size of the latest frame taken, 0 × 0 before the first.
  void shownFrameSize(int* width, int* height) const;

  void draw(cairo_t* cr, const qx::ui::Rect& rect) override;

 private:
  int drawWidth_ = 0, drawHeight_ = 0;
  const unsigned char* drawData_ = nullptr;

  // The latest frame, swapped in by the loop thread and read by the painter under mu_.
  mutable std::mutex mu_;
  std::vector<unsigned char> frame_;
  int frameWidth_ = 0, frameHeight_ = 0;
  std::vector<unsigned char> spare_;  // the buffer the next copy goes into
  std::atomic<bool> repaintAsked_{false};  // a repaint request is on the main loop
};
