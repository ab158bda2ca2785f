// Chapters of a real book over the engine's in-memory document: lazy layout states, fetches by
// number, position, link and percent with their result codes, the give-back policy and its keep
// count, pages a caller still holds across a layout release, the pages' content as the document
// holds it, and fetch cycles that leave nothing behind.
#include "engine/epub/CEPKChapter.h"

#include "engine/epub/CEKLayoutProcessor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/epub/chapter_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using chapter_test::KitTest;

// Units of a built page by type, and the URIs of the actions on them.
struct PageUnits {
  // A type that is not on the page has no entry here, so tests on const copies ask count() before
  // at(), which throws for a missing key.
  std::map<int, int> byType;
  std::vector<std::wstring> uris;
  // Holds object IDs, not looks: two units that share one draw parameter add a single entry, so
  // the size tells how many distinct parameters the page uses.
  std::set<long> drawParams;
};

// Reads a page through its content's enumerator and changes nothing. An object that is no page, or
// a page without content, gives an empty result instead of a failure. Two such results compare
// equal, so a test that compares pages needs to assert somewhere that a result is not empty.
PageUnits UnitsOf(CXPLObject* object) {
  PageUnits out;
  auto* page = dynamic_cast<CXPLPage*>(object);
  CXPLContent* content = page ? page->GetContent() : nullptr;
  if (!content) return out;
  std::unique_ptr<CXPLGREnumerator> refs = content->GetGREnumerator(0);
  // The enumerator starts before the first reference, so MoveNext() has to come before each
  // Current().
  while (refs && refs->MoveNext()) {
    CXPLGraphicRef* ref = refs->Current();
    CXPLGraphicUnit* unit = ref ? ref->m_pUnit : nullptr;
    if (!unit) continue;
    ++out.byType[unit->GetUnitType()];
    if (ref->m_pDrawParamObj) out.drawParams.insert(ref->m_pDrawParamObj->GetID());
    CXPLActions* actions = unit->GetActionsObj();
    for (unsigned i = 0; actions && i < actions->GetActionCount(); ++i) {
      IXEKAction* action = actions->GetActionByIndex(i);
      // No operation count is asked for; the loop ends at the first index that yields null.
      for (unsigned k = 0; action && action->GetActionOpByIndex(k); ++k) {
        // Operations of other kinds fail the cast and are passed over. The same URI is added once
        // for each unit that carries it, so callers who want distinct links put the list in a set.
        auto* uri = dynamic_cast<IXEKURIActionOp*>(action->GetActionOpByIndex(k));
        if (uri && uri->GetURI()) out.uris.push_back(uri->GetURI());
      }
    }
  }
  return out;
}


// One sub-path of a path unit: its points, and whether it was closed with a join.
struct SubPath {
  // Points of start and line commands in drawing order; other commands add none.
  std::vector<__DK_POS> points;
  bool closed = false;
  // Set from the close command's operand, so a sub-path can be closed and still not joined.
  bool joined = false;
};

// Replays the commands against the flat coordinate list. The list has no separators, so `at` is
// the offset of the current command's operands: a start, a line and a close read v[0] and v[1],
// then v[2] and v[3], then v[4].
std::vector<SubPath> SubPathsOf(const CXPLPath& path) {
  std::vector<SubPath> out;
  const std::vector<double>& v = path.Coordinates();
  size_t at = 0;
  for (uint8_t code : path.Commands()) {
    // A code above 9 is looked up as code 0, which keeps the index within the ten known codes.
    const size_t n = static_cast<size_t>(kXPLPathOperands[code <= 9 ? code : 0]);
    // Each start opens a new sub-path. A line or close that comes before any start finds `out`
    // empty and is dropped.
    if (code == XPL_PATH_START) out.emplace_back();
    if ((code == XPL_PATH_START || code == XPL_PATH_LINE) && !out.empty())
      out.back().points.push_back({v[at], v[at + 1]});
    if (code == XPL_PATH_CLOSE && !out.empty()) {
      out.back().closed = true;
      out.back().joined = v[at] > 0.5;
    }
    // Advances for commands that record nothing as well; without this, every later point would be
    // read from the wrong offset.
    at += n;
  }
  return out;
}

