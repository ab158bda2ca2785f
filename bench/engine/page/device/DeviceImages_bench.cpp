// Image decoding and glyph blending of the device against their anchors: 200 generated PNG
// and JPEG files of 1 to 4 megapixels decoded by the registry next to libpng's simplified
// API and libjpeg-turbo called directly on the same bytes; glyph blends per second in grey
// and sub-pixel modes next to cairo compositing the same A8 coverage with
// cairo_mask_surface. Results are compared before the ratios count.
#include "bench/support/ratio.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/device/ImageDecoders.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Both lists are filled in the same order, 25 frames for each size in turn, so png[i] and jpeg[i]
// come from the same size and frame. main relies on this when it uses one index for both.
struct Files {
  std::vector<std::vector<uint8_t>> png, jpeg;
};

// Four sizes from 1 to 4 megapixels, 25 frames of ffmpeg's moving test source each.
const Files& Inputs() {
  // The 200 files are generated on the first call and stay in memory, so the decoders read from
  // memory and no disk access is timed.
  static Files files = [] {
    Files f;
    char tmpl[] = "/tmp/qx_devbench_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    const char* kSizes[] = {"1024x1024", "1600x1000", "1920x1440", "2048x2048"};
    for (const char* size : kSizes) {
      for (const char* ext : {"png", "jpg"}) {
        // The %02d is filled in by ffmpeg, which numbers frames from 01. The loop below therefore
        // runs from 1 to 25 and rebuilds the names with the same pattern.
        std::string cmd = std::string("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=") +
                          size + ":rate=25 -frames:v 25 -q:v 3 " + dir + "/" + size + "_%02d." + ext;
        if (std::system(cmd.c_str()) != 0) std::abort();
        for (int i = 1; i <= 25; ++i) {
          char name[256];
          std::snprintf(name, sizeof name, "%s/%s_%02d.%s", dir.c_str(), size, i, ext);
          std::ifstream in(name, std::ios::binary);
          std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
          // Each file goes as soon as it is read, because the rmdir at the end only removes an
          // empty directory.
          std::remove(name);
          (ext[0] == 'p' ? f.png : f.jpeg).push_back(std::move(bytes));
        }
      }
    }
    rmdir(dir.c_str());
    return f;
  }();
  return files;
}

// A width of 0 marks a failed decode. DecodeAll stops on it, so a decoder must return a default
// Decoded on failure.
struct Decoded {
  int width = 0, height = 0;
  uint32_t sample = 0;  // the middle pixel, as the device stores it
};

Decoded Ours(const std::vector<uint8_t>& bytes) {
  DecodedBitmap b;
  if (!DecodeImageBytes(bytes.data(), bytes.size(), false, b)) return {};
  return {b.width, b.height, b.At(b.width / 2, b.height / 2)};
}

Decoded LibpngSimplified(const std::vector<uint8_t>& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // This call reads only the header and fills in width and height. The output format is chosen
  // after it and before png_image_finish_read, which converts to that format.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> px(static_cast<size_t>(image.width) * image.height);
  // A row stride of 0 means tightly packed rows, here 4 bytes times the width, which fits the
  // buffer exactly.
  if (!png_image_finish_read(&image, nullptr, px.data(), 0, nullptr)) return {};
  int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
  // The middle pixel uses the same rounding as Ours, or the samples would come from different
  // places. For 1600 x 1000 the index is 500 * 1600 + 800 = 800800.
  return {w, h, px[static_cast<size_t>(h / 2) * w + w / 2]};
}

Decoded LibjpegTurbo(const std::vector<uint8_t>& bytes) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // The standard error handler ends the process on a fatal error, so this decoder has no path that
  // returns an empty result.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // jpeg_read_header sets a default colour space, so the choice must come after it and before
  // jpeg_start_decompress. BGRA output matches the pixel layout of the PNG anchor and fills alpha
  // with 255.
  cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&cinfo);
  int w = static_cast<int>(cinfo.output_width), h = static_cast<int>(cinfo.output_height);
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  while (cinfo.output_scanline < cinfo.output_height) {
    // The library advances output_scanline with each row it delivers, so it serves both as loop
    // condition and as the address of the next row.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(px.data() + static_cast<size_t>(cinfo.output_scanline) * w);
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return {w, h, px[static_cast<size_t>(h / 2) * w + w / 2]};
}

