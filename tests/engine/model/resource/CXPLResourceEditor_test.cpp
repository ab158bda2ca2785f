// The resource editors on a fixture document's parts: units go into the part's collection of
// their kind and are found by id, a font learns where its files go, refused units are freed,
// and parts are inserted into and taken out of a document's list.
#include "engine/model/resource/CXPLResourceEditor.h"

#include "engine/model/document/CXPLDocument.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/model/font/CXPLEmbeddedFontCluster.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts the engine, opens the first document of a fixture package and gets its editors
// by querying the resource objects themselves, so part, list and editor share one state. An edit
// made through an editor is then checked from the other side, by looking units up in the
// document's list or by counting its parts. The fixture file is opened straight from the shared
// folder, so the edits stay in memory and are never saved here.
class ResourceEditors : public ktvf_test::Engine {
 protected:
  void SetUp() override {
    ktvf_test::Engine::SetUp();
    file_ = OpenFile("v12_full.ktvf");
    ASSERT_NE(nullptr, file_);
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
    ASSERT_NE(nullptr, doc_->GetResourceCollection());
  }
  // The file goes first, while the engine is still running; the base class then stops the engine.
  void TearDown() override {
    XEK_DestroyKTVFFile(file_);
    ktvf_test::Engine::TearDown();
  }
  // The caller gets a bare pointer with no owner. Handing it to AddBaseUnit gives it up, even when
  // the unit is refused.
  template <typename U>
  static U* Unit(long id) {
    auto* unit = new U();
    unit->SetID(id);
    return unit;
  }

  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

}  // namespace

TEST_F(ResourceEditors, UnitsGoIntoTheCollectionOfTheirKind) {
  CXPLResourceCollection* list = doc_->GetResourceCollection();
  CXPLSingleResource* part = list->GetResourceByIndex(0);
  ASSERT_NE(nullptr, part);
  // The queried pointer is taken as CXPLEditorObject before the downcast. Neither static_cast
  // checks the real type, so the dynamic_cast below does.
  auto* editor = static_cast<CXPLSingleResourceEditor*>(
      static_cast<CXPLEditorObject*>(part->QueryInterface(XEK_IID_IXEKResourceEditor)));
  ASSERT_NE(nullptr, dynamic_cast<CXPLSingleResourceEditor*>(editor));
  EXPECT_EQ(editor, part->GetEditorObj());  // made once

  CXPLFont* font = Unit<CXPLFont>(900);
  CXPLSingleResource* out = nullptr;
  ASSERT_EQ(0, editor->AddBaseUnit(font, 0, &out));
  EXPECT_EQ(part, out);
  EXPECT_EQ(font, XPLLookUpBaseUnit(list, 900, XEK_UNIT_FONT));
  ASSERT_NE(nullptr, font->m_pResBaseLoc);
  // The test gave the font only an id, so this folder can only have come from adding it to the
  // part.
  EXPECT_EQ(std::wstring(L"/Doc_1/Images/"), std::wstring(font->m_pResBaseLoc->GetBuffer()));
  auto* fonts = dynamic_cast<CXPLBaseUnitCollection*>(font->GetParent());
  ASSERT_NE(nullptr, fonts);
  EXPECT_EQ(part, fonts->GetResource());
  EXPECT_TRUE(editor->IsModified());

  // A cluster joins the fonts' collection; refused units are freed (the sanitizer checks).
  auto* cluster = Unit<CXPLEmbeddedFontCluster>(901);
  ASSERT_EQ(0, editor->AddBaseUnit(cluster, 0, nullptr));
  EXPECT_EQ(fonts, cluster->GetParent());
  struct Case {
    const char* name;
    CXPLBaseUnit* unit;
    long rc;
  };
  // The units are made as the table is built, after font 900 went in, so the last one clashes with
  // it. The variable out still holds the part from the first add, so the null check in the first
  // case shows that a refusal clears it.
  const Case kCases[] = {
      {"null", nullptr, 5},
      {"id 0", Unit<CXPLFont>(0), 5},
      {"id held", Unit<CXPLFont>(900), XPLR_RESED_DUPLICATEID},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, editor->AddBaseUnit(c.unit, 0, &out));
    EXPECT_EQ(nullptr, out);
  }
  // Only 900 and 901 count; the three refused adds left no trace.
  EXPECT_EQ(2u, editor->AddedUnits().size());

  ASSERT_EQ(0, editor->RemoveBaseUnit(cluster));
  EXPECT_EQ(nullptr, XPLLookUpBaseUnit(list, 901, XEK_UNIT_ANY));
  EXPECT_EQ(font, XPLLookUpBaseUnit(list, 900, XEK_UNIT_ANY));
  EXPECT_EQ(1u, editor->AddedUnits().size());
  // This unit lives on the stack, so a refused removal must leave it to its owner and not free it.
  CXPLFont stray;
  stray.SetID(902);
  EXPECT_EQ(XPLR_RESED_NOTHELD, editor->RemoveBaseUnit(&stray));
}

TEST_F(ResourceEditors, PartsMoveInAndOutOfAList) {
  CXPLResourceCollection* list = doc_->GetResourceCollection();
  auto* editor = static_cast<CXPLResourceCollectionEditor*>(static_cast<CXPLEditorObject*>(
      list->QueryInterface(XEK_IID_IXEKResourceCollectionEditor)));
  ASSERT_NE(nullptr, dynamic_cast<CXPLResourceCollectionEditor*>(editor));
  const unsigned before = list->GetResourceCount();
  CXPLSingleResource* part = XPLNewSingleResource(doc_, L"/Doc_1/Res/New.xml", nullptr);
  ASSERT_NE(nullptr, part);
  ASSERT_EQ(0, editor->InsertResource(part, 0));
  ASSERT_EQ(before + 1, list->GetResourceCount());
  EXPECT_EQ(part, list->GetResourceByIndex(0));
  EXPECT_EQ(list, part->GetParentResource());
  EXPECT_EQ(5, editor->InsertResource(part, 3));  // listed already: not taken twice

  // A unit in the new first part is found before the others.
  auto* partEditor = static_cast<CXPLSingleResourceEditor*>(part->GetEditorObj());
  ASSERT_EQ(0, partEditor->AddBaseUnit(Unit<CXPLFont>(950), 0, nullptr));
  EXPECT_NE(nullptr, XPLLookUpBaseUnit(list, 950, XEK_UNIT_FONT));

  // The list now holds before + 1 parts, so its last index is before. With one part at the start,
  // indexes 0 and 1 are valid and 2 is refused.
  EXPECT_EQ(XPLR_RESED_NOTHELD, editor->RemoveResource(before + 1));
  // The refused call moved nothing, so index 0 is still the new part, and unit 950 leaves the
  // lookup with it.
  ASSERT_EQ(0, editor->RemoveResource(0));
  EXPECT_EQ(before, list->GetResourceCount());
  EXPECT_EQ(nullptr, XPLLookUpBaseUnit(list, 950, XEK_UNIT_FONT));
}
