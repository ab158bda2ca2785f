// What a reader gets from a saved page through the read interfaces of what it holds: the
// editors fill a page (a second layer, a block with a nested one, a reference to a named path
// with actions, an annotation and a custom object, a draw parameter on a base one, an anchor
// and a clip), the book is saved and reopened, and every read id of those objects is asked
// for and each operation called through the interface it gives, its answer compared with what
// was saved. The page's own operations (actions, resources, unit, drawing, its font list) are
// called on the page the document hands out.
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLAnnotationEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "tests/engine/editing/graphic_unit_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <functional>
#include <string>
#include <vector>

namespace {

std::wstring Wide(const wchar_t* text) { return text ? text : L"(null)"; }

template <typename I>
I* Face(void* answer) {
  return static_cast<I*>(answer);
}

void ExpectBox(const __DK_BOX& want, const __DK_BOX* got) {
  ASSERT_NE(nullptr, got);
  EXPECT_NEAR(want.x0, got->x0, 1e-3);
  EXPECT_NEAR(want.y0, got->y0, 1e-3);
  EXPECT_NEAR(want.x1, got->x1, 1e-3);
  EXPECT_NEAR(want.y1, got->y1, 1e-3);
}

void ExpectMatrix(const __DK_MATRIX& want, const __DK_MATRIX& got) {
  EXPECT_FLOAT_EQ(want.a, got.a);
  EXPECT_FLOAT_EQ(want.b, got.b);
  EXPECT_FLOAT_EQ(want.c, got.c);
  EXPECT_FLOAT_EQ(want.d, got.d);
  EXPECT_FLOAT_EQ(want.e, got.e);
  EXPECT_FLOAT_EQ(want.f, got.f);
}

// What the page is given.
const __DK_BOX kSquare{0, 0, 100, 50};        // the path, unit space
const __DK_BOX kClipSquare{0, 0, 100, 100};   // the clip's path, page space
const __DK_MATRIX kPlace{2, 0, 0, 2, 30, 40};  // the reference's CTM
// The square as measured: widened by half the line width (3) its draw parameter inherits.
const __DK_BOX kMeasured{-1.5, -1.5, 101.5, 51.5};
const __DK_BOX kPlaced{27, 37, 233, 143};  // kMeasured under kPlace
const __DK_BOX kClipBox{-1.5, -1.5, 101.5, 101.5};  // the clip's square, measured alike
const __DK_BOX kBlockBox{5, 6, 200, 100};
const __DK_ARGBCOLOR kFill{255, 200, 0, 0};
const __DK_ARGBCOLOR kStroke{255, 10, 20, 30};
const double kDash[] = {2, 3};
const wchar_t kURI[] = L"http://x.test/";

/// One read id: the object of the reopened page asked for it and what its interface must
/// hand out.
struct Row {
  const char* name;
  XEK_IID id;
  std::function<CXPLObject*()> object;
  std::function<void(void*)> check;
};

class PageReadInterfacesTest : public edit_test::PageUnitTest {
 protected:
  void SetUp() override {
    // Text clip areas are outlined by the text layer.
    XEKAddStartHook(XPLTextStartHook());
    PageUnitTest::SetUp();
  }

  template <typename E, typename I>
  static E* EditorOf(I* face) {
    auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
    return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
  }

  /// A filled path of the box in the page's resources.
  CXPLPath* AddSquare(const __DK_BOX& box) {
    CXPLPathEditor* editor = nullptr;
    auto* path = AddUnit<CXPLPath, CXPLPathEditor>(XEK_UNIT_PATH, editor);
    if (!path || editor->AddRect(box) != 0) return nullptr;
    editor->SetFill(true);
    return path;
  }

  /// An action of the event whose one operation opens kURI, appended to the list.
  static void AddURIAction(CXPLActions* actions, DK_ACTION_EVENT_TYPE event) {
    auto* list = EditorOf<CXPLActionsEditor>(actions);
    ASSERT_NE(nullptr, list);
    IXEKAction* action = list->AddAction();
    ASSERT_NE(nullptr, action);
    auto* editor =
        static_cast<IXEKActionEditor*>(action->QueryInterface(XEK_IID_IXEKActionEditor));
    ASSERT_NE(nullptr, editor);
    editor->SetEvent(event);
    IXEKURIActionOp* op = editor->AddURIAction();
    ASSERT_NE(nullptr, op);
    auto* opEditor =
        static_cast<IXEKURIActionOpEditor*>(op->QueryInterface(XEK_IID_IXEKURIActionOpEditor));
    ASSERT_NE(nullptr, opEditor);
    opEditor->SetURI(kURI);
  }