// The decoder is a template argument, so ours and the anchors run through the same loop and differ
// only in the call being measured.
template <Decoded (*Decode)(const std::vector<uint8_t>&)>
void DecodeAll(benchmark::State& state, const std::vector<std::vector<uint8_t>>& files) {
  long long pixels = 0;
  for (auto _ : state) {
    for (const auto& f : files) {
      Decoded d = Decode(f);
      if (d.width == 0) {
        state.SkipWithError("a file failed to decode");
        return;
      }
      pixels += static_cast<long long>(d.width) * d.height;
    }
  }
  // The pixel total already covers all iterations, so it isn't multiplied by the iteration count
  // as in the glyph benchmarks. The reported rate is pixels per second.
  state.SetItemsProcessed(pixels);
}

// Inputs() is evaluated before DecodeAll starts its timed loop, so generating the files is not
// measured.
void BM_DecodePNG(benchmark::State& s) { DecodeAll<Ours>(s, Inputs().png); }
void BM_LibpngSimplified(benchmark::State& s) { DecodeAll<LibpngSimplified>(s, Inputs().png); }
void BM_DecodeJPEG(benchmark::State& s) { DecodeAll<Ours>(s, Inputs().jpeg); }
void BM_LibjpegTurbo(benchmark::State& s) { DecodeAll<LibjpegTurbo>(s, Inputs().jpeg); }
BENCHMARK(BM_DecodePNG)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibpngSimplified)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DecodeJPEG)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LibjpegTurbo)->Unit(benchmark::kMillisecond)->Iterations(1);

// Glyphs: a 24 × 24 coverage disc blended at every 24th position of a 1024 × 1024 page.
constexpr int kPage = 1024, kGlyph = 24;

// Builds a soft disc that falls from 255 at the centre to 0 at radius 12. With three bytes per
// pixel, x advances in thirds of a pixel, giving each sub-pixel its own coverage.
std::vector<uint8_t> Coverage(int bytesPerPixel) {
  std::vector<uint8_t> c(static_cast<size_t>(kGlyph) * kGlyph * bytesPerPixel);
  for (int y = 0; y < kGlyph; ++y)
    for (int x = 0; x < kGlyph * bytesPerPixel; ++x) {
      double dx = x / static_cast<double>(bytesPerPixel) - 12, dy = y - 12;
      // At pixel (6, 12) in grey mode the distance is 6, so v = 255 * (1 - 36 / 144) = 191.25,
      // stored as 191. Corners lie beyond the radius and come out negative, hence the clamp to 0
      // before the cast.
      double v = 255 * (1 - (dx * dx + dy * dy) / 144);
      c[static_cast<size_t>(y) * kGlyph * bytesPerPixel + x] = static_cast<uint8_t>(v > 0 ? v : 0);
    }
  return c;
}

std::vector<uint32_t> g_devicePage, g_cairoPage;

void BlendWithDevice(int mode, std::vector<uint32_t>& page) {
  // The page is made white again on each call. Otherwise glyphs would pile up over iterations and
  // the final picture would depend on their number.
  page.assign(static_cast<size_t>(kPage) * kPage, 0xFFFFFFFF);
  __DK_OUTPUTBITMAP bmp{kPage, kPage, DK_BITMAP_OPAQUE, 4 * kPage, 96, page.data()};
  CCPKSkiaOutputSystem dev;
  dev.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr);
  // The device colour lists blue first, so this is the same ink as red 10, green 20, blue 40 in
  // BlendWithCairo.
  dev.GetCurBrush()->SetBrushColor({40, 20, 10, 255});
  int bpp = mode == DK_LCDMODE_GRAY ? 1 : 3;
  std::vector<uint8_t> cov = Coverage(bpp);
  // Width and row stride are counted in coverage bytes, not pixels: 24 in grey mode and 72 in
  // sub-pixel mode, while the height stays 24.
  __DK_BITMAPGRAY8 g{mode, kGlyph * bpp, kGlyph, kGlyph * bpp, cov.data()};
  for (int y = 0; y + kGlyph <= kPage; y += kGlyph)
    for (int x = 0; x + kGlyph <= kPage; x += kGlyph) dev.OutputTextImgData(g, x, y);
  dev.EndPage();
}

