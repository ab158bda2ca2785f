// The field and button editors: what each kind writes after the shared attributes, the values
// left out as a reader's defaults, the refusals (no binding, no size), what the interfaces
// answer, and each written element read back through the part tree and written again alike.
// On a page of a package: a size the reader refuses fails the save, and a value set through a
// field is saved, read back through its binding and drawn.
#include "engine/editing/CXPLFieldEditors.h"

#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "tests/engine/editing/control_kind_testutil.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace edit_test;

namespace field_test {

// Fields not named here keep the structure's own defaults. The colour is fixed, so each style made
// this way is written with [AR 255 10 20 30], and a null font means no face is named.
__XEK_TEXTSTYLEINFO Style(int h, int v, const wchar_t* font, double size) {
  __XEK_TEXTSTYLEINFO s;
  s.hAlign = h;
  s.vAlign = v;
  s.font = font;
  s.size = size;
  s.color = {255, 10, 20, 30};
  return s;
}


// This must match the ID and size of the controls the fixture makes, because the rows compare the
// whole element.
const char* const kShared = "ID=\"7\" Width=\"100\" Height=\"20\"";

// The start tag is left open on purpose: a row adds its own attributes and then closes it.
std::string Open(const char* element) { return std::string("<") + element + " " + kShared; }

// The signature is that of a row's change function, so a row can name Bind directly or call it
// first in its own lambda. With the fixture's form the path comes out as F:/a/b.
void Bind(CXPLControlEditor* e, CXPLForm* f) { e->SetBinding(f, L"/a/b"); }

using Row = KindRow;

// The table is built once, on first use, and shared by the writing and the read-back test, so a
// new row is covered by both. A row holds the name, the kind, the change, the expected result and
// the element; refused rows carry empty text.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a new text field with a binding writes its binding and boundary only",
       XEK_CONTROL_TEXTFIELD, Bind, 0,
       Open("TextField") + " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\"><Caption/></TextField>"},
      {"a text field without a binding", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor*, CXPLForm*) {}, XPLR_CTRL_NOBINDING, ""},
      {"a text field of width 0", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         // The binding is set first so that the width is the only thing wrong; without it the row
         // could end in the refusal for a missing binding.
         Bind(e, f);
         e->SetWidth(0);
       },
       XPLR_CTRL_BADSIZE, ""},
      {"line spacing 1.00005 is one", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         // The distance from 1 is 0.00005, small enough to count as the default. The next row's
         // 1.001 is 0.001 away and is written.
         Bind(e, f);
         As<CXPLTextFieldEditor>(e)->SetLineSpacing(1.00005);
       },
       0, Open("TextField") + " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\"><Caption/></TextField>"},
      {"line spacing 1.001 and no limit of 0 characters", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         As<CXPLTextFieldEditor>(e)->SetLineSpacing(1.001);
         // A limit of 0 is a value in its own right and is written, while a field whose limit was
         // never set writes no MaxChars.
         As<CXPLTextFieldEditor>(e)->SetMaxChars(0);
       },
       0,
       Open("TextField") + " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\" LineSpacing=\"1.001\" "
                           "MaxChars=\"0\"><Caption/></TextField>"},
      {"line spacing 0 and below is not written", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         // A spacing that makes no sense does not fail the write; the attribute is just missing
         // and the reader falls back to its default.
         As<CXPLTextFieldEditor>(e)->SetLineSpacing(-2);
       },
       0, Open("TextField") + " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\"><Caption/></TextField>"},
      {"every text field flag, in order, with its input parts", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         auto* t = As<CXPLTextFieldEditor>(e);
         // The six flags are set in exactly the reverse of the order in which they are expected,
         // so the row shows that the writer fixes the order and not the calls.
         t->SetRightToLeft(true);
         t->SetVertical(true);
         t->SetMultipleLine(true);
         t->SetNumberOnly(true);
         t->SetReadOnly(true);
         t->SetEchoChar(true);
         // The setter takes two corners, the XML an origin and a size: 99 - 1 gives the width 98
         // and 18 - 2 the height 16.
         t->SetUIBoundary({1, 2, 99, 18});
         // Alignment 2 is written as Right and vertical alignment 0 as Top.
         t->SetTextStyle(Style(2, 0, L"DejaVu Sans", 12.5));
         t->SetUIBackgroundColor({128, 1, 2, 3});
         // The border is handed back for direct changes. Its colour is not touched here and so
         // comes out as [R 0 0 0].
         t->CreateUIBorder()->m_dWidth = 0.5;
       },
       0,
       Open("TextField") +
           " Binding=\"F:/a/b\" UIBoundary=\"1 2 98 16\" EchoChar=\"true\" ReadOnly=\"true\" "
           "NumberOnly=\"true\" MultipleLine=\"true\" Vertical=\"true\" RightToLeft=\"true\">"
           "<Caption/><UIBorder LineWidth=\"0.5\" Color=\"[R 0 0 0]\"/>"
           "<UIBackground><Color Value=\"[AR 128 1 2 3]\"/></UIBackground>"
           "<TextStyle HAlign=\"Right\" VAlign=\"Top\" Font=\"DejaVu Sans\" Size=\"12.5\" "
           "Color=\"[AR 255 10 20 30]\"/></TextField>"},
      // A text style keeps its size when it names no face: the reader takes the face as unset.
      {"a text style without a face", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         // Horizontal 0 and vertical 1 are the defaults and are left out, as is the missing face;
         // size and colour remain.
         As<CXPLTextFieldEditor>(e)->SetTextStyle(Style(0, 1, nullptr, 24));
       },
       0,
       Open("TextField") +
           " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\"><Caption/>"
           "<TextStyle Size=\"24\" Color=\"[AR 255 10 20 30]\"/></TextField>"},
      {"a removed UI border is not written", XEK_CONTROL_TEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         // Creating the border first matters, since removing one that never existed would prove
         // nothing about the removal.
         As<CXPLTextFieldEditor>(e)->CreateUIBorder();
         As<CXPLTextFieldEditor>(e)->RemoveUIBorder();
       },
       0, Open("TextField") + " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\"><Caption/></TextField>"},
      {"a rich text field: binding, boundary, its two flags", XEK_CONTROL_RICHTEXTFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         // The two flags are set on the control itself. The cast holds because this row's kind
         // makes a rich text field.
         auto* field = static_cast<CXPLRichTextField*>(e->GetTarget());
         field->m_bMultipleLine = true;
         field->m_bReadOnly = true;
       },
       0,
       Open("RichTextField") + " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\" ReadOnly=\"true\" "
                               "MultipleLine=\"true\"><Caption/></RichTextField>"},
      {"a rich text field without a binding", XEK_CONTROL_RICHTEXTFIELD,
       [](CXPLControlEditor*, CXPLForm*) {}, XPLR_CTRL_NOBINDING, ""},
      {"an image field with its flags and a UI background", XEK_CONTROL_IMAGEFIELD,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         auto* i = As<CXPLImageFieldEditor>(e);
         i->SetAnisotropic(true);
         i->SetScaleToFit(true);
         // A background created without a colour is still written, with the colour [R 0 0 0].
         i->CreateUIBackground();
       },
       0,
       Open("ImageField") + " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\" ScaleToFit=\"true\" "
                            "Anisotropic=\"true\"><Caption/><UIBackground><Color Value=\"[R 0 0 "
                            "0]\"/></UIBackground></ImageField>"},
      {"an image field without a binding", XEK_CONTROL_IMAGEFIELD,
       [](CXPLControlEditor*, CXPLForm*) {}, XPLR_CTRL_NOBINDING, ""},
      {"a new button: inverted highlighting is not written", XEK_CONTROL_BUTTON,
       [](CXPLControlEditor*, CXPLForm*) {}, 0, Open("Button") + "><Caption/></Button>"},
      {"a push button", XEK_CONTROL_BUTTON,
       [](CXPLControlEditor* e, CXPLForm*) { As<CXPLButtonEditor>(e)->SetHighlighting(0); }, 0,
       Open("Button") + " Highlighting=\"Push\"><Caption/></Button>"},
      {"highlighting 2 is not written either", XEK_CONTROL_BUTTON,
       [](CXPLControlEditor* e, CXPLForm*) { As<CXPLButtonEditor>(e)->SetHighlighting(2); }, 0,
       Open("Button") + "><Caption/></Button>"},
      {"a button never writes a binding", XEK_CONTROL_BUTTON, Bind, 0,
       Open("Button") + "><Caption/></Button>"},
      {"a button of height 0", XEK_CONTROL_BUTTON,
       [](CXPLControlEditor* e, CXPLForm*) { e->SetHeight(0); }, XPLR_CTRL_BADSIZE, ""},
  };
  return rows;
}