// The path units of a page stroked in a colour, with their draw parameters.
std::vector<std::pair<CXPLPath*, CXPLDrawParam*>> StrokedIn(CXPLObject* object, int r, int g,
                                                              int b) {
  // Borrowed pointers into the page's content: they are good while the page is held, so use them
  // before giving it back.
  std::vector<std::pair<CXPLPath*, CXPLDrawParam*>> out;
  auto* page = dynamic_cast<CXPLPage*>(object);
  CXPLContent* content = page ? page->GetContent() : nullptr;
  std::unique_ptr<CXPLGREnumerator> refs = content ? content->GetGREnumerator(0) : nullptr;
  while (refs && refs->MoveNext()) {
    CXPLGraphicRef* ref = refs->Current();
    auto* path = dynamic_cast<CXPLPath*>(ref->m_pUnit);
    // Filled in by GetStrokeColor and compared after that call has returned 1. Alpha takes no part
    // in the match.
    __DK_ARGBCOLOR c;
    if (path && ref->m_pDrawParamObj && ref->m_pDrawParamObj->GetStrokeColor(c, true) == 1 &&
        c.red == r && c.green == g && c.blue == b)
      out.emplace_back(path, ref->m_pDrawParamObj);
  }
  return out;
}

// Adds nothing to the fixture; it gives the tests their suite name, while OpenBook comes from
// KitTest.
class Chapter : public KitTest {};

TEST_F(Chapter, FirstFetchLaysOutAboutOnePageAndLaterOnesInBatches) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(3);
  ASSERT_NE(nullptr, chapter);
  // Getting the chapter object lays out nothing; the first page fetch starts the work.
  EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter->GetState());
  EXPECT_EQ(0, chapter->GetPageRecordCount());

  __EKPARSELAYOUTRESULT result;
  CXPLObject* first = chapter->GetPage(1, &result);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(0, result.result);
  // The total stays -1 until the layout has reached the chapter's end, even though the fetch
  // itself succeeds.
  EXPECT_EQ(-1, result.pageCount);
  EXPECT_EQ(1, result.pageNumber);
  const long firstStart = result.flowPosition.lMainIndex;
  EXPECT_EQ(EK_CHAPTER_LAYING, chapter->GetState());
  // The layout may run slightly past the page asked for, so these are bounds and not exact counts.
  EXPECT_GE(chapter->GetKnownPageCount(), 1);
  EXPECT_LE(chapter->GetKnownPageCount(), 2);
  EXPECT_LE(chapter->GetPageRecordCount(), 3);

  const long known = chapter->GetKnownPageCount();
  CXPLObject* third = chapter->GetPage(3, &result);
  ASSERT_NE(nullptr, third);
  EXPECT_NE(first, third);
  // Page 3 lies beyond what is known, which starts a batch: with 1 page known before, at least 9
  // are known after, far more than the request needed.
  EXPECT_GE(chapter->GetKnownPageCount(), known + 8);
  EXPECT_EQ(3, result.pageNumber);
  EXPECT_GT(result.flowPosition.lMainIndex, firstStart);
  EXPECT_GT(result.percent, 0);
  // The chapter has more than 20 pages, so the third one starts well inside its first half.
  EXPECT_LT(result.percent, 0.5);
  EXPECT_EQ(-1, result.pageCount);
  chapter->AutoReleasePage(first);
  chapter->AutoReleasePage(third);
}

TEST_F(Chapter, PageNumbersCountFromEitherEnd) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  struct Case {
    const char* name;
    // Positive numbers count from the front and negative ones from the back, so with five pages a
    // negative ask n means page 6 + n: -1 gives 5, -5 gives 1, and -6 gives 0, which is refused.
    long ask;
    long page;  // 0: no page
    long code;
  };
  // Chapter four has five pages; -1 runs the layout to the end first.
  const Case kCases[] = {
      {"last", -1, 5, 0},
      {"first from the end", -5, 1, 0},
      {"before the first", -6, 0, EKR_CHAPTER_FROMEND},
      {"zero", 0, 0, EKR_CHAPTER_PAGEZERO},
      {"past the last", 6, 0, EKR_CHAPTER_PAGERANGE},
      {"third", 3, 3, 0},
  };
  CEPKChapter* chapter = book->GetChapter(4);
  ASSERT_NE(nullptr, chapter);
  // All rows run on the same chapter, so their order matters: the -1 row comes first and completes
  // the layout, and the rows after it can then expect a known total.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __EKPARSELAYOUTRESULT result;
    CXPLObject* page = chapter->GetPage(c.ask, &result);
    EXPECT_EQ(c.code, result.result);
    // The total is reported for refused requests too, so a caller can correct its page number from
    // the result.
    EXPECT_EQ(5, result.pageCount);
    if (c.page == 0) {
      EXPECT_EQ(nullptr, page);
      continue;
    }
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(c.page, result.pageNumber);
    // The record keeps the very object that was handed out, not a copy of it.
    EXPECT_EQ(page, chapter->GetPageRecord(c.page)->page);
    chapter->AutoReleasePage(page);
  }
}

