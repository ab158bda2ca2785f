// What the control kind editor tests share: a control of each kind with its editor as editing's
// makers give it, its element as the editor writes it, and the element read back through the
// resource part's tree and written again.
#pragma once
#include "engine/editing/CXPLChoiceEditors.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace edit_test {

constexpr KTVF_SUBSET kFull = 16;
constexpr KTVF_VERSION kV12 = 0x102;

inline std::unique_ptr<CXPLControl> NewControl(XEK_CONTROL_TYPE kind) {
  switch (kind) {
    case XEK_CONTROL_BUTTON: return std::make_unique<CXPLButton>();
    case XEK_CONTROL_IMAGEFIELD: return std::make_unique<CXPLImageField>();
    case XEK_CONTROL_CHECKBOX: return std::make_unique<CXPLCheckBox>();
    case XEK_CONTROL_RADIOGROUP: return std::make_unique<CXPLRadioGroup>();
    case XEK_CONTROL_RADIO: return std::make_unique<CXPLRadio>();
    case XEK_CONTROL_TEXTFIELD: return std::make_unique<CXPLTextField>();
    case XEK_CONTROL_RICHTEXTFIELD: return std::make_unique<CXPLRichTextField>();
    case XEK_CONTROL_DROPDOWNLIST: return std::make_unique<CXPLDropdownList>();
    case XEK_CONTROL_LISTBOX: return std::make_unique<CXPLListBox>();
    default: return nullptr;
  }
}

inline const wchar_t* ElementOf(XEK_CONTROL_TYPE kind) {
  switch (kind) {
    case XEK_CONTROL_BUTTON: return L"Button";
    case XEK_CONTROL_IMAGEFIELD: return L"ImageField";
    case XEK_CONTROL_CHECKBOX: return L"CheckBox";
    case XEK_CONTROL_RADIOGROUP: return L"RadioGroup";
    case XEK_CONTROL_RADIO: return L"Radio";
    case XEK_CONTROL_TEXTFIELD: return L"TextField";
    case XEK_CONTROL_RICHTEXTFIELD: return L"RichTextField";
    case XEK_CONTROL_DROPDOWNLIST: return L"DropdownList";
    case XEK_CONTROL_LISTBOX: return L"ListBox";
    default: return L"?";
  }
}

inline CXPLControlEditor* EditorOf(CXPLControl* control) {
  return dynamic_cast<CXPLControlEditor*>(control->GetEditorObj());
}

/// The control's element as its editor writes it, and the editor's answer in rc.
inline std::string ControlXML(CXPLControl* control, long* rc) {
  CXPLControlEditor* editor = EditorOf(control);
  if (!editor) {
    *rc = -1;
    return "<no editor>";
  }
  return ElementXML(
      ElementOf(control->GetControlType()),
      [&](IEosXMLSAXWriter* w) { return editor->Write(w, kFull, kV12); }, rc);
}

/// A written control element parsed through the resource part's tree of version 1.2.
struct ControlReadBack {
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;
  CXPLControl* control = nullptr;

  explicit ControlReadBack(const std::string& element) {
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(kV12, kFull);
    if (!trees) return;
    const std::string xml = "<Res BaseLoc='Res'><Controls>" + element + "</Controls></Res>";
    parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, xml,
                                          &resource);
    if (!resource.m_pCollections.empty() && resource.m_pCollections[0])
      control = dynamic_cast<CXPLControl*>(resource.m_pCollections[0]->GetUnitByIndex(0));
  }
};

/// A form named F, for bindings "F:...".
struct FormF {
  CXPLForm form;
  FormF() { form.m_strName = L"F"; }
};

template <typename E>
E* As(CXPLControlEditor* editor) {
  auto* typed = dynamic_cast<E*>(editor);
  EXPECT_NE(nullptr, typed);
  return typed;
}

using Build = std::function<void(CXPLControlEditor*, CXPLForm*)>;

/// A case of a kind table: a sized control of the kind edited by build writes rc and, for 0,
/// the expected element.
struct KindRow {
  const char* name;
  XEK_CONTROL_TYPE kind;
  Build build;
  long rc;
  std::string expected;
  // What the element read back writes, when the reader fills in what was left out.
  std::string again = {};
};

/// Editing's makers installed for the suite: every control gets its kind's editor.
class ControlKindTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XPLEditingInstall(); }
  static void TearDownTestSuite() { XPLEditingUninstall(); }

  /// A control of the kind with id 7 and a size of 100 x 20, as a reader needs it.
  static std::unique_ptr<CXPLControl> Sized(XEK_CONTROL_TYPE kind) {
    std::unique_ptr<CXPLControl> control = NewControl(kind);
    control->SetID(7);
    if (CXPLControlEditor* editor = EditorOf(control.get())) {
      editor->SetWidth(100);
      editor->SetHeight(20);
    }
    return control;
  }

  /// Each row's element as its editor writes it, or its refusal.
  static void ExpectRowsWrite(const std::vector<KindRow>& rows) {
    for (const KindRow& row : rows) {
      SCOPED_TRACE(row.name);
      FormF f;
      std::unique_ptr<CXPLControl> control = Sized(row.kind);
      CXPLControlEditor* editor = EditorOf(control.get());
      ASSERT_NE(nullptr, editor);
      row.build(editor, &f.form);
      long rc = -1;
      const std::string xml = ControlXML(control.get(), &rc);
      EXPECT_EQ(row.rc, rc);
      if (row.rc == 0) {
        EXPECT_EQ(row.expected, xml);
      }
    }
  }

  /// Every element written without failure reads back through the part tree without a logged
  /// fault (a radio inside a group, as the tree holds radios), and writes the same bytes again.
  static void ExpectRowsReadBack(const std::vector<KindRow>& rows) {
    for (const KindRow& row : rows) {
      if (row.rc != 0) continue;
      SCOPED_TRACE(row.name);
      FormF f;
      std::unique_ptr<CXPLControl> control = Sized(row.kind);
      row.build(EditorOf(control.get()), &f.form);
      long rc = -1;
      const std::string first = ControlXML(control.get(), &rc);
      ASSERT_EQ(0, rc);
      std::string element = first;
      if (row.kind == XEK_CONTROL_RADIO)
        element = "<RadioGroup ID=\"8\" Width=\"100\" Height=\"20\" Binding=\"F:/a/b\"><Caption/>" +
                  first + "</RadioGroup>";
      ControlReadBack back(element);
      ASSERT_NE(nullptr, back.control) << (back.parse ? back.parse->Dump() : "no tree");
      EXPECT_TRUE(back.parse->codes.empty()) << back.parse->Dump();
      CXPLControl* read = back.control;
      if (row.kind == XEK_CONTROL_RADIO) {
        auto* group = dynamic_cast<CXPLRadioGroup*>(read);
        ASSERT_NE(nullptr, group);
        ASSERT_EQ(1u, group->GetRadioCount());
        read = group->GetRadioByIndex(0);
        EXPECT_EQ(static_cast<CXPLObject*>(group), read->GetParent());
      }
      EXPECT_EQ(row.kind, read->GetControlType());
      EXPECT_EQ(row.again.empty() ? first : row.again, ControlXML(read, &rc));
      EXPECT_EQ(0, rc);
    }
  }
};

}  // namespace edit_test
