// The page, content, layer and page block editors on blank pages of a new document: the page
// XML by version and box, rotation, inserts past the end, detaching children, references into
// unknown blocks, table cells written through the content writer, the converter's page
// sequence, blank pages saved into the package, and new units on read, new and template pages
// drawn on the cairo device.
#include "engine/editing/CXPLPageEditor.h"

#include "engine/base/CDKRWLock.h"
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLCompositeUnitEditor.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/CXPLTimeLineEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/text/CXPLText.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

using edit_test::EditingTest;
using edit_test::PartText;
using edit_test::Shell;
using edit_test::StreamText;

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

class PageEditorTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    CXPLKTVFFile* file = NewFile();
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
    doc_ = static_cast<CXPLDocument*>(doc);
  }

  /// A blank page appended through the document editor, as the converter makes them.
  CXPLPage* AddPage() {
    CXPLObject* out = nullptr;
    EXPECT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, out));
    return dynamic_cast<CXPLPage*>(out);
  }
  static CXPLPageEditor* Editor(CXPLPage* page) { return EditorOf<CXPLPageEditor>(page); }

  std::string PageXML(CXPLPage* page, KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
    auto* stream = new CEosDynamicMemoryStream();
    *rc = Editor(page)->SaveToXML(stream, subset, version);
    std::string out = StreamText(stream);
    stream->Destroy();
    return out;
  }

  /// Whether the text is well-formed XML to an independent parser.
  bool WellFormed(const std::string& xml) {
    const std::string path = work_ / "page.xml";
    qx::test::WriteFile(path, xml);
    int status = 0;
    Shell("xmllint --noout '" + path + "'", &status);
    return status == 0;
  }
};

