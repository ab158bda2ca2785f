// The book's style registry with sheets parsed by the CSS parser: rule registration and merging,
// the cascade order of an element's matches, combinators over element stacks built the way the
// page parser builds them, sheet scope, and the styles of pieces.
#include "engine/epub/CE2XPageParserKey.h"
#include "engine/epub/CE2XPageStyleParser.h"
#include "engine/epub/CEKBaseBook.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

// Most tests here parse a short CSS string into a book, build a fake stack of open elements and
// ask which style the innermost one gets. The rules set the blue channel of a colour to small
// distinct numbers, so one integer tells which rule won. Tag turns element names into the numeric
// types that selectors carry, through a static parser key, so the fixture runs CEKBaseBook::Init
// before the tests. The piece tests go one step further: they collect one style id per open
// element and let FindOrAddPageRefStyle flatten that id list into a single style.
long Tag(const wchar_t* name) { return CEKBaseBook::m_psPageParserKey->FindTag(name); }

// Open elements outermost first; each may carry already closed children (oldest first).
class Stack {
 public:
  struct El {
    const wchar_t* tag;
    std::vector<std::wstring> classes;  // ".a", "#id"
    std::vector<const wchar_t*> closedChildren;
  };
  // Builds one heap element per entry and records it twice, in owned_ for its lifetime and in open
  // for the query, both in the order given. The last entry is therefore the element being matched.
  explicit Stack(std::initializer_list<El> els) {
    for (const El& e : els) {
      auto* info = new __EKPAGEPARSERTAGINFO;
      info->tagType = Tag(e.tag);
      Fill(info, e.classes);
      for (const wchar_t* c : e.closedChildren) {
        auto* child = new __EKPAGEPARSERTAGINFO;
        child->tagType = Tag(c);
        info->children.emplace_back(child);
      }
      owned_.emplace_back(info);
      open.push_back(info);
    }
  }
  static void Fill(__EKPAGEPARSERTAGINFO* info, const std::vector<std::wstring>& classes) {
    for (const std::wstring& c : classes) {
      __EKCLASSANDID id;
      id.selector = c.c_str();
      // The sign stays in the selector and also picks the group: "#top" goes in as "#top" with
      // group 0, ".a" as ".a" with group 1.
      id.group = c[0] == L'#' ? 0 : 1;
      info->classAndIds.push_back(id);
    }
  }
  // Plain pointers into owned_, valid only while this Stack lives.
  std::vector<__EKPAGEPARSERTAGINFO*> open;

 private:
  // Moving a Stack moves the pointers and not the elements, so those in open stay valid; the
  // unique_ptrs rule out copying.
  std::vector<std::unique_ptr<__EKPAGEPARSERTAGINFO>> owned_;
};

class StyleRegistry : public ::testing::Test {
 protected:
  // Runs once for the suite, since the parser key and the blank style are static members shared by
  // the books of all tests.
  static void SetUpTestSuite() { ASSERT_TRUE(CEKBaseBook::Init()); }

  // A second call with the same sheetId adds to that sheet and does not replace it. The assertion
  // leaves only this helper, so a test goes on after a failed parse and fails again at its own
  // checks.
  void Sheet(const wchar_t* css, long sheetId) {
    ASSERT_EQ(0, CE2XPageStyleParser().Parse(CUnicodeString(css), CUnicodeString(L"s.css"),
                                             sheetId, &book_));
  }
  // The order of sheets matters as well as their ids: a later entry ranks higher, as SheetScope
  // shows.
  const __EKCSSSTYLE* Match(const Stack& s, const std::vector<long>& sheets = {1}) {
    return book_.FindBasicStyleRef(s.open, sheets);
  }
  // The style of a p.a in the body, under css (when given) parsed into the book as sheet 1;
  // null when the sheet does not parse.
  static const __EKCSSSTYLE* ParagraphA(CEKBaseBook& book, const wchar_t* css) {
    CE2XPageStyleParser parser;
    // With a null css nothing is parsed and the query runs on the rules already in the book; the
    // cascade test uses this to repeat a query and compare pointers.
    if (css && parser.Parse(CUnicodeString(css), CUnicodeString(L"s.css"), 1, &book) != 0)
      return nullptr;
    Stack stack({{L"body", {}, {}}, {L"p", {L".a"}, {}}});
    return book.FindBasicStyleRef(stack.open, {1});
  }
  // The style ids of the stack's elements, outermost first, as the page parser finds them
  // while the elements open; each element keeps its style.
  std::vector<long> OpenStyles(const Stack& s) {
    std::vector<long> ids;
    std::vector<__EKPAGEPARSERTAGINFO*> open;
    for (__EKPAGEPARSERTAGINFO* el : s.open) {
      // The element has to be in the list before the query, because the last entry is the one
      // matched. For div, p, span the three queries see div, then div p, then div p span.
      open.push_back(el);
      el->style = book_.FindBasicStyleRef(open, {1});
      // An element that no rule matches gets the blank style and not null, so its id can be read
      // without a check.
      ids.push_back(el->style->id);
    }
    return ids;
  }
  // Gives -1 for a null style, a style without a font group and a font group without a colour. A
  // real #000000 gives 0, so black and unset stay apart.
  static int Blue(const __EKCSSSTYLE* s) {
    return s && s->font && s->font->color.IsSet() ? s->font->color.blue : -1;
  }