class FieldEditorsTest : public ControlKindTest {};

TEST_F(FieldEditorsTest, WritesEachKindAfterTheSharedAttributes) {
  ExpectRowsWrite(Rows());
}

// The same rows go through the reader, so an element that is worded as expected but read
// differently shows up here.
TEST_F(FieldEditorsTest, WrittenElementsReadBackAndWriteAgainAlike) {
  ExpectRowsReadBack(Rows());
}

// The first half compares interface addresses, the second what SetValue answers for a control
// without a value and for a field outside a document.
TEST_F(FieldEditorsTest, AnswersItsIdsAndKeepsTheButtonValueless) {
  struct IdRow {
    const char* name;
    XEK_CONTROL_TYPE kind;
    XEK_IID readId, editorId;
  };
  const IdRow rows[] = {
      {"text field", XEK_CONTROL_TEXTFIELD, XEK_IID_IXEKTextField, XEK_IID_IXEKTextFieldEditor},
      {"rich text field", XEK_CONTROL_RICHTEXTFIELD, XEK_IID_IXEKRichTextField,
       XEK_IID_IXEKRichTextFieldEditor},
      {"image field", XEK_CONTROL_IMAGEFIELD, XEK_IID_IXEKImageField,
       XEK_IID_IXEKImageFieldEditor},
      {"button", XEK_CONTROL_BUTTON, XEK_IID_IXEKButton, XEK_IID_IXEKButtonEditor},
  };
  for (const IdRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The control is held for the whole loop body, because the editor works on it.
    std::unique_ptr<CXPLControl> control = Sized(row.kind);
    CXPLControlEditor* editor = EditorOf(control.get());
    ASSERT_NE(nullptr, editor);
    // The read id: the control's own interface, as the control answers it.
    EXPECT_NE(static_cast<void*>(control.get()), editor->QueryInterface(row.readId));
    // Asking the editor for the read interface must lead to the control, so both have to answer
    // with the same address.
    EXPECT_EQ(control->QueryInterface(row.readId), editor->QueryInterface(row.readId));
    // This is checked for null first, as the comparison at the end of the loop would also pass if
    // both sides answered null.
    EXPECT_NE(nullptr, editor->QueryInterface(row.editorId));
    // An object with several bases has a different address for each of them, so the expected
    // pointer is cast to the very interface asked for.
    EXPECT_EQ(static_cast<IXEKControlEditor*>(editor),
              editor->QueryInterface(XEK_IID_IXEKControlEditor));
    // The object's own answer is the interface of the editor the makers gave it.
    EXPECT_EQ(editor->QueryInterface(row.editorId), control->QueryInterface(row.editorId));
  }
  std::unique_ptr<CXPLControl> button = Sized(XEK_CONTROL_BUTTON);
  // No binding was set, yet the call succeeds: a button has no value to store and treats the
  // request as done.
  EXPECT_EQ(0, EditorOf(button.get())->SetValue(CUnicodeString(L"x")));
  // A field outside any document has no forms to take its value.
  std::unique_ptr<CXPLControl> field = Sized(XEK_CONTROL_TEXTFIELD);
  FormF f;
  // The field is bound, so a missing binding cannot be the reason for the refusal below.
  EditorOf(field.get())->SetBinding(&f.form, L"/a/b");
  EXPECT_EQ(XPLR_CED_NOFORMS, EditorOf(field.get())->SetValue(CUnicodeString(L"x")));
}

