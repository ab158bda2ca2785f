// The choice control editors: the shape and mark words each of check box and radio button
// leaves out, the refusals (a radio without value, a group without buttons, a list without
// items), the item and radio index operations, and each written element read back through the
// part tree and written again alike.
#include "engine/editing/CXPLChoiceEditors.h"

#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/editing/control_kind_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace edit_test;

namespace choice_test {


// The rows give a control neither an id nor a size of its own, so these numbers must match what
// the fixture sets before a row runs. If the fixture's defaults change, all expected text built
// with Open() has to follow.
const char* const kShared = "ID=\"7\" Width=\"100\" Height=\"20\"";

// Leaves the start tag open: rest brings further attributes, led by a space, and the caller
// supplies the closing bracket. Open("CheckBox", kBox) gives <CheckBox ID="7" Width="100"
// Height="20" Binding="F:/a/b" UIBoundary="0 0 0 0" with no bracket yet. Returning a std::string
// lets the rows append literals with +.
std::string Open(const char* element, const char* rest) {
  return std::string("<") + element + " " + kShared + rest;
}

// Has the same parameters as a row's setup step, so rows that need nothing but a binding name it
// directly instead of wrapping it in a lambda.
void Bind(CXPLControlEditor* e, CXPLForm* f) { e->SetBinding(f, L"/a/b"); }

// Binds first because a check box without a binding is refused with XPLR_CTRL_NOBINDING. A row may
// call this more than once: the same form and path are set again, and what was set on the editor
// between the calls stays.
CXPLCheckBoxEditor* Check(CXPLControlEditor* e, CXPLForm* f) {
  Bind(e, f);
  return As<CXPLCheckBoxEditor>(e);
}

// Sets the value a radio needs before it can be written; passing nullptr gives the row that
// expects XPLR_KIND_RADIO_NOVALUE. Repeated calls set the same value and position again, so a
// shape set after the first call survives the second.
CXPLRadioEditor* Radio(CXPLControlEditor* e, const wchar_t* value = L"r1") {
  auto* r = As<CXPLRadioEditor>(e);
  r->SetValue(value);
  r->SetPos({5, 6});
  return r;
}

// A radio of the group, with its value.
CXPLRadio* GroupRadio(CXPLRadioGroupEditor* g, const wchar_t* value) {
  CXPLRadio* radio = g->AddRadio();
  // A button made by the group does not come with the 100 by 20 size the rows' own controls have,
  // so the size is set here and shows up as 10 by 10 in the expected group text. If AddRadio
  // fails, the setup is skipped and nullptr goes back to the caller.
  if (auto* e = radio ? dynamic_cast<CXPLRadioEditor*>(radio->GetEditorObj()) : nullptr) {
    e->SetWidth(10);
    e->SetHeight(10);
    e->SetValue(value);
  }
  return radio;
}

// Follows the shared attributes for the check box and the two lists. A radio group writes the
// binding without UIBoundary, and a radio writes UIBoundary without a binding, so those rows spell
// out their own text.
const char* const kBox = " Binding=\"F:/a/b\" UIBoundary=\"0 0 0 0\"";

using Row = KindRow;

// One table serves both the write test and the read-back test. A row holds its name, control kind,
// setup step, expected return code and expected text, which is empty for a refusal; an optional
// last text is what a second write gives when it differs from the first. The table is built once,
// on the first call, so the setup steps capture nothing and work just on the editor and form
// handed to them.
const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"a new check box writes no shape, mark or value", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) { Check(e, f); }, 0,
       Open("CheckBox", kBox) + "><Caption/></CheckBox>"},
      {"check box shape 0 and mark 3 are written", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         // Zero is a real choice here and not the same as unset: a new check box writes no Shape,
         // but shape 0 is written. The radio rows below show the reverse, where shape 0 and mark 3
         // are left out, so the two kinds cannot share one set of defaults.
         Check(e, f)->SetShape(0);
         Check(e, f)->SetMark(3);
       },
       0,
       Open("CheckBox", kBox) + " Shape=\"SolidCircle\" Mark=\"Circle\"><Caption/></CheckBox>"},
      {"check box shape 2 and mark 1", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         // Read together with the other rows, shapes 0 to 3 are SolidCircle, SolidSquare,
         // SunkenCircle and SunkenSquare, and marks 0 to 3 are Check, Cross, Star and Circle. The
         // numbers choose the words, so reordering either list changes what is written.
         Check(e, f)->SetShape(2);
         Check(e, f)->SetMark(1);
       },
       0,
       Open("CheckBox", kBox) + " Shape=\"SunkenCircle\" Mark=\"Cross\"><Caption/></CheckBox>"},
      {"check box shape 3 and mark 2", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Check(e, f)->SetShape(3);
         Check(e, f)->SetMark(2);
       },
       0,
       Open("CheckBox", kBox) + " Shape=\"SunkenSquare\" Mark=\"Star\"><Caption/></CheckBox>"},
      {"check box words out of range are not written", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         // One number lies above the range and one below it. The write still answers 0 and drops
         // the attribute, so a bad number does not make the element fail.
         Check(e, f)->SetShape(9);
         Check(e, f)->SetMark(-1);
       },
       0, Open("CheckBox", kBox) + "><Caption/></CheckBox>"},
      {"an on value of its own is written alone", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) { Check(e, f)->SetOnValue(L"Yes"); }, 0,
       Open("CheckBox", kBox) + " OnValue=\"Yes\"><Caption/></CheckBox>"},
      {"the values set back to their defaults or emptied are not written", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         CXPLCheckBoxEditor* c = Check(e, f);
         c->SetOnValue(L"Yes");
         // "True" is the default on value, so setting it must also undo the "Yes" from the step
         // before. The next two calls show that nullptr and an empty string both count as no
         // value.
         c->SetOnValue(L"True");
         c->SetOffValue(nullptr);
         c->SetNeutralValue(L"");
       },
       0, Open("CheckBox", kBox) + "><Caption/></CheckBox>"},
      {"three values and neutral allowed, with UI parts", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         CXPLCheckBoxEditor* c = Check(e, f);
         // The values are set in the order neutral, off, on, yet the text has OnValue, OffValue,
         // NeutralValue: the writer fixes the attribute order, not the calls.
         c->SetNeutralValue(L"?");
         c->SetOffValue(L"no");
         c->SetOnValue(L"yes");
         c->SetAllowNeutral(true);
         c->CreateUIBorder()->m_nAppearance = DK_FORMBORDER_FLAT;
         // The four numbers are written in the order given, under AR. The border colour, which
         // nobody sets, comes out as three numbers under R, and the border's LineWidth of 0 is
         // written too.
         c->SetUIBackgroundColor({255, 9, 8, 7});
       },
       0,
       Open("CheckBox", kBox) +
           " AllowNeutral=\"true\" OnValue=\"yes\" OffValue=\"no\" NeutralValue=\"?\"><Caption/>"
           "<UIBorder Appearance=\"Flat\" LineWidth=\"0\" Color=\"[R 0 0 0]\"/><UIBackground>"
           "<Color Value=\"[AR 255 9 8 7]\"/></UIBackground></CheckBox>"},
      {"a check box without a binding", XEK_CONTROL_CHECKBOX,
       [](CXPLControlEditor*, CXPLForm*) {}, XPLR_CTRL_NOBINDING, ""},
      {"a new radio writes no shape and no mark", XEK_CONTROL_RADIO,
       [](CXPLControlEditor* e, CXPLForm*) { Radio(e); }, 0,
       Open("Radio", " UIBoundary=\"0 0 0 0\" Pos=\"5 6\" Value=\"r1\"><Caption/></Radio>")},
      {"radio shape 0 and mark 3 are its defaults", XEK_CONTROL_RADIO,
       [](CXPLControlEditor* e, CXPLForm*) {
         Radio(e)->SetShape(0);
         Radio(e)->SetMark(3);
       },
       0, Open("Radio", " UIBoundary=\"0 0 0 0\" Pos=\"5 6\" Value=\"r1\"><Caption/></Radio>")},
      {"radio shape 1 and mark 0 are written", XEK_CONTROL_RADIO,
       [](CXPLControlEditor* e, CXPLForm*) {
         Radio(e)->SetShape(1);
         Radio(e)->SetMark(0);
       },
       0,
       Open("Radio",
            " UIBoundary=\"0 0 0 0\" Pos=\"5 6\" Value=\"r1\" Shape=\"SolidSquare\" "
            "Mark=\"Check\"><Caption/></Radio>")},
      {"radio shape 3 and mark 2", XEK_CONTROL_RADIO,
       [](CXPLControlEditor* e, CXPLForm*) {
         Radio(e)->SetShape(3);
         Radio(e)->SetMark(2);
         // A border created and left alone is still written, but without Appearance; the check box
         // row above gets that attribute because it sets the flat style.
         Radio(e)->CreateUIBorder();
       },
       0,
       Open("Radio",
            " UIBoundary=\"0 0 0 0\" Pos=\"5 6\" Value=\"r1\" Shape=\"SunkenSquare\" "
            "Mark=\"Star\"><Caption/><UIBorder LineWidth=\"0\" Color=\"[R 0 0 0]\"/></Radio>")},
      {"a radio without value", XEK_CONTROL_RADIO,
       [](CXPLControlEditor* e, CXPLForm*) { Radio(e, nullptr); }, XPLR_KIND_RADIO_NOVALUE, ""},
      {"a radio never writes a binding", XEK_CONTROL_RADIO,
       [](CXPLControlEditor* e, CXPLForm* f) {
         // The value is set so that the write gets past the missing-value refusal and reaches the
         // attributes, where the binding must be absent.
         Radio(e);
         Bind(e, f);
       },
       0, Open("Radio", " UIBoundary=\"0 0 0 0\" Pos=\"5 6\" Value=\"r1\"><Caption/></Radio>")},
      {"a radio group writes its buttons in order", XEK_CONTROL_RADIOGROUP,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         auto* g = As<CXPLRadioGroupEditor>(e);
         // The values go in as b, then a, so a writer that sorted the buttons would fail here.
         GroupRadio(g, L"b");
         GroupRadio(g, L"a");
       },
       0,
       Open("RadioGroup", " Binding=\"F:/a/b\"><Caption/>"
                          "<Radio ID=\"0\" Width=\"10\" Height=\"10\" UIBoundary=\"0 0 0 0\" "
                          "Pos=\"0 0\" Value=\"b\"><Caption/></Radio>"
                          "<Radio ID=\"0\" Width=\"10\" Height=\"10\" UIBoundary=\"0 0 0 0\" "
                          "Pos=\"0 0\" Value=\"a\"><Caption/></Radio></RadioGroup>")},
      {"a radio group without buttons", XEK_CONTROL_RADIOGROUP, Bind, XPLR_CTRL_NORADIO, ""},
      {"a radio group whose button has no value", XEK_CONTROL_RADIOGROUP,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         // The group has its binding and a button, so what remains is the button's own refusal.
         // The group must pass that code on rather than answer XPLR_CTRL_NORADIO.
         GroupRadio(As<CXPLRadioGroupEditor>(e), nullptr);
       },
       XPLR_KIND_RADIO_NOVALUE, ""},
      {"a list box without items", XEK_CONTROL_LISTBOX, Bind, XPLR_KIND_LISTBOX_NOITEMS, ""},
      {"a list box with an item height alone", XEK_CONTROL_LISTBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         As<CXPLListBoxEditor>(e)->SetItemHeight(12);
       },
       XPLR_KIND_LISTBOX_NOITEMS, ""},
      {"a list box with a negative item height", XEK_CONTROL_LISTBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         unsigned at = 0;
         As<CXPLListBoxEditor>(e)->AddItem(at, L"A", L"a");
         // An item is present this time, so the negative height alone causes the refusal. It
         // shares its code with the empty list, so that code does not prove the items are missing.
         As<CXPLListBoxEditor>(e)->SetItemHeight(-1);
       },
       XPLR_KIND_LISTBOX_NOITEMS, ""},
      {"a list box item without value writes its text only", XEK_CONTROL_LISTBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         unsigned at = 0;
         // The text of this row is not stable over a round trip: the first write has no ItemValue,
         // and the write after reading has "1". That is why the row carries a second expected
         // text.
         As<CXPLListBoxEditor>(e)->AddItem(at, L"A", nullptr);
       },
       0,
       Open("ListBox", kBox) +
           "><Caption/><Items ItemHeight=\"0\"><Item ItemText=\"A\"/></Items></ListBox>",
       // A reader gives an item without value its 1-based position.
       Open("ListBox", kBox) + "><Caption/><Items ItemHeight=\"0\"><Item ItemText=\"A\" "
                               "ItemValue=\"1\"/></Items></ListBox>"},
      {"a list box with all its parts", XEK_CONTROL_LISTBOX,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         auto* l = As<CXPLListBoxEditor>(e);
         // AddItem reports the new item's index through this variable; the rows need it as an
         // argument but do not look at it.
         unsigned at = 0;
         l->AddItem(at, L"One", L"1");
         l->AddItem(at, L"Two", L"2");
         l->SetItemHeight(14.5);
         l->SetMultipleSelection(true);
         l->CreateInputFieldBorder();
         l->SetInputFieldBackgroundColor({255, 200, 200, 200});
         // Font, size and colour are the fields this row fills, and they are the ones the expected
         // TextStyle holds.
         __XEK_TEXTSTYLEINFO s;
         s.font = L"DejaVu Sans";
         s.size = 11;
         s.color = {255, 0, 0, 255};
         l->SetInputFieldTextStyle(s);
       },
       0,
       Open("ListBox", kBox) +
           " MultipleSelection=\"true\"><Caption/><Items ItemHeight=\"14.5\"><Item "
           "ItemText=\"One\" ItemValue=\"1\"/><Item ItemText=\"Two\" ItemValue=\"2\"/></Items>"
           "<InputFieldBorder LineWidth=\"0\" Color=\"[R 0 0 0]\"/><InputFieldBackground><Color "
           "Value=\"[AR 255 200 200 200]\"/></InputFieldBackground><TextStyle Font=\"DejaVu "
           "Sans\" Size=\"11\" Color=\"[AR 255 0 0 255]\"/></ListBox>"},
      {"a read only drop-down list writes no ReadOnly", XEK_CONTROL_DROPDOWNLIST,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         unsigned at = 0;
         // A new drop-down list is read only, and as that is the default nothing is written for
         // it. The next row shows that the attribute appears once the state is turned to false.
         As<CXPLDropdownListEditor>(e)->AddItem(at, L"A", L"a");
       },
       0,
       Open("DropdownList", kBox) + "><Caption/><Items ItemHeight=\"0\"><Item ItemText=\"A\" "
                                    "ItemValue=\"a\"/></Items></DropdownList>"},
      {"an editable drop-down list writes ReadOnly false", XEK_CONTROL_DROPDOWNLIST,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         unsigned at = 0;
         As<CXPLDropdownListEditor>(e)->AddItem(at, L"A", L"a");
         As<CXPLDropdownListEditor>(e)->SetReadOnly(false);
       },
       0,
       Open("DropdownList", kBox) + " ReadOnly=\"false\"><Caption/><Items ItemHeight=\"0\"><Item "
                                    "ItemText=\"A\" ItemValue=\"a\"/></Items></DropdownList>"},
      {"a drop-down list without items", XEK_CONTROL_DROPDOWNLIST, Bind,
       XPLR_KIND_DROPDOWN_NOITEMS, ""},
      {"a drop-down list emptied again", XEK_CONTROL_DROPDOWNLIST,
       [](CXPLControlEditor* e, CXPLForm* f) {
         Bind(e, f);
         unsigned at = 0;
         As<CXPLDropdownListEditor>(e)->AddItem(at, L"A", L"a");
         // An emptied list must be refused like one that was never filled. The list box test
         // further down shows that the item record outlives ClearItems, so testing for the record
         // instead of its count would let an empty list through.
         As<CXPLDropdownListEditor>(e)->ClearItems();
       },
       XPLR_KIND_DROPDOWN_NOITEMS, ""},
  };
  return rows;
}

