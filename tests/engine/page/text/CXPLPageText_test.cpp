// Page text on a real package: raw and rectangle text (rows, spaces, fake bold, hyphens, runs
// under different matrices, text inside a composite), the kept text buffer, the search with
// its boxes and context, and the empty page.
#include "engine/page/text/CXPLPageText.h"

#include "tests/engine/page/text/pagetext_fixture.h"

#include <clocale>
#include <string>

namespace {

using namespace pagetext_test;

// Covers reading a page's text as a string and searching in it. The static GetPageRawText and
// GetPageRectText fill a string and, on request, the rows of pieces it was built from;
// GetPageTextContent offers the same two selections through a pointer that the tests do not free.
// FindTextInPage returns an array of matches, which the helper Find copies into Found values for
// the tests to compare. The expected numbers rest on fixture runs whose characters advance 20
// units.
TEST(CXPLPageText, RawAndRectangleText) {
  struct Case {
    const char* name;
    unsigned page;
    bool rect;
    bool newLines;
    const wchar_t* text;
  };
  const Case kCases[] = {
      {"rows with new lines keep the hyphen", kRows, false, true,
       L"Hello world\nan inter-\nnational 2008\nwas\n"},
      {"rows joined: hyphen joins, year and word spaced", kRows, false, false,
       L"Hello world an international 2008 was"},
      {"rectangle rows", kRows, true, true, L"Hello world\nan inter-\nnational 2008\nwas\n"},
      {"stream order under matrices", kMatrices, false, true, L"second\nfirst\nturned\n"},
      {"page order under matrices", kMatrices, true, true, L"first\nturned\nsecond\n"},
      {"text inside a composite", kComposite, false, true, L"inside\n"},
      {"a composite holding itself is walked once", kSelfComposite, false, true, L"loop\n"},
      {"empty page", kEmpty, false, true, L""},
      {"empty page, rectangle", kEmpty, true, true, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = Fresh(c.page);
    // The old content has to go: the empty-page cases pass only if the call clears the string and
    // does not append to it.
    std::wstring out = L"stale";
    CTextRows rows;
    // Large enough to take in the text of the pages used, so the rectangle cases differ from the
    // raw ones by order alone.
    const __DK_BOX box{0, 0, 2100, 2970};
    const long rc = c.rect ? CXPLPageText::GetPageRectText(page.get(), out, box, c.newLines, &rows)
                           : CXPLPageText::GetPageRawText(page.get(), out, c.newLines, &rows);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(std::wstring(c.text), out);
    size_t chars = 0;
    for (const auto& row : rows)
      for (const auto& unit : row) chars += unit->GetLength();
    // The rows hold what the string holds except the line breaks. For the kRows page with new
    // lines that is 40 - 4 = 36 characters; joined it is 37, so the added spaces and the dropped
    // hyphen must show in the rows too.
    EXPECT_EQ(out.size() - std::count(out.begin(), out.end(), L'\n'), chars);
  }
}

TEST(CXPLPageText, RectangleTakesRunsItTouches) {
  auto page = Fresh(kRows);
  // "Hello" spans x 100..200; a box whose right side lies on its left edge still takes it.
  struct Case {
    const char* name;
    __DK_BOX box;
    const wchar_t* text;
  };
  // A touched run is taken whole: the first box meets only the line x = 100 and still yields five
  // letters. At 99.9 nothing is touched. The lower side at 130 keeps the second row out.
  const Case kCases[] = {
      {"touching the left edge", {0, 0, 100, 130}, L"Hello\n"},
      {"short of it", {0, 0, 99.9, 130}, L""},
      {"first row only", {0, 0, 2100, 130}, L"Hello world\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::wstring out;
    // Null for the rows asks for the text alone.
    EXPECT_EQ(0, CXPLPageText::GetPageRectText(page.get(), out, c.box, true, nullptr));
    EXPECT_EQ(std::wstring(c.text), out);
  }
}

TEST(CXPLPageText, TextContentIsKeptByThePage) {
  auto page = Fresh(kRows);
  CXPLPageText text(page.get());
  const wchar_t* buffer = nullptr;
  int length = 0;
  EXPECT_EQ(0, text.GetPageTextContent(buffer, length, false, XEK_TEXT_SELECTION_RAW));
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(std::wstring(L"Hello world an international 2008 was"), buffer);
  // The length counts the closing zero: 37 characters and 1.
  EXPECT_EQ(38, length);
  EXPECT_EQ(0, text.GetPageTextContent(buffer, length, true, XEK_TEXT_SELECTION_RECT));
  EXPECT_EQ(std::wstring(L"Hello world\nan inter-\nnational 2008\nwas\n"), buffer);
  // 3 is not a selection kind. The pointer is set to null on this failure, so the text of the
  // previous call cannot be mistaken for a result.
  EXPECT_EQ(DKR_INVALIDARG, text.GetPageTextContent(buffer, length, true, 3));
  EXPECT_EQ(nullptr, buffer);

  auto empty = Fresh(kEmpty);
  CXPLPageText none(empty.get());
  // An empty page is no error here: the caller gets a real buffer holding just the closing zero,
  // hence length 1. The list call below reports the same page with a code and a null head.
  EXPECT_EQ(0, none.GetPageTextContent(buffer, length, true, XEK_TEXT_SELECTION_RAW));
  ASSERT_NE(nullptr, buffer);
  EXPECT_EQ(L'\0', buffer[0]);
  EXPECT_EQ(1, length);
  __XEK_TEXTNODE* head = reinterpret_cast<__XEK_TEXTNODE*>(1);
  EXPECT_EQ(XPLR_PAGETEXT_NOTEXT, none.GetPageTextContentStream(head));
  EXPECT_EQ(nullptr, head);
}

// A copy of one match that does not depend on the result array. hasContext keeps "no context"
// apart from an empty one.
struct Found {
  std::vector<__DK_BOX> boxes;
  std::wstring context;
  bool hasContext = false;
  int offset = 0, length = 0;
};

// Fills the search options, runs the search and copies the matches out, so a test can search the
// same page object again and still compare earlier results. The return code is handed over only
// when rc is given.
std::vector<Found> Find(CXPLPageText& text, const wchar_t* word, bool matchCase, bool whole,
                        bool split, int context, long* rc = nullptr) {
  __XEK_SEARCHOPTION o;
  o.text = word;
  o.matchCase = matchCase;
  o.wholeWord = whole;
  o.splitWords = split;
  o.contextLength = context;
  __XEK_SEARCHRESULT* results = nullptr;
  unsigned count = 0;
  const long r = text.FindTextInPage(o, results, count);
  if (rc) *rc = r;
  std::vector<Found> out;
  for (unsigned i = 0; i < count; ++i) {
    Found f;
    f.boxes.assign(results[i].boxes, results[i].boxes + results[i].boxCount);
    f.hasContext = results[i].context != nullptr;
    // A null context must not reach the string assignment, which needs a real zero-ended text.
    if (f.hasContext) f.context = results[i].context;
    f.offset = results[i].matchOffset;
    f.length = results[i].matchLength;
    out.push_back(f);
  }
  return out;
}

TEST(CXPLPageText, Search) {
  // In these cases rc is 1 for a match, 2 for none and 4 when there is nothing to look for. A
  // context of -1 asks for none, 0 gives the match alone, and n adds up to n characters on either
  // side: 3 around "chaud" gives three before and three after.
  struct Case {
    const char* name;
    const wchar_t* word;
    bool matchCase, whole, split;
    int context;
    long rc;
    std::vector<const wchar_t*> contexts;  // one per match; null: no context
  };
  // Matches may overlap: "aa" fits "aaaa" at 0, 1 and 2, so three are expected. In the split
  // search three words yield two matches, so a word that is not found does not spoil the others.
  const Case kCases[] = {
      {"overlapping matches", L"aa", false, false, false, -1, 1, {nullptr, nullptr, nullptr}},
      {"case-blind accented", L"\u00C9T\u00C9", false, false, false, 2, 1, {L"n \u00e9t\u00e9 c"}},
      {"case kept misses", L"\u00C9T\u00C9", true, false, false, -1, 2, {}},
      {"inside a word too", L"cat", false, false, false, 0, 1, {L"cat", L"cat"}},
      {"whole word: before a full stop, not in cats", L"cat", false, true, false, 0, 1, {L"cat"}},
      {"whole word off for punctuation", L"cat.", false, true, false, 0, 1, {L"cat."}},
      {"context around a match", L"chaud", false, false, false, 3, 1, {L"t\u00e9 chaud th"}},
      {"split words, earliest first", L"was chaud aaaa", false, false, true, -1, 1,
       {nullptr, nullptr}},
      {"not there", L"dog", false, false, false, 3, 2, {}},
      {"empty text", L"", false, false, false, 3, 4, {}},
      {"only spaces split", L"   ", false, false, true, 3, 4, {}},
  };
  auto page = Fresh(kSearch);
  CXPLPageText text(page.get());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long rc = 0;
    const std::vector<Found> found =
        Find(text, c.word, c.matchCase, c.whole, c.split, c.context, &rc);
    EXPECT_EQ(c.rc, rc);
    // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(c.contexts.size(), found.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_FALSE(found[i].boxes.empty());
      if (!c.contexts[i]) {
        // Offset and length describe a place inside the context, so without one they stay 0.
        EXPECT_FALSE(found[i].hasContext);
        EXPECT_EQ(0, found[i].offset);
        EXPECT_EQ(0, found[i].length);
      } else {
        EXPECT_EQ(std::wstring(c.contexts[i]), found[i].context);
      }
    }
  }
  // Null text fails without touching the page.
  __XEK_SEARCHOPTION o;
  __XEK_SEARCHRESULT* results = nullptr;
  // A non-zero start shows that the failing call resets the count.
  unsigned count = 7;
  EXPECT_EQ(XEK_FIND_FAILED, text.FindTextInPage(o, results, count));
  EXPECT_EQ(0u, count);
}

TEST(CXPLPageText, SearchBoxesCoverTheMatchedCharacters) {
  // Runs advance 20 units a character: "aaaa" from 100, "xfo" from 100 and "oy" from 160.
  auto page = Fresh(kSearch);
  CXPLPageText text(page.get());
  const std::vector<Found> aa = Find(text, L"aa", false, false, false, 1);
  ASSERT_EQ(3u, aa.size());
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(1u, aa[i].boxes.size());
    // Match i begins at character i and is two characters wide: the second one runs from 120 to
    // 160.
    EXPECT_DOUBLE_EQ(100 + 20.0 * i, aa[i].boxes[0].x0);
    EXPECT_DOUBLE_EQ(140 + 20.0 * i, aa[i].boxes[0].x1);
    // The offset counts the context characters before the match. The first match opens the text
    // and has none, although one was asked for; the others have one.
    EXPECT_EQ(static_cast<int>(i == 0 ? 0 : 1), aa[i].offset);
    EXPECT_EQ(2, aa[i].length);
  }
  // Across two runs: one merged row box from the f of the first to the o of the second.
  const std::vector<Found> foo = Find(text, L"foo", false, false, false, -1);
  ASSERT_EQ(1u, foo.size());
  ASSERT_EQ(1u, foo[0].boxes.size());
  // The f is the second character of "xfo", so the box starts at 100 + 20; the o opens "oy" at 160
  // and ends at 180.
  EXPECT_DOUBLE_EQ(120, foo[0].boxes[0].x0);
  EXPECT_DOUBLE_EQ(180, foo[0].boxes[0].x1);
  const std::vector<Found> ctx = Find(text, L"foo", false, false, false, 0);
  ASSERT_EQ(1u, ctx.size());
  EXPECT_EQ(L"foo", ctx[0].context);
  EXPECT_EQ(0, ctx[0].offset);
  EXPECT_EQ(3, ctx[0].length);
}

TEST(CXPLPageText, SearchIsTheSameUnderTheCLocale) {
  // The name is copied at once because the next setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string old = std::setlocale(LC_ALL, nullptr);
  std::setlocale(LC_ALL, "C");
  auto page = Fresh(kSearch);
  CXPLPageText text(page.get());
  // The pattern is in capitals and the page in small letters, so a match needs case folding beyond
  // ASCII, which the C locale's own functions need not give.
  const std::vector<Found> found = Find(text, L"\u00C9T\u00C9", false, false, false, -1);
  // The locale belongs to the whole process, so it is put back as soon as the search is done.
  std::setlocale(LC_ALL, old.c_str());
  EXPECT_EQ(1u, found.size());
}

}  // namespace
