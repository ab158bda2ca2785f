// One A4 page at 150 dpi: 20 JPEG image units (ffmpeg's test frames, read from files as an
// editor's replacement images are), 10 axial and 10 radial shading units, each clipped to its
// grid box, and a mirrored pattern unit tiling a band, drawn by the units on a bitmap of the
// cairo device; next to its anchor `mutool draw -r 150` over a PDF of the same images (the
// JPEG bytes embedded), gradients and tiling written with cairo's PDF surface. The page's
// pixels are hashed before and after the timed loop and must match and show ink.
#include "bench/support/pagebook.h"
#include "bench/support/ratio.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/device/CCPKSkiaOutputSystem.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The unit page, the PDF's pattern cell and mutool's -r option all use this value, so both sides
// rasterise at the same resolution.
constexpr int kDpi = 150;
// Must stay at 100 or below, because axial ids start at 100, radial ids at 200 and the triangle
// takes 300.
constexpr int kShadings = 10;  // of each kind
// A4 in document units of 0.1 mm, and in pixels at kDpi.
constexpr double kPageW = 2100, kPageH = 2970;
// Adding 0.999 before the cast rounds a partial pixel up: 2100 / 254 * 150 = 1240.16 gives 1241,
// and the height's 1753.94 gives 1754.
const int kPixW = static_cast<int>(kPageW / 254 * kDpi + 0.999);
const int kPixH = static_cast<int>(kPageH / 254 * kDpi + 0.999);
constexpr double kBox = 300;  // a shading's grid box
constexpr int kImages = 20;
constexpr double kImageW = 320, kImageH = 180;  // document units, the frames' 16:9
// The band starts below the last image row, which ends at 1500 + 3 * 200 + 180 = 2280, and ends at
// 2900, inside the 2970 page.
constexpr double kBandY = 2300, kBandH = 600;

// The directory of all inputs, without a trailing slash. Empty means they could not be made, and
// both benchmarks then skip.
std::string g_dir;

// Top left corner of shading box i, five to a row. Box 7 is column 2, row 1, so x = 900 and y =
// 440. The 20 boxes end at y = 1420, above the images.
void Place(int i, double& x, double& y) {
  x = 100 + (i % 5) * 400;
  y = 100 + (i / 5) * 340;
}

// The same five columns for the images, in rows 200 apart starting at 1500, so neither the
// shadings nor the band overlap them.
void PlaceImage(int i, double& x, double& y) {
  x = 100 + (i % 5) * 400;
  y = 1500 + (i / 5) * 200;
}

// Index i counts from 0, but ffmpeg numbers its output files from 1, so i = 0 names frame01.
std::string Frame(int i, const char* ext) {
  char name[32];
  snprintf(name, sizeof name, "/frame%02d.%s", i + 1, ext);
  return g_dir + name;
}

// Builds the resources that Load parses. The ids, points, radii and colours here are repeated by
// hand in Load and WritePdf, so a change must be made in all of them.
std::string ResourceXml() {
  std::string xml =
      "<Res BaseLoc='Res'><ColorSpaces><ColorSpace ID='4' Type='RGB' BitsPerComponent='8'/>"
      "</ColorSpaces><Shadings>";
  for (int i = 0; i < kShadings; ++i) {
    // The end point drops by 30 per unit, which turns the gradient from horizontal (i = 0) to an
    // end at (300, 270) for i = 9, so no two axial units are alike.
    xml += "<AxialShd ID='" + std::to_string(100 + i) +
           "' StartPoint='0 0' EndPoint='300 " + std::to_string(i * 30) +
           "' Extend='3'><ColorSpace>4</ColorSpace><StartColor Value='[R 200 30 30]'/>"
           "<EndColor Value='[R 30 30 200]'/></AxialShd>";
    // The inner radius grows from 10 to 55 while the outer stays at 150, half the grid box.
    xml += "<RadialShd ID='" + std::to_string(200 + i) +
           "'><ColorSpace>4</ColorSpace><Ellipse Center='150 150' Radius='" +
           std::to_string(10 + i * 5) + "'><Color Value='[R 250 220 0]'/></Ellipse>"
           "<Ellipse Center='150 150' Radius='150' Extend='true'><Color Value='[R 0 120 60]'/>"
           "</Ellipse></RadialShd>";
  }
  // The 1900 by 600 pattern holds 19 by 6 cells of 100. Its layer is left empty here and is filled
  // by Load.
  xml += "<TriShd ID='300'><ColorSpace>4</ColorSpace><Point Pos='0 0'><Color "
         "Value='[R 255 0 0]'/></Point><Point Pos='100 0'><Color Value='[R 0 255 0]'/></Point>"
         "<Point Pos='0 100'><Color Value='[R 0 0 255]'/></Point></TriShd></Shadings>"
         "<Patterns><Pattern ID='400' Width='1900' Height='600' ReflectMethod='RowAndColumn'>"
         "<CellContent CellWidth='100' CellHeight='100'><Layer/></CellContent></Pattern>"
         "</Patterns></Res>";
  return xml;
}