class ChoiceEditorsTest : public ControlKindTest {};

TEST_F(ChoiceEditorsTest, WritesShapesMarksItemsAndRadios) { ExpectRowsWrite(Rows()); }

TEST_F(ChoiceEditorsTest, WrittenElementsReadBackAndWriteAgainAlike) {
  ExpectRowsReadBack(Rows());
}

// Takes a copy of the item texts in list order, so a list can be compared before and after later
// changes. Item values are not included.
std::vector<std::wstring> Texts(const CXPLListBox& list) {
  std::vector<std::wstring> out;
  for (size_t i = 0; i < list.GetItemsCount(); ++i) {
    const wchar_t *text = nullptr, *value = nullptr;
    list.GetItemByIndex(i, text, value);
    // GetItemByIndex may leave text null, and a std::wstring must not be built from a null
    // pointer, so such an item counts as an empty text and keeps its place.
    out.push_back(text ? text : L"");
  }
  return out;
}

TEST_F(ChoiceEditorsTest, ListItemsMoveInsertAndClearByIndex) {
  using Items = std::vector<std::wstring>;
  // The operation runs on a fresh list of A, B, C, D; rc is its answer and after the texts that
  // must then remain, which for a refusal are the four unchanged.
  struct IndexRow {
    const char* name;
    std::function<long(CXPLListBoxEditor*)> op;
    long rc;
    Items after;
  };
  // The target of a move is the index in the finished list. Moving 0 to 2 takes A out, leaving B,
  // C, D, and puts it in at 2, giving B, C, A, D. Indexes at the count are refused for move, set
  // and remove, whereas an insert past the end appends.
  const IndexRow rows[] = {
      {"moving the first to index 2", [](CXPLListBoxEditor* l) { return l->MoveItem(0, 2); }, 0,
       {L"B", L"C", L"A", L"D"}},
      {"moving the last to the front", [](CXPLListBoxEditor* l) { return l->MoveItem(3, 0); }, 0,
       {L"D", L"A", L"B", L"C"}},
      {"moving onto itself", [](CXPLListBoxEditor* l) { return l->MoveItem(1, 1); },
       DKR_INVALIDARG, {L"A", L"B", L"C", L"D"}},
      {"moving past the end", [](CXPLListBoxEditor* l) { return l->MoveItem(1, 4); },
       DKR_INVALIDARG, {L"A", L"B", L"C", L"D"}},
      {"inserting at 7 appends", [](CXPLListBoxEditor* l) { return l->InsertItem(7, L"E", L"e"); },
       0, {L"A", L"B", L"C", L"D", L"E"}},
      {"inserting at 1", [](CXPLListBoxEditor* l) { return l->InsertItem(1, L"E", nullptr); }, 0,
       {L"A", L"E", L"B", L"C", L"D"}},
      {"setting the item at the count", [](CXPLListBoxEditor* l) {
         return l->SetItemByIndex(4, L"E", nullptr);
       },
       DKR_INVALIDARG, {L"A", L"B", L"C", L"D"}},
      {"setting the item at 3",
       [](CXPLListBoxEditor* l) { return l->SetItemByIndex(3, L"E", nullptr); }, 0,
       {L"A", L"B", L"C", L"E"}},
      {"removing at the count", [](CXPLListBoxEditor* l) { return l->RemoveItemByIndex(4); },
       DKR_INVALIDARG, {L"A", L"B", L"C", L"D"}},
      {"removing at 0", [](CXPLListBoxEditor* l) { return l->RemoveItemByIndex(0); }, 0,
       {L"B", L"C", L"D"}},
      {"clearing", [](CXPLListBoxEditor* l) { return l->ClearItems(); }, 0, {}},
  };
  for (const IndexRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<CXPLControl> control = Sized(XEK_CONTROL_LISTBOX);
    auto* editor = As<CXPLListBoxEditor>(EditorOf(control.get()));
    // Starts at a number no AddItem here can report, so the 3 checked after four additions proves
    // that the index was handed back and counts from 0.
    unsigned at = 99;
    for (const wchar_t* text : {L"A", L"B", L"C", L"D"}) ASSERT_EQ(0, editor->AddItem(at, text, text));
    EXPECT_EQ(3u, at);
    EXPECT_EQ(row.rc, row.op(editor));
    EXPECT_EQ(row.after, Texts(*static_cast<CXPLListBox*>(control.get())));
  }

  // A list box that never had items has nothing to move; clearing it answers 0 and makes none.
  std::unique_ptr<CXPLControl> empty = Sized(XEK_CONTROL_LISTBOX);
  auto* editor = As<CXPLListBoxEditor>(EditorOf(empty.get()));
  // With no item record the move has its own code. After the record has been made and emptied, the
  // same call further down answers DKR_INVALIDARG, because index 0 is then merely out of range.
  EXPECT_EQ(XPLR_KIND_LISTBOX_MOVE_NOITEMS, editor->MoveItem(0, 1));
  EXPECT_EQ(0, editor->ClearItems());
  EXPECT_EQ(nullptr, static_cast<CXPLListBox*>(empty.get())->m_pItems);
  // Once made, the record stays also when emptied.
  unsigned at = 0;
  ASSERT_EQ(0, editor->AddItem(at, L"A", nullptr));
  ASSERT_EQ(0, editor->ClearItems());
  EXPECT_NE(nullptr, static_cast<CXPLListBox*>(empty.get())->m_pItems);
  EXPECT_EQ(DKR_INVALIDARG, editor->MoveItem(0, 1));
}

