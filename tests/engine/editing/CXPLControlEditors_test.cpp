// The control editor base and the control style editor: the border, background and text
// style writers row by row, the shared control attributes and children, rebinding after form
// renames, a style's parts and its text size through a move between unit ratios.
#include "engine/editing/CXPLControlEditors.h"

#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/base/XPLEditorBase.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/editing/editor_ids_testutil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using edit_test::ExpectEditorIdsReachTheirInterfaces;
using edit_test::InterfaceOf;
using edit_test::Make;

// The tests below pass this one subset and version pair to every writer call, so the expected XML
// strings hold for this pair only.
constexpr KTVF_SUBSET kFull = 16;
constexpr KTVF_VERSION kV12 = 0x102;

// The editing install runs before each test body and is undone after it, so the model objects must
// be created inside the tests: their editors come from GetEditorObj() on each object.
class ControlEditorsTest : public ::testing::Test {
 protected:
  void SetUp() override { XPLEditingInstall(); }
  void TearDown() override { XPLEditingUninstall(); }

  // Alpha comes first, the same order as in the expected text: Argb(128, 10, 20, 30) is written as
  // "[AR 128 10 20 30]".
  static __DK_ARGBCOLOR Argb(int a, int r, int g, int b) {
    __DK_ARGBCOLOR c;
    c.alpha = a;
    c.red = r;
    c.green = g;
    c.blue = b;
    return c;
  }
  // The border editor takes an ARGB value directly, but a background stores a __DK_COLOR, so the
  // background rows convert through this helper.
  static __DK_COLOR Color(const __DK_ARGBCOLOR& argb) {
    __DK_COLOR c;
    ARGB2DKColor(argb, c);
    return c;
  }
  // Runs one writer inside a root element R, so the expected strings carry <R> around the result.
  // What fill returns is the code that the tests compare through rc; the string matters only when
  // that code is 0.
  template <typename Fill>
  static std::string XML(const wchar_t* element, Fill fill, long* rc) {
    return edit_test::ElementXML(L"R", [&](IEosXMLSAXWriter* w) { return fill(element, w); }, rc);
  }
};