  // The test framework builds a new fixture object for each test, so rules and cached styles do
  // not leak from one test into the next.
  CEKBaseBook book_;
};

}  // namespace

TEST_F(StyleRegistry, SelectorListGivesOneStylePerSelector) {
  // Kept as a raw pointer because ownership passes to the book below, while the test still has to
  // compare the object's address afterwards.
  auto* parsed = new __EKCSSSTYLE;
  parsed->EnsureFont()->weight = 700;
  // The same as the list "h1, h2" in a sheet: two entries, each with only its tag type set.
  std::vector<__EKBASECSSADDVAL> selectors(2);
  selectors[0].tagType = static_cast<int>(Tag(L"h1"));
  selectors[1].tagType = static_cast<int>(Tag(L"h2"));
  ASSERT_TRUE(book_.AddBasicStyle(std::unique_ptr<__EKCSSSTYLE>(parsed), selectors, 1, 0));
  const __EKCSSSTYLE* h1 = Match(Stack({{L"h1", {}, {}}}));
  const __EKCSSSTYLE* h2 = Match(Stack({{L"h2", {}, {}}}));
  EXPECT_EQ(parsed, h1) << "the first selector keeps the parsed object";
  ASSERT_NE(nullptr, h2);
  EXPECT_NE(h1, h2);
  // The second selector gets an object and an id of its own, with the parsed contents repeated in
  // it: weight 700 is found there too.
  EXPECT_NE(h1->id, h2->id);
  ASSERT_NE(nullptr, h2->font);
  EXPECT_EQ(700, h2->font->weight);
  EXPECT_EQ(2u, book_.RuleCount());
  // Styles the book does not keep are freed either way (the leak checker sees the rest).
  EXPECT_FALSE(book_.AddBasicStyle(std::make_unique<__EKCSSSTYLE>(), {}, 1, 1)) << "no selector";
  // Both selectors already have a rule in sheet 1, so the weight 300 is written into those two
  // rules and no new one is added. The call then returns false although it had an effect, because
  // the book did not keep the object it was handed.
  auto merged = std::make_unique<__EKCSSSTYLE>();
  merged->EnsureFont()->weight = 300;
  EXPECT_FALSE(book_.AddBasicStyle(std::move(merged), selectors, 1, 2)) << "merged into both";
  EXPECT_EQ(2u, book_.RuleCount());
  // The query is repeated after the merge, so it must give 300 and not the 700 seen before.
  EXPECT_EQ(300, Match(Stack({{L"h2", {}, {}}}))->font->weight);
}

TEST_F(StyleRegistry, RepeatedRuleOfOneSheetMerges) {
  // The three .a rules end up as one: blue 1, then weight 700 is added, then blue becomes 2 and
  // the weight stays. Sheet 2 uses the same selector but gets a rule of its own, which makes two
  // in all.
  Sheet(L".a { color: #000001 } .a { font-weight: bold } .a { color: #000002 }", 1);
  Sheet(L".a { text-indent: 3px }", 2);
  EXPECT_EQ(2u, book_.RuleCount()) << "one rule per sheet";
  const __EKCSSSTYLE* s = Match(Stack({{L"p", {L".a"}, {}}}), {1});
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(2, Blue(s)) << "the later declaration replaces the earlier";
  EXPECT_EQ(700, s->font->weight);
  EXPECT_EQ(nullptr, s->text) << "the other sheet is out of scope";
}

