// Pattern units: checks after parsing with their log, the accessors, the off-screen cell and
// the tiling record handed to the cairo device, a cell that reaches its own pattern, and a
// mirrored tiling against its golden picture (QX_UPDATE_GOLDEN=1 rewrites it).
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/page/units/fillunits_test.h"
#include "tests/support/testenv.h"

#include <cairo.h>

#include <cstdlib>
#include <functional>

using namespace fill_test;

namespace {

// The ID is fixed at 1, the number tests pass to Unit<CXPLPattern>(1). The attributes and cell go
// into the XML unchanged, so attribute values need single quotes.
std::string Pattern(const std::string& attrs, const std::string& cell) {
  return Res(RGBSpace() + "<Patterns><Pattern ID='1' " + attrs + ">" + cell +
             "</Pattern></Patterns>");
}

// Several expected numbers below come from this 4 by 2 size: under Scale(3, 2) the rendered cell
// is 12 by 4.
const std::string kCell =
    "<CellContent CellWidth='4' CellHeight='2'><Layer><PageBlock ID='9'/></Layer>"
    "</CellContent>";

// Appends one layer holding one block whose only unit is a graphic reference to the given unit. It
// adds to the layers already there, so callers reusing a parsed cell clear m_pLayers first.
// Returning the same content lets the call sit inside a reset().
CXPLContent* Fill(CXPLContent* content, CXPLGraphicUnit* unit) {
  auto* ref = new CXPLGraphicRef;
  ref->m_pUnit = unit;
  auto* block = new CXPLPageBlock;
  block->m_pUnits = new std::vector<CXPLBaseUnit*>{ref};
  auto layer = std::make_unique<CXPLLayer>();
  layer->m_pBlocks.emplace_back(block);
  content->m_pLayers.push_back(std::move(layer));
  return content;
}

/// Paints the left half of its box red and the right half blue, or its top and bottom.
class HalfUnit : public CXPLGraphicUnit {
 public:
  HalfUnit(double w, double h) : m_w(w), m_h(h) {}
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PATH; }
  int CalcBoundary(CXPLDrawParam*, __DK_BOX& b) override {
    b = __DK_BOX{0, 0, m_w, m_h};
    return 1;
  }
  // Three boxes in three colours: the two upper quarters and the whole lower half. For 8 by 6 they
  // are x 0..4 and x 4..8 over y 0..3, then x 0..8 over y 3..6. The cell therefore looks different
  // when flipped in x and when flipped in y, so a mirror along the wrong axis shows up.
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLDrawParam*) override {
    if (!device) return;
    Paint(device, m, {0, 0, m_w / 2, m_h / 2}, {0, 0, 255, 255});
    Paint(device, m, {m_w / 2, 0, m_w, m_h / 2}, {255, 0, 0, 255});
    Paint(device, m, {0, m_h / 2, m_w, m_h}, {0, 160, 0, 255});
  }

 private:
  // The matrix is applied to the path, so the fill is already in device coordinates. The path
  // belongs to the caller and is deleted here. Each call sets the brush colour itself and so does
  // not depend on what was painted before.
  static void Paint(ICPKOutputSystem* device, const __DK_MATRIX& m, const __DK_BOX& box,
                    const __DK_RGBQUAD& color) {
    IDKOutputPath* path = device->CreatePath(nullptr);
    TransformBox2Path(m, box, path);
    device->GetCurBrush()->SetBrushColor(color);
    device->FillPath(path);
    delete path;
  }
  double m_w, m_h;
};

}  // namespace

