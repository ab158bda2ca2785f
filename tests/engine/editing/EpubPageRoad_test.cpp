// The EPUB conversion's page road through the editors only: 50 pages of per-character text
// runs, pictures set from local files, and paths with rectangles and ellipses, each text and
// path unit closed with EndUpdate; the file saved as a new package and reopened holds the same
// runs, commands and picture bytes, and draws like the pages it was saved from.
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/editing/graphic_unit_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  // A null face, a missing object interface and an editor of another type all come back as null,
  // so callers need only one null check on the result.
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

constexpr int kPages = 50;
// That is 100 mm by 140 mm. Every position, radius and line width below is in these units; font
// sizes are in points.
constexpr double kPageW = 1000, kPageH = 1400;  // document units of 0.1 mm

// One text unit of a page, as the converter fills it from a laid-out line.
struct TextStyle {
  const char* name;
  // Follows the order in which AddFonts fills fonts_: 0 is DejaVu Sans, 1 is DejaVu Serif.
  int font;  // index into the fonts
  double size;
  // At 90 the runs step down the page, with x held constant; at 0 they step along x.
  int charDir;
  bool glyphs;   // the first run carries a glyph transform
  bool kerning;  // the first run is a kerned word
  __DK_ARGBCOLOR color;
};
const TextStyle kTextStyles[] = {
    {"body", 0, 10.5, 0, false, false, {255, 0, 0, 0}},
    {"heading", 1, 18, 0, false, false, {255, 40, 60, 160}},
    {"vertical", 0, 12, 90, false, false, {255, 0, 0, 0}},
    {"ligature", 1, 14, 0, true, false, {255, 120, 20, 20}},
    {"kerned", 0, 16, 0, false, true, {255, 0, 0, 0}},
};

// One path unit: the converter's segment kinds with their draw parameter.
enum class Shape { Rect, Ellipse, Outline };
struct ShapeStyle {
  const char* name;
  Shape shape;
  // Read for Shape::Ellipse only, so the other rows leave them at 0; the rotation is in degrees.
  double rx, ry, rotation;  // ellipses: radii as the converter has them
  bool fill, stroke, dashed;
};
// Radii chosen so the eccentricity is exact in the written text.
const ShapeStyle kShapeStyles[] = {
    {"filled rectangle", Shape::Rect, 0, 0, 0, true, false, false},
    {"wide ellipse", Shape::Ellipse, 40, 24, 0, true, true, false},
    {"tall turned ellipse", Shape::Ellipse, 10, 30, 30, false, true, false},
    {"circle", Shape::Ellipse, 20, 20, 0, true, false, false},
    {"dashed outline", Shape::Outline, 0, 0, 0, false, true, true},
};

// A run as it was handed to the editor. The text is an owned copy, so it outlives both the run and
// the document it went into.
struct RunRecord {
  double x, y;
  std::wstring text;
};
// What one page must read back as, keyed by unit id. It holds values and no pointers into the
// document, so it stays usable after the file is reopened.
struct PageRecord {
  std::map<long, std::vector<RunRecord>> texts;
  // The path's commands first, then its coordinates.
  std::map<long, std::pair<std::vector<uint8_t>, std::vector<double>>> paths;
  std::map<long, std::string> images;  // unit id → picture bytes
};

// Pixels apart by more than a few levels in any channel.
size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 32; shift += 8)
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 8) {
        // The break makes a pixel count once, however many of its four channels differ.
        ++n;
        break;
      }
  return n;
}

class EpubPageRoadTest : public edit_test::EditingTest {
 protected:
  void SetUp() override {
    // The hook goes in before the base set-up runs, so that it is already registered by then.
    XEKAddStartHook(XPLFontStartHook());
    EditingTest::SetUp();
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    const std::pair<const wchar_t*, const char*> faces[] = {
        {L"DejaVu Sans", "DejaVuSans.ttf"}, {L"DejaVu Serif", "DejaVuSerif.ttf"}};
    for (const auto& [face, file] : faces)
      ASSERT_EQ(0, XEK_RegisterFontFaceName(face, ktvf_test::W(dejavu + file).c_str()));
    MakePictures();
  }

