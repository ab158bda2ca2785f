// The forms part's tree and the eight controls of a resource's "Controls" collection, per
// version and subset: codes with the element path they name, and the values kept.
#include "engine/interactive/CXPLControls.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Wraps the controls as the one collection of a resource. The paths in the rows begin with the two
// elements added here, as in /Res/Controls/CheckBox.
std::string Controls(const std::string& inner) {
  return "<Res BaseLoc='Res'><Controls>" + inner + "</Controls></Res>";
}

// Looks in the first collection, the one Controls() writes. Null stands for a missing collection
// as well as for a unit of another class, so either fails the caller's ASSERT_NE. The index counts
// the controls in written order.
template <typename T>
T* Control(CXPLSingleResource& r, size_t index = 0) {
  if (r.m_pCollections.empty()) return nullptr;
  return dynamic_cast<T*>(r.m_pCollections.front()->GetUnitByIndex(index));
}

// The least a control needs here: the caption element has to be there, but it may be empty. With
// it, rows about other matters get no caption code among their own.
const std::string kCaption = "<Caption/>";

struct ControlRow {
  const char* name;
  KTVF_VERSION version;
  std::string xml;
  // A fault inside can cost the parent as well. A radio without Value logs XPL_LOG_MISSINGATTR,
  // then XPL_LOG_MISSINGELEM, because its group is left without a button. An Items element without
  // an Item likewise gives two codes, one for itself and one for its list box.
  std::vector<long> codes;
  // Null in rows that name no element. Where one fault gives two codes, this is the inner element:
  // for the radio without Value it ends in RadioGroup/Radio.
  const wchar_t* path;
  std::function<void(CXPLSingleResource&)> check;
};

