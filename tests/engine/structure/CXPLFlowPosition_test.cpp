// Flow positions of the structure root over a generated flowing book (flowpos_fixtures.py):
// one-element steps through the whole book against the text the generator wrote, flow to
// fixed to flow round trips, what each lookup answers where there is nothing to find, and the
// rows, elements, highlight boxes and selections of a laid-out page, horizontal and vertical.
#include "engine/page/units/CXPLPageDistiller.h"
#include "engine/structure/CXPLFlowLayoutEngine.h"
#include "engine/structure/CXPLFlowPosition.h"
#include "engine/structure/XPLFlowRender.h"
#include "engine/structure/XPLStructureResult.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/engine/structure/flow_books.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using flow_test::FlowBook;

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
constexpr unsigned kParagraphs = 2000;  // 50 to a page

/// flowpos_fixtures.py's book, written once per test binary.
const std::string& BookDir() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    const int rc = qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                            "/tests/engine/structure/flowpos_fixtures.py " +
                                            made->path() + " " + std::to_string(kParagraphs),
                                        &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

/// Each paragraph's text in the book's JSON, decoded.
std::vector<std::u32string> ParagraphTexts() {
  std::ifstream in(BookDir() + "/flowpos.ktvf.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string json = text.str();
  std::vector<std::u32string> texts;
  size_t at = json.find("\"text\": [");
  if (at == std::string::npos) return texts;
  at += 9;
  while (at < json.size() && json[at] != ']') {
    if (json[at] != '"') {
      ++at;
      continue;
    }
    std::u32string line;
    for (++at; at < json.size() && json[at] != '"';) {
      const auto byte = static_cast<unsigned char>(json[at]);
      if (byte == '\\') {
        line += json[at + 1] == 'u' ? std::stoul(json.substr(at + 2, 4), nullptr, 16)
                                    : static_cast<unsigned long>(json[at + 1]);
        at += json[at + 1] == 'u' ? 6 : 2;
      } else if (byte < 0x80) {
        line += byte;
        ++at;
      } else {
        // UTF-8: the lead byte's payload, then six bits per continuation byte.
        const int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
        char32_t code = byte & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (json[at + k] & 0x3F);
        line += code;
        at += extra + 1;
      }
    }
    ++at;
    texts.push_back(line);
  }
  return texts;
}

std::vector<unsigned> ParagraphLengths() {
  std::vector<unsigned> lengths;
  for (const std::u32string& text : ParagraphTexts())
    lengths.push_back(static_cast<unsigned>(text.size()));
  return lengths;
}

bool Same(const __DK_FLOWPOSITION& a, const __DK_FLOWPOSITION& b) {
  return a.nParaIndex == b.nParaIndex && a.nElemIndex == b.nElemIndex;
}

__DK_FLOWPOSITION At(uint32_t para, uint32_t elem) {
  __DK_FLOWPOSITION pos;
  pos.nParaIndex = para;
  pos.nElemIndex = elem;
  return pos;
}

/// The book on an engine that measures text (the build's fonts), so that the fragments'
/// components get their boxes on the pages.
class FlowPosition : public FlowBook {
 protected:
  void SetUp() override {
    XEKAddStartHook(DKOutputSystemStartHook());
    XEKAddStartHook(XPLTextStartHook());
    XEKAddStartHook(XPLFontStartHook());
    XEKAddStartHook(XPLStructureStartHook());
    const char* bin = getenv("QX_BINARY_DIR");
    const std::string res = std::string(bin ? bin : QX_BINARY_DIR) + "/page-text-resources/";
    ASSERT_EQ(0, XEK_Initialize(ktvf_test::W(res).c_str(), ktvf_test::W(work_.path()).c_str()));
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"WenQuanYi Zen Hei", text_test::kZenHei));
  }
  CXPLDocument* OpenDoc(const char* name) {
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    if (!file) return nullptr;
    file_ = static_cast<CXPLKTVFFile*>(file);
    EXPECT_EQ(0, file_->Open(ktvf_test::W(BookDir() + "/" + name).c_str(), 0));
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    return static_cast<CXPLDocument*>(doc);
  }
  CXPLStructureRoot* OpenRoot(const char* name = "flowpos.ktvf") {
    CXPLDocument* doc = OpenDoc(name);
    IXEKStructureDoc* structure = doc ? doc->GetStructureDoc() : nullptr;
    return structure ? Root(structure) : nullptr;
  }
};

