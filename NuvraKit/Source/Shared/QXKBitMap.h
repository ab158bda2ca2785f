// QXKBitMap: the one pixel buffer fixed pages render into, grown when a page needs more and
// erased to white between pages rather than allocated per page. No lock of its own: its users
// hold the render lock or run on the main thread.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/geometry.h"

class QXKBitMap {
 public:
  /// A screen-sized buffer (points x scale, scale 1 when the screen reports none above 1);
  /// its bytes are undefined until erased.
  QXKBitMap();

  /// The shared buffer, made on first use.
  static QXKBitMap* sharedBitMap();
  /// Drops the shared buffer; the next use makes a fresh screen-sized one.
  static void releaseBitMap();
  static uint8_t* getBitMapBytes();
  static void eraseMap();
  /// Zero without a shared buffer.
  static qx::ui::Size getMapSize();
  static void reSizeMap(qx::ui::Size size);

  uint8_t* mapBytes() { return bytes_.get(); }
  size_t imageSize() const { return size_; }
  qx::ui::Size mapSize() const { return qx::ui::Size(width_, height_); }
  /// Every byte 0xFF: white.
  void erase();
  /// When `size` is wider or taller than the buffer, a new buffer of exactly that size
  /// (whole pixels) replaces it; otherwise nothing changes.
  void resize(qx::ui::Size size);
  void releaseBytes();

 private:
  void allocate(int width, int height);

  std::unique_ptr<uint8_t[]> bytes_;
  size_t size_ = 0;
  int width_ = 0;
  int height_ = 0;
};