TEST_F(Chapter, CountingFromTheEndNeedsTheEnd) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(3);
  __EKPARSELAYOUTRESULT result;
  CXPLObject* last = chapter->GetPage(-1, &result);
  ASSERT_NE(nullptr, last);
  // Counting from the end cannot be answered from a partial layout, so this one fetch takes the
  // chapter all the way to laid out.
  EXPECT_EQ(EK_CHAPTER_LAIDOUT, chapter->GetState());
  EXPECT_GT(result.pageCount, 20);
  EXPECT_EQ(result.pageCount, result.pageNumber);
  long counted = 0;
  // Counting does a layout of its own and drops it afterwards, which is why the state falls back
  // to not laid. Page `last` is held throughout and has to survive that.
  EXPECT_EQ(0, chapter->ParseAndPaginate(counted));
  EXPECT_EQ(result.pageCount, counted);
  EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter->GetState());
  chapter->AutoReleasePage(last);
  // With the held page returned, no page built before the count is left over.
  EXPECT_EQ(0, chapter->GetLivePageCount());
}

TEST_F(Chapter, AChapterParsedAheadCountsTheSamePages) {
  CEPKBook* fresh = OpenBook();
  ASSERT_NE(nullptr, fresh);
  // Chapters are numbered from 1 and this list from 0, so chapter 1's count is at index 0. It
  // holds plain numbers, and the first book is not used once it is filled.
  std::vector<long> want;
  for (long n = 1; n <= fresh->GetChapterCount(); ++n) {
    long counted = -1;
    ASSERT_EQ(0, fresh->GetChapter(n)->ParseAndPaginate(counted));
    want.push_back(counted);
  }
  CEPKBook* ahead = OpenBook();
  ASSERT_NE(nullptr, ahead);
  ASSERT_EQ(static_cast<long>(want.size()), ahead->GetChapterCount());
  for (long n = 1; n <= ahead->GetChapterCount(); ++n) {
    SCOPED_TRACE(n);
    CEPKChapter* chapter = ahead->GetChapter(n);
    // Parsing and layout are separate steps: this does the first alone, and the count below must
    // come out as it did when one call did both.
    EXPECT_EQ(0, chapter->ParseContent());
    // Parsed, nothing laid out; parsing again leaves the content as it is.
    EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter->GetState());
    EXPECT_EQ(0, chapter->ParseContent());
    long counted = -1;
    ASSERT_EQ(0, chapter->ParseAndPaginate(counted));
    EXPECT_EQ(want[static_cast<size_t>(n - 1)], counted);
    // The first page the reader asks for comes from the content parsed ahead.
    __EKPARSELAYOUTRESULT result;
    CXPLObject* first = chapter->GetPage(1, &result);
    EXPECT_NE(nullptr, first);
    if (first) chapter->AutoReleasePage(first);
  }
}

