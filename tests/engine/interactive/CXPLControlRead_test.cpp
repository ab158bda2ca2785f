// What a reader gets from the form controls of a saved book through their interfaces alone: a
// control of every kind is given values other than its defaults by the editors, the book is
// saved and reopened, and each kind's read operations (and the common ones of IXEKControl) hand
// the values back; a control's interface parts and its caption, and a control style of the
// forms, likewise.
#include "engine/editing/CXPLChoiceEditors.h"
#include "engine/editing/CXPLFieldEditors.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/page/text/CXPLText.h"
#include "engine/interactive/CXPLControls.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include <functional>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const wchar_t* text) { return text ? text : L"(null)"; }

// Null when the object is null or when its editor is of another type, so callers can check both
// with one assertion.
template <typename E>
E* EditorOf(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

// Four different numbers, so that two swapped coordinates show.
const __DK_BOX kInput{2, 3, 52, 23};
// Given as alpha, red, green, blue. The blue of 200 differs from the alpha of 255, so a mix-up of
// the two is noticed.
const __DK_ARGBCOLOR kBlue{255, 0, 0, 200};

// The font is a string literal, so its pointer stays valid after the struct is returned and for as
// long as an editor reads it. The size of 14 differs from the default of 10.
__XEK_TEXTSTYLEINFO Style() {
  __XEK_TEXTSTYLEINFO style;
  style.hAlign = 2;
  style.vAlign = 0;
  style.font = L"DejaVu Sans";
  style.size = 14;
  style.color = {255, 200, 0, 0};
  return style;
}

// Exact comparison is fine for these whole numbers, which a double holds without rounding.
void ExpectInput(const __DK_BOX& box) {
  EXPECT_EQ(2, box.x0);
  EXPECT_EQ(3, box.y0);
  EXPECT_EQ(52, box.x1);
  EXPECT_EQ(23, box.y1);
}

// The colour must stay a reference. Callers write ExpectBlue(c->GetBackgroundColor(color), color),
// where the first argument fills the second. The order in which arguments are evaluated is not
// fixed, but both are done before the body reads the colour; a copy could be taken before it was
// filled.
void ExpectBlue(long rc, const __DK_ARGBCOLOR& color) {
  EXPECT_EQ(0, rc);
  EXPECT_EQ(200, color.blue);
  EXPECT_EQ(0, color.red);
}

// A failed ASSERT here leaves just this helper; the caller goes on with its next check.
void ExpectBorder(IXEKFormBorder* border) {
  ASSERT_NE(nullptr, border);
  EXPECT_EQ(2.5, border->GetLineWidth());
}

// The style is taken by reference for the same reason as the colour in ExpectBlue: the call in the
// first argument fills it.
void ExpectStyle(long rc, const __XEK_TEXTSTYLEINFO& style) {
  ASSERT_EQ(0, rc);
  EXPECT_EQ(2, style.hAlign);
  EXPECT_EQ(0, style.vAlign);
  EXPECT_EQ(L"DejaVu Sans", Wide(style.font));
  EXPECT_EQ(14, style.size);
  EXPECT_EQ(200, style.color.red);
}

/// A border of width 2.5 made by the editor's maker.
void Border(CXPLFormBorder* border) {
  // Used on borders an editor has just made; the width is the one ExpectBorder looks for after the
  // book is read back.
  ASSERT_NE(nullptr, border);
  EditorOf<CXPLFormBorderEditor>(border)->SetLineWidth(2.5);
}

/// One kind: what its editor sets, and what its interface (answered for its read id by the
/// control read back from the saved book) must hand out.
struct KindRow {
  // The functions take an untyped editor and an untyped pointer, so kinds with unrelated
  // interfaces fit in one table and one loop can run them.
  const char* name;
  XEK_CONTROL_TYPE kind;
  XEK_IID readId;
  std::function<void(CXPLControlEditor*)> build;
  std::function<void(void*)> read;
};

template <typename E, typename I>
KindRow Kind(const char* name, XEK_CONTROL_TYPE kind, XEK_IID readId,
             std::function<void(E*)> build, std::function<void(I*)> read) {
  return KindRow{name, kind, readId,
                 [build](CXPLControlEditor* editor) {
                   auto* typed = dynamic_cast<E*>(editor);
                   ASSERT_NE(nullptr, typed);
                   build(typed);
                 },
                 [read](void* face) { read(static_cast<I*>(face)); }};
}

// A value set in a row's first function has its check in the second, so the two halves are changed
// together. The settings common to all kinds are made and checked in the test's own loops.
std::vector<KindRow> Rows() {
  return {
      Kind<CXPLButtonEditor, IXEKButton>(
          "button", XEK_CONTROL_BUTTON, XEK_IID_IXEKButton,
          [](CXPLButtonEditor* e) { e->SetHighlighting(0); },
          [](IXEKButton* c) { EXPECT_EQ(0, c->GetHighlighting()); }),
      Kind<CXPLImageFieldEditor, IXEKImageField>(
          "image field", XEK_CONTROL_IMAGEFIELD, XEK_IID_IXEKImageField,
          [](CXPLImageFieldEditor* e) {
            // A boundary, two switches, a border and a colour: each one travels through the saved
            // element by itself, so each is read back by itself.
            e->SetUIBoundary(kInput);
            e->SetScaleToFit(true);
            e->SetAnisotropic(true);
            Border(e->CreateUIBorder());
            ASSERT_EQ(0, e->SetUIBackgroundColor(kBlue));
          },
          [](IXEKImageField* c) {
            __DK_BOX box;
            c->GetUIBoundary(box);
            ExpectInput(box);
            EXPECT_TRUE(c->GetScaleToFit());
            EXPECT_TRUE(c->GetAnisotropic());
            ExpectBorder(c->GetUIBorder());
            __DK_ARGBCOLOR color;
            ExpectBlue(c->GetUIBackgroundColor(color), color);
          }),
      Kind<CXPLCheckBoxEditor, IXEKCheckBox>(
          "check box", XEK_CONTROL_CHECKBOX, XEK_IID_IXEKCheckBox,
          [](CXPLCheckBoxEditor* e) {
            e->SetUIBoundary(kInput);
            // Shape and mark come from two different sets of constants and are checked apart, as
            // are the three values, which have different texts so that a swap is noticed.
            e->SetShape(DK_CHECKBOX_SUNKENCIRCLE);
            e->SetMark(DK_CHECKMARK_STAR);
            e->SetAllowNeutral(true);
            e->SetOnValue(L"Yes");
            e->SetOffValue(L"No");
            e->SetNeutralValue(L"Unsure");
            Border(e->CreateUIBorder());
            ASSERT_EQ(0, e->SetUIBackgroundColor(kBlue));
          },
          [](IXEKCheckBox* c) {
            __DK_BOX box;
            c->GetUIBoundary(box);
            ExpectInput(box);
            EXPECT_EQ(DK_CHECKBOX_SUNKENCIRCLE, c->GetShape());
            EXPECT_EQ(DK_CHECKMARK_STAR, c->GetMark());
            EXPECT_TRUE(c->GetAllowNeutral());
            EXPECT_EQ(L"Yes", Wide(c->GetOnValue()));
            EXPECT_EQ(L"No", Wide(c->GetOffValue()));
            EXPECT_EQ(L"Unsure", Wide(c->GetNeutralValue()));
            ExpectBorder(c->GetUIBorder());
            __DK_ARGBCOLOR color;
            ExpectBlue(c->GetUIBackgroundColor(color), color);
          }),
      Kind<CXPLRadioGroupEditor, IXEKRadioGroup>(
          "radio group and its radios", XEK_CONTROL_RADIOGROUP, XEK_IID_IXEKRadioGroup,
          [](CXPLRadioGroupEditor* e) {
            // Both radios get a size and a value; the second alone gets the remaining settings, so
            // the first shows that a plain radio also comes back.
            for (const wchar_t* value : {L"a", L"b"}) {
              auto* radio = EditorOf<CXPLRadioEditor>(e->AddRadio());
              ASSERT_NE(nullptr, radio);
              radio->SetWidth(10);
              radio->SetHeight(10);
              radio->SetValue(value);
            }
            // The loop keeps no pointer to the radios, so the second is fetched again from the
            // group being edited, by its index.
            auto* second = EditorOf<CXPLRadioEditor>(
                static_cast<CXPLRadioGroup*>(e->GetTarget())->GetRadioByIndex(1));
            second->SetUIBoundary(kInput);
            second->SetPos({30, 4});
            second->SetShape(DK_CHECKBOX_SUNKENSQUARE);
            second->SetMark(DK_CHECKMARK_CROSS);
            Border(second->CreateUIBorder());
            ASSERT_EQ(0, second->SetUIBackgroundColor(kBlue));
          },
          [](IXEKRadioGroup* c) {
            ASSERT_EQ(2u, c->GetRadioCount());
            // One past the end gives null, not the last radio.
            EXPECT_EQ(nullptr, c->GetRadioByIndex(2));
            IXEKRadio* first = c->GetRadioByIndex(0);
            ASSERT_NE(nullptr, first);
            EXPECT_EQ(L"a", Wide(first->GetValue()));
            IXEKRadio* radio = c->GetRadioByIndex(1);
            ASSERT_NE(nullptr, radio);
            // A radio queried for its own interface must answer with the same address; the cast to
            // void pointer makes the two sides comparable.
            EXPECT_EQ(static_cast<void*>(radio), radio->QueryInterface(XEK_IID_IXEKRadio));
            __DK_BOX box;
            radio->GetUIBoundary(box);
            ExpectInput(box);
            EXPECT_EQ(30, radio->GetPos().x);
            EXPECT_EQ(4, radio->GetPos().y);
            EXPECT_EQ(L"b", Wide(radio->GetValue()));
            EXPECT_EQ(DK_CHECKBOX_SUNKENSQUARE, radio->GetShape());
            EXPECT_EQ(DK_CHECKMARK_CROSS, radio->GetMark());
            ExpectBorder(radio->GetUIBorder());
            __DK_ARGBCOLOR color;
            ExpectBlue(radio->GetUIBackgroundColor(color), color);
          }),
      Kind<CXPLTextFieldEditor, IXEKTextField>(
          "text field", XEK_CONTROL_TEXTFIELD, XEK_IID_IXEKTextField,
          [](CXPLTextFieldEditor* e) {
            e->SetUIBoundary(kInput);
            // These switches are all turned on together, so the row shows that each is saved, not
            // that one is told from another.
            e->SetEchoChar(true);
            e->SetReadOnly(true);
            e->SetNumberOnly(true);
            e->SetMultipleLine(true);
            e->SetVertical(true);
            e->SetRightToLeft(true);
            e->SetLineSpacing(1.5);
            e->SetMaxChars(12);
            Border(e->CreateUIBorder());
            ASSERT_EQ(0, e->SetUIBackgroundColor(kBlue));
            ASSERT_EQ(0, e->SetTextStyle(Style()));
          },
          [](IXEKTextField* c) {
            __DK_BOX box;
            c->GetUIBoundary(box);
            ExpectInput(box);
            EXPECT_TRUE(c->GetEchoChar());
            EXPECT_TRUE(c->GetReadOnly());
            EXPECT_TRUE(c->GetNumberOnly());
            EXPECT_TRUE(c->GetMultipleLine());
            EXPECT_TRUE(c->GetVertical());
            EXPECT_TRUE(c->GetRightToLeft());
            EXPECT_EQ(1.5, c->GetLineSpacing());
            EXPECT_EQ(12, c->GetMaxChars());
            ExpectBorder(c->GetUIBorder());
            __DK_ARGBCOLOR color;
            ExpectBlue(c->GetUIBackgroundColor(color), color);
            __XEK_TEXTSTYLEINFO style;
            ExpectStyle(c->GetTextStyle(style), style);
            // The bound value "Hi" laid out in the input area: one line and the inset.
            double height = -1;
            // The limit of 0 lets the text take the height it needs. The insets alone make 2, so
            // anything above that comes from the line of text.
            ASSERT_EQ(0, c->MeasureText(0, height));
            EXPECT_GT(height, 2);
          }),
      Kind<CXPLRichTextFieldEditor, IXEKRichTextField>(
          "rich text field", XEK_CONTROL_RICHTEXTFIELD, XEK_IID_IXEKRichTextField,
          [](CXPLRichTextFieldEditor* e) { e->SetPromptText(L"Notes"); },
          [](IXEKRichTextField* c) {
            // The prompt is read through the common IXEKControl part, reached by a query from the
            // kind's own interface.
            auto* control = static_cast<IXEKControl*>(c->QueryInterface(XEK_IID_IXEKControl));
            ASSERT_NE(nullptr, control);
            EXPECT_EQ(L"Notes", Wide(control->GetPromptText()));
          }),
      Kind<CXPLDropdownListEditor, IXEKDropdownList>(
          "drop-down list", XEK_CONTROL_DROPDOWNLIST, XEK_IID_IXEKDropdownList,
          [](CXPLDropdownListEditor* e) {
            e->SetUIBoundary(kInput);
            e->SetReadOnly(false);
            ASSERT_EQ(0, e->SetItemHeight(9));
            // Both calls are given the same variable; what counts is that the items end up in the
            // order added, which the read side checks by finding "two" at index 1.
            unsigned index = 0;
            ASSERT_EQ(0, e->AddItem(index, L"one", L"1"));
            ASSERT_EQ(0, e->AddItem(index, L"two", L"2"));
            Border(e->CreateInputFieldBorder());
            ASSERT_EQ(0, e->SetInputFieldBackgroundColor(kBlue));
            ASSERT_EQ(0, e->SetInputFieldTextStyle(Style()));
          },
          [](IXEKDropdownList* c) {
            __DK_BOX box;
            c->GetUIBoundary(box);
            ExpectInput(box);
            EXPECT_FALSE(c->GetReadOnly());
            EXPECT_EQ(9, c->GetItemHeight());
            ASSERT_EQ(2u, c->GetItemsCount());
            const wchar_t* text = nullptr;
            const wchar_t* value = nullptr;
            c->GetItem(1, text, value);
            EXPECT_EQ(L"two", Wide(text));
            EXPECT_EQ(L"2", Wide(value));
            // The pointers still hold "two" and "2" from the call before, so this shows that an
            // index past the end sets both to null.
            c->GetItem(2, text, value);
            EXPECT_EQ(nullptr, text);
            EXPECT_EQ(nullptr, value);
            ExpectBorder(c->GetInputFieldBorder());
            __DK_ARGBCOLOR color;
            ExpectBlue(c->GetInputFieldBackgroundColor(color), color);
            __XEK_TEXTSTYLEINFO style;
            ExpectStyle(c->GetInputFieldTextStyle(style), style);
          }),
      Kind<CXPLListBoxEditor, IXEKListBox>(
          "list box", XEK_CONTROL_LISTBOX, XEK_IID_IXEKListBox,
          [](CXPLListBoxEditor* e) {
            e->SetUIBoundary(kInput);
            e->SetMultipleSelection(true);
            // Differs from the drop-down's 9, so a height taken from the wrong control would not
            // match.
            ASSERT_EQ(0, e->SetItemHeight(11));
            unsigned index = 0;
            ASSERT_EQ(0, e->AddItem(index, L"red", L"r"));
            Border(e->CreateInputFieldBorder());
            ASSERT_EQ(0, e->SetInputFieldBackgroundColor(kBlue));
            ASSERT_EQ(0, e->SetInputFieldTextStyle(Style()));
          },
          [](IXEKListBox* c) {
            __DK_BOX box;
            c->GetUIBoundary(box);
            ExpectInput(box);
            EXPECT_TRUE(c->GetMultipleSelection());
            EXPECT_EQ(11, c->GetItemHeight());
            ASSERT_EQ(1u, c->GetItemsCount());
            const wchar_t* text = nullptr;
            const wchar_t* value = nullptr;
            // The same kind of answer as the drop-down's GetItem, but the list box has its own
            // name for it.
            c->GetItemByIndex(0, text, value);
            EXPECT_EQ(L"red", Wide(text));
            EXPECT_EQ(L"r", Wide(value));
            ExpectBorder(c->GetInputFieldBorder());
            __DK_ARGBCOLOR color;
            ExpectBlue(c->GetInputFieldBackgroundColor(color), color);
            __XEK_TEXTSTYLEINFO style;
            ExpectStyle(c->GetInputFieldTextStyle(style), style);
          }),
  };
}

class ControlReadTest : public edit_test::PageUnitTest {};

// Works in two passes: all kinds are built into one book, which is saved once, and then each is
// looked up by its id. Controls therefore also have to survive beside one another, not just alone.
TEST_F(ControlReadTest, EveryKindHandsOutWhatWasSavedThroughItsInterface) {
  // The form and its value come first because SetBinding below takes the form itself.
  auto* forms = EditorOf<CXPLFormsEditor>(DocEditor(doc_)->CreateForms());
  ASSERT_NE(nullptr, forms);
  IXEKForm* form = forms->CreateFormByName(L"F");
  ASSERT_NE(nullptr, form);
  // Every control is bound to this one node, so "Hi" is the value each bound kind must give after
  // the reading.
  ASSERT_EQ(0, forms->SetBindingValue(L"F:/a/b", L"Hi"));

  const std::vector<KindRow> rows = Rows();
  // Filled in row order, so that ids[i] belongs to rows[i] in the second pass.
  std::vector<long> ids;
  for (const KindRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The resource editor makes no rich text field: one goes in as a reader keeps it.
    CXPLControl* control =
        row.kind == XEK_CONTROL_RICHTEXTFIELD
            ? Adopt<CXPLControl>(new CXPLRichTextField())
            : dynamic_cast<CXPLControl*>(
                  static_cast<CXPLBaseUnit*>(resources_->AddControl(row.kind)));
    auto* editor = EditorOf<CXPLControlEditor>(control);
    ASSERT_NE(nullptr, editor);
    // The common part: what IXEKControl hands out.
    editor->SetBinding(form, L"/a/b");
    editor->SetWidth(60);
    editor->SetHeight(30);
    editor->SetDisabled(true);
    editor->SetStyleName(L"S");
    // The rich text field sets its prompt in its own row, with a different text, so the common
    // prompt is left out here and in the check below.
    if (row.kind != XEK_CONTROL_RICHTEXTFIELD) editor->SetPromptText(L"Say");
    Border(editor->CreateBorder());
    editor->SetBackgroundColor(kBlue);
    // Runs after the common settings, so the kind's own settings come on top of them and must not
    // disturb them.
    row.build(editor);
    ids.push_back(control->GetID());
  }
  // The editors are done by now; from here on, the controls checked are the ones read back.
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  for (size_t i = 0; i < rows.size(); ++i) {
    const KindRow& row = rows[i];
    SCOPED_TRACE(row.name);
    // Looked up by id and not through the pointers of the first pass, which refer to the controls
    // as edited.
    auto* read = ReadBack<CXPLControl>(XEK_UNIT_CONTROL, ids[i]);
    ASSERT_NE(nullptr, read);
    auto* control = static_cast<IXEKControl*>(read->QueryInterface(XEK_IID_IXEKControl));
    ASSERT_NE(nullptr, control);
    EXPECT_EQ(row.kind, control->GetControlType());
    // A button has no binding: its element carries none.
    const bool bound = row.kind != XEK_CONTROL_BUTTON;
    // The binding joins the form's name and the path: form F and "/a/b" read back as "F:/a/b".
    // SetBinding was called on the button too, but it comes back with none.
    EXPECT_EQ(bound ? L"F:/a/b" : L"(null)", Wide(control->GetBinding()));
    const wchar_t* value = nullptr;
    // Without a binding the button gets the code that says the forms were not asked, and its value
    // stays null.
    EXPECT_EQ(bound ? 0L : long{XPLR_CTRL_NOFORMS}, control->GetValue(value));
    EXPECT_EQ(bound ? L"Hi" : L"(null)", Wide(value));
    EXPECT_EQ(60, control->GetWidth());
    EXPECT_EQ(30, control->GetHeight());
    EXPECT_TRUE(control->GetDisabled());
    EXPECT_EQ(L"S", Wide(control->GetStyleName()));
    if (row.kind != XEK_CONTROL_RICHTEXTFIELD) {
      EXPECT_EQ(L"Say", Wide(control->GetPromptText()));
    }
    EXPECT_EQ(0u, control->GetCaptionCount());
    // Nothing was captioned, so even index 0 is out of range and must give null.
    EXPECT_EQ(nullptr, control->GetCaption(0));
    ExpectBorder(control->GetBorder());
    __DK_ARGBCOLOR color;
    ExpectBlue(control->GetBackgroundColor(color), color);

    void* face = read->QueryInterface(row.readId);
    ASSERT_NE(nullptr, face);
    // The object and its IXEKControl part must hand out the same address for the kind's interface;
    // clients may hold either one.
    EXPECT_EQ(face, control->QueryInterface(row.readId));
    row.read(face);
  }
}

// A control's three parts (IXEKBaseUnit, IXEKGraphicUnit, IXEKControl) are parts of one object
// in that order; its caption comes out as the reference's interface; a control style of the
// forms hands out its parts through IXEKControlStyle, by index and by name.
TEST_F(ControlReadTest, PartsCaptionAndStyleHandOutWhatWasSaved) {
  // The order below follows what refers to what: the form and style, then a font, a text using
  // that font, and a control whose caption refers to the text.
  auto* forms = EditorOf<CXPLFormsEditor>(DocEditor(doc_)->CreateForms());
  ASSERT_NE(nullptr, forms);
  IXEKForm* form = forms->CreateFormByName(L"F");
  ASSERT_NE(nullptr, form);
  CXPLControlStyle* style = forms->CreateControlStyleByName(L"S");
  ASSERT_NE(nullptr, style);
  // A style made by name already has its borders, backgrounds and text style, so they are filled
  // in here without being created. The two widths differ so that a swap of border and UI border is
  // noticed.
  EditorOf<CXPLFormBorderEditor>(style->m_pBorder.get())->SetLineWidth(2.5);
  EditorOf<CXPLFormBorderEditor>(style->m_pUIBorder.get())->SetLineWidth(1.5);
  // The colour inside a background has no value at first; one has to be allocated before
  // ARGB2DKColor can write into it. The text style's colour further down is a plain member and
  // needs no such step.
  style->m_pBackground->m_color.m_pValue.reset(new __DK_COLOR());
  ARGB2DKColor(kBlue, *style->m_pBackground->m_color.m_pValue);
  style->m_pUIBackground->m_color.m_pValue.reset(new __DK_COLOR());
  // Three different channel values, so that red and blue coming back in the wrong order is
  // noticed.
  ARGB2DKColor(__DK_ARGBCOLOR{255, 9, 8, 7}, *style->m_pUIBackground->m_color.m_pValue);
  style->m_pTextStyle->m_strFont = L"DejaVu Sans";
  style->m_pTextStyle->m_fSize = 14;
  style->m_pTextStyle->m_nHAlign = 2;
  style->m_pTextStyle->m_nVAlign = 0;
  ARGB2DKColor(__DK_ARGBCOLOR{255, 200, 0, 0}, style->m_pTextStyle->m_color);

  // The text needs a font before it can be saved as a caption's target.
  CXPLFont* font = AddFont();
  ASSERT_NE(nullptr, font);
  CXPLTextEditor* textEditor = nullptr;
  auto* text = AddUnit<CXPLText, CXPLTextEditor>(XEK_UNIT_TEXT, textEditor);
  ASSERT_NE(nullptr, text);
  ASSERT_EQ(0, textEditor->SetFont(font));
  textEditor->SetFontSize(10);
  XEK_TEXTCODE code;
  code.x = 2;
  code.y = 12;
  code.text = L"OK";
  ASSERT_EQ(0, textEditor->AddTextCode(code));
  auto* field = dynamic_cast<CXPLControl*>(
      static_cast<CXPLBaseUnit*>(resources_->AddControl(XEK_CONTROL_TEXTFIELD)));
  auto* editor = EditorOf<CXPLControlEditor>(field);
  ASSERT_NE(nullptr, editor);
  editor->SetBinding(form, L"/a");
  editor->SetWidth(60);
  editor->SetHeight(30);
  editor->SetName(L"field");
  IXEKGraphicRef* caption = nullptr;
  ASSERT_EQ(0, editor->AddCaption(caption));
  ASSERT_NE(nullptr, caption);
  // AddCaption gives the reading interface. Setting the unit needs the editing one, which the same
  // object hands out when asked.
  auto* captionEditor =
      static_cast<IXEKGraphicRefEditor*>(caption->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
  ASSERT_NE(nullptr, captionEditor);
  ASSERT_EQ(0, captionEditor->SetGraphicUnit(text));
  // Taken before the save, as ids are the link between what was edited here and what is read back
  // below.
  const long fieldID = field->GetID(), textID = text->GetID();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  auto* read = ReadBack<CXPLControl>(XEK_UNIT_CONTROL, fieldID);
  ASSERT_NE(nullptr, read);
  auto* base = static_cast<IXEKBaseUnit*>(read->QueryInterface(XEK_IID_IXEKBaseUnit));
  auto* unit = static_cast<IXEKGraphicUnit*>(read->QueryInterface(XEK_IID_IXEKGraphicUnit));
  auto* control = static_cast<IXEKControl*>(read->QueryInterface(XEK_IID_IXEKControl));
  ASSERT_TRUE(base && unit && control);
  // The pointers are turned into char pointers without adjusting them, so the true addresses
  // within the object are compared. A change in the order of the base classes breaks this check.
  EXPECT_LT(reinterpret_cast<char*>(base), reinterpret_cast<char*>(unit));
  EXPECT_LT(reinterpret_cast<char*>(unit), reinterpret_cast<char*>(control));
  EXPECT_EQ(XEK_UNIT_CONTROL, base->GetUnitType());
  EXPECT_EQ(fieldID, base->GetID());
  EXPECT_EQ(L"field", Wide(unit->GetName()));
  // Neither alpha nor visibility was set, so these are the values for a control that says nothing
  // about them: fully opaque and visible.
  EXPECT_FLOAT_EQ(1.0f, unit->GetAlpha());
  EXPECT_FALSE(unit->GetInvisible());
  EXPECT_EQ(XEK_CONTROL_TEXTFIELD, control->GetControlType());
  // Each part answers for the others.
  EXPECT_EQ(control, base->QueryInterface(XEK_IID_IXEKControl));
  EXPECT_EQ(base, control->QueryInterface(XEK_IID_IXEKBaseUnit));
  EXPECT_EQ(unit, control->QueryInterface(XEK_IID_IXEKGraphicUnit));
  // Asked for the unit's interface, the editor passes on the control's own part and does not
  // answer with one of its own.
  EXPECT_EQ(static_cast<void*>(unit),
            EditorOf<CXPLControlEditor>(read)->QueryInterface(XEK_IID_IXEKGraphicUnit));

  ASSERT_EQ(1u, control->GetCaptionCount());
  IXEKGraphicRef* ref = control->GetCaption(0);
  ASSERT_NE(nullptr, ref);
  // The caption reached through the class and the one reached through the interface must be the
  // same part of the same reference.
  EXPECT_EQ(read->GetCaption(0)->QueryInterface(XEK_IID_IXEKGraphicRef), ref);
  EXPECT_EQ(textID, ref->GetRefID());
  ASSERT_NE(nullptr, ref->GetGraphicUnit());
  // After reading, the reference must lead to the very unit that a lookup by id finds in the
  // control's resource, not to a copy of it.
  EXPECT_EQ(XPLLookUpBaseUnit(read->GetResource(), textID, XEK_UNIT_TEXT)
                ->QueryInterface(XEK_IID_IXEKGraphicUnit),
            ref->GetGraphicUnit());
  // There is one caption, so index 1 is already past the end.
  EXPECT_EQ(nullptr, control->GetCaption(1));

  auto* readForms = doc_->GetForms();
  ASSERT_NE(nullptr, readForms);
  auto* faces = static_cast<IXEKForms*>(readForms->QueryInterface(XEK_IID_IXEKForms));
  ASSERT_NE(nullptr, faces);
  ASSERT_EQ(1u, faces->GetControlStyleCount());
  IXEKControlStyle* face = faces->GetControlStyleByIndex(0);
  ASSERT_NE(nullptr, face);
  // The lookups by index and by name must give the same part, not two objects with equal contents.
  EXPECT_EQ(face, faces->GetControlStyleByName(L"S"));
  // The object and its interface are parts at different addresses, as the check below shows. A
  // void pointer from a query therefore has to be cast to the type its id names. The next lines go
  // back from the object, and from its editor, to the same interface.
  auto* object = static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT));
  ASSERT_NE(nullptr, object);
  EXPECT_NE(static_cast<void*>(object), static_cast<void*>(face));
  EXPECT_EQ(face, object->QueryInterface(XEK_IID_IXEKControlStyle));
  EXPECT_EQ(face, object->GetEditorObj()->QueryInterface(XEK_IID_IXEKControlStyle));
  EXPECT_EQ(L"S", Wide(face->GetName()));
  ASSERT_NE(nullptr, face->GetBorder());
  EXPECT_EQ(2.5, face->GetBorder()->GetLineWidth());
  ASSERT_NE(nullptr, face->GetUIBorder());
  EXPECT_EQ(1.5, face->GetUIBorder()->GetLineWidth());
  __DK_ARGBCOLOR color;
  ExpectBlue(face->GetBackgroundColor(color), color);
  // Red is 9 and blue is 7, the UI background's own numbers; getting 0 and 200 here would mean the
  // other background was read.
  ASSERT_EQ(0, face->GetUIBackgroundColor(color));
  EXPECT_EQ(9, color.red);
  EXPECT_EQ(7, color.blue);
  __XEK_TEXTSTYLEINFO textStyle;
  ExpectStyle(face->GetTextStyle(textStyle), textStyle);
}

}  // namespace