TEST_F(StyleRegistry, CascadeOrderOfOneElement) {
  struct Row {
    const char* name;
    const wchar_t* css;
  };
  // From weakest to strongest the selectors are *, p, .a and p.a. Both rows hold the same four
  // rules in opposite order and must give the same result. Each of the three weaker rules also
  // sets one property that no other rule sets, so the values 4, 3 and 2 show that losing rules
  // still contribute what the winner leaves open.
  const Row kRows[] = {
      {"specific last in the sheet",
       L"* { color: #000004; text-indent: 4px } p { color: #000003; letter-spacing: 3px }"
       L" .a { color: #000002; word-spacing: 2px } p.a { color: #000001 }"},
      {"specific first in the sheet",
       L"p.a { color: #000001 } .a { color: #000002; word-spacing: 2px }"
       L" p { color: #000003; letter-spacing: 3px } * { color: #000004; text-indent: 4px }"},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    // A book per row: in a shared one the second row's rules would merge into the first row's,
    // since selectors and sheet id are the same.
    CEKBaseBook book;
    const __EKCSSSTYLE* s = ParagraphA(book, r.css);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(1, Blue(s));
    ASSERT_NE(nullptr, s->text);
    EXPECT_EQ(2, s->text->wordSpacing.value);
    EXPECT_EQ(3, s->text->letterSpacing.value);
    EXPECT_EQ(4, s->text->indent.value);
    // The combined style lists one id for each rule that went into it: *, p, .a and p.a.
    EXPECT_EQ(4u, s->idList.size());
    EXPECT_EQ(s, ParagraphA(book, nullptr)) << "combined styles are cached";
    // Without the class only * and p match, and p wins with blue 3.
    Stack plain({{L"body", {}, {}}, {L"p", {}, {}}});
    EXPECT_EQ(3, Blue(book.FindBasicStyleRef(plain.open, {1})));
    // Neither the tag nor the class occurs in a selector, so only * is left.
    Stack div({{L"div", {L".b"}, {}}});
    const __EKCSSSTYLE* only = book.FindBasicStyleRef(div.open, {1});
    EXPECT_EQ(4, Blue(only));
    EXPECT_EQ(1u, only->idList.size()) << "a single match is the rule's own style";
  }
}

