// The style table read from small StyleTable parts: its CSS byte for byte (sibling rules, bare
// styles, hostile font names), lookups by id out of part order, the font-size cap and display
// copies that follow the stored style.
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/XPLStructureResult.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

/// A table parsed from the styles given, with the context it keeps pointing at.
struct ParsedTable {
  // The XML goes straight into table through its parser tree, so table.Parse() is not involved. A
  // failed parse does not stop construction; a test that cares must check parse.result itself.
  explicit ParsedTable(const std::string& styles)
      : parse(CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL)
                  ->GetStyleTableParserTree(),
              &table, "<StyleTable>" + styles + "</StyleTable>", &table) {
    // Lookup by id relies on this order, while GetStyle keeps the order of the part.
    table.SortStyles();  // as Parse does after a good parse
  }
  std::wstring CSS() const {
    CUnicodeString css;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and will not
    // compile in a function that returns a string.
    EXPECT_EQ(DKR_OK, table.GetStyleTableAsCSS(css));
    // An empty result never reaches GetBuffer, so the wstring cannot be built from a null pointer.
    return css.IsEmpty() ? std::wstring() : std::wstring(css.GetBuffer());
  }
  // Must stay declared before parse: members are built in declaration order, and the constructor
  // of parse already receives the address of table and fills it.
  CXPLStyleTable table;
  SchemaParse parse;
};

// Both numbers are pasted in as written, so a case decides the exact digits the parser reads, such
// as 0.05 against 0.1.
std::string Text(const std::string& lineGap, const std::string& paraSpacing) {
  return "<Text><Color>[R 0 0 0]</Color><Align>Left</Align><Indent>2.0</Indent><LineGap>" +
         lineGap + "</LineGap><ParaSpacing>" + paraSpacing + "</ParaSpacing></Text>";
}

// The name is inserted without escaping, so callers must pass valid XML text. The extra elements
// land inside Font, after Encoding.
std::string Font(const std::string& name, const std::string& extra = "") {
  return "<Font><Name>" + name + "</Name><Size>10.5</Size><Encoding>GBK</Encoding>" + extra +
         "</Font>";
}

