// epub render: one page of a chapter as the reader gets it. The book opens through the kit's
// entry points over the document engine (started here with the page editors, the EPUB helper
// and the system's DejaVu, WenQuanYi, IPA, Nanum and AR PL faces), the chapter builds the page
// into the book's in-memory document, and the document's page renderer draws it on white into
// a PNG of the page's size at 96 dpi. Then one line per unit drawn: its kind and box in pixels,
// a text's face and characters, a fill or stroke colour.
//
//   epub render BOOK --chapter N --page P --size WxH --png OUT [--schema FILE]
//
// Pages are W x H pixels with 8 mm margins. The part schema the engine writes pages against
// comes from --schema, else from the build tree beside this program.
#include "tools/epub/epub_render.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKFile.h"
#include "engine/epub/CEPKBook.h"
#include "engine/epub/CEPKChapter.h"
#include "engine/epub/EPKEntry.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Draws a chosen page of a book into a PNG and lists what is on it. RenderCommand checks the
// arguments, places the schema in a temporary folder, starts the engine, registers the fonts and
// starts the kit. RenderBook then sets the layout, opens the book and fetches the page, which
// DrawPage renders and PrintUnits lists. Sizes travel from pixels to millimetres for the layout
// and back to pixels for the picture. Teardown runs the other way round: page, book, kit, engine,
// folders. The status is 0 for a drawn page, 2 for wrong usage or a book that does not open, and 1
// for other failures.
constexpr double kMarginMm = 8;
constexpr double kDpi = 96;
constexpr double kMaxSide = 20000;  // pixels: larger pages are refused rather than allocated