TEST_F(StyleRegistry, ImportantDeclarationsWinTheCascade) {
  struct Row {
    const char* name;
    const wchar_t* css;
    int blue;        // of the colour of p.a
    bool important;  // that colour marked
  };
  // The colour that should win has blue 1 in each row and the loser blue 2. The rows differ in
  // where the mark stands and in whether the two declarations share a rule, which covers both the
  // merge inside a rule and the cascade between rules.
  const Row kRows[] = {
      {"over a later, more specific rule",
       L".a { color: #000001 !important } p.a { color: #000002 }", 1, true},
      {"over a more specific rule before it",
       L"p.a { color: #000002 } .a { color: #000001 ! IMPORTANT }", 1, true},
      {"two important: the cascade order",
       L".a { color: #000002 !important } p.a { color: #000001 !important }", 1, true},
      {"over a later declaration of its rule", L".a { color: #000001 !important; color: #000002 }",
       1, true},
      {"over the same rule repeated", L".a { color: #000001 !important } .a { color: #000002 }", 1,
       true},
      {"another priority word is none", L"p.a { color: #000001 } .a { color: #000002 !ie }", 1,
       false},
      {"none", L".a { color: #000002 } p.a { color: #000001 }", 1, false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    CEKBaseBook book;
    const __EKCSSSTYLE* s = ParagraphA(book, r.css);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(r.blue, Blue(s));
    EXPECT_EQ(r.important, s->IsImportant(EK_FIELD_COLOR));
    EXPECT_FALSE(s->IsImportant(EK_FIELD_FONTWEIGHT)) << "only what the declaration set";
  }

  // A piece inherits the value with its mark; an element's own value, even normal, stands
  // against its parent's important one.
  Sheet(L"div { color: #000001 !important; text-indent: 2px !important }"
        L" p { text-indent: 3px } span { font-weight: bold }",
        1);
  // The colour comes from the div, as neither p nor span sets one, and arrives with its mark. For
  // the indent the p is nearer than the div, so its normal 3 replaces the important 2 and the
  // field ends up unmarked.
  const __EKCSSSTYLE* span = book_.FindOrAddPageRefStyle(
      OpenStyles(Stack({{L"div", {}, {}}, {L"p", {}, {}}, {L"span", {}, {}}})), 0, false);
  ASSERT_NE(nullptr, span);
  EXPECT_EQ(1, Blue(span));
  EXPECT_TRUE(span->IsImportant(EK_FIELD_COLOR));
  EXPECT_EQ(3, span->text->indent.value);
  EXPECT_FALSE(span->IsImportant(EK_FIELD_TEXTINDENT));
  EXPECT_FALSE(span->IsImportant(EK_FIELD_FONTWEIGHT));
  EXPECT_FALSE(span->IsImportant(EK_FIELD_TEXTALIGN)) << "the default's values are normal";
}

TEST_F(StyleRegistry, Combinators) {
  // No stack below contains an em, so a result of 9 would mean that a rule matched an element of
  // another type.
  Sheet(L"div > p span { color: #000001 }"
        L" h1 + p { color: #000002 }"
        L" h2 ~ ul { color: #000003 }"
        L" section div p { color: #000004 }"
        L" em { color: #000009 }",
        1);
  struct Row {
    const char* name;
    Stack stack;
    int blue;  // -1: no rule matches
  };
  // Earlier siblings are given as closed children of the parent, oldest first, so the last one
  // listed is directly before the open element. {div, h1} lets "h1 + p" match, {h1, div} does not,
  // while "h2 ~ ul" accepts an h2 anywhere in the list.
  const Row kRows[] = {
      {"span in p whose parent is a div",
       Stack({{L"body", {}, {}}, {L"div", {}, {}}, {L"p", {}, {}}, {L"span", {}, {}}}), 1},
      {"span deeper in such a p",
       Stack({{L"div", {}, {}}, {L"p", {}, {}}, {L"b", {}, {}}, {L"span", {}, {}}}), 1},
      {"p whose parent is a section",
       Stack({{L"body", {}, {}}, {L"section", {}, {}}, {L"p", {}, {}}, {L"span", {}, {}}}), -1},
      {"div is the grandparent of p",
       Stack({{L"div", {}, {}}, {L"section", {}, {}}, {L"p", {}, {}}, {L"span", {}, {}}}), -1},
      {"span without ancestors", Stack({{L"span", {}, {}}}), -1},
      {"p right after h1", Stack({{L"body", {}, {L"div", L"h1"}}, {L"p", {}, {}}}), 2},
      {"p after h1 and a div", Stack({{L"body", {}, {L"h1", L"div"}}, {L"p", {}, {}}}), -1},
      {"p without previous sibling", Stack({{L"body", {}, {}}, {L"p", {}, {}}}), -1},
      {"p alone", Stack({{L"p", {}, {}}}), -1},
      {"ul some time after h2",
       Stack({{L"body", {}, {L"h2", L"p", L"div"}}, {L"ul", {}, {}}}), 3},
      {"ul after no h2", Stack({{L"body", {}, {L"p"}}, {L"ul", {}, {}}}), -1},
      {"chain runs out of ancestors", Stack({{L"div", {}, {}}, {L"p", {}, {}}}), -1},
      {"whole chain", Stack({{L"section", {}, {}}, {L"div", {}, {}}, {L"p", {}, {}}}), 4},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    const __EKCSSSTYLE* s = Match(r.stack);
    EXPECT_EQ(r.blue, Blue(s));
    if (r.blue < 0) {
      // Blue gives -1 for null as well, so the pointer is compared too: no match has to give the
      // shared blank style.
      EXPECT_EQ(CEKBaseBook::m_psBlankStyle.get(), s);
    }
  }
  // A chained rule outranks a simple one of the same step.
  Sheet(L"p span { color: #000005 } span { color: #000006 }", 1);
  // This stack has no div, so "div > p span" from the first sheet stays out. "p span" must give 5
  // although the plain span rule with 6 comes later in the text.
  EXPECT_EQ(5, Blue(Match(Stack({{L"p", {}, {}}, {L"span", {}, {}}}))));
}

TEST_F(StyleRegistry, SheetScope) {
  Sheet(L"p { color: #000007 }", 7);
  Sheet(L"p { color: #000008 }", 8);
  // Parsed directly because the helper fixes the sheet name. No row lists id 0, yet its indent of
  // 9 has to show up in all of them, even with an empty scope.
  ASSERT_EQ(0, CE2XPageStyleParser().Parse(CUnicodeString(L"p { text-indent: 9px }"),
                                           CUnicodeString(L"@DefaultCSS"), 0, &book_));
  struct Row {
    const char* name;
    std::vector<long> sheets;
    int blue;
  };
  // {7, 8} gives 8 and {8, 7} gives 7, so the position in the list decides, not the id or the
  // order of parsing.
  const Row kRows[] = {
      {"nothing in scope", {}, -1},
      {"sheet 7", {7}, 7},
      {"sheet 8", {8}, 8},
      {"both: the later sheet ranks higher", {7, 8}, 8},
      {"both, other order", {8, 7}, 7},
      {"other sheets only", {3, 4}, -1},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.name);
    const __EKCSSSTYLE* s = Match(Stack({{L"p", {}, {}}}), r.sheets);
    EXPECT_EQ(r.blue, Blue(s));
    ASSERT_NE(nullptr, s->text) << "the default sheet is always in scope";
    EXPECT_EQ(9, s->text->indent.value);
  }
}

