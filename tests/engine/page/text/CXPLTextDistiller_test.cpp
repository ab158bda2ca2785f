// The text distiller's selection on a page of DejaVu Sans text read from a real package:
// where a drag starts (inside a run, just left of a line, far from text), stream selections
// that come out the same forwards and backwards, rectangles that take whole runs or only the
// characters they cover, and the ink test under a point.
#include "engine/base/DKGeometry.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKEngineStartHook.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/CXPLTextDistiller.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/support/testenv.h"
#include "tests/engine/page/units/unitsfixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks how two points on a page become a text selection. The fixture starts the engine with its
// hooks, opens a packaged document and takes the text distiller from its first page; the tests
// then build their points from the measured boxes of known runs, so they do not depend on fixed
// glyph widths. Those points go to the distiller's queries for location, end points, content, ink
// and direction. Runs are named by reference ID: 71 is "Hello", 72 "world", 74 reads downwards,
// and 81 lies inside the composite 76. Paths and names are widened byte by byte, which suits ASCII
// only.
std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The package is made on the first call and shared by the later tests of the process.
const std::string& Book() {
  static const std::string book = units_test::FixturePackage("hittest_fixtures.py", "distill.ktvf");
  return book;
}

// Holds copies of what the distiller returns by pointer, so two selections can be compared after
// both calls. An rc of -1 means that no call has been made.
struct Selected {
  long rc = -1;
  std::wstring text;
  std::vector<__DK_BOX> boxes;
};

// Starts and stops the engine around each test. The page is owned here, while the distiller is a
// borrowed pointer obtained from the page and must not be used once the page is gone.
class DistillerText : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static runs the hook registration once per process, although SetUp runs for each test.
    // It stands before XEK_Initialize so that the hooks are known when the engine starts.
    static bool hooks = [] {
      XEKAddStartHook(DKOutputSystemStartHook());
      XEKAddStartHook(XPLTextStartHook());
      XEKAddStartHook(XPLFontStartHook());
      return true;
    }();
    (void)hooks;
    const char* bin = getenv("QX_BINARY_DIR");
    // The environment variable wins over the folder set at build time.
    const std::string res = std::string(bin ? bin : QX_BINARY_DIR) + "/page-text-resources/";
    ASSERT_EQ(0, XEK_Initialize(W(res).c_str(), W(work_.path()).c_str()));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(W(Book()).c_str(), 0));
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    page_ = std::make_unique<CXPLPage>(doc_, 1, *doc_->GetPageLoc(1));
    // The started text layer makes the page's distiller; the page units alone see no text.
    d_ = dynamic_cast<CXPLTextDistiller*>(
        static_cast<CXPLPageDistiller*>(page_->QueryInterface(XEK_IID_IXEKPageDistiller)));
    // The dynamic_cast gives null if the page made another kind of distiller. A fatal failure in
    // SetUp skips the test body, so no test runs with a null d_.
    ASSERT_NE(nullptr, d_);
    ASSERT_NE(nullptr, page_->GetContent());
  }
  void TearDown() override {
    // The page was built over the file's document, so it goes before the file. TearDown also runs
    // after a failed SetUp, hence the check on file_; the loop then undoes the starts still
    // counted.
    page_.reset();
    if (file_) XEK_DestroyKTVFFile(file_);
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  /// The page box of characters first..last of the reference's only run.
  __DK_BOX Chars(long ref, long first, long last) {
    CXPLGraphicRef* r = page_->GetGraphicRefByID(ref);
    auto* text = r ? dynamic_cast<CXPLText*>(r->m_pUnit) : nullptr;
    // A missing reference or a unit that is not text gives a default box, which the width check in
    // WhereADragStarts would catch.
    if (!text) return __DK_BOX();
    // The boundary comes in the unit's own coordinates; the reference's matrix places it on the
    // page, where the distiller's points lie.
    return TransformBox2Bounding(r->m_matrix,
                                 text->GetTextBoundary(text->GetTextCodeByIndex(0), first, last,
                                                       true));
  }
  // Takes a length while Chars takes an inclusive last index: a length of 5 covers characters 0 to
  // 4.
  __DK_BOX Run(long ref, long length) { return Chars(ref, 0, length - 1); }
  static double MidX(const __DK_BOX& b) { return (b.x0 + b.x1) / 2; }
  static double MidY(const __DK_BOX& b) { return (b.y0 + b.y1) / 2; }

  Selected Select(__DK_POS a, __DK_POS b, int type) {
    Selected s;
    const __DK_BOX* boxes = nullptr;
    unsigned count = 0, length = 0;
    const wchar_t* text = nullptr;
    // The last argument makes the selection step into composite units.
    s.rc = d_->GetTextContentEx(a, b, type, boxes, count, text, length, true, true, true);
    if (text) s.text.assign(text, length);
    if (boxes) s.boxes.assign(boxes, boxes + count);
    return s;
  }

  qx::test::TempDir work_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
  std::unique_ptr<CXPLPage> page_;
  CXPLTextDistiller* d_ = nullptr;
};

