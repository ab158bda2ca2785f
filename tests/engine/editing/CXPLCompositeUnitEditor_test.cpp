// Composite units on pages of a real package: grouping references and taking the group apart
// again, an output array shorter than the group, the compacted size, the drawn state after an
// edit, picture files stored, replaced with their guarded removal, a picture that cannot be
// stored failing the flush, a resource part of the unit's own saved and read back, and a save
// as carrying a unit it never edited, with its part, pictures and mask, in the target's form.
#include "engine/editing/CXPLCompositeUnitEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLContainerFileEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/page/text/CXPLText.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using edit_test::EditingTest;

namespace {

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

void ExpectBox(const __DK_BOX& want, const __DK_BOX& got) {
  EXPECT_NEAR(want.x0, got.x0, 0.01);
  EXPECT_NEAR(want.y0, got.y0, 0.01);
  EXPECT_NEAR(want.x1, got.x1, 0.01);
  EXPECT_NEAR(want.y1, got.y1, 0.01);
}

class CompositeEditorTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    ASSERT_NE(nullptr, Open("big.ktvf"));
    CXPLObject* made = nullptr;
    ASSERT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, made));
    page_ = dynamic_cast<CXPLPage*>(made);
    ASSERT_NE(nullptr, page_);
    editor_ = EditorOf<CXPLPageEditor>(page_);
    ASSERT_NE(nullptr, editor_);
    CXPLResourceCollection* own = editor_->CreatResourceCollection();
    resources_ = own ? dynamic_cast<CXPLResourceEditor*>(own->GetEditorObj()) : nullptr;
    ASSERT_NE(nullptr, resources_);
  }

  /// A filled rectangle path on the page's body layer.
  CXPLGraphicRef* RectRef(const __DK_BOX& box) {
    auto* path = dynamic_cast<CXPLPath*>(resources_->AddGraphicUnit(XEK_UNIT_PATH));
    EXPECT_NE(nullptr, path);
    if (!path) return nullptr;
    auto* pathEditor = EditorOf<CXPLPathEditor>(path);
    EXPECT_NE(nullptr, pathEditor);
    EXPECT_EQ(0, pathEditor->AddRect(box));
    pathEditor->SetFill(true);
    IXEKGraphicRef* ref = nullptr;
    EXPECT_EQ(0, editor_->AddBodyGraphicRef(ref));
    if (!ref) return nullptr;
    EXPECT_EQ(0, EditorOf<CXPLGraphicRefEditor>(ref)->SetGraphicUnit(path));
    return CXPLGraphicRef::FromInterface(ref);
  }

  /// The boundaries of the bound references of a content, in drawing order.
  static std::vector<__DK_BOX> Boxes(CXPLContent* content) {
    std::vector<__DK_BOX> out;
    std::unique_ptr<CXPLGREnumerator> refs = content ? content->GetGREnumerator() : nullptr;
    while (refs && refs->MoveNext()) out.push_back(*refs->Current()->GetBoundary());
    return out;
  }

  /// A rectangle of box grouped into a new composite unit.
  CXPLCompositeGraphicUnit* GroupedRect(const __DK_BOX& box) {
    IXEKGraphicRef* ref = RectRef(box);
    CXPLGraphicRef* group = ref ? editor_->ComposeCGU(&ref, 1) : nullptr;
    return group ? dynamic_cast<CXPLCompositeGraphicUnit*>(
                       static_cast<CXPLBaseUnit*>(group->GetGraphicUnitObj()))
                 : nullptr;
  }

  /// A draw parameter of fill colour in the unit's own resource part (made when it has none),
  /// given to the unit's first grouped reference; null when one step fails.
  static CXPLDrawParam* FillFromOwnPart(CXPLCompositeGraphicUnit* unit,
                                        const __DK_ARGBCOLOR& fill) {
    auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
    auto* own = EditorOf<CXPLSingleResourceFullEditor>(editor ? editor->CreatResource() : nullptr);
    auto* dp = own ? dynamic_cast<CXPLDrawParam*>(own->AddBaseUnit(XEK_UNIT_DRAWPARAM)) : nullptr;
    if (!dp || EditorOf<CXPLDrawParamEditor>(dp)->SetFillColor(fill) != 0) return nullptr;
    std::unique_ptr<CXPLGREnumerator> grouped = unit->GetGREnumerator();
    if (!grouped || !grouped->MoveNext()) return nullptr;
    return EditorOf<CXPLGraphicRefEditor>(grouped->Current())->SetDrawParam(dp) == 0 ? dp
                                                                                        : nullptr;
  }

  CXPLCompositeGraphicUnit* NewComposite() {
    auto* unit = dynamic_cast<CXPLCompositeGraphicUnit*>(
        resources_->AddGraphicUnit(XEK_UNIT_COMPOSITEGRAPHICUNIT));
    EXPECT_NE(nullptr, unit);
    return unit;
  }

  /// A 2x2 mask of alpha values beside the unit's pictures: the left column shown, the right
  /// one not.
  void GiveAMask(CXPLCompositeGraphicUnit* unit) {
    std::wstring alphaLoc = unit->m_pThumbnail->GetLocation().GetBuffer();
    alphaLoc = alphaLoc.substr(0, alphaLoc.rfind(L'/') + 1) + L"Alpha.bin";
    Put(CUnicodeString(alphaLoc.c_str()), std::string("\xff\x00\xff\x00", 4));
    unit->m_pMask.reset(new __XPL_CGUMASK());
    unit->m_pMask->m_pAlphaArray.reset(new __XPL_ALPHAARRAY());
    unit->m_pMask->m_pAlphaArray->m_nWidth = 2;
    unit->m_pMask->m_pAlphaArray->m_nHeight = 2;
    unit->m_pMask->m_pAlphaArray->m_nBitsPerChannel = 8;
    unit->m_pMask->m_pAlphaArray->m_file = alphaLoc.c_str();
    unit->m_pMask->m_pAlphaArray->m_file.SetParent(unit);
  }

  const std::vector<__DK_BOX> kBoxes = {{10, 20, 40, 50}, {60, 30, 110, 70}, {20, 40, 30, 60}};
  CXPLPage* page_ = nullptr;
  CXPLPageEditor* editor_ = nullptr;
  CXPLResourceEditor* resources_ = nullptr;
};

