// The graphic unit editor base, through an image unit of a new page: the shared attributes
// (name, invisible, the opacity rule), custom objects and the version and subset gate of
// their elements, action lists and annotations made once, and an annotation not ready to write.
#include "engine/editing/CXPLGraphicUnitEditor.h"

#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLAnnotationEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "tests/engine/editing/graphic_unit_testutil.h"

#include <functional>
#include <string>

using edit_test::ElementXML;

namespace {

// These tests drive the shared base of the unit editors through one image unit on a new page.
// SetUp adds the unit, which hands back its editor, and keeps the ID attribute as text because the
// expected attribute strings start with it. Attributes and Elements run the editor's two write
// calls separately inside a bare U element, returning the XML and passing the write's code out
// through rc. Each test changes state through the editor, then compares the exact XML or looks at
// the unit itself.
class GraphicUnitEditorTest : public edit_test::PageUnitTest {
 protected:
  void SetUp() override {
    PageUnitTest::SetUp();
    unit_ = AddUnit<CXPLImage>(XEK_UNIT_IMAGE, editor_);
    ASSERT_NE(nullptr, unit_);
    id_ = "ID=\"" + std::to_string(unit_->GetID()) + "\"";
  }
  std::string Attributes(long* rc) {
    return ElementXML(
        L"U",
        [&](IEosXMLSAXWriter* w) { return editor_->WriteGraphicUnitAttributes(w, 16, 0x102); },
        rc);
  }
  std::string Elements(KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
    return ElementXML(
        L"U",
        [&](IEosXMLSAXWriter* w) { return editor_->WriteGraphicUnitElements(w, subset, version); },
        rc);
  }