// Every element of the book once, forwards and back, with a round trip through the fixed
// page at every 50th: the page a paragraph's fragment names, and the same component again.
TEST_F(FlowPosition, StepsVisitEveryElementAndFixedPlacesLeadBack) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  const std::vector<unsigned> lengths = ParagraphLengths();
  ASSERT_EQ(kParagraphs, lengths.size());
  // Each paragraph shows its text unit's characters and the line feed that closes it.
  uint64_t total = 0;
  for (unsigned length : lengths) total += length + 1;

  __DK_FLOWPOSITION pos;
  uint64_t steps = 0;
  uint64_t trips = 0;
  long rc = DKR_OK;
  std::vector<unsigned> seen(lengths.size(), 0);
  for (;;) {
    ASSERT_LT(pos.nParaIndex, lengths.size());
    ASSERT_EQ(seen[pos.nParaIndex], pos.nElemIndex) << "paragraph " << pos.nParaIndex;
    ++seen[pos.nParaIndex];
    if (steps % 50 == 0) {
      SCOPED_TRACE("element " + std::to_string(steps));
      ++trips;
      unsigned pageNum = 0;
      __DK_POS point;
      ASSERT_EQ(DKR_OK, root->GetFixedPosition(pos, pageNum, point));
      EXPECT_EQ(pos.nParaIndex / 50 + 1, pageNum);
      __DK_FLOWPOSITION back = At(kAllOnes, kAllOnes);
      ASSERT_EQ(DKR_OK, root->GetFlowPosition(pageNum, point, back));
      IXEKFragmentComponent* component = root->GetFragmentCompByFlowPos(pos);
      ASSERT_NE(nullptr, component);
      EXPECT_EQ(component, root->GetFragmentCompByFlowPos(back));
      EXPECT_EQ(pos.nParaIndex, back.nParaIndex);

      __DK_GREFELEMPOS gref;
      unsigned grefPage = 0;
      ASSERT_EQ(DKR_OK, root->GetFixedPosition(pos, grefPage, gref));
      EXPECT_EQ(pageNum, grefPage);
      EXPECT_EQ(200000 + long(pos.nParaIndex), gref.refID);
      back = At(kAllOnes, kAllOnes);
      ASSERT_EQ(DKR_OK, root->GetFlowPosition(grefPage, gref, back));
      EXPECT_EQ(component, root->GetFragmentCompByFlowPos(back));
      // A character of the text unit comes back as itself.
      if (pos.nElemIndex < lengths[pos.nParaIndex]) {
        EXPECT_TRUE(Same(pos, back)) << back.nParaIndex << "," << back.nElemIndex;
      }
    }
    rc = root->GetNextFlowPosition(pos);
    if (rc != DKR_OK) break;
    ++steps;
  }
  // Past the last element: the source's code for the missing paragraph.
  EXPECT_EQ(XPLR_STRUCTPARSER_NOTREACHED, rc);
  EXPECT_TRUE(Same(At(kParagraphs, 0), pos));
  EXPECT_EQ(total, steps + 1);
  for (size_t i = 0; i < lengths.size(); ++i) ASSERT_EQ(lengths[i] + 1, seen[i]) << i;
  EXPECT_EQ((total + 49) / 50, trips);
  // Asked again, the parse has ended before the request.
  pos = At(kParagraphs - 1, lengths.back());
  EXPECT_EQ(XPLR_STRUCTPARSER_ENDED, root->GetNextFlowPosition(pos));

  pos = At(kParagraphs - 1, lengths.back());
  uint64_t back = 0;
  while ((rc = root->GetPreviousFlowPosition(pos)) == DKR_OK) ++back;
  EXPECT_EQ(XPLR_FLOWPOS_PREV_ATSTART, rc);
  EXPECT_TRUE(Same(At(0, 0), pos));
  EXPECT_EQ(total - 1, back);
}