// Grouping three references spanning (10, 20) to (110, 70): a 100 x 50 group placed at (10, 20)
// whose content starts at its origin; taking it apart puts every reference back where it was.
TEST_F(CompositeEditorTest, ComposeThenDecomposeRestoresEveryPosition) {
  std::vector<IXEKGraphicRef*> refs;
  for (const __DK_BOX& box : kBoxes) refs.push_back(RectRef(box));
  ASSERT_EQ(kBoxes.size(), Boxes(page_->m_pContent.get()).size());

  CXPLGraphicRef* group = editor_->ComposeCGU(refs.data(), static_cast<unsigned>(refs.size()));
  ASSERT_NE(nullptr, group);
  auto* unit = dynamic_cast<CXPLCompositeGraphicUnit*>(
      static_cast<CXPLBaseUnit*>(group->GetGraphicUnitObj()));
  ASSERT_NE(nullptr, unit);
  EXPECT_DOUBLE_EQ(100, unit->GetWidth());
  EXPECT_DOUBLE_EQ(50, unit->GetHeight());
  const std::vector<__DK_BOX> inside = Boxes(unit->GetContent());
  ASSERT_EQ(3u, inside.size());
  ExpectBox({0, 0, 30, 30}, inside[0]);
  ExpectBox({50, 10, 100, 50}, inside[1]);
  const std::vector<__DK_BOX> onPage = Boxes(page_->m_pContent.get());
  ASSERT_EQ(1u, onPage.size());
  ExpectBox({10, 20, 110, 70}, onPage[0]);

  EXPECT_EQ(3, editor_->DecomposeCGU(group, nullptr, 0));  // only counts
  std::vector<IXEKGraphicRef*> out(3, nullptr);
  ASSERT_EQ(3, editor_->DecomposeCGU(group, out.data(), 3));
  const std::vector<__DK_BOX> back = Boxes(page_->m_pContent.get());
  ASSERT_EQ(kBoxes.size(), back.size());
  for (size_t i = 0; i < kBoxes.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(nullptr, out[i]);
    ExpectBox(kBoxes[i], *out[i]->GetBoundary());
    ExpectBox(kBoxes[i], back[i]);
  }
  IXEKGraphicRef* none = nullptr;
  EXPECT_EQ(-1, editor_->DecomposeCGU(out[0], &none, 1));  // a path is no group
}

// An array that holds two of three copies gets two; the page still gets all three.
TEST_F(CompositeEditorTest, ShortOutputArrayStopsAtItsCapacity) {
  std::vector<IXEKGraphicRef*> refs;
  for (const __DK_BOX& box : kBoxes) refs.push_back(RectRef(box));
  CXPLGraphicRef* group = editor_->ComposeCGU(refs.data(), 3);
  ASSERT_NE(nullptr, group);
  // Exactly two slots on the heap: a third write is caught by AddressSanitizer.
  std::unique_ptr<IXEKGraphicRef*[]> out(new IXEKGraphicRef*[2]{nullptr, nullptr});
  EXPECT_EQ(3, editor_->DecomposeCGU(group, out.get(), 2));
  EXPECT_NE(nullptr, out[0]);
  EXPECT_NE(nullptr, out[1]);
  EXPECT_EQ(3u, Boxes(page_->m_pContent.get()).size());
}