TEST(CXPLStyleTable, CSS) {
  struct Case {
    const char* name;
    // Markup in a font name is written as entities, which the parser decodes before the CSS is
    // made. The hostile name therefore arrives with real quotes, braces, a backslash, a tab and a
    // line break. Those are dropped along with semicolons and angle brackets, while blanks,
    // colons, parentheses and the slash stay.
    std::string styles;
    // The whole expected text, blanks included: a font without margins leaves two blanks before
    // the closing brace, a text record alone leaves none.
    const wchar_t* css;
  };
  // Worked values: a line gap of 1.5 gives the sibling rule the 0.5em above a single line, while a
  // gap of 1.0 gives no rule. Paragraph spacing of 0.1 gives 0.1em, but 0.05 gives nothing. Colour
  // 255 16 1 becomes FF, 10, 01, each padded to two digits. Margins are divided by ten, so 10 is
  // 1.0mm and 5 is 0.5mm, and sides left out are written as 0.0mm.
  const Case kCases[] = {
      {"the example rule", "<PieceStyle ID='3'>" + Text("1.0", "0.0") + Font("SimSun") +
                               "</PieceStyle>",
       L".style3 { color: #000000; text-align: left; text-indent: 2.0em; line-height: 1.0em;"
       L"font-family: \"SimSun\"; font-size: 10.5pt;  }\n"},
      {"a line gap adds a sibling rule", "<PieceStyle ID='3'>" + Text("1.5", "0.0") +
                                             Font("SimSun") + "</PieceStyle>",
       L".style3 { color: #000000; text-align: left; text-indent: 2.0em; line-height: 1.5em;"
       L"font-family: \"SimSun\"; font-size: 10.5pt;  }\n"
       L"p + p.style3 { margin-top: 0.5em; }\n"},
      {"a bare style", "<PieceStyle ID='5'/>", L".style5 { }\n"},
      {"paragraph spacing under a tenth adds nothing",
       "<PieceStyle ID='1'>" + Text("1.0", "0.05") + "</PieceStyle>",
       L".style1 { color: #000000; text-align: left; text-indent: 2.0em; line-height: 1.0em;}\n"},
      {"paragraph spacing of a tenth adds a sibling rule",
       "<PieceStyle ID='1'>" + Text("1.0", "0.1") + "</PieceStyle>",
       L".style1 { color: #000000; text-align: left; text-indent: 2.0em; line-height: 1.0em;}\n"
       L"p + p.style1 { margin-top: 0.1em; }\n"},
      {"colour, italic, bold and margins in document units",
       "<PieceStyle ID='8'><Text><Color>[R 255 16 1]</Color><Align>Justify</Align></Text>" +
           Font("Sans", "<Style>Italic</Style><Weight>Bold</Weight>") +
           "<Margin><Left>10</Left><Top>5</Top></Margin></PieceStyle>",
       L".style8 { color: #FF1001; text-align: justify; text-indent: 2.0em; line-height: 1.0em;"
       L"font-family: \"Sans\"; font-size: 10.5pt; font-style: italic; font-weight: bold;"
       L"margin-left: 1.0mm; margin-right: 0.0mm; margin-top: 0.5mm; margin-bottom: 0.0mm; }\n"},
      {"a hostile font name cannot end the rule",
       "<PieceStyle ID='4'>" +
           Font("A&quot;; } body { x: url(&apos;\\&apos;);&#9;&#10;&lt;/style&gt;") +
           "</PieceStyle><PieceStyle ID='6'/>",
       L".style4 { font-family: \"A  body  x: url()/style\"; font-size: 10.5pt;  }\n"
       L".style6 { }\n"},
      {"a font name of nothing but unsafe characters is left out",
       "<PieceStyle ID='2'>" + Font("&quot;;{}") + "</PieceStyle>",
       L".style2 {  font-size: 10.5pt;  }\n"},
      {"part order, not id order", "<PieceStyle ID='9'/><PieceStyle ID='1'/>",
       L".style9 { }\n.style1 { }\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedTable parsed(c.styles);
    EXPECT_EQ(0, parsed.parse.result) << parsed.parse.Dump();
    EXPECT_EQ(std::wstring(c.css), parsed.CSS());
  }
}

// Export of a book without styles used to fail on the string form alone.
TEST(CXPLStyleTable, TableWithoutStylesGivesEmptyCSS) {
  CXPLStyleTable table;
  // Starts filled, so a call that returned success without touching its output would be caught.
  CUnicodeString css(L"stale");
  EXPECT_EQ(DKR_OK, table.GetStyleTableAsCSS(css));
  EXPECT_TRUE(css.IsEmpty());

  wchar_t* text = nullptr;
  IXEKStyleTable* face = static_cast<IXEKStyleTable*>(table.QueryInterface(XEK_IID_IXEKStyleTable));
  ASSERT_NE(nullptr, face);
  EXPECT_EQ(DKR_OK, face->GetStyleTableAsCSS(text));
  // Even an empty result is a real, terminated buffer, which the caller hands back through
  // FreeStyleTableCSS.
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(L'\0', text[0]);
  face->FreeStyleTableCSS(text);
  face->FreeStyleTableCSS(nullptr);
}

TEST(CXPLStyleTable, StyleByID) {
  // Part order is 7, 0, 2, 5 and id order is 0, 2, 5, 7, so the two kinds of lookup cannot be
  // mistaken for each other.
  ParsedTable parsed(
      "<PieceStyle ID='7'/><PieceStyle ID='0'/><PieceStyle ID='2'/><PieceStyle ID='5'/>");
  CXPLStyleTable& table = parsed.table;
  ASSERT_EQ(4u, table.GetStyleCount());
  EXPECT_EQ(7, table.GetStyle(0)->GetID());
  EXPECT_EQ(nullptr, table.GetStyle(4));
  struct Case {
    const char* name;
    long id;
    bool found;
    // Place in id order, counted from 0. The style with id 0 still takes place 0 although it
    // cannot be looked up, which puts id 2 at 1.
    unsigned position;
  };
  const Case kCases[] = {
      {"id 0 even when a style has it", 0, false, 0},
      {"first in id order", 2, true, 1},
      {"between", 5, true, 2},
      {"last", 7, true, 3},
      {"absent between", 3, false, 0},
      {"absent past the end", 8, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // With four styles no real position is 99, so a position left unset shows up.
    unsigned position = 99;
    CXPLPieceStyle* style = table.GetStyleByID(c.id, &position);
    EXPECT_EQ(c.found, style != nullptr);
    if (style) {
      EXPECT_EQ(c.id, style->GetID());
      EXPECT_EQ(c.position, position);
    }
  }
  EXPECT_EQ(nullptr, CXPLStyleTable().GetStyleByID(2));

  CXPLPieceStyle* added = nullptr;
  // The index is a place in part order, and the table picks the id itself. That id cannot be 0, or
  // the lookup below would find nothing.
  ASSERT_EQ(DKR_OK, table.InsertPieceStyle(1, added));
  ASSERT_NE(nullptr, added);
  EXPECT_EQ(added, table.GetStyle(1));
  EXPECT_EQ(added, table.GetStyleByID(added->GetID()));
  // Index 0 is the style with id 7, so removal has to take it out of the id lookup as well as the
  // part order.
  ASSERT_EQ(DKR_OK, table.RemovePieceStyle(0));
  EXPECT_EQ(nullptr, table.GetStyleByID(7));
  EXPECT_EQ(DKR_INVALIDARG, table.RemovePieceStyle(9));
}

TEST(CXPLStyleTable, FontSizeLimit) {
  CXPLStyleTable table;
  double limit = 0;
  // A limit of 0 counts as no limit even with the flag on, so 14 passes through unchanged below.
  table.SetFontSizeLimit(0, true);
  EXPECT_FALSE(table.GetFontSizeLimit(limit));
  struct Case {
    double size, capped;
  };
  double size = 14;
  table.LimitFontSize(size);
  EXPECT_EQ(14, size);
  table.SetFontSizeLimit(12, true);
  ASSERT_TRUE(table.GetFontSizeLimit(limit));
  EXPECT_EQ(12, limit);
  // The cap only lowers: 14 becomes 12, while 9 and 12 stay as they are.
  for (const Case& c : {Case{14, 12}, Case{9, 9}, Case{12, 12}}) {
    double s = c.size;
    table.LimitFontSize(s);
    EXPECT_EQ(c.capped, s) << c.size;
  }
  // With the flag off, a positive size sets no limit either.
  table.SetFontSizeLimit(20, false);
  EXPECT_FALSE(table.GetFontSizeLimit(limit));
  table.SetFontSizeLimit(12, true);
  size = 14;
  table.LimitFontSize(size);
  EXPECT_EQ(12, size);
}

TEST(CXPLStyleTable, DisplayCopiesFollowTheStoredStyle) {
  ParsedTable parsed("<PieceStyle ID='1' Name='body'>" + Text("1.0", "0.0") + Font("Serif") +
                     "</PieceStyle>");
  CXPLStyleTable& table = parsed.table;
  CXPLPieceStyle* stored = table.GetStyle(0);
  ASSERT_NE(nullptr, stored);
  IXEKPieceStyle* copy = table.GetDisplayStyleByIndex(0);
  ASSERT_NE(nullptr, copy);
  EXPECT_NE(static_cast<IXEKPieceStyle*>(stored), copy);
  // The copy is made once and handed out again, so changes made to it last until it is reset.
  EXPECT_EQ(copy, table.GetDisplayStyleByIndex(0));
  EXPECT_EQ(nullptr, table.GetDisplayStyleByIndex(1));
  EXPECT_STREQ(L"body", copy->GetName());

  // A change of the copy alone stays with the copy.
  __XEK_PIECEFONTSTYLE font;
  // Reading the record first keeps its other fields as they were when it is written back with a
  // new size.
  ASSERT_EQ(DKR_OK, copy->GetFontStyle(0, font));
  font.size = 30;
  ASSERT_EQ(DKR_OK, copy->SetFontStyle(0, font));
  EXPECT_EQ(10.5, stored->GetFontStyle(0u)->m_dSize);

  // A change of the stored style reaches the copy too.
  __XEK_PIECETEXTSTYLE text;
  ASSERT_EQ(DKR_OK, stored->GetTextStyle(text));
  text.lineGap = 2.5;
  text.red = 200;
  ASSERT_EQ(DKR_OK, stored->SetTextStyle(text));
  __XEK_PIECETEXTSTYLE seen;
  ASSERT_EQ(DKR_OK, copy->GetTextStyle(seen));
  EXPECT_EQ(2.5, seen.lineGap);
  EXPECT_EQ(200, seen.red);
  EXPECT_TRUE(stored->GetEditorObj()->IsModified());

  // Resetting discards what was changed on the copy alone. The font size returns from 30 to the
  // stored 10.5, while the line gap of 2.5 remains because it belongs to the stored style.
  EXPECT_EQ(DKR_OK, table.ResetDisplayStyleByIndex(0));
  EXPECT_EQ(DKR_FAILED, table.ResetDisplayStyleByIndex(1));
  IXEKPieceStyle* fresh = table.GetDisplayStyleByIndex(0);
  ASSERT_NE(nullptr, fresh);
  ASSERT_EQ(DKR_OK, fresh->GetFontStyle(0, font));
  EXPECT_EQ(10.5, font.size);
  ASSERT_EQ(DKR_OK, fresh->GetTextStyle(seen));
  EXPECT_EQ(2.5, seen.lineGap);
}

TEST(CXPLStyleTable, DefaultsAndInterfaces) {
  CXPLStyleTable table;
  EXPECT_EQ(-1, table.GetDocumentFontUsage());
  EXPECT_TRUE(table.WhetherIgnoreParaFirstBlanksIfIndentExist());
  EXPECT_EQ(0u, table.GetStyleCount());
  // Clearing a table that has no styles is reported as an error, not as a harmless success.
  EXPECT_EQ(DKR_INVALIDARG, table.ClearPieceStyles());

  IXEKPieceStyle* fallback = table.GetDefaultDisplayStyle();
  ASSERT_NE(nullptr, fallback);
  __XEK_PIECETEXTSTYLE text;
  ASSERT_EQ(DKR_OK, fallback->GetTextStyle(text));
  EXPECT_EQ(255, text.alpha);
  EXPECT_EQ(0, text.red);
  EXPECT_EQ(2.0, text.indent);
  EXPECT_EQ(1.0, text.lineGap);
  ASSERT_EQ(1u, fallback->GetFontStyleCount());
  __XEK_PIECEFONTSTYLE font;
  ASSERT_EQ(DKR_OK, fallback->GetFontStyle(0, font));
  // The default style has a font record but no font name, so users of it must be ready for null.
  EXPECT_EQ(nullptr, font.name);
  EXPECT_EQ(10.0, font.size);
  __XEK_PIECEMARGINSTYLE margin;
  EXPECT_EQ(DKR_OK, fallback->GetMarginStyle(margin));
  EXPECT_EQ(DKR_FAILED, fallback->GetFontStyle(1, font));

  // A style without its records answers the record defaults.
  ParsedTable parsed("<PieceStyle ID='4'/>");
  CXPLPieceStyle* bare = parsed.table.GetStyle(0);
  ASSERT_NE(nullptr, bare);
  EXPECT_EQ(0xFF000000u, bare->GetColor());
  EXPECT_EQ(2.0, bare->GetIndent());
  EXPECT_EQ(1.0, bare->GetLineGap());
  // The single getters above fall back to defaults, but the calls that fill a whole record fail
  // when the style lacks it.
  EXPECT_EQ(DKR_FAILED, bare->GetTextStyle(text));
  EXPECT_EQ(DKR_FAILED, bare->GetMarginStyle(margin));
  EXPECT_EQ(nullptr, bare->GetName());

  // The casts matter: with several base classes, each interface may sit at a different address
  // within the object.
  EXPECT_EQ(static_cast<IXEKPieceStyle*>(bare), bare->QueryInterface(XEK_IID_IXEKPieceStyle));
  EXPECT_EQ(static_cast<IXEKBaseUnit*>(bare), bare->QueryInterface(XEK_IID_IXEKBaseUnit));
  EXPECT_EQ(XEK_UNIT_PIECESTYLE, bare->GetUnitType());
  // The editor id makes the editor; without the editing layer it has no interface to give.
  EXPECT_EQ(nullptr, bare->QueryInterface(XEK_IID_IXEKPieceStyleEditor));
  EXPECT_TRUE(bare->HasEditor());
  EXPECT_EQ(static_cast<IXEKStyleTable*>(&table), table.QueryInterface(XEK_IID_IXEKStyleTable));
  EXPECT_EQ(nullptr, table.QueryInterface(XEK_IID_IXEKPiece));
}

TEST(CXPLStyleTable, ParseWithoutLocation) {
  CXPLStyleTable table(nullptr, CUnicodeString());
  // The location is checked first: without one the result is the no-location code, and with one
  // but a null first argument it is the parse error.
  EXPECT_EQ(XPL_LOG_STYLETABLE_NOLOC, table.Parse());
  CXPLStyleTable orphan(nullptr, CUnicodeString(L"Styles.xml"));
  EXPECT_EQ(XPLR_STYLETABLE_PARSE, orphan.Parse());
}

}  // namespace