struct Face {
  const wchar_t* name;
  const char* path;
};
// RenderCommand registers each readable file under the name beside it, and kFonts asks for faces
// by these same names, so a name must be spelled alike in both tables.
const Face kFaces[] = {
    {L"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {L"DejaVu Serif", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
    {L"DejaVu Sans Mono", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {L"WenQuanYi Zen Hei", "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"},
    {L"IPAGothic", "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"},
    {L"AR PL UMing TW", "/usr/share/fonts/truetype/arphic/uming.ttc"},
    {L"NanumGothic", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"},
};
// Latin text in DejaVu, Chinese in WenQuanYi, Japanese in IPA Gothic, Korean in Nanum Gothic and
// Traditional Chinese in AR PL UMing; the generic families follow.
const __EKFONTFORCHARSET kFonts[] = {
    {L"DejaVu Sans", 0, 0},        {L"WenQuanYi Zen Hei", 134, 0}, {L"DejaVu Serif", 0, 1},
    {L"DejaVu Sans", 0, 2},        {L"DejaVu Sans Mono", 0, 3},    {L"WenQuanYi Zen Hei", 134, 1},
    {L"WenQuanYi Zen Hei", 134, 2}, {L"WenQuanYi Zen Hei", 134, 3}, {L"IPAGothic", 128, 0},
    {L"AR PL UMing TW", 136, 0},   {L"NanumGothic", 129, 0},
};

// Zero in chapter, page or width means the option was not given, which works because the parser
// refuses zero for each of them. book and png point into argv and do not own their text.
struct Options {
  const char* book = nullptr;
  long chapter = 0;
  long page = 0;
  double width = 0, height = 0;
  const char* png = nullptr;
  std::string schema;
};

// Returns the usage status, so a caller can print the text and leave in one statement.
int Usage() {
  std::fprintf(stderr,
               "usage: epub render BOOK --chapter N --page P --size WxH --png OUT "
               "[--schema FILE]\n");
  return 2;
}

// The number must fill the whole text: "12a" stops at the "a" and an empty text moves nothing, so
// both fail. A value too large for long comes back from strtol as the nearest limit, which the
// callers' narrower ranges refuse. out is written only on success.
bool Whole(const char* text, long lo, long hi, long& out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!end || end == text || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

// A null text gives an empty string and a failed conversion gives "?", so the result can go
// straight to printf. The converter allocates the buffer, which is freed here once copied.
std::string U8(const wchar_t* w) {
  if (!w) return "";
  char* out = nullptr;
  if (WCharToUTF8(out, w, -1) < 0 || !out) return "?";
  std::string s(out);
  delete[] out;
  return s;
}

std::wstring Wide(const std::string& s) {
  std::unique_ptr<wchar_t[]> w(dk::CharToWChar(s.c_str(), 0));
  return w ? std::wstring(w.get()) : std::wstring();
}

// The schema built beside this program: <build>/tools/epub/epub → <build>/ktvf-resources.
std::string BuiltSchema() {
  char self[4096];
  // readlink adds no terminating zero, so the path is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<size_t>(n));
  // Three cuts take off the program's name and two folders: /b/tools/epub/epub becomes
  // /b/tools/epub, then /b/tools, then /b.
  for (int up = 0; up < 3; ++up) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    path.resize(slash);
  }
  return path + "/ktvf-resources/Schema.bsg";
}

// A private resource folder holding the schema, as the engine looks it up.
bool PlaceSchema(const std::string& schema, const CUnicodeString& resources) {
  std::ifstream in(schema, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that did not open leaves the stream failed but not at its end, which is refused here;
  // an empty file is refused on the next line.
  if (!in.good() && !in.eof()) return false;
  if (bytes.empty()) return false;
  const std::string root = U8(resources.GetBuffer());
  // The parent folder comes first, because the second level is made inside it.
  for (const std::string& level : {root + "/Resource", root + "/Resource/BinarySchema"}) {
    if (!DKCreateDirectory(CUnicodeString(level.c_str(), 1).GetBuffer())) return false;
  }
  // The copy gets this fixed name whatever the source file was called.
  std::ofstream out(root + "/Resource/BinarySchema/KTVF_Full_v1.2.bsg", std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

const char* KindName(int type) {
  switch (type) {
    case XEK_UNIT_TEXT: return "text";
    case XEK_UNIT_IMAGE: return "image";
    case XEK_UNIT_PATH: return "path";
    default: return "unit";
  }
}

// One line per reference, in drawing order, boxes in pixels of the picture.
void PrintUnits(CXPLPage* page, double scale) {
  CXPLContent* content = page->GetContent();
  // A page without content gives a null enumerator, and the loop then prints nothing.
  std::unique_ptr<CXPLGREnumerator> refs = content ? content->GetGREnumerator(0) : nullptr;
  while (refs && refs->MoveNext()) {
    CXPLGraphicRef* ref = refs->Current();
    CXPLGraphicUnit* unit = ref ? ref->GetGraphicUnitObj() : nullptr;
    const __DK_BOX* box = ref ? ref->GetBoundary() : nullptr;
    // Without a unit there is no kind to name and without a box no position, so such a reference
    // gets no line.
    if (!unit || !box) continue;
    std::printf("%s %.0f %.0f %.0f %.0f", KindName(unit->GetUnitType()), box->x0 * scale,
                box->y0 * scale, box->x1 * scale, box->y1 * scale);
    if (auto* text = dynamic_cast<CXPLText*>(unit)) {
      CXPLFont* font = text->GetFont();
      std::wstring chars;
      // A text unit can hold several runs of characters; they are joined in index order, leaving
      // out runs that cannot be read or are empty.
      for (int i = 0; i < text->GetTextCodeCount(); ++i) {
        XEK_TEXTCODE code;
        if (text->GetTextCodeByIndex(i, code) == 0 && code.text) chars += code.text;
      }
      // The strings made by U8 live until the whole printf statement ends, so the pointers taken
      // from them hold during the call.
      std::printf(" face=\"%s\" \"%s\"", font ? U8(font->GetFamilyName()).c_str() : "",
                  U8(chars.c_str()).c_str());
    }
    if (CXPLDrawParam* dp = ref->m_pDrawParamObj) {
      // A colour is printed only when the getter returns exactly 1. The mask keeps each channel to
      // two hex digits, so 255, 128, 0 prints as ff8000; alpha is not shown.
      __DK_ARGBCOLOR c;
      if (dp->GetFillColor(c, true) == 1)
        std::printf(" fill=%02x%02x%02x", c.red & 0xff, c.green & 0xff, c.blue & 0xff);
      if (dp->GetStrokeColor(c, true) == 1)
        std::printf(" stroke=%02x%02x%02x", c.red & 0xff, c.green & 0xff, c.blue & 0xff);
    }
    if (CXPLActions* actions = unit->GetActionsObj()) {
      for (unsigned i = 0; i < actions->GetActionCount(); ++i) {
        IXEKAction* action = actions->GetActionByIndex(i);
        // The operations are read until the first null one, and a null action ends the loop at
        // once. Operations other than links fail the cast below and are passed over.
        for (unsigned k = 0; action && action->GetActionOpByIndex(k); ++k) {
          auto* uri = dynamic_cast<IXEKURIActionOp*>(action->GetActionOpByIndex(k));
          if (uri && uri->GetURI()) std::printf(" uri=%s", U8(uri->GetURI()).c_str());
        }
      }
    }
    std::printf("\n");
  }
}

// Draws the page the way a reader's page view does, into OUT.
int DrawPage(CXPLDocument* doc, CXPLPage* page, const Options& o) {
  const char* out = o.png;
  __DK_BOX box;
  // The comparisons are written as negations so that a NaN coordinate is refused along with an
  // empty or reversed box.
  if (page->GetPageBox(0, box) != 0 || !(box.x1 > box.x0) || !(box.y1 > box.y0)) {
    std::fprintf(stderr, "epub: the page has no box\n");
    return 1;
  }
  CXPLParserContext* context = doc->GetParserContext();
  const double unit = context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit;
  // Pixels per document unit, where DocUnit is taken as millimetres: with a unit of 1 this is 96 /
  // 25.4, about 3.78.
  const double scale = kDpi * unit / 25.4;
  // Part of a pixel at the edge still needs a whole one, hence the rounding up. The small
  // subtraction absorbs floating-point noise: 800 pixels become 211.67 mm in RenderBook and may
  // return as 800.0000000001, which must not give 801.
  const double pw = std::ceil((box.x1 - box.x0) * scale - 1e-6);
  const double ph = std::ceil((box.y1 - box.y0) * scale - 1e-6);
  // This runs before the casts to int and the allocation, so both work on sizes from 1 to
  // kMaxSide; NaN fails the first two tests.
  if (!(pw >= 1) || !(ph >= 1) || pw > kMaxSide || ph > kMaxSide) {
    std::fprintf(stderr, "epub: a picture of %.0f x %.0f pixels is refused\n", pw, ph);
    return 1;
  }
  const int width = static_cast<int>(pw), height = static_cast<int>(ph);
  // All bits set is opaque white, the paper the page is drawn on.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xffffffffu);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = width;
  bitmap.height = height;
  bitmap.format = DK_BITMAP_ALPHA;
  // Four bytes a pixel with no padding between rows; the cairo surface below is given the same
  // stride.
  bitmap.rowBytes = width * 4;
  bitmap.resolution = static_cast<int32_t>(kDpi);
  // The bitmap only borrows this memory, so the vector must keep its size and stay alive until the
  // PNG is written.
  bitmap.pixels = pixels.data();
  __DK_RENDERINFO info;
  info.pageNum = static_cast<int32_t>(page->GetPageNumber());
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &bitmap;
  // The whole page box at zoom 1 matches the picture size worked out above from the same box and
  // resolution.
  info.renderBox = box;
  info.zoomX = info.zoomY = 1;
  info.smoothFlag = DK_SMOOTH_IMAGE | DK_SMOOTH_FIGURE | DK_SMOOTH_TEXT;
  const long rc = doc->RenderPage(&info, nullptr);
  if (rc != 0) {
    std::fprintf(stderr, "epub: the page did not render (%ld)\n", rc);
    return 1;
  }
  // The surface wraps the rendered pixels without copying them. It is created after the rendering,
  // so cairo needs no notice of changed memory, and destroyed before the vector goes.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, width, height,
      width * 4);
  // A surface that could not be created carries its error into this call, so one status covers
  // creation and writing.
  const cairo_status_t written = cairo_surface_write_to_png(surface, out);
  cairo_surface_destroy(surface);
  if (written != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "epub: %s not written: %s\n", out, cairo_status_to_string(written));
    return 1;
  }
  // Standard output starts only once the PNG is written, so a listing means there is a picture.
  std::printf("chapter %ld page %ld: %d x %d pixels\n", o.chapter, o.page, width, height);
  PrintUnits(page, scale);
  return 0;
}

int RenderBook(const Options& o) {
  IEPKBook* made = EPK_CreateFile(Wide(o.book).c_str());
  // made stays beside the cast pointer because it is the handle that EPK_DeleteFile takes, whether
  // or not the cast succeeds.
  auto* book = dynamic_cast<CEPKBook*>(made);
  if (!book) {
    std::fprintf(stderr, "epub: no book object\n");
    EPK_DeleteFile(made);
    return 1;
  }
  __EKLAYOUTPARAM param;
  const double mm = 25.4 / kDpi;
  // The layout works in millimetres: at 96 dpi a width of 800 pixels becomes 800 * 25.4 / 96,
  // about 211.67.
  param.portraitBox = __DK_BOX{0, 0, o.width * mm, o.height * mm};
  param.portraitMargin = __EKMARGIN{kMarginMm, kMarginMm, kMarginMm, kMarginMm};
  param.fonts = kFonts;
  param.fontCount = sizeof(kFonts) / sizeof(kFonts[0]);
  param.defaultFontSize = 12;
  param.dpi = static_cast<unsigned>(kDpi);
  // Stays 1 when the chapter or the page is missing; the other outcomes overwrite it.
  int status = 1;
  // The layout is set before the book opens, and Open is skipped if that fails, so rc holds the
  // first error.
  long rc = book->SetDefaultLayoutParam(&param);
  if (rc == 0) rc = book->Open();
  if (rc != 0) {
    std::fprintf(stderr, "epub: the book did not open (%ld)\n", rc);
    status = 2;
  } else if (CEPKChapter* chapter = book->GetChapter(o.chapter)) {
    __EKPARSELAYOUTRESULT result;
    CXPLObject* object = chapter->GetPage(o.page, &result);
    auto* page = dynamic_cast<CXPLPage*>(object);
    if (!page) {
      std::fprintf(stderr, "epub: no page %ld in chapter %ld (%ld)\n", o.page, o.chapter,
                   result.result);
    } else {
      status = DrawPage(book->GetDocument(), page, o);
    }
    // Released through the object GetPage returned, even when it was no page, and only after
    // DrawPage has finished reading it.
    chapter->AutoReleasePage(object);
  } else {
    std::fprintf(stderr, "epub: no chapter %ld (the book has %ld)\n", o.chapter,
                 book->GetChapterCount());
  }
  EPK_DeleteFile(made);
  return status;
}

}  // namespace

int RenderCommand(int argc, char** argv) {
  Options o;
  if (argc < 1) return Usage();
  o.book = argv[0];
  for (int i = 1; i < argc; ++i) {
    // An option given last, without its value, matches no branch below and ends in the usage text.
    const bool more = i + 1 < argc;
    if (std::strcmp(argv[i], "--chapter") == 0 && more) {
      if (!Whole(argv[++i], 1, 1000000, o.chapter)) return Usage();
    } else if (std::strcmp(argv[i], "--page") == 0 && more) {
      // Negative page numbers are let through to the chapter as they are; zero is refused because
      // it marks a missing option.
      if (!Whole(argv[++i], -1000000, 1000000, o.page) || o.page == 0) return Usage();
    } else if (std::strcmp(argv[i], "--size") == 0 && more) {
      long w = 0, h = 0;
      const std::string size = argv[++i];
      // "800x600" splits at index 3 into 800 and 600. In "800x600x2" the second part is "600x2",
      // which Whole refuses.
      const size_t x = size.find('x');
      if (x == std::string::npos || !Whole(size.substr(0, x).c_str(), 16, 10000, w) ||
          !Whole(size.substr(x + 1).c_str(), 16, 10000, h))
        return Usage();
      o.width = static_cast<double>(w);
      o.height = static_cast<double>(h);
    } else if (std::strcmp(argv[i], "--png") == 0 && more) {
      o.png = argv[++i];
    } else if (std::strcmp(argv[i], "--schema") == 0 && more) {
      o.schema = argv[++i];
    } else {
      return Usage();
    }
  }
  // Testing width is enough for the size, since width and height are set together.
  if (!o.png || o.chapter == 0 || o.page == 0 || o.width == 0) return Usage();
  if (o.schema.empty()) o.schema = BuiltSchema();

  // The engine's and the kit's folders are private ones, removed at the end.
  wchar_t system[4096];
  // The size is passed in characters, not bytes: 4096 here.
  if (DKGetTempFilePath(sizeof(system) / sizeof(system[0]), system) <= 0) return 1;
  CUnicodeString resources, working;
  if (!DKCreateTempDirectory(system, L"epub-render-res", resources) ||
      !DKCreateTempDirectory(system, L"epub-render-work", working)) {
    std::fprintf(stderr, "epub: no temporary folder\n");
    return 1;
  }
  int status = 1;
  if (!PlaceSchema(o.schema, resources)) {
    std::fprintf(stderr, "epub: no part schema at %s\n", o.schema.c_str());
  } else {
    EPKAddEngineStartHooks();
    // The kit's folder lies inside the working folder, so deleting that one at the end removes
    // both.
    CUnicodeString kitWork = working;
    kitWork += L"/kit";
    if (XEK_Initialize(resources.GetBuffer(), working.GetBuffer()) != 0) {
      std::fprintf(stderr, "epub: the engine did not start\n");
    } else {
      // Faces are registered once the engine runs and before the kit starts or a book is laid out.
      for (const Face& f : kFaces) {
        if (access(f.path, R_OK) != 0) continue;  // its text falls back as a reader's would
        CUnicodeString path(f.path, 1);
        XEK_RegisterFontFaceName(f.name, path.GetBuffer());
      }
      if (EPK_Initialize(resources.GetBuffer(), kitWork.GetBuffer()) != 0) {
        std::fprintf(stderr, "epub: the kit did not start\n");
      } else {
        status = RenderBook(o);
        // Each shutdown call sits in the branch where its own start succeeded, the kit's before
        // the engine's.
        EPK_Destroy();
      }
      XEK_Destroy();
    }
  }
  // The folders go last, after the engine and the kit that were given them have shut down.
  SafeDeleteDirectory(resources.GetBuffer());
  SafeDeleteDirectory(working.GetBuffer());
  return status;
}