void BlendWithCairo(std::vector<uint32_t>& page) {
  page.assign(static_cast<size_t>(kPage) * kPage, 0xFFFFFFFF);
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(page.data()), CAIRO_FORMAT_ARGB32, kPage, kPage, 4 * kPage);
  // Cairo dictates the row stride of an A8 surface, so the coverage is copied row by row. That
  // keeps the mask right for a kGlyph whose rows need padding.
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, kGlyph);
  std::vector<uint8_t> cov = Coverage(1), a8(static_cast<size_t>(stride) * kGlyph);
  for (int y = 0; y < kGlyph; ++y)
    for (int x = 0; x < kGlyph; ++x) a8[y * stride + x] = cov[y * kGlyph + x];
  cairo_surface_t* mask = cairo_image_surface_create_for_data(a8.data(), CAIRO_FORMAT_A8, kGlyph,
                                                              kGlyph, stride);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 10 / 255.0, 20 / 255.0, 40 / 255.0);
  for (int y = 0; y + kGlyph <= kPage; y += kGlyph)
    for (int x = 0; x + kGlyph <= kPage; x += kGlyph) cairo_mask_surface(cr, mask, x, y);
  cairo_destroy(cr);
  cairo_surface_destroy(mask);
  cairo_surface_destroy(s);
}

// Integer division gives 42 glyphs per axis and 1764 in total, the same as the blending loops: the
// last glyph starts at 984 and a 16 pixel margin stays white.
constexpr long long kGlyphs = (kPage / kGlyph) * (kPage / kGlyph);

void BM_GlyphGrey(benchmark::State& state) {
  for (auto _ : state) BlendWithDevice(DK_LCDMODE_GRAY, g_devicePage);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
void BM_GlyphSubpixel(benchmark::State& state) {
  // The sub-pixel result goes into a local page so that g_devicePage keeps the grey picture, the
  // one that can be compared with cairo's A8 mask.
  std::vector<uint32_t> page;
  for (auto _ : state) BlendWithDevice(DK_LCDMODE_RGB, page);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
void BM_CairoMaskGlyph(benchmark::State& state) {
  for (auto _ : state) BlendWithCairo(g_cairoPage);
  state.SetItemsProcessed(state.iterations() * kGlyphs);
}
BENCHMARK(BM_GlyphGrey)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GlyphSubpixel)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CairoMaskGlyph)->Unit(benchmark::kMillisecond)->Iterations(5);

int Channel(uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xFF); }

// Compares all four bytes, alpha included. The tolerance is inclusive, so 0 demands equal pixels.
bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 32; s += 8)
    if (std::abs(Channel(a, s) - Channel(b, s)) > tolerance) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({
      {"BM_DecodePNG/iterations:1", "BM_LibpngSimplified/iterations:1"},
      {"BM_DecodeJPEG/iterations:1", "BM_LibjpegTurbo/iterations:1"},
      {"BM_GlyphGrey/iterations:5", "BM_CairoMaskGlyph/iterations:5"},
      {"BM_GlyphSubpixel/iterations:5", "BM_CairoMaskGlyph/iterations:5"},
  });
  // Same answers as the anchors: sizes and middle pixels of a few files, and the glyph page
  // (the device's gamma-free table against cairo's rounding: within 2 per channel).
  const Files& f = Inputs();
  // The step of 37 picks files 0, 37 and 74, which fall in the first three sizes.
  for (size_t i = 0; i < f.png.size(); i += 37) {
    Decoded a = Ours(f.png[i]), b = LibpngSimplified(f.png[i]);
    if (a.width != b.width || a.height != b.height || a.sample != b.sample) {
      std::fprintf(stderr, "PNG %zu decodes differently\n", i);
      ok = false;
    }
    Decoded c = Ours(f.jpeg[i]), d = LibjpegTurbo(f.jpeg[i]);
    if (c.width != d.width || c.height != d.height || !Near(c.sample, d.sample, 0)) {
      std::fprintf(stderr, "JPEG %zu decodes differently\n", i);
      ok = false;
    }
  }
  // These pages are still empty if a filter skipped their benchmark, so they are drawn before
  // being compared.
  if (g_devicePage.empty()) BlendWithDevice(DK_LCDMODE_GRAY, g_devicePage);
  if (g_cairoPage.empty()) BlendWithCairo(g_cairoPage);
  for (size_t i = 0; i < g_devicePage.size(); ++i) {
    if (!Near(g_devicePage[i], g_cairoPage[i], 2)) {
      std::fprintf(stderr, "glyph pixel %zu: %08x against cairo's %08x\n", i, g_devicePage[i],
                   g_cairoPage[i]);
      ok = false;
      // One differing pixel already fails the run, and stopping there avoids printing up to a
      // million lines.
      break;
    }
  }
  return ok ? 0 : 1;
}
