// The animation and operation editors: what an animation's element carries for targets,
// trigger and each kind of operation (values, timing in clock and repeat texts, rotation),
// which attribute codes each kind takes and the text it stores, the notices that reach the
// time line, and targets and operations following a page copy into another document.
#include "engine/editing/CXPLAnimationEditors.h"

#include "engine/editing/CXPLTimeLineEditor.h"
#include "engine/model/base/CXPLIDBase.h"
#include "tests/engine/editing/editing_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/editing/reader_books_testutil.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using edit_test::EditingTest;
using edit_test::ElementXML;

namespace {

// Builds a clock time from milliseconds. With indefinite set, the number no longer matters to what
// is written, so such callers pass 0.
DK_CLOCKTIME AnMs(double ms, bool indefinite = false) {
  DK_CLOCKTIME t;
  t.time = ms;
  t.indefinite = indefinite;
  return t;
}

// Fetches an object's editor as the wanted type. A null object or an editor of another type gives
// null, so the result of an Add call can be passed straight in.
template <typename E>
E* AnEd(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

// Runs its cases on a time line that stands outside any document. NewLine() builds the line with
// one animation, a case edits that animation through its editor, and then either Written() returns
// the XML or the line's dirty flag tells whether a notice arrived.
class AnimationEditorsTest : public EditingTest {
 protected:
  void SetUp() override {
    edit_test::EnsureReaderBooks();
    EditingTest::SetUp();
    IXEKDoc* scratch = nullptr;
    // Inserting a document into a new file loads the schemas, which the book opened by the page
    // copy test does not carry.
    ASSERT_EQ(0, FileEditor(NewFile())->InsertDoc(0, scratch));
    NewLine();
  }
  void TearDown() override {
    // The line goes before the base fixture tears down, because the page copy test leaves its
    // animation pointing at the open document's parser context.
    line_.reset();
    EditingTest::TearDown();
  }
  // A time line of its own, so the notices of its animations can be seen on its dirty flag.
  CXPLAnimationEditor* NewLine() {
    // This destroys the previous line with its animations, so editor pointers from an earlier
    // NewLine() must not be used after this call.
    line_.reset(new CXPLTimeLine());
    line_->Init();
    auto* editor = AnEd<CXPLTimeLineEditor>(line_.get());
    return editor ? AnEd<CXPLAnimationEditor>(editor->AddAnimation()) : nullptr;
  }
  CXPLAnimation* First() const { return line_->GetAnimationByIndex(0); }
  // Writes the line's single animation with subset 16 and version 0x102. The text comes back even
  // when rc reports a refusal, which lets cases check how far the writer got.
  std::string Written(long* rc) {
    auto* editor = AnEd<CXPLAnimationEditor>(First());
    return ElementXML(L"Animation",
                      [&](IEosXMLSAXWriter* w) { return editor->Write(w, 16, 0x102); }, rc);
  }

  std::unique_ptr<CXPLTimeLine> line_;
};

// Sets the two things an animation needs before its operations are written. The trigger codes used
// here are 1 for Click, 2 for Sequence and 3 for Parallel, while 0 stands for a trigger never set.
// A failed assertion returns from this helper alone: the trigger then stays unset and the calling
// case carries on.
void Targets(CXPLAnimationEditor* a, std::vector<long> ids, DK_ANIMTRIGGER_TYPE trigger) {
  ASSERT_EQ(0, a->SetRefIDList(ids.data(), static_cast<unsigned>(ids.size())));
  a->SetTrigger(trigger);
}

// Passing 0 for attr leaves the attribute name unset, which the missing-name case relies on. Codes
// 2 and 5 are written as Alpha and Width.
CXPLSimpleAnimationOpEditor* Simple(CXPLAnimationEditor* a, int attr) {
  auto* op = AnEd<CXPLSimpleAnimationOpEditor>(a->AddSimpleAnimation());
  if (op && attr) { EXPECT_EQ(0, op->SetAttrName(attr)); }
  return op;
}

}  // namespace

// What one animation writes: targets, trigger, operations and their attributes.
TEST_F(AnimationEditorsTest, AnimationElement) {
  struct Case {
    const char* name;
    std::function<void(CXPLAnimationEditor*)> build;
    long rc;
    // Pieces that must occur somewhere in the text, also for refused cases, where they show what
    // was written before the refusal.
    std::vector<const char*> present;
    std::vector<const char*> absent;
  };
  const Case kCases[] = {
      {"targets, sequence, one set operation",
       [](CXPLAnimationEditor* a) {
         Targets(a, {12, 40, 7}, 2);
         auto* set = AnEd<CXPLSetAnimationOpEditor>(a->AddSetAnimation());
         set->SetTo(L"true");
         EXPECT_EQ(0, set->SetAttrName(40));
       },
       0,
       {"<Animation RefIDList=\"[12 40 7]\" Trigger=\"Sequence\">"
        "<SetAnimation To=\"true\" AttributeName=\"Invisible\"/></Animation>"},
       {}},
      {"trigger never set",
       [](CXPLAnimationEditor* a) {
         // The targets are written first, then the missing trigger stops the writer, so the text
         // holds RefIDList but nothing of the operation added below.
         Targets(a, {12}, 0);
         a->AddSetAnimation();
       },
       XPLR_ANED_TRIGGER_BAD, {"RefIDList=\"[12]\""}, {"Trigger", "SetAnimation"}},
      {"no targets", [](CXPLAnimationEditor* a) { a->SetTrigger(1); }, XPLR_ANED_NOTARGETS, {},
       {"RefIDList", "Trigger"}},
      {"no operations", [](CXPLAnimationEditor* a) { Targets(a, {3}, 1); }, XPLR_ANED_NOOPS,
       {"Trigger=\"Click\""}, {}},
      {"to hides by",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 3);
         auto* op = Simple(a, 2);
         // By is set before To to show that the order of the calls does not matter: once To has a
         // value, By is left out.
         op->SetBy(L"0.5");
         op->SetTo(L"1");
       },
       0, {"Trigger=\"Parallel\"", "<SimpleAnimation To=\"1\" AttributeName=\"Alpha\"/>"}, {"By="}},
      {"by alone",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         Simple(a, 2)->SetBy(L"0.5");
       },
       0, {"<SimpleAnimation By=\"0.5\" "}, {"To="}},
      {"simple without to or by",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         // From does not count as a goal value. It is written, and then the operation is refused
         // because it has neither To nor By.
         Simple(a, 2)->SetFrom(L"0");
       },
       XPLR_ANED_NOTOORBY, {"<SimpleAnimation From=\"0\""}, {}},
      {"motion without to or by",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         // A motion operation may go without To and By, since its editor answers false to
         // RequireToOrBy(). With no rotation set, no rotation attribute appears either.
         AnEd<CXPLMotionAnimationOpEditor>(a->AddMotionAnimation())->SetPath(L"M 0 0 L 10 10");
       },
       0, {"<MotionAnimation Path=\"M 0 0 L 10 10\"/>"}, {"Rotate"}},
      {"simple without attribute name",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         Simple(a, 0)->SetTo(L"1");
       },
       XPLR_ANED_NOATTRNAME, {}, {"AttributeName"}},
      {"defaults left out, indefinite written",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         auto* op = Simple(a, 2);
         op->SetTo(L"1");
         op->SetBegin(AnMs(0));
         // An end of 0.00005 ms is below the precision and counts as 0, so it is dropped like the
         // begin time. The duration also has time 0 but is written, because its indefinite flag is
         // set.
         op->SetEnd(AnMs(0.00005));
         op->SetDuration(AnMs(0, true));
         // A repeat count left as constructed counts as not set and writes no attribute.
         DK_REPEATCOUNT none;
         op->SetRepeatCount(none);
       },
       0, {"Duration=\"indefinite\""}, {"Begin", "End", "RepeatCount", "Fill", "Additive"}},
      {"clock and repeat texts, flags",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         auto* op = AnEd<CXPLColorAnimationOpEditor>(a->AddColorAnimation());
         EXPECT_EQ(0, op->SetAttrName(33));
         op->SetTo(L"255 0 0");
         // The three times cover both clock forms: 50 keeps its unit as "50ms", while 1500 and
         // -2500 are turned into plain seconds, "1.5" and "-2.5", with the sign kept.
         op->SetBegin(AnMs(50));
         op->SetEnd(AnMs(-2500));
         op->SetDuration(AnMs(1500));
         DK_REPEATCOUNT twice;
         twice.count = 2.5;
         op->SetRepeatCount(twice);
         op->SetRepeatDuration(AnMs(0, true));
         op->SetFill(1);
         // The two flags number their values differently: additive 2 and accumulate 1 are both
         // written as "Sum".
         op->SetAdditive(2);
         op->SetAccumulate(1);
       },
       0,
       {"<ColorAnimation To=\"255 0 0\" Begin=\"50ms\" End=\"-2.5\" Duration=\"1.5\" "
        "RepeatCount=\"2.5\" RepeatDuration=\"indefinite\" Fill=\"Freeze\" Additive=\"Sum\" "
        "Accumulate=\"Sum\" AttributeName=\"StartColor\"/>"},
       {}},
      {"fixed angle 0 writes no rotation",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         auto* op = AnEd<CXPLMotionAnimationOpEditor>(a->AddMotionAnimation());
         op->SetPath(L"M 0 0 L 1 1");
         // Type 3 is the fixed angle, which has no RotateType text of its own. The angle alone
         // would carry it, and 0.00001 counts as 0, so nothing about rotation is written.
         op->SetRotateType(3);
         op->SetRotateAngle(0.00001);
       },
       0, {"<MotionAnimation Path="}, {"RotateType", "RotateAngle"}},
      {"fixed angle",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         auto* op = AnEd<CXPLMotionAnimationOpEditor>(a->AddMotionAnimation());
         op->SetRotateType(3);
         op->SetRotateAngle(30);
       },
       0, {"<MotionAnimation RotateAngle=\"30\"/>"}, {"RotateType"}},
      {"auto reverse ignores the angle",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         auto* op = AnEd<CXPLMotionAnimationOpEditor>(a->AddMotionAnimation());
         op->SetRotateType(2);
         // The angle is stored but matters just for the fixed type, so with type 2 the writer
         // gives RotateType and leaves the 30 out.
         op->SetRotateAngle(30);
       },
       0, {"<MotionAnimation RotateType=\"AutoReverse\"/>"}, {"RotateAngle"}},
      {"kinds in list order after a move",
       [](CXPLAnimationEditor* a) {
         Targets(a, {3}, 1);
         Simple(a, 5)->SetTo(L"2");
         a->AddMotionAnimation();
         auto* set = AnEd<CXPLSetAnimationOpEditor>(a->AddSetAnimation());
         set->SetTo(L"false");
         EXPECT_EQ(0, set->SetAttrName(40));
         // The operations were added as simple, motion, set. Moving index 2 to index 0 gives set,
         // simple, motion, and the elements must follow that order.
         EXPECT_EQ(0, a->MoveAnimationOp(2, 0));
       },
       0,
       {"<SetAnimation To=\"false\" AttributeName=\"Invisible\"/>"
        "<SimpleAnimation To=\"2\" AttributeName=\"Width\"/><MotionAnimation/>"},
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLAnimationEditor* editor = NewLine();
    ASSERT_NE(nullptr, editor);
    c.build(editor);
    long rc = -1;
    const std::string xml = Written(&rc);
    EXPECT_EQ(c.rc, rc) << xml;
    for (const char* piece : c.present) EXPECT_NE(std::string::npos, xml.find(piece)) << xml;
    for (const char* piece : c.absent) EXPECT_EQ(std::string::npos, xml.find(piece)) << xml;
  }
}