// References that are not the page's, or named twice, are refused before anything moves.
TEST_F(CompositeEditorTest, ComposeRefusesForeignReferences) {
  CXPLGraphicRef* mine = RectRef(kBoxes[0]);
  CXPLGraphicRef stranger;
  stranger.SetID(mine->GetID() + 1000);
  IXEKGraphicRef* refs[] = {mine, &stranger};
  EXPECT_EQ(nullptr, editor_->ComposeCGU(refs, 2));
  IXEKGraphicRef* twice[] = {mine, mine};
  EXPECT_EQ(nullptr, editor_->ComposeCGU(twice, 2));
  EXPECT_EQ(nullptr, editor_->ComposeCGU(nullptr, 2));
  EXPECT_EQ(1u, Boxes(page_->m_pContent.get()).size());
}

// A group with a mask is drawn from an off-screen image kept between draws: an edit through
// the editor rebuilds it, so the new content shows.
TEST_F(CompositeEditorTest, EditedCompositeDrawsItsNewState) {
  IXEKGraphicRef* ref = RectRef({0, 0, 8, 8});
  CXPLGraphicRef* group = editor_->ComposeCGU(&ref, 1);
  ASSERT_NE(nullptr, group);
  auto* unit = dynamic_cast<CXPLCompositeGraphicUnit*>(
      static_cast<CXPLBaseUnit*>(group->GetGraphicUnitObj()));
  ASSERT_NE(nullptr, unit);
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  editor->SetWidth(32);
  editor->SetHeight(32);
  // An opaque 1 x 1 alpha mask, its byte pending in the file's editor.
  unit->m_pMask.reset(new __XPL_CGUMASK());
  unit->m_pMask->m_pAlphaArray.reset(new __XPL_ALPHAARRAY());
  __XPL_ALPHAARRAY& alpha = *unit->m_pMask->m_pAlphaArray;
  alpha.m_nWidth = alpha.m_nHeight = 1;
  alpha.m_nBitsPerChannel = 8;
  alpha.m_file.SetParent(unit);
  alpha.m_file = L"/Doc_0/alpha.bin";
  unsigned char opaque = 0xFF;
  __DKFILEINFO info;
  info.data = &opaque;
  info.length = 1;
  ASSERT_EQ(0, EditorOf<CXPLContainerFileEditor>(&alpha.m_file)->SetData(info));

  image_test::Canvas canvas(32);
  image_test::CountingDevice device(canvas);
  unit->Draw(&device, __DK_MATRIX(), nullptr);
  unit->Draw(&device, __DK_MATRIX(), nullptr);
  EXPECT_EQ(1u, unit->GetOffscreenCount());  // kept
  const uint32_t before = canvas.At(20, 20);
  // A second rectangle joins the group through the editor.
  auto* path = dynamic_cast<CXPLPath*>(resources_->AddGraphicUnit(XEK_UNIT_PATH));
  ASSERT_NE(nullptr, path);
  ASSERT_EQ(0, EditorOf<CXPLPathEditor>(path)->AddRect({16, 16, 32, 32}));
  EditorOf<CXPLPathEditor>(path)->SetFill(true);
  auto* added = new CXPLGraphicRef();
  added->SetParent(page_);
  ASSERT_EQ(0, EditorOf<CXPLGraphicRefEditor>(added)->SetGraphicUnit(path));
  ASSERT_EQ(0, editor->AddGraphicRef(added));
  unit->Draw(&device, __DK_MATRIX(), nullptr);
  EXPECT_EQ(2u, unit->GetOffscreenCount());
  EXPECT_NE(before, canvas.At(20, 20));
}

