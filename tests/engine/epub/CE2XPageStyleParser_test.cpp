// The CSS parser end to end: sheets go in as text or as entries of a real zip container, and
// what the book received (rules with selectors, fonts, pending imports) comes out as the dump
// that `epub css` prints.
#include "engine/epub/CE2XPageStyleParser.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/EKCSSDump.h"
#include "engine/storage/COCFContainer.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"
#include "tests/support/storedzip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using qx::test::StoredZip;

// Writes the byte-order mark and then each character as one 16-bit unit: h (0x68) becomes 00 68 in
// big-endian order and 68 00 in little-endian. No surrogate pairs are made, so the text has to
// stay at or below U+FFFF.
std::string Utf16(const std::wstring& text, bool bigEndian) {
  std::string out = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
  for (wchar_t c : text) {
    const unsigned u = static_cast<unsigned>(c);
    if (bigEndian) {
      out += static_cast<char>(u >> 8), out += static_cast<char>(u & 0xFF);
    } else {
      out += static_cast<char>(u & 0xFF), out += static_cast<char>(u >> 8);
    }
  }
  return out;
}

// Mixes in each byte by xor and then multiplies, wrapping at 64 bits, so the order of the bytes
// counts as well as their values. Reading them as unsigned char keeps bytes above 0x7F from being
// sign-extended. The number expected in LargeSheet depends on both constants here.
uint64_t Fnv1a(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Gives each test its own book, pending list and directory, since gtest builds a new fixture
// object per test. Within one test they are shared: sheets parsed one after another all register
// in book_, and the imports they find gather in pending_.
class StyleParser : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CEKBaseBook::Init(); }

  // Parses text as the sheet "OEBPS/css/s.css" of the book, imports listed; answers the dump.
  std::string Sheet(const std::wstring& css) {
    bool isNew = false;
    __EKCSSINCLUDEDATA* sheet = book_.FindOrAddStyleFileRel(L"OEBPS/css/s.css", isNew);
    CE2XPageStyleParser parser;
    // The order is fixed: settings first, then DoParse, then ClearSettings. The sheet's id goes
    // along with the text, and rules carry it into the dump as sheet=1 for the first file of a new
    // book.
    parser.SetSettings(&book_, sheet->id, css.c_str(), &sheet->path, sheet, &pending_);
    EXPECT_EQ(0, parser.DoParse());
    parser.ClearSettings();
    return EKDumpStyleRegistry(book_, pending_);
  }

  // A book over a zip of the given entries; the container lives as long as the test.
  COCFContainer* Container(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Numbering by the containers made so far gives each zip a name of its own, b0.epub and then
    // b1.epub, so a second call does not overwrite a file that an earlier container has loaded.
    const std::string path = dir_ / ("b" + std::to_string(containers_.size()) + ".epub");
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file before Load opens it.
    std::ofstream(path, std::ios::binary) << StoredZip(entries);
    containers_.emplace_back(new COCFContainer(OCF_CONTAINER_PARAM()));
    std::unique_ptr<wchar_t[]> w(dk::CharToWChar(path.c_str(), 0));
    // ASSERT_EQ cannot be used here because it returns without a value, and this function has to
    // return a pointer. The pointer stays owned by containers_.
    EXPECT_EQ(0, containers_.back()->Load(w.get()));
    return containers_.back().get();
  }

  // Looks up the record for the path, adding it if the book has none, and parses it with a new
  // parser, so nothing carries over from one entry to the next except through book_ and pending_.
  // The parser's result code is handed back unchecked, as some callers expect a failure.
  long ParseEntry(COCFContainer* c, const wchar_t* path) {
    bool isNew = false;
    __EKCSSINCLUDEDATA* sheet = book_.FindOrAddStyleFileRel(path, isNew);
    return CE2XPageStyleParser().Parse(c, sheet, &book_, &pending_);
  }

  // Members are destroyed in reverse order, and the order here relies on it: the book goes before
  // the containers it may point to, and the containers go before the directory holding their
  // files.
  qx::test::TempDir dir_;
  std::vector<std::unique_ptr<COCFContainer>> containers_;
  CEKBaseBook book_;
  // This member exists for the side effect of its initializer, which turns on the book's
  // registration log before the test body runs. It has to stay below book_, because members are
  // initialized in declaration order and the flag belongs to an object that must exist by then.
  bool logOn_ = (book_.keepRegistrationLog = true);
  std::vector<__EKCSSINCLUDEDATA*> pending_;
};

