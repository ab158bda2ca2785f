// The graphic reference and clip editors: the "PageObject" element (the identity test of its
// matrix, clips, the gate by unit kind), clones and moves, and pages holding references:
// written through the page editor, read back through the part tree and written again alike.
#include "engine/editing/CXPLGraphicRefEditor.h"

#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

using edit_test::ElementXML;
using edit_test::StreamText;

namespace {

// A graphic unit of any kind, for the gate by kind.
class KindUnit : public CXPLGraphicUnit {
 public:
  // The id is given by the test, and 0 is allowed: that makes a unit which has no number to be
  // referred to by.
  explicit KindUnit(XEK_UNIT_TYPE kind, long id) : m_kind(kind) { SetID(id); }
  XEK_UNIT_TYPE GetUnitType() const override { return m_kind; }

 private:
  XEK_UNIT_TYPE m_kind;
};

// The editors of clips and references made by their objects, as after the engine's start.
class EditorsInstalled : public testing::Test {
 protected:
  // Clips and clones are asked for their own editors through GetEditorObj, and the casts to the
  // concrete classes rely on these makers.
  void SetUp() override { XPLEditingInstall(); }
  void TearDown() override { XPLEditingUninstall(); }
};

// Puts a second editor over the same reference. What a test set through its own editor is still
// written, because the state lies in the reference and not in the editor.
std::string RefXML(CXPLGraphicRef& ref, KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
  CXPLGraphicRefEditor editor(&ref);
  return ElementXML(
      L"PageObject", [&](IEosXMLSAXWriter* w) { return editor.Write(w, subset, version); }, rc,
      L"/Doc_0/Page_1/Content.xml");
}

TEST_F(EditorsInstalled, MatrixWrittenOnlyOffTheIdentity) {
  struct Row {
    const char* name;
    __DK_MATRIX m;
    bool written;
  };
  // A default matrix is the identity, and each of these has one coefficient moved away from it.
  __DK_MATRIX nearE, offE, offA, offB;
  nearE.e = 0.00005f;
  offE.e = 0.0002f;
  offA.a = 1.0002f;
  offB.b = -0.0002f;
  // The identity test has a tolerance: 0.00005 off still counts as identity and 0.0002 does not.
  // It looks at the size of the difference, so -0.0002 is written too, and it covers scale and
  // skew as well as the shift.
  const Row rows[] = {
      {"identity", __DK_MATRIX(), false}, {"e off by 0.00005", nearE, false},
      {"e off by 0.0002", offE, true},    {"a off by 0.0002", offA, true},
      {"b off by -0.0002", offB, true},
  };
  KindUnit path(XEK_UNIT_PATH, 40);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLGraphicRef ref;
    ref.SetID(9);
    CXPLGraphicRefEditor editor(&ref);
    // A unit with an id is needed even though the matrix is what is being tested, since a
    // reference without one fails to write.
    editor.SetGraphicUnit(&path);
    editor.SetCTM(row.m);
    long rc = -1;
    const std::string xml = RefXML(ref, 16, 0x102, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(row.written, xml.find("CTM=") != std::string::npos) << xml;
  }
}

TEST_F(EditorsInstalled, AttributesAndClips) {
  KindUnit path(XEK_UNIT_PATH, 40);
  KindUnit clipPath(XEK_UNIT_PATH, 41);
  CXPLDrawParam dp;
  dp.SetID(3);
  CXPLGraphicRef ref;
  ref.SetID(9);
  CXPLGraphicRefEditor editor(&ref);
  editor.SetGraphicUnit(&path);
  editor.SetDrawParam(&dp);
  editor.SetAnchorName(L"fig1");
  CXPLClip* clip = editor.AddClip();
  ASSERT_NE(nullptr, clip);
  auto* clipEditor = dynamic_cast<CXPLClipEditor*>(clip->GetEditorObj());
  ASSERT_NE(nullptr, clipEditor);
  // An area is checked against the kind of its unit: a path is refused as a text area and accepted
  // as a path area on the next line.
  EXPECT_EQ(DKR_INVALIDARG, clipEditor->AddTextArea(&clipPath, __DK_MATRIX(), nullptr));
  ASSERT_EQ(0, clipEditor->AddPathArea(&clipPath, __DK_MATRIX(), &dp));
  __DK_MATRIX shifted;
  shifted.e = 5;
  // This area differs from the first in both optional parts: its shift of 5 gives CTM="[1 0 0 1 5
  // 0]", and the null parameter gives no DrawParam. The first, with the identity, has no CTM.
  ASSERT_EQ(0, clipEditor->AddPathArea(&clipPath, shifted, nullptr));
  long rc = -1;
  EXPECT_EQ(
      "<PageObject ID=\"9\" BaseRef=\"40\" DrawParam=\"3\" AnchorName=\"fig1\"><Clips>"
      "<Area DrawParam=\"3\" PageObject=\"41\"/><Area CTM=\"[1 0 0 1 5 0]\" PageObject=\"41\"/>"
      "</Clips></PageObject>",
      RefXML(ref, 16, 0x102, &rc));
  EXPECT_EQ(0, rc);
  // Subset A has no anchors; 1.0 has no ids and no area matrices, and needs the boundary.
  std::string xml = RefXML(ref, 1, 0x102, &rc);
  EXPECT_EQ(std::string::npos, xml.find("AnchorName")) << xml;
  xml = RefXML(ref, 16, 0x100, &rc);
  EXPECT_EQ(0, rc);
  // BaseRef comes straight after the element name, which shows that the ID attribute is gone and
  // not just moved.
  EXPECT_EQ(0u, xml.find("<PageObject BaseRef=\"40\" Boundary=")) << xml;
  // The second area still holds its shift of 5. At 1.0 it is dropped from the text without an
  // error.
  EXPECT_EQ(std::string::npos, xml.find("CTM")) << xml;

  ASSERT_EQ(0, clipEditor->RemoveAreaByIndex(1));
  // Two areas became one, so index 1 is now past the end and is refused.
  EXPECT_EQ(DKR_INVALIDARG, clipEditor->RemoveAreaByIndex(1));
  clipEditor->ClearAreas();
  xml = RefXML(ref, 16, 0x102, &rc);
  // A clip with no areas makes the whole reference fail; it is not skipped in silence. Whoever
  // clears the areas has to refill the clip or remove it before saving.
  EXPECT_EQ(XPLR_CLED_WRITE_EMPTY, rc) << xml;
  EXPECT_EQ(DKR_INVALIDARG, editor.RemoveClipByIndex(1));
  // The reference gives up the clip here, so clip and clipEditor are not used past this point.
  // Without the empty clip the write below succeeds again.
  EXPECT_EQ(0, editor.RemoveClipByIndex(0));
  RefXML(ref, 16, 0x102, &rc);
  EXPECT_EQ(0, rc);
}

TEST_F(EditorsInstalled, WithoutUnitCannotBeWritten) {
  CXPLGraphicRef ref;
  ref.SetID(9);
  CXPLGraphicRefEditor editor(&ref);
  // The gate judges the unit's kind and lets a reference without a unit through. The gap is found
  // by the write itself, so a true answer here does not promise that the write will succeed.
  EXPECT_TRUE(editor.IsValidToWrite(16, 0x102));
  long rc = -1;
  RefXML(ref, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_GRED_WRITE_NOUNIT, rc);
  // An id of 0 gives BaseRef nothing to name, so it fails with the same code as no unit at all.
  KindUnit unnumbered(XEK_UNIT_PATH, 0);
  editor.SetGraphicUnit(&unnumbered);
  RefXML(ref, 16, 0x102, &rc);
  EXPECT_EQ(XPLR_GRED_WRITE_NOUNIT, rc);
}

TEST_F(EditorsInstalled, GateByUnitKind) {
  struct Row {
    XEK_UNIT_TYPE kind;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    bool valid;
  };
  // Both limits must hold. Audio passes in subset 2 but not in 1. A control needs more than subset
  // 2 and more than 1.0: it passes with 16 at 1.1 and fails with 16 at 1.0 or with 2 at 1.2. A
  // table is already allowed in subset 2, but not at 1.0. An image passes even in subset 1 at 1.0.
  const Row rows[] = {
      {XEK_UNIT_AUDIO, 1, 0x102, false},    {XEK_UNIT_AUDIO, 2, 0x102, true},
      {XEK_UNIT_VIDEO, 1, 0x102, false},    {XEK_UNIT_CONTROL, 16, 0x101, true},
      {XEK_UNIT_CONTROL, 16, 0x100, false}, {XEK_UNIT_CONTROL, 2, 0x102, false},
      {XEK_UNIT_TABLE, 2, 0x101, true},     {XEK_UNIT_TABLE, 1, 0x102, false},
      {XEK_UNIT_TABLE, 16, 0x100, false},   {XEK_UNIT_IMAGE, 1, 0x100, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << " " << row.subset << " " << row.version);
    KindUnit unit(row.kind, 40);
    CXPLGraphicRef ref;
    // The reference gets no id and is not written, because the gate is all this test asks about.
    CXPLGraphicRefEditor editor(&ref);
    editor.SetGraphicUnit(&unit);
    EXPECT_EQ(row.valid, editor.IsValidToWrite(row.subset, row.version));
  }
}

TEST_F(EditorsInstalled, TranslateTransformAndClone) {
  KindUnit path(XEK_UNIT_PATH, 40);
  CXPLGraphicRef ref;
  ref.SetID(9);
  CXPLGraphicRefEditor editor(&ref);
  editor.SetGraphicUnit(&path);
  // The box is given by two corners, so a move has to shift all four numbers: by (2, 3) it becomes
  // 2, 3, 12, 23.
  ASSERT_EQ(0, editor.SetBoundary(__DK_BOX{0, 0, 10, 20}));
  ASSERT_EQ(0, editor.SetAnchorName(L"a"));
  auto* clipEditor = dynamic_cast<CXPLClipEditor*>(editor.AddClip()->GetEditorObj());
  ASSERT_NE(nullptr, clipEditor);
  ASSERT_EQ(0, clipEditor->AddPathArea(&path, __DK_MATRIX(), nullptr));
  // Matrix, clip areas and boundary move together. If one stayed behind, the content would be cut
  // or placed wrongly.
  ASSERT_EQ(0, editor.Translate(2, 3));
  EXPECT_EQ(2.0f, ref.m_matrix.e);
  EXPECT_EQ(3.0f, ref.m_matrix.f);
  EXPECT_EQ(2.0f, ref.m_pClips[0]->m_pAreas[0].m_matrix.e);
  ASSERT_NE(nullptr, ref.m_pBoundary);
  EXPECT_EQ(2, ref.m_pBoundary->x0);
  EXPECT_EQ(23, ref.m_pBoundary->y1);
  __DK_MATRIX twice;
  twice.a = twice.d = 2;
  // The scale is applied after what the matrix already holds, so the earlier shift is scaled as
  // well: e goes from 2 to 4. In the other order e would stay 2. The boundary's lower edge
  // follows, from 23 to 46.
  ASSERT_EQ(0, editor.Transform(twice));
  EXPECT_EQ(4.0f, ref.m_matrix.e);
  EXPECT_EQ(2.0f, ref.m_matrix.a);
  EXPECT_EQ(46, ref.m_pBoundary->y1);
  EXPECT_EQ(4.0f, ref.m_pClips[0]->m_pAreas[0].m_matrix.e);

  // The clone starts with no id and no parent, so it belongs to no page yet and cannot clash with
  // the original.
  std::unique_ptr<CXPLGraphicRef> clone = editor.Clone();
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(0, clone->GetID());
  EXPECT_EQ(nullptr, clone->GetParent());
  // The unit is shared with the original, while the clips are copied and get the clone as their
  // parent. Editing the unit would therefore show in both.
  EXPECT_EQ(&path, clone->m_pUnit);
  ASSERT_EQ(1u, clone->m_pClips.size());
  EXPECT_NE(ref.m_pClips[0].get(), clone->m_pClips[0].get());
  EXPECT_EQ(clone.get(), clone->m_pClips[0]->GetParent());
  EXPECT_STREQ(L"a", clone->m_pAnchorName->GetBuffer());
  // The copy is its own: changing it leaves the original.
  auto* cloneEditor = dynamic_cast<CXPLGraphicRefEditor*>(clone->GetEditorObj());
  ASSERT_NE(nullptr, cloneEditor);
  cloneEditor->Translate(1, 0);
  EXPECT_EQ(4.0f, ref.m_matrix.e);
  EXPECT_EQ(4.0f, ref.m_pClips[0]->m_pAreas[0].m_matrix.e);
}

// Gives each test a new file with one document and one page, so that references sit in a real page
// block and are saved through the page editor.
class GraphicRefPageTest : public edit_test::EditingTest {
 protected:
  void SetUp() override {
    // The base fixture goes first, because NewFile and the editor helpers belong to it. A failed
    // ASSERT in SetUp keeps the test body from running on null pointers.
    EditingTest::SetUp();
    CXPLKTVFFile* file = NewFile();
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, doc));
    doc_ = static_cast<CXPLDocument*>(doc);
    IXEKPage* out = nullptr;
    ASSERT_EQ(0, DocEditor(doc_)->InsertPage(1, nullptr, out));
    page_ = dynamic_cast<CXPLPage*>(out);
    ASSERT_NE(nullptr, page_);
  }

  // Relies on a page having a layer with at least one block, as a newly inserted page here does;
  // front() on an empty list would be undefined.
  CXPLPageBlockEditor* FirstBlockEditor(CXPLPage* page) {
    CXPLPageBlock* block = page->m_pContent->m_pLayers.front()->m_pBlocks.front().get();
    return dynamic_cast<CXPLPageBlockEditor*>(block->GetEditorObj());
  }

  // The result is -1 when the page has no page editor, which sets that case apart from a code
  // given by the writer.
  std::string PageXML(CXPLPage* page, KTVF_VERSION version, long* rc) {
    auto* stream = new CEosDynamicMemoryStream();
    auto* editor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
    *rc = editor ? editor->SaveToXML(stream, 16, version) : -1;
    // The text is copied out before the stream is destroyed, since the stream owns the buffer it
    // was written to.
    std::string out = StreamText(stream);
    stream->Destroy();
    return out;
  }

  // Plain pointers to objects made through the file's editors; the fixture itself deletes neither.
  CXPLDocument* doc_ = nullptr;
  CXPLPage* page_ = nullptr;
};