// Each kind takes its own range of codes and stores the writer's text for it.
TEST_F(AnimationEditorsTest, AttributeNameByKind) {
  struct Case {
    const char* name;
    int kind;
    int code;
    long rc;
    const wchar_t* stored;  // the text afterwards (the earlier "Alpha" when refused)
  };
  const Case kCases[] = {
      {"simple takes a number", XPL_ANIMOP_SIMPLE, 28, 0, L"Height"},
      {"simple refuses a flag", XPL_ANIMOP_SIMPLE, 40, DKR_INVALIDARG, L"Alpha"},
      {"simple refuses a colour", XPL_ANIMOP_SIMPLE, 29, DKR_INVALIDARG, L"Alpha"},
      {"set takes a flag", XPL_ANIMOP_SET, 40, 0, L"Invisible"},
      {"set takes the last code", XPL_ANIMOP_SET, 53, 0, L"ReflectMethod"},
      {"set refuses past the table", XPL_ANIMOP_SET, 54, DKR_INVALIDARG, L"Alpha"},
      {"set refuses 0", XPL_ANIMOP_SET, 0, DKR_INVALIDARG, L"Alpha"},
      {"colour takes a colour", XPL_ANIMOP_COLOR, 39, 0, L"Point[2].Color"},
      {"colour refuses a number", XPL_ANIMOP_COLOR, 2, DKR_INVALIDARG, L"Alpha"},
      {"shared text", XPL_ANIMOP_SET, 20, 0, L"Width"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLAnimationEditor* editor = NewLine();
    CXPLBaseAnimationOp* op = nullptr;
    // A kind without a branch here leaves op null and stops the test at the assertion below.
    if (c.kind == XPL_ANIMOP_SIMPLE) op = editor->AddSimpleAnimation();
    if (c.kind == XPL_ANIMOP_SET) op = editor->AddSetAnimation();
    if (c.kind == XPL_ANIMOP_COLOR) op = editor->AddColorAnimation();
    ASSERT_NE(nullptr, op);
    auto* named = dynamic_cast<CXPLAttrAnimationOp*>(op);
    // The name is stored directly, past SetAttrName(), so that every kind can start from "Alpha".
    // The colour operation would refuse that attribute's code, 2. A refused code must leave this
    // text untouched.
    named->m_strAttrName = CUnicodeString(L"Alpha");
    auto* attr = dynamic_cast<IXEKAttrAnimationOpEditor*>(op->GetEditorObj());
    ASSERT_NE(nullptr, attr);
    // Adding the animation and operation may already have marked the line dirty. Clearing the flag
    // here makes the last check depend on SetAttrName() alone.
    line_->Init();
    EXPECT_EQ(c.rc, attr->SetAttrName(c.code));
    EXPECT_STREQ(c.stored, named->GetRawAttrName());
    // Only a stored change reaches the time line.
    EXPECT_EQ(c.rc == 0, line_->IsDirty());
  }
}

// Which edits tell the time line, and the moves of operations.
TEST_F(AnimationEditorsTest, NoticesAndMoves) {
  struct Case {
    const char* name;
    std::function<long(CXPLAnimationEditor*)> edit;  // after two operations were added
    // When true, a simple operation sits at index 0 and a motion operation at index 1, so index 2
    // is the first one past the end.
    bool withOps;
    long rc;
    // Clearing targets that are not there stays silent, while clearing absent operations still
    // sends a notice, so the two clear calls do not behave alike.
    bool notice;
  };
  const Case kCases[] = {
      {"clearing absent targets", [](CXPLAnimationEditor* a) { a->ClearRefIDList(); return 0L; },
       false, 0, false},
      {"clearing targets",
       [this](CXPLAnimationEditor* a) {
         long id = 4;
         a->SetRefIDList(&id, 1);
         // SetRefIDList() has just changed the animation. Resetting the flag leaves the notice of
         // ClearRefIDList() as the one being measured.
         line_->Init();
         a->ClearRefIDList();
         return 0L;
       },
       false, 0, true},
      {"no ids", [](CXPLAnimationEditor* a) { return a->SetRefIDList(nullptr, 2); }, false,
       DKR_INVALIDARG, false},
      {"clearing absent operations", [](CXPLAnimationEditor* a) { return a->ClearAnimationOp(); },
       false, 0, true},
      {"trigger", [](CXPLAnimationEditor* a) { a->SetTrigger(2); return 0L; }, false, 0, true},
      {"move onto itself", [](CXPLAnimationEditor* a) { return a->MoveAnimationOp(0, 0); }, true,
       DKR_INVALIDARG, false},
      {"move without operations",
       [](CXPLAnimationEditor* a) { return a->MoveAnimationOp(0, 1); }, false, XPLR_ANED_MOVEOP,
       false},
      {"move after clearing",
       [](CXPLAnimationEditor* a) {
         // The clear sends the notice and the move then fails as it does on an animation that
         // never had operations, so this case expects an error code and a dirty line together.
         a->ClearAnimationOp();
         return a->MoveAnimationOp(1, 0);
       },
       true, XPLR_ANED_MOVEOP, true},
      {"remove past the end",
       [](CXPLAnimationEditor* a) { return a->RemoveAnimationOpByIndex(2); }, true,
       DKR_INVALIDARG, false},
      {"remove", [](CXPLAnimationEditor* a) { return a->RemoveAnimationOpByIndex(1); }, true, 0,
       true},
      {"operation's timing",
       [](CXPLAnimationEditor* a) {
         AnEd<CXPLBaseAnimationOpEditor>(a->AddMotionAnimation())->SetBegin(AnMs(1));
         return 0L;
       },
       false, 0, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLAnimationEditor* editor = NewLine();
    if (c.withOps) {
      editor->AddSimpleAnimation();
      editor->AddMotionAnimation();
    }
    // Init() resets the dirty flag but keeps the animation and its operations, so the editor stays
    // valid and the edit below finds what was added above.
    line_->Init();
    ASSERT_FALSE(line_->IsDirty());
    // The edit runs inside this check, so it has to come before the dirty flag is read.
    EXPECT_EQ(c.rc, c.edit(editor));
    EXPECT_EQ(c.notice, line_->IsDirty());
  }
}

// Targets follow the target document's id table; operations take its context too.
TEST_F(AnimationEditorsTest, PageCopyRemapsTargetsAndMovesOperations) {
  ASSERT_NE(nullptr, Open("reader_v12.ktvf"));
  CXPLAnimationEditor* editor = NewLine();
  // One id the table will know, one it will not, and 0.
  const std::vector<long> ids = {12, 99, 0};
  ASSERT_EQ(0, editor->SetRefIDList(ids.data(), 3));
  CXPLBaseAnimationOp* op = editor->AddColorAnimation();
  // The line hangs under no document, so the operation starts without a context. The context found
  // at the end must therefore have come from DoChangeForMove().
  ASSERT_EQ(nullptr, op->GetParserContext());

  CXPLIDBase table(300);
  ASSERT_TRUE(table.InitIDMapping());
  // The table hands out ids from its starting value plus one, so with 300 the first collected id,
  // 12, maps to 301. The mapping has to be initialised before ids are collected.
  ASSERT_EQ(301, table.CollectID(12));
  __XPLPAGEMOVEPARAM param;
  param.m_pTargetContext = Context();
  param.m_pTargetIDs = &table;
  __XPLPAGEMOVEVAR var;
  ASSERT_EQ(0, editor->DoChangeForMove(param, var));
  CXPLAnimation* animation = First();
  EXPECT_EQ(301, animation->GetRefIDByIndex(0));
  // An id the table does not carry keeps its value, unlike a go-to's page id, which a copy drops
  // in that case.
  EXPECT_EQ(99, animation->GetRefIDByIndex(1));
  EXPECT_EQ(0, animation->GetRefIDByIndex(2));
  EXPECT_EQ(Context(), animation->GetParserContext());
  EXPECT_EQ(Context(), op->GetParserContext());
}

// The ids every editor answers.
TEST_F(AnimationEditorsTest, Interfaces) {
  CXPLAnimationEditor* editor = NewLine();
  CXPLAnimation* animation = First();
  // The casts select the base part belonging to the interface, whose address can differ from that
  // of the whole object, so the comparison checks that QueryInterface() hands out the right part.
  EXPECT_EQ(static_cast<IXEKAnimationEditor*>(editor),
            editor->QueryInterface(XEK_IID_IXEKAnimationEditor));
  // An editor also answers for the interface of the object it edits, and the pointer then leads to
  // the animation, not to the editor.
  EXPECT_EQ(static_cast<IXEKAnimation*>(animation), editor->QueryInterface(XEK_IID_IXEKAnimation));
  CXPLSetAnimationOp* set = editor->AddSetAnimation();
  auto* setEditor = AnEd<CXPLSetAnimationOpEditor>(set);
  EXPECT_EQ(static_cast<IXEKSetAnimationOpEditor*>(setEditor),
            setEditor->QueryInterface(XEK_IID_IXEKSetAnimationOpEditor));
  EXPECT_EQ(static_cast<IXEKBaseAnimationOpEditor*>(setEditor),
            setEditor->QueryInterface(XEK_IID_IXEKBaseAnimationOpEditor));
  EXPECT_EQ(static_cast<IXEKSetAnimationOp*>(set),
            setEditor->QueryInterface(XEK_IID_IXEKSetAnimationOp));
  EXPECT_EQ(static_cast<IXEKBaseAnimationOp*>(set),
            setEditor->QueryInterface(XEK_IID_IXEKBaseAnimationOp));
  // An interface of a sibling operation kind is answered with null.
  EXPECT_EQ(nullptr, setEditor->QueryInterface(XEK_IID_IXEKSimpleAnimationOpEditor));
  auto* motion = AnEd<CXPLMotionAnimationOpEditor>(editor->AddMotionAnimation());
  EXPECT_EQ(static_cast<IXEKMotionAnimationOpEditor*>(motion),
            motion->QueryInterface(XEK_IID_IXEKMotionAnimationOpEditor));
  // This answer is what lets a motion operation be written without To or By.
  EXPECT_FALSE(motion->RequireToOrBy());
  EXPECT_TRUE(setEditor->RequireToOrBy());
}