TEST_F(FlowPosition, PagesAndPointsOfTheBook) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  const std::vector<unsigned> lengths = ParagraphLengths();
  ASSERT_EQ(kParagraphs, lengths.size());
  const unsigned last = kParagraphs - 1;
  // Text units stand at x 100 on baselines at y 100 + 60 * their row on the page.
  struct Case {
    const char* name;
    unsigned page;
    __DK_POS point;
    long code;
    __DK_FLOWPOSITION expect;
  };
  const Case kCases[] = {
      {"left of the first line", 1, {10, 110}, DKR_OK, At(0, 0)},
      {"on the baseline of row 3", 2, {150, 280}, DKR_OK, At(53, kAllOnes)},
      {"below the last row", 7, {100, 5000}, DKR_OK, At(349, 0)},
      {"page 0", 0, {100, 100}, DKR_INVALIDARG, At(7, 7)},
      {"past the last page", 41, {100, 100}, DKR_INVALIDARG, At(7, 7)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_FLOWPOSITION pos = At(7, 7);
    EXPECT_EQ(c.code, root->GetFlowPosition(c.page, c.point, pos));
    if (c.expect.nElemIndex == kAllOnes) {  // inside the text: some element of the paragraph
      EXPECT_EQ(c.expect.nParaIndex, pos.nParaIndex);
      EXPECT_LE(pos.nElemIndex, lengths[c.expect.nParaIndex]);
    } else {
      EXPECT_TRUE(Same(c.expect, pos)) << pos.nParaIndex << "," << pos.nElemIndex;
    }
  }

  // The first element of a page is its first paragraph's.
  for (unsigned page : {1u, 2u, 37u, 40u}) {
    SCOPED_TRACE(page);
    __DK_FLOWPOSITION pos = At(7, 7);
    ASSERT_EQ(DKR_OK, root->GetFlowPosition(page, pos));
    EXPECT_TRUE(Same(At((page - 1) * 50, 0), pos));
  }
  __DK_FLOWPOSITION pos = At(7, 7);
  EXPECT_EQ(DKR_INVALIDARG, root->GetFlowPosition(41, pos));
  EXPECT_TRUE(Same(At(7, 7), pos));
  // The generated pages carry no anchor names.
  EXPECT_EQ(XPLR_FLOWPOS_ANCHOR_NOBLOCK, root->GetFlowPosition(3, L"chapter", pos));

  // A position past the last paragraph answers for the end of the last one: the bottom of
  // its text unit.
  unsigned pageNum = 0;
  __DK_POS end, lastElem;
  ASSERT_EQ(DKR_OK, root->GetFixedPosition(At(kParagraphs + 5, 0), pageNum, end));
  EXPECT_EQ(40u, pageNum);
  ASSERT_EQ(DKR_OK, root->GetFixedPosition(At(last, lengths.back()), pageNum, lastElem));
  EXPECT_EQ(40u, pageNum);
  EXPECT_DOUBLE_EQ(lastElem.x, end.x);
  EXPECT_LE(lastElem.y, end.y);
  EXPECT_NEAR(100 + 60 * 49, end.y, 40.0);
  __DK_FLOWPOSITION back;
  ASSERT_EQ(DKR_OK, root->GetFlowPosition(pageNum, end, back));
  EXPECT_EQ(last, back.nParaIndex);

  EXPECT_EQ(nullptr, root->GetFragmentCompByFlowPos(At(kParagraphs, 0)));
  EXPECT_EQ(nullptr, root->GetFragmentCompByFlowPos(At(last, lengths.back() + 1)));
  EXPECT_NE(nullptr, root->GetFragmentCompByFlowPos(At(last, lengths.back())));
  pos = At(kAllOnes, kAllOnes);
  EXPECT_EQ(XPLR_FLOWPOS_NEXT_PASTEND, root->GetNextFlowPosition(pos));
}