// The Area element and the boxes left out of it: a content box equal to the physical one only
// from 1.2 on, an equal bleed box always, and no Area while the page states no box.
TEST_F(PageEditorTest, PageAreaByVersionAndBox) {
  const __DK_BOX physical{0, 0, 210, 297};
  const __DK_BOX other{10, 10, 200, 287};
  struct Case {
    const char* name;
    KTVF_VERSION version;
    const __DK_BOX* content;  // null: not set
    const __DK_BOX* bleed;
    bool setPhysical;
    bool area, contentBox, bleedBox;
  };
  const Case kCases[] = {
      {"no box at all", 0x102, nullptr, nullptr, false, false, false, false},
      {"1.2 content equal to physical", 0x102, &physical, nullptr, true, true, false, false},
      {"1.1 content equal to physical", 0x101, &physical, nullptr, true, true, true, false},
      {"1.2 content differing", 0x102, &other, nullptr, true, true, true, false},
      {"1.1 bleed equal to physical", 0x101, nullptr, &physical, true, true, true, false},
      {"1.2 bleed equal to physical", 0x102, nullptr, &physical, true, true, false, false},
      {"1.2 bleed differing", 0x102, nullptr, &other, true, true, false, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPage* page = AddPage();
    ASSERT_NE(nullptr, page);
    CXPLPageEditor* editor = Editor(page);
    ASSERT_NE(nullptr, editor);
    if (c.setPhysical) { ASSERT_EQ(0, editor->SetPageBox(0, physical)); }
    if (c.content) { ASSERT_EQ(0, editor->SetPageBox(2, *c.content)); }
    if (c.bleed) { ASSERT_EQ(0, editor->SetPageBox(3, *c.bleed)); }
    long rc = -1;
    const std::string xml = PageXML(page, 16, c.version, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_TRUE(WellFormed(xml)) << xml;
    EXPECT_EQ(c.area, xml.find("<Area>") != std::string::npos) << xml;
    EXPECT_EQ(c.area, xml.find("<PhysicalBox>") != std::string::npos) << xml;
    EXPECT_EQ(c.area, xml.find("<ApplicationBox>") != std::string::npos) << xml;
    EXPECT_EQ(c.contentBox, xml.find("<ContentBox>") != std::string::npos) << xml;
    EXPECT_EQ(c.bleedBox, xml.find("<BleedBox>") != std::string::npos) << xml;
  }
  EXPECT_EQ(DKR_INVALIDARG, Editor(AddPage())->SetPageBox(4, physical));
}

// A blank page holds one body layer with one empty block: no "Type", "Layout" or "Boundary"
// but at 1.0, which always states a block's boundary.
TEST_F(PageEditorTest, BlankPageXMLByVersion) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  for (KTVF_VERSION version : {0x100u, 0x101u, 0x102u, 0x103u}) {
    SCOPED_TRACE(version);
    long rc = -1;
    const std::string xml = PageXML(page, 16, version, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_TRUE(WellFormed(xml)) << xml;
    EXPECT_EQ(1u, Count(xml, "<Layer")) << xml;
    EXPECT_EQ(1u, Count(xml, "<PageBlock")) << xml;
    EXPECT_EQ(0u, Count(xml, "Type=")) << xml;
    EXPECT_EQ(0u, Count(xml, "Layout=")) << xml;
    EXPECT_EQ(version == 0x100 ? 1u : 0u, Count(xml, "Boundary=")) << xml;
    EXPECT_EQ(0u, Count(xml, "<Area")) << xml;
  }
}

// Layer kinds, block flags and layouts are written only where subset and version allow.
TEST_F(PageEditorTest, LayerAndBlockAttributesBySubset) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  auto* content = EditorOf<CXPLContentEditor>(page->m_pContent.get());
  ASSERT_NE(nullptr, content);
  IXEKLayer* layer = nullptr;
  ASSERT_EQ(0, content->AddLayer(layer));
  auto* layerEditor = EditorOf<CXPLLayerEditor>(layer);
  ASSERT_EQ(0, layerEditor->SetLayerType(XEK_LAYER_FORM));
  IXEKPageBlock* block = nullptr;
  ASSERT_EQ(0, layerEditor->AddPageBlock(block));
  auto* blockEditor = EditorOf<CXPLPageBlockEditor>(block);
  ASSERT_EQ(0, blockEditor->SetFlag(2));
  ASSERT_EQ(0, blockEditor->SetLayout(3));
  ASSERT_EQ(0, blockEditor->SetAnchorName(L"here"));
  struct Case {
    const char* name;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    bool form, flag, anchor;
  };
  const Case kCases[] = {
      {"full 1.2", 16, 0x102, true, true, true},
      {"full 1.0", 16, 0x100, true, true, false},
      {"P 1.2", 2, 0x102, false, true, true},
      {"A 1.2", 1, 0x102, false, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long rc = -1;
    const std::string xml = PageXML(page, c.subset, c.version, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(c.form, xml.find("Type=\"Form\"") != std::string::npos) << xml;
    EXPECT_EQ(c.flag, xml.find("Flag=\"NotReflow\"") != std::string::npos) << xml;
    EXPECT_EQ(c.flag, xml.find("Layout=\"WrapLayout\"") != std::string::npos) << xml;
    EXPECT_EQ(c.anchor, xml.find("AnchorName=\"here\"") != std::string::npos) << xml;
  }
}

// The time line is written from 1.2 on and never in the archival subset; until its editor can
// write it, a page that must carry it fails (8) rather than lose it. Empty actions are left
// out.
TEST_F(PageEditorTest, ActionsAndTimeLineByVersionAndSubset) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLPageEditor* editor = Editor(page);
  CXPLActions* actions = editor->CreateActions();
  ASSERT_NE(nullptr, actions);
  EXPECT_EQ(actions, editor->CreateActions());
  CXPLTimeLine* timeLine = editor->CreateTimeLine();
  ASSERT_NE(nullptr, timeLine);
  EXPECT_EQ(timeLine, page->GetTimeLine());
  struct Case {
    const char* name;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    long expect;
  };
  const Case kCases[] = {
      {"archival 1.2 leaves it out", 1, 0x102, 0},
      {"full 1.1 leaves it out", 16, 0x101, 0},
      {"full 1.2 refuses an empty time line", 16, 0x102, XPLR_TLED_NOANIMATIONS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long rc = -1;
    const std::string xml = PageXML(page, c.subset, c.version, &rc);
    EXPECT_EQ(c.expect, rc);
    if (rc == 0) {
      EXPECT_EQ(std::string::npos, xml.find("TimeLine")) << xml;
      EXPECT_EQ(std::string::npos, xml.find("Actions")) << xml;
    }
  }
  editor->RemoveTimeLine();
  editor->RemoveActions();
  EXPECT_EQ(nullptr, page->GetTimeLine());
  long rc = -1;
  PageXML(page, 16, 0x102, &rc);
  EXPECT_EQ(0, rc);
  // A measured page goes back to level 2 at the end of a batch.
  ASSERT_NE(nullptr, page->GetContent());
  EXPECT_EQ(XPL_PAGE_MEASURED, page->GetParseLevel());
  editor->EndBatchUpdate();
  EXPECT_EQ(XPL_PAGE_PARSED_RESOURCES, page->GetParseLevel());
}

// Rotation turns every box, inherited ones included, so that the page starts at the origin.
TEST_F(PageEditorTest, RotateSetsFourBoxesAtTheOrigin) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLPageEditor* editor = Editor(page);
  ASSERT_EQ(0, editor->SetPageBox(0, __DK_BOX{0, 0, 100, 200}));
  ASSERT_EQ(0, editor->SetPageBox(2, __DK_BOX{10, 20, 90, 180}));
  CXPLPageBlock* block = page->m_pContent->m_pLayers[0]->GetPageBlockByIndex(0);
  ASSERT_EQ(0, EditorOf<CXPLPageBlockEditor>(block)->SetBoundary(__DK_BOX{0, 0, 50, 20}));
  ASSERT_EQ(0, editor->Rotate(90));
  ASSERT_TRUE(page->m_area.m_pPhysicalBox && page->m_area.m_pApplicationBox &&
              page->m_area.m_pContentBox && page->m_area.m_pBleedBox);
  const __DK_BOX& physical = *page->m_area.m_pPhysicalBox;
  EXPECT_NEAR(0, physical.x0, 1e-3);
  EXPECT_NEAR(0, physical.y0, 1e-3);
  EXPECT_NEAR(200, physical.x1, 1e-3);
  EXPECT_NEAR(100, physical.y1, 1e-3);
  const __DK_BOX& contentBox = *page->m_area.m_pContentBox;
  EXPECT_NEAR(160, contentBox.x1 - contentBox.x0, 1e-3);
  EXPECT_NEAR(80, contentBox.y1 - contentBox.y0, 1e-3);
  EXPECT_GE(contentBox.x0, -1e-3);
  EXPECT_GE(contentBox.y0, -1e-3);
  // The content turned with the page: the block is now tall, inside the page.
  EXPECT_NEAR(20, block->m_boundary.x1 - block->m_boundary.x0, 1e-3);
  EXPECT_NEAR(50, block->m_boundary.y1 - block->m_boundary.y0, 1e-3);
  EXPECT_GE(block->m_boundary.x0, -1e-3);
  EXPECT_TRUE(editor->IsModified());
}

// A reader holding the page's read lock never sees a box half written: SetPageBox holds the
// write lock (ThreadSanitizer checks the same in its build).
TEST_F(PageEditorTest, ReaderThreadSeesWholeBoxesDuringSetPageBox) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLPageEditor* editor = Editor(page);
  ASSERT_EQ(0, editor->SetPageBox(0, __DK_BOX{0, 0, 1, 1}));
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      CDKRWLock lock(page->Lock(), DK_RWLOCK_READ);
      __DK_BOX box;
      if (page->GetPageBox(0, box) != 0 || box.x0 != 0 || box.x1 != box.y1) ++torn;
      ++reads;
    }
  });
  long failed = 0;
  for (int k = 2; k < 3000 && failed == 0; ++k) {
    failed = editor->SetPageBox(0, __DK_BOX{0, 0, double(k), double(k)});
    if (k == 2999)
      while (reads.load() == 0) std::this_thread::yield();
  }
  done = true;
  reader.join();
  EXPECT_EQ(0, failed);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(0, torn.load());
}