/// The units, parsed once; the pattern's cell holds the triangle shading.
struct Units {
  // Load looks up the axial, radial, tri and pattern pointers in this resource's registry, so they
  // refer to the parsed units and not to copies.
  CXPLSingleResource resource;
  CXPLParserContext context{L"/nonexistent"};
  std::vector<CXPLGraphicUnit*> axial, radial;
  CXPLPattern* pattern = nullptr;
  CXPLGraphicUnit* tri = nullptr;
  std::vector<std::unique_ptr<CXPLImage>> images;

  // Call once per object: the vectors are appended to, and a second call would also add another
  // block to the pattern's cell. After a false return the members may be only partly filled.
  bool Load() {
    XPLRegisterSchemaTrees();
    resource.SetParserContext(&context);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
    CXPLParserSAXHandler handler(trees->GetResourceParserTree(), &resource, &context.Logger());
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    const std::string xml = ResourceXml();
    if (reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                     static_cast<unsigned>(xml.size())) != 0)
      return false;
    auto& all = resource.GetUnitRegistry()->AllUnits();
    // Gives null both for an id that is absent and for a unit that is not graphic, so one check by
    // the caller covers both.
    auto find = [&](long id) -> CXPLGraphicUnit* {
      auto it = all.find(id);
      return it == all.end() ? nullptr : dynamic_cast<CXPLGraphicUnit*>(it->second);
    };
    for (int i = 0; i < kShadings; ++i) {
      axial.push_back(find(100 + i));
      radial.push_back(find(200 + i));
      if (!axial.back() || !radial.back()) return false;
    }
    tri = find(300);
    pattern = dynamic_cast<CXPLPattern*>(find(400));
    if (!tri || !pattern || !pattern->m_pCellContent) return false;
    // Puts the triangle into the cell by hand, as layer, block, reference, unit. The reference
    // points at the parsed shading itself. Index 0 below relies on the single Layer element in the
    // XML.
    CXPLPatternCellContent* cell = pattern->GetCellContent();
    auto* ref = new CXPLGraphicRef;
    ref->m_pUnit = tri;
    auto* block = new CXPLPageBlock;
    block->m_pUnits = new std::vector<CXPLBaseUnit*>{ref};
    cell->m_pLayers[0]->m_pBlocks.emplace_back(block);
    for (int i = 0; i < kImages; ++i) {
      auto image = std::make_unique<CXPLImage>();
      // Each image gets only the path of its JPEG here, and its size on the page comes from the
      // two unit fields, not from the file.
      auto* data = new CXPLImageFileData;
      data->SetTempDataFile(CUnicodeString(Frame(i, "jpg").c_str(), 1));
      image->m_data.m_pData.reset(data);
      image->m_dUnitWidth = kImageW;
      image->m_dUnitHeight = kImageH;
      images.push_back(std::move(image));
    }
    return true;
  }
};

