// The template page editor is a unit editor: it answers the unit editor id with its own
// interface, gives the template page a new id when it moves into another document, and
// answers without a template page instead of reaching through it.
#include "engine/editing/CXPLTemplatePageEditor.h"

#include "engine/editing/CXPLUnitEditors.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/page/units/CXPLPageContent.h"

#include <gtest/gtest.h>

namespace {

class TemplatePageEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { XPLEditingInstall(); }
  static void TearDownTestSuite() { XPLEditingUninstall(); }
};

TEST_F(TemplatePageEditorTest, AnswersTheUnitEditorIdWithItsOwnInterface) {
  CXPLTemplatePage tpl;
  CXPLEditorObject* editor = tpl.GetEditorObj();
  auto* unitEditor = dynamic_cast<CXPLBaseUnitEditor*>(editor);
  ASSERT_NE(nullptr, unitEditor) << "a unit editor";
  auto* face = dynamic_cast<IXEKTemplatePageEditor*>(editor);
  ASSERT_NE(nullptr, face);
  EXPECT_EQ(static_cast<void*>(face), face->QueryInterface(XEK_IID_IXEKTemplatePageEditor));
  EXPECT_EQ(static_cast<void*>(static_cast<IXEKBaseUnitEditor*>(unitEditor)),
            face->QueryInterface(XEK_IID_IXEKBaseUnitEditor));
  EXPECT_EQ(static_cast<IXEKBaseUnit*>(&tpl), face->QueryInterface(XEK_IID_IXEKBaseUnit));
  EXPECT_EQ(static_cast<void*>(static_cast<IXEKTemplatePage*>(&tpl)),
            face->QueryInterface(XEK_IID_IXEKTemplatePage));
}

// A template page copied into another document takes the target's next free id, as every
// unit does; the reference the target records for the old id names the new one.
TEST_F(TemplatePageEditorTest, TakesANewIdWhenItMovesIntoAnotherDocument) {
  CXPLTemplatePage tpl;
  tpl.SetID(12);
  CXPLIDBase ids(300);
  ASSERT_TRUE(ids.InitIDMapping());
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetIDs = &ids;
  __XPLPAGEMOVEVAR var;
  ASSERT_EQ(0, tpl.GetEditorObj()->DoChangeForMove(param, var));
  EXPECT_EQ(301, tpl.GetID());
  EXPECT_EQ(301, ids.GetNewID(12));
}

TEST_F(TemplatePageEditorTest, WithoutATemplatePageAnswersOnlyItsInterfaces) {
  CXPLTemplatePageEditor editor(nullptr);
  EXPECT_EQ(static_cast<void*>(static_cast<IXEKTemplatePageEditor*>(&editor)),
            editor.QueryInterface(XEK_IID_IXEKTemplatePageEditor));
  EXPECT_EQ(nullptr, editor.QueryInterface(XEK_IID_IXEKTemplatePage));
  EXPECT_EQ(nullptr, editor.QueryInterface(XEK_IID_IXEKBaseUnit));
  EXPECT_EQ(nullptr, editor.QueryInterface(XEK_IID_OBJECT));
}

}  // namespace