  /// Two PNG and two JPEG pictures from fixed seeds.
  void MakePictures() {
    // The script writes p0.png and p1.png directly, and j0.ppm and j1.ppm as raw input for cjpeg.
    // Each picture has its own seed (100, 101, 200, 201), so no two hold the same pixels.
    const std::string script = work_ / "pictures.py";
    ASSERT_TRUE(qx::test::WriteFile(script,
        "import random, struct, sys, zlib\n"
        "out = sys.argv[1]\n"
        "def pixels(seed, w, h):\n"
        "    random.seed(seed)\n"
        "    return [bytes(random.randrange(256) for _ in range(3 * w)) for _ in range(h)]\n"
        "def chunk(t, d):\n"
        "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "for i, (w, h) in enumerate([(24, 16), (9, 13)]):\n"
        "    rows = b''.join(b'\\x00' + r for r in pixels(100 + i, w, h))\n"
        "    open('%s/p%d.png' % (out, i), 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' +\n"
        "        chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +\n"
        "        chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))\n"
        "for i, (w, h) in enumerate([(32, 24), (16, 40)]):\n"
        "    open('%s/j%d.ppm' % (out, i), 'wb').write(\n"
        "        b'P6 %d %d 255\\n' % (w, h) + b''.join(pixels(200 + i, w, h)))\n"));
    int rc = -1;
    // The steps are chained with &&, so rc is non-zero as soon as python3, cd or either cjpeg call
    // fails; the shell's output is then shown with the failure.
    const std::string out = edit_test::Shell(
        "python3 -B '" + script + "' '" + work_.path() + "' && cd '" + work_.path() +
            "' && cjpeg -quality 85 j0.ppm > j0.jpg && cjpeg -quality 85 j1.ppm > j1.jpg",
        &rc);
    ASSERT_EQ(0, rc) << out;
    for (const char* name : {"p0.png", "p1.png", "j0.jpg", "j1.jpg"}) {
      pictures_.push_back(work_ / name);
      // Catches an empty or cut-off file here, before it could be embedded and compared with
      // itself.
      ASSERT_GT(qx::test::ReadFile(pictures_.back()).size(), 50u) << name;
    }
  }

  static CXPLResourceCollectionFullEditor* ResourceEditor(CXPLResourceCollection* list) {
    return list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
  }

  /// The document's fonts, as the converter finds or adds them in the package.
  void AddFonts(CXPLDocument* doc) {
    CXPLResourceCollectionFullEditor* res = ResourceEditor(doc->GetResourceCollection());
    ASSERT_NE(nullptr, res);
    // Kept for TextColour, so AddFonts has to run before the first BuildPage; fonts_ is indexed
    // there as well.
    docRes_ = res;
    for (const wchar_t* name : {L"DejaVu Sans", L"DejaVu Serif"}) {
      auto* font = dynamic_cast<CXPLFont*>(res->AddBaseUnit(XEK_UNIT_FONT));
      auto* editor = EditorOf<CXPLFontEditor>(font);
      ASSERT_NE(nullptr, editor);
      ASSERT_EQ(0, editor->SetFontName(name));
      fonts_.push_back(font);
    }
  }

  /// The document's draw parameter for a text colour, one per colour.
  CXPLDrawParam* TextColour(const __DK_ARGBCOLOR& c) {
    // Packs the colour as ARGB: {255, 40, 60, 160} gives 0xFF283CA0. Alpha is widened before the
    // shift because 255 << 24 does not fit a 32-bit int.
    const long key = (long(c.alpha) << 24) | (c.red << 16) | (c.green << 8) | c.blue;
    auto found = colours_.find(key);
    // Black serves three of the five text styles, so the whole document ends up with three text
    // draw parameters however many pages it has.
    if (found != colours_.end()) return found->second;
    auto* dp = dynamic_cast<CXPLDrawParam*>(docRes_->AddBaseUnit(XEK_UNIT_DRAWPARAM));
    auto* editor = EditorOf<CXPLDrawParamEditor>(dp);
    if (!editor || editor->SetFillColor(c) != 0) return nullptr;
    return colours_[key] = dp;
  }