// An index past the end appends, at every level of the tree and for template pages.
TEST_F(PageEditorTest, InsertsPastTheEndAppend) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  auto* content = EditorOf<CXPLContentEditor>(page->m_pContent.get());
  IXEKLayer* layer = nullptr;
  ASSERT_EQ(0, content->InsertLayer(99, layer));
  ASSERT_EQ(2u, page->m_pContent->m_pLayers.size());
  EXPECT_EQ(layer, page->m_pContent->m_pLayers.back().get());
  EXPECT_EQ(XEK_LAYER_BODY, layer->GetLayerType());

  auto* layerEditor = EditorOf<CXPLLayerEditor>(page->m_pContent->m_pLayers[0].get());
  IXEKPageBlock* made = nullptr;
  ASSERT_EQ(0, layerEditor->InsertPageBlock(99, made));
  auto* block = static_cast<CXPLPageBlock*>(made);
  ASSERT_EQ(2u, page->m_pContent->m_pLayers[0]->GetPageBlockCount());
  EXPECT_EQ(block, page->m_pContent->m_pLayers[0]->GetPageBlockByIndex(1));
  // The sorted index drops with the change: the new block is found by its id.
  EXPECT_EQ(block, page->m_pContent->m_pLayers[0]->GetPageBlockByID(block->GetID()));

  auto* blockEditor = EditorOf<CXPLPageBlockEditor>(block);
  IXEKGraphicRef* first = nullptr;
  IXEKGraphicRef* second = nullptr;
  ASSERT_EQ(0, blockEditor->InsertGraphicRef(99u, first));
  ASSERT_EQ(0, blockEditor->InsertGraphicRef(99u, second));
  ASSERT_EQ(2u, block->m_pUnits->size());
  EXPECT_EQ(CXPLGraphicRef::FromInterface(second), (*block->m_pUnits)[1]);
  EXPECT_NE(CXPLGraphicRef::FromInterface(first)->GetID(),
            CXPLGraphicRef::FromInterface(second)->GetID());

  CXPLTemplatePage a, b;
  a.SetID(501);
  b.SetID(502);
  CXPLPageEditor* editor = Editor(page);
  ASSERT_EQ(0, editor->InsertTemplatePage(99, &a));
  ASSERT_EQ(0, editor->InsertTemplatePage(99, &b));
  EXPECT_EQ((std::vector<long>{501, 502}), *page->m_pTemplates);
  EXPECT_EQ(&b, page->GetTemplatePageObj(1));
  ASSERT_EQ(0, editor->MoveTemplatePage(1, 0));
  EXPECT_EQ(&b, page->GetTemplatePageObj(0));
  long rc = -1;
  std::string xml = PageXML(page, 16, 0x102, &rc);
  EXPECT_NE(std::string::npos, xml.find("Template=\"[502 501]\"")) << xml;
  xml = PageXML(page, 16, 0x101, &rc);
  EXPECT_NE(std::string::npos, xml.find("Template=\"502\"")) << xml;
  xml = PageXML(page, 16, 0x100, &rc);
  EXPECT_EQ(std::string::npos, xml.find("Template=")) << xml;
  EXPECT_EQ(DKR_INVALIDARG, editor->RemoveTemplatePageByIndex(2));
  editor->ClearTemplatePage();
  EXPECT_EQ(0u, page->GetTemplatePageCount());
}