// Maps a unit's own coordinates, in 0.1 mm, to pixels with its origin at (x, y). The scale is 150
// / 254 = 0.59, so the band's corner (100, 2300) lands at about (59.1, 1358.3).
__DK_MATRIX At(double x, double y) {
  const double s = kDpi / 254.0;
  __DK_MATRIX m;
  m.a = m.d = static_cast<float>(s);
  m.e = static_cast<float>(x * s);
  m.f = static_cast<float>(y * s);
  return m;
}

// Draws the whole page from scratch, so that repeated calls can be compared by hash. Shadings come
// first, then images, then the band.
void DrawPage(Units& u, std::vector<uint32_t>& pixels) {
  // Back to white on every call, or ink from the previous pass would hide a unit that stopped
  // drawing. The vector keeps its capacity, so calls after the first need no new buffer.
  pixels.assign(static_cast<size_t>(kPixW) * kPixH, 0xffffffffu);
  __DK_OUTPUTBITMAP bmp;
  bmp.width = kPixW;
  bmp.height = kPixH;
  bmp.format = DK_BITMAP_OPAQUE;
  bmp.rowBytes = 4 * kPixW;
  bmp.resolution = kDpi;
  bmp.pixels = pixels.data();
  CCPKSkiaOutputSystem device;
  // On failure the page stays white, which Check reports as 0.
  if (device.BeginPage(DK_OUTPUTDEV_BITMAP, &bmp, false, nullptr, nullptr) != 1) return;
  // Even places take axial units and odd ones radial, both indexed by i / 2: place 7 shows
  // radial[3]. WritePdf uses the same interleaving.
  for (int i = 0; i < 2 * kShadings; ++i) {
    double x, y;
    Place(i, x, y);
    const __DK_MATRIX m = At(x, y);
    CAutoClipper clip(&device, m, kBox, kBox);
    (i % 2 ? u.radial[i / 2] : u.axial[i / 2])->Draw(&device, m, nullptr);
  }
  for (int i = 0; i < kImages; ++i) {
    double x, y;
    PlaceImage(i, x, y);
    u.images[static_cast<size_t>(i)]->Draw(&device, At(x, y), nullptr);
  }
  {
    const __DK_MATRIX band = At(100, kBandY);
    // The enclosing braces end this clip's lifetime before EndPage is called.
    CAutoClipper clip(&device, band, 1900, kBandH);
    u.pattern->Draw(&device, band, nullptr);
  }
  device.EndPage();
}