  /// One page along the road; what it should read back as goes into the record.
  void BuildPage(CXPLDocument* doc, std::mt19937& rng, PageRecord& record) {
    IXEKPage* made = nullptr;
    // Inserting at the page count plus one appends the page, so pages already in the document keep
    // their numbers.
    ASSERT_EQ(0, DocEditor(doc)->InsertPage(doc->GetPageCount() + 1, nullptr, made));
    auto* page = dynamic_cast<CXPLPage*>(made);
    auto* pageEditor = EditorOf<CXPLPageEditor>(page);
    ASSERT_NE(nullptr, pageEditor);
    CXPLResourceCollectionFullEditor* res =
        ResourceEditor(pageEditor->CreatResourceCollection());
    ASSERT_NE(nullptr, res);
    const __DK_BOX box{0, 0, kPageW, kPageH};
    ASSERT_EQ(0, pageEditor->SetPageBox(0, box));
    ASSERT_EQ(0, pageEditor->SetPageBox(1, box));
    auto* content = EditorOf<CXPLContentEditor>(page->GetContent());
    ASSERT_NE(nullptr, content);
    IXEKLayer* layer = nullptr;
    ASSERT_EQ(0, content->AddLayer(layer));
    IXEKPageBlock* block = nullptr;
    ASSERT_EQ(0, EditorOf<CXPLLayerEditor>(layer)->AddPageBlock(block));
    auto* blockEditor = EditorOf<CXPLPageBlockEditor>(block);
    ASSERT_NE(nullptr, blockEditor);
    pageEditor->EndBatchUpdate();

    // Puts a unit on the page through a new graphic reference in the block. A null dp or ctm
    // leaves that property unset. An ASSERT in here leaves only the lambda, but the failure is
    // still seen by the check around BuildPage.
    auto place = [&](CXPLGraphicUnit* unit, CXPLDrawParam* dp, const __DK_MATRIX* ctm) {
      IXEKGraphicRef* ref = nullptr;
      ASSERT_EQ(0, blockEditor->AddGraphicRef(ref));
      auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref);
      ASSERT_NE(nullptr, refEditor);
      ASSERT_EQ(0, refEditor->SetGraphicUnit(unit));
      if (dp) { ASSERT_EQ(0, refEditor->SetDrawParam(dp)); }
      if (ctm) { ASSERT_EQ(0, refEditor->SetCTM(*ctm)); }
    };
    // All random choices draw from the one generator, so adding, removing or reordering a draw
    // changes everything built after it. The records are taken from the same draws, so the checks
    // still hold.
    std::uniform_int_distribution<int> letter('a', 'z'), step(0, 40), length(8, 30);

    // The y position of the next text unit. It goes 80, 143, 251, 291, 375 for the five styles.
    double line = 80;
    for (const TextStyle& style : kTextStyles) {
      SCOPED_TRACE(style.name);
      auto* text = dynamic_cast<CXPLText*>(res->AddGraphicUnit(XEK_UNIT_TEXT));
      auto* editor = EditorOf<CXPLTextEditor>(text);
      ASSERT_NE(nullptr, editor);
      // A reference into the map, filled alongside the editor so that index i here is run i of the
      // unit.
      std::vector<RunRecord>& runs = record.texts[text->GetID()];
      editor->BeginUpdate();
      // For the 18 point heading this is 18 * 2.5 * 0.6 = 27 units per letter.
      const double advance = style.size * 0.25 / 0.1 * 0.6;  // points to 0.1 mm, roughly
      double x = 50 + step(rng) * 0.5, y = line;
      if (style.glyphs || style.kerning) {
        auto run = std::make_unique<XPLTextRun>();
        run->x = x;
        run->y = y;
        run->text = style.glyphs ? L"fi" : L"AVAW";
        if (style.kerning) run->kernings.push_back(XEK_TEXTKERNING{2, -80});
        // Recorded before the next line moves the run away. The kerning is not part of the record,
        // so only the drawn comparison covers it.
        runs.push_back({x, y, run->text});
        // The unit is still empty, so index 0 makes this the first run and the letters added below
        // follow it.
        ASSERT_EQ(0, editor->InsertTextCode(0u, std::move(run)));
        // Leaves room for four letters, the length of the longer of the two words, before the
        // single letters start.
        x += advance * 4;
      }
      const int count = length(rng);
      for (int i = 0; i < count; ++i) {
        // One letter per run, giving 8 to 30 runs. The code only points at ch, which therefore has
        // to live until AddTextCode returns.
        const std::wstring ch(1, static_cast<wchar_t>(letter(rng)));
        XEK_TEXTCODE code;
        code.x = style.charDir == 90 ? x : x + i * advance;
        code.y = style.charDir == 90 ? y + i * advance : y;
        code.text = ch.c_str();
        ASSERT_EQ(0, editor->AddTextCode(code));
        runs.push_back({code.x, code.y, ch});
      }
      editor->SetFontSize(style.size);
      ASSERT_EQ(0, editor->SetFont(fonts_[style.font]));
      if (style.charDir) editor->SetCharDir(style.charDir);
      if (style.glyphs) {
        // The transform holds pointers to these locals, so they must stay in scope until
        // SetCGTransformByIndex has been called.
        uint32_t glyphs[] = {73, 76};
        XEK_TRANSFORM::Position shift;
        shift.glyph = 1;
        shift.advance = 300;
        XEK_TRANSFORM t;
        // Covers both characters of the "fi" run inserted at index 0.
        t.codeCount = 2;
        t.glyphCount = 2;
        t.glyphs = glyphs;
        t.positionCount = 1;
        t.positions = &shift;
        ASSERT_EQ(0, editor->SetCGTransformByIndex(0, &t, 1));
      }
      editor->EndUpdate();
      // No matrix is given because the run positions are already page coordinates.
      place(text, TextColour(style.color), nullptr);
      // A vertical unit takes 40 units of height here although its letters run further down; a
      // horizontal one takes six times its size, so 10.5 points gives 63.
      line += style.charDir == 90 ? 40 : style.size * 6;
    }