struct Case {
  const char* name;
  const wchar_t* css;
  const char* dump;
};

// The callback is a plain function pointer, so a lambda passed here cannot capture; self is there
// to carry any state it needs. The expected dump is compared by content, since one side is a
// std::string.
void RunTable(const Case* cases, size_t n, std::string (*run)(const wchar_t*, void*),
              void* self) {
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(cases[i].dump, run(cases[i].css, self));
  }
}

}  // namespace

TEST_F(StyleParser, Selectors) {
  // Each selector is stored from its right end: the last part gives tag and key, and the chain
  // walks outwards with the combinator that joined each step. So div > p + span is span (73), then
  // p (64) by "+", then div (27) by ">". The three selectors share one rule and one style. A
  // colour prints as kind, then opacity, red, green and blue, so red is k2:255,255,0,0.
  EXPECT_EQ(
      "rule sheet=1 order=0\n"
      "  selector tag=37 key=\"\" chain=[]\n"
      "  selector tag=0 key=\".x\" chain=[(tag=38 key=\"\" comb=\" \")]\n"
      "  selector tag=73 key=\"\" chain=[(tag=64 key=\"\" comb=\"+\") (tag=27 key=\"\" "
      "comb=\">\")]\n"
      "  style font.color=k2:255,255,0,0\n",
      Sheet(L"h1, h2 .x, div > p + span { color: red }"));

  struct Row {
    const char* name;
    const wchar_t* selector;
    int tag;
    const char* key;
    const char* chain;
  };
  // Tag 0 stands for any element, as for * or a bare class, while tag 1 is an element the registry
  // does not know. The two must stay apart: a:hover becomes 1 and not a plain a, or its style
  // would apply to every link. A class and id on one element stay together in a single key, and
  // the tilde inside the brackets of p[title~=x] is not taken for a sibling combinator.
  const Row kRows[] = {
      {"universal", L"*", 0, "", "[]"},
      {"unknown element", L"blink", 1, "", "[]"},
      {"upper case", L"A", 2, "", "[]"},
      {"a:link", L"a:link", 2, "", "[]"},
      {"a:hover", L"a:hover", 1, "", "[]"},
      {"class and id kept whole", L"a.b#c", 2, ".b#c", "[]"},
      {"class pseudo-class", L".x:hover", 0, ".x:hover", "[]"},
      {"child spaced", L"ul > li", 53, "", "[(tag=90 key=\"\" comb=\">\")]"},
      {"child tight", L"ul>li", 53, "", "[(tag=90 key=\"\" comb=\">\")]"},
      {"child left", L"ul >li", 53, "", "[(tag=90 key=\"\" comb=\">\")]"},
      {"sibling", L"h1 ~ p.note", 64, ".note", "[(tag=37 key=\"\" comb=\"~\")]"},
      {"attribute with a tilde", L"p[title~=x] span", 73, "",
       "[(tag=1 key=\"\" comb=\" \")]"},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    std::vector<__EKBASECSSADDVAL> out;
    const std::wstring s = r.selector;
    CE2XPageStyleParser().ParseCSSClassName(EKCSSREF(s.data(), s.data() + s.size()), out);
    // Has to be fatal, because the lines below index out[0].
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(r.tag, out[0].tagType);
    // The expected key is widened one char at a time, which is right for ASCII text.
    EXPECT_TRUE(out[0].key == std::wstring(r.key, r.key + strlen(r.key)).c_str());
    std::string chain = "[";
    for (size_t i = 0; i < out[0].chain.size(); ++i) {
      // The cast to char loses nothing, as the combinators are the ASCII characters space, >, +
      // and ~.
      chain += (i ? " " : "") + std::string("(tag=") + std::to_string(out[0].chain[i].tagType) +
               " key=\"\" comb=\"" + static_cast<char>(out[0].chain[i].combinator) + "\")";
    }
    EXPECT_EQ(std::string(r.chain), chain + "]");
  }
}