// The same page through cairo's PDF surface, in points.
bool WritePdf(const std::string& path) {
  // Points per document unit. With this scale set on the context, the code below can use the same
  // coordinates as DrawPage.
  const double pt = 72.0 / 254;
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageW * pt, kPageH * pt);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, pt, pt);
  for (int i = 0; i < 2 * kShadings; ++i) {
    double x, y;
    Place(i, x, y);
    const int k = i / 2;
    cairo_pattern_t* g;
    if (i % 2) {
      g = cairo_pattern_create_radial(x + 150, y + 150, 10 + k * 5, x + 150, y + 150, 150);
      cairo_pattern_add_color_stop_rgb(g, 0, 250 / 255.0, 220 / 255.0, 0);
      cairo_pattern_add_color_stop_rgb(g, 1, 0, 120 / 255.0, 60 / 255.0);
      cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
    } else {
      g = cairo_pattern_create_linear(x, y, x + 300, y + k * 30);
      cairo_pattern_add_color_stop_rgb(g, 0, 200 / 255.0, 30 / 255.0, 30 / 255.0);
      cairo_pattern_add_color_stop_rgb(g, 1, 30 / 255.0, 30 / 255.0, 200 / 255.0);
      cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
    }
    // Filling just the grid box does the work of the clipper on the unit side, as the padded
    // gradient has no edge of its own.
    cairo_rectangle(cr, x, y, kBox, kBox);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
  }
  // The images: each frame's pixels from its PNG twin, with the JPEG bytes attached so the
  // PDF embeds the JPEG itself and mutool decodes it.
  for (int i = 0; i < kImages; ++i) {
    double x, y;
    PlaceImage(i, x, y);
    cairo_surface_t* img = cairo_image_surface_create_from_png(Frame(i, "png").c_str());
    FILE* f = fopen(Frame(i, "jpg").c_str(), "rb");
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS || !f) {
      if (f) fclose(f);
      cairo_surface_destroy(img);
      return false;
    }
    // On the heap because cairo keeps the pointer instead of copying the bytes, and may need them
    // after this loop pass. The callback frees the vector when cairo lets go of it.
    std::vector<unsigned char>* jpeg = new std::vector<unsigned char>;
    for (int c; (c = fgetc(f)) != EOF;) jpeg->push_back(static_cast<unsigned char>(c));
    fclose(f);
    cairo_surface_set_mime_data(
        img, CAIRO_MIME_TYPE_JPEG, jpeg->data(), jpeg->size(),
        [](void* p) { delete static_cast<std::vector<unsigned char>*>(p); }, jpeg);
    const int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Stretches the frame to its box whatever its pixel size. For the 320 by 180 frames both
    // factors are 1. The save and restore keep this from piling up across images.
    cairo_scale(cr, kImageW / w, kImageH / h);
    cairo_set_source_surface(cr, img, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(img);
  }
  // The cell: a triangle of three colours, approximated by a mesh patch.
  // An image at the page's resolution (a recording surface here leaks inside cairo).
  const int side = static_cast<int>(std::ceil(100 * kDpi / 254.0));
  cairo_surface_t* cell = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, side, side);
  cairo_t* cc = cairo_create(cell);
  // The side is 100 units at 150 dpi, 59.06 rounded up to 60 pixels, so this scale of 0.6 lets the
  // mesh be given in cell units from 0 to 100.
  cairo_scale(cc, side / 100.0, side / 100.0);
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  // Two lines are enough, as ending the patch closes it to its first point. Corners 0, 1 and 2
  // follow the order of the XML's points: red, green, blue.
  cairo_mesh_pattern_begin_patch(mesh);
  cairo_mesh_pattern_move_to(mesh, 0, 0);
  cairo_mesh_pattern_line_to(mesh, 100, 0);
  cairo_mesh_pattern_line_to(mesh, 0, 100);
  cairo_mesh_pattern_set_corner_color_rgb(mesh, 0, 1, 0, 0);
  cairo_mesh_pattern_set_corner_color_rgb(mesh, 1, 0, 1, 0);
  cairo_mesh_pattern_set_corner_color_rgb(mesh, 2, 0, 0, 1);
  cairo_mesh_pattern_end_patch(mesh);
  cairo_set_source(cc, mesh);
  cairo_paint(cc);
  cairo_pattern_destroy(mesh);
  cairo_destroy(cc);
  cairo_pattern_t* tiles = cairo_pattern_create_for_surface(cell);
  cairo_pattern_set_extend(tiles, CAIRO_EXTEND_REFLECT);
  cairo_matrix_t shift;
  // A pattern matrix maps from the page to the image, the reverse of a drawing transform. The
  // translation applies first: (100, 2300) goes to pixel (0, 0) and (200, 2300) to (60, 0), one
  // full cell on.
  cairo_matrix_init_scale(&shift, side / 100.0, side / 100.0);
  cairo_matrix_translate(&shift, -100, -kBandY);
  cairo_pattern_set_matrix(tiles, &shift);
  cairo_rectangle(cr, 100, kBandY, 1900, kBandH);
  cairo_set_source(cr, tiles);
  cairo_fill(cr);
  cairo_pattern_destroy(tiles);
  cairo_surface_destroy(cell);
  cairo_show_page(cr);
  return qx::bench::FinishPdf(cr, surface);
}