TEST_F(Chapter, LinksLeadToTheirTargets) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  long last = 0;
  // The table below needs the number of the last page. Counting also leaves the chapter not laid
  // out, so the link fetches start from nothing and have to lay out as far as their targets.
  ASSERT_EQ(0, book->GetChapter(3)->ParseAndPaginate(last));
  ASSERT_GT(last, 20);
  struct Case {
    const char* name;
    long chapter;
    const wchar_t* link;
    long code;
    // Equal bounds demand one exact page. The anchor in the middle accepts 2 to last - 1, that is,
    // any page except the first and the last.
    long firstPage, lastPage;  // the page expected, as a range
  };
  const Case kCases[] = {
      {"another chapter", 5, L"ePub2KTVF://4#x", EKR_CHAPTER_OTHERCHAPTER, 0, 0},
      {"chapter start", 3, L"ePub2KTVF://3", 0, 1, 1},
      {"anchor in the middle", 3, L"ePub2KTVF://3#mid", 0, 2, last - 1},
      {"unknown anchor", 3, L"ePub2KTVF://3#nowhere", 0, 1, 1},
      {"bare anchor", 3, L"#end", 0, last, last},
      {"anchor word", 3, L"end", 0, last, last},
      {"no link", 3, nullptr, 0, 1, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CEPKChapter* chapter = book->GetChapter(c.chapter);
    __EKPARSELAYOUTRESULT result;
    // The link's type selects the overload, so a null here is still a link request and leads to
    // page 1. An unknown anchor also falls back to page 1 with code 0, while a link to a different
    // chapter is refused with no page.
    CXPLObject* page = chapter->GetPage(c.link, &result);
    EXPECT_EQ(c.code, result.result);
    if (c.code != 0) {
      EXPECT_EQ(nullptr, page);
      continue;
    }
    ASSERT_NE(nullptr, page);
    EXPECT_GE(result.pageNumber, c.firstPage);
    EXPECT_LE(result.pageNumber, c.lastPage);
    chapter->AutoReleasePage(page);
  }
  __EKPARSEFLOWPOSINFO info;
  // Resolves a link to a position and a share of the chapter without handing out a page, so there
  // is nothing to give back.
  EXPECT_EQ(0, book->GetChapter(3)->GetFlowPosInfo(L"ePub2KTVF://3#mid", info));
  EXPECT_GT(info.flowPosition.lMainIndex, 0);
  EXPECT_NEAR(0.5, info.percent, 0.1);
  // A link to another chapter is refused with the same code that the page fetch gives.
  EXPECT_EQ(EKR_CHAPTER_OTHERCHAPTER, book->GetChapter(3)->GetFlowPosInfo(L"ePub2KTVF://2", info));
}

TEST_F(Chapter, PositionsAndPercentsFindTheirPages) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(3);
  __EKPARSELAYOUTRESULT atPercent;
  // The percent is a fraction from 0 to 1. The result reports where the found page lies, not the
  // value asked for: with more than 20 pages, a page spans less than 0.05 on average, hence the
  // tolerance below.
  CXPLObject* middle = chapter->GetPageByPercent(0.5, &atPercent);
  ASSERT_NE(nullptr, middle);
  EXPECT_EQ(0, atPercent.result);
  EXPECT_GT(atPercent.pageNumber, 5);
  EXPECT_NEAR(0.5, atPercent.percent, 0.05);

  // The start of a page leads back to that page.
  __EKPARSELAYOUTRESULT byNumber;
  CXPLObject* seventh = chapter->GetPage(7, &byNumber);
  ASSERT_NE(nullptr, seventh);
  __EKPARSELAYOUTRESULT byPosition;
  // Page 7 is still held, so the lookup by position has to return the same object and not build a
  // second one.
  EXPECT_EQ(seventh, chapter->GetPage(byNumber.flowPosition, &byPosition));
  EXPECT_EQ(7, byPosition.pageNumber);

  // An index far beyond the chapter's content: the layout runs out before reaching it, and the
  // fetch fails instead of settling for the last page.
  __EKFLOWPOSITION beyond;
  beyond.lMainIndex = 1000000;
  EXPECT_EQ(nullptr, chapter->GetPage(beyond, &byPosition));
  EXPECT_EQ(EKR_CHAPTER_NOPOSITION, byPosition.result);
  chapter->AutoReleasePage(middle);
  chapter->AutoReleasePage(seventh);
}