// What each operation answers with no paragraph to answer from: a structure without
// paragraphs, and a root with no paragraph source at all.
TEST_F(FlowPosition, NothingToFindGivesEachOperationsCode) {
  CXPLDocument* doc = OpenDoc("flowpos_empty.ktvf");
  ASSERT_NE(nullptr, doc);
  ASSERT_NE(nullptr, doc->GetStructureDoc());
  CXPLStructureRoot* empty = Root(doc->GetStructureDoc());
  CXPLStructureRoot sourceless(doc, DK_STRUCTURE_BUILT, nullptr);
  struct Case {
    const char* name;
    CXPLStructureRoot* root;
    long page, point, anchor, gref, fixedPoint, fixedGRef, next;
  };
  const Case kCases[] = {
      {"no paragraphs", empty, XPLR_FLOWPOS_PAGE_NOMATCH, XPLR_FLOWPOS_POINT_NOMATCH,
       XPLR_FLOWPOS_ANCHOR_NOBLOCK, XPLR_FLOWPOS_GREF_NOREF, XPLR_FIXEDPOS_POINT_NOPARA,
       XPLR_FIXEDPOS_GREF_NOPARA, XPLR_FLOWPOS_NEXT_NOPARA},
      {"no paragraph source", &sourceless, XPLR_FLOWPOS_PAGE_NOSOURCE,
       XPLR_FLOWPOS_POINT_NOSOURCE, XPLR_FLOWPOS_ANCHOR_NOSOURCE, XPLR_FLOWPOS_GREF_NOSOURCE,
       XPLR_FIXEDPOS_POINT_NOSOURCE, XPLR_FIXEDPOS_GREF_NOSOURCE, XPLR_FLOWPOS_NEXT_NOPARA},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_FLOWPOSITION pos = At(3, 4);
    EXPECT_EQ(c.page, c.root->GetFlowPosition(1, pos));
    pos = At(3, 4);
    EXPECT_EQ(c.point, c.root->GetFlowPosition(1, __DK_POS{100, 100}, pos));
    EXPECT_TRUE(Same(At(3, 4), pos));
    EXPECT_EQ(c.anchor, c.root->GetFlowPosition(1, L"a", pos));
    __DK_GREFELEMPOS gref;
    gref.refID = 200000;
    EXPECT_EQ(c.gref, c.root->GetFlowPosition(1, gref, pos));
    EXPECT_TRUE(Same(At(3, 4), pos));
    unsigned pageNum = 0;
    __DK_POS point;
    EXPECT_EQ(c.fixedPoint, c.root->GetFixedPosition(At(0, 0), pageNum, point));
    EXPECT_EQ(1u, pageNum);
    pageNum = 0;
    EXPECT_EQ(c.fixedGRef, c.root->GetFixedPosition(At(0, 0), pageNum, gref));
    EXPECT_EQ(1u, pageNum);
    EXPECT_EQ(0, gref.refID);
    pos = At(0, 0);
    EXPECT_EQ(c.next, c.root->GetNextFlowPosition(pos));
    pos = At(0, 0);
    EXPECT_EQ(XPLR_FLOWPOS_PREV_ATSTART, c.root->GetPreviousFlowPosition(pos));
    EXPECT_TRUE(Same(At(0, 0), pos));
    pos = At(2, 0);
    EXPECT_EQ(XPLR_FLOWPOS_PREV_NOPARA, c.root->GetPreviousFlowPosition(pos));
    EXPECT_TRUE(Same(At(1, 0), pos));
    EXPECT_EQ(nullptr, c.root->GetFragmentCompByFlowPos(At(0, 0)));
  }
}

// ---- Rows of the rendered page

constexpr __DK_BOX kPage{0, 0, 480, 800};

/// Lays out the page that starts at (0, 0) without drawing it.
__DK_FLOWRENDERRESULT LayOutFirstPage(CXPLStructureRoot& root) {
  __DK_FLOWRENDEROPTION2 option;
  option.rcPaint = kPage;
  option.bLayoutOnly = true;
  __DK_FLOWRENDERRESULT result;
  EXPECT_EQ(DKR_OK, root.Render(option, result));
  return result;
}

__DK_POS Centre(const __DK_BOX& box) { return {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2}; }

bool Inside(const __DK_BOX& inner, const __DK_BOX& outer) {
  const double slack = 0.5;
  return inner.x0 >= outer.x0 - slack && inner.x1 <= outer.x1 + slack &&
         inner.y0 >= outer.y0 - slack && inner.y1 <= outer.y1 + slack;
}

/// A row's element records, copied out of the root's array.
std::vector<__DK_FLOWELEMINFO> RowElems(CXPLStructureRoot& root, int row, __DK_BOX& box,
                                        __DK_FLOWPOSITION& first) {
  unsigned count = 0;
  __DK_FLOWELEMINFO* elems = nullptr;
  EXPECT_EQ(DKR_OK, root.GetRowElemInfo(row, box, first, count, elems));
  std::vector<__DK_FLOWELEMINFO> out(elems, elems + count);
  root.FreeRowElemInfo(elems);
  return out;
}