// ClearItems goes from the last item to the first, each removal a notice, then one more.
class CountingListBoxEditor : public CXPLListBoxEditor {
 public:
  using CXPLListBoxEditor::CXPLListBoxEditor;
  using CXPLEditorObject::OnChange;
  void OnChange(XPL_MODIFY_TYPE kind) override {
    // The list is copied at the moment of the notice, so the entry shows whether the change was
    // already made when it was reported. The cast relies on the editor being built on a list box.
    notices.push_back(Texts(*static_cast<CXPLListBox*>(GetTarget())));
    CXPLListBoxEditor::OnChange(kind);
  }
  std::vector<std::vector<std::wstring>> notices;
};

TEST_F(ChoiceEditorsTest, ClearItemsRemovesFromTheLastAndReportsEachStep) {
  // The list is declared before its editor so that it is destroyed after it. Both are built by
  // hand because the counting editor has to stand in for the one a control would otherwise supply.
  CXPLListBox list;
  CountingListBoxEditor editor(&list);
  unsigned at = 0;
  ASSERT_EQ(0, editor.AddItem(at, L"A", nullptr));
  ASSERT_EQ(0, editor.AddItem(at, L"B", nullptr));
  // Drops the notices that the two additions caused, so that what follows comes from ClearItems
  // alone.
  editor.notices.clear();
  ASSERT_EQ(0, editor.ClearItems());
  // From A, B the first removal takes B and reports {A}, the second takes A and reports an empty
  // list, and the closing notice sees it empty again. Clearing from the front would report {B}
  // first.
  const std::vector<std::vector<std::wstring>> expected = {{L"A"}, {}, {}};
  EXPECT_EQ(expected, editor.notices);
}