// Removing without destroying hands the child over (a move to another block); a move between
// blocks of the page keeps it alive too.
TEST_F(PageEditorTest, RemoveChildWithoutDestroyKeepsTheChild) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLLayer* layer = page->m_pContent->m_pLayers[0].get();
  CXPLPageBlock* block = layer->GetPageBlockByIndex(0);
  ASSERT_EQ(block, layer->GetPageBlockByID(block->GetID()));  // builds the layer's index
  auto* blockEditor = EditorOf<CXPLPageBlockEditor>(block);
  IXEKGraphicRef* made = nullptr;
  ASSERT_EQ(0, blockEditor->AddGraphicRef(made));
  CXPLGraphicRef* ref = CXPLGraphicRef::FromInterface(made);
  IXEKPageBlock* madeBlock = nullptr;
  ASSERT_EQ(0, blockEditor->AddPageBlock(madeBlock));
  auto* nested = static_cast<CXPLPageBlock*>(madeBlock);
  EXPECT_EQ(nested, layer->GetPageBlockByID(nested->GetID())) << "nested blocks are indexed";
  ASSERT_EQ(0, EditorOf<CXPLPageBlockEditor>(nested)->MoveChild(0, block, 0));
  ASSERT_EQ(1u, block->m_pUnits->size());
  ASSERT_EQ(1u, nested->m_pUnits->size());
  EXPECT_EQ(ref, (*nested->m_pUnits)[0]);
  EXPECT_EQ(nested, ref->GetParent());

  auto* nestedEditor = EditorOf<CXPLPageBlockEditor>(nested);
  ASSERT_EQ(0, nestedEditor->RemoveChildByIndex(0, false));
  EXPECT_TRUE(nested->m_pUnits->empty());
  // Still ours: AddressSanitizer would stop a use after free here.
  ref->SetID(ref->GetID() + 1000);
  delete ref;
  EXPECT_EQ(DKR_INVALIDARG, nestedEditor->RemoveChildByIndex(0, false));
  // A destroyed nested block leaves the index too (a stale one would hand out freed memory).
  const long nestedID = nested->GetID();
  ASSERT_EQ(0, blockEditor->RemoveChildByIndex(0));
  EXPECT_EQ(nullptr, layer->GetPageBlockByID(nestedID));
}

// A reference into a block the layer does not have is not placed: the page editor answers 5,
// hands out nothing and frees the reference (LeakSanitizer checks at exit).
TEST_F(PageEditorTest, ReferenceIntoUnknownBlockIsRefusedAndFreed) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLPageEditor* editor = Editor(page);
  const long known = page->m_pContent->m_pLayers[0]->GetPageBlockByIndex(0)->GetID();
  IXEKGraphicRef* out = reinterpret_cast<IXEKGraphicRef*>(1);
  EXPECT_EQ(DKR_INVALIDARG, editor->InsertGraphicRefToPageBlock(0, known + 777, out, nullptr));
  EXPECT_EQ(nullptr, out);
  ASSERT_EQ(0, editor->InsertGraphicRefToPageBlock(0, known, out, nullptr));
  ASSERT_NE(nullptr, out);
  EXPECT_EQ(page->m_pContent->m_pLayers[0]->GetPageBlockByIndex(0),
            CXPLGraphicRef::FromInterface(out)->GetParent());
  // A layer index past the list adds a layer for the reference.
  IXEKGraphicRef* added = nullptr;
  ASSERT_EQ(0, editor->InsertGraphicRefToPageBlock(5, known, added, nullptr));
  EXPECT_EQ(2u, page->m_pContent->m_pLayers.size());

  const long id = CXPLGraphicRef::FromInterface(out)->GetID();
  EXPECT_EQ(XPLR_PED_NOREF, editor->RemoveGraphicRefByID(id + 999, false));
  ASSERT_EQ(0, editor->RemoveGraphicRefByID(id, false));
  EXPECT_EQ(XPLR_PED_NOREF, editor->RemoveGraphicRefByID(id, false));
}

