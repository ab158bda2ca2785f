// Graphic references cloned and moved between pages of a copied fixture package: a filled
// square path drawn on the cairo device shows that each reference still reaches its unit, a
// document unit held by a reference on any page is not removed, and a moved reference takes
// its page's own units with it into the saved package.
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <vector>

namespace {

class DocumentEditorGRefTest : public edit_test::EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    IXEKDoc* scratch = nullptr;  // loads the engine's schemas
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
    ASSERT_NE(nullptr, Open("big.ktvf"));
  }

  unsigned AddPage() {
    IXEKPage* out = nullptr;
    EXPECT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, out));
    return doc_->GetPageCount();
  }
  CXPLPage* Page(unsigned n) { return dynamic_cast<CXPLPage*>(doc_->GetPage(n, false)); }
  CXPLPageEditor* PageEditor(unsigned n) {
    return dynamic_cast<CXPLPageEditor*>(Page(n)->GetEditorObj());
  }
  CXPLResourceCollectionFullEditor* PageResources(unsigned n) {
    CXPLResourceCollection* list = PageEditor(n)->CreatResourceCollection();
    return list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
  }
  CXPLResourceCollectionFullEditor* DocResources() {
    CXPLResourceCollection* list = doc_->GetResourceCollection();
    return list ? dynamic_cast<CXPLResourceCollectionFullEditor*>(list->GetEditorObj()) : nullptr;
  }
  static CXPLResource* Listed(CXPLResourceCollectionFullEditor* editor) {
    return static_cast<CXPLResourceCollection*>(
        static_cast<IXEKResourceCollection*>(
            editor->QueryInterface(XEK_IID_IXEKResourceCollection)));
  }
  /// A filled square, 30 mm from the corner, 30 mm wide.
  static CXPLPath* AddSquare(CXPLResourceCollectionFullEditor* resources) {
    auto* path = dynamic_cast<CXPLPath*>(resources->AddGraphicUnit(XEK_UNIT_PATH));
    if (!path || path->AddRect(__DK_POS{300, 300}, 300, 300) != 0) return nullptr;
    path->m_bFill = true;
    return path;
  }
  CXPLGraphicRef* AddRef(unsigned n, CXPLGraphicUnit* unit, CXPLDrawParam* dp = nullptr) {
    CXPLPage* page = Page(n);
    const long block = page->m_pContent->m_pLayers[0]->GetPageBlockByIndex(0)->GetID();
    IXEKGraphicRef* ref = nullptr;
    EXPECT_EQ(0, PageEditor(n)->InsertGraphicRefToPageBlock(0, block, ref, nullptr));
    auto* editor = ref ? static_cast<IXEKGraphicRefEditor*>(
                             ref->QueryInterface(XEK_IID_IXEKGraphicRefEditor))
                       : nullptr;
    if (!editor) return nullptr;
    editor->SetGraphicUnit(unit);
    if (dp) editor->SetDrawParam(dp);
    return CXPLGraphicRef::FromInterface(ref);
  }
  unsigned RefCount(unsigned n) {
    unsigned count = 0;
    for (const auto& layer : Page(n)->m_pContent->m_pLayers)
      for (const auto& block : layer->m_pBlocks) {
        std::vector<CXPLPageBlock*> blocks;
        block->GetChildBlockList(blocks);
        for (CXPLPageBlock* b : blocks)
          if (b->m_pUnits)
            for (CXPLBaseUnit* unit : *b->m_pUnits) count += unit->GetUnitType() == XEK_UNIT_GRAPHICREF;
      }
    return count;
  }
  /// Whether page n drawn at 96 dpi is painted inside the square and blank outside it.
  ::testing::AssertionResult DrawsSquare(unsigned n) {
    image_test::Canvas canvas(256);
    if (long rc = image_test::RenderPage(*doc_, n, canvas))
      return ::testing::AssertionFailure() << "render answered " << rc;
    // 300 units of 0.1 mm are 113 pixels; the square spans 113 to 227.
    const uint32_t inside = canvas.At(170, 170), outside = canvas.At(50, 50);
    if ((inside >> 24) == 0 || outside != 0)
      return ::testing::AssertionFailure() << std::hex << "inside " << inside << ", outside "
                                           << outside;
    return ::testing::AssertionSuccess();
  }
};