TEST(CXPLPattern, ParseChecks) {
  struct Row {
    const char* name;
    std::string xml;
    // The whole log in order: an extra, missing or swapped code fails the row.
    std::vector<long> codes;
    bool kept;
  };
  // A rejected pattern logs its specific reason first and then XPL_LOG_BADELEM, and can no longer
  // be found by its ID. A step that is absent is fine, while a negative one is refused.
  const std::vector<Row> rows = {
      {"a good pattern", Pattern("Width='40' Height='20'", kCell), {}, true},
      {"width 0", Pattern("Width='0' Height='20'", kCell), {XPLR_PATTERN_SIZE, XPL_LOG_BADELEM}, false},
      {"a negative step", Pattern("Width='40' Height='20' XStep='-5'", kCell),
       {XPLR_PATTERN_STEP, XPL_LOG_BADELEM}, false},
      {"cell height 0",
       Pattern("Width='40' Height='20'",
               "<CellContent CellWidth='4' CellHeight='0'><Layer/></CellContent>"),
       {XPLR_PATTERN_BADCELL, XPL_LOG_BADELEM}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Parsed p(row.xml);
    EXPECT_EQ(row.codes, p.Codes());
    EXPECT_EQ(row.kept, p.Unit<CXPLPattern>(1) != nullptr);
  }
  CXPLPattern bare;
  EXPECT_EQ(5, bare.PostParse(nullptr));
}

TEST(CXPLPattern, Accessors) {
  CXPLPattern p;
  // With neither a step nor a cell the answer is 0. Once a cell is attached, an unset step falls
  // back to the cell size, 4 and 2.
  EXPECT_EQ(0, p.GetXStep());
  p.m_pCellContent = std::make_unique<CXPLPatternCellContent>();
  p.m_pCellContent->m_dCellWidth = 4;
  p.m_pCellContent->m_dCellHeight = 2;
  EXPECT_EQ(4, p.GetXStep());
  EXPECT_EQ(2, p.GetYStep());
  // Each axis falls back separately: setting x to 7 leaves y on the cell height of 2.
  p.SetXStep(7);
  EXPECT_EQ(7, p.GetXStep());
  EXPECT_EQ(2, p.GetYStep());
  struct Row {
    int in, stored;
    C5_WRAPMODE wrap;
  };
  // Stored methods 1 and 2 swap when turned into wrap modes, while 0 and 3 map to themselves.
  // Values outside 0..3 are stored as 0; since one pattern serves all rows, the 7 after the 3
  // shows that a bad value resets the method instead of keeping the last one.
  const Row rows[] = {{0, 0, 0}, {1, 1, 2}, {2, 2, 1}, {3, 3, 3}, {7, 0, 0}, {-2, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    p.SetReflectMethod(row.in);
    EXPECT_EQ(row.stored, p.GetReflectMethod());
    EXPECT_EQ(row.wrap, CXPLPattern::WrapModeOf(p.GetReflectMethod()));
  }
}

TEST(CXPLPattern, CellAndTilingRecord) {
  Parsed p(Pattern("Width='40' Height='20' ViewportOrg='1 2' ReflectMethod='Row'", kCell));
  auto* pattern = p.Unit<CXPLPattern>(1);
  ASSERT_NE(nullptr, pattern);
  struct Row {
    const char* name;
    __DK_MATRIX m;
    int cellW, cellH;
    double xStep, yStep, mirrorA;
  };
  // Maps x to 50 - 3x, so the first cell, x 0..4, lands mirrored on 38..50.
  __DK_MATRIX flip = Scale(-3, 2);
  flip.e = 50;
  const Row rows[] = {
      {"no steps tile by the cell size", Scale(3, 2), 12, 4, 12, 4, 1},
      {"a negative x scale mirrors through the rest", flip, 12, 4, 12, 4, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Page page(200, 100);
    // Draw splits the matrix. The size of the scale goes into the cell, 4 * 3 = 12 by 2 * 2 = 4,
    // and what is left, the mirror sign and the offset, goes into the record's matrix.
    pattern->Draw(&page, row.m, nullptr);
    ASSERT_EQ(1u, page.patterns.size());
    const Page::PatternCall& c = page.patterns[0];
    EXPECT_EQ(row.cellW, c.cellWidth);
    EXPECT_EQ(row.cellH, c.cellHeight);
    EXPECT_DOUBLE_EQ(row.xStep, c.xStep);
    EXPECT_DOUBLE_EQ(row.yStep, c.yStep);
    // Origin and area are in the scaled space before the leftover matrix: (1, 2) becomes (3, 4),
    // and 40 by 20 becomes 120 by 40. Both rows share these values because the sign is not in
    // them.
    EXPECT_DOUBLE_EQ(3, c.origin.x);
    EXPECT_DOUBLE_EQ(4, c.origin.y);
    EXPECT_DOUBLE_EQ(120, c.area.x1);
    EXPECT_DOUBLE_EQ(40, c.area.y1);
    // 'Row' is method 1, which the device knows as wrap mode 2.
    EXPECT_EQ(2, c.wrap);
    EXPECT_NEAR(row.mirrorA, c.matrix.a, 1e-6);
    EXPECT_NEAR(1, c.matrix.d, 1e-6);
    EXPECT_NEAR(row.m.e, c.matrix.e, 1e-6);
  }
  {
    SCOPED_TRACE("a huge zoom renders a capped cell the device scales back");
    Page page(50, 50);
    // Uncapped, the cell would be 4 * 5000 = 20000 pixels wide. With a cell 4096 wide, the
    // record's matrix would have to scale by about 4.88 to keep the tile size.
    pattern->Draw(&page, Scale(5000, 5000), nullptr);
    ASSERT_EQ(1u, page.offscreen.size());
    EXPECT_LE(page.offscreen[0].first, 4096);
    ASSERT_EQ(1u, page.patterns.size());
    const Page::PatternCall& c = page.patterns[0];
    EXPECT_NEAR(20000, c.xStep * c.matrix.a, 1);  // the tile size on the page stays
  }
  {
    SCOPED_TRACE("a non-finite zoom draws nothing");
    Page page(50, 50);
    pattern->Draw(&page, Scale(std::nan(""), 1), nullptr);
    EXPECT_TRUE(page.offscreen.empty());
  }
  // Without cell content there is nothing to tile, so Draw leaves no record.
  CXPLPattern empty;
  Page page(10, 10);
  empty.Draw(&page, __DK_MATRIX(), nullptr);
  EXPECT_TRUE(page.patterns.empty());
}

TEST(CXPLPattern, CellReachingItsOwnPatternIsRefused) {
  Parsed p(Pattern("Width='40' Height='20'", kCell));
  auto* pattern = p.Unit<CXPLPattern>(1);
  ASSERT_NE(nullptr, pattern);
  // Parsing and drawing share one log, so the count is taken here to isolate what Draw adds.
  const size_t before = p.Codes().size();
  CXPLPatternCellContent* cell = pattern->GetCellContent();
  cell->m_pLayers.clear();
  Fill(cell, pattern);  // the cell draws the pattern itself
  Page page(100, 100);
  // Drawing renders the cell, whose reference draws the same pattern again. That inner call must
  // stop at once, or the two would recurse without end.
  pattern->Draw(&page, Scale(2, 2), nullptr);
  EXPECT_EQ(1u, page.patterns.size());  // the outer drawing completes
  const std::vector<long> codes = p.Codes();
  // Exactly one new code: the refusal happens on the first re-entry and is logged once.
  ASSERT_EQ(before + 1, codes.size());
  EXPECT_EQ(XPLR_PATTERN_BADCELL, codes.back());
  // The cell content points back at its owner; unhook it before the resource frees both.
  cell->m_pLayers.clear();
}

// The same loop with a step between: pattern, cell, composite, content, pattern. A check that
// looked only at the cell's direct units would miss it.
TEST(CXPLPattern, CellThroughACompositeReachingThePatternIsRefused) {
  Parsed p(Pattern("Width='40' Height='20'", kCell));
  auto* pattern = p.Unit<CXPLPattern>(1);
  ASSERT_NE(nullptr, pattern);
  const size_t before = p.Codes().size();
  CXPLCompositeGraphicUnit composite;
  composite.m_dWidth = 4;
  composite.m_dHeight = 2;
  composite.m_pContent.reset(Fill(new CXPLContent, pattern));
  CXPLPatternCellContent* cell = pattern->GetCellContent();
  cell->m_pLayers.clear();
  Fill(cell, &composite);
  Page page(100, 100);
  pattern->Draw(&page, Scale(2, 2), nullptr);
  EXPECT_EQ(1u, page.patterns.size());
  const std::vector<long> codes = p.Codes();
  ASSERT_EQ(before + 1, codes.size());
  EXPECT_EQ(XPLR_PATTERN_BADCELL, codes.back());
  // The composite is a local declared after p, so it is destroyed first. The cell must drop its
  // reference before that, or p would free a cell pointing at a dead unit.
  cell->m_pLayers.clear();
}

TEST(CXPLPattern, MirroredTilingMatchesGolden) {
  Parsed p(Pattern("Width='48' Height='24' ReflectMethod='RowAndColumn'",
                   "<CellContent CellWidth='8' CellHeight='6'><Layer/></CellContent>"));
  auto* pattern = p.Unit<CXPLPattern>(1);
  ASSERT_NE(nullptr, pattern);
  // Lives on the stack and is only referenced by the cell, hence the clear at the end of the test.
  HalfUnit half(8, 6);
  CXPLPatternCellContent* cell = pattern->GetCellContent();
  cell->m_pLayers.clear();
  Fill(cell, &half);
  for (const char* method : {"Row", "Column"}) {
    SCOPED_TRACE(method);
    // Replaces the RowAndColumn read from the XML, so each golden covers one mirror direction. At
    // scale 2 the cell is 16 by 12 and the 96 by 48 area holds six tiles across and four down,
    // enough to show plain and mirrored ones side by side.
    pattern->SetReflectMethod(std::string(method) == "Row" ? 1 : 2);
    Page page(100, 50);
    pattern->Draw(&page, Scale(2, 2), nullptr);
    const std::string name = std::string("pattern_mirror_") + method + ".png";
    const std::string golden = qx::test::SourceDir() + "/tests/golden/" + name;
    // Wraps the page's own pixels without copying, so the page must outlive this surface. The
    // stride of 400 is 100 pixels of 4 bytes.
    cairo_surface_t* now = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(page.words.data()), CAIRO_FORMAT_RGB24, 100, 50, 400);
    // In update mode the fresh picture is saved first and then read back below, so the comparison
    // is against itself.
    if (std::getenv("QX_UPDATE_GOLDEN")) {
      ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_write_to_png(now, golden.c_str()));
    }
    cairo_surface_t* want = cairo_image_surface_create_from_png(golden.c_str());
    // Cairo reports a missing or unreadable file through an error surface, not a null pointer, so
    // the status is checked before the pixels are touched.
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(want)) << golden;
    ASSERT_EQ(100, cairo_image_surface_get_width(want));
    ASSERT_EQ(50, cairo_image_surface_get_height(want));
    cairo_surface_flush(want);
    const unsigned char* data = cairo_image_surface_get_data(want);
    const int stride = cairo_image_surface_get_stride(want);
    int differing = 0;
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 100; ++x) {
        // The top byte is unused in RGB24 and alpha in ARGB32, so only the 24 colour bits are
        // compared. Rows are stepped by the stride cairo reports for the loaded picture.
        uint32_t w = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x) & 0xFFFFFF;
        if (w != (page.At(x, y) & 0xFFFFFF)) ++differing;
      }
    EXPECT_EQ(0, differing);
    cairo_surface_destroy(want);
    cairo_surface_destroy(now);
  }
  cell->m_pLayers.clear();
}