// Emptying a layer frees its blocks but only detaches their references: the caller collected
// them and owns them.
TEST_F(PageEditorTest, ClearPageBlocksOnlyDetachesReferences) {
  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  CXPLLayer* layer = page->m_pContent->m_pLayers[0].get();
  auto* blockEditor = EditorOf<CXPLPageBlockEditor>(layer->GetPageBlockByIndex(0));
  IXEKPageBlock* nested = nullptr;
  ASSERT_EQ(0, blockEditor->AddPageBlock(nested));
  const long nestedID = static_cast<CXPLPageBlock*>(nested)->GetID();
  IXEKGraphicRef* direct = nullptr;
  IXEKGraphicRef* deep = nullptr;
  ASSERT_EQ(0, blockEditor->AddGraphicRef(direct));
  ASSERT_EQ(0, EditorOf<CXPLPageBlockEditor>(nested)->AddGraphicRef(deep));
  ASSERT_EQ(0, EditorOf<CXPLLayerEditor>(layer)->ClearPageBlocksOnly());
  EXPECT_EQ(0u, layer->GetPageBlockCount());
  EXPECT_EQ(nullptr, layer->GetPageBlockByID(nestedID));
  delete direct;
  delete deep;
}

// Table cells write their content through the content editor once the editors are started.
TEST_F(PageEditorTest, TableCellsWriteTheirContent) {
  CXPLTableRow row;
  std::unique_ptr<CXPLTableCell> cell(new CXPLTableCell());
  cell->m_nColumn = 0;
  cell->m_pContent.reset(new CXPLContent());
  cell->m_pContent->SetParent(cell.get());
  ASSERT_EQ(0, EditorOf<CXPLContentEditor>(cell->m_pContent.get())->InitEmptyContent());
  row.m_pCells.push_back(std::move(cell));
  auto* stream = new CEosDynamicMemoryStream();
  long rc = 0;
  {
    std::unique_ptr<IEosXMLSAXWriter> writer(
        IEosXMLSAXWriter::CreateXMLSAXWriter(stream, CUnicodeString(L"/Doc_0/Res.xml")));
    ASSERT_NE(nullptr, writer);
    ASSERT_EQ(0, writer->WriteStartDocument(nullptr));
    ASSERT_EQ(0, writer->WriteStartElement(L"Row"));
    rc = row.Write(writer.get(), 16, 0x102);
    ASSERT_EQ(0, writer->WriteEndElement(L"Row"));
    ASSERT_EQ(0, writer->WriteEndDocument());
  }
  const std::string xml = StreamText(stream);
  stream->Destroy();
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, xml.find("<Layer><PageBlock")) << xml;
  EXPECT_TRUE(WellFormed(xml)) << xml;
}

// The converter's road for each laid-out page, for a thousand pages of one document in memory.
TEST_F(PageEditorTest, ConverterPageSequenceForAThousandPages) {
  const __DK_BOX box{0, 0, 1240, 1754};
  for (unsigned n = 1; n <= 1000; ++n) {
    CXPLObject* made = nullptr;
    ASSERT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, made)) << n;
    // Objects answer editor ids with the editor's interface, as a caller outside holds it.
    auto* editor = static_cast<IXEKPageEditor*>(made->QueryInterface(XEK_IID_IXEKPageEditor));
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(static_cast<void*>(editor), editor->QueryInterface(XEK_IID_IXEKPageEditor));
    ASSERT_EQ(0, editor->SetPageBox(0, box));
    ASSERT_EQ(0, editor->SetPageBox(1, box));
    auto* page = static_cast<CXPLPage*>(made);
    CXPLContent* content = page->GetContent();
    ASSERT_NE(nullptr, content);
    auto* contentEditor =
        static_cast<IXEKContentEditor*>(content->QueryInterface(XEK_IID_IXEKContentEditor));
    ASSERT_NE(nullptr, contentEditor);
    IXEKLayer* layer = nullptr;
    ASSERT_EQ(0, contentEditor->AddLayer(layer));
    auto* layerEditor =
        static_cast<IXEKLayerEditor*>(layer->QueryInterface(XEK_IID_IXEKLayerEditor));
    IXEKPageBlock* block = nullptr;
    ASSERT_EQ(0, layerEditor->AddPageBlock(block));
    auto* blockEditor =
        static_cast<IXEKPageBlockEditor*>(block->QueryInterface(XEK_IID_IXEKPageBlockEditor));
    ASSERT_NE(nullptr, blockEditor);
    IXEKGraphicRef* text = nullptr;
    IXEKGraphicRef* image = nullptr;
    ASSERT_EQ(0, blockEditor->AddGraphicRef(text));
    ASSERT_EQ(0, blockEditor->InsertGraphicRef(0u, image));
    editor->EndBatchUpdate();
    ASSERT_EQ(2u, block->GetChildCount());
    EXPECT_EQ(image->QueryInterface(XEK_IID_IXEKBaseUnit), block->GetChildByIndex(0));
    EXPECT_LE(page->GetParseLevel(), XPL_PAGE_PARSED_RESOURCES);
  }
  ASSERT_EQ(1000u, doc_->GetPageCount());
  auto* last = dynamic_cast<CXPLPage*>(doc_->GetPage(1000, false));
  ASSERT_NE(nullptr, last);
  EXPECT_EQ(2u, last->m_pContent->m_pLayers.size());
  doc_->ReleasePage(1000, false);
}