// A clone of one of two references to a document unit replaces it on another page; the unit
// is refused removal while any page's reference holds it, and both pages still draw it.
TEST_F(DocumentEditorGRefTest, CloneReplacesTheReferenceAndSharesTheUnit) {
  const unsigned a = AddPage(), b = AddPage();
  CXPLResourceCollectionFullEditor* docRes = DocResources();
  ASSERT_NE(nullptr, docRes);
  CXPLPath* square = AddSquare(docRes);
  ASSERT_NE(nullptr, square);
  CXPLGraphicRef* first = AddRef(a, square);
  CXPLGraphicRef* second = AddRef(a, square);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  const long firstID = first->GetID();

  CXPLGraphicRef* clone = DocEditor(doc_)->CloneGraphicRef(a, first, b);
  ASSERT_NE(nullptr, clone);
  EXPECT_NE(firstID, clone->GetID());
  EXPECT_EQ(square, clone->m_pUnit);
  EXPECT_EQ(1u, RefCount(a));
  EXPECT_EQ(1u, RefCount(b));

  // The document's unit stays the document's, held by a reference on each page.
  const long id = square->GetID();
  EXPECT_EQ(square, XPLLocalLookUpBaseUnit(Listed(docRes), id, XEK_UNIT_PATH));
  EXPECT_EQ(XPLR_RSED_UNITINUSE, docRes->RemoveUnitByID(XEK_UNIT_PATH, id));
  EXPECT_TRUE(DrawsSquare(a));
  EXPECT_TRUE(DrawsSquare(b));

  // Once no reference holds it, it goes.
  ASSERT_EQ(0, PageEditor(a)->RemoveGraphicRefByID(second->GetID(), false));
  EXPECT_EQ(XPLR_RSED_UNITINUSE, docRes->RemoveUnitByID(XEK_UNIT_PATH, id));
  ASSERT_EQ(0, PageEditor(b)->RemoveGraphicRefByID(clone->GetID(), false));
  EXPECT_EQ(1, docRes->RemoveUnitByID(XEK_UNIT_PATH, id));
}

// A moved reference keeps its id and takes page a's own unit and draw parameter to page b,
// where the saved package has them; a unit another reference of page a uses stops the move.
TEST_F(DocumentEditorGRefTest, MoveTakesThePagesOwnUnitsAlong) {
  const unsigned a = AddPage(), b = AddPage();
  CXPLResourceCollectionFullEditor* aRes = PageResources(a);
  CXPLResourceCollectionFullEditor* bRes = PageResources(b);
  ASSERT_NE(nullptr, aRes);
  ASSERT_NE(nullptr, bRes);
  CXPLPath* square = AddSquare(aRes);
  auto* dp = dynamic_cast<CXPLDrawParam*>(aRes->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  ASSERT_NE(nullptr, square);
  ASSERT_NE(nullptr, dp);
  CXPLGraphicRef* ref = AddRef(a, square, dp);
  ASSERT_NE(nullptr, ref);
  const long refID = ref->GetID();

  // Shared on page a: refused, nothing changed.
  CXPLGraphicRef* other = AddRef(a, square);
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(nullptr, DocEditor(doc_)->MoveGraphicRef(a, ref, b));
  EXPECT_EQ(2u, RefCount(a));
  EXPECT_EQ(0u, RefCount(b));
  ASSERT_EQ(0, PageEditor(a)->RemoveGraphicRefByID(other->GetID(), false));
  // Not on the page named.
  EXPECT_EQ(nullptr, DocEditor(doc_)->MoveGraphicRef(b, ref, a));

  EXPECT_EQ(ref, DocEditor(doc_)->MoveGraphicRef(a, ref, b));
  EXPECT_EQ(refID, ref->GetID());
  EXPECT_EQ(0u, RefCount(a));
  EXPECT_EQ(1u, RefCount(b));
  EXPECT_EQ(square, XPLLocalLookUpBaseUnit(Listed(bRes), square->GetID(), XEK_UNIT_PATH));
  EXPECT_EQ(dp, XPLLocalLookUpBaseUnit(Listed(bRes), dp->GetID(), XEK_UNIT_DRAWPARAM));
  EXPECT_EQ(nullptr, XPLLocalLookUpBaseUnit(Listed(aRes), square->GetID(), XEK_UNIT_PATH));

  // Read back, page b's reference binds its unit and draw parameter from page b's own part.
  const long squareID = square->GetID(), dpID = dp->GetID();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(b, false));
  ASSERT_NE(nullptr, page);
  CXPLPage::BindToDocument(doc_, b, page);
  ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
  CXPLResourceCollection* read = doc_->GetPageResources(b);
  ASSERT_NE(nullptr, read);
  EXPECT_NE(nullptr, XPLLocalLookUpBaseUnit(read, squareID, XEK_UNIT_PATH));
  ASSERT_EQ(1u, RefCount(b));
  CXPLGraphicRef* back = nullptr;
  for (const auto& layer : page->m_pContent->m_pLayers)
    for (const auto& block : layer->m_pBlocks)
      if (block->m_pUnits && !block->m_pUnits->empty())
        back = dynamic_cast<CXPLGraphicRef*>(block->m_pUnits->front());
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(refID, back->GetID());
  ASSERT_NE(nullptr, back->m_pUnit);
  EXPECT_EQ(squareID, back->m_pUnit->GetID());
  ASSERT_NE(nullptr, back->m_pDrawParamObj);
  EXPECT_EQ(dpID, back->m_pDrawParamObj->GetID());
}

}  // namespace