  CXPLImage* unit_ = nullptr;
  CXPLImageEditor* editor_ = nullptr;
  std::string id_;
};

TEST_F(GraphicUnitEditorTest, SharedAttributes) {
  struct Row {
    const char* name;
    std::function<void(CXPLGraphicUnitEditor&)> set;
    // The expected text includes the closing "/>", so an attribute written by mistake fails the
    // row.
    std::string after;  // what follows the ID attribute
  };
  // Alpha is written only when it says something: 0.99995 is 0.00005 from 1 and counts as opaque,
  // while 0 must stay because leaving it out would read as opaque. Values outside 0 to 1, here 1.5
  // and -0.5, leave no attribute.
  const Row rows[] = {
      {"opaque", [](CXPLGraphicUnitEditor& e) { e.SetAlpha(1); }, "/>"},
      {"within 0.0001 of opaque", [](CXPLGraphicUnitEditor& e) { e.SetAlpha(0.99995f); }, "/>"},
      {"half", [](CXPLGraphicUnitEditor& e) { e.SetAlpha(0.5f); }, " Alpha=\"0.5\"/>"},
      {"fully transparent keeps its 0", [](CXPLGraphicUnitEditor& e) { e.SetAlpha(0); },
       " Alpha=\"0\"/>"},
      {"above 1", [](CXPLGraphicUnitEditor& e) { e.SetAlpha(1.5f); }, "/>"},
      {"negative", [](CXPLGraphicUnitEditor& e) { e.SetAlpha(-0.5f); }, "/>"},
      {"name and invisible",
       [](CXPLGraphicUnitEditor& e) {
         e.SetName(L"Cover \"1\"");
         e.SetInvisible(true);
       },
       " Name=\"Cover &quot;1&quot;\" Invisible=\"true\"/>"},
      {"empty name removes it",
       [](CXPLGraphicUnitEditor& e) {
         // A name is set first so that the empty one has something to remove.
         e.SetName(L"Cover");
         e.SetName(L"");
       },
       "/>"},
      {"null name removes it",
       [](CXPLGraphicUnitEditor& e) {
         e.SetName(L"Cover");
         e.SetName(nullptr);
       },
       "/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one unit, so alpha and visibility go back to their defaults before each. The
    // name is not reset here: the row that sets one with quotes is followed by rows that end by
    // clearing it, so a new row placed between them would still see that name.
    editor_->SetAlpha(1);
    editor_->SetInvisible(false);
    row.set(*editor_);
    // Starting at -1 makes the check for 0 prove that the write reported a result.
    long rc = -1;
    EXPECT_EQ("<U " + id_ + row.after, Attributes(&rc));
    EXPECT_EQ(0, rc);
  }
  // After the last row the name is gone altogether, not kept as an empty string.
  EXPECT_EQ(nullptr, unit_->GetName());
}

TEST_F(GraphicUnitEditorTest, CustomObjects) {
  EXPECT_EQ(DKR_FAILED, editor_->RemoveCustomObjectByIndex(0));  // never had one
  // A successful add returns the object's index, so -1 can't be mistaken for one. An empty name
  // and a null version are both refused, and the next add still gets index 0.
  EXPECT_EQ(-1, editor_->AddCustomObject(L"", L"1"));
  EXPECT_EQ(-1, editor_->AddCustomObject(L"Reader", nullptr));
  ASSERT_EQ(0, editor_->AddCustomObject(L"Reader", L"1"));
  EXPECT_EQ(0, editor_->AddCustomObject(L"Reader", L"1"));  // the same pair, the same object
  // The version is part of what identifies an object: the same name with "2" makes a second one at
  // index 1.
  ASSERT_EQ(1, editor_->AddCustomObject(L"Reader", L"2"));
  EXPECT_EQ(2u, unit_->GetCustomObjectCount());
  // With two objects the valid indexes are 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(DKR_INVALIDARG, editor_->SetCustomObjectAppVersion(2, L"3"));
  EXPECT_EQ(DKR_INVALIDARG, editor_->SetCustomObjectAppVersion(0, nullptr));
  EXPECT_EQ(DKR_INVALIDARG, editor_->SetCustomObjectPropertyByType(0, L"", L"x"));
  EXPECT_EQ(DKR_INVALIDARG, editor_->SetCustomObjectPropertyByType(5, L"Mark", L"x"));
  // Removal tells its failures apart: a null type gives DKR_FAILED, a bad index DKR_INVALIDARG.
  EXPECT_EQ(DKR_FAILED, editor_->RemoveCustomObjectPropertyByType(0, nullptr));
  EXPECT_EQ(DKR_INVALIDARG, editor_->RemoveCustomObjectPropertyByType(5, L"Mark"));
  ASSERT_EQ(0, editor_->SetCustomObjectPropertyByType(0, L"Mark", L"a<b"));
  ASSERT_EQ(0, editor_->SetCustomObjectPropertyByType(1, L"Mark", L"c"));
  // Removing the first object moves the second down to index 0. The version "3" set next therefore
  // lands on the object whose Mark is "c", which is the pair the XML below expects.
  ASSERT_EQ(0, editor_->RemoveCustomObjectByIndex(0));
  ASSERT_EQ(1u, unit_->GetCustomObjectCount());
  ASSERT_EQ(0, editor_->SetCustomObjectAppVersion(0, L"3"));

  struct Row {
    const char* name;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    std::string xml;
  };
  // Outside the gate the objects are left out and the write still returns 0, so saving to an older
  // version or to subset A is not an error.
  const Row rows[] = {
      {"full at 1.1", 16, 0x101,
       "<U><CustomObject AppName=\"Reader\" AppVersion=\"3\"><Property Type=\"Mark\" "
       "Data=\"c\"/></CustomObject></U>"},
      {"full at 1.0", 16, 0x100, "<U/>"},
      {"subset A", 1, 0x102, "<U/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    long rc = -1;
    EXPECT_EQ(row.xml, Elements(row.subset, row.version, &rc));
    EXPECT_EQ(0, rc);
  }
}

TEST_F(GraphicUnitEditorTest, ActionsAndAnnotationAreMadeOnce) {
  CXPLActions* actions = editor_->CreateActions();
  ASSERT_NE(nullptr, actions);
  // A second call returns the list already there, so actions added earlier are not lost.
  EXPECT_EQ(actions, editor_->CreateActions());
  EXPECT_EQ(unit_, actions->GetParent());
  long rc = -1;
  EXPECT_EQ("<U/>", Elements(16, 0x102, &rc));  // an empty list is not written
  EXPECT_EQ(0, rc);
  // The list's own editor writes it once an action has an operation to write.
  auto* list = dynamic_cast<CXPLActionsEditor*>(actions->GetEditorObj());
  ASSERT_NE(nullptr, list);
  auto* action = dynamic_cast<CXPLActionEditor*>(
      static_cast<CXPLAction*>(list->AddAction())->GetEditorObj());
  action->SetEvent(1);
  // The event alone is not enough: an action without an operation leaves the whole Actions element
  // out, not just itself.
  EXPECT_EQ("<U/>", Elements(16, 0x102, &rc));  // no operation yet
  auto* go = dynamic_cast<CXPLGotoActionOpEditor*>(
      static_cast<CXPLGotoActionOp*>(action->AddGotoAction())->GetEditorObj());
  go->SetDestType(2);
  go->SetDestPageNum(2);
  // Written at 1.0, where custom objects are dropped, so the version gate does not cover actions.
  EXPECT_EQ("<U><Actions><Action Event=\"ME\"><Goto><Dest PageNum=\"2\" Type=\"Fit\"/></Goto>"
            "</Action></Actions></U>",
            Elements(16, 0x100, &rc));
  EXPECT_EQ(0, rc);
  // The list has to go before the annotation checks, since the last write expects an empty U
  // element.
  editor_->RemoveActions();
  EXPECT_EQ(nullptr, unit_->GetActions());

  CXPLAnnotation* annot = editor_->CreateAnnotation();
  ASSERT_NE(nullptr, annot);
  EXPECT_EQ(annot, editor_->CreateAnnotation());
  // Written by its own editor, which refuses a new annotation with no type yet: the unit's
  // children fail rather than lose it.
  Elements(16, 0x102, &rc);
  EXPECT_EQ(XPLR_AED_TYPE, rc);
  editor_->RemoveAnnotation();
  EXPECT_EQ(nullptr, unit_->GetAnnotation());
  // With the incomplete annotation removed, the same write succeeds again, so the earlier failure
  // leaves nothing behind.
  EXPECT_EQ("<U/>", Elements(16, 0x102, &rc));
  EXPECT_EQ(0, rc);

  // The interfaces a caller asks for land on this editor.
  EXPECT_EQ(static_cast<IXEKGraphicUnitEditor*>(editor_),
            editor_->QueryInterface(XEK_IID_IXEKGraphicUnitEditor));
  // The casts pick the exact base part of the object, whose address may differ from that of the
  // object itself, so the pointer compared is the one a caller would use.
  EXPECT_EQ(static_cast<IXEKImageEditor*>(editor_),
            editor_->QueryInterface(XEK_IID_IXEKImageEditor));
  // Asked for the unit's interface, the editor answers with the unit it edits, not with itself.
  EXPECT_EQ(static_cast<IXEKGraphicUnit*>(unit_),
            editor_->QueryInterface(XEK_IID_IXEKGraphicUnit));
}

}  // namespace
