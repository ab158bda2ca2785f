// The time line editor: its animation list and element, the dirty flag every edit below it
// sets and the rebuild that follows, the hand-over of animations on a page copy, and a page's
// time line saved, read back through the document's parser, written again byte for byte and
// playing the same values.
#include "engine/editing/CXPLTimeLineEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/model/base/CXPLIDBase.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/editing/reader_books_testutil.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using edit_test::EditingTest;
using edit_test::ElementXML;

namespace {

DK_CLOCKTIME TlMs(double ms) {
  DK_CLOCKTIME t;
  t.time = ms;
  return t;
}

template <typename E>
E* TlEd(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

// An animation of the sequence with one target and one set operation: writable as it is.
CXPLAnimation* Writable(CXPLTimeLineEditor* line, unsigned index, long target) {
  CXPLAnimation* animation = line->InsertAnimation(index);
  auto* editor = TlEd<CXPLAnimationEditor>(animation);
  if (!editor) return nullptr;
  editor->SetRefIDList(&target, 1);
  editor->SetTrigger(2);
  auto* set = TlEd<CXPLSetAnimationOpEditor>(editor->AddSetAnimation());
  set->SetTo(L"true");
  set->SetAttrName(40);
  return animation;
}

std::string LineXML(CXPLTimeLine* line, KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
  auto* editor = TlEd<CXPLTimeLineEditor>(line);
  return ElementXML(L"TimeLine",
                    [&](IEosXMLSAXWriter* w) { return editor->Write(w, subset, version); }, rc);
}

std::vector<long> TargetsOf(const CXPLTimeLine* line) {
  std::vector<long> ids;
  for (unsigned i = 0; i < line->GetAnimationCount(); ++i)
    ids.push_back(line->GetAnimationByIndex(i)->GetRefIDByIndex(0));
  return ids;
}

class TimeLineEditorTest : public EditingTest {
 protected:
  void SetUp() override {
    edit_test::EnsureReaderBooks();
    EditingTest::SetUp();
    IXEKDoc* scratch = nullptr;
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
  }
  // A page of the open book, bound to it.
  CXPLPage* Page(unsigned n) {
    auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(n, false));
    if (!page) return nullptr;
    CXPLPage::BindToDocument(doc_, n, page);
    // Units bound to their references, so the time line finds what it animates.
    EXPECT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
    return page;
  }
  // The first reference of the page that has an id and a unit to animate.
  static CXPLGraphicRef* AnimatableRef(CXPLPage* page) {
    if (!page->m_pContent) return nullptr;
    std::unique_ptr<CXPLGREnumerator> walk = page->m_pContent->GetGREnumerator();
    while (walk && walk->MoveNext()) {
      CXPLGraphicRef* ref = walk->Current();
      if (ref && ref->GetID() >= 1 && ref->m_pUnit) return ref;
    }
    return nullptr;
  }
  // The reference's animated offset half a second into the first segment.
  static __DK_POS OffsetAtHalfSecond(CXPLTimeLine* line, CXPLGraphicRef* ref) {
    line->Init();
    __DK_POS at;
    EXPECT_EQ(0, line->SetCurrentTime(0, TlMs(500)));
    at = ref->GetAnimOffset();
    line->Restore();
    return at;
  }
};

}  // namespace

// The animation list, the dirty flag and the element of a time line.
TEST_F(TimeLineEditorTest, ListAndElement) {
  struct Case {
    const char* name;
    unsigned existing;  // writable animations made first, targets 1, 2, ...
    std::function<long(CXPLTimeLineEditor*)> edit;
    long rc;
    std::vector<long> targets;  // afterwards; 0 for a new animation
    long writeRc;
  };
  const Case kCases[] = {
      {"insert past the end appends", 2,
       [](CXPLTimeLineEditor* e) { return e->InsertAnimation(7) ? 0L : 1L; }, 0, {1, 2, 0},
       XPLR_ANED_NOTARGETS},
      {"insert at the front", 2,
       [](CXPLTimeLineEditor* e) { return e->InsertAnimation(0) ? 0L : 1L; }, 0, {0, 1, 2},
       XPLR_ANED_NOTARGETS},
      {"add", 1, [](CXPLTimeLineEditor* e) { return Writable(e, 9, 7) ? 0L : 1L; }, 0, {1, 7}, 0},
      {"remove the first", 3, [](CXPLTimeLineEditor* e) { return e->RemoveAnimationByIndex(0); },
       0, {2, 3}, 0},
      {"remove from none", 0, [](CXPLTimeLineEditor* e) { return e->RemoveAnimationByIndex(0); },
       DKR_FAILED, {}, XPLR_TLED_NOANIMATIONS},
      {"remove past the end", 2,
       [](CXPLTimeLineEditor* e) { return e->RemoveAnimationByIndex(2); }, DKR_FAILED, {1, 2}, 0},
      {"move", 3, [](CXPLTimeLineEditor* e) { return e->MoveAnimation(2, 0); }, 0, {3, 1, 2}, 0},
      {"move onto itself", 2, [](CXPLTimeLineEditor* e) { return e->MoveAnimation(1, 1); },
       DKR_INVALIDARG, {1, 2}, 0},
      {"move in none", 0, [](CXPLTimeLineEditor* e) { return e->MoveAnimation(0, 1); },
       XPLR_TLED_MOVE, {}, XPLR_TLED_NOANIMATIONS},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLTimeLine line;
    line.SetID(5);
    auto* editor = TlEd<CXPLTimeLineEditor>(&line);
    ASSERT_NE(nullptr, editor);
    for (unsigned i = 0; i < c.existing; ++i) ASSERT_NE(nullptr, Writable(editor, i, i + 1));
    line.Init();
    EXPECT_EQ(c.rc, c.edit(editor));
    // Every change, and only a change, calls for a rebuild.
    EXPECT_EQ(c.rc == 0, line.IsDirty());
    EXPECT_EQ(c.targets, TargetsOf(&line));
    long rc = -1;
    const std::string xml = LineXML(&line, 16, 0x102, &rc);
    EXPECT_EQ(c.writeRc, rc) << xml;
    EXPECT_EQ(0u, xml.find("<TimeLine ID=\"5\"")) << xml;
    if (rc == 0) {
      size_t written = 0;
      for (size_t at = xml.find("<Animation "); at != std::string::npos;
           at = xml.find("<Animation ", at + 1))
        ++written;
      EXPECT_EQ(c.targets.size(), written) << xml;
    }
  }
}