TEST_F(StyleRegistry, PieceStyles) {
  // Colour, font and indent are inherited, margins are not. The div and the p both set a left
  // margin, so 5, 7 or 0 tells where a result took it from.
  Sheet(L"div { color: #000001; margin-left: 5px; font-family: Body }"
        L" p { font-weight: bold; margin-left: 7px } span { text-indent: 3px }",
        1);
  Stack stack({{L"div", {}, {}}, {L"p", {}, {}}, {L"span", {}, {}}});
  const std::vector<long> ids = OpenStyles(stack);
  // The first two ids stand for a piece directly inside the p, the full list for one inside the
  // span.
  const std::vector<long> pIds(ids.begin(), ids.begin() + 2);

  __EKCSSSTYLE* full = book_.FindOrAddPageRefStyle(pIds, 0x1, false);
  ASSERT_NE(nullptr, full);
  EXPECT_EQ(7, full->margin[EK_SIDE_LEFT].value) << "the innermost style is copied whole";
  EXPECT_EQ(700, full->font->weight);
  EXPECT_EQ(1, Blue(full)) << "colour inherited from the div";
  EXPECT_EQ(2, full->list->type) << "the default fills what no rule set";
  EXPECT_EQ(EK_UNIT_PX, full->padding[EK_SIDE_TOP].unit);
  ASSERT_FALSE(full->font->fontItems.empty());
  // The family comes from the div and the weight from the p, so the font item has to be chosen
  // after both are combined.
  EXPECT_EQ(std::wstring(L"Body"), full->font->fontItems.front()->family);
  EXPECT_EQ(700, full->font->fontItems.front()->weight) << "the variant of the piece's weight";
  EXPECT_EQ(pIds, full->idList);
  EXPECT_EQ(0x1, full->flags);

  // Read just before the repeated request, so the difference counts that request alone.
  const size_t hits = book_.PageRefCacheHits();
  EXPECT_EQ(full, book_.FindOrAddPageRefStyle(pIds, 0x8, false));
  EXPECT_EQ(hits + 1, book_.PageRefCacheHits());
  // The cached object itself changes, 0x1 | 0x8 = 0x9, so those who already hold the pointer see
  // the added flag too.
  EXPECT_EQ(0x9, full->flags) << "a hit adds its flags";

  // The same ids with the last argument true give a second cached style, in which the p's own
  // margin of 7 is dropped.
  __EKCSSSTYLE* inherited = book_.FindOrAddPageRefStyle(pIds, 0, true);
  ASSERT_NE(nullptr, inherited);
  EXPECT_NE(full, inherited);
  EXPECT_EQ(0, inherited->margin[EK_SIDE_LEFT].value) << "only inherited groups are kept";
  EXPECT_EQ(700, inherited->font->weight);
  EXPECT_EQ(1, Blue(inherited));
  // The inherited-only variant carries an extra 0 at the end of its id list, which keeps it apart
  // from the full style of the same elements.
  std::vector<long> key = pIds;
  key.push_back(0);
  EXPECT_EQ(key, inherited->idList);

  __EKCSSSTYLE* span = book_.FindOrAddPageRefStyle(ids, 0, false);
  EXPECT_NE(full, span);
  EXPECT_EQ(3, span->text->indent.value);
  EXPECT_EQ(0, span->margin[EK_SIDE_LEFT].value) << "margins are not inherited";
  EXPECT_EQ(700, span->font->weight);

  __EKCSSSTYLE* blankElement = book_.FindOrAddPageRefStyle({0}, 0, false);
  ASSERT_NE(nullptr, blankElement);
  EXPECT_EQ(400, blankElement->font->weight);
  EXPECT_EQ(nullptr, book_.FindOrAddPageRefStyle({987654}, 0, false)) << "unknown ids skipped";
  EXPECT_EQ(nullptr, book_.FindOrAddPageRefStyle({}, 0, false));
  // These are full, inherited, span and blankElement. The cache hit and the two null results add
  // nothing.
  EXPECT_EQ(4u, book_.PageRefStyleCount());
}

