// The piece style editor: a style's "PieceStyle" element leaves out whatever equals its default.
#include "engine/editing/CXPLPieceStyleEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/editing/XPLEditingStartHook.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "tests/engine/editing/editor_xml_testutil.h"

namespace {

// Editing is installed before each test and uninstalled after it, so every style here is made, and
// its editor asked for, while the install is in force.
class PieceStyleEditor : public ::testing::Test {
 protected:
  void SetUp() override { XPLEditingInstall(); }
  void TearDown() override { XPLEditingUninstall(); }

  /// A style as the style table makes a new one: an id, default text, one font entry without
  /// a name, a white background and zero margins.
  static std::unique_ptr<CXPLPieceStyle> NewStyle(long id) {
    std::unique_ptr<CXPLPieceStyle> style(new CXPLPieceStyle());
    style->SetID(id);
    style->m_pText.reset(new __XPL_PIECESTYLETEXT());
    style->m_pFonts.emplace_back(new __XPL_PIECESTYLEFONT());
    style->m_pBackground.reset(new __XPL_PIECESTYLEBACKGROUND());
    style->m_pMargin.reset(new __XPL_PIECESTYLEMARGIN());
    return style;
  }
  // Gives null when the style's editor object is missing or of another type. The first test
  // asserts on this before it uses the editor. Callers do not delete the result.
  static CXPLPieceStyleEditor* Editor(CXPLPieceStyle& style) {
    return dynamic_cast<CXPLPieceStyleEditor*>(style.GetEditorObj());
  }
  // Fixes the subset at 16, so the tests vary only the style and the version. The result of Write
  // comes back through rc beside the text.
  static std::string Write(CXPLPieceStyle& style, KTVF_VERSION version, long* rc) {
    return edit_test::ElementXML(
        L"PieceStyle", [&](IEosXMLSAXWriter* w) { return Editor(style)->Write(w, 16, version); },
        rc);
  }
};

TEST_F(PieceStyleEditor, ANewStyleWritesOnlyItsIDAndName) {
  std::unique_ptr<CXPLPieceStyle> style = NewStyle(12);
  ASSERT_NE(nullptr, Editor(*style));
  ASSERT_EQ(0, Editor(*style)->SetName(L"body"));
  long rc = -1;
  EXPECT_EQ("<PieceStyle ID=\"12\" Name=\"body\"/>", Write(*style, 0x102, &rc));
  EXPECT_EQ(0, rc);
  // An empty name removes it.
  ASSERT_EQ(0, Editor(*style)->SetName(L""));
  EXPECT_EQ("<PieceStyle ID=\"12\"/>", Write(*style, 0x102, &rc));
}

TEST_F(PieceStyleEditor, TextIsWrittenOnlyBeyondTheDefaults) {
  struct Case {
    const char* name;
    double indent;
    const char* expect;
  };
  // An indent of 2.00005 differs from 2 by only 0.00005 and is left out as the default. Values
  // clearly above it (2.5) and below it (1) are both written.
  const Case kCases[] = {
      {"indent within the tolerance", 2.00005, "<PieceStyle ID=\"3\"/>"},
      {"indent 2.5", 2.5, "<PieceStyle ID=\"3\"><Text><Indent>2.5</Indent></Text></PieceStyle>"},
      {"indent 1", 1.0, "<PieceStyle ID=\"3\"><Text><Indent>1</Indent></Text></PieceStyle>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CXPLPieceStyle> style = NewStyle(3);
    // Set on the style directly, so the row tests what the writer leaves out and not a setter. One
    // value off its default brings in the Text element with that value alone.
    style->m_pText->m_dIndent = c.indent;
    long rc = -1;
    EXPECT_EQ(c.expect, Write(*style, 0x102, &rc));
    EXPECT_EQ(0, rc);
  }
}

TEST_F(PieceStyleEditor, TypeOnlyBefore12AndOnlyForStyleTypes) {
  struct Case {
    const char* name;
    XEK_PIECE_TYPE type;
    KTVF_VERSION version;
    const char* expect;
  };
  // The first two rows differ only in version, which shows that 1.2 drops the attribute. The third
  // stays at 1.1, so there the type itself is the reason for the omission.
  const Case kCases[] = {
      {"table at 1.1", 3, 0x101, "<PieceStyle ID=\"3\" Type=\"Table\"/>"},
      {"table at 1.2", 3, 0x102, "<PieceStyle ID=\"3\"/>"},
      {"superscript at 1.1", 14, 0x101, "<PieceStyle ID=\"3\"/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CXPLPieceStyle> style = NewStyle(3);
    // The setter accepts type 14 with 0 just as it accepts 3. The filtering happens at the write,
    // which leaves the attribute out and still returns 0.
    ASSERT_EQ(0, Editor(*style)->SetType(c.type));
    long rc = -1;
    EXPECT_EQ(c.expect, Write(*style, c.version, &rc));
    EXPECT_EQ(0, rc);
  }
}

}  // namespace
