// Table units: grid offsets from weights, the checks after parsing with their log, cells
// drawn at their grid positions on the cairo device, and rows and cells written through a
// writer that can fail at a chosen step.
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/page/units/fillunits_test.h"

#include <cstring>
#include <functional>

using namespace fill_test;

namespace {

/// A unit that remembers the matrices it is drawn with.
class Probe : public CXPLGraphicUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PATH; }
  int CalcBoundary(CXPLDrawParam*, __DK_BOX& b) override {
    b = __DK_BOX{0, 0, 1, 1};
    return 1;
  }
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLDrawParam*) override {
    // Calls without a device leave no matrix, so the size of drawn counts only the draws that were
    // given a device.
    if (device) drawn.push_back(m);
  }
  std::vector<__DK_MATRIX> drawn;
};

// Builds the shortest chain that leads from a content to the unit: one layer, one block, one
// reference. The reference merely points at the unit, which stays the caller's; the tests pass
// probes that live on their own stack.
std::unique_ptr<CXPLContent> ContentOf(CXPLGraphicUnit* unit) {
  auto* ref = new CXPLGraphicRef;
  ref->m_pUnit = unit;
  auto* block = new CXPLPageBlock;
  block->m_pUnits = new std::vector<CXPLBaseUnit*>{ref};
  auto layer = std::make_unique<CXPLLayer>();
  layer->m_pBlocks.emplace_back(block);
  auto content = std::make_unique<CXPLContent>();
  content->m_pLayers.push_back(std::move(layer));
  return content;
}

std::vector<float> Offsets(const char* weights, int count, double total) {
  DK_ARRAY a;
  // The text is widened character by character, which is enough for the plain ASCII lists used
  // here. A null weights skips parsing, and a null array is then passed on instead of an empty
  // one.
  if (weights) a.Parse(0, std::wstring(weights, weights + std::strlen(weights)).c_str());
  return CXPLTableCellPosCalculator::Offsets(total, count, weights ? &a : nullptr);
}

/// Writes what it is given as text; answers `code` from the call that opens `failOn`.
class TextWriter : public IEosXMLSAXWriter {
 public:
  std::string text;
  // While this is empty no call fails.
  std::wstring failOn;
  long code = 1;

  void AbsToRelLoc(CUnicodeString&) override {}
  void SetBaseLoc(const CUnicodeString&) override {}
  long WriteStartDocument(const XMLSAXDocumentParam*) override { return 0; }
  long WriteEndDocument() override { return 0; }
  long WriteStartElement(const wchar_t* name) override { return Put("<", name); }
  long WriteEndElement(const wchar_t* name) override { return Put("</", name); }
  long WriteValue(const wchar_t* t, int, bool) override { return Put("=", t); }
  long WriteValue(const char* t, int) override {
    text += t;
    return 0;
  }
  long WriteValue(const CUnicodeString& t) override { return Put("=", t.GetBufferOrNull()); }
  long WriteValue(bool v) override { return Num(v); }
  long WriteValue(int v) override { return Num(v); }
  // The fraction is cut off, so 2.7 would show as "=2".
  long WriteValue(double v) override { return Num(static_cast<long>(v)); }
  long WriteValue(long v) override { return Num(v); }
  long WriteValue(const __DK_POS&) override { return 0; }
  long WriteValue(const __DK_MATRIX&) override { return 0; }
  long WriteValue(const __DK_BOX&) override { return 0; }
  long WriteValue(const __DK_RGBQUAD&) override { return 0; }
  long WriteValue(const __DK_RGBCOLOR&) override { return 0; }
  long WriteValue(const __DK_ARGBCOLOR&) override { return 0; }
  long WriteRawData(const char*, int) override { return 0; }
  long WriteRawData(IEosStream*) override { return 0; }
  long WriteStartAttribute(const wchar_t* name) override { return Put(" @", name); }
  // Closing an attribute leaves no mark, so one attribute reads " @Name=value" in the expected
  // texts.
  long WriteEndAttribute() override { return 0; }

 private:
  // The name is compared before anything is appended, so a failing call leaves no trace and the
  // text ends with the last step that worked. With failOn "Class" it stops right after "<Cell".
  // Start tags, end tags, attribute names and wide values all pass through here, so a value equal
  // to failOn would fail too. A null name counts as empty.
  long Put(const char* mark, const wchar_t* name) {
    const std::wstring n = name ? name : L"";
    if (!failOn.empty() && n == failOn) return code;
    text += mark;
    for (wchar_t c : n) text += static_cast<char>(c);
    return 0;
  }
  long Num(long v) {
    text += "=" + std::to_string(v);
    return 0;
  }
};