TEST_F(Chapter, GivenBackPagesWaitForTheKeepCount) {
  CEPKBook* book = OpenBook(3);
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(3);
  // Looks at the record's page pointer. The record outlives the page object, so false means that
  // the page was deleted while its place in the layout is still known.
  auto alive = [&](long n) { return chapter->GetPageRecord(n)->page != nullptr; };

  // The result argument may be null when the caller wants just the page.
  CXPLObject* second = chapter->GetPage(2, nullptr);
  ASSERT_NE(nullptr, second);
  chapter->AutoReleasePage(second);
  EXPECT_TRUE(alive(2));
  // Held until the end of the test, so page 3 has to stay built however many fetches follow.
  CXPLObject* p3 = chapter->GetPage(3, nullptr);
  CXPLObject* p4 = chapter->GetPage(4, nullptr);
  chapter->AutoReleasePage(p4);  // two fetches since page 2 came back: it stays
  EXPECT_TRUE(alive(2));
  CXPLObject* p5 = chapter->GetPage(5, nullptr);
  chapter->AutoReleasePage(p5);  // the third: page 2 goes
  EXPECT_FALSE(alive(2));
  EXPECT_TRUE(alive(3));
  // Page 4 came back just one fetch ago, so the keep count of 3 still covers it.
  EXPECT_TRUE(alive(4));

  // Fetched again, page 2 is built anew from its records, with the same content.
  const PageUnits before = UnitsOf(p3);
  CXPLObject* again = chapter->GetPage(2, nullptr);
  ASSERT_NE(nullptr, again);
  // The record points to a page again: building it anew reuses the old record and needs no new
  // layout of the chapter.
  EXPECT_TRUE(alive(2));
  EXPECT_FALSE(UnitsOf(again).byType.empty());
  EXPECT_EQ(before.byType, UnitsOf(p3).byType);  // page 3, held, untouched
  chapter->AutoReleasePage(again);
  chapter->AutoReleasePage(p3);
}

TEST_F(Chapter, KeepCountZeroDeletesAtOnce) {
  CEPKBook* book = OpenBook(0);
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(3);
  CXPLDocument* doc = book->GetDocument();
  CXPLObject* page = chapter->GetPage(2, nullptr);
  ASSERT_NE(nullptr, page);
  // The layout had to pass page 1 to get here, yet the document holds one page: laying out makes
  // records, and a page object is built when it is fetched.
  EXPECT_EQ(1u, doc->GetPageCount());
  chapter->AutoReleasePage(page);
  // The record stays in place with a null page, ready for the page to be built again.
  EXPECT_EQ(nullptr, chapter->GetPageRecord(2)->page);
  EXPECT_EQ(0u, doc->GetPageCount());
  EXPECT_EQ(0, chapter->GetLivePageCount());
  // The pointer dangles by now, so the call must recognise the page by its address and may not
  // read through it.
  chapter->AutoReleasePage(page);  // no longer the chapter's: ignored
  chapter->AutoReleasePage(nullptr);
}

// Clearing the layout while a page is held leaves that page valid until it is given back; the
// sanitizer build catches any use of a freed page.
TEST_F(Chapter, ClearLeavesAHeldPageUntilItComesBack) {
  struct Case {
    const char* name;
    // Clears through the book instead of the chapter; keepParse is passed on in both cases.
    bool wholeBook;
    bool keepParse;
  };
  const Case kCases[] = {
      {"chapter clear", false, false},
      {"chapter clear keeping the parse", false, true},
      {"all chapters", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row opens a book of its own, so no row starts from pages or records left by the one
    // before.
    CEPKBook* book = OpenBook(3);
    ASSERT_NE(nullptr, book);
    CEPKChapter* chapter = book->GetChapter(3);
    CXPLObject* idle = chapter->GetPage(1, nullptr);
    CXPLObject* held = chapter->GetPage(3, nullptr);
    ASSERT_NE(nullptr, held);
    // Given back before the clear, unlike `held`. The keep count would have let it stay, but the
    // clear does not wait for that.
    chapter->AutoReleasePage(idle);
    const PageUnits before = UnitsOf(held);
    ASSERT_FALSE(before.byType.empty());
    if (c.wholeBook) {
      EXPECT_EQ(0, book->ClearAllChapters(c.keepParse));
    } else {
      chapter->Clear(c.keepParse);
    }
    EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter->GetState());
    EXPECT_EQ(0, chapter->GetPageRecordCount());
    // The held page has lost its record and is now kept as an orphan until its holder returns it.
    // The idle page went with the layout, so both this count and the document's are 1, not 2.
    EXPECT_EQ(1, chapter->GetOrphanPageCount());
    EXPECT_EQ(1u, book->GetDocument()->GetPageCount());
    // Still a whole page: its content reads as before.
    EXPECT_EQ(before.byType, UnitsOf(held).byType);

    // The chapter lays out again beside it.
    CXPLObject* fresh = chapter->GetPage(3, nullptr);
    ASSERT_NE(nullptr, fresh);
    // Two objects for page 3 exist side by side here, the old layout's and the new one's.
    EXPECT_NE(held, fresh);
    // An orphan is deleted as soon as it comes back, even with a keep count of 3, since no record
    // could lead to it again. The chapter has to tell it from the new page 3 by its address.
    chapter->AutoReleasePage(held);
    EXPECT_EQ(0, chapter->GetOrphanPageCount());
    EXPECT_EQ(1, chapter->GetLivePageCount());
    chapter->AutoReleasePage(fresh);
  }
}