TEST_F(FlowPosition, BeforeTheFirstRenderRowQueriesHaveNoLayout) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  __DK_BOX box;
  __DK_FLOWPOSITION start, end = At(0, 5);
  int row = 0;
  unsigned count = 0;
  __DK_FLOWELEMINFO* elems = nullptr;
  std::vector<__DK_FLOWELEMINFO> internal;
  __DK_BOX* boxes = nullptr;
  EXPECT_EQ(XPLR_FLOWROWS_BYPOS_NOENGINE, root->GetRowIndexByPos(__DK_POS{10, 10}, row));
  EXPECT_EQ(XPLR_FLOWROWS_BOUNDS_NOENGINE, root->GetRowBounds(0, box, start));
  EXPECT_EQ(XPLR_FLOWROWS_ELEMS_NOENGINE, root->GetRowElemInfo(0, box, start, count, elems));
  EXPECT_EQ(nullptr, elems);
  EXPECT_EQ(XPLR_FLOWROWS_INTERNAL_NOENGINE, root->InternalGetRowElemInfo(0, internal));
  EXPECT_EQ(XPLR_FLOWRECTS_NOENGINE, root->GetElemRects(start, end, boxes, count));
  EXPECT_EQ(nullptr, boxes);
  EXPECT_EQ(XPLR_FLOWSEL_NOENGINE,
            root->GetSelectionPosition(__DK_POS{10, 10}, __DK_POS{20, 20}, start, end));
}

// Every row of a laid-out page against the book's text: its elements are the ones between
// its first position and the next row's, with their characters, inside its box; a point at a
// row's middle names that row.
TEST_F(FlowPosition, RowsOfAPageHoldTheirElements) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  const std::vector<std::u32string> texts = ParagraphTexts();
  ASSERT_EQ(kParagraphs, texts.size());
  const __DK_FLOWRENDERRESULT page = LayOutFirstPage(*root);
  const int rows = static_cast<int>(page.nRowCount);
  ASSERT_GE(rows, 4);

  __DK_BOX box, next;
  __DK_FLOWPOSITION first, nextFirst;
  double above = -1;
  for (int row = 0; row < rows; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    const std::vector<__DK_FLOWELEMINFO> elems = RowElems(*root, row, box, first);
    ASSERT_FALSE(elems.empty());
    EXPECT_GT(box.y0, above);  // rows stack down the page
    above = box.y0;
    if (row == 0) {
      EXPECT_TRUE(Same(page.posStart, first));
    }
    __DK_BOX bounds;
    __DK_FLOWPOSITION same;
    ASSERT_EQ(DKR_OK, root->GetRowBounds(row, bounds, same));
    EXPECT_TRUE(Same(first, same));
    const bool last = row + 1 == rows;
    if (last) {
      nextFirst = page.posEnd;
    } else {
      ASSERT_EQ(DKR_OK, root->GetRowBounds(row + 1, next, nextFirst));
    }
    // Element by element to the next row's start, reading the text.
    __DK_FLOWPOSITION pos = first;
    size_t i = 0;
    for (; !Same(pos, nextFirst) && i < elems.size(); ++i) {
      const std::u32string& text = texts[pos.nParaIndex];
      const char32_t expect = pos.nElemIndex < text.size() ? text[pos.nElemIndex] : U'\n';
      EXPECT_EQ(static_cast<int>(expect), elems[i].character) << "element " << i;
      EXPECT_TRUE(Inside(elems[i].box, box)) << "element " << i;
      if (root->GetNextFlowPosition(pos) != DKR_OK) break;
    }
    EXPECT_EQ(elems.size(), i);
    EXPECT_TRUE(Same(pos, nextFirst) || last);
    int found = -1;
    ASSERT_EQ(DKR_OK, root->GetRowIndexByPos(Centre(box), found));
    EXPECT_EQ(row, found);
  }
  int found = -1;
  EXPECT_EQ(DKR_OK, root->GetRowIndexByPos(__DK_POS{240, box.y1 + 50}, found));
  EXPECT_EQ(rows, found);
  EXPECT_EQ(DKR_INVALIDARG, root->GetRowIndexByPos(__DK_POS{0, 100}, found));
  unsigned count = 7;
  __DK_FLOWELEMINFO* elems = nullptr;
  EXPECT_EQ(DKR_INVALIDARG,
            root->GetRowElemInfo(static_cast<int>(root->GetFlowLayoutEngine()->GetRows().size()),
                                 box, first, count, elems));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(DKR_INVALIDARG, root->GetRowBounds(-1 - root->GetRenderState().firstRow, box, first));
}

