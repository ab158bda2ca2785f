// The public content enumerators and content lists over the page-text package: text units and
// their runs (end coordinates along the reading axis under a matrix), paths, images, references
// and their filters; a page's font list is the one of its own resources (XEKPageReadInterfaces).
#include "engine/page/text/CXEKEnumerators.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLGraphicRef.h"

#include "tests/engine/page/text/pagetext_fixture.h"

#include <memory>
#include <string>

namespace {

using namespace pagetext_test;

// Walks a page's text, paths, images and references through CXPLPageText, once as enumerators and
// once as linked lists of nodes. Except for the unmeasured run, which is parsed from a small
// resource, a test takes a page from Fresh, wraps it in a CXPLPageText and asks that object for an
// enumerator or a list head. An enumerator starts before its first item, so MoveNext has to come
// before Current, and a text unit hands out a second enumerator over its runs. The list calls
// write the head through a reference: 0 goes with a filled list, a code of its own and a null head
// with an empty one.
TEST(CXEKEnumerators, TextUnitsAndRuns) {
  auto page = Fresh(kRows);
  CXPLPageText text(page.get());
  // The caller owns what comes back, so a unique_ptr holds it; the run enumerators from GetTCEnum
  // are owned in the same way.
  std::unique_ptr<IXEKTextEnumerator> e(text.GetPageTextContentEnumerator());
  ASSERT_NE(nullptr, e);
  __XEK_TEXTINFO info;
  // Current answers 1 when it has filled the struct and 0 when the enumerator stands on no item.
  EXPECT_EQ(0, e->Current(info));  // before the first
  std::vector<std::wstring> texts;
  while (e->MoveNext()) {
    ASSERT_EQ(1, e->Current(info));
    EXPECT_EQ(20, info.fontSize);
    EXPECT_EQ(0, info.readDirection);
    EXPECT_EQ(1, info.matrix.a);
    std::unique_ptr<IXEKTextCodeEnumerator> codes(e->GetTCEnum());
    ASSERT_NE(nullptr, codes);
    __XEK_TEXTCODEINFO code;
    ASSERT_TRUE(codes->MoveNext());
    ASSERT_EQ(1, codes->Current(code));
    texts.push_back(code.text);
    ASSERT_NE(nullptr, code.ends);  // identity: the run's own ends, 20 apart
    // ends[0] is where the first character stops, not where it starts: a run at x 100 whose
    // characters advance 20 has its first end at 120.
    EXPECT_DOUBLE_EQ(code.x + 20, code.ends[0]);
    EXPECT_FALSE(codes->MoveNext());
  }
  EXPECT_EQ((std::vector<std::wstring>{L"Hello", L"world", L"world", L"an inter-",
                                        L"national 2008", L"was"}),
            texts);
  EXPECT_EQ(nullptr, e->GetTCEnum());  // past the end
}

TEST(CXEKEnumerators, VerticalRunEndsFollowTheReadingAxis) {
  // A run reading downwards under "2 0 0 2 100 700": its ends are y values, mapped as y.
  auto page = Fresh(kVertical);
  CXPLPageText text(page.get());
  std::unique_ptr<IXEKTextEnumerator> e(text.GetPageTextContentEnumerator());
  ASSERT_TRUE(e->MoveNext());
  std::unique_ptr<IXEKTextCodeEnumerator> codes(e->GetTCEnum());
  ASSERT_TRUE(codes->MoveNext());
  __XEK_TEXTCODEINFO code;
  ASSERT_EQ(1, codes->Current(code));
  ASSERT_NE(nullptr, code.ends);

  // Ends exist only once a run is measured, so the page is brought to that level before the
  // model's own run is read for comparison.
  page->EnsureParsedLevel(XPL_PAGE_MEASURED);
  auto walk = page->GetContent()->GetGREnumerator(XEK_UNIT_TEXT);
  ASSERT_TRUE(walk->MoveNext());
  // The cast holds because the walk was limited to text units.
  auto* unit = static_cast<CXPLText*>(walk->Current()->m_pUnit);
  const XPLTextRun* run = unit->GetTextCodeByIndex(0);
  ASSERT_EQ(3u, run->ends.size());
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // The raw ends must go through the y part of the matrix, 2 * y + 700: an end at 20 becomes
    // 740. Mapping them as x values would add 100 in place of 700.
    EXPECT_NEAR(2 * run->ends[i] + 700, code.ends[i], 1e-6);
  }
  // Increasing down the page, 40 apart (20 each, doubled).
  EXPECT_NEAR(40, code.ends[1] - code.ends[0], 1e-6);
  EXPECT_NEAR(2 * run->box.y0 + 700, code.box.y0, 1e-6);
}