// What WriteNothing answers; the writing test sets it before each row is written, to play a
// content writer that succeeds or fails.
long g_contentAnswer = 0;
long WriteNothing(CXPLContent*, IEosXMLSAXWriter*, KTVF_SUBSET, KTVF_VERSION) {
  return g_contentAnswer;
}

}  // namespace

TEST(CXPLTable, GridOffsets) {
  struct Row {
    const char* name;
    const char* weights;
    int count;
    double total;
    std::vector<float> want;
  };
  // Each column starts at the sum of the weights before it, times total over the sum of all
  // weights. For "[5 1 3]" over 90 the sum is 9, one weight is worth 10, and the columns start at
  // 0, 50 and 60. "[2]" with three columns is taken as 2, 1, 1, so 40 splits into 20, 10 and 10.
  // The end of the last column is not part of the result.
  const std::vector<Row> rows = {
      {"entry 0 is read like the others", "[5 1 3]", 3, 90, {0, 50, 60}},
      {"no weights: equal parts", nullptr, 4, 100, {0, 25, 50, 75}},
      {"missing entries count 1", "[2]", 3, 40, {0, 20, 30}},
      {"zero, negative and unreadable entries count 1", "[0 -4 x 1]", 4, 8, {0, 2, 4, 6}},
      {"one column", "[7]", 1, 10, {0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.want, Offsets(row.weights, row.count, row.total));
  }
  DK_ARRAY w;
  w.Parse(0, L"[1 3]");
  // The columns weigh 1 and 3 over a width of 8, so column 1 starts at 2. The rows have no weights
  // and share the height of 4 equally, so row 1 starts at 2 as well.
  CXPLTableCellPosCalculator calc(8, 4, 2, 2, &w, nullptr);
  __DK_MATRIX m;
  // An index of -1 leaves that axis at 0. The matrix is reused by the next call, which must
  // therefore set e back from 2 to 0.
  EXPECT_EQ(0, calc.CalcPos(1, -1, &m));
  EXPECT_EQ(2.0f, m.e);
  EXPECT_EQ(0.0f, m.f);
  EXPECT_EQ(0, calc.CalcPos(-1, 1, &m));
  EXPECT_EQ(0.0f, m.e);
  EXPECT_EQ(2.0f, m.f);
  // An index equal to the count is already outside the grid; it is refused with 5, as is a null
  // matrix.
  EXPECT_EQ(5, calc.CalcPos(2, 0, &m));
  EXPECT_EQ(5, calc.CalcPos(0, 2, &m));
  EXPECT_EQ(5, calc.CalcPos(0, 0, nullptr));
}

TEST(CXPLTable, ParseChecks) {
  auto table = [](const std::string& attrs, const std::string& rows) {
    return Res("<Tables><Table ID='1' " + attrs +
               "><Content><Layer><PageBlock ID='30'/></Layer></Content>" + rows +
               "</Table></Tables>");
  };
  const std::string cell = "<Cell StartGridV='0'><Content><Layer/></Content></Cell>";
  const std::string ok = "Width='90' Height='30' GridV='3' GridH='2' GridVGroup='[5 1 3]'";
  struct Row {
    const char* name;
    std::string xml;
    // The codes expected in the log; an empty list also means that the table must be found after
    // parsing.
    std::vector<long> codes;
  };
  // Each bad table logs two codes, the particular reason and then XPL_LOG_BADELEM. A fault in a
  // single row or cell costs the whole table, not just that row.
  const std::vector<Row> rows = {
      {"a good table", table(ok, "<Row StartGridH='1'>" + cell + "</Row>"), {}},
      {"width 0", table("Width='0' Height='30' GridV='3' GridH='2'",
                        "<Row StartGridH='0'>" + cell + "</Row>"),
       {XPLR_TABLE_SIZE, XPL_LOG_BADELEM}},
      {"grid 0", table("Width='9' Height='30' GridV='0' GridH='2'",
                       "<Row StartGridH='0'>" + cell + "</Row>"),
       {XPLR_TABLE_GRIDSIZE, XPL_LOG_BADELEM}},
      {"a grid too large to allocate", table("Width='9' Height='30' GridV='2000000000' GridH='2'",
                                             "<Row StartGridH='0'>" + cell + "</Row>"),
       {XPLR_TABLE_GRIDSIZE, XPL_LOG_BADELEM}},
      {"MaxHeight 0", table(ok, "<Row StartGridH='0' MaxHeight='0'>" + cell + "</Row>"),
       {XPLR_TABLE_ROWDATA, XPL_LOG_BADELEM}},
      {"StartGridV equal to GridV",
       table(ok, "<Row StartGridH='0'><Cell StartGridV='3'><Content><Layer/></Content></Cell>"
                 "</Row>"),
       {XPLR_TABLE_ROWDATA, XPL_LOG_BADELEM}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Parsed p(row.xml);
    EXPECT_EQ(row.codes, p.Codes());
    // A table that logged anything must not be reachable by its ID.
    EXPECT_EQ(row.codes.empty(), p.Unit<CXPLTable>(1) != nullptr);
  }
  Parsed p(table(ok, "<Row StartGridH='1'>" + cell + "</Row>"));
  auto* t = p.Unit<CXPLTable>(1);
  ASSERT_NE(nullptr, t);
  ASSERT_NE(nullptr, t->GetPosCalculator());
  EXPECT_EQ(50.0f, t->GetPosCalculator()->GetColumnOffset(1));
  // There is no weight list for the rows, so the height of 30 splits into two equal rows of 15.
  EXPECT_EQ(15.0f, t->GetPosCalculator()->GetRowOffset(1));
  const wchar_t* stored = (*t->m_pGridVGroup)[0];
  EXPECT_EQ(std::wstring(L"5"), stored);  // the text stays as read
}

TEST(CXPLTable, RowCheck) {
  CXPLTable t;
  t.m_nGridV = 3;
  t.m_nGridH = 2;
  struct Row {
    const char* name;
    int maxHeight, startH, startV;
    long want;
  };
  // The values are MaxHeight, StartGridH and StartGridV against a grid of 3 columns and 2 rows.
  // Starts count from 0 and must stay below the grid size, while MaxHeight may equal GridH. Each
  // value is checked by itself: the first row starts at 1 with a MaxHeight of 2 and still passes.
  const Row rows[] = {
      {"fits", 2, 1, 2, 0},
      {"MaxHeight 0", 0, 0, 0, XPLR_TABLE_MAXHEIGHT},
      {"MaxHeight above GridH", 3, 0, 0, XPLR_TABLE_MAXHEIGHT},
      {"StartGridH negative", 1, -1, 0, XPLR_TABLE_STARTGRIDH},
      {"StartGridH at GridH", 1, 2, 0, XPLR_TABLE_STARTGRIDH},
      {"StartGridV at GridV", 1, 0, 3, XPLR_TABLE_STARTGRIDV},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CXPLTableRow row;
    row.m_nHeight = r.maxHeight;
    row.m_nStartGridH = r.startH;
    row.m_pCells.push_back(std::make_unique<CXPLTableCell>());
    row.m_pCells.front()->m_nColumn = r.startV;
    EXPECT_EQ(r.want, t.CheckTableRowData(&row));
  }
  // A row without cells passes this check; their absence is reported only when the row is written.
  CXPLTableRow bare;
  bare.m_nStartGridH = 0;
  EXPECT_EQ(0, t.CheckTableRowData(&bare));
}

TEST(CXPLTable, CellsDrawAtTheirGridPositions) {
  Parsed p(Res("<Tables><Table ID='1' Width='90' Height='30' GridV='3' GridH='2' "
               "GridVGroup='[5 1 3]'><Content><Layer/></Content><Row StartGridH='1'>"
               "<Cell StartGridV='0'><Content><Layer/></Content></Cell><Cell StartGridV='2'>"
               "<Content><Layer/></Content></Cell></Row></Table></Tables>"));
  auto* t = p.Unit<CXPLTable>(1);
  ASSERT_NE(nullptr, t);
  Probe table, left, right;
  // Only the contents are swapped for probes. The rows, the start columns and the position
  // calculator remain those made by parsing, so the matrices seen below come from the parsed grid.
  t->m_pContent = ContentOf(&table);
  CXPLTableRow* row = t->m_pRows.front().get();
  row->m_pCells[0]->m_pContent = ContentOf(&left);
  row->m_pCells[1]->m_pContent = ContentOf(&right);

  Page page(200, 100);
  t->Draw(&page, Scale(2, 2), nullptr);
  ASSERT_EQ(1u, table.drawn.size());
  ASSERT_EQ(1u, left.drawn.size());
  ASSERT_EQ(1u, right.drawn.size());
  // The row starts at 15 and the columns at 0 and 60. The scale of 2 applies to these offsets too,
  // giving (0, 30) for the left cell and (120, 30) for the right one, and it stays in the matrix
  // as a = 2.
  EXPECT_EQ(0.0f, left.drawn[0].e);
  EXPECT_EQ(30.0f, left.drawn[0].f);
  EXPECT_EQ(120.0f, right.drawn[0].e);
  EXPECT_EQ(30.0f, right.drawn[0].f);
  EXPECT_EQ(2.0f, right.drawn[0].a);

  t->m_bInvisible = true;
  t->Draw(&page, Scale(2, 2), nullptr);
  // The count is still 1 from the first draw, so the invisible table drew no cell.
  EXPECT_EQ(1u, left.drawn.size());
  t->m_bInvisible = false;
  __DK_BOX box;
  // The boundary is the table's own Width and Height, without the scale used for drawing.
  EXPECT_EQ(1, t->CalcBoundary(nullptr, box));
  EXPECT_EQ(90, box.x1);
  EXPECT_EQ(30, box.y1);
}

TEST(CXPLTable, WritingRowsAndCells) {
  XPLRegisterContentWriter(&WriteNothing);
  auto makeRow = [](int rowNum, int maxHeight, bool withCell) {
    auto* row = new CXPLTableRow;
    row->m_nRowNum = rowNum;
    row->m_nHeight = maxHeight;
    // The row belongs to no table here, so writing does not measure this value against a grid.
    row->m_nStartGridH = 2;
    if (withCell) {
      auto cell = std::make_unique<CXPLTableCell>();
      cell->m_nColumn = 1;
      cell->m_strName = L"c";
      cell->m_pContent = std::make_unique<CXPLContent>();
      row->m_pCells.push_back(std::move(cell));
    }
    return std::unique_ptr<CXPLTableRow>(row);
  };
  struct Row {
    const char* name;
    int rowNum, maxHeight;
    bool cell;
    const wchar_t* failOn;
    // A failure of 1 is replaced by the code of the step that met it, while other codes, such as
    // 9991041 or 26121, reach the caller unchanged. This holds for the XML writer and for the
    // content writer alike.
    long failCode, contentAnswer;
    long want;
    std::string text;
  };
  // RowNum 0 and MaxHeight 1 are left out of the output, but StartGridH is written in both cases.
  // Missing cells are noticed after the attributes, so that text is already there when the error
  // is returned.
  const std::vector<Row> rows = {
      {"RowNum 0 and MaxHeight 1: only StartGridH", 0, 1, true, L"", 1, 0, 0,
       " @StartGridH=2<Cell @Class=c @StartGridV=1<Content</Content</Cell"},
      {"RowNum and MaxHeight above their defaults", 3, 2, true, L"", 1, 0, 0,
       " @RowNum=3 @MaxHeight=2 @StartGridH=2<Cell @Class=c @StartGridV=1<Content</Content"
       "</Cell"},
      {"no cells", 0, 1, false, L"", 1, 0, XPLR_TABLE_NOCELLS, " @StartGridH=2"},
      {"StartGridH fails", 0, 1, true, L"StartGridH", 1, 0, XPLR_TABLE_ROW_STARTGRIDH, ""},
      {"a site code passes unchanged", 0, 1, true, L"StartGridH", 9991041, 0, 9991041, ""},
      {"opening a cell fails", 0, 1, true, L"Cell", 1, 0, XPLR_TABLE_ROW_OPENCELL,
       " @StartGridH=2"},
      {"the cell's Class fails", 0, 1, true, L"Class", 1, 0, XPLR_TABLE_CELL_CLASS,
       " @StartGridH=2<Cell"},
      {"opening the cell content fails", 0, 1, true, L"Content", 1, 0,
       XPLR_TABLE_CELL_OPENCONTENT, " @StartGridH=2<Cell @Class=c @StartGridV=1"},
      {"the content writer's 1 becomes the cell's code", 0, 1, true, L"", 1, 1,
       XPLR_TABLE_CELL_CONTENT, " @StartGridH=2<Cell @Class=c @StartGridV=1<Content"},
      {"the content writer's own code passes on", 0, 1, true, L"", 1, 26121, 26121,
       " @StartGridH=2<Cell @Class=c @StartGridV=1<Content"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    auto row = makeRow(r.rowNum, r.maxHeight, r.cell);
    TextWriter w;
    w.failOn = r.failOn;
    w.code = r.failCode;
    g_contentAnswer = r.contentAnswer;
    EXPECT_EQ(r.want, row->Write(&w, KTVF_SUBSET_FULL, 0x102));
    // The text also shows that writing stops at the failure: no end tags follow for elements
    // already open.
    EXPECT_EQ(r.text, w.text);
  }
  // The last row left 26121 here; it is cleared so that the answers below have other causes.
  g_contentAnswer = 0;
  auto row = makeRow(0, 1, true);
  EXPECT_EQ(5, row->Write(nullptr, KTVF_SUBSET_FULL, 0x102));
  row->GetCellByIndex(0)->m_pContent.reset();
  TextWriter w;
  EXPECT_EQ(XPLR_TABLE_CELL_NOCONTENT, row->GetCellByIndex(0)->Write(&w, KTVF_SUBSET_FULL, 0x102));
  EXPECT_EQ(nullptr, row->GetCellByIndex(1));
  // Taking the content writer away makes a cell that has content answer 8, and it also leaves none
  // registered when the test ends.
  XPLRegisterContentWriter(nullptr);
  auto again = makeRow(0, 1, true);
  EXPECT_EQ(8, again->GetCellByIndex(0)->Write(&w, KTVF_SUBSET_FULL, 0x102));
}
