// One page drawn twice on white 32-bit pixels, ours through a bitmap output device and the
// anchor's through cairo, and the check that the two pictures agree. Header only: it is
// compiled into the drawing benchmarks alone, which link the device and cairo already.
#pragma once
#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/page/device/ICPKOutputSystem.h"

namespace qx::bench {

/// A bitmap output device on pixels (made white, width x height, 150 ppi) whose page is
/// begun, figures smoothed, on construction and ended on destruction. Aborts when no device
/// can be made: a benchmark without one measures nothing.
class DevicePage {
 public:
  DevicePage(std::vector<uint32_t>& pixels, int width, int height) {
    pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFFFF);
    target_.width = width;
    target_.height = height;
    target_.format = DK_BITMAP_OPAQUE;
    target_.rowBytes = 4 * width;
    target_.resolution = 150;
    target_.pixels = pixels.data();
    ICPKOutputSystem* raw = nullptr;
    if (ICPKOutputSystem::CreateDefaultOutputSystem(DK_OUTPUTDEV_BITMAP, &target_, raw) != 0)
      std::abort();
    device_.reset(raw);
    device_->BeginPage(DK_OUTPUTDEV_BITMAP, &target_, false, nullptr, nullptr);
    device_->SetSmoothFlag(DK_SMOOTH_FIGURE);
  }
  ~DevicePage() { device_->EndPage(); }
  DevicePage(const DevicePage&) = delete;
  DevicePage& operator=(const DevicePage&) = delete;

  ICPKOutputSystem* device() const { return device_.get(); }

 private:
  __DK_OUTPUTBITMAP target_;  // the device may keep pointing here while the page is open
  std::unique_ptr<ICPKOutputSystem> device_;
};

/// A cairo context on pixels (made white, ARGB32, width x height), freed on destruction.
class CairoPage {
 public:
  CairoPage(std::vector<uint32_t>& pixels, int width, int height) {
    pixels.assign(static_cast<size_t>(width) * height, 0xFFFFFFFF);
    surface_ = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                   CAIRO_FORMAT_ARGB32, width, height, 4 * width);
    cr_ = cairo_create(surface_);
  }
  ~CairoPage() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  CairoPage(const CairoPage&) = delete;
  CairoPage& operator=(const CairoPage&) = delete;

  cairo_t* cr() const { return cr_; }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
};

/// Pixels with a channel more than 40 apart: anti-aliased edges drawn two ways differ a little.
inline long DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  long n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      int d = static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      if (std::abs(d) > 40) {
        ++n;
        break;
      }
    }
  }
  return n;
}

/// Prints how far the pictures are apart; true when at most 1 % of the pixels differ and
/// more than 1/paintedShare of ours is painted (a blank page would agree with a blank anchor).
inline bool PicturesAgree(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& anchor,
                          long paintedShare) {
  const long diff = DifferingPixels(ours, anchor);
  const long limit = static_cast<long>(ours.size() / 100);
  long painted = 0;
  for (uint32_t p : ours) painted += p != 0xFFFFFFFF;
  std::printf("pictures differ in %ld of %zu pixels (limit %ld); %ld painted\n", diff, ours.size(),
              limit, painted);
  return diff <= limit && painted > static_cast<long>(ours.size()) / paintedShare;
}

}  // namespace qx::bench