// Width and colour are written in every successful row, even a width of 0. Appearance 0 and line
// type 1 are the defaults and leave no attribute, while type 0 is written as "None". Values just
// past the known ones must give an error code and not a guessed name.
TEST_F(ControlEditorsTest, BorderWriterTable) {
  struct Case {
    const char* name;
    int appearance;
    double width;
    int type;
    bool sides;
    long rc;
    // Null in the failing rows: only the return code is checked there, because output cut short by
    // an error has no agreed content.
    const char* xml;  // inside <R>
  };
  const Case kCases[] = {
      {"raised solid: width and colour only", 0, 1.5, 1, false, 0,
       "<B LineWidth=\"1.5\" Color=\"[AR 128 10 20 30]\"/>"},
      {"sunken dash", 1, 0, 2, false, 0,
       "<B Appearance=\"Sunken\" LineWidth=\"0\" Color=\"[AR 128 10 20 30]\" Type=\"Dash\"/>"},
      {"flat none", 2, 2, 0, false, 0,
       "<B Appearance=\"Flat\" LineWidth=\"2\" Color=\"[AR 128 10 20 30]\" Type=\"None\"/>"},
      {"sides in order, each its own line", 0, 1, 1, true, 0,
       "<B LineWidth=\"1\" Color=\"[AR 128 10 20 30]\">"
       "<Top LineWidth=\"0.25\" Color=\"[AR 255 1 2 3]\" Type=\"Dash\"/>"
       "<Right LineWidth=\"3\" Color=\"[AR 255 1 2 3]\"/></B>"},
      {"appearance out of range", 3, 1, 1, false, XPLR_CSE_BORDER_BADAPPEARANCE, nullptr},
      {"line type out of range", 0, 1, 7, false, XPLR_CSE_BORDER_BADTYPE, nullptr},
  };
  // Each row gets a new border, so the sides set in one row cannot show up in the next.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLFormBorder border;
    auto* editor = dynamic_cast<CXPLFormBorderEditor*>(border.GetEditorObj());
    ASSERT_NE(nullptr, editor);
    editor->SetAppearance(c.appearance);
    editor->SetLineWidth(c.width);
    editor->SetLineColor(Argb(128, 10, 20, 30));
    editor->SetLineType(c.type);
    if (c.sides) {
      __XEK_FORMBORDER_LINESTYLE line;
      line.width = 0.25;
      line.color = Argb(255, 1, 2, 3);
      line.type = 2;
      editor->SetTop(line);
      // The same struct is reused for the right side. The expected Top still has width 0.25 and
      // "Dash", so SetTop has to take the values over during the call. The colour is left as it
      // was, and type 1 makes Right drop its Type attribute.
      line.width = 3;
      line.type = 1;
      editor->SetRight(line);
    }
    long rc = -1;
    const std::string xml = XML(
        L"B",
        [&](const wchar_t* e, IEosXMLSAXWriter* w) {
          return CXPLControlStyleEditor::WriteFormBorder(e, &border, w, kFull, kV12);
        },
        &rc);
    EXPECT_EQ(c.rc, rc);
    if (c.xml) { EXPECT_EQ(std::string("<R>") + c.xml + "</R>", xml); }
  }
  // A missing border is refused with an error code instead of being written as an empty element.
  long rc = -1;
  XML(L"B",
      [](const wchar_t* e, IEosXMLSAXWriter* w) {
        return CXPLControlStyleEditor::WriteFormBorder(e, nullptr, w, kFull, kV12);
      },
      &rc);
  EXPECT_EQ(DKR_INVALIDARG, rc);
}