TEST_F(Chapter, FetchCyclesLeaveNothingBehind) {
  CEPKBook* book = OpenBook(3);
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(3);
  CXPLDocument* doc = book->GetDocument();
  CXPLParserContext* context = doc->GetParserContext();
  ASSERT_NE(nullptr, context);
  // Baseline taken after the first round, when the fetches have made whatever entries they need;
  // any later difference means that a fetch or a clear left something behind or took too much
  // away.
  size_t firstRoundLocs = 0;
  for (int round = 0; round < 6; ++round) {
    for (long n = 1; n <= 12; ++n) {
      CXPLObject* page = chapter->GetPage(n, nullptr);
      ASSERT_NE(nullptr, page);
      chapter->AutoReleasePage(page);
      // The pages given back within the keep count, and no more, stay built.
      EXPECT_LE(chapter->GetLivePageCount(), 4);
      EXPECT_LE(doc->GetPageCount(), 4u);
    }
    if (round == 0) firstRoundLocs = context->ChangedLocs().size();
    EXPECT_EQ(firstRoundLocs, context->ChangedLocs().size()) << "round " << round;
    // Clears after rounds 1, 3 and 5, keeping the parse after round 3. Round 2 thus starts from
    // nothing and round 4 from the kept parse, while rounds 1, 3 and 5 go over a layout that
    // already exists.
    if (round % 2 == 1) chapter->Clear(round == 3);
  }
  // Round 5 ended with the same call, so this also shows that an already cleared chapter can be
  // cleared again.
  chapter->Clear(false);
  EXPECT_EQ(0, chapter->GetLivePageCount());
  EXPECT_EQ(0u, doc->GetPageCount());
}

TEST_F(Chapter, PagesHoldTextImagesDrawingsAndLinks) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  CXPLObject* links = book->GetChapter(1)->GetPage(1, nullptr);
  ASSERT_NE(nullptr, links);
  const PageUnits linkUnits = UnitsOf(links);
  // One link can cover several units and so be listed several times; as a set, each URI counts
  // once.
  const std::set<std::wstring> uris(linkUnits.uris.begin(), linkUnits.uris.end());
  // Links within the book arrive as a chapter number and an anchor in the engine's own scheme,
  // while the web address further down is kept as written.
  EXPECT_EQ(1u, uris.count(L"ePub2KTVF://1#end"));
  EXPECT_EQ(1u, uris.count(L"ePub2KTVF://3#mid"));
  EXPECT_EQ(1u, uris.count(L"http://example.org/"));
  // The body's colour fills the page beneath the text.
  EXPECT_GE(linkUnits.byType.count(XEK_UNIT_PATH), 1u);

  CXPLObject* mixed = book->GetChapter(2)->GetPage(1, nullptr);
  ASSERT_NE(nullptr, mixed);
  const PageUnits units = UnitsOf(mixed);
  EXPECT_GT(units.byType.count(XEK_UNIT_TEXT) ? units.byType.at(XEK_UNIT_TEXT) : 0, 10);
  EXPECT_EQ(1, units.byType.count(XEK_UNIT_IMAGE) ? units.byType.at(XEK_UNIT_IMAGE) : 0);
  // Two shapes of the drawing, the box border, the table's borders.
  EXPECT_GE(units.byType.count(XEK_UNIT_PATH) ? units.byType.at(XEK_UNIT_PATH) : 0, 4);

  __DK_BOX box;
  ASSERT_EQ(0, dynamic_cast<CXPLPage*>(mixed)->GetPageBox(0, box));
  const double unit = book->GetXEKPageUnit();
  // The page is 600 by 800 pixels. Multiplying by kPx and dividing by the page unit turns pixels
  // into document units, and half a unit is allowed for rounding.
  EXPECT_NEAR(600 * chapter_test::kPx / unit, box.x1 - box.x0, 0.5);
  EXPECT_NEAR(800 * chapter_test::kPx / unit, box.y1 - box.y0, 0.5);
  book->GetChapter(1)->AutoReleasePage(links);
  book->GetChapter(2)->AutoReleasePage(mixed);
}

