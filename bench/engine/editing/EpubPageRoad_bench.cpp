// The EPUB converter's page road through the editors: 1,000 pages of 50 text units of 40
// per-character runs, 5 pictures set from local files and 10 paths with their draw
// parameters, built and saved, next to `mutool create` writing a PDF of the same pages from
// equivalent content streams (positioned glyphs, placed images, filled and stroked shapes).
// Ours reports its peak memory and fails when its last 100 pages took more than three times
// its first 100; both sides check the written page count.
//
// The pages go into a package made empty first and then opened, and are saved into it in
// place: the appended revision is the save measured.
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLKTVFFileEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/editor/CXPLFontEditor.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"

#include <benchmark/benchmark.h>

#include "bench/support/ktvfbench.h"
#include "bench/support/ratio.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace qx::bench;

constexpr unsigned kPages = 1000;
// Each page holds 50 * 40 = 2,000 separately placed characters, or two million over the whole
// book.
constexpr int kTexts = 50, kChars = 40, kImages = 5, kPaths = 10;
// The number of pages at each end of the build whose times are compared; the last group may take
// at most kMaxGrowth times as long as the first.
constexpr unsigned kWindow = 100;
constexpr double kMaxGrowth = 3.0;
constexpr double kPageW = 1000, kPageH = 1400;  // 0.1 mm
// Brings the page to 283.46 by 396.85 points: 1000 * 72 / 254 and 1400 * 72 / 254.
constexpr double kPt = 72 / 254.0;              // points per 0.1 mm
// The steps keep the text on the page: the last line lies at 500 + 49 * 17 = 1333 of 1400, and the
// last character of a line starts at 20 + 39 * 24 = 956 of 1000.
constexpr double kLineStep = 17, kCharStep = 24, kFontSize = 5;
// The files pictures.py makes in the fixture folder. Both sides pick them by the same index, so a
// picture has the same place in the PDF and in the package.
const char* const kPictures[kImages] = {"p0.png", "p1.png", "p2.png", "j0.jpg", "j1.jpg"};

struct Fixture {
  std::string dir, error;
};

// The peak of the whole process so far, which never falls again: the work of Fix() is in it as
// well as the pages. Linux gives the value in kilobytes; a failed call gives 0.
double PeakMB() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss / 1024.0 : 0;  // kilobytes
}

// The characters of text unit t on page p: the same on both sides.
std::string Line(unsigned p, int t) {
  std::string s(kChars, 'a');
  for (int c = 0; c < kChars; ++c) s[c] = static_cast<char>('a' + (p * 7 + t * 13 + c) % 26);
  return s;
}
double LineY(int t) { return 500 + t * kLineStep; }
double CharX(int c) { return 20 + c * kCharStep; }
// A box given by its top left corner and its size, in 0.1 mm with y running down the page.
struct Placed {
  double x, y, w, h;
};
// Five pictures in one row at the top: the last begins at 40 + 4 * 190 = 800 and ends at 960,
// inside the page width.
Placed ImageAt(int i) { return {40.0 + i * 190, 40.0, 160, 120}; }
// Two rows of five: shape 7 is in column 2 of row 1, at 420, 350. The lower row ends at 460, above
// the first text line at 500.
Placed ShapeAt(int i) { return {40.0 + (i % 5) * 190, 200.0 + (i / 5) * 150, 150, 110}; }