TEST_F(DistillerText, WhereADragStarts) {
  const __DK_BOX hello = Run(71, 5);
  ASSERT_LT(hello.x0, hello.x1);
  // The average character width, used to place a point close to the line without touching it.
  const double mean = (hello.x1 - hello.x0) / 5;
  const __DK_BOX e = Chars(71, 1, 1);
  // index -1 means that no character was hit, and ref 0 that no reference is expected. type is 1
  // where the start was tied to text and 2 where it was not.
  struct Case {
    const char* name;
    __DK_POS a, b;
    bool located;
    long ref;
    long index;
    int type;
  };
  const Case kCases[] = {
      {"inside a run: the character under the point", {MidX(e), MidY(e)}, {2000, 2000}, true,
       71, 1, 1},
      {"just left of a line dragging right: rank 2, no character",
       {hello.x0 - mean / 2, MidY(hello)}, {2000, MidY(hello)}, true, 71, -1, 1},
      {"just above a line: the character under its x",
       {MidX(e), hello.y0 - (hello.y1 - hello.y0) / 4}, {2000, 2000}, true, 71, 1, 1},
      {"far from text with none towards the other end", {3000, 3000}, {3100, 3100}, false, 0,
       -1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLTextDistiller::TextCode code;
    // No case expects -2, so an expected -1 has to be written by LocateEnd itself.
    long index = -2;
    EXPECT_EQ(c.located, d_->LocateEnd(c.a, c.b, code, index, false, true));
    if (c.ref) {
      ASSERT_NE(nullptr, code.ref);
      EXPECT_EQ(c.ref, code.ref->GetID());
    }
    EXPECT_EQ(c.index, index);
    EXPECT_EQ(c.type, d_->GetSelectionType(c.a, c.b));
  }
}

TEST_F(DistillerText, StartJustLeftOfALineSelectsFromItsFirstCharacter) {
  const __DK_BOX hello = Run(71, 5);
  const double mean = (hello.x1 - hello.x0) / 5;
  const __DK_BOX r = Chars(72, 2, 2);  // the "r" of "world"
  const __DK_POS a{hello.x0 - mean / 2, MidY(hello)};
  const __DK_POS b{MidX(r), MidY(r)};
  __DK_GREFELEMPOS start, end;
  ASSERT_EQ(0, d_->GetSelectionEndpoint(a, b, start, end, true));
  EXPECT_EQ(71, start.refID);
  // For such a point LocateEnd gives index -1; the end point turns that into character 0 of the
  // first run, so the selection includes the "H".
  EXPECT_EQ(0, start.codeIndex);
  EXPECT_EQ(0, start.charIndex);
  EXPECT_EQ(72, end.refID);
  EXPECT_EQ(2, end.charIndex);
  Selected s = Select(a, b, XEK_TEXT_SELECTION_RAW);
  ASSERT_EQ(0, s.rc);
  EXPECT_EQ(0u, s.text.find(L"Hello")) << std::string(s.text.begin(), s.text.end());
  // The end character belongs to the selection: index 2 of "world" is the "r", so "wor" is in and
  // the rest of the word is not.
  EXPECT_NE(std::wstring::npos, s.text.find(L"wor"));
  EXPECT_EQ(std::wstring::npos, s.text.find(L"world"));
}

TEST_F(DistillerText, ForwardAndBackwardGiveTheSamePieces) {
  const __DK_POS before{50, 50};
  const __DK_POS after{1400, 700};
  Selected forward = Select(before, after, XEK_TEXT_SELECTION_RAW);
  // The same two points swapped. Text and boxes must come in reading order whichever end the drag
  // began at, which is why the boxes can be compared index by index.
  Selected backward = Select(after, before, XEK_TEXT_SELECTION_RAW);
  ASSERT_EQ(0, forward.rc);
  ASSERT_EQ(0, backward.rc);
  EXPECT_EQ(forward.text, backward.text);
  ASSERT_EQ(forward.boxes.size(), backward.boxes.size());
  for (size_t i = 0; i < forward.boxes.size(); ++i) {
    EXPECT_DOUBLE_EQ(forward.boxes[i].x0, backward.boxes[i].x0);
    EXPECT_DOUBLE_EQ(forward.boxes[i].y1, backward.boxes[i].y1);
  }
  // The pieces are looked up one by one, so the separators between them do not matter. "Boxed
  // text" is found because Select steps into composites.
  for (const wchar_t* piece : {L"Hello", L"world", L"Second line", L"Boxed text"})
    EXPECT_NE(std::wstring::npos, forward.text.find(piece));
  EXPECT_EQ(std::wstring::npos, forward.text.find(L"down"));
}

TEST_F(DistillerText, Rectangles) {
  const __DK_BOX hello = Run(71, 5);
  const __DK_BOX e = Chars(71, 1, 1), l = Chars(71, 3, 3);
  struct Case {
    const char* name;
    __DK_POS a, b;
    std::wstring expect;
  };
  // The first and third boxes span the same x range and differ in height. Reaching 1 beyond the
  // run above and below cuts out characters 1 to 3, with the half-covered "e" and "l" included;
  // staying within 1 of its middle line takes the whole "Hello".
  const Case kCases[] = {
      {"cutting a run takes only the covered characters", {MidX(e), hello.y0 - 1},
       {MidX(l), hello.y1 + 1}, L"ell"},
      {"drawn right to left the same", {MidX(l), hello.y1 + 1}, {MidX(e), hello.y0 - 1},
       L"ell"},
      {"wholly inside one run takes the run", {MidX(e), MidY(hello) - 1},
       {MidX(l), MidY(hello) + 1}, L"Hello"},
      {"nothing inside", {3000, 3000}, {3100, 3100}, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Selected s = Select(c.a, c.b, XEK_TEXT_SELECTION_RECT);
    // A rectangle without text still succeeds; the empty string tells the caller.
    ASSERT_EQ(0, s.rc);
    EXPECT_EQ(c.expect, s.text) << std::string(s.text.begin(), s.text.end());
    if (!c.expect.empty()) {
      ASSERT_EQ(1u, s.boxes.size());
      EXPECT_LE(hello.x0 - 0.001, s.boxes[0].x0);
    }
  }
}

TEST_F(DistillerText, TextInsideACompositeUnit) {
  CXPLGraphicRef* composite = page_->GetGraphicRefByID(76);
  ASSERT_NE(nullptr, composite);
  const __DK_POS a{50, 480}, b{1400, 600};
  // Stepping into composite units finds the text; without, the rectangle holds none.
  CXPLTextDistiller::TextCode code;
  long index = -2;
  d_->LocateEnd(a, b, code, index, false, true);
  ASSERT_NE(nullptr, code.ref);
  // The located reference is the inner one that holds the text, not the composite 76 around it.
  EXPECT_EQ(81, code.ref->GetID());
  EXPECT_EQ(100, code.box.x0);  // placed by the composite's reference
  const __DK_BOX* boxes = nullptr;
  unsigned count = 0, length = 0;
  const wchar_t* text = nullptr;
  ASSERT_EQ(0, d_->GetTextContentEx(a, b, XEK_TEXT_SELECTION_RECT, boxes, count, text, length, true,
                                    true, true));
  EXPECT_EQ(std::wstring(L"Boxed text"), std::wstring(text, length));
  // The same rectangle without stepping in: the call still succeeds, and the length drops to 0.
  ASSERT_EQ(0, d_->GetTextContentEx(a, b, XEK_TEXT_SELECTION_RECT, boxes, count, text, length, true,
                                    true, false));
  EXPECT_EQ(0u, length);
  EXPECT_TRUE(d_->CheckPointOnText(__DK_POS{code.box.x0 + 20, MidY(code.box)}));
  __DK_GREFELEMPOS start, end;
  ASSERT_EQ(0, d_->GetSelectionEndpoint(a, b, start, end, true));
  EXPECT_EQ(81, start.refID);
  EXPECT_EQ(0, start.charIndex);
}

TEST_F(DistillerText, InkAndDirection) {
  const __DK_BOX h = Chars(71, 0, 0);
  EXPECT_TRUE(d_->CheckPointOnText(__DK_POS{MidX(h), MidY(h)}));
  EXPECT_FALSE(d_->CheckPointOnText(__DK_POS{50, 50}));
  CXPLGraphicRef* down = page_->GetGraphicRefByID(74);
  ASSERT_NE(nullptr, down);
  // The reference's own boundary is used as a page box as it is, without the mapping that Chars
  // needs.
  const __DK_BOX v = *down->GetBoundary();
  const __DK_POS inside{MidX(v), MidY(v)};
  // The direction comes from the run at the start point, not from the slant of the drag: the next
  // check drags diagonally from a level run and still gets 0.
  EXPECT_EQ(90, d_->GetTextRawDirection(inside, __DK_POS{MidX(v), v.y1 + 100}));
  EXPECT_EQ(0, d_->GetTextRawDirection(__DK_POS{MidX(h), MidY(h)}, __DK_POS{2000, 2000}));
}

}  // namespace