TEST_F(Chapter, BordersDrawAsTheirLooksAsk) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(5);
  CXPLObject* page = chapter->GetPage(1, nullptr);
  ASSERT_NE(nullptr, page);
  const double px = chapter_test::kPx / book->GetXEKPageUnit();  // document units per pixel

  // Double, 3 px: two closed outlines of 1 px, one pixel outside and one inside the box line.
  auto dbl = StrokedIn(page, 0, 0, 0x80);
  // Both outlines of the double border belong to a single path unit, so one match with two
  // sub-paths is expected, not two matches.
  ASSERT_EQ(1u, dbl.size());
  // Each outline is stroked with a third of the border's 3 px, the middle third being the gap.
  EXPECT_NEAR(px, dbl[0].second->GetLineWidth(true), 1e-6);
  std::vector<SubPath> outlines = SubPathsOf(*dbl[0].first);
  ASSERT_EQ(2u, outlines.size());
  double left[2];
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(outlines[i].closed);
    EXPECT_TRUE(outlines[i].joined);
    // A start and four lines for each outline.
    ASSERT_EQ(5u, outlines[i].points.size());
    left[i] = outlines[i].points[0].x;
    // Takes the leftmost point, so the test does not depend on the corner where the outline
    // begins.
    for (const __DK_POS& p : outlines[i].points) left[i] = std::min(left[i], p.x);
  }
  // A 3 px border reaches from -1.5 to 1.5 around its line; the centres of its outer thirds lie at
  // -1 and 1, which is 2 px apart. The absolute value leaves open which outline is drawn first.
  EXPECT_NEAR(2 * px, std::fabs(left[0] - left[1]), 1e-3);

  // Lines above and below only: two open sub-paths.
  auto lines = StrokedIn(page, 0, 0x80, 0x80);
  ASSERT_EQ(1u, lines.size());
  EXPECT_NEAR(2 * px, lines[0].second->GetLineWidth(true), 1e-6);
  outlines = SubPathsOf(*lines[0].first);
  ASSERT_EQ(2u, outlines.size());
  for (const SubPath& sub : outlines) {
    // Tests joined and not closed, because a close command whose operand is not above 0.5 still
    // leaves the ends unconnected.
    EXPECT_FALSE(sub.joined);
    ASSERT_EQ(2u, sub.points.size());
    EXPECT_DOUBLE_EQ(sub.points[0].y, sub.points[1].y);  // horizontal
  }
  chapter->AutoReleasePage(page);
}

TEST_F(Chapter, CustomTextColourOverridesAndDropsBackgrounds) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  // Alpha comes first, then red, green and blue, so the 200 below is the red part.
  const __DK_ARGBCOLOR red{255, 200, 0, 0};
  // Set before the first fetch, so the page is built with the override already in place.
  ASSERT_EQ(0, book->UseCustomFrontColor(&red));
  CEPKChapter* chapter = book->GetChapter(1);
  CXPLObject* page = chapter->GetPage(1, nullptr);
  ASSERT_NE(nullptr, page);
  auto* content = dynamic_cast<CXPLPage*>(page)->GetContent();
  std::unique_ptr<CXPLGREnumerator> refs = content->GetGREnumerator(0);
  int texts = 0, fills = 0;
  while (refs->MoveNext()) {
    CXPLGraphicRef* ref = refs->Current();
    __DK_ARGBCOLOR c;
    if (ref->m_pUnit->GetUnitType() == XEK_UNIT_TEXT) {
      ++texts;
      ASSERT_NE(nullptr, ref->m_pDrawParamObj);
      ASSERT_EQ(1, ref->m_pDrawParamObj->GetFillColor(c, true));
      EXPECT_EQ(200, c.red);  // links too
      EXPECT_EQ(0, c.blue);
    } else if (auto* path = dynamic_cast<CXPLPath*>(ref->m_pUnit)) {
      // Adds up the fill settings of all paths, so a sum of 0 means that none is filled. Stroked
      // paths such as borders may still be there.
      fills += path->GetFill();
    }
  }
  // Guards against a loop that met no text, in which case the colour checks above would have
  // passed without testing anything.
  EXPECT_GT(texts, 4);
  EXPECT_EQ(0, fills);  // the body's colour is not drawn
  chapter->AutoReleasePage(page);
}