// A composite with a resource part of its own: the part is made once in the unit's folder, a
// draw parameter kept there colours the grouped rectangle, and after a save and a reopen the
// unit finds it there again and draws the same pixels.
TEST_F(CompositeEditorTest, OwnResourceWithADrawParamIsSavedAndDrawsTheSame) {
  CXPLCompositeGraphicUnit* unit = GroupedRect({4, 4, 24, 24});
  ASSERT_NE(nullptr, unit);
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(nullptr, unit->GetResource());
  CXPLSingleResource* own = editor->CreatResource();
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(own, editor->CreatResource());
  EXPECT_EQ(own, unit->GetResource());
  const std::wstring location = own->m_strLocation.GetBuffer();
  EXPECT_EQ(location, std::wstring(unit->m_strResourceLoc.GetBuffer()));
  EXPECT_NE(std::wstring::npos, location.find(L"CGU_" + std::to_wstring(unit->GetID()) + L"/"))
      << std::string(location.begin(), location.end());

  __DK_ARGBCOLOR red;
  red.alpha = 255;
  red.red = 220;
  CXPLDrawParam* dp = FillFromOwnPart(unit, red);
  ASSERT_NE(nullptr, dp);
  const long unitId = unit->GetID();
  const long dpId = dp->GetID();

  image_test::Canvas drawn(32);
  {
    image_test::CountingDevice device(drawn);
    unit->Draw(&device, __DK_MATRIX(), nullptr);
  }
  // The group is the 20 x 20 rectangle moved to its origin, filled with the parameter's red.
  ASSERT_EQ(0xFFDC0000u, drawn.At(10, 10));
  ASSERT_NE(drawn.At(10, 10), drawn.At(28, 28));

  const unsigned pageNumber = doc_->GetPageCount();
  // The save flushes the unit with its part: its own resource part is written too.
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  ASSERT_NE(nullptr, doc_->GetPage(pageNumber));
  CXPLResourceCollection* read = doc_->GetPageResources(pageNumber);
  ASSERT_NE(nullptr, read);
  auto* reread = dynamic_cast<CXPLCompositeGraphicUnit*>(
      XPLLookUpBaseUnit(read, unitId, XEK_UNIT_COMPOSITEGRAPHICUNIT));
  ASSERT_NE(nullptr, reread);
  ASSERT_NE(nullptr, reread->GetResource());
  EXPECT_EQ(location, std::wstring(reread->GetResource()->m_strLocation.GetBuffer()));
  EXPECT_NE(nullptr, XPLLocalLookUpBaseUnit(reread->GetResource(), dpId, XEK_UNIT_DRAWPARAM));
  image_test::Canvas again(32);
  {
    image_test::CountingDevice device(again);
    reread->Draw(&device, __DK_MATRIX(), nullptr);
  }
  EXPECT_EQ(drawn.pixels, again.pixels);
}

// A code replaced for one font reaches the texts grouped into a composite, and only those of
// that font.
TEST_F(CompositeEditorTest, ReplaceCharCodeReachesGroupedTexts) {
  auto* font = dynamic_cast<CXPLFont*>(resources_->AddBaseUnit(XEK_UNIT_FONT));
  auto* other = dynamic_cast<CXPLFont*>(resources_->AddBaseUnit(XEK_UNIT_FONT));
  ASSERT_NE(nullptr, font);
  ASSERT_NE(nullptr, other);
  auto textRef = [&](CXPLFont* f) -> std::pair<IXEKGraphicRef*, CXPLText*> {
    auto* text = dynamic_cast<CXPLText*>(resources_->AddGraphicUnit(XEK_UNIT_TEXT));
    auto* textEditor = EditorOf<CXPLTextEditor>(text);
    EXPECT_NE(nullptr, textEditor);
    if (!textEditor) return {nullptr, nullptr};
    EXPECT_EQ(0, textEditor->SetFont(f));
    textEditor->SetFontSize(10);
    XEK_TEXTCODE code;
    code.x = 5;
    code.y = 10;
    code.text = L"banana";
    EXPECT_EQ(0, textEditor->AddTextCode(code));
    IXEKGraphicRef* ref = nullptr;
    EXPECT_EQ(0, editor_->AddBodyGraphicRef(ref));
    EXPECT_EQ(0, EditorOf<CXPLGraphicRefEditor>(ref)->SetGraphicUnit(text));
    return {ref, text};
  };
  auto grouped = textRef(font);
  auto loose = textRef(font);
  auto foreign = textRef(other);
  ASSERT_NE(nullptr, grouped.first);
  ASSERT_NE(nullptr, editor_->ComposeCGU(&grouped.first, 1));
  EXPECT_EQ(0, editor_->ReplaceCharCode(font, L'a', L'o'));
  EXPECT_EQ(L"bonono", grouped.second->GetTextCodeByIndex(0)->text);
  EXPECT_EQ(L"bonono", loose.second->GetTextCodeByIndex(0)->text);
  EXPECT_EQ(L"banana", foreign.second->GetTextCodeByIndex(0)->text);
  EXPECT_EQ(0, editor_->ReplaceCharCode(font->GetID(), L'n', L'n'));
  EXPECT_EQ(DKR_INVALIDARG, editor_->ReplaceCharCode(static_cast<CXPLFont*>(nullptr), 1, 2));
}