// One page's content stream for mutool: what the editors build, in PDF terms.
std::string PdfPage(unsigned p, const std::string& pictures) {
  std::ostringstream s;
  // Fixed notation matters because PDF numbers have no exponent form, which the stream's default
  // could produce for small values.
  s.setf(std::ios::fixed);
  s.precision(2);
  // X only scales, so it serves for widths as well as positions. Y also turns the axis round, as
  // PDF counts from the bottom: 500 down from the top becomes (1400 - 500) * 72 / 254 = 255.12.
  // Heights must therefore be multiplied by kPt and not passed to Y.
  auto X = [](double v) { return v * kPt; };
  auto Y = [](double v) { return (kPageH - v) * kPt; };
  // Lines beginning with %% are instructions to mutool create: the page size, then the names under
  // which the font and the pictures are used below.
  s << "%%MediaBox 0 0 " << kPageW * kPt << " " << kPageH * kPt << "\n%%Font F1 Helvetica\n";
  for (int i = 0; i < kImages; ++i)
    s << "%%Image Im" << i << " " << pictures << "/" << kPictures[i] << "\n";
  for (int t = 0; t < kTexts; ++t) {
    const std::string line = Line(p, t);
    s << "BT /F1 " << kFontSize << " Tf " << (t % 2 ? "0.2 0.2 0.6 rg" : "0 g") << "\n";
    // Tm sets an absolute position for each character, the counterpart of the one-character text
    // codes on the editors' side.
    for (int c = 0; c < kChars; ++c)
      s << "1 0 0 1 " << X(CharX(c)) << " " << Y(LineY(t)) << " Tm (" << line[c] << ") Tj\n";
    s << "ET\n";
  }
  for (int i = 0; i < kImages; ++i) {
    const Placed at = ImageAt(i);
    // The matrix stretches PDF's unit square to the picture's size and puts its lower left corner
    // at the given point, so the y taken is that of the bottom edge, at.y + at.h.
    s << "q " << X(at.w) << " 0 0 " << at.h * kPt << " " << X(at.x) << " " << Y(at.y + at.h)
      << " cm /Im" << i << " Do Q\n";
  }
  for (int i = 0; i < kPaths; ++i) {
    const Placed at = ShapeAt(i);
    // q and Q enclose each shape, so its colours, line width and dash do not reach the next one.
    // The colours are those set on the draw parameters in Road::Page, where 0.1, 0.5 and 0.3 are
    // 26, 128 and 77 of 255.
    s << "q 0.1 0.5 0.3 rg 0 0 0 RG " << 4 * kPt << " w";
    if (i % 3 == 2) s << " [" << 12 * kPt << " " << 12 * kPt << "] 0 d";
    s << "\n";
    // The shape kind goes by i % 3: 0, 3, 6 and 9 are filled rectangles, 1, 4 and 7 filled and
    // stroked ellipses, and 2, 5 and 8 dashed open figures that are only stroked.
    if (i % 3 == 0) {
      s << X(at.x) << " " << Y(at.y + at.h) << " " << X(at.w) << " " << at.h * kPt << " re f\n";
    } else if (i % 3 == 1) {
      // An ellipse as four quarter curves.
      const double cx = X(at.x + at.w / 2), cy = Y(at.y + at.h / 2), rx = X(at.w / 2),
                   ry = at.h / 2 * kPt, k = 0.5523;
      // Starts at the rightmost point and goes through the top, the left and the bottom back to
      // it. k sets how far the control points lie from the quarter points; b closes, fills and
      // strokes.
      s << cx + rx << " " << cy << " m " << cx + rx << " " << cy + k * ry << " " << cx + k * rx
        << " " << cy + ry << " " << cx << " " << cy + ry << " c " << cx - k * rx << " "
        << cy + ry << " " << cx - rx << " " << cy + k * ry << " " << cx - rx << " " << cy
        << " c " << cx - rx << " " << cy - k * ry << " " << cx - k * rx << " " << cy - ry << " "
        << cx << " " << cy - ry << " c " << cx + k * rx << " " << cy - ry << " " << cx + rx
        << " " << cy - k * ry << " " << cx + rx << " " << cy << " c b\n";
    } else {
      // A line, a cubic curve and the closing line, through the same points as the path editor's
      // calls. S strokes without filling.
      s << X(at.x) << " " << Y(at.y) << " m " << X(at.x + at.w) << " " << Y(at.y + 20) << " l "
        << X(at.x + at.w) << " " << Y(at.y + at.h) << " " << X(at.x + 40) << " " << Y(at.y + 60)
        << " " << X(at.x) << " " << Y(at.y + at.h) << " c h S\n";
    }
    s << "Q\n";
  }
  return s.str();
}