// A new field has no style object. The first set creates it, and reading the style back goes
// through a separate structure.
TEST_F(FieldEditorsTest, TextStyleIsMadeOnFirstSetAndCopied) {
  std::unique_ptr<CXPLControl> control = Sized(XEK_CONTROL_TEXTFIELD);
  auto* field = static_cast<CXPLTextField*>(control.get());
  auto* editor = As<CXPLTextFieldEditor>(EditorOf(control.get()));
  ASSERT_EQ(nullptr, field->m_pTextStyle);
  // The null face is stored as an empty string, and 9.25 can be held exactly by the float size
  // field.
  ASSERT_EQ(0, editor->SetTextStyle(Style(3, 2, nullptr, 9.25)));
  ASSERT_NE(nullptr, field->m_pTextStyle);
  EXPECT_EQ(3, field->m_pTextStyle->m_nHAlign);
  EXPECT_EQ(2, field->m_pTextStyle->m_nVAlign);
  EXPECT_TRUE(field->m_pTextStyle->m_strFont.IsEmpty());
  EXPECT_FLOAT_EQ(9.25f, field->m_pTextStyle->m_fSize);
  __XEK_TEXTSTYLEINFO out;
  ASSERT_EQ(0, field->GetTextStyle(out));
  EXPECT_EQ(10, out.color.red);
  EXPECT_EQ(30, out.color.blue);
}

}  // namespace field_test