// The reference's editor is the one the page block writes through: a reference nobody filled
// fails the page with the reference's own code.
TEST_F(GraphicRefPageTest, ReferenceWithoutUnitFailsThePage) {
  IXEKGraphicRef* made = nullptr;
  ASSERT_EQ(0, FirstBlockEditor(page_)->AddGraphicRef(made));
  CXPLGraphicRef* ref = CXPLGraphicRef::FromInterface(made);
  // Checked first, so that the error below is known to come from this editor and not from a
  // missing one.
  ASSERT_NE(nullptr, dynamic_cast<CXPLGraphicRefEditor*>(ref->GetEditorObj()));
  long rc = -1;
  PageXML(page_, 0x102, &rc);
  EXPECT_EQ(XPLR_GRED_WRITE_NOUNIT, rc);
}

// A page of references written, read back through the page tree and written again gives the
// same text.
TEST_F(GraphicRefPageTest, PageWithReferencesReadsBackAndWritesAlike) {
  KindUnit path(XEK_UNIT_PATH, 40);
  KindUnit clipPath(XEK_UNIT_PATH, 41);
  CXPLDrawParam dp;
  dp.SetID(3);
  CXPLPageBlockEditor* block = FirstBlockEditor(page_);
  // The scales are 0.5, 1.5 and 2.5 and the shifts 0, 12.25 and 24.5, all exact in binary, so
  // rounding cannot make the two texts differ. None of the matrices is the identity, so each one
  // is written.
  for (int i = 0; i < 3; ++i) {
    IXEKGraphicRef* made = nullptr;
    ASSERT_EQ(0, block->AddGraphicRef(made));
    CXPLGraphicRef* ref = CXPLGraphicRef::FromInterface(made);
    auto* editor = dynamic_cast<CXPLGraphicRefEditor*>(ref->GetEditorObj());
    ASSERT_NE(nullptr, editor);
    editor->SetGraphicUnit(&path);
    __DK_MATRIX m;
    m.a = m.d = 0.5f + i;
    m.e = 12.25f * i;
    m.f = -3.5f;
    editor->SetCTM(m);
    // The middle reference alone gets the optional parts, so the round trip covers references with
    // and without them side by side.
    if (i == 1) {
      editor->SetDrawParam(&dp);
      editor->SetAnchorName(L"middle");
      auto* clip = dynamic_cast<CXPLClipEditor*>(editor->AddClip()->GetEditorObj());
      ASSERT_NE(nullptr, clip);
      __DK_MATRIX cm;
      cm.e = 7.125f;
      ASSERT_EQ(0, clip->AddPathArea(&clipPath, cm, &dp));
    }
  }
  for (KTVF_VERSION version : {0x101u, 0x102u}) {
    SCOPED_TRACE(version);
    long rc = -1;
    const std::string first = PageXML(page_, version, &rc);
    ASSERT_EQ(0, rc) << first;
    // Counts opening tags. A clip area also has PageObject as an attribute, but without the
    // bracket in front, so it does not raise the count above 3.
    ASSERT_EQ(3u, [&] {
      size_t n = 0;
      for (size_t at = first.find("<PageObject"); at != std::string::npos;
           at = first.find("<PageObject", at + 1))
        ++n;
      return n;
    }()) << first;

    // The trees are picked by the version just written, so the text is read by the rules it was
    // made under.
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(version, KTVF_SUBSET_FULL);
    ASSERT_NE(nullptr, trees);
    // A new page for each version, standing outside any document, so nothing from the page that
    // was written can help the reading along.
    CXPLPage read;
    SchemaParse p(trees->GetPageParserTree(), &read, first);
    ASSERT_TRUE(p.codes.empty()) << p.Dump() << first;
    ASSERT_NE(nullptr, read.m_pContent);
    // The page's resources would bind the units; here the test does.
    CXPLPageBlock* readBlock = read.m_pContent->m_pLayers.front()->m_pBlocks.front().get();
    ASSERT_NE(nullptr, readBlock->m_pUnits);
    for (CXPLBaseUnit* unit : *readBlock->m_pUnits) {
      auto* ref = dynamic_cast<CXPLGraphicRef*>(unit);
      ASSERT_NE(nullptr, ref);
      // Reading gives a reference the number 40 and no unit. The writer needs the unit itself, so
      // without the binding below the second write would fail with XPLR_GRED_WRITE_NOUNIT.
      EXPECT_EQ(40, ref->m_nRefID);
      ref->m_pUnit = &path;
      for (auto& clip : ref->m_pClips)
        for (auto& area : clip->m_pAreas) area.m_pUnit = &clipPath;
    }
    const std::string second = PageXML(&read, version, &rc);
    EXPECT_EQ(0, rc);
    // Comparing whole texts covers ids, matrices, anchor and clip at once: whatever the reader
    // dropped or changed would show here.
    EXPECT_EQ(first, second);
  }
}