TEST(CXEKEnumerators, UnmeasuredRunHasNoEnds) {
  // The unit is parsed on its own, with no page to measure it, so its run has text but no ends.
  text_test::Parsed p(text_test::Res(
      "<Text ID='5' Font='2' Size='10'><TextCode x='0' y='10'>ab</TextCode></Text>"));
  CXPLText* unit = p.Text();
  ASSERT_NE(nullptr, unit);
  __DK_MATRIX scale;
  scale.a = scale.d = 2;
  // Both roads matter: without a matrix the run's own ends would be passed on, with one a mapped
  // copy would be. Neither may produce an array here, so callers have to check ends for null.
  const __DK_MATRIX* matrices[] = {nullptr, &scale};
  for (const __DK_MATRIX* m : matrices) {
    // The enumerator takes over the single-run walk but gets the matrix as a plain pointer, so the
    // matrix has to outlive it.
    CXEKTextCodeEnumerator codes(
        std::make_unique<CXPLSingleTCEnum>(unit, unit->GetTextCodeByIndex(0)), m, 0);
    ASSERT_TRUE(codes.MoveNext());
    __XEK_TEXTCODEINFO code;
    ASSERT_EQ(1, codes.Current(code));
    EXPECT_EQ(nullptr, code.ends);
    EXPECT_EQ(std::wstring(L"ab"), code.text);
  }
}

TEST(CXEKEnumerators, PathsImagesAndReferences) {
  auto page = Fresh(kComposite);
  CXPLPageText text(page.get());
  std::unique_ptr<IXEKPathEnumerator> paths(text.GetPagePathContentEnumerator());
  ASSERT_TRUE(paths->MoveNext());
  __XEK_PATHINFO path;
  ASSERT_EQ(1, paths->Current(path));
  EXPECT_EQ(60, path.id);
  EXPECT_TRUE(path.fill);
  EXPECT_FALSE(path.stroke);
  EXPECT_EQ(10, path.matrix.a);
  ASSERT_NE(nullptr, path.ops);
  EXPECT_GT(path.opCount, 0);
  // The operations of a path belong to the filled struct until they are given back. Freeing also
  // nulls the pointer and zeroes the count, so the struct no longer looks filled.
  EXPECT_EQ(0, paths->FreePathInfo(path));
  EXPECT_EQ(nullptr, path.ops);
  EXPECT_EQ(0, path.opCount);
  EXPECT_FALSE(paths->MoveNext());

  __XEK_IMAGENODE* images = nullptr;
  // Having no image is reported by its own code, not by 0 with an empty list.
  EXPECT_EQ(XPLR_PAGETEXT_NOIMAGE, text.GetPageImageContentStream(images));
  EXPECT_EQ(nullptr, images);
  __XEK_PATHNODE* pathNodes = nullptr;
  EXPECT_EQ(0, text.GetPagePathContentStream(pathNodes));
  ASSERT_NE(nullptr, pathNodes);
  EXPECT_EQ(nullptr, pathNodes->next);

  // The enumerators are raw pointers made while the table is built, and the loop below gives them
  // back. A unit kind of 0 means no filter: the page has two references, one of them a path.
  struct Case {
    const char* name;
    IXEKGraphicRefEnumerator* e;
    int count;
  };
  const Case kCases[] = {
      {"all", text.GetPageGraphicRefEnumerator(0), 2},
      {"paths", text.GetPageGraphicRefEnumerator(XEK_UNIT_PATH), 1},
      {"annotations only", text.GetPageAnnotEnumerator(), 0},
      {"custom objects only", text.GetPageCustomObjectEnumerator(), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, c.e);
    int n = 0;
    while (c.e->MoveNext()) {
      ++n;
      EXPECT_NE(nullptr, c.e->Current());
      EXPECT_NE(nullptr, c.e->CurrentCTM());
    }
    EXPECT_EQ(c.count, n);
    // Once MoveNext has answered false there is no current reference, and Current returns null,
    // not the last one.
    EXPECT_EQ(nullptr, c.e->Current());
    CXPLPageText::FreePageGraphicRefEnumerator(c.e);
  }

  auto rows = Fresh(kRows);
  CXPLPageText rowText(rows.get());
  // The head starts as a non-null dummy so that the null check proves the call wrote it. The dummy
  // is never followed.
  __XEK_PATHNODE* none = reinterpret_cast<__XEK_PATHNODE*>(1);
  EXPECT_EQ(XPLR_PAGETEXT_NOPATH, rowText.GetPagePathContentStream(none));
  EXPECT_EQ(nullptr, none);
}