TEST_F(StyleParser, AtRules) {
  // One pending import, resolved beside the sheet; a second import of it queues nothing.
  EXPECT_EQ("pending \"OEBPS/css/b.css\"\n",
            Sheet(L"@import url(\"b.css\");\n@import url(b.css);\n@import 'c.css';"));
  bool isNew = true;
  __EKCSSINCLUDEDATA* sheet = book_.FindOrAddStyleFileRel(L"OEBPS/css/s.css", isNew);
  // The two spellings of b.css each add an entry to the sheet's own list, though the file is
  // queued once. The bare name in single quotes adds to neither list.
  ASSERT_EQ(2u, sheet->imports.size());
  // Both entries are the same record, because the book keeps one per path and hands it out again
  // when asked.
  EXPECT_EQ(sheet->imports[0], sheet->imports[1]);
}

TEST_F(StyleParser, ImportsOnlyInsideThePackage) {
  // An address with a scheme, such as http: or mailto:, names nothing in the package and is passed
  // over without failing the parse. The relative one is resolved against the folder of the
  // importing sheet, so ../b.css seen from OEBPS/css/ becomes OEBPS/b.css.
  EXPECT_EQ("pending \"OEBPS/b.css\"\n",
            Sheet(L"@import url(http://example.com/x.css);\n@import \"../b.css\";\n"
                  L"@import url('mailto:x');"));
}

TEST_F(StyleParser, InMemoryNeverImports) {
  CE2XPageStyleParser parser;
  // This overload gets no file record and no pending list, so an import has nowhere to go; it is
  // skipped and the rule after it still registers, under sheet 0.
  EXPECT_EQ(0, parser.Parse(CUnicodeString(L"@import url(b.css); p { color: red }"),
                            CUnicodeString(L"@DefaultCSS"), 0, &book_));
  EXPECT_TRUE(book_.styleFiles.empty());
  EXPECT_EQ(
      "rule sheet=0 order=0\n  selector tag=64 key=\"\" chain=[]\n"
      "  style font.color=k2:255,255,0,0\n",
      EKDumpStyleRegistry(book_, pending_));
}