  /// Fills the page, saves the book and reopens it; page_ is the page read back.
  void Build() {
    auto* base = dynamic_cast<CXPLDrawParam*>(resources_->AddBaseUnit(XEK_UNIT_DRAWPARAM));
    auto* dp = dynamic_cast<CXPLDrawParam*>(resources_->AddBaseUnit(XEK_UNIT_DRAWPARAM));
    auto* baseEditor = EditorOf<CXPLDrawParamEditor>(base);
    auto* dpEditor = EditorOf<CXPLDrawParamEditor>(dp);
    ASSERT_TRUE(baseEditor && dpEditor);
    ASSERT_EQ(0, baseEditor->SetLineWidth(3));
    ASSERT_EQ(0, baseEditor->SetLineJoin(1));
    ASSERT_EQ(0, dpEditor->SetBaseDrawParam(base));
    ASSERT_EQ(0, dpEditor->SetFillColor(kFill));
    ASSERT_EQ(0, dpEditor->SetStrokeColor(kStroke));
    ASSERT_EQ(0, dpEditor->SetLineDashStyle(1.5, kDash, 2));
    ASSERT_EQ(0, dpEditor->SetLineCap(2));
    ASSERT_EQ(0, dpEditor->SetMiterLimit(4));
    baseID_ = base->GetID();
    dpID_ = dp->GetID();

    CXPLPath* square = AddSquare(kSquare);
    CXPLPath* clipSquare = AddSquare(kClipSquare);
    ASSERT_TRUE(square && clipSquare);
    unitID_ = square->GetID();
    clipUnitID_ = clipSquare->GetID();
    auto* unitEditor = EditorOf<CXPLPathEditor>(square);
    unitEditor->SetName(L"square");
    unitEditor->SetAlpha(0.5f);
    AddURIAction(unitEditor->CreateActions(), 4);
    auto* annot = EditorOf<CXPLAnnotationEditor>(unitEditor->CreateAnnotation());
    ASSERT_NE(nullptr, annot);
    annot->SetType(2);
    annot->SetCreator(L"qx");
    annot->SetRemark(L"note");
    annot->SetPrint(true);
    const int custom = unitEditor->AddCustomObject(L"app", L"7");
    ASSERT_EQ(0, custom);
    ASSERT_EQ(0, unitEditor->SetCustomObjectPropertyByType(0, L"k", L"v"));

    // A second layer, an annotation one, holding a block of the reference and a nested block.
    auto* content = EditorOf<CXPLContentEditor>(page_->GetContent());
    ASSERT_NE(nullptr, content);
    IXEKLayer* layer = nullptr;
    ASSERT_EQ(0, content->AddLayer(layer));
    auto* layerEditor =
        static_cast<IXEKLayerEditor*>(layer->QueryInterface(XEK_IID_IXEKLayerEditor));
    ASSERT_EQ(0, layerEditor->SetLayerType(XEK_LAYER_ANNOTATION));
    IXEKPageBlock* block = nullptr;
    ASSERT_EQ(0, layerEditor->AddPageBlock(block));
    auto* blockEditor =
        static_cast<IXEKPageBlockEditor*>(block->QueryInterface(XEK_IID_IXEKPageBlockEditor));
    ASSERT_NE(nullptr, blockEditor);
    ASSERT_EQ(0, blockEditor->SetBoundary(kBlockBox));
    ASSERT_EQ(0, blockEditor->SetFlag(1));
    ASSERT_EQ(0, blockEditor->SetLayout(3));
    ASSERT_EQ(0, blockEditor->SetAnchorName(L"blk"));
    IXEKGraphicRef* ref = nullptr;
    ASSERT_EQ(0, blockEditor->AddGraphicRef(ref));
    IXEKPageBlock* nested = nullptr;
    ASSERT_EQ(0, blockEditor->AddPageBlock(nested));
    blockID_ = static_cast<CXPLPageBlock*>(block)->GetID();
    nestedID_ = static_cast<CXPLPageBlock*>(nested)->GetID();

    auto* refEditor =
        static_cast<IXEKGraphicRefEditor*>(ref->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
    ASSERT_NE(nullptr, refEditor);
    ASSERT_EQ(0, refEditor->SetGraphicUnit(square));
    ASSERT_EQ(0, refEditor->SetDrawParam(dp));
    ASSERT_EQ(0, refEditor->SetCTM(kPlace));
    ASSERT_EQ(0, refEditor->SetAnchorName(L"here"));
    IXEKClip* clip = refEditor->AddClip();
    ASSERT_NE(nullptr, clip);
    auto* clipEditor = static_cast<IXEKClipEditor*>(clip->QueryInterface(XEK_IID_IXEKClipEditor));
    ASSERT_NE(nullptr, clipEditor);
    ASSERT_EQ(0, clipEditor->AddPathArea(clipSquare, __DK_MATRIX(), dp));
    refID_ = CXPLGraphicRef::FromInterface(ref)->GetID();

    auto* pageEditor = EditorOf<CXPLPageEditor>(page_);
    AddURIAction(pageEditor->CreateActions(), 4);
    pageEditor->EndBatchUpdate();

    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    ASSERT_NE(nullptr, Reopen());
    ReadPageBack();
  }

  /// page_ becomes the saved page as the document hands it out, bound to its resources.
  void ReadPageBack() {
    page_ = dynamic_cast<CXPLPage*>(doc_->GetPage(pageNumber_));
    ASSERT_NE(nullptr, page_);
    CXPLPage::BindToDocument(doc_, pageNumber_, page_);
  }

  CXPLContent* Content() const { return page_->GetContent(); }
  CXPLLayer* Layer() const { return Content() ? Content()->GetLayerByZOrder(1) : nullptr; }
  CXPLPageBlock* Block() const { return page_->GetPageBlock(blockID_); }
  CXPLGraphicRef* Ref() const { return page_->GetGraphicRefByID(refID_); }
  CXPLBaseUnit* Unit(long id, XEK_UNIT_TYPE type) const {
    return XPLLookUpBaseUnit(page_->GetResource(), id, type);
  }
  /// The read interface the object answers for id.
  template <typename I>
  static I* Read(CXPLObject* object, XEK_IID id) {
    return object ? static_cast<I*>(object->QueryInterface(id)) : nullptr;
  }

  long baseID_ = 0, dpID_ = 0, unitID_ = 0, clipUnitID_ = 0, blockID_ = 0, nestedID_ = 0,
       refID_ = 0;
};

TEST_F(PageReadInterfacesTest, EveryReadIdHandsOutWhatWasSaved) {
  Build();
  if (HasFatalFailure()) return;

  const std::vector<Row> rows = {
      {"content", XEK_IID_IXEKContent, [this] { return Content(); },
       [this](void* answer) {
         auto* content = Face<IXEKContent>(answer);
         ASSERT_EQ(2u, content->GetLayerCount());
         EXPECT_EQ(XEK_LAYER_BODY, content->GetLayerByZOrder(0)->GetLayerType());
         EXPECT_EQ(Read<IXEKLayer>(Layer(), XEK_IID_IXEKLayer), content->GetLayerByZOrder(1));
         EXPECT_EQ(nullptr, content->GetLayerByZOrder(2));
         EXPECT_EQ(content->GetLayerByZOrder(1), content->GetLayerByType(XEK_LAYER_ANNOTATION));
         EXPECT_EQ(content->GetLayerByZOrder(0), content->GetLayerByType(XEK_LAYER_BODY));
         EXPECT_EQ(nullptr, content->GetLayerByType(XEK_LAYER_FORM));
       }},
      {"layer", XEK_IID_IXEKLayer, [this] { return Layer(); },
       [this](void* answer) {
         auto* layer = Face<IXEKLayer>(answer);
         EXPECT_EQ(XEK_LAYER_ANNOTATION, layer->GetLayerType());
         ASSERT_EQ(1u, layer->GetPageBlockCount());
         IXEKPageBlock* block = Read<IXEKPageBlock>(Block(), XEK_IID_IXEKPageBlock);
         ASSERT_NE(nullptr, block);
         EXPECT_EQ(block, layer->GetPageBlockByIndex(0));
         EXPECT_EQ(nullptr, layer->GetPageBlockByIndex(1));
         EXPECT_EQ(block, layer->GetPageBlockByID(blockID_));
         IXEKPageBlock* nested = layer->GetPageBlockByID(nestedID_);
         ASSERT_NE(nullptr, nested);
         EXPECT_EQ(nested->QueryInterface(XEK_IID_IXEKBaseUnit), block->GetChildByIndex(1));
         EXPECT_EQ(nullptr, layer->GetPageBlockByID(nestedID_ + 1000));
       }},
      {"page block", XEK_IID_IXEKPageBlock, [this] { return Block(); },
       [this](void* answer) {
         auto* block = Face<IXEKPageBlock>(answer);
         ExpectBox(kBlockBox, block->GetBoundary());
         EXPECT_EQ(1, block->GetFlag());
         EXPECT_EQ(3, block->GetLayout());
         EXPECT_EQ(L"blk", Wide(block->GetAnchorName()));
         ASSERT_EQ(2u, block->GetChildCount());
         IXEKBaseUnit* first = block->GetChildByIndex(0);
         ASSERT_NE(nullptr, first);
         EXPECT_EQ(XEK_UNIT_GRAPHICREF, first->GetUnitType());
         EXPECT_EQ(refID_, first->GetID());
         EXPECT_EQ(Read<IXEKBaseUnit>(Ref(), XEK_IID_IXEKBaseUnit), first);
         ASSERT_NE(nullptr, block->GetChildByIndex(1));
         EXPECT_EQ(XEK_UNIT_PAGEBLOCK, block->GetChildByIndex(1)->GetUnitType());
         EXPECT_EQ(nestedID_, block->GetChildByIndex(1)->GetID());
         EXPECT_EQ(nullptr, block->GetChildByIndex(2));
       }},
      {"graphic reference", XEK_IID_IXEKGraphicRef, [this] { return Ref(); },
       [this](void* answer) {
         auto* ref = Face<IXEKGraphicRef>(answer);
         EXPECT_EQ(unitID_, ref->GetRefID());
         EXPECT_EQ(Read<IXEKGraphicUnit>(Unit(unitID_, XEK_UNIT_PATH), XEK_IID_IXEKGraphicUnit),
                   ref->GetGraphicUnit());
         EXPECT_EQ(Read<IXEKDrawParam>(Unit(dpID_, XEK_UNIT_DRAWPARAM), XEK_IID_IXEKDrawParam),
                   ref->GetDrawParam());
         ExpectBox(kPlaced, ref->GetBoundary());
         ExpectBox(kMeasured, ref->GetGraphicUnitBoundary());
         ExpectMatrix(kPlace, ref->GetCTM());
         EXPECT_EQ(L"here", Wide(ref->GetAnchorName()));
         const __DK_BOX clipBox = ref->GetClipBox();
         ExpectBox(kClipBox, &clipBox);
         ASSERT_EQ(1u, ref->GetClipCount());
         EXPECT_EQ(Read<IXEKClip>(Ref()->GetClipObj(0), XEK_IID_IXEKClip), ref->GetClipByIndex(0));
         EXPECT_EQ(nullptr, ref->GetClipByIndex(1));

         // Drawn alone at 96 dpi: inside the square and the clip, the fill at half alpha.
         image_test::Canvas canvas(128);
         __DK_GREFRENDERINFO info;
         info.deviceType = DK_OUTPUTDEV_BITMAP;
         info.deviceTarget = &canvas.bitmap;
         info.box = __DK_BOX{0, 0, 300, 300};
         ASSERT_EQ(0, ref->Render(&info, nullptr));
         const uint32_t inside = canvas.At(25, 25);  // page (66, 66)
         EXPECT_NEAR(128, static_cast<int>(inside >> 24), 3);
         EXPECT_NEAR(100, static_cast<int>((inside >> 16) & 0xff), 3);
         EXPECT_EQ(0u, inside & 0xffff);
       }},
      {"clip", XEK_IID_IXEKClip, [this] { return Ref() ? Ref()->GetClipObj(0) : nullptr; },
       [this](void* answer) {
         auto* clip = Face<IXEKClip>(answer);
         ASSERT_EQ(1u, clip->GetAreaCount());
         IXEKBaseUnit* unit = nullptr;
         __DK_MATRIX matrix{3, 0, 0, 3, 1, 1};
         IXEKDrawParam* dp = nullptr;
         ASSERT_EQ(0, clip->GetAreaByIndex(0, unit, matrix, dp));
         EXPECT_EQ(Read<IXEKBaseUnit>(Unit(clipUnitID_, XEK_UNIT_PATH), XEK_IID_IXEKBaseUnit),
                   unit);
         ExpectMatrix(__DK_MATRIX(), matrix);
         EXPECT_EQ(Read<IXEKDrawParam>(Unit(dpID_, XEK_UNIT_DRAWPARAM), XEK_IID_IXEKDrawParam),
                   dp);
         EXPECT_EQ(DKR_INVALIDARG, clip->GetAreaByIndex(1, unit, matrix, dp));
       }},
      {"graphic unit", XEK_IID_IXEKGraphicUnit, [this] { return Unit(unitID_, XEK_UNIT_PATH); },
       [](void* answer) {
         auto* unit = Face<IXEKGraphicUnit>(answer);
         EXPECT_EQ(L"square", Wide(unit->GetName()));
         EXPECT_FALSE(unit->GetInvisible());
         EXPECT_FLOAT_EQ(0.5f, unit->GetAlpha());
         ExpectBox(kMeasured, unit->GetBoundary());
         IXEKActions* actions = unit->GetActions();
         ASSERT_NE(nullptr, actions);
         ASSERT_EQ(1u, actions->GetActionCount());
         EXPECT_EQ(4, actions->GetActionByIndex(0)->GetEvent());
         __XEK_URIACTIONDATA data;
         EXPECT_EQ(0, unit->GetActionData(4, &data));
         EXPECT_EQ(std::wstring(kURI), data.uri);
         EXPECT_EQ(DKR_FAILED, unit->GetActionData(6, &data));
         EXPECT_EQ(0, unit->GetFirstCustomObject(L"app"));
         EXPECT_EQ(-1, unit->GetFirstCustomObject(L"other"));
         EXPECT_EQ(-1, unit->GetNextCustomObject(L"app", 0));
         ASSERT_EQ(1u, unit->GetCustomObjectCount());
         EXPECT_EQ(L"app", Wide(unit->GetCustomObjectAppName(0)));
         EXPECT_EQ(L"7", Wide(unit->GetCustomObjectAppVersion(0)));
         EXPECT_EQ(nullptr, unit->GetCustomObjectAppName(1));
         EXPECT_EQ(L"v", Wide(unit->GetCustomObjectPropertyByType(0, L"k")));
         EXPECT_EQ(nullptr, unit->GetCustomObjectPropertyByType(0, L"none"));
         EXPECT_EQ(1u, unit->GetCustomObjectPropertyCount(0));
         const wchar_t* type = nullptr;
         const wchar_t* data2 = nullptr;
         ASSERT_EQ(0, unit->GetCustomObjectPropertyByIndex(0, 0, type, data2));
         EXPECT_EQ(L"k", Wide(type));
         EXPECT_EQ(L"v", Wide(data2));
         EXPECT_EQ(DKR_FAILED, unit->GetCustomObjectPropertyByIndex(0, 1, type, data2));
         IXEKAnnotation* annot = unit->GetAnnotation();
         ASSERT_NE(nullptr, annot);
         EXPECT_EQ(2, annot->GetType());
         EXPECT_EQ(L"note", Wide(annot->GetRemark()));
       }},
      {"draw parameter", XEK_IID_IXEKDrawParam,
       [this] { return Unit(dpID_, XEK_UNIT_DRAWPARAM); },
       [this](void* answer) {
         auto* dp = Face<IXEKDrawParam>(answer);
         EXPECT_EQ(Read<IXEKDrawParam>(Unit(baseID_, XEK_UNIT_DRAWPARAM), XEK_IID_IXEKDrawParam),
                   dp->GetBaseDrawParam());
         __DK_ARGBCOLOR color;
         EXPECT_EQ(1, dp->GetFillColor(color, true));
         EXPECT_EQ(200, color.red);
         EXPECT_EQ(1, dp->GetStrokeColor(color, true));
         EXPECT_EQ(30, color.blue);
         // Width and join come from the base unless this one alone is asked.
         EXPECT_DOUBLE_EQ(3, dp->GetLineWidth(false));
         EXPECT_EQ(1, dp->GetLineJoin(false));
         EXPECT_EQ(0, dp->GetLineJoin(true));
         double offset = 0;
         const double* lengths = nullptr;
         int count = 0;
         dp->GetLineDashStyle(offset, lengths, count, true);
         EXPECT_DOUBLE_EQ(1.5, offset);
         ASSERT_EQ(2, count);
         EXPECT_DOUBLE_EQ(3, lengths[1]);
         EXPECT_EQ(2, dp->GetLineCap(true));
         EXPECT_DOUBLE_EQ(4, dp->GetMiterLimit(true));
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLObject* object = row.object();
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(object, object->QueryInterface(XEK_IID_OBJECT));
    void* answer = object->QueryInterface(row.id);
    ASSERT_NE(nullptr, answer);
    // The interface is a part of the object, not the object itself.
    EXPECT_NE(static_cast<void*>(object), answer);
    row.check(answer);
  }
  doc_->ReleasePage(pageNumber_, false);
}

// The page's own operations: its actions and resources as interfaces, its unit, and drawing
// and printing through the document under its own number.
TEST_F(PageReadInterfacesTest, PageHandsOutItsActionsResourcesAndDrawing) {
  Build();
  if (HasFatalFailure()) return;
  IXEKActions* actions = page_->GetActions();
  ASSERT_NE(nullptr, actions);
  EXPECT_EQ(page_->m_pActions->QueryInterface(XEK_IID_IXEKActions), actions);
  ASSERT_EQ(1u, actions->GetActionCount());
  EXPECT_EQ(4, actions->GetActionByIndex(0)->GetEvent());
  CXPLResourceCollection* resources = page_->GetResCollection();
  ASSERT_NE(nullptr, resources);
  EXPECT_EQ(doc_->GetPageResources(pageNumber_), resources);
  EXPECT_EQ(resources->QueryInterface(XEK_IID_IXEKResourceCollection),
            static_cast<void*>(page_->GetResourceCollection()));
  EXPECT_NE(nullptr, XPLLocalLookUpBaseUnit(resources, unitID_, XEK_UNIT_PATH));
  EXPECT_FLOAT_EQ(doc_->GetDocUnit(), page_->GetDefaultUnit());

  struct Case {
    const char* name;
    std::function<long(__DK_RENDERINFO&)> byPage, byDocument;
  };
  const Case cases[] = {
      {"render", [this](__DK_RENDERINFO& info) { return page_->RenderPage(&info, nullptr); },
       [this](__DK_RENDERINFO& info) { return doc_->RenderPage(&info, nullptr); }},
      {"print", [this](__DK_RENDERINFO& info) { return page_->PrintPage(&info, nullptr); },
       [this](__DK_RENDERINFO& info) { return doc_->PrintPage(&info, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    image_test::Canvas byPage(128), byDocument(128);
    __DK_RENDERINFO info;
    info.pageNum = 1;  // another page's number: the page puts its own
    info.deviceType = DK_OUTPUTDEV_BITMAP;
    info.deviceTarget = &byPage.bitmap;
    info.renderBox = __DK_BOX{0, 0, 300, 300};
    info.zoomX = info.zoomY = 1;
    ASSERT_EQ(0, c.byPage(info));
    EXPECT_EQ(static_cast<int32_t>(pageNumber_), info.pageNum);
    info.deviceTarget = &byDocument.bitmap;
    ASSERT_EQ(0, c.byDocument(info));
    EXPECT_GT(image_test::Painted(byDocument), 0);
    EXPECT_EQ(0, image_test::Differing(byPage, byDocument));
  }
  doc_->ReleasePage(pageNumber_, false);
}

// The page's font list is its own resources' fonts in id order: the name, the face the engine
// draws a font that is not embedded with (the substitute for one the system lacks), the
// embedded flag and the encoding.
TEST_F(PageReadInterfacesTest, FontListTellsFacesEmbeddingAndEncoding) {
  struct Row {
    const wchar_t* name;
    bool embed;
    DK_FONT_ENCODING_TYPE encoding;
  };
  const Row rows[] = {
      {L"DejaVu Sans", false, 3},
      {L"No Such Face QX", false, 1},
      {L"DejaVu Sans", true, 4},
  };
  const std::string bytes =
      qx::test::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(bytes.empty());
  for (const Row& row : rows) {
    CXPLFont* font = AddFont(row.name);
    ASSERT_NE(nullptr, font);
    auto* editor = EditorOf<CXPLFontUnitEditor>(font);
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(0, editor->SetEncoding(row.encoding));
    if (!row.embed) continue;
    __DKFILEINFO file;
    wcscpy(file.name, L"ttf");
    file.data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    file.length = static_cast<int32_t>(bytes.size());
    ASSERT_EQ(0, editor->SetEmbeddedFontData(file));
  }
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  ReadPageBack();
  if (HasFatalFailure()) return;

  CXPLPageText text(page_);
  __XEK_DOCFONTINFO* fonts = nullptr;
  unsigned count = 0;
  ASSERT_EQ(0, text.GetPageFontInfo(fonts, count));
  ASSERT_EQ(3u, count);
  for (unsigned i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::wstring(rows[i].name), Wide(fonts[i].faceName));
    EXPECT_EQ(rows[i].embed, fonts[i].embedded);
    EXPECT_EQ(rows[i].encoding, fonts[i].encoding);
  }
  EXPECT_EQ(L"DejaVu Sans", Wide(fonts[0].actualFaceName));
  // A face the system lacks is drawn with the engine's substitute.
  ASSERT_NE(nullptr, fonts[1].actualFaceName);
  EXPECT_NE(std::wstring(rows[1].name), fonts[1].actualFaceName);
  EXPECT_EQ(nullptr, fonts[2].actualFaceName);
  CXPLPageText::FreePageFontInfo(fonts, count);
  doc_->ReleasePage(pageNumber_, false);
}

// What a clip outlines: a text area its glyphs (a red rectangle under "MMMM" shows only where
// the letters are), a path that neither fills nor strokes nothing at all, and two path areas
// their union.
TEST_F(PageReadInterfacesTest, ClipAreasClipToTheirInk) {
  CXPLFont* font = AddFont();
  ASSERT_NE(nullptr, font);
  CXPLTextEditor* textEditor = nullptr;
  auto* text = AddUnit<CXPLText, CXPLTextEditor>(XEK_UNIT_TEXT, textEditor);
  ASSERT_NE(nullptr, text);
  ASSERT_EQ(0, textEditor->SetFont(font));
  textEditor->SetFontSize(200);
  textEditor->SetFill(true);
  XEK_TEXTCODE code;
  code.x = 0;
  code.y = 200;
  code.text = L"MMMM";
  ASSERT_EQ(0, textEditor->AddTextCode(code));
  CXPLPath* rect = AddSquare(__DK_BOX{0, 0, 800, 300});
  CXPLPath* bare = AddSquare(__DK_BOX{0, 0, 800, 300});
  CXPLPath* left = AddSquare(__DK_BOX{0, 0, 50, 300});
  CXPLPath* middle = AddSquare(__DK_BOX{200, 0, 250, 300});
  auto* dp = dynamic_cast<CXPLDrawParam*>(resources_->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  ASSERT_TRUE(rect && bare && left && middle && dp);
  EditorOf<CXPLPathEditor>(bare)->SetFill(false);
  EditorOf<CXPLPathEditor>(bare)->SetStroke(false);
  ASSERT_EQ(0, EditorOf<CXPLDrawParamEditor>(dp)->SetFillColor(kFill));

  // The same rectangle once a row, 500 units apart; what shows of it is a share of what
  // shows unclipped (the first row). Clip areas are placed on the page by their own matrix,
  // not the reference's.
  struct Row {
    const char* name;
    std::function<long(IXEKClipEditor*, const __DK_MATRIX&)> area;
    double least, most;
  };
  const Row rows[] = {
      {"no clip", nullptr, 1, 1},
      {"text",
       [&](IXEKClipEditor* c, const __DK_MATRIX& m) { return c->AddTextArea(text, m, nullptr); },
       0.1, 0.9},
      {"bare path",
       [&](IXEKClipEditor* c, const __DK_MATRIX& m) { return c->AddPathArea(bare, m, nullptr); },
       0, 0},
      // A third of the width: 50 units at 0 and at 200 of the 300 drawn.
      {"two paths",
       [&](IXEKClipEditor* c, const __DK_MATRIX& m) {
         const long rc = c->AddPathArea(left, m, nullptr);
         return rc != 0 ? rc : c->AddPathArea(middle, m, nullptr);
       },
       0.28, 0.39},
  };
  const size_t n = sizeof(rows) / sizeof(rows[0]);
  auto* pageEditor = EditorOf<CXPLPageEditor>(page_);
  for (size_t i = 0; i < n; ++i) {
    IXEKGraphicRef* ref = nullptr;
    ASSERT_EQ(0, pageEditor->AddBodyGraphicRef(ref));
    auto* refEditor =
        static_cast<IXEKGraphicRefEditor*>(ref->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
    ASSERT_EQ(0, refEditor->SetGraphicUnit(rect));
    ASSERT_EQ(0, refEditor->SetDrawParam(dp));
    const __DK_MATRIX place{1, 0, 0, 1, 0, 500.0f * i};
    ASSERT_EQ(0, refEditor->SetCTM(place));
    if (!rows[i].area) continue;
    auto* clip = static_cast<IXEKClipEditor*>(
        refEditor->AddClip()->QueryInterface(XEK_IID_IXEKClipEditor));
    ASSERT_EQ(0, rows[i].area(clip, place));
  }
  pageEditor->EndBatchUpdate();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());

  double whole = 0;
  for (size_t i = 0; i < n; ++i) {
    SCOPED_TRACE(rows[i].name);
    image_test::Canvas canvas(128);
    const double top = 500.0 * i;
    EXPECT_EQ(0, image_test::RenderPage(*doc_, pageNumber_, canvas,
                                        __DK_BOX{0, top, 300, top + 300}));
    const int painted = image_test::Painted(canvas);
    if (i == 0) {
      ASSERT_GT(painted, 10000);
      whole = painted;
      continue;
    }
    EXPECT_GE(painted / whole, rows[i].least) << painted << " of " << whole;
    EXPECT_LE(painted / whole, rows[i].most) << painted << " of " << whole;
  }
}

}  // namespace

// A clip read from a saved page is the reference's: an area added to it through its editor
// is the page's change, which the save writes and the reopened page reads back.
TEST_F(PageReadInterfacesTest, AnEditToAClipReadFromItsPartIsSaved) {
  Build();
  if (HasFatalFailure()) return;
  CXPLGraphicRef* ref = Ref();
  ASSERT_NE(nullptr, ref);
  CXPLClip* clip = ref->GetClipObj(0);
  ASSERT_NE(nullptr, clip);
  EXPECT_EQ(static_cast<CXPLObject*>(ref), clip->GetParent());
  auto* editor = static_cast<IXEKClipEditor*>(clip->QueryInterface(XEK_IID_IXEKClipEditor));
  ASSERT_NE(nullptr, editor);
  // The square placed three times its size: the clip now also holds (150, 120).
  const __DK_MATRIX wide{3, 0, 0, 3, 0, 0};
  const __DK_POS beyond{150, 120};
  EXPECT_FALSE(ref->HitTest(beyond));
  ASSERT_EQ(0, editor->AddPathArea(Unit(unitID_, XEK_UNIT_PATH), wide, nullptr));
  EXPECT_TRUE(ref->HitTest(beyond));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  ReadPageBack();
  if (HasFatalFailure()) return;
  ref = Ref();
  ASSERT_NE(nullptr, ref);
  clip = ref->GetClipObj(0);
  ASSERT_NE(nullptr, clip);
  ASSERT_EQ(2u, clip->GetAreaCount());
  IXEKBaseUnit* unit = nullptr;
  __DK_MATRIX matrix;
  IXEKDrawParam* dp = nullptr;
  ASSERT_EQ(0, clip->GetAreaByIndex(1, unit, matrix, dp));
  ExpectMatrix(wide, matrix);
  EXPECT_EQ(unitID_, unit ? unit->GetID() : 0);
  EXPECT_TRUE(ref->HitTest(beyond));
}
