// The device factory and the free helpers of the device layer.
#include "engine/page/device/ICPKOutputSystem.h"

#include "engine/page/device/CCPKSkiaOutputSystem.h"

#include <cmath>
#include <new>

// Makes output devices and supplies standalone helpers for box paths, pixel snapping and print
// records. The factory clears out first, then checks the target before its pixels and the pixels
// before asking the device class for support, so each later check can rely on the earlier ones.
// The target is only examined here and not handed to the new device; drawing on it needs a later
// BeginPage.
long ICPKOutputSystem::CreateDefaultOutputSystem(DK_OUTPUTDEV_TYPE type, void* target,
                                                 ICPKOutputSystem*& out) {
  out = nullptr;
  if (!target) return DKR_DEVICE_NOTARGET;
  if (type == DK_OUTPUTDEV_BITMAP) {
    if (!static_cast<__DK_OUTPUTBITMAP*>(target)->pixels) return DKR_DEVICE_NOPIXELS;
    if (!CCPKSkiaOutputSystem::SupportDevice(type, target)) return DKR_DEVICE_UNSUPPORTED;
    out = new (std::nothrow) CCPKSkiaOutputSystem();
    if (out) return DKR_OK;
    return DKR_DEVICE_UNSUPPORTED;
  }
  if (type == DK_OUTPUTDEV_OTHER) {
    // The target is read as a 32-bit integer here, and this type never yields a device.
    if (*static_cast<const int32_t*>(target) == 0) return DKR_DEVICE_OTHERZERO;
    return DKR_DEVICE_UNSUPPORTED;
  }
  return DKR_DEVICE_UNSUPPORTED;
}

ICPKOutputSystem* ICPKOutputSystem::CreateEmptyOutputSystem() {
  return new CCPKSkiaOutputSystem();
}

ICPKOutputSystem* ICPKOutputSystem::CreateEmptyOutputSystem(DK_OUTPUTSYSTEM_TYPE type) {
  // Both accepted types give the same device class; the value is not passed on.
  if (type != 0 && type != 1) return nullptr;
  return new CCPKSkiaOutputSystem();
}

long ICPKOutputSystem::Initialize(void*) { return DKR_OK; }

void ICPKOutputSystem::UnInitialize(void*) {}

void TransformBox2Path(const __DK_MATRIX& m, const __DK_BOX& box, IDKOutputPath* path) {
  if (!path) return;
  // Corners are mapped one by one because rotation or shear turns the box into a parallelogram.
  auto map = [&](double x, double y) {
    return __DK_POS{m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
  };
  path->Reset();
  path->StartSubPath();
  __DK_POS p = map(box.x0, box.y0);
  path->MoveTo(p.x, p.y);
  p = map(box.x1, box.y0);
  path->Line(p.x, p.y);
  p = map(box.x1, box.y1);
  path->Line(p.x, p.y);
  p = map(box.x0, box.y1);
  path->Line(p.x, p.y);
  path->CloseSubPath();
}

namespace {

double RoundSnap(double v) {
  // Rounds the magnitude and restores the sign, so -2.5 becomes -3.
  double r = std::trunc(std::fabs(v) + 0.5001);
  return v < 0 ? -r : r;
}

// Fractions from 0.4999 up round away from zero; an empty result becomes the one pixel the
// span's centre falls in, so a thin line still shows.
void SnapPair(double& a, double& b) {
  double ra = RoundSnap(a), rb = RoundSnap(b);
  if (ra == rb) {
    double c = (a + b) / 2;
    // Acts as a floor with a small tolerance: 10.1 to 10.3 has centre 10.2 and becomes 10 to 11,
    // while -0.3 to -0.1 becomes -1 to 0.
    double m = c >= 0 ? std::trunc(c + 0.0001) : std::trunc(c + 0.0001 - 1);
    if (a <= b) {
      ra = m;
      rb = m + 1;
    } else {
      ra = m + 1;
      rb = m;
    }
  }
  a = ra;
  b = rb;
}

}  // namespace

void RasterizeRectangle(__DK_BOX& box) {
  SnapPair(box.x0, box.x1);
  SnapPair(box.y0, box.y1);
}

__DK_PRINTEXT* KRBCloneDKPrintExt(const __DK_PRINTEXT* ext) {
  if (!ext) return nullptr;
  auto* copy = new __DK_PRINTEXT;
  copy->option1 = ext->option1;
  copy->option2 = ext->option2;
  copy->option3 = ext->option3;
  // The copy gets its own allocation, so both records can be released independently.
  copy->text.reset(new char[1]{0});
  return copy;
}

void KRBReleaseDKPrintExt(__DK_PRINTEXT*& ext) {
  delete ext;
  // Makes a second call harmless, since deleting null does nothing.
  ext = nullptr;
}