/// The page's hash, or 0 when it shows too little ink.
uint64_t Check(Units& u) {
  std::vector<uint32_t> pixels;
  DrawPage(u, pixels);
  size_t ink = 0;
  // The mask drops the alpha byte, so only a colour other than white counts as ink.
  for (uint32_t p : pixels) ink += (p & 0xFFFFFF) != 0xFFFFFF;
  // Every image shows: the middle of each box is inked.
  const double k = kDpi / 254.0;
  for (int i = 0; i < kImages; ++i) {
    double x, y;
    PlaceImage(i, x, y);
    // Index of the pixel at the box's centre. For image 0 that is (260, 1590) in units, so column
    // 153 of row 938.
    const size_t at = static_cast<size_t>((y + kImageH / 2) * k) * kPixW +
                      static_cast<size_t>((x + kImageW / 2) * k);
    if ((pixels[at] & 0xFFFFFF) == 0xFFFFFF) return 0;
  }
  // The shading boxes cover about 29% of the page and the image boxes about 18%, so neither group
  // alone can pass the one-third limit.
  return ink > pixels.size() / 3 ? qx::bench::PixelHash(pixels.data(), pixels.size()) : 0;
}

// Parsing and both checks stay outside the timed loop, which measures only DrawPage, including its
// clearing of the buffer.
void BM_FillUnitsPage(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the inputs were not written");
  Units units;
  if (!units.Load()) return state.SkipWithError("the units did not parse");
  const uint64_t before = Check(units);
  if (!before) return state.SkipWithError("the page shows too little ink");
  std::vector<uint32_t> pixels;
  for (auto _ : state) {
    DrawPage(units, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
  if (Check(units) != before) state.SkipWithError("the page drew differently");
  // The library multiplies this 1 by the iteration count and divides by the time, which gives
  // pages per second.
  state.counters["pages/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// Each pass runs the full command, so its time includes starting mutool and opening the PDF, which
// the unit side does not pay.
void BM_MutoolDrawFillsAnchor(benchmark::State& state) {
  if (g_dir.empty()) return state.SkipWithError("the PDF was not written");
  // mutool may warn that its build lacks colour management; only its failure counts.
  const std::string command = "{ mutool draw -q -r " + std::to_string(kDpi) +
                              " -F pam -o /dev/null " + g_dir + "/fills.pdf 2>/dev/null; }";
  std::string error;
  for (auto _ : state) {
    if (!qx::bench::RunSilentCommand(command, &error)) return state.SkipWithError(error.c_str());
  }
  state.counters["pages/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time is needed because mutool works in another process, whose CPU time is not counted for
// this one. It also adds the /real_time suffix that the names in main must carry.
BENCHMARK(BM_FillUnitsPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MutoolDrawFillsAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char dir[] = "/tmp/qx_fill_bench_XXXXXX";
  if (mkdtemp(dir)) {
    // Set before the inputs are made, since Frame and WritePdf build their paths from it.
    g_dir = dir;
    // The same 20 frames as JPEG files and as PNG twins for the PDF writer.
    const std::string frames = "ffmpeg -v error -f lavfi -i testsrc=size=320x180:rate=1 "
                               "-frames:v " + std::to_string(kImages) + " ";
    // The order matters: WritePdf reads both the JPEG and the PNG files, so it runs last, and a
    // failed step stops the ones after it.
    if (std::system((frames + g_dir + "/frame%02d.jpg").c_str()) != 0 ||
        std::system((frames + g_dir + "/frame%02d.png").c_str()) != 0 ||
        !WritePdf(g_dir + "/fills.pdf"))
      g_dir.clear();
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok =
      qx::bench::RunWithRatios({{"BM_FillUnitsPage/real_time",
                                 "BM_MutoolDrawFillsAnchor/real_time"}});
  // Uses dir and not g_dir, which has been cleared if making the inputs failed, so partial files
  // are removed too.
  if (std::system(("rm -rf " + std::string(dir)).c_str()) != 0) return 1;
  return ok ? 0 : 1;
}