// Blank pages saved into the package: one Content.xml part per new page that an independent
// parser reads, one body layer with one empty block each.
TEST_F(PageEditorTest, BlankPagesAreSavedAsPageParts) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  const std::string before = edit_test::PkgCheck("ls '" + path_ + "'");
  for (int i = 0; i < 3; ++i) ASSERT_NE(nullptr, AddPage());
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  const std::string after = edit_test::PkgCheck("ls '" + path_ + "'");
  const std::regex part("(\\S*Page_[0-9]+/Content\\.xml)");
  std::vector<std::string> added;
  for (auto it = std::sregex_iterator(after.begin(), after.end(), part);
       it != std::sregex_iterator(); ++it) {
    if (before.find((*it)[1].str()) == std::string::npos) added.push_back((*it)[1].str());
  }
  ASSERT_EQ(3u, added.size()) << after;
  for (const std::string& location : added) {
    SCOPED_TRACE(location);
    const std::string xml = PartText(path_, location, work_.path());
    EXPECT_TRUE(WellFormed(xml)) << xml;
    EXPECT_EQ(1u, Count(xml, "<Layer")) << xml;
    EXPECT_EQ(1u, Count(xml, "<PageBlock")) << xml;
    EXPECT_EQ(0u, Count(xml, "Boundary=")) << xml;
    EXPECT_EQ(0u, Count(xml, "<Area")) << xml;
  }
}

