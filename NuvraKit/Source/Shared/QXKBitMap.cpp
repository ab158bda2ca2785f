// The shared buffer is made and dropped on the main thread or under the render lock, like
// every other use of it, so the shared pointer itself needs no lock.
#include "NuvraKit/Source/Shared/QXKBitMap.h"

#include <cmath>
#include <cstring>

#include "platform/ui/screen.h"

namespace {
std::unique_ptr<QXKBitMap> g_shared;
}

QXKBitMap::QXKBitMap() {
  double scale = qx::ui::Screen::scale();
  // The negated test also turns a NaN scale into 1, as it does zero and negative ones.
  if (!(scale > 1)) scale = 1;
  qx::ui::Rect bounds = qx::ui::Screen::bounds();
  allocate(static_cast<int>(std::floor(scale * bounds.size.width)),
           static_cast<int>(std::floor(scale * bounds.size.height)));
}

void QXKBitMap::allocate(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  width_ = width;
  height_ = height;
  // Four bytes a pixel. The sides are widened before multiplying so that large ones do not
  // overflow int; 100 by 50 gives 20000.
  size_ = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  bytes_.reset(size_ ? new uint8_t[size_] : nullptr);
}

void QXKBitMap::erase() {
  if (bytes_) std::memset(bytes_.get(), 0xFF, size_);
}

void QXKBitMap::resize(qx::ui::Size size) {
  int w = static_cast<int>(std::floor(size.width));
  int h = static_cast<int>(std::floor(size.height));
  // One side too small is enough, and the other may then shrink: an 800 by 600 buffer asked for
  // 1000 by 400 becomes 1000 by 400. Pointers taken from mapBytes before that are dead, and the
  // new bytes are undefined until erase.
  if (w > width_ || h > height_) allocate(w, h);
}

void QXKBitMap::releaseBytes() {
  bytes_.reset();
  size_ = 0;
  width_ = height_ = 0;
}

QXKBitMap* QXKBitMap::sharedBitMap() {
  if (!g_shared) g_shared = std::make_unique<QXKBitMap>();
  return g_shared.get();
}

void QXKBitMap::releaseBitMap() { g_shared.reset(); }
uint8_t* QXKBitMap::getBitMapBytes() { return sharedBitMap()->mapBytes(); }
void QXKBitMap::eraseMap() { sharedBitMap()->erase(); }
qx::ui::Size QXKBitMap::getMapSize() { return g_shared ? g_shared->mapSize() : qx::ui::Size(); }
void QXKBitMap::reSizeMap(qx::ui::Size size) { sharedBitMap()->resize(size); }
