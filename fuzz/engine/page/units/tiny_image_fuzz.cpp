// Raw images of an image file cluster as an image unit meets them: the first input byte picks
// the colour space's bit count, the rest is the cluster file. Each image whose rows fit is
// exported as a BMP file, which must be exactly as long as it says, and both the export and
// the raw rows are decoded by the device the way a page draw decodes them.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/base/CEosMemoryStream.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/storage/CXSLImageFileCluster.h"

namespace {

constexpr uint32_t kMaxImages = 64;
constexpr int kBits[] = {1, 8, 24, 32};

uint32_t U32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int bits = kBits[data[0] & 3];
  CXSLImageFileCluster ifc;
  if (ifc.Load(data + 1, static_cast<long long>(size - 1)) != 0) return 0;
  std::unique_ptr<ICPKOutputSystem> device(ICPKOutputSystem::CreateEmptyOutputSystem());
  if (!device) return 0;
  for (uint32_t n = 1; n <= kMaxImages; ++n) {
    const __DK_IFC_FILE_INFO* image = ifc.At(n);
    if (!image) continue;
    if (uint64_t{image->height} * XPLTinyRowBytes(image->width, bits) != image->length) continue;
    __DK_BITMAPINFO* info = XPLNewTinyBitmapInfo(static_cast<int>(image->width),
                                                 static_cast<int>(image->height), bits);
    if (!info) continue;
    unsigned char* bmp = nullptr;
    long length = 0;
    if (XPLExportTinyBmp(*info, image->data, bmp, length) != 0) __builtin_trap();
    if (bmp) {
      const unsigned palette = bits <= 8 ? 1u << bits : 0;
      if (length != static_cast<long>(54 + 4 * palette + image->length)) __builtin_trap();
      if (U32(bmp + 2) != static_cast<uint32_t>(length)) __builtin_trap();
      CEosMemoryStream stream(bmp, length, length);
      if (IDKOutputImage* decoded = device->CreateImage(&stream)) {
        if (decoded->GetWidth() != static_cast<int>(image->width)) __builtin_trap();
        device->DestroyImage(decoded);
      }
      delete[] bmp;
    }
    if (image->length)
      if (IDKOutputImage* raw = device->CreateImage(info, const_cast<unsigned char*>(image->data)))
        device->DestroyImage(raw);
    std::free(info);
  }
  return 0;
}