// A page a client fetches from a stored book and changes through its editor, without
// drawing it first: each change is saved and read back, and the save does not fail on the
// page.
TEST_F(PageEditorTest, AStoredPageAClientFetchedAndEditedIsSaved) {
  struct Case {
    const char* name;
    std::function<long(IXEKPageEditor*)> edit;
    std::function<void(CXPLPage*)> check;
  };
  const __DK_BOX box{0, 0, 321, 456};
  const Case kCases[] = {
      {"page box", [&](IXEKPageEditor* e) { return e->SetPageBox(1, box); },
       [&](CXPLPage* page) {
         __DK_BOX read;
         ASSERT_EQ(0, page->GetPageBox(1, read));
         EXPECT_EQ(321, read.x1);
         EXPECT_EQ(456, read.y1);
       }},
      {"turned", [](IXEKPageEditor* e) { return e->Rotate(90); },
       [](CXPLPage* page) {
         for (int type = 0; type < 4; ++type) {
           __DK_BOX read;
           EXPECT_EQ(0, page->GetPageBox(type, read)) << type;
         }
         __DK_BOX physical;
         ASSERT_EQ(0, page->GetPageBox(0, physical));
         EXPECT_NEAR(0, physical.x0, 1e-3);
         EXPECT_NEAR(0, physical.y0, 1e-3);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open("big.ktvf"));
    IXEKDoc* client = doc_;
    IXEKPage* page = client->GetPage(2);
    ASSERT_NE(nullptr, page);
    auto* editor = static_cast<IXEKPageEditor*>(page->QueryInterface(XEK_IID_IXEKPageEditor));
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(0, c.edit(editor));
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    ASSERT_NE(nullptr, Reopen());
    client = doc_;
    auto* read = dynamic_cast<CXPLPage*>(client->GetPage(2));
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(0, read->Parse(XPL_PAGE_PARSED_RESOURCES));
    c.check(read);
  }
}

// Units added to pages and drawn on the cairo device: a filled square 30 mm from the corner,
// 30 mm wide, painted where it lies and nowhere else.
class PageUnitDrawTest : public PageEditorTest {
 protected:
  void SetUp() override {
    XEKAddStartHook(XPLFontStartHook());  // fonts named only are found among these faces
    PageEditorTest::SetUp();
    ASSERT_EQ(0, XEK_RegisterFontFaceName(
                     L"DejaVu Sans", L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
  }
  CXPLPage* PageAt(unsigned n) {
    auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(n, false));
    if (page) CXPLPage::BindToDocument(doc_, n, page);
    return page;
  }
  static CXPLResourceCollectionFullEditor* Resources(CXPLResourceCollection* list) {
    return EditorOf<CXPLResourceCollectionFullEditor>(list);
  }
  static CXPLPath* AddSquare(CXPLResourceCollectionFullEditor* resources) {
    auto* path = resources ? dynamic_cast<CXPLPath*>(resources->AddGraphicUnit(XEK_UNIT_PATH))
                           : nullptr;
    if (!path || path->AddRect(__DK_POS{300, 300}, 300, 300) != 0) return nullptr;
    path->m_bFill = true;
    return path;
  }
  /// "MMMM" 10 mm high from (30 mm, 50 mm), in a font of the same resources.
  static CXPLText* AddText(CXPLResourceCollectionFullEditor* resources) {
    auto* font = resources ? dynamic_cast<CXPLFont*>(resources->AddBaseUnit(XEK_UNIT_FONT))
                           : nullptr;
    if (!font || EditorOf<CXPLFontUnitEditor>(font)->SetFontName(L"DejaVu Sans") != 0)
      return nullptr;
    auto* text = dynamic_cast<CXPLText*>(resources->AddGraphicUnit(XEK_UNIT_TEXT));
    auto* editor = EditorOf<CXPLTextEditor>(text);
    if (!editor || editor->SetFont(font) != 0) return nullptr;
    editor->SetFontSize(100);
    XEK_TEXTCODE code;
    code.x = 300;
    code.y = 500;
    code.text = L"MMMM";
    return editor->AddTextCode(code) == 0 ? text : nullptr;
  }
  static CXPLGraphicRef* AddRef(CXPLPage* page, CXPLGraphicUnit* unit) {
    IXEKGraphicRef* ref = nullptr;
    if (Editor(page)->AddBodyGraphicRef(ref) != 0 || !ref) return nullptr;
    if (EditorOf<CXPLGraphicRefEditor>(ref)->SetGraphicUnit(unit) != 0) return nullptr;
    return CXPLGraphicRef::FromInterface(ref);
  }
  /// Page n drawn at 96 dpi: the pixels inside the square and outside it.
  std::pair<uint32_t, uint32_t> Draw(unsigned n, long* rc) {
    image_test::Canvas canvas(256);
    *rc = image_test::RenderPage(*doc_, n, canvas);
    // 300 units of 0.1 mm are 113 pixels; the square spans 113 to 227.
    painted_ = 0;
    for (int y = 100; y < 250; ++y)
      for (int x = 100; x < 250; ++x) painted_ += (canvas.At(x, y) >> 24) != 0;
    return {canvas.At(170, 170), canvas.At(50, 50)};
  }
  int painted_ = 0;  // pixels painted around the square's place at the last draw
  ::testing::AssertionResult DrawsSquare(unsigned n) {
    long rc = 0;
    const auto [inside, outside] = Draw(n, &rc);
    if (rc != 0) return ::testing::AssertionFailure() << "render answered " << rc;
    if ((inside >> 24) == 0 || outside != 0)
      return ::testing::AssertionFailure() << std::hex << "inside " << inside << ", outside "
                                           << outside;
    return ::testing::AssertionSuccess();
  }
};

// A page read from the package that has no resource part of its own gets one for its first
// new unit, beside its content as a new page's would be; the unit is saved and read back.
TEST_F(PageUnitDrawTest, PageReadFromThePackageTakesNewUnits) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  ASSERT_GE(doc_->GetPageCount(), 2u);
  CXPLPage* page = PageAt(2);
  ASSERT_NE(nullptr, page);
  CXPLResourceCollection* list = Editor(page)->CreatResourceCollection();
  ASSERT_NE(nullptr, list);
  EXPECT_FALSE(list->GetBaseLoc().IsEmpty());
  CXPLPath* square = AddSquare(Resources(list));
  ASSERT_NE(nullptr, square);
  ASSERT_NE(nullptr, AddRef(page, square));
  const long id = square->GetID();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  ASSERT_NE(nullptr, Reopen());
  page = PageAt(2);
  ASSERT_NE(nullptr, page);
  ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
  CXPLResourceCollection* read = doc_->GetPageResources(2);
  ASSERT_NE(nullptr, read);
  EXPECT_NE(nullptr, XPLLocalLookUpBaseUnit(read, id, XEK_UNIT_PATH));
  EXPECT_TRUE(DrawsSquare(2));
}

// A reference placed on an edited page already drawn draws its unit at once, whether the unit
// is the page's own or the document's and the page new or read from the package.
TEST_F(PageUnitDrawTest, NewReferenceDrawsBeforeTheSave) {
  ASSERT_NE(nullptr, Open("big.ktvf"));  // a document page box to draw in
  struct Case {
    const char* name;
    bool readPage;
    bool pageLevel;
    bool text;  // a text in a font of the same resources, else the square
  };
  const Case kCases[] = {
      {"new page, page-level unit", false, true, false},
      {"new page, document-level unit", false, false, false},
      {"read page, page-level unit", true, true, false},
      {"read page, document-level unit", true, false, false},
      {"new page, page-level text and font", false, true, true},
      {"new page, document-level text and font", false, false, true},
  };
  unsigned read = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const unsigned n = c.readPage ? read++ : (AddPage(), doc_->GetPageCount());
    ASSERT_LT(read, doc_->GetPageCount());
    // Drawn once before, as a viewer showing the page while it is edited would.
    long rc = 0;
    Draw(n, &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(0, painted_);
    CXPLPage* page = PageAt(n);
    ASSERT_NE(nullptr, page);
    CXPLResourceCollection* list =
        c.pageLevel ? Editor(page)->CreatResourceCollection() : doc_->GetResourceCollection();
    ASSERT_NE(nullptr, list);
    if (c.text) {
      CXPLText* text = AddText(Resources(list));
      ASSERT_NE(nullptr, text);
      ASSERT_NE(nullptr, AddRef(page, text));
      Draw(n, &rc);
      EXPECT_EQ(0, rc);
      EXPECT_GT(painted_, 100);
    } else {
      CXPLPath* square = AddSquare(Resources(list));
      ASSERT_NE(nullptr, square);
      ASSERT_NE(nullptr, AddRef(page, square));
      EXPECT_TRUE(DrawsSquare(n));
    }
  }
}

// A template page added in memory, with a unit of its own, draws on a page that uses it
// before anything is saved.
TEST_F(PageUnitDrawTest, TemplateAddedInMemoryDraws) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLObject* made = nullptr;
  ASSERT_EQ(0, DocEditor(doc_)->AddTemplatePage(made));
  ASSERT_NE(nullptr, made);
  auto* tplEditor = dynamic_cast<CXPLTemplatePageEditor*>(
      static_cast<IXEKTemplatePageEditor*>(made->QueryInterface(XEK_IID_IXEKTemplatePageEditor)));
  ASSERT_NE(nullptr, tplEditor);
  CXPLPage* tplPage = tplEditor->GetPageObj();
  ASSERT_NE(nullptr, tplPage);
  CXPLPath* square = AddSquare(Resources(Editor(tplPage)->CreatResourceCollection()));
  ASSERT_NE(nullptr, square);
  ASSERT_NE(nullptr, AddRef(tplPage, square));

  CXPLPage* page = AddPage();
  ASSERT_NE(nullptr, page);
  ASSERT_EQ(0, Editor(page)->AddTemplatePage(static_cast<CXPLTemplatePage*>(made)));
  EXPECT_TRUE(DrawsSquare(doc_->GetPageCount()));
}