TEST(CXEKEnumerators, AnnotationAndCustomObjectFilters) {
  // Paths 60 plain, 61 with an annotation, 62 with a custom object, 63 with both.
  auto page = Fresh(kMarked);
  CXPLPageText text(page.get());
  struct Case {
    const char* name;
    bool annotations, custom;
    std::vector<long> ids;
  };
  // The two flags add up as "or": with both set, 61 and 62 pass on one mark each, 63 comes once
  // although it has both, and 60 drops out.
  const Case kCases[] = {
      {"every reference", false, false, {60, 61, 62, 63}},
      {"annotations only", true, false, {61, 63}},
      {"custom objects only", false, true, {62, 63}},
      {"either", true, true, {61, 62, 63}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* e = static_cast<CXEKGraphicRefEnumerator*>(text.GetPageGraphicRefEnumerator(0));
    ASSERT_NE(nullptr, e);
    // The flags are members of the concrete class, hence the cast above, and they are set before
    // the first MoveNext so that the whole walk is filtered.
    e->m_bAnnotationsOnly = c.annotations;
    e->m_bCustomObjectsOnly = c.custom;
    std::vector<long> ids;
    while (e->MoveNext()) ids.push_back(e->Current()->m_pUnit->GetID());
    EXPECT_EQ(c.ids, ids);
    CXPLPageText::FreePageGraphicRefEnumerator(e);
  }
}

TEST(CXEKEnumerators, TextCodeListKeepsItsOwnEnds) {
  auto page = Fresh(kRows);
  CXPLPageText text(page.get());
  __XEK_TEXTCODENODE* head = nullptr;
  ASSERT_EQ(0, text.GetPageTextCodeContentStream(head));
  int n = 0;
  // The nodes are read after the list is complete. If they shared one buffer of ends, the last run
  // would have overwritten the earlier ones and x + 20 would fail for them.
  for (const __XEK_TEXTCODENODE* node = head; node; node = node->next, ++n) {
    ASSERT_NE(nullptr, node->info.ends);
    EXPECT_DOUBLE_EQ(node->info.x + 20, node->info.ends[0]);
  }
  EXPECT_EQ(6, n);
  __XEK_TEXTNODE* texts = nullptr;
  ASSERT_EQ(0, text.GetPageTextContentStream(texts));
  ASSERT_NE(nullptr, texts);

  // The page names no resource part of its own: the font its text uses is in the document's
  // list, not the page's, and the outputs are left as they were.
  __XEK_DOCFONTINFO* fonts = nullptr;
  // Seven is a marker: the call returns 0 without writing the count or the pointer, so a caller
  // has to initialise both.
  unsigned count = 7;
  EXPECT_EQ(0, text.GetPageFontInfo(fonts, count));
  EXPECT_EQ(7u, count);
  EXPECT_EQ(nullptr, fonts);

  auto empty = Fresh(kEmpty);
  CXPLPageText none(empty.get());
  __XEK_TEXTCODENODE* codes = reinterpret_cast<__XEK_TEXTCODENODE*>(1);
  EXPECT_EQ(XPLR_PAGETEXT_NOTEXTCODE, none.GetPageTextCodeContentStream(codes));
  EXPECT_EQ(nullptr, codes);
}

}  // namespace