// Prepares both sides once: the pictures, mutool's 1,000 page files and the running engine. Later
// calls return the same object, and a non-empty error tells the benchmarks to stop before they
// begin.
Fixture& Fix() {
  static Fixture fx = [] {
    Fixture f;
    f.dir = MakeBenchFolder("qx_road_bench");
    if (f.dir.empty()) {
      f.error = "mkdtemp failed";
      return f;
    }
    // Seeded pictures: three PNG and two JPEG.
    const std::string script = f.dir + "/pictures.py";
    // The temporary stream is closed at the end of this long statement, so the script is whole on
    // disk when Python is started.
    std::ofstream(script)
        << "import random, struct, sys, zlib\n"
           "out = sys.argv[1]\n"
           "def pixels(seed, w, h):\n"
           "    random.seed(seed)\n"
           "    return [bytes(random.randrange(256) for _ in range(3 * w)) for _ in range(h)]\n"
           "def chunk(t, d):\n"
           "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
           "for i in range(3):\n"
           "    rows = b''.join(b'\\x00' + r for r in pixels(100 + i, 64, 48))\n"
           "    open('%s/p%d.png' % (out, i), 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' +\n"
           "        chunk(b'IHDR', struct.pack('>IIBBBBB', 64, 48, 8, 2, 0, 0, 0)) +\n"
           "        chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))\n"
           "for i in range(2):\n"
           "    open('%s/j%d.ppm' % (out, i), 'wb').write(\n"
           "        b'P6 64 48 255\\n' + b''.join(pixels(200 + i, 64, 48)))\n";
    // The two JPEG pictures are first written as PPM and then compressed by cjpeg; the && chain
    // makes a failure of any step a failure of the whole.
    if (!Shell("python3 -B '" + script + "' '" + f.dir + "' && cd '" + f.dir +
               "' && cjpeg -quality 85 j0.ppm > j0.jpg && cjpeg -quality 85 j1.ppm > j1.jpg")) {
      f.error = "cannot make the pictures";
      return f;
    }
    if (!Shell("mkdir -p '" + f.dir + "/pages'")) {
      f.error = "cannot make the page folder";
      return f;
    }
    // Names run from p10001.txt to p11000.txt. With equally many digits, the shell's sorted
    // expansion of *.txt is also the page order.
    for (unsigned n = 1; n <= kPages; ++n)
      std::ofstream(f.dir + "/pages/p" + std::to_string(10000 + n) + ".txt") << PdfPage(n, f.dir);
    if (!PlaceSchema(f.dir + "/res")) {
      f.error = "cannot place the schema";
      return f;
    }
    // Hooks first, then the engine, then the font face: the face is registered only after
    // XEK_Initialize has answered 0.
    XEKAddStartHook(XPLFontStartHook());
    XEKAddStartHook(XPLEditingStartHook());
    if (XEK_Initialize(W(f.dir + "/res").c_str(), W(f.dir).c_str()) != 0) {
      f.error = "engine did not start";
      return f;
    }
    if (XEK_RegisterFontFaceName(L"DejaVu Sans",
                                 L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") != 0)
      f.error = "no font";
    return f;
  }();
  return fx;
}

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  // Asking for XEK_IID_OBJECT leads from any interface to the object itself, which holds the
  // editor. A null face, a refused query and an editor of another class all end as null, so
  // callers need one test.
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}
// Null for a missing collection or another kind of editor, so the callers can pass on what they
// were given without checking it.
CXPLResourceCollectionFullEditor* ResourceEditor(CXPLResourceCollection* list) {
  return list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
}

// The document the road fills and the units every page shares.
struct Road {
  // The caller sets doc, editor and pictures, then calls Start() once; Page() relies on the font
  // and colours made there.
  CXPLDocument* doc = nullptr;
  CXPLDocumentEditor* editor = nullptr;
  CXPLFont* font = nullptr;
  CXPLDrawParam* colours[2] = {nullptr, nullptr};
  std::string pictures;

  // Puts the font and the two text colours into the document's own resources, so that 1,000 pages
  // refer to them instead of holding copies.
  bool Start() {
    CXPLResourceCollectionFullEditor* res = ResourceEditor(doc->GetResourceCollection());
    if (!res) return false;
    font = dynamic_cast<CXPLFont*>(res->AddBaseUnit(XEK_UNIT_FONT));
    auto* fontEditor = EditorOf<CXPLFontEditor>(font);
    if (!fontEditor || fontEditor->SetFontName(L"DejaVu Sans") != 0) return false;
    // Alpha comes first, then red, green and blue. The second colour, 51, 51, 153, is the 0.2 0.2
    // 0.6 of the PDF side.
    const __DK_ARGBCOLOR ink[2] = {{255, 0, 0, 0}, {255, 51, 51, 153}};
    for (int i = 0; i < 2; ++i) {
      colours[i] = dynamic_cast<CXPLDrawParam*>(res->AddBaseUnit(XEK_UNIT_DRAWPARAM));
      auto* dp = EditorOf<CXPLDrawParamEditor>(colours[i]);
      if (!dp || dp->SetFillColor(ink[i]) != 0) return false;
    }
    return true;
  }

  // Builds one page from the outside in: page, boxes, layer, block, then the units and a reference
  // to each. False means a step was refused and the page may be half built, so the caller gives up
  // the run.
  bool Page(unsigned p) {
    IXEKPage* made = nullptr;
    // Appends: the position is one past the present count.
    if (editor->InsertPage(doc->GetPageCount() + 1, nullptr, made) != 0) return false;
    CXPLPage* page = CXPLPage::FromInterface(made);
    auto* pageEditor = EditorOf<CXPLPageEditor>(page);
    if (!pageEditor) return false;
    // Texts, pictures, paths and the paths' draw parameters go into this collection of the page;
    // only the font and the text colours come from the document.
    CXPLResourceCollectionFullEditor* res = ResourceEditor(pageEditor->CreatResourceCollection());
    const __DK_BOX box{0, 0, kPageW, kPageH};
    if (!res || pageEditor->SetPageBox(0, box) != 0 || pageEditor->SetPageBox(1, box) != 0)
      return false;
    auto* content = EditorOf<CXPLContentEditor>(page->GetContent());
    // References can be added only to a block and blocks only to a layer, so both are made before
    // any unit is placed.
    IXEKLayer* layer = nullptr;
    IXEKPageBlock* block = nullptr;
    if (!content || content->AddLayer(layer) != 0 ||
        EditorOf<CXPLLayerEditor>(layer)->AddPageBlock(block) != 0)
      return false;
    auto* blockEditor = EditorOf<CXPLPageBlockEditor>(block);
    if (!blockEditor) return false;
    pageEditor->EndBatchUpdate();
    // Makes a unit visible: a new reference in the block is pointed at it and then given its draw
    // parameters and matrix. A null dp or ctm means that setting is left untouched.
    auto place = [&](CXPLGraphicUnit* unit, CXPLDrawParam* dp, const __DK_MATRIX* ctm) {
      IXEKGraphicRef* ref = nullptr;
      if (blockEditor->AddGraphicRef(ref) != 0) return false;
      auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref);
      if (!refEditor || refEditor->SetGraphicUnit(unit) != 0) return false;
      if (dp && refEditor->SetDrawParam(dp) != 0) return false;
      return !ctm || refEditor->SetCTM(*ctm) == 0;
    };

    // One character and its terminator. The buffer is reused for each of the page's 2,000
    // characters, so the loop relies on AddTextCode having taken the text before the next pass
    // changes it.
    wchar_t ch[2] = {0, 0};
    for (int t = 0; t < kTexts; ++t) {
      auto* text = dynamic_cast<CXPLText*>(res->AddGraphicUnit(XEK_UNIT_TEXT));
      auto* textEditor = EditorOf<CXPLTextEditor>(text);
      if (!textEditor) return false;
      // The 40 characters, the size and the font are set between BeginUpdate and EndUpdate, and
      // the unit is placed after the update has ended.
      textEditor->BeginUpdate();
      const std::string line = Line(p, t);
      for (int c = 0; c < kChars; ++c) {
        ch[0] = static_cast<wchar_t>(line[c]);
        XEK_TEXTCODE code;
        code.x = CharX(c);
        code.y = LineY(t);
        code.text = ch;
        if (textEditor->AddTextCode(code) != 0) return false;
      }
      textEditor->SetFontSize(kFontSize);
      if (textEditor->SetFont(font) != 0) return false;
      textEditor->EndUpdate();
      // Even lines take the black and odd lines the blue, as in PdfPage.
      if (!place(text, colours[t % 2], nullptr)) return false;
    }
    for (int i = 0; i < kImages; ++i) {
      auto* image = dynamic_cast<CXPLImage*>(res->AddGraphicUnit(XEK_UNIT_IMAGE));
      auto* imageEditor = EditorOf<CXPLImageEditor>(image);
      const Placed at = ImageAt(i);
      // The picture gets its size here, so the matrix below has only to move it. On the PDF side
      // one matrix does both.
      if (!imageEditor ||
          imageEditor->SetImage(W(pictures + "/" + kPictures[i]).c_str(), float(at.w),
                                float(at.h)) != 0)
        return false;
      // The last two numbers are the shift: picture 2 goes to 420, 40.
      const __DK_MATRIX m{1, 0, 0, 1, float(at.x), float(at.y)};
      if (!place(image, nullptr, &m)) return false;
    }
    const __DK_MATRIX identity{1, 0, 0, 1, 0, 0};
    for (int i = 0; i < kPaths; ++i) {
      auto* path = dynamic_cast<CXPLPath*>(res->AddGraphicUnit(XEK_UNIT_PATH));
      auto* pathEditor = EditorOf<CXPLPathEditor>(path);
      if (!pathEditor) return false;
      const Placed at = ShapeAt(i);
      pathEditor->BeginUpdate();
      // Together these match the PDF operators: fill alone for kind 0 (f), both for kind 1 (b),
      // stroke alone for kind 2 (S).
      pathEditor->SetFill(i % 3 != 2);
      pathEditor->SetStroke(i % 3 != 0);
      // Collects the result of whichever shape is built, so the update is ended before a refusal
      // is reported.
      long rc = 0;
      if (i % 3 == 0) {
        // Takes two corners and not a size: shape 0 is 40, 200 to 190, 310.
        rc = pathEditor->AddRect({at.x, at.y, at.x + at.w, at.y + at.h});
      } else if (i % 3 == 1) {
        // The converter's radii: the larger is the radius, the other its eccentricity.
        const double a = at.w / 2, b = at.h / 2;
        // For the 150 by 110 box a is 75 and b is 55, so the value passed is 20 / 130, about
        // 0.154. The centre of shape 1 is 305, 255.
        rc = pathEditor->AddEllipse({at.x + a, at.y + b}, a, (a - b) / (a + b), 0);
      } else {
        // The steps after this run only while rc is 0, so the first refusal is the one kept.
        rc = pathEditor->StartSubPath({at.x, at.y});
        if (rc == 0) rc = pathEditor->AddLine({at.x + at.w, at.y + 20});
        if (rc == 0)
          rc = pathEditor->AddCubicBezier({at.x + at.w, at.y + at.h}, {at.x + 40, at.y + 60},
                                          {at.x, at.y + at.h});
        if (rc == 0) rc = pathEditor->CloseSubPath(true);
      }
      pathEditor->EndUpdate();
      if (rc != 0) return false;
      // A new draw parameter for each path, 10 a page, where the texts share two for the whole
      // document. Making and saving them is part of the load.
      auto* dp = dynamic_cast<CXPLDrawParam*>(res->AddBaseUnit(XEK_UNIT_DRAWPARAM));
      auto* dpEditor = EditorOf<CXPLDrawParamEditor>(dp);
      // Both colours and the width are set for each kind of shape; SetFill and SetStroke above
      // tell which of them the path asks for.
      if (!dpEditor || dpEditor->SetFillColor({255, 26, 128, 77}) != 0 ||
          dpEditor->SetStrokeColor({255, 0, 0, 0}) != 0 || dpEditor->SetLineWidth(4) != 0)
        return false;
      // 12 on and 12 off, in 0.1 mm, for the stroked figures alone; PdfPage writes the same
      // pattern in points.
      const double dash[] = {12, 12};
      if (i % 3 == 2 && dpEditor->SetLineDashStyle(0, dash, 2) != 0) return false;
      if (!place(path, dp, &identity)) return false;
    }
    return true;
  }
};