// The unit's XML by version and subset: refusals after the attributes, the alpha mask's size
// as a default before 1.2, what subset A leaves out.
TEST_F(CompositeEditorTest, WritesTheUnitByVersionAndSubset) {
  struct Case {
    const char* name;
    std::function<void(CXPLCompositeGraphicUnit&)> change;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    long rc;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  auto alpha = [](unsigned width, unsigned bits) {
    return [=](CXPLCompositeGraphicUnit& u) {
      u.m_dWidth = 99.2;
      u.m_pMask.reset(new __XPL_CGUMASK());
      u.m_pMask->m_pAlphaArray.reset(new __XPL_ALPHAARRAY());
      u.m_pMask->m_pAlphaArray->m_nWidth = width;
      u.m_pMask->m_pAlphaArray->m_nHeight = 50;
      u.m_pMask->m_pAlphaArray->m_nBitsPerChannel = bits;
      u.m_pMask->m_pAlphaArray->m_file = L"/Doc_0/Res/alpha.bin";
    };
  };
  const std::vector<Case> cases = {
      {"no width", [](CXPLCompositeGraphicUnit& u) { u.m_dWidth = 0; }, 16, 0x102,
       XPLR_CGED_NOSIZE, {" ID=\""}, {"Width", "<Content"}},
      {"alpha width as the unit's is a default at 1.1", alpha(100, 8), 16, 0x101, 0,
       {"<Mask><AlphaArray BitsPerChannel=\"8\" Data=\"alpha.bin\"/></Mask><Content>"}, {}},
      {"alpha width always at 1.2", alpha(100, 8), 16, 0x102, 0,
       {"<AlphaArray Width=\"100\" Height=\"50\" BitsPerChannel=\"8\""}, {}},
      {"twelve bits per channel", alpha(100, 12), 16, 0x102, XPLR_CGED_BADMASK, {"<AlphaArray"},
       {"<Content"}},
      {"function and image mask", [](CXPLCompositeGraphicUnit& u) {
         u.m_nFunction = 40;
         u.m_pMask.reset(new __XPL_CGUMASK());
         u.m_pMask->m_nImage = 41;
       }, 16, 0x102, 0, {"<Function>40</Function><Mask><Image>41</Image></Mask><Content>"}, {}},
      {"subset A has neither", [](CXPLCompositeGraphicUnit& u) {
         u.m_nFunction = 40;
         u.m_pMask.reset(new __XPL_CGUMASK());
         u.m_pMask->m_nImage = 41;
       }, 1, 0x102, 0, {"<Content>"}, {"<Function", "<Mask"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXPLCompositeGraphicUnit* unit = NewComposite();
    ASSERT_NE(nullptr, unit);
    auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
    ASSERT_EQ(0, editor->InitEmptyCGU());
    editor->SetWidth(100);
    editor->SetHeight(50);
    c.change(*unit);
    long rc = -1;
    const std::string xml = edit_test::ElementXML(
        L"CompositeGraphicUnit",
        [&](IEosXMLSAXWriter* w) { return editor->Write(w, c.subset, c.version); }, &rc,
        L"/Doc_0/Res/Res_1.xml");
    EXPECT_EQ(c.rc, rc) << xml;
    for (const std::string& part : c.present)
      EXPECT_NE(std::string::npos, xml.find(part)) << part << " in " << xml;
    for (const std::string& part : c.absent)
      EXPECT_EQ(std::string::npos, xml.find(part)) << part << " in " << xml;
  }
}

// The page's resource part writes its paths and groups through their editors: element form at
// 1.0, text from 1.1 on.
TEST_F(CompositeEditorTest, ResourcePartWritesPathsAndGroups) {
  IXEKGraphicRef* ref = RectRef({10, 20, 40, 50});
  ASSERT_NE(nullptr, editor_->ComposeCGU(&ref, 1));
  CXPLResourceCollection* list = editor_->CreatResourceCollection();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1u, list->GetResourceCount());
  auto* part = EditorOf<CXPLSingleResourceFullEditor>(list->GetResourceByIndex(0));
  ASSERT_NE(nullptr, part);
  struct Case {
    const char* name;
    KTVF_VERSION version;
    std::vector<std::string> present;  // in this order
  };
  const Case cases[] = {
      {"1.0", 0x100,
       {"<Paths><Path ", " Fill=\"true\"><Start>10 20</Start><Line>40 20</Line>",
        "<Close>true</Close></Path></Paths>", "<CompositeGraphicUnit ",
        " Width=\"30\" Height=\"30\"><Content><Layer"}},
      {"1.2", 0x102,
       {"<Path ", "<AbbreviatedData>R 10 20 30 30</AbbreviatedData>", "<CompositeGraphicUnit "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* stream = new CEosDynamicMemoryStream();
    const long rc = part->SaveToXML(stream, 16, c.version);
    const std::string xml = edit_test::StreamText(stream);
    stream->Destroy();
    ASSERT_EQ(0, rc) << xml;
    size_t at = 0;
    for (const std::string& piece : c.present) {
      const size_t found = xml.find(piece, at);
      EXPECT_NE(std::string::npos, found) << piece << " in " << xml;
      if (found != std::string::npos) at = found;
    }
  }
}

// A group made through the resource editor is ready as an empty group: sized, it writes its
// (empty) content and takes references without further preparation.
TEST_F(CompositeEditorTest, ANewGroupIsMadeEmptyAndWrites) {
  CXPLCompositeGraphicUnit* unit = NewComposite();
  ASSERT_NE(nullptr, unit);
  EXPECT_NE(nullptr, unit->GetContent());
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  editor->SetWidth(100);
  editor->SetHeight(50);
  long rc = -1;
  const std::string xml = edit_test::ElementXML(
      L"CompositeGraphicUnit", [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, 0x102); },
      &rc, L"/Doc_0/Res/Res_1.xml");
  EXPECT_EQ(0, rc) << xml;
  EXPECT_NE(std::string::npos, xml.find("<Content>")) << xml;
}

TEST_F(CompositeEditorTest, CompactBoundsWithoutReferencesChangesNothing) {
  CXPLCompositeGraphicUnit* unit = NewComposite();
  ASSERT_NE(nullptr, unit);
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  ASSERT_EQ(0, editor->InitEmptyCGU());
  editor->SetWidth(5);
  const __DK_POS origin = editor->CompactBounds();
  EXPECT_EQ(0, origin.x);
  EXPECT_EQ(0, origin.y);
  EXPECT_EQ(5, unit->GetWidth());
}

// A thumbnail lands under the unit's own folder; replacing it removes the old file at the next
// flush only when nothing else names it and it lies in that folder.
TEST_F(CompositeEditorTest, ThumbnailStoredAndReplacedSafely) {
  CXPLCompositeGraphicUnit* unit = NewComposite();
  ASSERT_NE(nullptr, unit);
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  std::string bytes = "\x89PNG first";
  __DKFILEINFO info;
  wcscpy(info.name, L"png");
  info.data = reinterpret_cast<unsigned char*>(&bytes[0]);
  info.length = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(0, editor->SetThumbnail(info));
  const CUnicodeString first = unit->m_pThumbnail->GetLocation();
  const std::wstring id = std::to_wstring(unit->GetID());
  const std::wstring tail = L"CGU_" + id + L"/Image_" + id + L"_Thumbnail.png";
  const std::wstring loc = first.GetBuffer();
  ASSERT_GE(loc.size(), tail.size());
  EXPECT_EQ(tail, loc.substr(loc.size() - tail.size()));
  ASSERT_EQ(0, editor->FlushData(16, 0x102, nullptr));
  EXPECT_EQ(bytes, Entry(first));

  struct Case {
    const char* name;
    std::wstring old;  // the location the file had before the new picture
    bool nameBySubstitution;
    bool removed;
  };
  const std::wstring folder = loc.substr(0, loc.size() - (tail.size() - tail.find(L'/') - 1));
  const Case cases[] = {
      {"the same location, rewritten in place", loc, false, false},
      {"a picture of another format", folder + L"Old.jpg", false, true},
      {"outside the unit's folder", L"/Doc_0/Shared.png", false, false},
      {"through a parent step", folder + L"../Shared.png", false, false},
      {"still named by the substitution", folder + L"Old.jpg", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CUnicodeString old(c.old.c_str());
    if (c.old.find(L"..") == std::wstring::npos) Put(old, "old");
    const bool stored = Entry(old) != "<none>";
    if (c.removed) { ASSERT_TRUE(stored); }
    *unit->m_pThumbnail = c.old.c_str();
    if (c.nameBySubstitution) {
      unit->m_pSubstitution.reset(new CXPLContainerFile());
      *unit->m_pSubstitution = c.old.c_str();
    }
    bytes = std::string("next picture for ") + c.name;
    info.data = reinterpret_cast<unsigned char*>(&bytes[0]);
    info.length = static_cast<int32_t>(bytes.size());
    ASSERT_EQ(0, editor->SetThumbnail(info));
    EXPECT_EQ(c.removed ? 1u : 0u, editor->StaleLocs().size());
    ASSERT_EQ(0, editor->FlushData(16, 0x102, nullptr));
    EXPECT_EQ(bytes, Entry(unit->m_pThumbnail->GetLocation()));
    EXPECT_EQ(c.removed ? false : stored, Entry(old) != "<none>");
    unit->m_pSubstitution.reset();
  }
}

// A picture that cannot be stored fails the flush (and so the save) with the file's own code.
TEST_F(CompositeEditorTest, FailedThumbnailFailsTheFlush) {
  CXPLCompositeGraphicUnit* unit = NewComposite();
  ASSERT_NE(nullptr, unit);
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  std::string bytes = "picture";
  __DKFILEINFO info;
  wcscpy(info.name, L"png");
  info.data = reinterpret_cast<unsigned char*>(&bytes[0]);
  info.length = static_cast<int32_t>(bytes.size());
  ASSERT_EQ(0, editor->SetThumbnail(info));
  // The picture now comes from a local file that is gone by the save.
  const std::string gone = work_ / "gone.png";
  ASSERT_EQ(0, EditorOf<CXPLContainerFileEditor>(unit->m_pThumbnail.get())
                   ->SetData(CUnicodeString(std::wstring(gone.begin(), gone.end()).c_str())));
  EXPECT_EQ(DKR_STREAM_OPENFILEFAILED, editor->FlushData(16, 0x102, nullptr));
  __DKFILEINFO empty;
  EXPECT_EQ(XPLR_CGED_THUMBNAIL_EMPTY, editor->SetThumbnail(empty));
}

// A save as of a book whose composite was read and never edited: its resource part goes into
// the copy in the target's form (binary XML, or deflate in the archival subset), its pictures
// and mask data with it (the independent checker finds each, byte for byte), and the copy draws
// the unit as the book does, its mask applied.
TEST_F(CompositeEditorTest, SaveAsCarriesAnUneditedCompositeInTheTargetsForm) {
  CXPLCompositeGraphicUnit* unit = GroupedRect({4, 4, 24, 24});
  ASSERT_NE(nullptr, unit);
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  __DK_ARGBCOLOR green;
  green.alpha = 255;
  green.green = 200;
  ASSERT_NE(nullptr, FillFromOwnPart(unit, green));
  std::string thumbnail = "\x89PNG thumbnail", substitution = "\x89PNG substitution";
  __DKFILEINFO info;
  wcscpy(info.name, L"png");
  info.data = reinterpret_cast<unsigned char*>(&thumbnail[0]);
  info.length = static_cast<int32_t>(thumbnail.size());
  ASSERT_EQ(0, editor->SetThumbnail(info));
  info.data = reinterpret_cast<unsigned char*>(&substitution[0]);
  info.length = static_cast<int32_t>(substitution.size());
  ASSERT_EQ(0, editor->SetSubstitution(info));
  GiveAMask(unit);
  editor->OnChange();
  const long unitId = unit->GetID();
  const unsigned pageNumber = doc_->GetPageCount();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  const std::string source = path_;

  auto find = [&]() -> CXPLCompositeGraphicUnit* {
    if (!doc_->GetPage(pageNumber)) return nullptr;
    CXPLResourceCollection* read = doc_->GetPageResources(pageNumber);
    return read ? dynamic_cast<CXPLCompositeGraphicUnit*>(
                      XPLLookUpBaseUnit(read, unitId, XEK_UNIT_COMPOSITEGRAPHICUNIT))
                : nullptr;
  };
  auto draw = [](CXPLCompositeGraphicUnit* drawn) {
    image_test::Canvas canvas(32);
    {
      image_test::CountingDevice device(canvas);
      drawn->Draw(&device, __DK_MATRIX(), nullptr);
    }
    return canvas;
  };
  struct Case {
    const char* name;
    KTVF_SUBSET subset;
    const char* code;  // of the unit's resource part in the copy
  };
  const Case kCases[] = {{"1.2 full", 16, "1"}, {"1.2 archival", 1, "2"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    path_ = source;
    ASSERT_NE(nullptr, Reopen());
    CXPLCompositeGraphicUnit* stored = find();
    ASSERT_NE(nullptr, stored);
    std::vector<CUnicodeString> locs;
    stored->GetReferendedLocs(locs);
    ASSERT_EQ(4u, locs.size());  // its resource part, the two pictures, the mask's data
    const image_test::Canvas drawn = draw(stored);
    ASSERT_EQ(0xFF00C800u, drawn.At(6, 10));
    ASSERT_NE(drawn.At(6, 10), drawn.At(18, 10));
    std::vector<std::string> bytes;
    for (const CUnicodeString& loc : locs) bytes.push_back(Entry(loc));
    const std::string target = work_ / (std::string("saved_as_") + c.code + ".ktvf");
    ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), 0x102, c.subset));

    int status = -1;
    const std::string verify = edit_test::PkgCheck("verify --strict '" + target + "'", &status);
    EXPECT_EQ(0, status) << verify;
    const std::string listing = edit_test::PkgCheck("ls '" + target + "'");
    for (size_t k = 0; k < locs.size(); ++k) {
      const std::string path(locs[k].GetBuffer(), locs[k].GetBuffer() + locs[k].Length());
      SCOPED_TRACE(path);
      const size_t line = listing.find(path + "\t");
      ASSERT_NE(std::string::npos, line) << listing;
      if (k == 0) {
        const size_t codes = listing.find("codes=", line);
        EXPECT_EQ(c.code, listing.substr(codes + 6, listing.find('\t', codes) - codes - 6));
        EXPECT_NE(std::string::npos,
                  edit_test::PartText(target, path, work_.path()).find("<DrawParam "));
      } else {
        EXPECT_EQ(bytes[k], edit_test::PartText(target, path, work_.path()));
      }
    }
    path_ = target;
    ASSERT_NE(nullptr, Reopen());
    CXPLCompositeGraphicUnit* copy = find();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(drawn.pixels, draw(copy).pixels);
  }
}

// Pictures and mask data replaced through their editors are what every read gives at once,
// before the save writes them, and the same after it, read back from the saved book.
TEST_F(CompositeEditorTest, ReplacedPicturesReadBeforeAndAfterTheSave) {
  CXPLCompositeGraphicUnit* unit = GroupedRect({4, 4, 24, 24});
  ASSERT_NE(nullptr, unit);
  __DK_ARGBCOLOR green;
  green.alpha = 255;
  green.green = 200;
  ASSERT_NE(nullptr, FillFromOwnPart(unit, green));
  auto* editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);
  auto info = [](std::string& bytes) {
    __DKFILEINFO made;
    wcscpy(made.name, L"png");
    made.data = reinterpret_cast<unsigned char*>(&bytes[0]);
    made.length = static_cast<int32_t>(bytes.size());
    return made;
  };
  std::string thumbnail = "old thumbnail", substitution = "old substitution";
  ASSERT_EQ(0, editor->SetThumbnail(info(thumbnail)));
  ASSERT_EQ(0, editor->SetSubstitution(info(substitution)));
  GiveAMask(unit);
  editor->OnChange();
  const long unitId = unit->GetID();
  const unsigned pageNumber = doc_->GetPageCount();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  // A page read from the package is edited through its editor, which the save then writes.
  IXEKPage* page = doc_->GetPage(pageNumber);
  ASSERT_NE(nullptr, page);
  CXPLPage::BindToDocument(doc_, pageNumber, CXPLPage::FromInterface(page));
  ASSERT_NE(nullptr, EditorOf<CXPLPageEditor>(page));
  auto find = [&]() -> CXPLCompositeGraphicUnit* {
    CXPLResourceCollection* read = doc_->GetPageResources(pageNumber);
    return read ? dynamic_cast<CXPLCompositeGraphicUnit*>(
                      XPLLookUpBaseUnit(read, unitId, XEK_UNIT_COMPOSITEGRAPHICUNIT))
                : nullptr;
  };
  unit = find();
  ASSERT_NE(nullptr, unit);
  editor = EditorOf<CXPLCompositeGraphicUnitEditor>(unit);
  ASSERT_NE(nullptr, editor);

  // Every picture replaced, nothing saved yet.
  thumbnail = "new thumbnail";
  substitution = "new substitution";
  ASSERT_EQ(0, editor->SetThumbnail(info(thumbnail)));
  ASSERT_EQ(0, editor->SetSubstitution(info(substitution)));
  std::string alpha("\x00\xff\x00\xff", 4);  // now the right column shown
  CXPLContainerFile& alphaFile = unit->m_pMask->m_pAlphaArray->m_file;
  ASSERT_EQ(0, EditorOf<CXPLContainerFileEditor>(&alphaFile)->SetData(info(alpha)));
  editor->OnChange();

  auto read = [](long (CXPLCompositeGraphicUnit::*get)(__DKFILEINFO&) const,
                 CXPLCompositeGraphicUnit* from) {
    __DKFILEINFO got;
    if ((from->*get)(got) != 0) return std::string("<unread>");
    std::string out(reinterpret_cast<char*>(got.data), got.length);
    delete[] got.data;
    return out;
  };
  auto masked = [](CXPLCompositeGraphicUnit* drawn) {
    image_test::Canvas canvas(32);
    {
      image_test::CountingDevice device(canvas);
      drawn->Draw(&device, __DK_MATRIX(), nullptr);
    }
    // Which column shows the fill: "left", "right" or something else.
    const bool left = canvas.At(6, 10) == 0xFF00C800u, right = canvas.At(18, 10) == 0xFF00C800u;
    return std::string(left && !right ? "left" : right && !left ? "right" : "other");
  };
  struct Case {
    const char* name;
    std::function<std::string(CXPLCompositeGraphicUnit*)> read;
    std::string expect;
  };
  const Case kCases[] = {
      {"thumbnail",
       [&](CXPLCompositeGraphicUnit* u) {
         return read(&CXPLCompositeGraphicUnit::GetThumbnailData, u);
       },
       thumbnail},
      {"substitution",
       [&](CXPLCompositeGraphicUnit* u) {
         return read(&CXPLCompositeGraphicUnit::GetSubstitutionData, u);
       },
       substitution},
      {"mask data", masked, "right"},
  };
  for (const char* when : {"before the save", "after the save"}) {
    SCOPED_TRACE(when);
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(c.expect, c.read(unit));
    }
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    ASSERT_NE(nullptr, Reopen());
    ASSERT_NE(nullptr, doc_->GetPage(pageNumber));
    unit = find();
    ASSERT_NE(nullptr, unit);
  }
}

}  // namespace
