// ktvf-render: one page of a KTVF package drawn the way a reader draws it (the document's
// RenderPage on a bitmap device) and written as a PNG on white. The whole page is shown: its
// box sets the picture's size at the zoom and resolution, turned by the rotation. With --t,
// a frame of the page's animations: the page without its animated references, then those at
// the time. The time runs through the segments one after another, as if each click came when
// the segment before it ended; with --segment it is on that segment's own clock. The engine's
// default faces come from the system's font files, so a form control's text has a face.
//
//   ktvf-render FILE PAGE OUT.png [--zoom Z] [--rotate R] [--dpi D] [--doc N]
//               [--t SECONDS [--segment N]]
//
// Exit status: 0 written, 1 the package, the page or the picture failed, 2 usage.
#include "engine/base/DKFile.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "tools/ktvf-render/ktvfopen.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: ktvf-render FILE PAGE OUT.png [--zoom Z] [--rotate R] [--dpi D] "
               "[--doc N] [--t SECONDS [--segment N]]\n");
  return 2;
}

bool Number(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (!end || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  out = v;
  return true;
}

// The engine's default face names (Latin text, and a control's text without a face of its
// own) map to the system's DejaVu and WenQuanYi files, as ktvfdump maps them; a face
// whose file is not installed is left out, and text falls back as it would without it.
void RegisterDefaultFaces() {
  static const struct {
    const wchar_t* face;
    const char* path;
  } kFaces[] = {
      {L"Arial", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {L"SimSun", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
  };
  for (const auto& f : kFaces) {
    if (access(f.path, R_OK) != 0) continue;
    CUnicodeString path(f.path, 1);
    XEK_RegisterFontFaceName(f.face, path.GetBuffer());
  }
}

// Pictures past this many pixels a side are refused rather than allocated.
constexpr double kMaxSide = 20000;

struct Options {
  const char* path = nullptr;
  int page = 0;
  const char* out = nullptr;
  double zoom = 1, rotate = 0, dpi = 96;
  int doc = 0;
  double seconds = -1;  // below 0: the page as a reader shows it without animation
  int segment = -1;     // below 0: the time runs through every segment
};

/// The segment and the time on its clock that a frame shows; false, told on stderr, when the
/// time lies past the last segment (or the one asked for) or the page has no time line.
bool FrameTime(CXPLDocument* doc, const Options& o, __DK_ANIMRENDERINFO& frame) {
  const unsigned n = static_cast<unsigned>(o.page);
  IXEKPage* object = doc->GetPage(n);
  auto* page = dynamic_cast<CXPLPage*>(object);
  CXPLTimeLine* line = nullptr;
  if (page) {
    // Bound to its resources as the page renderer binds it.
    CXPLResource* resources = doc->GetPageResources(n);
    page->Adopt(doc, n, resources ? resources : doc->GetResourceCollection());
    if (page->Parse(XPL_PAGE_PARSED_RESOURCES) == 0) line = page->GetTimeLine();
  }
  const unsigned count = line ? line->GetSegmentCount() : 0;
  std::vector<__XEK_TIMELINESEGINFO> segments(count);
  for (unsigned i = 0; i < count; ++i) line->GetSegmentInfo(i, segments[i]);
  if (object) doc->ReleasePage(object);
  if (count == 0) {
    std::fprintf(stderr, "ktvf-render: page %d has no animation\n", o.page);
    return false;
  }
  const unsigned first = o.segment < 0 ? 0 : static_cast<unsigned>(o.segment);
  const unsigned last = o.segment < 0 ? count - 1 : first;
  if (first >= count) {
    std::fprintf(stderr, "ktvf-render: no segment %u (page %d has %u)\n", first, o.page, count);
    return false;
  }
  double ms = o.seconds * 1000;
  for (unsigned i = first; i <= last; ++i) {
    if (segments[i].endIndefinite || ms <= segments[i].end) {
      frame.mode = 0;
      frame.segment = i;
      frame.time.time = ms;
      frame.time.indefinite = false;
      return true;
    }
    ms -= segments[i].end;
  }
  if (o.segment < 0) {
    std::fprintf(stderr, "ktvf-render: %g s is past the last segment of page %d\n", o.seconds,
                 o.page);
  } else {
    std::fprintf(stderr, "ktvf-render: %g s is past the end of segment %u of page %d\n",
                 o.seconds, first, o.page);
  }
  return false;
}

int Render(const Options& o) {
  KtvfOpenedDocument opened;
  CXPLDocument* doc = opened.Open("ktvf-render", o.path, o.doc, o.page);
  if (!doc) return 1;
  __DK_BOX box;
  long rc = doc->GetPageBox(1, box);
  if (rc != 0 || !(box.x1 > box.x0) || !(box.y1 > box.y0)) {
    std::fprintf(stderr, "ktvf-render: the page has no box (%ld)\n", rc);
    return 1;
  }
  CXPLParserContext* context = doc->GetParserContext();
  const double unit = context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit;
  __DK_ANIMRENDERINFO still, frame;
  still.mode = 1;
  if (o.seconds >= 0 && !FrameTime(doc, o, frame)) return 1;

  // The page turned about its origin: the offset moves the turned box back to the origin.
  const double w = (box.x1 - box.x0) * o.zoom, h = (box.y1 - box.y0) * o.zoom;
  const double t = -o.rotate * M_PI / 180, c = std::cos(t), s = std::sin(t);
  const double xs[4] = {0, w * c, -h * s, w * c - h * s};
  const double ys[4] = {0, w * s, h * c, w * s + h * c};
  const double minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
  const double minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
  const double scale = o.dpi * unit / 25.4;
  const double pw = std::ceil((maxX - minX) * scale - 1e-6);
  const double ph = std::ceil((maxY - minY) * scale - 1e-6);
  if (!(pw >= 1) || !(ph >= 1) || pw > kMaxSide || ph > kMaxSide) {
    std::fprintf(stderr, "ktvf-render: a picture of %.0f x %.0f pixels is refused\n", pw, ph);
    return 1;
  }
  const int width = static_cast<int>(pw), height = static_cast<int>(ph);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xffffffffu);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.format = DK_BITMAP_ALPHA;
  bitmap.rowBytes = width * 4;
  bitmap.resolution = static_cast<int32_t>(std::lround(o.dpi));
  bitmap.pixels = pixels.data();
  __DK_RENDERINFO info;
  info.pageNum = o.page;
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &bitmap;
  info.renderBox = box;
  info.zoomX = info.zoomY = o.zoom;
  info.rotation = o.rotate;
  info.offsetX = -minX;
  info.offsetY = -minY;
  info.smoothFlag = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
  if (o.seconds >= 0) {
    info.animInfo = &still;
    rc = doc->RenderPage(&info, nullptr);
    info.animInfo = &frame;
  }
  if (rc == 0) rc = doc->RenderPage(&info, nullptr);
  if (rc != 0) {
    std::fprintf(stderr, "ktvf-render: page %d did not render (%ld)\n", o.page, rc);
    return 1;
  }
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, width, height,
      width * 4);
  const cairo_status_t written = cairo_surface_write_to_png(surface, o.out);
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "ktvf-render: %s not written: %s\n", o.out,
                 cairo_status_to_string(written));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--zoom") == 0 && more) {
      if (!Number(argv[++i], 0.01, 100, o.zoom)) return Usage();
    } else if (std::strcmp(argv[i], "--rotate") == 0 && more) {
      if (!Number(argv[++i], -3600, 3600, o.rotate)) return Usage();
    } else if (std::strcmp(argv[i], "--dpi") == 0 && more) {
      if (!Number(argv[++i], 1, 2400, o.dpi)) return Usage();
    } else if (std::strcmp(argv[i], "--t") == 0 && more) {
      if (!Number(argv[++i], 0, 1e9, o.seconds)) return Usage();
    } else if (std::strcmp(argv[i], "--segment") == 0 && more) {
      double n = 0;
      if (!Number(argv[++i], 0, 1e9, n) || n != std::floor(n)) return Usage();
      o.segment = static_cast<int>(n);
    } else if (std::strcmp(argv[i], "--doc") == 0 && more) {
      double d = 0;
      if (!Number(argv[++i], 0, 1000, d)) return Usage();
      o.doc = static_cast<int>(d);
    } else if (argv[i][0] == '-') {
      return Usage();
    } else if (positional == 0) {
      o.path = argv[i];
      ++positional;
    } else if (positional == 1) {
      double p = 0;
      if (!Number(argv[i], 1, 1e9, p) || p != std::floor(p)) return Usage();
      o.page = static_cast<int>(p);
      ++positional;
    } else if (positional == 2) {
      o.out = argv[i];
      ++positional;
    } else {
      return Usage();
    }
  }
  if (positional != 3 || (o.segment >= 0 && o.seconds < 0)) return Usage();

  // The engine's folders are private ones: nothing is read from the current folder.
  wchar_t system[4096];
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return 1;
  CUnicodeString resources, working;
  if (!DKCreateTempDirectory(system, L"ktvf-render-res", resources) ||
      !DKCreateTempDirectory(system, L"ktvf-render-work", working)) {
    std::fprintf(stderr, "ktvf-render: no temporary folder\n");
    return 1;
  }
  int status = 1;
  XEKAddStartHook(DKOutputSystemStartHook());
  XEKAddStartHook(MPEngineStartHook());
  XEKAddStartHook(XPLFontStartHook());
  if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) {
    std::fprintf(stderr, "ktvf-render: the engine did not start\n");
  } else {
    RegisterDefaultFaces();
    status = Render(o);
    XEK_Destroy();
  }
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  return status;
}