    // Pictures placed by their position, sized in document units.
    std::uniform_int_distribution<int> which(0, static_cast<int>(pictures_.size()) - 1);
    // Both draws may pick the same file; each still gets an image unit and a record entry of its
    // own.
    for (int i = 0; i < 2; ++i) {
      const std::string& file = pictures_[which(rng)];
      auto* image = dynamic_cast<CXPLImage*>(res->AddGraphicUnit(XEK_UNIT_IMAGE));
      auto* editor = EditorOf<CXPLImageEditor>(image);
      ASSERT_NE(nullptr, editor);
      // The size is the same for every picture, whatever its pixel dimensions.
      ASSERT_EQ(0, editor->SetImage(ktvf_test::W(file).c_str(), 240.0f, 160.0f));
      // The record holds the file's own bytes, so the picture must be stored unchanged and not
      // encoded again.
      record.images[image->GetID()] = qx::test::ReadFile(file);
      // Only a shift: the first picture starts at x 100 to 140 and the second at 500 to 540, so at
      // 240 wide they cannot overlap.
      const __DK_MATRIX at{1, 0, 0, 1, static_cast<float>(100 + i * 400 + step(rng)),
                          static_cast<float>(700 + step(rng))};
      place(image, nullptr, &at);
    }

    // Five shapes at 90 units each start at 950 to 1310, which keeps the last one within the page
    // height of 1400.
    double top = 950;
    for (const ShapeStyle& style : kShapeStyles) {
      SCOPED_TRACE(style.name);
      auto* path = dynamic_cast<CXPLPath*>(res->AddGraphicUnit(XEK_UNIT_PATH));
      auto* editor = EditorOf<CXPLPathEditor>(path);
      ASSERT_NE(nullptr, editor);
      editor->BeginUpdate();
      editor->SetFill(style.fill);
      editor->SetStroke(style.stroke);
      const double left = 60 + step(rng) * 4;
      switch (style.shape) {
        case Shape::Rect:
          ASSERT_EQ(0, editor->AddRect({left, top, left + 100 + step(rng), top + 60}));
          break;
        case Shape::Ellipse: {
          // The converter's radii in the editor's terms: the larger is the radius, the
          // eccentricity gives the other, and a taller one is a wide one turned by 90°.
          const double a = std::max(style.rx, style.ry), b = std::min(style.rx, style.ry);
          // For the tall ellipse, rx 10 and ry 30 become radius 30 with a turn of 30 + 90 = 120
          // degrees.
          const double turn = style.ry > style.rx ? 90 : 0;
          // The ratio is (a - b) / (a + b): 40 and 24 give 16 / 64 = 0.25, 30 and 10 give 0.5, and
          // a circle gives 0. At least one radius must be above zero, or this divides by zero.
          ASSERT_EQ(0, editor->AddEllipse({left + a, top + a}, a, (a - b) / (a + b),
                                          style.rotation + turn));
          break;
        }
        case Shape::Outline:
          // One sub-path using a line, a quadratic and a cubic curve, so each of these segment
          // kinds goes through the save.
          ASSERT_EQ(0, editor->StartSubPath({left, top}));
          ASSERT_EQ(0, editor->AddLine({left + 120, top + step(rng)}));
          ASSERT_EQ(0, editor->AddQuadraticBezier({left + 160, top + 20}, {left + 140, top + 70}));
          ASSERT_EQ(0, editor->AddCubicBezier({left + 100, top + 90}, {left + 40, top + 40},
                                              {left + 10, top + 60}));
          ASSERT_EQ(0, editor->CloseSubPath(true));
          break;
      }
      editor->EndUpdate();
      // Taken from the path itself once the update is closed, unlike the text records, which hold
      // the input. The later check therefore proves that saving keeps the path, not that the
      // editor built the right geometry.
      record.paths[path->GetID()] = {path->Commands(), path->Coordinates()};

      // Shape draw parameters go into the page's own resources, whereas the shared text colours
      // live in the document's.
      auto* dp = dynamic_cast<CXPLDrawParam*>(res->AddBaseUnit(XEK_UNIT_DRAWPARAM));
      auto* dpEditor = EditorOf<CXPLDrawParamEditor>(dp);
      ASSERT_NE(nullptr, dpEditor);
      if (style.fill) { ASSERT_EQ(0, dpEditor->SetFillColor({255, 30 + step(rng) * 5, 160, 90})); }
      if (style.stroke) {
        ASSERT_EQ(0, dpEditor->SetStrokeColor({255, 10, 10, 10}));
        const double width = 4;
        ASSERT_EQ(0, dpEditor->SetLineWidth(width));
        if (style.dashed) {
          // Dash and gap are three line widths each, 12 units here; the last argument below is the
          // number of entries.
          const double pattern[] = {3 * width, 3 * width};
          ASSERT_EQ(0, dpEditor->SetLineDashStyle(0, pattern, 2));
        }
      }
      const __DK_MATRIX identity{1, 0, 0, 1, 0, 0};
      place(path, dp, &identity);
      top += 90;
    }
  }

  /// Page n of the document drawn at 96 dpi into ARGB pixels.
  static std::vector<uint32_t> Render(CXPLDocument* doc, unsigned n, long* rc) {
    // The casts cut the size down to whole pixels, 377 by 529.
    image_test::Canvas canvas(static_cast<int>(kPageW * 0.1 / 25.4 * 96),
                              static_cast<int>(kPageH * 0.1 / 25.4 * 96));
    *rc = image_test::RenderPage(*doc, n, canvas, __DK_BOX{0, 0, kPageW, kPageH});
    // A member is not moved implicitly on return, so without std::move the whole pixel buffer
    // would be copied.
    return std::move(canvas.pixels);
  }

  void BuildSaveAndCompare(CXPLDocument* doc, const std::function<long()>& save);

  // This and the two members below point into the document being filled and are used only while
  // its pages are built.
  CXPLResourceCollectionFullEditor* docRes_ = nullptr;
  std::vector<CXPLFont*> fonts_;
  // Keyed by the packed ARGB value from TextColour.
  std::map<long, CXPLDrawParam*> colours_;
  std::vector<std::string> pictures_;
};