// A laid-out page's rows stay readable after the rest of the book was read through a cache
// far too small to keep it: the paragraphs a layout points into stay built until the next.
TEST_F(FlowPosition, RowsOutliveReadingTheRestOfTheBook) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  root->SetCacheLimitOverride(200);
  ASSERT_GE(LayOutFirstPage(*root).nRowCount, 2u);
  __DK_BOX box;
  __DK_FLOWPOSITION first;
  const std::vector<__DK_FLOWELEMINFO> before = RowElems(*root, 1, box, first);
  ASSERT_FALSE(before.empty());
  for (unsigned p = 0; p < kParagraphs; p += 10) {
    __DK_FLOWPOSITION pos = At(p, 0);
    root->GetNextFlowPosition(pos);
  }
  const std::vector<__DK_FLOWELEMINFO> after = RowElems(*root, 1, box, first);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i].character, after[i].character);
}

TEST_F(FlowPosition, HighlightBoxesOfARangeFollowItsRows) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  LayOutFirstPage(*root);
  __DK_BOX rowBox[4];
  __DK_FLOWPOSITION rowFirst[4];
  for (int row = 0; row < 4; ++row)
    ASSERT_EQ(DKR_OK, root->GetRowBounds(row, rowBox[row], rowFirst[row]));
  const auto plus = [](__DK_FLOWPOSITION pos, uint32_t n) {
    pos.nElemIndex += n;
    return pos;
  };
  struct Case {
    const char* name;
    __DK_FLOWPOSITION start, end;
    int type;
    long code;
    unsigned minBoxes, maxBoxes;
    int firstRow, lastRow;  // the rows the boxes lie in
  };
  const Case kCases[] = {
      {"three characters inside row 1", plus(rowFirst[1], 1), plus(rowFirst[1], 4),
       DK_FLOWELEM_ALL, DKR_OK, 1, 1, 1, 1},
      {"from inside row 1 to inside row 3", plus(rowFirst[1], 1), plus(rowFirst[3], 2),
       DK_FLOWELEM_ALL, DKR_OK, 3, 3, 1, 3},
      {"characters only", plus(rowFirst[1], 1), plus(rowFirst[3], 2), DK_FLOWELEM_CHAR, DKR_OK,
       3, 3, 1, 3},
      {"no image in the range", plus(rowFirst[1], 1), plus(rowFirst[3], 2), DK_FLOWELEM_IMAGE,
       XPLR_FLOWRECTS_NONE, 0, 0, 0, 0},
      {"reversed", plus(rowFirst[3], 2), plus(rowFirst[1], 1), DK_FLOWELEM_ALL, DKR_INVALIDARG,
       0, 0, 0, 0},
      {"empty", rowFirst[2], rowFirst[2], DK_FLOWELEM_ALL, DKR_INVALIDARG, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_BOX* boxes = nullptr;
    unsigned count = 99;
    EXPECT_EQ(c.code, root->GetElemRects(c.start, c.end, c.type, boxes, count));
    if (c.code != DKR_OK) {
      EXPECT_EQ(nullptr, boxes);
      EXPECT_EQ(0u, count);
      continue;
    }
    ASSERT_NE(nullptr, boxes);
    EXPECT_GE(count, c.minBoxes);
    EXPECT_LE(count, c.maxBoxes);
    for (unsigned i = 0; i < count; ++i) {
      const int row = c.firstRow + static_cast<int>(i * (c.lastRow - c.firstRow + 1) / count);
      EXPECT_TRUE(Inside(boxes[i], rowBox[row])) << "box " << i;
    }
    // A range starting inside a row leaves out the elements before it.
    EXPECT_GT(boxes[0].x0, rowBox[c.firstRow].x0);
    root->FreeElemRects(boxes);
  }
}