TEST_F(Chapter, TextColoursShareDrawParameters) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(3);
  CXPLObject* one = chapter->GetPage(1, nullptr);
  CXPLObject* two = chapter->GetPage(2, nullptr);
  const PageUnits a = UnitsOf(one), b = UnitsOf(two);
  // Covers every unit on the page, so this relies on chapter 3 opening with nothing but text of
  // one colour.
  ASSERT_EQ(1u, a.drawParams.size());
  // The sets hold object IDs, so equality means that both pages use the same object, not two that
  // look alike.
  EXPECT_EQ(a.drawParams, b.drawParams);  // one draw parameter for the one text colour
  chapter->AutoReleasePage(one);
  chapter->AutoReleasePage(two);
}

TEST_F(Chapter, RecordsRefuseWhatFitsNoPage) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  CEPKChapter* chapter = book->GetChapter(2);
  // Pages count from 1, so 0 is refused and makes no record.
  EXPECT_EQ(0, chapter->AddToPage(0));
  // Records have no gaps: asking for page 3 of an empty chapter makes records 1, 2 and 3.
  EXPECT_EQ(1, chapter->AddToPage(3));
  EXPECT_EQ(3, chapter->GetPageRecordCount());
  EXPECT_EQ(1, chapter->AddToPage(2));  // already there
  EXPECT_EQ(3, chapter->GetPageRecordCount());
  // Builds a new node for every call, because the chapter takes over the one it is handed, whether
  // it files it or refuses it.
  auto node = [] {
    EKDataNodePtr n(new __EKDATANODE());
    n->kind = 1;
    n->data = new __EKIMAGENODEDATA();
    return n;
  };
  // Filing a node does not extend the records as AddToPage does, so page 4 is refused while just
  // three exist.
  EXPECT_EQ(0, chapter->AddNodeToPage(4, node()));  // freed, not kept
  EXPECT_EQ(0, chapter->AddNodeToPage(0, node()));
  EXPECT_EQ(0, chapter->AddNodeToPage(2, nullptr));
  EXPECT_EQ(1, chapter->AddNodeToPage(2, node()));
  // Lives on the test's stack; the clear at the end drops the record filed for it while it still
  // exists.
  __EKGRAPHCONTENT graph;
  const __DK_MATRIX m{1, 0, 0, 1, 0, 0};
  EXPECT_EQ(0, chapter->AddGraphToPage(3, nullptr, m));
  EXPECT_EQ(0, chapter->AddGraphToPage(9, &graph, m));
  EXPECT_EQ(1, chapter->AddGraphToPage(3, &graph, m));
  // One entry on each page shows that the refused calls left nothing behind on a neighbouring
  // page.
  EXPECT_EQ(1u, chapter->GetPageRecord(2)->content.size());
  EXPECT_EQ(1u, chapter->GetPageRecord(3)->content.size());
  // Records made outside a layout go with the next release.
  chapter->Clear(true);
  EXPECT_EQ(0, chapter->GetPageRecordCount());
}

TEST_F(Chapter, ChapterInfoGivesSizesAndShares) {
  CEPKBook* book = OpenBook();
  ASSERT_NE(nullptr, book);
  double sum = 0;
  long largest = 0, which = 0;
  for (long n = 1; n <= book->GetChapterCount(); ++n) {
    __EKCHAPTERINFO info;
    ASSERT_EQ(0, book->GetChapter(n)->GetChapterInfo(info));
    EXPECT_GT(info.fileSize, 0);
    sum += info.sizeRatio;
    // A strict comparison, so the first chapter would win among equal sizes.
    if (info.fileSize > largest) {
      largest = info.fileSize;
      which = n;
    }
  }
  // Each ratio is the chapter's share of the whole book, so together they make 1 apart from
  // rounding.
  EXPECT_NEAR(1.0, sum, 1e-9);
  EXPECT_EQ(3, which);  // the long chapter
}

}  // namespace