// Times the whole way: making the empty package, opening it, building 1,000 pages and saving.
// Reading the result back is left out. steady_clock splits the time into build and save and
// measures the growth from first to last pages.
void BM_EpubPageRoad(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string out = fx.dir + "/road.ktvf";
  // Kept outside the loop for the counters after it, which report the last iteration.
  double growth = 0, buildTime = 0, saveTime = 0;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    IXEKKTVFFile* made = nullptr;
    IXEKDoc* doc = nullptr;
    {
      // The empty package the pages go into.
      if (XEK_CreateKTVFFile(made) != 0) {
        state.SkipWithError("no file object");
        return;
      }
      // Owns the file until the end of this block, so the empty package is closed before it is
      // opened again below.
      FilePtr blank(made);
      auto* fileEditor =
          dynamic_cast<CXPLKTVFFileEditor*>(static_cast<CXPLKTVFFile*>(made)->GetEditorObj());
      if (!fileEditor || fileEditor->InsertDoc(0, doc) != 0 ||
          fileEditor->SaveAs(W(out).c_str(), 0x102, 16) != 0) {
        state.SkipWithError("no empty package");
        return;
      }
    }
    // made is used again for a second file object, and OpenDoc gives doc a new value; what they
    // pointed to before went with the block above.
    if (XEK_CreateKTVFFile(made) != 0) {
      state.SkipWithError("no file object");
      return;
    }
    // Releases the file on the early returns below. On success it is reset by hand, at a chosen
    // point.
    FilePtr file(made);
    if (file->Open(W(out).c_str(), 0) != 0 || file->OpenDoc(doc, 0) != 0) {
      state.SkipWithError("the empty package does not open");
      return;
    }
    Road road;
    // The pointers in road lead into the open file and must not be used after file.reset().
    road.doc = static_cast<CXPLDocument*>(doc);
    road.editor = dynamic_cast<CXPLDocumentEditor*>(road.doc->GetEditorObj());
    road.pictures = fx.dir;
    if (!road.editor || !road.Start()) {
      state.SkipWithError("no document editor or shared units");
      return;
    }
    // Sums for pages 1 to 100 and 901 to 1,000. The two groups do not overlap as long as kPages is
    // at least twice kWindow.
    Clock::duration first{}, last{};
    const Clock::time_point buildStart = Clock::now();
    for (unsigned n = 1; n <= kPages; ++n) {
      const Clock::time_point start = Clock::now();
      if (!road.Page(n)) {
        state.SkipWithError("a page was refused");
        return;
      }
      const Clock::duration took = Clock::now() - start;
      if (n <= kWindow) first += took;
      if (n > kPages - kWindow) last += took;
    }
    buildTime = std::chrono::duration<double, std::milli>(Clock::now() - buildStart).count();
    const Clock::time_point saveStart = Clock::now();
    // All pages are built in memory before this one save, so its time covers the whole book.
    if (road.editor->Save(true) != 0) {
      state.SkipWithError("the save failed");
      return;
    }
    saveTime = std::chrono::duration<double, std::milli>(Clock::now() - saveStart).count();
    state.PauseTiming();
    // The package is closed before its pages are counted and it is deleted.
    file.reset();
    // A ratio without a unit: 2 seconds for the first group and 3 for the last give 1.5. A steady
    // cost per page stays near 1, while a cost that rises with the page count drives it up.
    growth = std::chrono::duration<double>(last).count() /
             std::chrono::duration<double>(first).count();
    const bool ok = SavedPages(out) == kPages;
    Shell("rm -f '" + out + "'");
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the saved package does not hold every page");
      return;
    }
    if (growth > kMaxGrowth) {
      state.SkipWithError("the last pages took far longer than the first");
      return;
    }
  }
  state.counters["last_over_first"] = growth;
  state.counters["build_ms"] = buildTime;
  state.counters["save_ms"] = saveTime;
  // Build and save together over 1,000 pages; making and opening the empty package is in the
  // benchmark's time but not in this figure.
  state.counters["ms_per_page"] = (buildTime + saveTime) / kPages;
  state.counters["peak_MB"] = PeakMB();
}