// A drag from one element to another selects both and what lies between, whichever way the
// finger moved.
TEST_F(FlowPosition, ABackwardsDragSelectsWhatTheForwardOneDoes) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  LayOutFirstPage(*root);
  __DK_BOX box;
  __DK_FLOWPOSITION first, last;
  const std::vector<__DK_FLOWELEMINFO> row1 = RowElems(*root, 1, box, first);
  const std::vector<__DK_FLOWELEMINFO> row3 = RowElems(*root, 3, box, last);
  ASSERT_GT(row1.size(), 3u);
  ASSERT_GT(row3.size(), 2u);
  const __DK_POS from = Centre(row1[2].box), to = Centre(row3[1].box);
  __DK_FLOWPOSITION expectStart = first, expectEnd = last;
  expectStart.nElemIndex += 2;
  expectEnd.nElemIndex += 1;
  ASSERT_EQ(DKR_OK, root->GetNextFlowPosition(expectEnd));

  struct Case {
    const char* name;
    __DK_POS a, b;
  };
  const Case kCases[] = {{"forwards", from, to}, {"backwards", to, from}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_FLOWPOSITION start, end;
    ASSERT_EQ(DKR_OK, root->GetSelectionPosition(c.a, c.b, start, end));
    EXPECT_TRUE(Same(expectStart, start)) << start.nParaIndex << "," << start.nElemIndex;
    EXPECT_TRUE(Same(expectEnd, end)) << end.nParaIndex << "," << end.nElemIndex;
    // The selection reads back as highlight boxes over rows 1 to 3.
    __DK_BOX* boxes = nullptr;
    unsigned count = 0;
    EXPECT_EQ(DKR_OK, root->GetElemRects(start, end, boxes, count));
    EXPECT_GE(count, 3u);
    root->FreeElemRects(boxes);
  }
}

// On a vertical page the elements of a row run down the page: a tap names the character under
// it, not the one whose x happens to lie left of the tap.
TEST_F(FlowPosition, TapsOnAVerticalPageNameTheCharacterUnderThem) {
  CXPLStructureRoot* root = OpenRoot();
  ASSERT_NE(nullptr, root);
  ASSERT_NE(nullptr, root->GetStyleTableObj());
  root->GetStyleTableObj()->SetLayoutDirection(1);
  const std::vector<std::u32string> texts = ParagraphTexts();
  const __DK_FLOWRENDERRESULT page = LayOutFirstPage(*root);
  ASSERT_GE(page.nRowCount, 3u);

  struct Case {
    const char* name;
    int row;
    int elem;  // from the row's start; negative from its end
  };
  const Case kCases[] = {
      {"first character of the first row", 0, 0},
      {"third character of the first row", 0, 2},
      {"second character of the second row", 1, 1},
      {"last character of the second row", 1, -2},
      {"next to last character of the third row", 2, -3},
      {"fourth character of the third row", 2, 3},
  };
  double right = 1e9;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_BOX box;
    __DK_FLOWPOSITION first;
    const std::vector<__DK_FLOWELEMINFO> elems = RowElems(*root, c.row, box, first);
    ASSERT_GT(elems.size(), 4u);
    EXPECT_GT(box.y1 - box.y0, box.x1 - box.x0);  // a column
    if (c.elem == 0) {
      EXPECT_LT(box.x1, right + 0.5);  // columns from right to left
      right = box.x0;
    }
    const size_t index = c.elem >= 0 ? c.elem : elems.size() + c.elem;
    const __DK_FLOWELEMINFO& under = elems[index];
    __DK_FLOWPOSITION start, end;
    ASSERT_EQ(DKR_OK,
              root->GetSelectionPosition(Centre(under.box), Centre(under.box), start, end));
    __DK_FLOWPOSITION expect = first;
    for (size_t i = 0; i < index; ++i) ASSERT_EQ(DKR_OK, root->GetNextFlowPosition(expect));
    EXPECT_TRUE(Same(expect, start)) << start.nParaIndex << "," << start.nElemIndex;
    const std::u32string& text = texts[start.nParaIndex];
    const char32_t named = start.nElemIndex < text.size() ? text[start.nElemIndex] : U'\n';
    EXPECT_EQ(under.character, static_cast<int>(named));
    __DK_FLOWPOSITION after = start;
    ASSERT_EQ(DKR_OK, root->GetNextFlowPosition(after));
    EXPECT_TRUE(Same(after, end));
  }
}

}  // namespace
