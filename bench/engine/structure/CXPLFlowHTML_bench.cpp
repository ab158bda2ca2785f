// Region pictures of the HTML export: a graphic reference of the book flow_html_books.py
// writes (10 x 5 mm) drawn and compressed at zoom 20 and 60 (755 x 377 and 2267 x 1133
// pixels) by GetImageDataByID. The anchor is `cjpeg -quality 80 -baseline` compressing the
// same bitmap, drawn once beforehand as the export draws it; our side must give cjpeg's very
// bytes, so a fast wrong picture fails.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qx::bench;

constexpr long kRef = 203;  // the triangle's reference on page 1

// A file that cannot be opened gives an empty string, which callers of MakeReference take as
// failure.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Plain pointers: main destroys the file, while doc and root are reached through it and are not
// released separately.
struct Fixture {
  std::string dir, error;
  IXEKKTVFFile* file = nullptr;
  CXPLDocument* doc = nullptr;
  CXPLStructureRoot* root = nullptr;
};

Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_flowhtml_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    if (!RunFixtureScript("engine/structure/flow_html_books.py", "'" + f.dir + "'")) {
      f.error = "fixture script failed";
      return f;
    }
    // The hooks are added before XEK_Initialize, so that they are in place when the engine starts.
    XEKAddStartHook(XPLStructureStartHook());
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    IXEKDoc* doc = nullptr;
    // The chain stops at the first failure, as each step needs the one before it. f.file may
    // already be set by then, which is why main checks the pointer and not the error.
    if (XEK_Initialize(W(QX_BINARY_DIR "/page-text-resources/").c_str(), W(f.dir).c_str()) != 0 ||
        XEK_CreateKTVFFile(f.file) != 0 || f.file->Open(W(f.dir + "/html.ktvf").c_str(), 0) != 0 ||
        f.file->OpenDoc(doc, 0) != 0 || !doc) {
      f.error = "the book did not open";
      return f;
    }
    f.doc = static_cast<CXPLDocument*>(doc);
    f.root = f.doc->GetStructureRoot(0);
    if (!f.root) f.error = "no structure";
    return f;
  }();
  return fx;
}

/// The region's bitmap as the export draws it, written as a PPM for cjpeg, and cjpeg's JPEG of
/// it; empty when either fails.
struct Reference {
  // ppm is the path of the bitmap file, while jpeg holds the compressed bytes themselves.
  std::string ppm, jpeg;
};

// Runs outside the timed loops. Each call overwrites region.ppm and region.jpg, so a returned path
// is good only until the next call; each benchmark therefore makes its own reference for its zoom
// just before timing.
Reference MakeReference(double zoom) {
  Fixture& fx = Fix();
  Reference out;
  CXPLPageProvider pages(fx.doc);
  auto* page = static_cast<CXPLPage*>(pages.GetPageByPageNum(1, nullptr));
  CXPLGraphicRef* ref = page ? page->GetGraphicRefByID(kRef) : nullptr;
  // A missing page, reference or boundary all end up as a null box and so as an empty result.
  const __DK_BOX* box = ref ? ref->GetBoundary() : nullptr;
  if (!box) return out;
  // Pixels per document unit: 96 to the inch, 25.4 mm to the inch. With a unit of 1 mm, zoom 20
  // gives about 75.59, so 10 x 5 mm becomes 755.9 x 377.95, cut down to 755 x 377. Rounding up
  // would change the size and with it cjpeg's bytes.
  const double scale = zoom * 96.0 * fx.doc->GetDocUnit() / 25.4;
  const int w = std::max(1, static_cast<int>(std::floor(std::fabs(box->x1 - box->x0) * scale)));
  const int h = std::max(1, static_cast<int>(std::floor(std::fabs(box->y1 - box->y0) * scale)));
  // Starts as opaque white, so parts the drawing leaves alone come out white. The cast comes first
  // so that the product is worked out in size_t and not in int.
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4, 0xFF);
  __DK_OUTPUTBITMAP target;
  target.width = w;
  target.height = h;
  target.format = DK_BITMAP_OPAQUE;
  // Rows follow each other without padding; the PPM loop below relies on that when it walks the
  // pixels as one run.
  target.rowBytes = 4 * w;
  target.resolution = 96;
  target.pixels = pixels.data();
  ICPKOutputSystem* made = nullptr;
  if (ICPKOutputSystem::CreateDefaultOutputSystem(DK_OUTPUTDEV_BITMAP, &target, made) != 0)
    return out;
  std::unique_ptr<ICPKOutputSystem> device(made);
  // Success is 1 here, unlike the calls around it that return 0.
  if (device->BeginPage(DK_OUTPUTDEV_BITMAP, &target, false, nullptr, nullptr) != 1) return out;
  device->SetSmoothFlag(DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT);
  CXPLStructureRoot::Draw(page, kRef, device.get(), *box, __DK_POS{0, 0}, w, h, 0);
  // The page is ended before the pixels are read, so that pending drawing is finished.
  device->EndPage();
  std::string ppm = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  // The bitmap holds blue, green, red and a fourth byte; PPM wants red, green, blue, so the order
  // is turned round and the fourth byte dropped.
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ppm += static_cast<char>(pixels[i + 2]);
    ppm += static_cast<char>(pixels[i + 1]);
    ppm += static_cast<char>(pixels[i]);
  }
  const std::string in = fx.dir + "/region.ppm", jpg = fx.dir + "/region.jpg";
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // cjpeg opens it.
  std::ofstream(in, std::ios::binary) << ppm;
  const std::string command = "cjpeg -quality 80 -baseline -outfile '" + jpg + "' '" + in + "'";
  if (std::system(command.c_str()) != 0) return out;
  out.ppm = in;
  out.jpeg = ReadAll(jpg);
  return out;
}