TEST_F(StyleParser, Statements) {
  // Order numbers count the rules that register, so neither a font-face nor a rule lost to a stray
  // semicolon leaves a gap. A block with no known property registers nothing, but a known property
  // with an unusable value still leaves a rule with an empty style, as the three-word position
  // shows. In background positions right top becomes 100% 0%, and a single length puts the other
  // axis at 50%. Later font families go in front of earlier ones: a, then b, c gives b, c, a.
  const Case kCases[] = {
      {"charset consumed", L"@charset \"utf-8\";\np { color: red }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"font-face uses no index", L"p{color:red} @font-face{font-family:F} h1{color:blue}",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"
       "rule sheet=1 order=1\n  selector tag=37 key=\"\" chain=[]\n"
       "  style font.color=k2:255,0,0,255\n"},
      {"missing brace loses both", L"p { color: red \nh1 { color: blue }\n", ""},
      {"stray semicolon loses the next rule", L"p{color:red};h1{color:blue}h2{color:red}",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"
       "rule sheet=1 order=1\n  selector tag=38 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"unknown property only", L"p { colour: red }", ""},
      {"page is a rule of its own", L"@page { margin: 1em }",
       "rule sheet=1 order=0\n  selector tag=1 key=\"\" chain=[]\n"
       "  style margin.left=1em margin.top=1em margin.right=1em margin.bottom=1em\n"},
      {"unknown at-rule skipped whole",
       L"@keyframes k { from { color: red } to { color: blue } } p { color: red }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"background shorthand", L"div { background: url(i.png) no-repeat right top }",
       "rule sheet=1 order=0\n  selector tag=27 key=\"\" chain=[]\n"
       "  style background.image=\"OEBPS/css/i.png\" background.repeat=2 background.x=100% "
       "background.y=0%\n"},
      {"background colour only", L"div { background: #fff }",
       "rule sheet=1 order=0\n  selector tag=27 key=\"\" chain=[]\n"
       "  style background.color=k2:255,255,255,255\n"},
      {"one-length position", L"div { background-position: 3px }",
       "rule sheet=1 order=0\n  selector tag=27 key=\"\" chain=[]\n"
       "  style background.x=3px background.y=50%\n"},
      {"three-word position changes nothing", L"div { background-position: 1px 2px 3px }",
       "rule sheet=1 order=0\n  selector tag=27 key=\"\" chain=[]\n  style \n"},
      {"import without space, upper case", L"@IMPORT\"b.css\";",
       "pending \"OEBPS/css/b.css\"\n"},
      {"overflowing width dropped", L"div { width: 1e999px; height: 2em }",
       "rule sheet=1 order=0\n  selector tag=27 key=\"\" chain=[]\n"
       "  style box.height=2em\n"},
      {"later family in front", L"p { font-family: a; font-family: b, c }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.families=[b,c,a]\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new book per row starts sheet ids at 1 and order numbers at 0 again, as each expected dump
    // assumes.
    CEKBaseBook book;
    book.keepRegistrationLog = true;
    bool isNew = false;
    __EKCSSINCLUDEDATA* sheet = book.FindOrAddStyleFileRel(L"OEBPS/css/s.css", isNew);
    std::vector<__EKCSSINCLUDEDATA*> pending;
    CE2XPageStyleParser parser;
    parser.SetSettings(&book, sheet->id, c.css, &sheet->path, sheet, &pending);
    EXPECT_EQ(0, parser.DoParse());
    parser.ClearSettings();
    std::string dump = EKDumpStyleRegistry(book, pending);
    // Fonts are another test's business.
    std::string rules;
    // Walks the dump line by line, newline included. It relies on the last line ending in a
    // newline too, since the next start is taken as nl + 1.
    for (size_t at = 0; at < dump.size();) {
      const size_t nl = dump.find('\n', at);
      const std::string line = dump.substr(at, nl - at + 1);
      // Font lines start in the first column, whereas style lines are indented, so a line like "
      // style font.color" is not caught by this test.
      if (line.compare(0, 5, "font ") != 0) rules += line;
      at = nl + 1;
    }
    EXPECT_EQ(c.dump, rules);
  }
}

// Faults found in review, one row each: what a sound parser keeps.
TEST_F(StyleParser, MendedCases) {
  // A media block applies when one query of its list fits a screen: print alone is skipped, while
  // print, screen and (color) is kept, and a block without a list applies. The word not reverses
  // the answer, so not print applies and not screen does not. A nested block must pass its own
  // test as well. An exclamation mark after a value in the dump records its priority: margin: 1px
  // !important marks all four sides, so the later margin-top: 5px changes nothing.
  const Case kCases[] = {
      {"comment before the block", L"p /* note */ { color: red }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"print rules skipped", L"@media print { p { color: red } }", ""},
      {"screen rules kept, first included",
       L"@media screen { h1 { color: red } h2 { color: blue } }",
       "rule sheet=1 order=0\n  selector tag=37 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"
       "rule sheet=1 order=1\n  selector tag=38 key=\"\" chain=[]\n"
       "  style font.color=k2:255,0,0,255\n"},
      {"media all and a list naming screen",
       L"@media all { h1 { color: red } } @media print, screen and (color) { h2 { color: red } }",
       "rule sheet=1 order=0\n  selector tag=37 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"
       "rule sheet=1 order=1\n  selector tag=38 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"nested print block inside screen",
       L"@media screen { @media print { p { color: red } } h1 { color: red } }",
       "rule sheet=1 order=0\n  selector tag=37 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"no media list", L"@media { p { color: red } }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"only screen with a feature",
       L"@media only screen and (max-width: 600px) { p { color: red } }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"neither list for the screen",
       L"@media speech, print { p { color: red } } @media not screen { p { color: red } }", ""},
      {"not print applies", L"@media not print { p { color: red } }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.color=k2:255,255,0,0\n"},
      {"important stored with its priority", L"p { color: grey !important; font-weight: bold }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.weight=700 font.color=k2:255,128,128,128!\n"},
      {"important over a later normal declaration, whole shorthands",
       L"p { margin: 1px !important; font: italic 12px serif !important; margin-top: 5px;"
       L" font-style: normal; text-align: left ! important; text-align: right }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.families=[serif]! font.style=2! font.size=12px! text.align=1! "
       "margin.left=1px! margin.top=1px! margin.right=1px! margin.bottom=1px!\n"},
      {"quoted family after the size",
       L"p { font: italic bold 12px/1.5 \"Times New Roman\", serif }",
       "rule sheet=1 order=0\n  selector tag=64 key=\"\" chain=[]\n"
       "  style font.families=[Times New Roman,serif] font.style=2 font.weight=700 "
       "font.size=12px font.lineHeight=1.5\n"},
  };
  // The lambda captures nothing, which lets it convert to the function pointer, and it needs no
  // state, hence the null self. It makes a new book for each row so that numbering starts afresh.
  RunTable(
      kCases, sizeof kCases / sizeof *kCases,
      [](const wchar_t* css, void*) {
        CEKBaseBook book;
        book.keepRegistrationLog = true;
        bool isNew = false;
        __EKCSSINCLUDEDATA* sheet = book.FindOrAddStyleFileRel(L"s.css", isNew);
        std::vector<__EKCSSINCLUDEDATA*> pending;
        CE2XPageStyleParser parser;
        parser.SetSettings(&book, sheet->id, css, &sheet->path, sheet, &pending);
        parser.DoParse();
        parser.ClearSettings();
        std::string dump = EKDumpStyleRegistry(book, pending);
        // Cuts the dump at the first font line that follows another line, which works because font
        // lines come after the rules. Adding 1 keeps the newline that ends the last rule.
        const size_t font = dump.find("\nfont ");
        return font == std::string::npos ? dump : dump.substr(0, font + 1);
      },
      nullptr);
}

TEST_F(StyleParser, SheetsInTheContainer) {
  const std::wstring css = L"h1 { color: red } p { color: blue }";
  // Copying wide characters into chars one by one gives valid UTF-8 because the sheet is plain
  // ASCII.
  std::string utf8(css.begin(), css.end());
  COCFContainer* c = Container({
      {"OEBPS/le.css", Utf16(css, false)},
      {"OEBPS/be.css", Utf16(css, true)},
      {"OEBPS/bom8.css", "\xEF\xBB\xBF" + utf8},
      {"OEBPS/bad.css", "h1 { color: \xFF red }"},
      {"OEBPS/css/fonts.css",
       "@font-face { font-family: \"Body\"; font-style: italic; src: url(../fonts/b.ttf) }"},
      {"OEBPS/fonts/b.ttf", "not really a font"},
  });
  book_.container = c;
  struct Row {
    const char* name;
    const wchar_t* path;
    long rc;
    size_t rules;
  };
  // The first three rows hold the same sheet in three encodings and must give the same two rules.
  // In bad.css the byte FF can never occur in UTF-8, so decoding fails and no rule registers,
  // which is a different result from an entry that is not in the zip.
  const Row kRows[] = {
      {"UTF-16LE with mark", L"OEBPS/le.css", 0, 2},
      {"UTF-16BE with mark", L"OEBPS/be.css", 0, 2},
      {"UTF-8 with mark", L"OEBPS/bom8.css", 0, 2},
      {"malformed UTF-8", L"OEBPS/bad.css", EKR_CSS_DECODE, 0},
      {"missing entry", L"OEBPS/none.css", EKR_CSS_READ, 0},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // The book is shared by all rows, so its rules are emptied first; otherwise the second sheet
    // would count 4 rules instead of 2.
    book_.basicStyles.clear();
    EXPECT_EQ(r.rc, ParseEntry(c, r.path));
    ASSERT_EQ(r.rules, book_.basicStyles.size());
    if (r.rules) {
      // Tag 37 is h1, the sheet's first selector. If the byte-order mark were left in the text it
      // would stick to that name, and the element would no longer be recognized.
      EXPECT_EQ(37, book_.basicStyles[0].selectors[0].tagType) << "first rule kept";
    }
    bool isNew = true;
    // A sheet counts as parsed even when reading or decoding failed, so a caller that skips parsed
    // sheets will not try a broken one again and again.
    EXPECT_TRUE(book_.FindOrAddStyleFileRel(r.path, isNew)->parsed);
  }

  book_.basicStyles.clear();
  EXPECT_EQ(0, ParseEntry(c, L"OEBPS/css/fonts.css"));
  // The source is resolved from the sheet's folder, so ../fonts/b.ttf under OEBPS/css/ becomes
  // OEBPS/fonts/b.ttf. The entry holds ordinary text, which shows that parsing the sheet records
  // the path without needing a real font behind it.
  EXPECT_EQ("font \"Body\" generic=0 style=2 weight=0 files=[OEBPS/fonts/b.ttf]\n",
            EKDumpStyleRegistry(book_, pending_));
  // Has to be fatal and come first: indexing the map with a missing path would insert an empty
  // entry, and the next line would follow its null pointer.
  ASSERT_TRUE(book_.hrefMap.count(L"OEBPS/fonts/b.ttf"));
  EXPECT_EQ(7, book_.hrefMap[L"OEBPS/fonts/b.ttf"]->type);
}

TEST_F(StyleParser, ImportCycleEnds) {
  COCFContainer* c = Container({
      {"a.css", "@import url(b.css);\np { color: red }"},
      {"b.css", "@import url(a.css);\n@import url(b.css);\nh1 { color: red }"},
  });
  bool isNew = false;
  __EKCSSINCLUDEDATA* first = book_.FindOrAddStyleFileRel(L"a.css", isNew);
  // The work list is also the list the parser adds imports to, so it grows while it is being
  // drained. The loop therefore takes a sheet off before parsing it and keeps no iterator or
  // reference into the vector across the call.
  std::vector<__EKCSSINCLUDEDATA*> queue{first};
  int parses = 0;
  while (!queue.empty()) {
    __EKCSSINCLUDEDATA* sheet = queue.back();
    queue.pop_back();
    // This check ends the cycle. Here a.css imports b.css, which imports a.css and itself, so a
    // sheet may be queued again after it was read.
    if (sheet->parsed) continue;
    // The bound turns an endless loop into a failed test; two parses are expected, well below it.
    ASSERT_LT(++parses, 10);
    EXPECT_EQ(0, CE2XPageStyleParser().Parse(c, sheet, &book_, &queue));
  }
  EXPECT_EQ(2, parses);
  // One rule from each file: a second parse of either would add a third.
  EXPECT_EQ(2u, book_.basicStyles.size());
}

TEST_F(StyleParser, ResultCodes) {
  CE2XPageStyleParser parser;
  // Has a path that exists in the container but was never registered with a book, so it has no id.
  // That alone makes Parse refuse it.
  __EKCSSINCLUDEDATA noId;
  noId.path = L"a.css";
  COCFContainer* c = Container({{"a.css", "p{}"}});
  EXPECT_EQ(EKR_CSS_BADARG, parser.Parse(c, nullptr, &book_, &pending_));
  EXPECT_EQ(EKR_CSS_BADARG, parser.Parse(c, &noId, &book_, &pending_));
  EXPECT_EQ(EKR_CSS_BADARG, parser.Parse(CUnicodeString(L"p{}"), L"", 0, nullptr));
  // A default-constructed string has no buffer, and that has its own code, distinct from a bad
  // argument such as the null book above.
  EXPECT_EQ(EKR_CSS_NOBUFFER, parser.Parse(CUnicodeString(), L"", 0, &book_));
  // None of the refused calls before this one left any text set, so DoParse finds nothing to work
  // on and says so.
  EXPECT_EQ(EKR_CSS_NOTEXT, parser.DoParse());
  CUnicodeString out;
  // The length is passed separately because the data contains zero bytes, where a string function
  // would stop. After the little-endian mark comes one zero unit, and the text is refused as
  // undecodable.
  EXPECT_EQ(EKR_CSS_DECODE, CE2XPageStyleParser::DecodeSheet(
                                reinterpret_cast<const unsigned char*>("\xFF\xFE\0\0"), 4, out));
}

// A large generated sheet: every rule registers, and the dump is the same each time.
TEST_F(StyleParser, LargeSheet) {
  static const wchar_t* const kTags[] = {L"p", L"div", L"span", L"h1", L"li", L"td"};
  // Each format is called with two numbers, a and b. Those with a single placeholder take a, and
  // the surplus argument is ignored, as the printf family allows.
  static const wchar_t* const kProps[] = {
      L"color: #%06x", L"margin: %upx %upx", L"font-size: %u%%", L"border: %upx solid red",
      L"text-indent: %uem", L"background: url(i%u.png) no-repeat left top"};
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed, wrapping at 32 bits, so each run and
  // platform draws the same sheet. The low eight bits are shifted out because they repeat with a
  // short period, and the rest is cut to 24 bits.
  auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFFFF; };
  std::wstring css;
  // Room for the whole text, a little over the two million characters checked below, so that
  // appending does not keep reallocating.
  css.reserve(2200000);
  wchar_t buf[256];
  // The draws are sequenced last argument first, the order the sheet's hash was taken in (the
  // order in which a call's arguments are evaluated is up to the compiler).
  for (int i = 0; i < 20000; ++i) {
    const unsigned id = next() % 500;
    const wchar_t* inner = kTags[next() % 6];
    const unsigned cls = next() % 500;
    const wchar_t* outer = kTags[next() % 6];
    swprintf(buf, 256, L"%ls.c%u > %ls#i%u /* rule %d */ {", outer, cls, inner, id, i);
    css += buf;
    for (int d = 0; d < 3; ++d) {
      const unsigned k = next() % 6;
      const unsigned b = next() % 1000;
      const unsigned a = next() % 1000;
      swprintf(buf, 256, kProps[k], a, b);
      css += L" ";
      css += buf;
      css += L";";
    }
    css += L" }\n";
  }
  ASSERT_GT(css.size(), 2000000u);
  std::string first, second;
  // The list holds pointers, so each round writes its dump straight into first or second. Both
  // rounds build their own book, which lets the dumps agree down to sheet ids and order numbers.
  for (std::string* dump : {&first, &second}) {
    CEKBaseBook book;
    book.keepRegistrationLog = true;
    bool isNew = false;
    __EKCSSINCLUDEDATA* sheet = book.FindOrAddStyleFileRel(L"OEBPS/big.css", isNew);
    std::vector<__EKCSSINCLUDEDATA*> pending;
    CE2XPageStyleParser parser;
    parser.SetSettings(&book, sheet->id, css.c_str(), &sheet->path, sheet, &pending);
    ASSERT_EQ(0, parser.DoParse());
    parser.ClearSettings();
    // Random draws repeat selectors, and repeated rules must not be merged: each of the 20000
    // counts.
    ASSERT_EQ(20000u, book.basicStyles.size());
    *dump = EKDumpStyleRegistry(book, pending);
  }
  EXPECT_EQ(first, second);
  // Comparing the two runs catches a dump that varies from run to run; the recorded hash catches
  // one that changed in the same way in both. A change to the generator, the dump format or the
  // parsing of these properties alters it, and the size in the message gives a first hint of how
  // much.
  EXPECT_EQ(6744474812246107367ull, Fnv1a(first)) << "dump size " << first.size();
}

// `epub css` over the generated sheets prints the dump above, with the parse result first.
TEST(EpubCssTool, DumpsGeneratedSheets) {
  qx::test::TempDir dir;
  // A fatal failure inside the helper returns from the helper alone, so this wrapper is needed to
  // stop the test here as well, before it runs the tool on missing files.
  ASSERT_NO_FATAL_FAILURE(epub_test::MakeFixtures("make_css_fixtures.py", dir.path()));
  // The environment variable takes precedence over the path compiled in, so the test can run
  // against a build directory that has moved.
  const char* bin = std::getenv("QX_BINARY_DIR");
  const std::string tool = std::string(bin ? bin : QX_BINARY_DIR) + "/tools/epub/epub";
  struct Row {
    const char* name;
    const char* sheet;
    std::vector<std::string> lines;  // lines the output must hold
    bool noParagraphRule;            // the sheet's only p rule is print-only
  };
  // Each row lists lines picked from the output rather than all of it, so other lines may come and
  // go. The flag adds the opposite check for a sheet whose p rule is meant for print.
  const Row kRows[] = {
      {"background", "background.css",
       {"result: 0", "  style background.image=\"i.png\" background.repeat=2 background.x=100% "
                     "background.y=0%"},
       false},
      {"at-rules, UTF-16BE", "at_rules_be.css",
       {"result: 0", "pending \"b.css\"",
        "font \"Body\" generic=0 style=2 weight=0 files=[]",
        "  selector tag=37 key=\"\" chain=[]", "  selector tag=38 key=\"\" chain=[]"},
       true},
      {"comments", "comments.css",
       {"result: 0", "  style font.weight=700 font.color=k2:255,128,128,128!"},
       false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // The command goes through the shell, and the pipe carries standard output alone; what the
    // tool writes to its error stream is not checked.
    FILE* p = popen((tool + " css " + (dir / r.sheet)).c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The output has been read to its end by now, so the tool was not cut off while writing, and
    // the status is its own exit code: zero means success.
    EXPECT_EQ(0, pclose(p));
    for (const std::string& line : r.lines) {
      // The newline added to the wanted text makes a match reach the end of the line, so a longer
      // line that merely begins the same way does not pass.
      EXPECT_NE(std::string::npos, out.find(line + "\n")) << line << "\nin\n" << out;
    }
    if (r.noParagraphRule) {
      // Tag 64 is p, so the number must not show up in any selector or chain of the output.
      EXPECT_EQ(std::string::npos, out.find("tag=64")) << out;
    }
  }
}