TEST(XPLFormTrees, Controls) {
  // Every node a text field has: 7 of a unit, 8 of a control and its own 13.
  const std::string field =
      "<TextField ID='1' Name='n' Invisible='false' Alpha='0.5' Width='10' Height='2' "
      "Disabled='true' StyleName='s' PromptText='p' Binding='/a/b' UIBoundary='0 0 9 2' "
      "EchoChar='true' ReadOnly='true' NumberOnly='true' MultipleLine='true' Vertical='true' "
      "RightToLeft='true' LineSpacing='1.5' MaxChars='12'><Actions><Action Event='CLICK'>"
      "<URI URI='u'/></Action>"
      "</Actions><Annot Type='Note' Creator='c' Flag='1' LastModDate='d'/><CustomObject "
      "AppName='a' AppVersion='1'><Property Type='t' Data='x'/></CustomObject><Caption>"
      "<TextObj ID='7' BaseRef='3' CTM='1 0 0 1 0 0'/></Caption><Border LineWidth='1'><Top "
      "LineWidth='2'/></Border><Background><Color Index='1'/><Shading>4</Shading></Background>"
      "<UIBorder/><UIBackground><Image>5</Image></UIBackground><TextStyle Font='Sans' "
      "Size='9' HAlign='Center'/></TextField>";
  const std::vector<ControlRow> rows = {
      // Its caption names no text unit of the resource: dropped with 1160.
      {"a text field with all its nodes", KTVF_VERSION_12, Controls(field), {XPLR_CTRL_BADCAPTION},
       nullptr,
       [](CXPLSingleResource& r) {
         auto* f = Control<CXPLTextField>(r);
         ASSERT_NE(nullptr, f);
         EXPECT_EQ(f->m_strBinding, L"/a/b");
         // UIBoundary is '0 0 9 2': with the left edge at 0, the third number puts x1 at 9.
         EXPECT_EQ(9.0, f->m_inputBox.x1);
         // Some members have other names than their attributes: MaxChars goes to m_nMaxLength and
         // LineSpacing, below, to m_dLineGap.
         EXPECT_EQ(12, f->m_nMaxLength);
         EXPECT_EQ(1.5, f->m_dLineGap);
         EXPECT_TRUE(f->m_bRightToLeft);
         // The TextObj refers to unit 3, which this resource does not have, so the reference is
         // dropped with XPLR_CTRL_BADCAPTION. The field itself stays, with all its other values.
         EXPECT_EQ(0u, f->GetCaptionCount());
         ASSERT_NE(nullptr, f->m_pBorder);
         ASSERT_NE(nullptr, f->m_pBorder->m_pTop);
         // A side has a line width of its own: Top says 2 while the Border around it says 1.
         EXPECT_EQ(2.0, f->m_pBorder->m_pTop->m_dWidth);
         EXPECT_EQ(f, f->m_pBorder->GetParent());
         ASSERT_NE(nullptr, f->m_pBackground);
         // The two backgrounds are kept apart. Background gives colour index 1 and shading 4 here;
         // UIBackground goes to m_pInputBackground with image 5.
         EXPECT_EQ(4, f->m_pBackground->m_nShadingID);
         EXPECT_EQ(1, f->m_pBackground->m_color.m_nIndex);
         ASSERT_NE(nullptr, f->m_pInputBackground);
         EXPECT_EQ(5, f->m_pInputBackground->m_nImageID);
         EXPECT_NE(nullptr, f->m_pInputBorder);
         ASSERT_NE(nullptr, f->m_pTextStyle);
         EXPECT_EQ(9.0f, f->m_pTextStyle->m_fSize);
         EXPECT_EQ(f->m_pTextStyle->m_strFont, L"Sans");
         EXPECT_EQ(1u, f->GetCustomObjectCount());
       }},
      {"a bound control without binding", KTVF_VERSION_12,
       Controls("<CheckBox ID='1' Width='1' Height='1' UIBoundary='0 0 1 1'>" + kCaption +
                "</CheckBox>"),
       {XPL_LOG_MISSINGATTR}, L"/Res/Controls/CheckBox", nullptr},
      {"a caption reference may leave out its boundary from 1.1", KTVF_VERSION_11,
       Controls("<Button ID='1' Width='1' Height='1'><Caption><TextObj ID='2' BaseRef='3'/>"
                "</Caption></Button>"),
       {XPLR_CTRL_BADCAPTION}, nullptr, nullptr},  // no boundary code; unit 3 is not there
      {"a button has no binding", KTVF_VERSION_12,
       Controls("<Button ID='1' Width='1' Height='1' Binding='x' Highlighting='Push'>" +
                kCaption + "</Button>"),
       {XPL_LOG_UNEXPECTEDATTR}, nullptr, nullptr},
      {"a radio group with its buttons", KTVF_VERSION_12,
       Controls("<RadioGroup ID='1' Width='4' Height='1' Binding='/r'>" + kCaption +
                "<Radio ID='2' Width='1' Height='1' UIBoundary='0 0 1 1' Pos='0 0' Value='a'>" +
                kCaption + "</Radio><Radio ID='3' Width='1' Height='1' UIBoundary='1 0 2 1' "
                "Pos='1 0' Value='b'>" + kCaption + "</Radio></RadioGroup>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* group = Control<CXPLRadioGroup>(r);
         ASSERT_NE(nullptr, group);
         ASSERT_EQ(2u, group->GetRadioCount());
         // The second button is the telling one: its value 'b' and position 1 differ from the 'a'
         // and 0 of the first, so mixed-up buttons would show.
         CXPLRadio* second = group->m_pRadios[1].get();
         EXPECT_EQ(second->m_strValue, L"b");
         EXPECT_EQ(1.0, second->m_position.x);
         EXPECT_EQ(group, second->GetParent());
       }},
      {"a radio without its value", KTVF_VERSION_12,
       Controls("<RadioGroup ID='1' Width='4' Height='1' Binding='/r'>" + kCaption +
                "<Radio ID='2' Width='1' Height='1' UIBoundary='0 0 1 1' Pos='0 0'>" + kCaption +
                "</Radio></RadioGroup>"),
       {XPL_LOG_MISSINGATTR, XPL_LOG_MISSINGELEM}, L"/Res/Controls/RadioGroup/Radio", nullptr},
      {"drop-down list and list box share their items", KTVF_VERSION_11,
       Controls("<DropdownList ID='1' Width='4' Height='1' Binding='/d' UIBoundary='0 0 4 1' "
                "ReadOnly='true'>" + kCaption + "<Items ItemHeight='12'><Item ItemText='a' "
                "ItemValue='1'/><Item ItemText='b'/></Items><InputFieldBorder/><TextStyle "
                "Font='f' Size='8'/></DropdownList><ListBox ID='2' Width='4' Height='3' "
                "Binding='/l' UIBoundary='0 0 4 3' MultipleSelection='true'>" + kCaption +
                "<Items ItemHeight='12'><Item ItemText='x'/></Items><InputFieldBackground/>"
                "</ListBox>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* drop = Control<CXPLDropdownList>(r);
         ASSERT_NE(nullptr, drop);
         EXPECT_TRUE(drop->m_bReadOnly);
         ASSERT_NE(nullptr, drop->m_pItems);
         // Two items, although the second has no ItemValue. The row logs nothing, so that
         // attribute may be left out.
         EXPECT_EQ(2u, drop->m_pItems->Count());
         EXPECT_EQ(12.0, drop->m_pItems->m_dItemHeight);
         // Filled from InputFieldBorder, while a text field fills the member of this name from
         // UIBorder. The list box below does the same with InputFieldBackground in place of
         // UIBackground.
         EXPECT_NE(nullptr, drop->m_pInputBorder);
         EXPECT_NE(nullptr, drop->m_pTextStyle);
         // Both lists are in the same collection, so the list box is unit 1. MultipleSelection
         // belongs to it alone of the two: on a drop-down list the attribute is logged as
         // XPL_LOG_UNEXPECTEDATTR.
         auto* box = Control<CXPLListBox>(r, 1);
         ASSERT_NE(nullptr, box);
         EXPECT_TRUE(box->m_bMultipleSelection);
         EXPECT_NE(nullptr, box->m_pInputBackground);
       }},
      {"only the list box selects several", KTVF_VERSION_12,
       Controls("<DropdownList ID='1' Width='4' Height='1' Binding='/d' UIBoundary='0 0 4 1' "
                "MultipleSelection='true'>" + kCaption + "<Items ItemHeight='12'><Item "
                "ItemText='a'/></Items></DropdownList>"),
       {XPL_LOG_UNEXPECTEDATTR}, nullptr, nullptr},
      {"an item list needs an item", KTVF_VERSION_12,
       Controls("<ListBox ID='2' Width='4' Height='3' Binding='/l' UIBoundary='0 0 4 3'>" +
                kCaption + "<Items ItemHeight='12'/></ListBox>"),
       {XPL_LOG_MISSINGELEM, XPL_LOG_MISSINGELEM}, L"/Res/Controls/ListBox/Items", nullptr},
      {"image field, rich text field", KTVF_VERSION_12,
       Controls("<ImageField ID='1' Width='4' Height='1' Binding='/i' UIBoundary='0 0 4 1' "
                "ScaleToFit='true'>" + kCaption + "</ImageField><RichTextField ID='2' "
                "Width='4' Height='1' Binding='/t' UIBoundary='0 0 4 1' MultipleLine='true'>" +
                kCaption + "</RichTextField>"),
       {}, nullptr,
       [](CXPLSingleResource& r) {
         auto* image = Control<CXPLImageField>(r);
         ASSERT_NE(nullptr, image);
         EXPECT_TRUE(image->m_bScaleToFit);
         // Unit 1, after the image field. Neither control has a TextStyle in this row, and nothing
         // is logged for that.
         auto* rich = Control<CXPLRichTextField>(r, 1);
         ASSERT_NE(nullptr, rich);
         EXPECT_TRUE(rich->m_bMultipleLine);
       }},
      {"controls are unknown in 1.0", KTVF_VERSION_10, Controls(""), {XPL_LOG_UNEXPECTEDELEM},
       L"/Res", nullptr},
  };
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows differ by version alone; the subset is the full one throughout.
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, KTVF_SUBSET_FULL);
    ASSERT_NE(nullptr, trees);
    // New for each row, so no control of an earlier row can satisfy a check. It is declared before
    // p, which is given its address, and so outlives it.
    CXPLSingleResource resource;
    SchemaParse p(trees->GetResourceParserTree(), &resource, row.xml, &resource);
    p.ExpectOutcome(row.codes, row.path);
    if (row.check) row.check(resource);
  }
}

