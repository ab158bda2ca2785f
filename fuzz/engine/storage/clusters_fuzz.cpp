// The image and font clusters of a document as they come out of a package: the first input
// byte picks the cluster, the rest is its content. Images are read one by one and the cluster
// is written back in both versions (the writer must then produce what it said it would); fonts
// are read from a file stream, as the engine reads them, and every font is looked up.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/CEosFileStream.h"
#include "engine/base/CUnicodeString.h"
#include "engine/storage/CXSLEmbeddedFontCluster.h"
#include "engine/storage/CXSLImageFileCluster.h"
#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr uint32_t kMaxImages = 256;
constexpr uint32_t kMaxFonts = 256;
constexpr long long kMaxCopy = 16 << 20;

void Images(const uint8_t* data, size_t size) {
  CXSLImageFileCluster ifc;
  if (ifc.Load(data, static_cast<long long>(size)) != 0) return;
  for (uint32_t n = 1; n <= kMaxImages; ++n) {
    const __DK_IFC_FILE_INFO* image = ifc.At(n);
    if (!image) continue;
    volatile unsigned char sink = 0;
    for (uint32_t i = 0; i < image->length; ++i) sink = sink ^ image->data[i];
  }
  for (int version : {1, 2}) {
    long long need = 0;
    if (ifc.SaveAs(version, nullptr, need) != 0 || need < 0 || need > kMaxCopy) continue;
    std::unique_ptr<unsigned char[]> out(new unsigned char[need + 1]);
    long long wrote = need;
    if (ifc.SaveAs(version, out.get(), wrote) == 0 && wrote > need) __builtin_trap();
  }
}

void Fonts(const uint8_t* data, size_t size) {
  const std::string path = qx::fuzz::WriteTemp("in.efc", data, size);
  CUnicodeString wpath(path.c_str(), DK_MULTIBYTE_UTF8);
  CEosFileStream file(wpath.GetBuffer(), true);
  CXSLEmbeddedFontCluster efc;
  if (efc.Load(&file) != 0) return;
  uint32_t count = efc.GetFontCount();
  for (uint32_t n = 0; n <= count + 1 && n <= kMaxFonts; ++n) {
    DK_EFCFONT font;
    if (efc.GetFont(n, font) != 0) continue;
    volatile unsigned char sink = 0;
    for (uint32_t i = 0; i < font.length; ++i) sink = sink ^ font.data[i];
    for (uint32_t i = 0; i < font.pairCount; ++i) sink = sink ^ static_cast<unsigned char>(font.pairs[i].glyph);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1)
    Fonts(data + 1, size - 1);
  else
    Images(data + 1, size - 1);
  return 0;
}