// The road on a document, saved as the case says, then its pages read back and drawn again.
void EpubPageRoadTest::BuildSaveAndCompare(CXPLDocument* doc,
                                           const std::function<long()>& save) {
  ASSERT_NO_FATAL_FAILURE(AddFonts(doc));
  // Page numbers start at 1. Counting from here lets the same code serve a new document and one
  // that already has pages.
  const unsigned first = doc->GetPageCount() + 1;
  // One fixed seed for the whole run: the pages differ from each other but repeat from run to run.
  std::mt19937 rng(134);
  std::vector<PageRecord> records(kPages);
  for (int n = 0; n < kPages; ++n) {
    SCOPED_TRACE("page " + std::to_string(n + 1));
    ASSERT_NO_FATAL_FAILURE(BuildPage(doc, rng, records[n]));
  }
  ASSERT_EQ(first + kPages - 1, doc->GetPageCount());

  // Every seventh page drawn before the save is what the reopened one must match.
  std::map<unsigned, std::vector<uint32_t>> drawn;
  // Offsets 0, 7 and so on up to 49, which makes eight pages, the first and the last among them.
  for (unsigned n = first; n < first + kPages; n += 7) {
    long rc = -1;
    drawn[n] = Render(doc, n, &rc);
    ASSERT_EQ(0, rc) << "page " << n;
  }

  ASSERT_EQ(0, save());
  // From here on the checks go through doc_, the reopened document, and no longer through the doc
  // argument.
  ASSERT_NE(nullptr, Reopen());
  ASSERT_EQ(first + kPages - 1, doc_->GetPageCount());

  for (unsigned n = first; n < first + kPages; ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const PageRecord& want = records[n - first];
    ASSERT_NE(nullptr, doc_->GetPage(n));
    CXPLResourceCollection* read = doc_->GetPageResources(n);
    ASSERT_NE(nullptr, read);
    for (const auto& [id, runs] : want.texts) {
      // Looked up by id and type, so a unit that was renumbered or saved as another kind fails
      // here.
      auto* text = dynamic_cast<CXPLText*>(XPLLookUpBaseUnit(read, id, XEK_UNIT_TEXT));
      ASSERT_NE(nullptr, text) << "text " << id;
      ASSERT_EQ(int(runs.size()), text->GetTextCodeCount()) << "text " << id;
      for (size_t i = 0; i < runs.size(); ++i) {
        XEK_TEXTCODE code;
        ASSERT_EQ(0, text->GetTextCodeByIndex(int(i), code));
        // Compared exactly, without a tolerance: a coordinate must survive being written and read
        // without losing any digit that matters.
        EXPECT_EQ(runs[i].x, code.x) << id << " run " << i;
        EXPECT_EQ(runs[i].y, code.y) << id << " run " << i;
        EXPECT_EQ(runs[i].text, std::wstring(code.text)) << id << " run " << i;
      }
    }
    for (const auto& [id, data] : want.paths) {
      auto* path = dynamic_cast<CXPLPath*>(XPLLookUpBaseUnit(read, id, XEK_UNIT_PATH));
      ASSERT_NE(nullptr, path) << "path " << id;
      // The reopened path is parsed in full before its commands and coordinates are read.
      ASSERT_EQ(0, path->FullParsePathData());
      EXPECT_EQ(data.first, path->Commands()) << "path " << id;
      EXPECT_EQ(data.second, path->Coordinates()) << "path " << id;
    }
    for (const auto& [id, bytes] : want.images) {
      auto* image = dynamic_cast<CXPLImage*>(XPLLookUpBaseUnit(read, id, XEK_UNIT_IMAGE));
      ASSERT_NE(nullptr, image) << "image " << id;
      __DKFILEINFO info;
      ASSERT_EQ(0, image->GetImageData(info));
      // EXPECT_TRUE on the comparison keeps a mismatch from printing binary data, and as a
      // non-fatal check it lets the release below still run.
      EXPECT_TRUE(bytes == std::string(reinterpret_cast<char*>(info.data), info.length))
          << "image " << id;
      CXPLImage::FreeImageData(info);
    }
  }

  for (const auto& [n, before] : drawn) {
    SCOPED_TRACE("page " + std::to_string(n));
    long rc = -1;
    const std::vector<uint32_t> after = Render(doc_, n, &rc);
    ASSERT_EQ(0, rc);
    // Counts the pixels that are not zero. Two blank pages would match perfectly, so the page must
    // first show that it drew something.
    const size_t painted =
        before.size() - std::count(before.begin(), before.end(), uint32_t(0));
    EXPECT_GT(painted, before.size() / 50) << "the page draws next to nothing";
    // Up to 0.2 percent of the pixels may differ: 398 of the 199433 on a page.
    EXPECT_LE(Differing(before, after), before.size() / 500);
  }
}

// The converter's own case: a file made in memory, its only document filled, saved as a
// package of its own.
TEST_F(EpubPageRoadTest, NewFileSavedAsReopensAndDrawsAlike) {
  IXEKDoc* made = nullptr;
  ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, made));
  const std::string out = work_ / "road.ktvf";
  BuildSaveAndCompare(static_cast<CXPLDocument*>(made), [&] {
    // Set before the save so that the reopening that follows finds the new package.
    path_ = out;
    return FileEditor(made_.get())->SaveAs(ktvf_test::W(out).c_str(), 0x102, 16);
  });
}

// The same pages appended to an opened package and saved into it.
TEST_F(EpubPageRoadTest, PagesSavedIntoTheirPackageReopenAndDrawAlike) {
  IXEKDoc* scratch = nullptr;  // loads the engine's schemas, as the converter's start does
  ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
  ASSERT_NE(nullptr, Open("big.ktvf"));
  // The save runs before the reopening, so doc_ is still the document that was filled.
  BuildSaveAndCompare(doc_, [&] { return DocEditor(doc_)->Save(true); });
}

}  // namespace