void BM_RegionPicture(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const double zoom = static_cast<double>(state.range(0));
  const Reference reference = MakeReference(zoom);
  if (reference.jpeg.empty()) return state.SkipWithError("no reference picture");
  for (auto _ : state) {
    __DKFILEINFO info;
    // The call fills info with a picture that the loop must free. The comparison is kept in a bool
    // so that the memory is released on a mismatch too.
    if (fx.root->GetImageDataByID(1, kRef, zoom, info) != 0)
      return state.SkipWithError("no picture");
    // Lengths are passed explicitly because JPEG data contains zero bytes.
    const bool same = reference.jpeg.size() == static_cast<size_t>(info.length) &&
                      reference.jpeg.compare(0, reference.jpeg.size(),
                                             reinterpret_cast<const char*>(info.data),
                                             static_cast<size_t>(info.length)) == 0;
    CXPLStructureRoot::FreeDisplayImageFileData(info);
    if (!same) return state.SkipWithError("the picture differs from cjpeg's");
  }
}

// Times the whole command: process start, reading the PPM, compressing and writing. Drawing is not
// part of it, whereas BM_RegionPicture draws on each round. The output goes to its own file,
// leaving region.jpg alone.
void BM_Cjpeg(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) return state.SkipWithError(fx.error.c_str());
  const Reference reference = MakeReference(static_cast<double>(state.range(0)));
  if (reference.jpeg.empty()) return state.SkipWithError("no reference picture");
  const std::string command = "cjpeg -quality 80 -baseline -outfile '" + fx.dir + "/anchor.jpg' '" +
                              reference.ppm + "'";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(command, &error))
      return state.SkipWithError(("cjpeg failed: " + error).c_str());
  }
}

// Each Arg becomes part of the benchmark's name, as in BM_Cjpeg/20/real_time, and main's pairs
// must spell it the same way.
BENCHMARK(BM_RegionPicture)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cjpeg)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const qx::bench::RatioPairs pairs = {
      {"BM_RegionPicture/20/real_time", "BM_Cjpeg/20/real_time"},
      {"BM_RegionPicture/60/real_time", "BM_Cjpeg/60/real_time"},
  };
  const bool ok = qx::bench::RunWithRatios(pairs);
  Fixture& fx = Fix();
  // The file goes before the engine that made it, and the folder last, once nothing has the book
  // open.
  if (fx.file) XEK_DestroyKTVFFile(fx.file);
  XEK_Destroy();
  if (!fx.dir.empty()) {
    const std::string rm = "rm -rf '" + fx.dir + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", fx.dir.c_str());
  }
  return ok ? 0 : 1;
}