// The largest element of all trees: 7 unit nodes, 8 control nodes and 13 of its own, each
// with its bit in the handler's 32-bit set of nodes seen.
TEST(XPLFormTrees, TextFieldHasItsTwentyEightNodes) {
  // Taken from 1.2 because a 1.0 resource has no Controls element, and a 1.0 unit has no
  // CustomObject, one of the seven unit nodes.
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
  ASSERT_NE(nullptr, trees);
  // Finds a direct child by name, null if there is none. The return type is written out because
  // the lambda returns both a node pointer and nullptr, from which the compiler cannot deduce one
  // type.
  auto child = [](CXPLXMLElementParser* e, const std::wstring& name) -> CXPLXMLElementParser* {
    for (CXPLXMLElementParser* c : e->Children())
      if (name == c->Name()) return c;
    return nullptr;
  };
  CXPLXMLElementParser* controls = child(trees->GetResourceParserTree(), L"Controls");
  ASSERT_NE(nullptr, controls);
  CXPLXMLElementParser* field = child(controls, L"TextField");
  ASSERT_NE(nullptr, field);
  // 7 unit nodes: ID, Name, Invisible, Alpha, Actions, Annot, CustomObject. 8 control nodes:
  // Width, Height, Disabled, StyleName, PromptText, Caption, Border, Background. 13 of its own:
  // ten attributes from Binding to MaxChars, then UIBorder, UIBackground and TextStyle. Attributes
  // and child elements count alike, and 4 of the 32 bits stay free.
  EXPECT_EQ(28, field->NodeCount());
}