// A clone has no id until it is moved into a document, which hands it the next one.
TEST_F(GraphicRefPageTest, CloneGetsAFreshIdWhenMovedIntoAPage) {
  KindUnit path(XEK_UNIT_PATH, 40);
  IXEKGraphicRef* made = nullptr;
  ASSERT_EQ(0, FirstBlockEditor(page_)->AddGraphicRef(made));
  CXPLGraphicRef* ref = CXPLGraphicRef::FromInterface(made);
  auto* editor = dynamic_cast<CXPLGraphicRefEditor*>(ref->GetEditorObj());
  ASSERT_NE(nullptr, editor);
  editor->SetGraphicUnit(&path);
  std::unique_ptr<CXPLGraphicRef> clone = editor->Clone();
  ASSERT_NE(nullptr, clone);
  EXPECT_EQ(0, clone->GetID());
  __XPLPAGEMOVEPARAM param;
  // The context of the receiving page is what links the clone to the document that numbers it.
  param.m_pTargetContext = page_->GetParserContext();
  __XPLPAGEMOVEVAR var;
  auto* cloneEditor = dynamic_cast<CXPLGraphicRefEditor*>(clone->GetEditorObj());
  ASSERT_NE(nullptr, cloneEditor);
  // This one step gives the clone its id and its context. It has to differ from the original's id,
  // as both would be in the same document.
  ASSERT_EQ(0, cloneEditor->DoChangeForMove(param, var));
  EXPECT_NE(0, clone->GetID());
  EXPECT_NE(ref->GetID(), clone->GetID());
  EXPECT_EQ(param.m_pTargetContext, clone->GetParserContext());
}

