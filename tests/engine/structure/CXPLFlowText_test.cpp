// The flow's text and search over generated books (flow_text_books.py, and the model
// fixture's flow.ktvf for its mixed Latin and CJK words): whole-book text against the
// generator's, ranges ending where no offset can say so, the search table with its element
// mapping and snippets, the page search agreeing with the flow search, the search under any
// process locale, and the section list and page-id walks.
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/structure/CParagraphMRUList.h"
#include "engine/structure/CXPLDispPiece.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLFlowText.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/model/ktvf_testutil.h"
#include "tests/engine/page/text/text_fixture.h"
#include "tests/engine/structure/flow_books.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// As the end of a range this means up to the end of the book, without the caller knowing how many
// paragraphs there are.
constexpr uint32_t kEnd = 0xFFFFFFFFu;

const std::string& TextBooks() {
  static qx::test::TempDir* dir = [] {
    auto* made = new qx::test::TempDir();
    std::string out;
    const int rc =
        qx::test::RunCommand("python3 -B " + qx::test::SourceDir() +
                                 "/tests/engine/structure/flow_text_books.py " + made->path(),
                             &out);
    EXPECT_EQ(0, rc) << out;
    return made;
  }();
  return dir->path();
}

// Takes each wide character as a whole code point, so it expects a 32-bit wchar_t and joins no
// surrogate pairs. U+00E9, for example, becomes 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
std::string Utf8(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) {
    const unsigned u = static_cast<unsigned>(c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

class FlowText : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    XEKAddStartHook(XPLStructureStartHook());
    text_test::StartEngine();
  }
  void TearDown() override { Close(); }
  // The document pointer is cleared along with the file, so neither outlives the book. Calling
  // this again with nothing open does nothing.
  void Close() {
    if (file_) XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
    doc_ = nullptr;
  }
  CXPLStructureRoot* Open(const std::string& path) {
    // The earlier book is closed first, so a test may open several in a row without cleaning up
    // between them. Roots and providers obtained from the earlier one must no longer be used.
    Close();
    IXEKKTVFFile* file = nullptr;
    EXPECT_EQ(0, XEK_CreateKTVFFile(file));
    EXPECT_EQ(0, file->Open(ktvf_test::W(path).c_str(), 0)) << path;
    file_ = static_cast<CXPLKTVFFile*>(file);
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    return doc_ ? static_cast<CXPLStructureRoot*>(doc_->GetStructureDoc()) : nullptr;
  }
  CXPLStructureRoot* OpenText() { return Open(TextBooks() + "/text.ktvf"); }

  /// The text between two positions; "<rc>" when the call fails.
  static std::wstring Text(CXPLStructureRoot* root, __DK_FLOWPOSITION from,
                           __DK_FLOWPOSITION to) {
    const wchar_t* text = nullptr;
    unsigned length = 0;
    const long rc = root->GetTextContent(from, to, text, length);
    if (rc != 0) {
      // A failed call must leave a null text and a zero length, so there is nothing to free on
      // this path.
      EXPECT_EQ(nullptr, text);
      EXPECT_EQ(0u, length);
      return L"<" + std::to_wstring(rc) + L">";
    }
    // The text is copied before it is given back to the root. The length does not count the
    // closing zero, which the next check looks for just behind the last character.
    std::wstring out(text, length);
    EXPECT_EQ(L'\0', text[length]);
    root->FreeTextContent(text);
    return out;
  }

  /// Pieces of a paragraph as "t:text" and "p" (picture) and "n" (new line).
  static std::string Pieces(CXPLStructureRoot* root, unsigned para) {
    CXPLPageProvider pages(root->GetDocument());
    EXPECT_EQ(0, root->GetParagraphSource()->ParseToParagraph(para, &pages));
    IXPLParagraph* p = root->GetFullParsedParagraph(&pages, para);
    std::vector<CXPLDispPiece*> list(*p->GetDispPieceList());
    CXPLStructureRoot::BreakDownDispPiece(list);
    std::string out;
    for (CXPLDispPiece* piece : list) {
      if (!out.empty()) out += " ";
      if (piece->GetType() == XPL_DISPPIECE_TEXT)
        out += "t:" + Utf8(static_cast<CXPLDispTextPiece*>(piece)->GetText().GetBuffer());
      else
        out += std::to_string(piece->GetType());
    }
    return out;
  }

  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

/// long.txt: the long book's paragraphs as the generator wrote them (Latin letters only), each
/// ended by the line feed that closes a paragraph.
std::wstring GeneratorText() {
  std::ifstream in(TextBooks() + "/long.txt", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string raw = bytes.str();
  // Each byte becomes one wide character, which holds because the text has Latin letters without
  // accents. A letter of two UTF-8 bytes would come out as two characters and upset the length
  // comparison.
  return std::wstring(raw.begin(), raw.end());
}

// A whole book of some 280,000 elements in one range, with a cache far smaller than the range
// so the paragraphs read first are evicted while the walk goes on.
TEST_F(FlowText, WholeBookEqualsTheGeneratorsText) {
  const std::wstring expected = GeneratorText();
  ASSERT_GT(expected.size(), 200000u);
  CXPLStructureRoot* root = Open(TextBooks() + "/long.ktvf");
  ASSERT_NE(nullptr, root);
  root->SetCacheLimitOverride(2000);
  const std::wstring text = Text(root, {0, 0}, {kEnd, kEnd});
  ASSERT_EQ(expected.size(), text.size());
  // The sizes are compared first, and the texts with EXPECT_TRUE, so that a failure does not print
  // two texts of this length.
  EXPECT_TRUE(expected == text);
  // The cache may overshoot its limit of 2000, but it must not grow with the range read.
  EXPECT_LT(root->GetParagraphCache().Total(), 4000u);
  // A range ending inside a later paragraph stops at that element.
  const size_t firstLine = expected.find(L'\n') + 1;
  EXPECT_EQ(expected.substr(0, firstLine + 2), Text(root, {0, 0}, {1, 2}));
}

TEST_F(FlowText, TextBetweenPositions) {
  CXPLStructureRoot* root = OpenText();
  ASSERT_NE(nullptr, root);
  struct Case {
    const char* name;
    __DK_FLOWPOSITION from, to;
    std::wstring expect;
  };
  // The end is exclusive: elements 6 to 9 of "alpha beta gamma" are "beta", and element 16 is the
  // line feed. A range ending at element 0 of a paragraph takes in the line feed of the paragraph
  // before. Code 1 stands for a range without text, and code 5 for a start that is not before the
  // end.
  const Case kCases[] = {
      {"ending at element 0 of the next paragraph", {0, 0}, {1, 0}, L"alpha beta gamma\n"},
      {"inside one piece", {0, 6}, {0, 10}, L"beta"},
      {"across two pieces", {3, 6}, {3, 11}, L"world"},
      {"starting mid-piece, ending at element 0", {8, 3}, {9, 0}, L"\u00e9t\u00e9 chaud\n"},
      {"ending inside an empty paragraph", {8, 0}, {9, 5}, L"un \u00e9t\u00e9 chaud\n"},
      {"ending after an empty paragraph", {8, 0}, {10, 0}, L"un \u00e9t\u00e9 chaud\n"},
      {"ending at element 0 after a one-element range", {0, 16}, {1, 0}, L"\n"},
      {"pictures give the text inside them (none)", {6, 0}, {6, 8}, L"my cat"},
      {"ending past the document", {10, 0}, {kEnd, kEnd}, L"tail end\n"},
      {"only an empty paragraph", {9, 0}, {10, 0}, L"<1>"},
      {"start equal to end", {1, 1}, {1, 1}, L"<5>"},
      {"start after end", {2, 0}, {1, 3}, L"<5>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, Text(root, c.from, c.to));
  }
}

/// One search as "start-end" per result, with "[offset]snippet" when asked, '|' between them;
/// "<rc>" when there is none. position is the one the call left.
std::string Search(CXPLStructureRoot* root, __DK_FLOWPOSITION& position, const wchar_t* text,
                   bool matchCase, bool wholeWord, bool split, int context, bool snippets) {
  // The position goes in as the place to start and comes back as the place for the next call, so a
  // caller can walk the book by passing the same variable again.
  __XEK_SEARCHOPTION option;
  option.text = text;
  option.matchCase = matchCase;
  option.wholeWord = wholeWord;
  option.splitWords = split;
  option.contextLength = context;
  const __XEK_FLOWSEARCHRESULT* results = nullptr;
  unsigned count = 0;
  const long rc = root->FindTextInParagraph(option, position, results, count);
  if (rc != 0) {
    EXPECT_EQ(nullptr, results);
    EXPECT_EQ(0u, count);
    return "<" + std::to_string(rc) + ">";
  }
  std::string out;
  for (unsigned i = 0; i < count; ++i) {
    const __XEK_FLOWSEARCHRESULT& r = results[i];
    if (i) out += "|";
    // A match lies within one paragraph. Its end element is exclusive, so a three-letter word at
    // element 3 is written as 3-6.
    EXPECT_EQ(r.posStart.nParaIndex, r.posEnd.nParaIndex);
    out += std::to_string(r.posStart.nElemIndex) + "-" + std::to_string(r.posEnd.nElemIndex);
    if (snippets) out += "[" + std::to_string(r.nMatchOffset) + "]" + Utf8(r.pszContext);
  }
  // The snippets were copied into the string above, before the results are released. The count
  // must be the one the search returned.
  root->FreeFindTextResult(results, count);
  return out;
}

TEST_F(FlowText, SearchOneParagraph) {
  CXPLStructureRoot* root = OpenText();
  ASSERT_NE(nullptr, root);
  struct Case {
    const char* name;
    __DK_FLOWPOSITION at;
    const wchar_t* text;
    bool matchCase, wholeWord, split;
    int context;
    const char* expect;
    __DK_FLOWPOSITION after;
  };
  const bool T = true, F = false;
  // With or without a match the position moves on to element 0 of the next paragraph. A refused
  // text leaves it in place, and a start past the last paragraph sets it to 0,0. Matches may
  // overlap, and split words are reported in paragraph order, not in the order typed. A picture
  // takes an element but gives no text: "cat" in "my cat" is found at 4-7 although its letters
  // begin at offset 3. A context of 20 around the six letters at 36 runs from element 16 and is 46
  // characters long.
  const Case kCases[] = {
      {"overlapping matches", {1, 0}, L"aa", F, F, F, -1, "0-2|1-3", {2, 0}},
      {"a match before the start element is not reported", {1, 1}, L"aa", F, F, F, -1, "1-3",
       {2, 0}},
      {"inside a longer word", {2, 0}, L"cat", F, F, F, -1, "3-6|12-15|17-20", {3, 0}},
      {"whole word", {2, 0}, L"cat", F, T, F, -1, "12-15|17-20", {3, 0}},
      {"whole word off for a text with a full stop", {2, 0}, L"cat.", F, T, F, -1, "12-16",
       {3, 0}},
      {"across two pieces", {3, 0}, L"world", F, F, F, -1, "6-11", {4, 0}},
      {"not across paragraphs", {4, 0}, L"world", F, F, F, -1, "<1>", {5, 0}},
      {"ending the paragraph after a picture", {6, 0}, L"cat", F, F, F, -1, "4-7", {7, 0}},
      {"context of 20", {7, 0}, L"needle", F, F, F, 20, "36-42[20]ghijklmnopqrstuvwxyzneedle"
       "0123456789abcdefghij", {8, 0}},
      {"context near INT_MAX", {7, 0}, L"needle", F, F, F, INT_MAX, "36-42[36]0123456789"
       "abcdefghijklmnopqrstuvwxyzneedle0123456789abcdefghijklmnopqrstuvwxyz\n", {8, 0}},
      {"no context", {7, 0}, L"needle", F, F, F, -1, "36-42[0]needle", {8, 0}},
      {"case-blind", {8, 0}, L"\u00c9T\u00c9", F, F, F, 0, "3-6[0]\u00e9t\u00e9", {9, 0}},
      {"case-sensitive", {8, 0}, L"\u00c9T\u00c9", T, F, F, 0, "<1>", {9, 0}},
      {"split words", {10, 0}, L" zzz  end tail", F, F, T, -1, "0-4|5-8", {11, 0}},
      {"spaces only, split", {10, 0}, L"   ", F, F, T, -1, "<3>", {10, 0}},
      {"empty text", {10, 0}, L"", F, F, F, -1, "<3>", {10, 0}},
      {"an empty paragraph", {9, 0}, L"a", F, F, F, -1, "<1>", {10, 0}},
      {"past the last paragraph", {11, 0}, L"a", F, F, F, -1, "<2>", {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_FLOWPOSITION at = c.at;
    // Snippets are compared only where the expected string holds an offset in brackets.
    const bool snippets = std::string(c.expect).find('[') != std::string::npos;
    EXPECT_EQ(c.expect, Search(root, at, c.text, c.matchCase, c.wholeWord, c.split, c.context,
                               snippets));
    EXPECT_EQ(c.after.nParaIndex, at.nParaIndex);
    EXPECT_EQ(c.after.nElemIndex, at.nElemIndex);
  }
  __XEK_SEARCHOPTION none;
  __DK_FLOWPOSITION at{0, 0};
  const __XEK_FLOWSEARCHRESULT* results = nullptr;
  unsigned count = 0;
  // An option whose text was not set is refused with the same code path as a plain error: no
  // results to free.
  EXPECT_EQ(XPLR_FLOWSEARCH_REFUSED, root->FindTextInParagraph(none, at, results, count));
  // Releasing a null array must do nothing, even with a count that is not zero.
  root->FreeFindTextResult(nullptr, 3);
}

// The page search and the flow search share one matcher: on a page holding one paragraph they
// find the same matches with the same snippets. The flow's snippet is l + 2c long even when
// the match is nearer the start than c, and may hold the paragraph's closing line feed.
TEST_F(FlowText, PageSearchAgreesWithFlowSearch) {
  CXPLStructureRoot* root = OpenText();
  ASSERT_NE(nullptr, root);
  struct Case {
    unsigned para;
    const wchar_t* text;
    bool wholeWord, split;
  };
  const Case kCases[] = {{2, L"cat", false, false}, {2, L"cat", true, false},
                         {0, L"gamma alpha", false, true}, {1, L"aa", false, false},
                         {8, L"\u00c9T\u00c9", false, false}, {3, L"again", false, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(Utf8(c.text));
    __XEK_SEARCHOPTION option;
    option.text = c.text;
    option.wholeWord = c.wholeWord;
    option.splitWords = c.split;
    option.contextLength = 4;
    CXPLPageProvider pages(doc_);
    // Each paragraph of this book has a page of its own and page ids begin at 1, so paragraph 2 is
    // on page 3.
    auto* page = static_cast<CXPLPage*>(pages.GetPageByID(c.para + 1));
    ASSERT_NE(nullptr, page);
    CXPLPageText pageText(page);
    __XEK_SEARCHRESULT* found = nullptr;
    unsigned pageCount = 0;
    ASSERT_EQ(XEK_FIND_FOUND, pageText.FindTextInPage(option, found, pageCount));
    __DK_FLOWPOSITION at{c.para, 0};
    const __XEK_FLOWSEARCHRESULT* results = nullptr;
    unsigned count = 0;
    ASSERT_EQ(0, root->FindTextInParagraph(option, at, results, count));
    ASSERT_EQ(pageCount, count);
    for (unsigned i = 0; i < count; ++i) {
      std::wstring flow(results[i].pszContext);
      // The page's text has no closing line feed, so it is taken off the flow's snippet before the
      // two are compared.
      if (!flow.empty() && flow.back() == L'\n') flow.pop_back();
      const std::wstring page(found[i].context);
      // With the full 4 characters before the match the snippets are equal. Nearer the start the
      // flow's is longer: for "alpha" at offset 0 it has 5 + 8 = 13 characters, "alpha beta ga",
      // and the page's has to be the beginning of that.
      if (found[i].matchOffset == option.contextLength)
        EXPECT_EQ(page, flow);
      else
        EXPECT_EQ(page, flow.substr(0, page.size()));
      EXPECT_EQ(static_cast<unsigned>(found[i].matchOffset), results[i].nMatchOffset);
      EXPECT_EQ(static_cast<unsigned>(found[i].matchLength), results[i].nMatchLength);
    }
    root->FreeFindTextResult(results, count);
  }
}

// A search loop over the mixed Latin and CJK book gives the same matches whatever locale the
// process runs in: case folding goes through the matcher's own fixed locale.
TEST_F(FlowText, SearchLoopIgnoresTheProcessLocale) {
  CXPLStructureRoot* root = Open(flow_test::Books() + "/flow.ktvf");
  ASSERT_NE(nullptr, root);
  // Copied into a string because setlocale may overwrite the text it returned on a later call.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::vector<std::string> runs;
  for (const char* locale : {"C", "C.UTF-8", "zh_CN.UTF-8"}) {
    SCOPED_TRACE(locale);
    if (!std::setlocale(LC_ALL, locale)) {
      // A missing locale adds no run, so the check for three runs below fails and stops the test
      // before the missing entries are read.
      ADD_FAILURE() << "locale not installed";
      continue;
    }
    std::string run;
    for (const wchar_t* word : {L"\u6587\u5b57", L"RIVER", L"Stone \u6c34"}) {
      __DK_FLOWPOSITION at{0, 0};
      // A search past the last paragraph sets the position back to 0,0, so the bound on the
      // paragraph alone could let a shorter book loop forever; the bound on the calls ends it.
      for (unsigned calls = 0; calls < 400 && at.nParaIndex < 300; ++calls) {
        // Read before the search, which moves the position to the next paragraph.
        const unsigned para = at.nParaIndex;
        const std::string found = Search(root, at, word, false, false, true, 3, true);
        if (found[0] != '<') run += std::to_string(para) + ":" + found + "\n";
      }
    }
    runs.push_back(run);
  }
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(3u, runs.size());
  // Three empty runs would also be equal, so there must be a good number of matches.
  EXPECT_GT(runs[0].size(), 1000u);
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(runs[0], runs[2]);
}

// Writes each section as kind:depth:name, with "-" for one without a name, so "1:2:One.A" is a
// section of kind 1 at depth 2. The names are copied before the records are released.
std::string SectionList(CXPLStructureRoot* root) {
  __DK_STRUCTSECTIONINFO* records = nullptr;
  unsigned count = 0;
  const long rc = root->GetAllSectionInfo(records, count);
  if (rc != 0) return "<" + std::to_string(rc) + ">";
  std::string out;
  for (unsigned i = 0; i < count; ++i) {
    EXPECT_EQ(i, records[i].index);
    out += (i ? " " : "") + std::to_string(records[i].kind) + ":" +
           std::to_string(records[i].depth) + ":" +
           (records[i].name ? Utf8(records[i].name) : std::string("-"));
  }
  root->FreeSectionInfo(records);
  return out;
}

TEST_F(FlowText, SectionsAndTheirPages) {
  CXPLStructureRoot* root = Open(flow_test::Books() + "/flow_nesting.ktvf");
  ASSERT_NE(nullptr, root);
  EXPECT_EQ("0:0:Main 1:1:One 1:2:One.A 1:1:Two 1:2:Two.A 1:3:Two.A.i 1:2:Two.B 0:0:Empty "
            "0:0:Back 1:1:Three",
            SectionList(root));

  root = OpenText();
  ASSERT_NE(nullptr, root);
  EXPECT_EQ("0:0:Body 1:1:All", SectionList(root));
  std::set<long> ids;
  EXPECT_EQ(0, root->CollectSectionPageIDs(1, ids));
  EXPECT_EQ(11u, ids.size());
  // The book has two sections, numbered 0 and 1, so 2 is the first index out of range.
  EXPECT_EQ(XPLR_FLOWTEXT_SECTIONPAGES_INDEX, root->CollectSectionPageIDs(2, ids));
  // The call adds to the set and does not clear it, so 42 must survive. The end paragraph is
  // exclusive: paragraphs 6, 7 and 8 are on pages 7, 8 and 9.
  ids = {42};
  EXPECT_EQ(0, root->CollectParaRangePageIDs(6, 9, ids));
  EXPECT_EQ((std::set<long>{7, 8, 9, 42}), ids);
  ids.clear();
  EXPECT_EQ(0, root->CollectParaRangePageIDs(9, kEnd, ids));
  EXPECT_EQ((std::set<long>{10, 11}), ids);

  struct Case {
    long page;
    size_t pieces;
  };
  for (const Case& c : {Case{7, 3}, Case{4, 2}, Case{10, 0}, Case{999, 0}}) {
    SCOPED_TRACE(c.page);
    // The list starts with one stray entry, and the sizes expected show that the call replaces
    // what was there. Page 10 holds the empty paragraph and page 999 does not exist; both give an
    // empty list and no error.
    std::vector<CXPLPiece*> pieces{nullptr};
    EXPECT_EQ(0, root->GetAllPiecesForPage(c.page, pieces));
    EXPECT_EQ(c.pieces, pieces.size());
  }
}

}  // namespace