// The page writes its time line only where the format has one.
TEST_F(TimeLineEditorTest, PageWritesTimeLineFrom12OutsideSubsetA) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLPage* page = Page(2);
  ASSERT_NE(nullptr, page);
  auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  CXPLTimeLine* line = pageEditor->CreateTimeLine();
  ASSERT_NE(nullptr, line);
  ASSERT_NE(nullptr, Writable(TlEd<CXPLTimeLineEditor>(line), 0, 10001));
  struct Case {
    const char* name;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    bool written;
  };
  const Case kCases[] = {
      {"full 1.2", 16, 0x102, true},
      {"subset M 1.2", 8, 0x102, true},
      {"subset A 1.2", 1, 0x102, false},
      {"full 1.1", 16, 0x101, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* stream = new CEosDynamicMemoryStream();
    ASSERT_EQ(0, pageEditor->SaveToXML(stream, c.subset, c.version));
    const std::string xml = edit_test::StreamText(stream);
    stream->Destroy();
    EXPECT_EQ(c.written, xml.find("<TimeLine ") != std::string::npos) << xml;
  }
  doc_->ReleasePage(2, false);
}

// An edit below the time line marks it; the next use rebuilds its nodes from the edit.
TEST_F(TimeLineEditorTest, EditMarksDirtyAndRebuilds) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLPage* page = Page(2);
  ASSERT_NE(nullptr, page);
  CXPLGraphicRef* ref = AnimatableRef(page);
  ASSERT_NE(nullptr, ref);
  CXPLTimeLine* line = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj())->CreateTimeLine();
  CXPLAnimation* animation = Writable(TlEd<CXPLTimeLineEditor>(line), 0, 999999);
  line->Init();
  EXPECT_FALSE(line->IsDirty());
  EXPECT_TRUE(line->GetAnimatedRefs().empty());

  auto* editor = TlEd<CXPLAnimationEditor>(animation);
  editor->SetTrigger(3);
  EXPECT_TRUE(line->IsDirty());
  line->Init();
  const long id = ref->GetID();
  ASSERT_EQ(0, editor->SetRefIDList(&id, 1));
  EXPECT_TRUE(line->IsDirty());
  line->Init();
  ASSERT_EQ(1u, line->GetAnimatedRefs().size());
  EXPECT_EQ(ref, line->GetAnimatedRefs()[0]);
  doc_->ReleasePage(2, false);
}