// One mutool run makes the whole PDF from the prepared page files. Writing those files was done in
// Fix() and is not timed, and neither is the page count check.
void BM_MutoolCreate(benchmark::State& state) {
  Fixture& fx = Fix();
  if (!fx.error.empty()) {
    state.SkipWithError(fx.error.c_str());
    return;
  }
  const std::string out = fx.dir + "/road.pdf", rss = fx.dir + "/mutool.rss";
  std::string error;
  // In the command below, the pattern *.txt stands outside the quotes so that the shell expands
  // it; the quoted folder before it may hold spaces.
  for (auto _ : state) {
    // Its own peak: a child forked from this process would report ours.
    if (!qx::bench::RunSilentCommand("/usr/bin/time -f %M -o '" + rss + "' mutool create -o '" +
                                         out + "' '" + fx.dir + "'/pages/*.txt",
                                     &error)) {
      state.SkipWithError(("mutool create failed: " + error).c_str());
      return;
    }
    state.PauseTiming();
    // mutool show prints the page tree's Count, and test compares it as text with "1000".
    const bool ok = Shell("test \"$(mutool show '" + out + "' trailer/Root/Pages/Count)\" = " +
                          std::to_string(kPages));
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("the PDF does not hold every page");
      return;
    }
  }
  // time's %M is in kilobytes, so the division gives the same unit as PeakMB(). If the file cannot
  // be read the value stays 0.
  double kilobytes = 0;
  std::ifstream(rss) >> kilobytes;
  state.counters["peak_MB"] = kilobytes / 1024.0;
}

// One iteration each, as a single run already covers 1,000 pages. The number is part of the names
// paired in main.
BENCHMARK(BM_EpubPageRoad)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_MutoolCreate)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_EpubPageRoad/iterations:1/real_time", "BM_MutoolCreate/iterations:1/real_time"}});
  // The pictures, page files and both outputs lie in this folder, so it is removed after the ratio
  // run.
  Shell("rm -rf '" + Fix().dir + "'");
  return ok ? 0 : 1;
}