// A unit of the document's own resources is in use while a template page or a group places
// it, not only while a page does: destroying it is refused, and the page drawing through the
// template or the group still draws it (the sanitizer build shows a use of the freed unit).
TEST_F(PageUnitDrawTest, UnitsPlacedByTemplatesAndGroupsAreInUse) {
  struct Case {
    const char* name;
    bool group;  // placed inside a group on a new page; else by a template page of a new page
  };
  const Case kCases[] = {{"placed by a template page", false}, {"placed inside a group", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open("big.ktvf"));
    CXPLResourceCollectionFullEditor* shared = Resources(doc_->GetResourceCollection());
    ASSERT_NE(nullptr, shared);
    CXPLPath* square = AddSquare(shared);
    ASSERT_NE(nullptr, square);
    CXPLPage* page = AddPage();
    ASSERT_NE(nullptr, page);
    if (c.group) {
      auto* group = dynamic_cast<CXPLCompositeGraphicUnit*>(
          shared->AddGraphicUnit(XEK_UNIT_COMPOSITEGRAPHICUNIT));
      ASSERT_NE(nullptr, group);
      auto* groupEditor = EditorOf<CXPLCompositeGraphicUnitEditor>(group);
      ASSERT_NE(nullptr, groupEditor);
      auto inner = std::make_unique<CXPLGraphicRef>();
      inner->SetParserContext(doc_->GetParserContext());
      ASSERT_EQ(0, EditorOf<CXPLGraphicRefEditor>(inner.get())->SetGraphicUnit(square));
      ASSERT_EQ(0, groupEditor->AddGraphicRef(inner.get()));
      inner.release();  // the group's content holds it
      groupEditor->SetWidth(2100);
      groupEditor->SetHeight(2970);
      ASSERT_NE(nullptr, AddRef(page, group));
    } else {
      CXPLObject* made = nullptr;
      ASSERT_EQ(0, DocEditor(doc_)->AddTemplatePage(made));
      auto* tplEditor = static_cast<CXPLTemplatePageEditor*>(
          static_cast<IXEKTemplatePageEditor*>(made->QueryInterface(XEK_IID_IXEKTemplatePageEditor)));
      ASSERT_NE(nullptr, tplEditor);
      ASSERT_NE(nullptr, AddRef(tplEditor->GetPageObj(), square));
      ASSERT_EQ(0, Editor(page)->AddTemplatePage(static_cast<CXPLTemplatePage*>(made)));
    }
    ASSERT_TRUE(DrawsSquare(doc_->GetPageCount()));
    EXPECT_EQ(XPLR_RSED_UNITINUSE, shared->RemoveUnitByID(XEK_UNIT_PATH, square->GetID()));
    EXPECT_TRUE(DrawsSquare(doc_->GetPageCount()));
  }
}

}  // namespace