// Copy copies the animations: new objects, renumbered; the source keeps its own and its time
// nodes, and either side may go first.
TEST_F(TimeLineEditorTest, CopyCopiesAnimations) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  auto source = std::make_unique<CXPLTimeLine>();
  auto* sourceEditor = TlEd<CXPLTimeLineEditor>(source.get());
  CXPLAnimation* a = Writable(sourceEditor, 0, 12);
  CXPLAnimation* b = Writable(sourceEditor, 1, 40);
  source->Init();
  long sourceRc = -1;
  const std::string sourceXML = LineXML(source.get(), 16, 0x102, &sourceRc);

  CXPLIDBase table(300);
  ASSERT_TRUE(table.InitIDMapping());
  ASSERT_EQ(301, table.CollectID(12));
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = Context();
  param.m_pTargetIDs = &table;
  __XPLPAGEMOVEVAR var;

  CXPLTimeLine target;
  target.SetID(7);
  auto* editor = TlEd<CXPLTimeLineEditor>(&target);
  target.Init();
  ASSERT_EQ(0, editor->Copy(source.get(), param, var));
  ASSERT_EQ(2u, target.GetAnimationCount());
  CXPLAnimation* ca = target.GetAnimationByIndex(0);
  EXPECT_NE(a, ca);
  EXPECT_NE(b, target.GetAnimationByIndex(1));
  EXPECT_EQ((std::vector<long>{301, 40}), TargetsOf(&target));
  EXPECT_EQ(&target, ca->GetParent());
  EXPECT_EQ(Context(), ca->GetParserContext());
  EXPECT_EQ(Context(), ca->GetAnimationOpByIndex(0)->GetParserContext());
  EXPECT_EQ(ca, ca->GetAnimationOpByIndex(0)->GetParent());
  EXPECT_TRUE(target.IsDirty());
  EXPECT_NE(7, target.GetID());  // the time line itself took a new id
  ASSERT_EQ(2u, source->GetAnimationCount());
  EXPECT_EQ(a, source->GetAnimationByIndex(0));
  EXPECT_EQ((std::vector<long>{12, 40}), TargetsOf(source.get()));
  EXPECT_EQ(sourceXML, LineXML(source.get(), 16, 0x102, &sourceRc));

  // The source goes first; the copies live on in the target and still edit and write.
  source.reset();
  TlEd<CXPLAnimationEditor>(ca)->SetTrigger(1);
  long rc = -1;
  const std::string xml = LineXML(&target, 16, 0x102, &rc);
  EXPECT_EQ(0, rc) << xml;
  EXPECT_NE(std::string::npos, xml.find("RefIDList=\"[301]\" Trigger=\"Click\"")) << xml;
}

// A page's time line saved and read back writes the same element and plays the same values.
TEST_F(TimeLineEditorTest, PageTimeLineReadBackAndWriteAgain) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLPage* page = Page(2);
  ASSERT_NE(nullptr, page);
  CXPLGraphicRef* ref = AnimatableRef(page);
  ASSERT_NE(nullptr, ref);
  const long refId = ref->GetID();
  CXPLTimeLine* line = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj())->CreateTimeLine();
  auto* editor = TlEd<CXPLTimeLineEditor>(line);
  auto* first = TlEd<CXPLAnimationEditor>(editor->AddAnimation());
  ASSERT_EQ(0, first->SetRefIDList(&refId, 1));
  first->SetTrigger(2);
  auto* offset = TlEd<CXPLSimpleAnimationOpEditor>(first->AddSimpleAnimation());
  ASSERT_EQ(0, offset->SetAttrName(1));
  offset->SetFrom(L"0 0");
  offset->SetTo(L"10 20");
  offset->SetDuration(TlMs(1000));
  DK_REPEATCOUNT once;
  once.count = 1;
  offset->SetRepeatCount(once);  // a duration alone never ends
  offset->SetFill(1);
  auto* alpha = TlEd<CXPLSimpleAnimationOpEditor>(first->AddSimpleAnimation());
  ASSERT_EQ(0, alpha->SetAttrName(2));
  alpha->SetBy(L"-0.5");
  alpha->SetBegin(TlMs(40));
  alpha->SetDuration(TlMs(2000));
  alpha->SetEnd(TlMs(1500));
  auto* second = TlEd<CXPLAnimationEditor>(editor->AddAnimation());
  ASSERT_EQ(0, second->SetRefIDList(&refId, 1));
  second->SetTrigger(1);
  auto* hide = TlEd<CXPLSetAnimationOpEditor>(second->AddSetAnimation());
  ASSERT_EQ(0, hide->SetAttrName(40));
  hide->SetTo(L"true");
  DK_REPEATCOUNT always;
  always.indefinite = true;
  hide->SetRepeatCount(always);
  auto* move = TlEd<CXPLMotionAnimationOpEditor>(second->AddMotionAnimation());
  move->SetPath(L"M 0 0 L 100 100");
  move->SetRotateType(1);
  move->SetDuration(TlMs(250));

  long rc = -1;
  const std::string written = LineXML(line, 16, 0x102, &rc);
  ASSERT_EQ(0, rc) << written;
  const __DK_POS before = OffsetAtHalfSecond(line, ref);
  EXPECT_NEAR(5, before.x, 1e-6);
  EXPECT_NEAR(10, before.y, 1e-6);
  doc_->ReleasePage(2, false);
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));

  ASSERT_NE(nullptr, Reopen());
  page = Page(2);
  ASSERT_NE(nullptr, page);
  ASSERT_NE(nullptr, page->m_pTimeLine);
  const std::string again = LineXML(page->m_pTimeLine.get(), 16, 0x102, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(written, again);
  ref = AnimatableRef(page);
  ASSERT_NE(nullptr, ref);
  ASSERT_EQ(refId, ref->GetID());
  const __DK_POS after = OffsetAtHalfSecond(page->m_pTimeLine.get(), ref);
  EXPECT_EQ(before.x, after.x);
  EXPECT_EQ(before.y, after.y);
  doc_->ReleasePage(2, false);
}