TEST(XPLFormTrees, FormsPart) {
  // The five children of a control style. Four of them are empty here and still log nothing, so
  // they need to be present, not filled. The row that leaves out UIBorder writes the other four
  // out itself.
  const std::string kStyleParts =
      "<Border/><Background/><UIBorder/><UIBackground/><TextStyle Font='f' Size='1'/>";
  struct Row {
    const char* name;
    KTVF_VERSION version;
    std::string xml;
    // A form without DefaultFormData gives the code twice: once for the form, once for the Forms
    // element left without one. An empty Forms gives the second alone. A faulty control style
    // gives a single code, so Forms can do without a style.
    std::vector<long> codes;
    const wchar_t* path;
    std::function<void(CXPLForms&)> check;
  };
  const std::vector<Row> rows = {
      {"forms with data files and a style", KTVF_VERSION_11,
       "<Forms><Form ID='1' Name='f'><DataSchema>s.xsd</DataSchema><DefaultFormData>d.xml"
       "</DefaultFormData><FormData>x.xml</FormData></Form><ControlStyle Name='s'>" +
           kStyleParts + "</ControlStyle></Forms>",
       {}, nullptr,
       [](CXPLForms& forms) {
         ASSERT_FALSE(forms.m_pForms.empty());
         CXPLForm* form = forms.m_pForms.front().get();
         EXPECT_EQ(1, form->GetID());
         EXPECT_EQ(form->m_strName, L"f");
         EXPECT_EQ(&forms, form->GetParent());
         // DataSchema may be left out: the next row has a form with default data alone, and its
         // one code is about the style. DefaultFormData, checked below, is required.
         EXPECT_FALSE(form->m_dataSchema.GetLocation().IsEmpty());
         EXPECT_FALSE(form->m_defaultFormData.GetLocation().IsEmpty());
         ASSERT_FALSE(forms.m_pStyles.empty());
         CXPLControlStyle* style = forms.m_pStyles.front().get();
         // Borders, backgrounds and text style are held by pointer, so a null would show that the
         // element was not kept.
         EXPECT_NE(nullptr, style->m_pUIBorder);
         EXPECT_NE(nullptr, style->m_pUIBackground);
         EXPECT_NE(nullptr, style->m_pTextStyle);
       }},
      {"a control style without its UI border", KTVF_VERSION_12,
       "<Forms><Form ID='1' Name='f'><DefaultFormData>d.xml</DefaultFormData></Form>"
       "<ControlStyle Name='s'><Border/><Background/><UIBackground/><TextStyle Font='f' "
       "Size='1'/></ControlStyle></Forms>",
       {XPL_LOG_MISSINGELEM}, L"/Forms/ControlStyle", nullptr},
      {"a form without its default data", KTVF_VERSION_12,
       "<Forms><Form ID='1' Name='f'/></Forms>", {XPL_LOG_MISSINGELEM, XPL_LOG_MISSINGELEM},
       L"/Forms/Form", nullptr},
      {"forms without a form", KTVF_VERSION_12, "<Forms/>", {XPL_LOG_MISSINGELEM}, nullptr,
       nullptr},
      {"no forms part in 1.0", KTVF_VERSION_10, "<Forms/>", {XPL_LOG_INVALIDROOT}, nullptr,
       nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Version 1.0 gives a trees object too, so the assertion holds there. Its forms tree accepts
    // no root, and the document is answered with XPL_LOG_INVALIDROOT.
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, KTVF_SUBSET_FULL);
    ASSERT_NE(nullptr, trees);
    // Empty at the start of each row; the parse fills it and the check reads it afterwards, so it
    // is declared before p and outlives it.
    CXPLForms forms;
    SchemaParse p(trees->GetFormsParserTree(), &forms, row.xml, &forms);
    p.ExpectOutcome(row.codes, row.path);
    if (row.check) row.check(forms);
  }
}

}  // namespace