TEST_F(ChoiceEditorsTest, RadiosAreParentedNumberedAndMovedByIndex) {
  // Declared before the control so that it outlives it, as the buttons hold a pointer to this
  // context. The path need not exist, since the test uses the context for ids and opens nothing.
  CXPLParserContext context{L"/nonexistent"};
  context.InitBase(100);
  std::unique_ptr<CXPLControl> control = Sized(XEK_CONTROL_RADIOGROUP);
  // Set before the first AddRadio, so that the buttons find a context to take over and an id to
  // draw when they are made.
  control->SetParserContext(&context);
  auto* group = static_cast<CXPLRadioGroup*>(control.get());
  auto* editor = As<CXPLRadioGroupEditor>(EditorOf(control.get()));

  CXPLRadio* first = editor->AddRadio();
  CXPLRadio* second = editor->AddRadio();
  CXPLRadio* front = editor->InsertRadio(0);
  CXPLRadio* last = editor->InsertRadio(7);
  ASSERT_TRUE(first && second && front && last);
  // Two additions give first, second; the insert at 0 puts front before them, and the insert at 7,
  // past the end, appends last.
  const std::vector<CXPLRadio*> order = {front, first, second, last};
  ASSERT_EQ(4u, group->GetRadioCount());
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(order[i], group->GetRadioByIndex(i));
    // The group is each button's parent and hands it its document's context and a unit id.
    EXPECT_EQ(static_cast<CXPLObject*>(group), order[i]->GetParent());
    EXPECT_EQ(&context, order[i]->GetParserContext());
    EXPECT_GT(order[i]->GetID(), 0);
    // Compares the id with those of all earlier buttons, so after the loop no two of the four
    // share one.
    for (size_t j = 0; j < i; ++j) EXPECT_NE(order[j]->GetID(), order[i]->GetID());
    // The button's editor is the radio editor and answers the radio's ids.
    auto* radioEditor = dynamic_cast<CXPLRadioEditor*>(order[i]->GetEditorObj());
    ASSERT_NE(nullptr, radioEditor);
    // The expected pointer is cast to the interface first, since with several base classes its
    // address can differ from the start of the object.
    EXPECT_EQ(static_cast<IXEKRadio*>(order[i]), radioEditor->QueryInterface(XEK_IID_IXEKRadio));
  }

  // The order goes from front, first, second, last to first, second, last, front.
  EXPECT_EQ(0, editor->MoveRadio(0, 3));
  EXPECT_EQ(front, group->GetRadioByIndex(3));
  EXPECT_EQ(first, group->GetRadioByIndex(0));
  EXPECT_EQ(DKR_INVALIDARG, editor->MoveRadio(2, 2));
  // There are four buttons, so 4 is the first index out of range, for the move here and for the
  // removal below.
  EXPECT_EQ(DKR_INVALIDARG, editor->MoveRadio(4, 0));
  EXPECT_EQ(DKR_INVALIDARG, editor->RemoveRadioByIndex(4));
  EXPECT_EQ(0, editor->RemoveRadioByIndex(0));
  EXPECT_EQ(3u, group->GetRadioCount());
  // Removing index 0 took first away, leaving second, last, front. The pointer first is not used
  // after that.
  EXPECT_EQ(second, group->GetRadioByIndex(0));
}