TEST_F(StyleRegistry, StyleSheetFilesAndFonts) {
  bool isNew = false;
  // The first request for a path creates an entry that is not yet parsed and sets isNew; later
  // ones return the same entry and clear it.
  __EKCSSINCLUDEDATA* a = book_.FindOrAddStyleFileRel(L"OEBPS/a.css", isNew);
  EXPECT_TRUE(isNew);
  EXPECT_FALSE(a->parsed);
  EXPECT_EQ(a, book_.FindOrAddStyleFileRel(L"OEBPS/a.css", isNew));
  EXPECT_FALSE(isNew);
  EXPECT_NE(a, book_.FindOrAddStyleFileRel(L"OEBPS/A.css", isNew)) << "paths are exact";
  EXPECT_TRUE(isNew);

  // Body is named once at normal weight, with spaces inside its quotes, and once in bold. After
  // trimming both belong to one font with two variants.
  Sheet(L"p { font-family: serif, ' Body ' } h1 { font-family: Body; font-weight: bold }", 1);
  // Checked first because operator[] on a map adds an empty entry for a missing name, and the next
  // line would dereference it.
  ASSERT_TRUE(book_.fonts.count(L"serif"));
  EXPECT_EQ(1, book_.fonts[L"serif"]->variants.front()->genericFamily);
  ASSERT_TRUE(book_.fonts.count(L"Body")) << "names are trimmed";
  EXPECT_EQ(2u, book_.fonts[L"Body"]->variants.size()) << "normal and bold";
}

TEST_F(StyleRegistry, PieceStyleFindsTheFontFileOfItsWeight) {
  // The manifest entry and its place in hrefMap are set up before the sheet is parsed, so that
  // url(b.ttf) has a target. hrefMap gets only a plain pointer; the manifest keeps the entry
  // alive.
  book_.manifest.emplace_back(new __EKEPUBMANIFEST);
  book_.manifest.back()->href = L"b.ttf";
  book_.hrefMap[L"b.ttf"] = book_.manifest.back().get();
  Sheet(L"@font-face { font-family: Body; font-weight: bold; src: url(b.ttf) }"
        L" div { font-family: Body } p { font-weight: bold }",
        1);
  Stack stack({{L"div", {}, {}}, {L"p", {}, {}}});
  std::vector<long> ids;
  std::vector<__EKPAGEPARSERTAGINFO*> open;
  // The same walk as in OpenStyles, except that the elements do not keep their styles.
  for (__EKPAGEPARSERTAGINFO* el : stack.open) {
    open.push_back(el);
    ids.push_back(book_.FindBasicStyleRef(open, {1})->id);
  }
  const __EKCSSSTYLE* div = book_.FindStyleById(ids[0]);
  ASSERT_TRUE(div && div->font && !div->font->fontItems.empty());
  EXPECT_FALSE(div->font->fontItems.front()->hasFiles) << "the normal variant has no file";
  // Neither rule names both halves: the div gives the family Body, the p gives weight 700. Only
  // the combined style can pick the bold variant, the one that @font-face gave a file.
  __EKCSSSTYLE* piece = book_.FindOrAddPageRefStyle(ids, 0, false);
  ASSERT_TRUE(piece && piece->font && !piece->font->fontItems.empty());
  const __EKCSSFONTITEM* v = piece->font->fontItems.front();
  EXPECT_EQ(700, v->weight);
  EXPECT_TRUE(v->hasFiles);
  ASSERT_EQ(1u, v->files.size());
  EXPECT_EQ(std::wstring(L"b.ttf"), v->files.front()->href.GetBuffer());
}