// The ids are set in every row, yet Image and Shading appear only when the matching unit pointer
// is set. The pointer decides whether the child is written, and the id field supplies its text.
TEST_F(ControlEditorsTest, BackgroundWriterTable) {
  CXPLTextField unit;  // stands in for the image and shading units a style resolved
  struct Case {
    const char* name;
    bool color;
    bool image;
    bool shading;
    const char* xml;
  };
  const Case kCases[] = {
      {"empty", false, false, false, "<R><G/></R>"},
      {"colour", true, false, false, "<R><G><Color Value=\"[AR 255 0 0 255]\"/></G></R>"},
      {"ids without their units are not written", false, false, false, "<R><G/></R>"},
      {"resolved image and shading", true, true, true,
       "<R><G><Color Value=\"[AR 255 0 0 255]\"/><Image>12</Image><Shading>40</Shading></G></R>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __XPL_FORMBACKGROUND background;
    background.m_nImageID = 12;
    background.m_nShadingID = 40;
    // The colour is held through an owning pointer. Left null, it means no colour, and the Color
    // child is omitted.
    if (c.color) background.m_color.m_pValue.reset(new __DK_COLOR(Color(Argb(255, 0, 0, 255))));
    // Both pointers may refer to the same object, so the 12 and 40 in the output can come only
    // from the id fields. The unit is declared outside the loop and outlives each background.
    if (c.image) background.m_pImageUnit = &unit;
    if (c.shading) background.m_pShadingUnit = &unit;
    long rc = -1;
    const std::string xml = XML(
        L"G",
        [&](const wchar_t* e, IEosXMLSAXWriter* w) {
          return CXPLControlStyleEditor::WriteFormBackground(e, &background, w, kFull, kV12);
        },
        &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(c.xml, xml);
  }
}

// Horizontal 0 and vertical 1 are the defaults and write no attribute, so vertical 0 does appear,
// as "Top". An empty font name is left out too, while size and colour are written in every
// successful row. The accepted ranges are 0 to 3 horizontally and 0 to 2 vertically.
TEST_F(ControlEditorsTest, TextStyleWriterTable) {
  struct Case {
    const char* name;
    int hAlign;
    int vAlign;
    const wchar_t* font;
    float size;
    long rc;
    const char* xml;
  };
  const Case kCases[] = {
      {"left and middle: size and colour only", 0, 1, L"", 10.0f, 0,
       "<R><T Size=\"10\" Color=\"[R 0 0 0]\"/></R>"},
      {"middle, top, a font", 1, 0, L"DejaVu Sans", 12.5f, 0,
       "<R><T HAlign=\"Middle\" VAlign=\"Top\" Font=\"DejaVu Sans\" Size=\"12.5\" "
       "Color=\"[R 0 0 0]\"/></R>"},
      {"right, bottom", 2, 2, L"", 8.0f, 0,
       "<R><T HAlign=\"Right\" VAlign=\"Bottom\" Size=\"8\" Color=\"[R 0 0 0]\"/></R>"},
      {"justify", 3, 1, L"", 9.0f, 0,
       "<R><T HAlign=\"Justify\" Size=\"9\" Color=\"[R 0 0 0]\"/></R>"},
      {"horizontal out of range", 4, 1, L"", 9.0f, XPLR_CSE_TS_BADHALIGN, nullptr},
      {"vertical out of range", 0, 3, L"", 9.0f, XPLR_CSE_TS_BADVALIGN, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __XPL_FORMTEXTSTYLE style;
    style.m_nHAlign = c.hAlign;
    style.m_nVAlign = c.vAlign;
    style.m_strFont = c.font;
    style.m_fSize = c.size;
    long rc = -1;
    const std::string xml = XML(
        L"T",
        [&](const wchar_t* e, IEosXMLSAXWriter* w) {
          return CXPLControlStyleEditor::WriteFormTextStyle(e, &style, w, kFull, kV12);
        },
        &rc);
    EXPECT_EQ(c.rc, rc);
    if (c.xml) { EXPECT_EQ(c.xml, xml); }
  }
}

// The attributes and children every control shares, written by the base for any kind.
TEST_F(ControlEditorsTest, SharedAttributesAndChildren) {
  // A button stands for any control here, and the calls go through the base editor class.
  CXPLButton control;
  auto* editor = dynamic_cast<CXPLControlEditor*>(control.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  // The cast picks the address of the interface part within the editor, which can differ from the
  // address of the editor itself. The next check asks for the control's own interface and must get
  // the edited object back, not the editor.
  EXPECT_EQ(static_cast<IXEKControlEditor*>(editor),
            editor->QueryInterface(XEK_IID_IXEKControlEditor));
  EXPECT_EQ(static_cast<IXEKControl*>(&control), editor->QueryInterface(XEK_IID_IXEKControl));
  control.SetID(7);
  // Attributes have to be written before any child, since a streaming writer cannot go back to the
  // start tag. An error from the first step skips the second and becomes the result.
  auto both = [&](IEosXMLSAXWriter* w) {
    long rc = editor->WriteControlAttributes(w, kFull, kV12);
    return rc != 0 ? rc : editor->WriteControlElements(w, kFull, kV12);
  };
  long rc = -1;
  edit_test::ElementXML(L"Button", both, &rc);
  EXPECT_EQ(XPLR_CTRL_BADSIZE, rc) << "no size yet";

  editor->SetWidth(40);
  editor->SetHeight(0);
  edit_test::ElementXML(L"Button", both, &rc);
  EXPECT_EQ(XPLR_CTRL_BADSIZE, rc) << "a zero height";

  // With both sizes above zero the write succeeds. Caption is present although no text was set,
  // while Border and Background stay out until they exist.
  editor->SetHeight(12.25);
  EXPECT_EQ("<Button ID=\"7\" Width=\"40\" Height=\"12.25\"><Caption/></Button>",
            edit_test::ElementXML(L"Button", both, &rc));
  EXPECT_EQ(0, rc);

  editor->SetDisabled(true);
  editor->SetStyleName(L"Plain");
  editor->SetPromptText(L"Say yes");
  // Only the width is changed on the new border. Its appearance and line type are still the
  // defaults that the writer omits, and its untouched colour is written in the "[R ...]" form
  // without alpha.
  editor->CreateBorder()->m_dWidth = 2;
  editor->SetBackgroundColor(Argb(255, 1, 2, 3));
  EXPECT_EQ(
      "<Button ID=\"7\" Width=\"40\" Height=\"12.25\" Disabled=\"true\" StyleName=\"Plain\" "
      "PromptText=\"Say yes\"><Caption/>"
      "<Border LineWidth=\"2\" Color=\"[R 0 0 0]\"/>"
      "<Background><Color Value=\"[AR 255 1 2 3]\"/></Background></Button>",
      edit_test::ElementXML(L"Button", both, &rc));
  EXPECT_EQ(0, rc);

  // Removing the border and passing a null style name must bring back the unset state, which the
  // getters report as null, not as an empty name.
  editor->RemoveBorder();
  editor->SetStyleName(nullptr);
  EXPECT_EQ(nullptr, control.GetBorder());
  EXPECT_EQ(nullptr, control.GetStyleName());
  // The lambda ignores the writer it is handed and passes null, so the code checked is the one for
  // a missing writer.
  long none = -1;
  edit_test::ElementXML(
      L"X", [&](IEosXMLSAXWriter*) { return editor->WriteControlAttributes(nullptr, kFull, kV12); },
      &none);
  EXPECT_EQ(DKR_INVALIDARG, none);
}

// The form name is the text before the first colon and must match a renamed form as a whole. For
// "G:/a[@k='x:y']" that gives G, which becomes G-3, and the second colon stays in the path. So
// "FF" is not touched by the rename of F.
TEST_F(ControlEditorsTest, BindingFollowsFormRenames) {
  XPL_FORMRENAMES renames;
  renames.emplace(CUnicodeString(L"F"), CUnicodeString(L"F-1"));
  renames.emplace(CUnicodeString(L"G"), CUnicodeString(L"G-3"));
  struct Case {
    const char* name;
    const wchar_t* binding;
    long rc;
    const wchar_t* after;
  };
  const Case kCases[] = {
      {"renamed form", L"F:/Data/Name", 0, L"F-1:/Data/Name"},
      {"path keeps its colons", L"G:/a[@k='x:y']", 0, L"G-3:/a[@k='x:y']"},
      {"form not renamed", L"H:/Data", 0, L"H:/Data"},
      {"prefix of a renamed name", L"FF:/Data", 0, L"FF:/Data"},
      {"colon first", L":/Data", XPLR_CED_BADBINDING, L":/Data"},
      {"colon last", L"F:", XPLR_CED_BADBINDING, L"F:"},
      {"no colon", L"F", XPLR_CED_BADBINDING, L"F"},
      {"empty", L"", 0, L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLTextField field;
    field.m_strBinding = c.binding;
    auto* editor = dynamic_cast<CXPLControlEditor*>(field.GetEditorObj());
    ASSERT_NE(nullptr, editor);
    // After an error the binding must read exactly as before. An empty binding is no error: the
    // control is simply not bound.
    EXPECT_EQ(c.rc, editor->RefreshBinding(renames));
    EXPECT_TRUE(field.m_strBinding == CUnicodeString(c.after));
  }

  // A page copy carrying the renames moves the binding along.
  CXPLTextField field;
  field.m_strBinding = L"F:/x";
  __XPLPAGEMOVEPARAM param;
  // The parameter only points at the map, so the map has to live until the move call has returned.
  param.m_pFormRenames = &renames;
  __XPLPAGEMOVEVAR var;
  ASSERT_EQ(0, field.GetEditorObj()->DoChangeForMove(param, var));
  EXPECT_TRUE(field.m_strBinding == CUnicodeString(L"F-1:/x"));
}

// A style is written only with a name and all its parts. The missing name is reported first, and a
// missing part has its own error code.
TEST_F(ControlEditorsTest, StyleNeedsEveryPartAndScalesWithTheUnitRatio) {
  CXPLControlStyle style;
  auto* editor = dynamic_cast<CXPLControlStyleEditor*>(style.GetEditorObj());
  ASSERT_NE(nullptr, editor);
  long rc = -1;
  auto write = [&](IEosXMLSAXWriter* w) { return editor->Write(w, kFull, kV12); };
  edit_test::ElementXML(L"ControlStyle", write, &rc);
  EXPECT_EQ(XPLR_STYLE_NONAME, rc);

  editor->SetName(L"S");
  editor->InitControlStyle();
  // Takes away one part of a complete style; the border's address is kept to show later that the
  // second InitControlStyle() did not replace it.
  style.m_pTextStyle.reset();
  CXPLFormBorder* border = style.m_pBorder.get();
  edit_test::ElementXML(L"ControlStyle", write, &rc);
  EXPECT_EQ(XPLR_CSE_NOTEXTSTYLE, rc);

  editor->InitControlStyle();
  EXPECT_EQ(border, style.m_pBorder.get()) << "only the missing part is made";
  ASSERT_NE(nullptr, style.m_pTextStyle);
  // Empty parts are still written as elements, and the new text style brings its default size of
  // 10, the starting value for the move below.
  EXPECT_EQ(
      "<ControlStyle Name=\"S\"><Border LineWidth=\"0\" Color=\"[R 0 0 0]\"/><Background/>"
      "<UIBorder LineWidth=\"0\" Color=\"[R 0 0 0]\"/><UIBackground/>"
      "<TextStyle Size=\"10\" Color=\"[R 0 0 0]\"/></ControlStyle>",
      edit_test::ElementXML(L"ControlStyle", write, &rc));
  EXPECT_EQ(0, rc);

  // A move at unit ratio 2 halves the text size.
  __XPLPAGEMOVEPARAM param;
  // The size is divided by the ratio: 10 / 2 = 5. The border widths are 0 in this style, so the
  // test says nothing about how they scale.
  param.m_dUnitRatio = 2;
  __XPLPAGEMOVEVAR var;
  ASSERT_EQ(0, editor->DoChangeForMove(param, var));
  EXPECT_FLOAT_EQ(5.0f, style.m_pTextStyle->m_fSize);
}


// The editor ids of the form objects and of the control base, asked of a new object, reach
// that object's one editor, which answers the id with the interface of its own class.
TEST_F(ControlEditorsTest, EveryEditorIdReachesItsKindsInterface) {
  // Each row gives a label, a way to make the object, the editor id to ask for and the cast that
  // yields the expected interface. The last row makes a text field but asks for the control base,
  // so the derived editor must answer the base id as well.
  ExpectEditorIdsReachTheirInterfaces({
      {"forms", Make<CXPLForms>, XEK_IID_IXEKFormsEditor,
       InterfaceOf<CXPLFormsEditor, IXEKFormsEditor>},
      {"form", Make<CXPLForm>, XEK_IID_IXEKFormEditor, InterfaceOf<CXPLFormEditor, IXEKFormEditor>},
      {"form border", Make<CXPLFormBorder>, XEK_IID_IXEKFormBorderEditor,
       InterfaceOf<CXPLFormBorderEditor, IXEKFormBorderEditor>},
      {"control style", Make<CXPLControlStyle>, XEK_IID_IXEKControlStyleEditor,
       InterfaceOf<CXPLControlStyleEditor, IXEKControlStyleEditor>},
      {"control base of a text field", Make<CXPLTextField>, XEK_IID_IXEKControlEditor,
       InterfaceOf<CXPLControlEditor, IXEKControlEditor>},
  });
}

}  // namespace