TEST_F(ChoiceEditorsTest, AnswersItsIds) {
  struct IdRow {
    const char* name;
    XEK_CONTROL_TYPE kind;
    XEK_IID readId, editorId;
  };
  const IdRow rows[] = {
      {"check box", XEK_CONTROL_CHECKBOX, XEK_IID_IXEKCheckBox, XEK_IID_IXEKCheckBoxEditor},
      {"radio", XEK_CONTROL_RADIO, XEK_IID_IXEKRadio, XEK_IID_IXEKRadioEditor},
      {"radio group", XEK_CONTROL_RADIOGROUP, XEK_IID_IXEKRadioGroup,
       XEK_IID_IXEKRadioGroupEditor},
      {"list box", XEK_CONTROL_LISTBOX, XEK_IID_IXEKListBox, XEK_IID_IXEKListBoxEditor},
      {"drop-down list", XEK_CONTROL_DROPDOWNLIST, XEK_IID_IXEKDropdownList,
       XEK_IID_IXEKDropdownListEditor},
  };
  for (const IdRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<CXPLControl> control = Sized(row.kind);
    CXPLControlEditor* editor = EditorOf(control.get());
    ASSERT_NE(nullptr, editor);
    // The answer must be the interface part of the control, not the bare address of the object,
    // which a missing cast inside QueryInterface would return.
    EXPECT_NE(static_cast<void*>(control.get()), editor->QueryInterface(row.readId));
    EXPECT_EQ(control->QueryInterface(row.readId), editor->QueryInterface(row.readId));
    EXPECT_NE(nullptr, editor->QueryInterface(row.editorId));
    EXPECT_EQ(static_cast<IXEKControlEditor*>(editor),
              editor->QueryInterface(XEK_IID_IXEKControlEditor));
    // The lookup works in both directions: the editor passes a read id on to its control, and the
    // control passes an editor id on to its editor.
    EXPECT_EQ(editor->QueryInterface(row.editorId), control->QueryInterface(row.editorId));
  }
  // A radio keeps the base value operation: its group carries the binding.
  std::unique_ptr<CXPLControl> radio = Sized(XEK_CONTROL_RADIO);
  // This goes through the base editor type with a CUnicodeString, unlike the SetValue with a plain
  // wide string that Radio() calls. It answers 0, yet the radio's own value must stay empty.
  EXPECT_EQ(0, EditorOf(radio.get())->SetValue(CUnicodeString(L"x")));
  EXPECT_TRUE(static_cast<CXPLRadio*>(radio.get())->m_strValue.IsEmpty());
}

}  // namespace choice_test