// A reference taken out of its page for a move takes its unit out of the page's resources,
// alive for the page that receives it.
TEST_F(GraphicRefPageTest, EraseTakesTheUnitOutOfThePage) {
  auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page_->GetEditorObj());
  ASSERT_NE(nullptr, pageEditor);
  CXPLResourceCollection* list = pageEditor->CreatResourceCollection();
  ASSERT_NE(nullptr, list);
  auto* resources = dynamic_cast<CXPLResourceEditor*>(list->GetEditorObj());
  ASSERT_NE(nullptr, resources);
  // Unlike the stack units of the other tests, this one is made by the page's own resources, so
  // there is a list it can be taken out of.
  auto* path = dynamic_cast<CXPLGraphicUnit*>(resources->AddGraphicUnit(XEK_UNIT_PATH));
  ASSERT_NE(nullptr, path);
  // Noted down before the erase, for the lookup and for the check that the unit keeps its number.
  const long pathID = path->GetID();
  IXEKGraphicRef* made = nullptr;
  ASSERT_EQ(0, FirstBlockEditor(page_)->AddGraphicRef(made));
  CXPLGraphicRef* ref = CXPLGraphicRef::FromInterface(made);
  dynamic_cast<CXPLGraphicRefEditor*>(ref->GetEditorObj())->SetGraphicUnit(path);

  // An id that no reference has is reported and changes nothing: the real erase on the next line
  // still finds its reference.
  EXPECT_EQ(XPLR_PED_NOREF, pageEditor->EraseGraphicRef(ref->GetID() + 100, false));
  ASSERT_EQ(0, pageEditor->EraseGraphicRef(ref->GetID(), false));
  // After the erase the page has let go of both objects, and the test takes them over so that they
  // are freed. Wrapping them any earlier would give each of them two owners.
  std::unique_ptr<CXPLGraphicRef> taken(ref);
  std::unique_ptr<CXPLGraphicUnit> unit(path);
  EXPECT_EQ(nullptr, XPLLocalLookUpBaseUnit(list, pathID, XEK_UNIT_PATH));
  CXPLPageBlock* block = page_->m_pContent->m_pLayers.front()->m_pBlocks.front().get();
  // A block without units may have no list or an empty one, and both count as erased.
  EXPECT_TRUE(!block->m_pUnits || block->m_pUnits->empty());
  // The unit keeps its kind and id for the page that receives it.
  EXPECT_EQ(pathID, unit->GetID());
}

}  // namespace