namespace field_test {

// A text field on a new page of a package: a size the reader refuses fails the page's save,
// one it takes is saved and read back bound as it was written.
class FieldOnPageTest : public PageUnitTest {};

// The refused row comes first, so the second one also shows that a new page in the reopened
// package can be saved normally.
TEST_F(FieldOnPageTest, PageSaveTakesOnlyASizedField) {
  struct PageRow {
    const char* name;
    double width;
    long rc;
  };
  const PageRow rows[] = {
      {"width 0 fails the page", 0, XPLR_CTRL_BADSIZE},
      {"width 80 is saved and reads back", 80, 0},
  };
  for (const PageRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The first row uses the page the fixture already has. After a refusal page_ is null, and the
    // next row makes its own.
    if (!page_) {
      ASSERT_NE(nullptr, NewPage());
    }
    auto* field = dynamic_cast<CXPLTextField*>(resources_->AddControl(XEK_CONTROL_TEXTFIELD));
    ASSERT_NE(nullptr, field);
    auto* editor = dynamic_cast<CXPLTextFieldEditor*>(field->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    FormF f;
    editor->SetBinding(&f.form, L"/a/b");
    editor->SetWidth(row.width);
    editor->SetHeight(16);
    // The right edge follows the width, 79 for a width of 80, which the check after reading back
    // expects.
    editor->SetUIBoundary({1, 1, row.width - 1, 15});
    // The ID is noted before the save, because the field is later looked up by it in the document
    // read back.
    const long id = field->GetID();
    // The control's own refusal code must come out of the document's save unchanged, not as a
    // general failure.
    EXPECT_EQ(row.rc, DocEditor(doc_)->Save(true));
    if (row.rc != 0) {
      // The refused page is dropped with its document: open the package afresh.
      ASSERT_NE(nullptr, Reopen());
      // The old pointer belonged to the dropped document. Clearing it makes the next round create
      // a page instead of using a dead one.
      page_ = nullptr;
      continue;
    }
    auto* read = ReadBack<CXPLTextField>(XEK_UNIT_CONTROL, id);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(std::wstring(L"F:/a/b"), std::wstring(read->GetBinding()));
    EXPECT_EQ(80, read->GetWidth());
    EXPECT_EQ(79, read->GetUIBoundary().x1);
  }
}

}  // namespace field_test

namespace field_test {

// Pixels of page n drawn the way a reader draws it (the document's RenderPage on a 96 dpi
// bitmap, an A4 page of 0.1 mm units) that are clearly red.
int RedPixels(CXPLDocument& doc, unsigned n, long* rc) {
  // 210 mm / 25.4 * 96 is 793.7 and 297 mm / 25.4 * 96 is 1122.5, rounded up to whole pixels.
  const int w = 794, h = 1123;
  // All pixels start transparent, so whatever the renderer leaves alone fails the alpha test
  // below.
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  __DK_OUTPUTBITMAP bitmap;
  bitmap.width = w;
  bitmap.height = h;
  bitmap.format = DK_BITMAP_ALPHA;
  // Four bytes a pixel without padding, which matches the layout of the vector.
  bitmap.rowBytes = w * 4;
  bitmap.resolution = 96;
  // The bitmap only borrows this memory, so the vector has to outlive the RenderPage call.
  bitmap.pixels = pixels.data();
  __DK_RENDERINFO info;
  info.pageNum = static_cast<int32_t>(n);
  info.deviceType = DK_OUTPUTDEV_BITMAP;
  info.deviceTarget = &bitmap;
  // The box is in page units, not pixels, and covers the full 2100 by 2970 page.
  info.renderBox = __DK_BOX{0, 0, 2100, 2970};
  info.zoomX = info.zoomY = 1;
  *rc = doc.RenderPage(&info, nullptr);
  int red = 0;
  for (uint32_t p : pixels) {
    const unsigned a = p >> 24, r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
    // 0xFFFF0000 counts. White fails on green and blue, black on red, and a pale edge pixel such
    // as 255, 128, 128 is left out too.
    if (a > 128 && r > 150 && g < 90 && b < 90) ++red;
  }
  return red;
}

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  // The object id is asked for first because a face may be any of several bases, whose address is
  // not that of the object. A null face, or an editor of another class, gives null instead of a
  // bad cast.
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

// A text field placed on a page and bound into a form made through the forms editor: the
// value set through the field's editor is saved, read back through the binding and drawn as
// a reader draws the page (in the field's red text colour; nothing else on the page is red).
TEST_F(FieldOnPageTest, ValueSetThroughTheFieldIsSavedAndDrawn) {
  // Control passes from form to field to page: the form is made, the field bound and styled, then
  // placed, and only after that is a value set and the page drawn.
  auto* field = dynamic_cast<CXPLTextField*>(resources_->AddControl(XEK_CONTROL_TEXTFIELD));
  auto* editor = EditorOf<CXPLTextFieldEditor>(field);
  ASSERT_NE(nullptr, editor);
  // The forms belong to the document here. A field without them answers SetValue with
  // XPLR_CED_NOFORMS.
  CXPLForms* forms = DocEditor(doc_)->CreateForms();
  auto* formsEditor = EditorOf<CXPLFormsEditor>(forms);
  ASSERT_NE(nullptr, formsEditor);
  IXEKForm* form = formsEditor->CreateFormByName(L"F");
  ASSERT_NE(nullptr, form);
  editor->SetBinding(form, L"/a/b");
  editor->SetWidth(600);
  editor->SetHeight(150);
  editor->SetUIBoundary({0, 0, 600, 150});
  __XEK_TEXTSTYLEINFO style;
  style.font = L"DejaVu Sans";
  style.size = 24;
  // Opaque pure red is what RedPixels looks for, so changing this colour would break the counts
  // below.
  style.color = {255, 255, 0, 0};
  ASSERT_EQ(0, editor->SetTextStyle(style));

  // The field so far exists only as a resource. It gets onto the page through a chain in which
  // each editor creates the next link: content, layer, block and the graphic reference that points
  // at the field.
  auto* content = EditorOf<CXPLContentEditor>(page_->GetContent());
  ASSERT_NE(nullptr, content);
  IXEKLayer* layer = nullptr;
  ASSERT_EQ(0, content->AddLayer(layer));
  IXEKPageBlock* block = nullptr;
  ASSERT_EQ(0, EditorOf<CXPLLayerEditor>(layer)->AddPageBlock(block));
  IXEKGraphicRef* ref = nullptr;
  ASSERT_EQ(0, EditorOf<CXPLPageBlockEditor>(block)->AddGraphicRef(ref));
  auto* refEditor = EditorOf<CXPLGraphicRefEditor>(ref);
  ASSERT_NE(nullptr, refEditor);
  ASSERT_EQ(0, refEditor->SetGraphicUnit(field));
  // No scaling, only a shift by 100 in both directions, so the field covers 100 to 700 across and
  // 100 to 250 down, well inside the page.
  ASSERT_EQ(0, refEditor->SetCTM(__DK_MATRIX{1, 0, 0, 1, 100, 100}));
  const long id = field->GetID();

  struct Step {
    const char* name;
    const wchar_t* value;  // null: none set
  };
  // The first step is the control: with no red before the value is set, the red counted afterwards
  // must come from the value.
  const Step steps[] = {{"before a value is set", nullptr}, {"with the value x", L"xx"}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.value) {
      // After the save of the first step the field is fetched again by its ID, and the value is
      // set on that object, not through the older pointer.
      CXPLTextField* live = ReadBack<CXPLTextField>(XEK_UNIT_CONTROL, id);
      ASSERT_NE(nullptr, live);
      ASSERT_EQ(0, EditorOf<CXPLTextFieldEditor>(live)->SetValue(CUnicodeString(step.value)));
    }
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    CXPLTextField* read = ReadBack<CXPLTextField>(XEK_UNIT_CONTROL, id);
    ASSERT_NE(nullptr, read);
    const wchar_t* value = nullptr;
    // The result is only judged when a value was set; for an unbound-to-data field this test
    // expects nothing particular.
    const long rc = read->GetValue(value);
    if (step.value) {
      ASSERT_EQ(0, rc);
      // A null pointer is turned into empty text, so a missing value fails the comparison instead
      // of crashing the string constructor.
      EXPECT_EQ(std::wstring(step.value), std::wstring(value ? value : L""));
    }
    long drawn = -1;
    const int red = RedPixels(*doc_, pageNumber_, &drawn);
    EXPECT_EQ(0, drawn);
    if (step.value) {
      // This is a loose lower limit, because the exact number of pixels depends on how the glyphs
      // are rasterised.
      EXPECT_GT(red, 20);
    } else {
      EXPECT_EQ(0, red);
    }
  }
}

}  // namespace field_test
