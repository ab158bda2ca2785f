// The page's public interface IXEKPage over a book the editors fill, save and reopen: the
// page asks every interface id, then each of its operations is called in its slot order
// through the interface the document hands out (IXEKDoc::GetPage) and the page answers
// (QueryInterface(53)), and compared with what the reopened page holds. The page holds a text
// line, a square path placed twice (the first with an anchor, an annotation, a custom object
// and a link), a page box, page actions and a template page. Beside it: the ids references
// of a 1.0 page take as they are read and keep through an upgrading save, and a launch
// operation's file read as its editor holds it.
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLAnnotationEditor.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/text/CXEKEnumerators.h"
#include "engine/page/text/CXPLPageText.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/text/XPLTextStartHook.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLHitTest.h"
#include "engine/page/units/IXEKPage.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/editing/graphic_unit_testutil.h"
#include "tests/engine/page/units/imagefixtures.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Named, not anonymous: the unity build joins this file with the other interface tests.
namespace xek_page_test {

// A null pointer becomes the text (null), so a getter that answers null fails a comparison with a
// readable message; building a std::wstring straight from null is undefined behaviour.
std::wstring Wide(const wchar_t* text) { return text ? text : L"(null)"; }

// Width and height differ, so a test that reads x1 and one that reads y1 cannot pass on each
// other's value.
const __DK_BOX kPhysical{0, 0, 1000, 800};
// In the unit's own coordinates; the matrices below carry it onto the page, so the placed squares
// cover 300 to 400 and 350 to 450 each way.
const __DK_BOX kSquare{0, 0, 100, 100};
const __DK_MATRIX kFirst{1, 0, 0, 1, 300, 300};   // the square at (300, 300)
const __DK_MATRIX kSecond{1, 0, 0, 1, 350, 350};  // overlapping it, drawn after it
// Both squares cover 350 to 400 each way, and 375 lies in the middle of that.
const __DK_POS kOverlap{375, 375};                // inside both squares
// 310 is past the first square's edge at 300 but short of the second's at 350.
const __DK_POS kFirstOnly{310, 310};
const wchar_t kURI[] = L"http://x.test/";
// The canvas reaches past 450, where the second square ends, so hiding or showing either square
// changes pixels.
constexpr int kSide = 200;  // pixels at 96 dpi: the page's first 529 units each way

// Gets from an interface to the editor of the object behind it. QueryInterface returns an untyped
// pointer, so the static_cast must name exactly the type the id stands for; the dynamic_cast then
// gives null if the object's editor is of another kind. A null face gives null as well, so callers
// assert the result.
template <typename E, typename I>
E* EditorOf(I* face) {
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

class PageInterface : public edit_test::PageUnitTest {
 protected:
  // The hook goes in before the base fixture sets itself up, so it is already registered when that
  // code runs.
  void SetUp() override {
    // The page's text side is the text layer's.
    XEKAddStartHook(XPLTextStartHook());
    PageUnitTest::SetUp();
  }

  // Adds one action with one URI operation to the list that CreateActions returned. A failed
  // ASSERT leaves just this function and the caller carries on, which is why the test asks
  // HasFatalFailure after Build.
  static void AddURIAction(CXPLActions* actions, DK_ACTION_EVENT_TYPE event) {
    auto* list = EditorOf<CXPLActionsEditor>(actions);
    ASSERT_NE(nullptr, list);
    IXEKAction* action = list->AddAction();
    ASSERT_NE(nullptr, action);
    // Each added part comes back as its reading interface; its editor is asked for by id and cast
    // to the interface of that same id.
    auto* editor =
        static_cast<IXEKActionEditor*>(action->QueryInterface(XEK_IID_IXEKActionEditor));
    editor->SetEvent(event);
    auto* op = editor->AddURIAction();
    auto* opEditor =
        static_cast<IXEKURIActionOpEditor*>(op->QueryInterface(XEK_IID_IXEKURIActionOpEditor));
    opEditor->SetURI(kURI);
  }

  /// Places unit with the matrix in the page's body block; the reference's id.
  long Place(IXEKGraphicUnit* unit, const __DK_MATRIX& m, const wchar_t* anchor = nullptr) {
    auto* pageEditor = EditorOf<CXPLPageEditor>(page_);
    IXEKGraphicRef* ref = nullptr;
    // These are EXPECT and not ASSERT because ASSERT needs a function returning void and this one
    // returns an id. The null check below does the stopping, and 0 stands for no reference.
    EXPECT_EQ(0, pageEditor->AddBodyGraphicRef(ref));
    auto* refEditor =
        ref ? static_cast<IXEKGraphicRefEditor*>(ref->QueryInterface(XEK_IID_IXEKGraphicRefEditor))
            : nullptr;
    EXPECT_NE(nullptr, refEditor);
    if (!refEditor) return 0;
    EXPECT_EQ(0, refEditor->SetGraphicUnit(unit));
    EXPECT_EQ(0, refEditor->SetCTM(m));
    // Just the first square is given a name, so looking up its anchor has a single right answer.
    if (anchor) EXPECT_EQ(0, refEditor->SetAnchorName(anchor));
    // The id is what the tests keep: the reference object belongs to the page before the
    // reopening, while the id is looked up again in the page read back.
    return CXPLGraphicRef::FromInterface(ref)->GetID();
  }

  // Fills the page, saves, reopens and leaves face_ and page_ on the page as read. Tests call it
  // themselves; it is not part of SetUp. What must be found again after the reopening is
  // remembered by id, not by pointer.
  void Build() {
    CXPLFont* font = AddFont();
    ASSERT_NE(nullptr, font);
    fontID_ = font->GetID();
    CXPLTextEditor* textEditor = nullptr;
    auto* text = AddUnit<CXPLText, CXPLTextEditor>(XEK_UNIT_TEXT, textEditor);
    ASSERT_NE(nullptr, text);
    ASSERT_EQ(0, textEditor->SetFont(font));
    // The text content stream is expected to report this same size.
    textEditor->SetFontSize(40);
    textEditor->SetFill(true);
    XEK_TEXTCODE code;
    // The text sits well above the squares, which begin at 300, so a selection box around the
    // first square does not take it in.
    code.x = 100;
    code.y = 100;
    code.text = L"Hello page";
    ASSERT_EQ(0, textEditor->AddTextCode(code));
    textID_ = text->GetID();

    CXPLPathEditor* pathEditor = nullptr;
    auto* square = AddUnit<CXPLPath, CXPLPathEditor>(XEK_UNIT_PATH, pathEditor);
    ASSERT_NE(nullptr, square);
    ASSERT_EQ(0, pathEditor->AddRect(kSquare));
    pathEditor->SetFill(true);
    // A second path unit with the same outline, not a second placement of the first one: the
    // action, annotation and custom object are given to the unit, so a shared unit would bring
    // them to both references and the tests could not tell the two apart.
    CXPLPathEditor* plainEditor = nullptr;
    auto* plain = AddUnit<CXPLPath, CXPLPathEditor>(XEK_UNIT_PATH, plainEditor);
    ASSERT_NE(nullptr, plain);
    ASSERT_EQ(0, plainEditor->AddRect(kSquare));
    plainEditor->SetFill(true);
    AddURIAction(pathEditor->CreateActions(), 4);
    auto* annot = EditorOf<CXPLAnnotationEditor>(pathEditor->CreateAnnotation());
    ASSERT_NE(nullptr, annot);
    annot->SetType(2);
    annot->SetCreator(L"qx");
    ASSERT_EQ(0, pathEditor->AddCustomObject(L"app", L"1"));
    ASSERT_EQ(0, pathEditor->SetCustomObjectPropertyByType(0, L"k", L"v"));

    // The order of these three calls is the drawing order, and the tests lean on it: the text
    // comes first, the first square next, and the second square lies on top in hit tests.
    textRef_ = Place(text, __DK_MATRIX());
    firstRef_ = Place(square, kFirst, L"here");
    secondRef_ = Place(plain, kSecond);

    auto* pageEditor = EditorOf<CXPLPageEditor>(page_);
    // Box 0 is the one box set here; the test asks for box 3 too and expects this one in its
    // place.
    ASSERT_EQ(0, pageEditor->SetPageBox(0, kPhysical));
    AddURIAction(pageEditor->CreateActions(), 4);
    CXPLObject* tpl = nullptr;
    // The template page is first made in the document and then attached to the page; its id is
    // kept to recognise it after the reopening.
    ASSERT_EQ(0, DocEditor(doc_)->AddTemplatePage(tpl));
    ASSERT_NE(nullptr, tpl);
    ASSERT_EQ(0, pageEditor->AddTemplatePage(dynamic_cast<CXPLTemplatePage*>(tpl)));
    templateID_ = dynamic_cast<CXPLTemplatePage*>(tpl)->GetID();
    auto* tplEditor = static_cast<IXEKTemplatePageEditor*>(
        tpl->QueryInterface(XEK_IID_IXEKTemplatePageEditor));
    ASSERT_NE(nullptr, tplEditor);
    ASSERT_EQ(0, tplEditor->SetName(L"frame"));
    ASSERT_EQ(0, tplEditor->SetZOrder(0));
    pageEditor->EndBatchUpdate();

    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    ASSERT_NE(nullptr, Reopen());
    // Reopening replaces the document, so the page is fetched anew, through the document's
    // interface. From here page_ means the page read from the saved book, no longer the one the
    // editors filled.
    face_ = static_cast<IXEKDoc*>(doc_)->GetPage(pageNumber_);
    ASSERT_NE(nullptr, face_);
    page_ = CXPLPage::FromInterface(face_);
  }
  // The page is handed back before the base fixture takes the document down. face_ is still null
  // if Build stopped early, hence the check.
  void TearDown() override {
    if (doc_ && face_) doc_->ReleasePage(face_);
    PageUnitTest::TearDown();
  }

  // Looks the reference up through the page class, which gives the cases an expected pointer to
  // hold against the interface's answers.
  IXEKGraphicRef* Ref(long id) const { return page_->GetGraphicRefByID(id); }
  // The request keeps a pointer to the canvas's bitmap, so the canvas must outlive every use of
  // the request.
  static __DK_RENDERINFO Request(image_test::Canvas& canvas) {
    __DK_RENDERINFO info;
    info.deviceType = DK_OUTPUTDEV_BITMAP;
    info.deviceTarget = &canvas.bitmap;
    info.renderBox = kPhysical;
    info.zoomX = info.zoomY = 1;
    return info;
  }
  static void Draw(IXEKPage* p, image_test::Canvas& canvas) {
    __DK_RENDERINFO info = Request(canvas);
    ASSERT_EQ(0, p->RenderPage(&info, nullptr));
  }
  // Uses the enumerator up and does not free it. A null enumerator counts as 0, so callers check
  // for null separately.
  static unsigned Count(IXEKGraphicRefEnumerator* e) {
    unsigned n = 0;
    while (e && e->MoveNext()) ++n;
    return n;
  }

  // The page as the document handed it out; null until Build has reopened the book.
  IXEKPage* face_ = nullptr;
  // Ids noted while the page was being built, before the save; the tests expect the reopened page
  // to use the same ones.
  long fontID_ = 0, textID_ = 0, textRef_ = 0, firstRef_ = 0, secondRef_ = 0, templateID_ = 0;
};

TEST_F(PageInterface, EveryOperationInSlotOrder) {
  Build();
  // A fatal failure inside Build returns from Build alone; without this check the cases would run
  // on a null or half-made page.
  if (HasFatalFailure()) return;
  std::set<int> answered;
  for (int id = 0; id < XEK_IID_COUNT; ++id)
    if (page_->QueryInterface(static_cast<XEK_IID>(id))) answered.insert(id);
  // The whole set is compared, so an id that stops answering fails and so does one that starts to;
  // a new interface on the page has to be added here.
  EXPECT_EQ((std::set<int>{0, 53, 131, 160, 161}), answered);
  IXEKPage* p = static_cast<IXEKPage*>(page_->QueryInterface(XEK_IID_IXEKPage));
  ASSERT_EQ(face_, p);
  // Compares against the address of the CXPLObject base, the same pointer EditorOf casts the
  // untyped answer to.
  EXPECT_EQ(static_cast<CXPLObject*>(page_), p->QueryInterface(XEK_IID_OBJECT));

  // Each check is a lambda, so a failed ASSERT ends that case and the later ones still run. They
  // capture locals by reference and must be called before the test function returns. All share one
  // page, so a case that changes it has to put it back.
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const Case kCases[] = {
      {"3-6 number, id, box, unit",
       [&] {
         EXPECT_EQ(pageNumber_, p->GetPageNumber());
         EXPECT_EQ(doc_->GetPageIDByNum(pageNumber_), p->GetPageID());
         EXPECT_NE(0, p->GetPageID());
         __DK_BOX box;
         ASSERT_EQ(0, p->GetPageBox(0, box));
         EXPECT_EQ(kPhysical.x1, box.x1);
         ASSERT_EQ(0, p->GetPageBox(3, box));  // no bleed box: the physical one
         EXPECT_EQ(kPhysical.y1, box.y1);
         EXPECT_FLOAT_EQ(doc_->GetDocUnit(), p->GetPageUnit());
       }},
      {"7-11 content, resources, actions, time line",
       [&] {
         // The casts turn the class pointers into interface pointers first, so the address
         // compared is that of the interface part the page hands out.
         EXPECT_EQ(static_cast<IXEKContent*>(page_->m_pContent.get()), p->GetContent());
         EXPECT_EQ(static_cast<IXEKResource*>(page_->GetResourceAsRead()), p->GetResource());
         EXPECT_EQ(page_->GetResCollection()->QueryInterface(XEK_IID_IXEKResourceCollection),
                   static_cast<void*>(p->GetResourceCollection()));
         IXEKActions* actions = p->GetActions();
         ASSERT_NE(nullptr, actions);
         // The page's own action; the one on the square's path is not counted here.
         EXPECT_EQ(1u, actions->GetActionCount());
         EXPECT_EQ(nullptr, p->GetTimeLine());
       }},
      {"12-13 drawing and printing, as the document draws the page",
       [&] {
         for (bool print : {false, true}) {
           SCOPED_TRACE(print);
           image_test::Canvas byPage(kSide), byDocument(kSide);
           __DK_RENDERINFO info = Request(byPage);
           // The page is expected to overwrite this with its own number, whatever was passed in;
           // the document's call below then gets the request with that number in it.
           info.pageNum = 1;
           ASSERT_EQ(0, print ? p->PrintPage(&info, nullptr) : p->RenderPage(&info, nullptr));
           EXPECT_EQ(static_cast<int32_t>(pageNumber_), info.pageNum);
           // The same request with another target, so any difference between the canvases comes
           // from the drawing and not from the settings.
           info.deviceTarget = &byDocument.bitmap;
           ASSERT_EQ(0, print ? doc_->PrintPage(&info, nullptr) : doc_->RenderPage(&info, nullptr));
           // Without this, two blank canvases would pass as equal.
           EXPECT_GT(image_test::Painted(byPage), 0);
           EXPECT_EQ(0, image_test::Differing(byPage, byDocument));
         }
       }},
      {"14 text content",
       [&] {
         const wchar_t* text = nullptr;
         int length = 0;
         ASSERT_EQ(0, p->GetPageTextContent(text, length, false, XEK_TEXT_SELECTION_RAW));
         EXPECT_EQ(L"Hello page", Wide(text));
         // The text has 10 characters, 5 and a space and 4, so the length of 11 counts the
         // terminating null too.
         EXPECT_EQ(11, length);
         // 7 is no selection mode, and the call must refuse it instead of falling back to one.
         EXPECT_EQ(DKR_INVALIDARG, p->GetPageTextContent(text, length, false, 7));
       }},
      {"15-18 content streams",
       [&] {
         // The streams are linked lists that are not freed here: the page keeps them until
         // FreeAllTempData, which case 29 exercises.
         __XEK_TEXTNODE* texts = nullptr;
         ASSERT_EQ(0, p->GetPageTextContentStream(texts));
         ASSERT_NE(nullptr, texts);
         EXPECT_EQ(nullptr, texts->next);
         EXPECT_EQ(40, texts->info.fontSize);
         __XEK_TEXTCODENODE* runs = nullptr;
         ASSERT_EQ(0, p->GetPageTextCodeContentStream(runs));
         ASSERT_NE(nullptr, runs);
         EXPECT_EQ(L"Hello page", Wide(runs->info.text));
         __XEK_PATHNODE* paths = nullptr;
         ASSERT_EQ(0, p->GetPagePathContentStream(paths));
         ASSERT_NE(nullptr, paths);
         // One node for each placed square, and the list ends after the second.
         ASSERT_NE(nullptr, paths->next);
         EXPECT_EQ(nullptr, paths->next->next);
         __XEK_IMAGENODE* images = nullptr;
         // An empty stream is reported as a failure with a null list, whereas the image enumerator
         // in the next case is a real object that simply has nothing to move to.
         EXPECT_NE(0, p->GetPageImageContentStream(images));  // the page has none
         EXPECT_EQ(nullptr, images);
       }},
      {"19-24 content enumerators",
       [&] {
         // Unlike the streams, an enumerator goes back to the page through the matching Free call.
         IXEKTextEnumerator* texts = p->GetPageTextContentEnumerator();
         ASSERT_NE(nullptr, texts);
         ASSERT_TRUE(texts->MoveNext());
         __XEK_TEXTINFO info;
         EXPECT_EQ(1, texts->Current(info));
         // Not the id of the reference that places the unit, which is textRef_.
         EXPECT_EQ(textID_, info.id);  // the text unit's
         EXPECT_FALSE(texts->MoveNext());
         p->FreePageTextContentEnumerator(texts);
         IXEKPathEnumerator* paths = p->GetPagePathContentEnumerator();
         ASSERT_NE(nullptr, paths);
         unsigned n = 0;
         while (paths->MoveNext()) ++n;
         EXPECT_EQ(2u, n);
         p->FreePagePathContentEnumerator(paths);
         IXEKImageEnumerator* images = p->GetPageImageContentEnumerator();
         ASSERT_NE(nullptr, images);
         EXPECT_FALSE(images->MoveNext());
         p->FreePageImageContentEnumerator(images);
         // Freeing null must be harmless.
         p->FreePageTextContentEnumerator(nullptr);
       }},
      {"25-28 reference, annotation and custom object enumerators",
       [&] {
         // All four enumerators are made as the table is filled and are open at the same time, so
         // they must not disturb one another. The text and two squares make 3 references, 2 of
         // them paths, and just the first square has the annotation and the custom object.
         struct Walk {
           const char* name;
           IXEKGraphicRefEnumerator* e;
           unsigned refs;
         };
         const Walk walks[] = {
             {"every reference", p->GetPageGraphicRefEnumerator(0), 3},
             {"paths", p->GetPageGraphicRefEnumerator(XEK_UNIT_PATH), 2},
             {"annotated", p->GetPageAnnotEnumerator(), 1},
             {"custom objects", p->GetPageCustomObjectEnumerator(), 1},
         };
         for (const Walk& w : walks) {
           SCOPED_TRACE(w.name);
           ASSERT_NE(nullptr, w.e);
           EXPECT_EQ(w.refs, Count(w.e));
           p->FreePageGraphicRefEnumerator(w.e);
         }
       }},
      {"29 the page frees what it handed out",
       [&] {
         __XEK_TEXTNODE* texts = nullptr;
         ASSERT_EQ(0, p->GetPageTextContentStream(texts));
         __XEK_SEARCHOPTION option;
         option.text = L"page";
         __XEK_SEARCHRESULT* results = nullptr;
         unsigned count = 0;
         ASSERT_EQ(XEK_FIND_FOUND, p->FindTextInPage(option, results, count));
         // After this call the list in texts and the results must not be read any more; texts is
         // filled again below before it is looked at.
         EXPECT_EQ(0, p->FreeAllTempData());
         // Asked again afterwards, everything is made afresh.
         ASSERT_EQ(0, p->GetPageTextContentStream(texts));
         EXPECT_NE(nullptr, texts);
         EXPECT_EQ(0, p->FreeAllTempData());
         // A second call in a row finds nothing left to free and must still succeed.
         EXPECT_EQ(0, p->FreeAllTempData());
       }},
      {"30-31 font list",
       [&] {
         __XEK_DOCFONTINFO* fonts = nullptr;
         unsigned count = 0;
         ASSERT_EQ(0, p->GetPageFontInfo(fonts, count));
         // One text line in one font gives one entry, and the list is freed with the count it came
         // with.
         ASSERT_EQ(1u, count);
         EXPECT_EQ(L"DejaVu Sans", Wide(fonts[0].faceName));
         p->FreePageFontInfo(fonts, count);
       }},
      {"32 search",
       [&] {
         __XEK_SEARCHOPTION option;
         option.text = L"PAGE";
         // Up to three characters are wanted on each side of the match. In the text, page starts
         // at index 6, so the three before it are l, o and the space; nothing follows it, which
         // gives the context expected below.
         option.contextLength = 3;
         __XEK_SEARCHRESULT* results = nullptr;
         unsigned count = 0;
         // The capitals match because case is ignored unless matchCase is set; the same option
         // with it set finds nothing.
         ASSERT_EQ(XEK_FIND_FOUND, p->FindTextInPage(option, results, count));
         ASSERT_EQ(1u, count);
         EXPECT_GE(results[0].boxCount, 1u);
         EXPECT_EQ(L"lo page", Wide(results[0].context));
         option.matchCase = true;
         EXPECT_EQ(XEK_FIND_NONE, p->FindTextInPage(option, results, count));
       }},
      {"33 scripts", [&] { EXPECT_EQ(DKR_NOTSUPPORTED, p->RunScript(nullptr, nullptr)); }},
      {"34-35 references by id and by anchor",
       [&] {
         ASSERT_NE(nullptr, Ref(firstRef_));
         EXPECT_EQ(Ref(firstRef_), p->GetGraphicRefByID(firstRef_));
         // 0 is never a reference's id, so it finds none.
         EXPECT_EQ(nullptr, p->GetGraphicRefByID(0));
         EXPECT_EQ(Ref(firstRef_), p->GetGraphicRefByAnchorName(L"here"));
         EXPECT_EQ(nullptr, p->GetGraphicRefByAnchorName(L"there"));
       }},
      {"36-38 hit tests, topmost first",
       [&] {
         __XEK_HITTESTINFO info;
         // The annotation and the action belong to the path unit, and the hit on its reference
         // reports them.
         ASSERT_TRUE(p->HitTestTopInfo(kFirstOnly, info));
         EXPECT_EQ(firstRef_, info.refID);
         EXPECT_TRUE(info.hasAnnotation);
         EXPECT_TRUE(info.hasAction);
         EXPECT_EQ(XEK_UNIT_PATH, info.unitType);
         // The second square is drawn later and so is hit first. With true, that plain square is
         // passed over and the one beneath, which carries the action and the annotation, is the
         // answer.
         EXPECT_EQ(Ref(secondRef_), p->HitTestTop(kOverlap, false));
         EXPECT_EQ(Ref(firstRef_), p->HitTestTop(kOverlap, true));
         // HitTestNext goes on downwards from the reference given: below the second square comes
         // the first, and below that nothing at this point.
         EXPECT_EQ(Ref(firstRef_), p->HitTestNext(kOverlap, Ref(secondRef_), false));
         EXPECT_EQ(nullptr, p->HitTestNext(kOverlap, Ref(firstRef_), false));
       }},
      {"39-40 selection as interface parts",
       [&] {
         IXEKGraphicRef** refs = nullptr;
         unsigned count = 0;
         // Mode 2 over the whole page takes all three references and lists them in drawing order.
         ASSERT_EQ(0, p->SelectGraphicRef(__DK_BOX{0, 0, 1000, 800}, 2, refs, count));
         ASSERT_EQ(3u, count);
         EXPECT_EQ(Ref(textRef_), refs[0]);
         EXPECT_EQ(Ref(firstRef_), refs[1]);
         EXPECT_EQ(Ref(secondRef_), refs[2]);
         p->FreeGraphicRefList(refs);
         // In mode 0 the first square, 300 to 400, lies wholly within 290 to 420 and is taken; the
         // second reaches 450 and is left out although it overlaps the box.
         ASSERT_EQ(0, p->SelectGraphicRef(__DK_BOX{290, 290, 420, 420}, 0, refs, count));
         ASSERT_EQ(1u, count);
         EXPECT_EQ(Ref(firstRef_), refs[0]);
         p->FreeGraphicRefList(refs);
         p->FreeGraphicRefList(nullptr);
       }},
      {"41 next in block",
       [&] {
         EXPECT_EQ(Ref(firstRef_), p->GetNextGraphicRefInBlock(Ref(textRef_)));
         EXPECT_EQ(Ref(secondRef_), p->GetNextGraphicRefInBlock(Ref(firstRef_)));
         // The last reference in the block has no next one, and the walk does not wrap round.
         EXPECT_EQ(nullptr, p->GetNextGraphicRefInBlock(Ref(secondRef_)));
       }},
      {"42-44 hiding",
       [&] {
         image_test::Canvas all(kSide), hidden(kSide), inPrintOnly(kSide), shown(kSide);
         Draw(p, all);
         // Hiding from neither screen nor print is refused, and the next line checks that the
         // refused call left no record of hidden references.
         EXPECT_EQ(DKR_INVALIDARG, p->HideGraphicRef(Ref(secondRef_), false, false));
         EXPECT_EQ(nullptr, page_->HiddenRefs());
         EXPECT_EQ(0, p->HideGraphicRef(Ref(secondRef_)));
         Draw(p, hidden);
         EXPECT_GT(image_test::Differing(all, hidden), 0);
         EXPECT_EQ(0, p->HideGraphicRef(Ref(firstRef_), false, true));  // still on screen
         Draw(p, inPrintOnly);
         // The first square is now hidden for printing alone, so the screen drawing matches the
         // one where just the second was hidden.
         EXPECT_EQ(0, image_test::Differing(hidden, inPrintOnly));
         // Puts the page back as it was, which the later cases rely on as well as the comparison
         // below.
         p->UnhideAllGraphicRefs();
         Draw(p, shown);
         EXPECT_EQ(0, image_test::Differing(all, shown));
       }},
      {"45 position",
       [&] {
         long block = 0;
         int layer = -1;
         // The outputs start at 0 and -1, so the non-zero block at the end shows the call filled
         // it in.
         ASSERT_EQ(0, p->GetGraphicRefPosition(Ref(firstRef_), block, layer));
         long expectBlock = 0;
         int expectLayer = -1;
         ASSERT_EQ(0, page_->GetGraphicRefPosition(
                          static_cast<const CXPLGraphicRef*>(Ref(firstRef_)), expectBlock,
                          expectLayer));
         EXPECT_EQ(expectBlock, block);
         EXPECT_EQ(expectLayer, layer);
         EXPECT_NE(0, block);
       }},
      {"46-47 template pages",
       [&] {
         ASSERT_EQ(1u, p->GetTemplatePageCount());
         IXEKTemplatePage* tpl = p->GetTemplatePageByIndex(0);
         ASSERT_NE(nullptr, tpl);
         EXPECT_EQ(static_cast<void*>(tpl), tpl->QueryInterface(XEK_IID_IXEKTemplatePage));
         auto* unit = static_cast<IXEKBaseUnit*>(tpl->QueryInterface(XEK_IID_IXEKBaseUnit));
         ASSERT_NE(nullptr, unit);
         EXPECT_EQ(templateID_, unit->GetID());
         EXPECT_EQ(L"frame", Wide(tpl->GetName()));
         EXPECT_EQ(0, tpl->GetZOrder());
         IXEKPage* own = tpl->GetPageObj();
         ASSERT_NE(nullptr, own);
         // A template's page stands outside the document's page sequence and so has number 0; it
         // has no template pages of its own either.
         EXPECT_EQ(0u, own->GetPageNumber());
         EXPECT_EQ(0u, own->GetTemplatePageCount());
         EXPECT_EQ(nullptr, p->GetTemplatePageByIndex(1));
       }},
  };
  // The trace puts the case's name, and with it the slot numbers, into each failure message.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// References of a part written before unit ids (1.0) take temporary ids as they are read,
// one each, and clips get their reference as parent; a save as 1.1 or 1.2 writes each a real
// id of its own, under the document's id counter, by which the reopened page finds it.
class ReferenceIDs : public edit_test::EditingTest {
 protected:
  /// The page's references in drawing order.
  static std::vector<CXPLGraphicRef*> Refs(CXPLPage* page) {
    std::vector<CXPLGraphicRef*> out;
    // A null page or one with no content gives an empty list, which the callers' size checks then
    // report.
    CXPLContent* content = page ? page->GetContent() : nullptr;
    std::unique_ptr<CXPLGREnumerator> walk = content ? content->GetGREnumerator() : nullptr;
    while (walk && walk->MoveNext()) out.push_back(walk->Current());
    return out;
  }
};

TEST_F(ReferenceIDs, ReadFromOneZeroAndUpgradedBySaving) {
  ASSERT_NE(nullptr, Open("v10_refs.ktvf"));
  CXPLPage* page = CXPLPage::FromInterface(doc_->GetPage(1u));
  ASSERT_NE(nullptr, page);
  std::vector<CXPLGraphicRef*> refs = Refs(page);
  ASSERT_EQ(3u, refs.size());
  std::set<long> ids;
  for (CXPLGraphicRef* ref : refs) {
    // Temporary ids are negative, so they cannot collide with the real ones, which are above 0.
    EXPECT_LT(ref->GetID(), 0);
    ids.insert(ref->GetID());
  }
  EXPECT_EQ(3u, ids.size());
  ASSERT_EQ(1u, refs[1]->GetClipCount());
  EXPECT_EQ(static_cast<CXPLObject*>(refs[1]), refs[1]->GetClipObj(0)->GetParent());
  doc_->ReleasePage(page);

  // Each version is written from the 1.0 book itself, not from the previous upgrade, because the
  // end of the loop body goes back to the original.
  for (KTVF_VERSION version : {KTVF_VERSION(0x101), KTVF_VERSION(0x102)}) {
    SCOPED_TRACE(version);
    const std::string saved = work_ / ("upgraded_" + std::to_string(version) + ".ktvf");
    ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(saved).c_str(), version, 16));
    const std::string text = edit_test::PartText(saved, "/Doc_1/Pages/Page_1.xml", work_.path());
    // Looks at the written page part itself: an id of 0 there would mean a reference saved without
    // one.
    EXPECT_EQ(std::string::npos, text.find("ID=\"0\"")) << text;
    const std::string kept = path_;
    // Reopen opens whatever path_ names, so it is pointed at the upgraded book for the checks and
    // restored afterwards.
    path_ = saved;
    ASSERT_NE(nullptr, Reopen());
    page = CXPLPage::FromInterface(doc_->GetPage(1u));
    ASSERT_NE(nullptr, page);
    refs = Refs(page);
    ASSERT_EQ(3u, refs.size());
    ids.clear();
    // The highest id the document counts as used; an id above it could be handed out again to a
    // unit added later.
    const long most = doc_->GetParserContext()->GetMaxUnitID();
    for (CXPLGraphicRef* ref : refs) {
      const long id = ref->GetID();
      EXPECT_GT(id, 0);
      EXPECT_LE(id, most);
      EXPECT_NE(30, id);  // the path's
      ids.insert(id);
      // If two references shared an id, the lookup would give the same one for both and fail for
      // one of them.
      EXPECT_EQ(ref, page->GetGraphicRefByID(id));
    }
    EXPECT_EQ(3u, ids.size());
    doc_->ReleasePage(page);
    path_ = kept;
    // The 1.0 book is opened again so that the next version starts from references with temporary
    // ids.
    ASSERT_NE(nullptr, Reopen());
  }
}

// A 1.0 book of many references, its pages read, dropped by a small cache and read again
// (each reading hands out ids of its own), saved as 1.1 and then as 1.2 from the same
// opening: every saved book gives each reference an id of its own, above the units' and
// within the document's id counter, so units added later take ids no reference has.
TEST_F(ReferenceIDs, SavedAsLaterVersionsOneAfterAnother) {
  ASSERT_NE(nullptr, Open("v10_refs_many.ktvf"));
  const unsigned pages = doc_->GetPageCount();
  ASSERT_EQ(40u, pages);
  // With room for 2 pages out of 40, a walk from first to last has pushed each page out long
  // before the second round returns to it.
  doc_->SetPageCacheCapacity(2);
  for (int round = 0; round < 2; ++round) {
    for (unsigned n = 1; n <= pages; ++n) {
      CXPLPage* page = CXPLPage::FromInterface(doc_->GetPage(n));
      ASSERT_NE(nullptr, page);
      doc_->ReleasePage(page);
    }
  }
  // This page keeps the references it has already read through both saves, while most others have
  // been dropped, so the saves meet pages in both states. It is released after the loop.
  CXPLPage* held = CXPLPage::FromInterface(doc_->GetPage(3u));  // in memory over the saves
  ASSERT_NE(nullptr, held);
  for (KTVF_VERSION version : {KTVF_VERSION(0x101), KTVF_VERSION(0x102)}) {
    SCOPED_TRACE(version);
    const std::string saved = work_ / ("many_" + std::to_string(version) + ".ktvf");
    // file_ is not reopened between the versions, so the second save must not be upset by what the
    // first one did.
    ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(saved).c_str(), version, 16));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    // The saved book gets a file object of its own, and the original stays open. hold frees it at
    // the end of each round, so doc and its pages must not be used beyond that.
    std::unique_ptr<CXPLKTVFFile, FileDeleter> hold(static_cast<CXPLKTVFFile*>(file));
    ASSERT_EQ(0, file->Open(ktvf_test::W(saved).c_str(), 0));
    IXEKDoc* face = nullptr;
    ASSERT_EQ(0, file->OpenDoc(face, 0));
    auto* doc = static_cast<CXPLDocument*>(face);
    const long most = doc->GetParserContext()->GetMaxUnitID();
    // One set for the whole book, outside the page loop, so an id repeated on two different pages
    // is caught too.
    std::set<long> ids;
    size_t refs = 0;
    for (unsigned n = 1; n <= pages; ++n) {
      CXPLPage* page = CXPLPage::FromInterface(doc->GetPage(n));
      ASSERT_NE(nullptr, page);
      for (CXPLGraphicRef* ref : Refs(page)) {
        ++refs;
        const long id = ref->GetID();
        ids.insert(id);
        EXPECT_GT(id, 30);  // above the path's
        EXPECT_LE(id, most) << "page " << n;
        EXPECT_EQ(ref, page->GetGraphicRefByID(id));
      }
      doc->ReleasePage(page);
    }
    EXPECT_EQ(1000u, refs);
    // As many different ids as references means no id was given twice among the 1000.
    EXPECT_EQ(refs, ids.size());
  }
  doc_->ReleasePage(held);
}

// A launch operation's file is read through its file reference: bytes an editor gave it are
// what it launches before any save (a new one has nothing stored yet), and after replacing a
// saved file, the new bytes.
class LaunchFile : public edit_test::PageUnitTest {
 protected:
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = work_ / name;
    EXPECT_TRUE(qx::test::WriteFile(path, bytes));
    return path;
  }
  /// The page's first action's first operation, as a launch.
  IXEKLaunchActionOp* Launch() {
    // Each step passes a null on, so a missing action or operation ends as null and the caller
    // asserts it.
    IXEKActions* actions = page_ ? page_->GetActions() : nullptr;
    IXEKAction* action = actions ? actions->GetActionByIndex(0) : nullptr;
    IXEKActionOp* op = action ? action->GetActionOpByIndex(0) : nullptr;
    return op ? static_cast<IXEKLaunchActionOp*>(op->QueryInterface(XEK_IID_IXEKLaunchActionOp))
              : nullptr;
  }
  static std::string Read(IXEKLaunchActionOp* launch, long& rc) {
    __DKFILEINFO info;
    rc = launch->GetFileData(info);
    // The bytes are copied out before FreeFileData gives the buffer back; missing data reads as an
    // empty string.
    std::string out(reinterpret_cast<char*>(info.data), info.data ? info.length : 0);
    launch->FreeFileData(info);
    return out;
  }
};

TEST_F(LaunchFile, ReadsWhatTheEditorHolds) {
  auto* pageEditor = EditorOf<CXPLPageEditor>(page_);
  auto* list = EditorOf<CXPLActionsEditor>(pageEditor->CreateActions());
  ASSERT_NE(nullptr, list);
  auto* action = static_cast<IXEKActionEditor*>(
      list->AddAction()->QueryInterface(XEK_IID_IXEKActionEditor));
  ASSERT_NE(nullptr, action);
  action->SetEvent(4);
  IXEKLaunchActionOp* made = action->AddLaunchAction();
  ASSERT_NE(nullptr, made);
  auto* editor = static_cast<IXEKLaunchActionOpEditor*>(
      made->QueryInterface(XEK_IID_IXEKLaunchActionOpEditor));
  ASSERT_NE(nullptr, editor);
  // The editor is given the path of a file, while Read returns the file's bytes.
  editor->SetFileData(ktvf_test::W(WriteFile("first.bin", "first bytes")).c_str());
  pageEditor->EndBatchUpdate();
  // Starts at -1 so that the 0 checked below must have come from GetFileData.
  long rc = -1;
  EXPECT_EQ("first bytes", Read(made, rc));
  EXPECT_EQ(0, rc);

  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  // The operation and the editors made above belong to the document before the reopening, so the
  // page, the operation and its editor are all fetched again.
  page_ = CXPLPage::FromInterface(doc_->GetPage(pageNumber_));
  IXEKLaunchActionOp* read = Launch();
  ASSERT_NE(nullptr, read);
  EXPECT_EQ("first bytes", Read(read, rc));
  EXPECT_EQ(0, rc);
  editor = static_cast<IXEKLaunchActionOpEditor*>(
      read->QueryInterface(XEK_IID_IXEKLaunchActionOpEditor));
  ASSERT_NE(nullptr, editor);
  editor->SetFileData(ktvf_test::W(WriteFile("second.bin", "second bytes")).c_str());
  // Nothing has been saved since the replacement, so the stored file still holds the first bytes
  // and the new ones must come from the editor.
  EXPECT_EQ("second bytes", Read(read, rc));
  EXPECT_EQ(0, rc);
  doc_->ReleasePage(page_);
}

// A launch operation whose file the package holds keeps the file given in its place at the
// next save: made and saved in this session, or read from the saved book, its replacement
// is what the reopened book launches.
TEST_F(LaunchFile, AReplacedFileIsSaved) {
  auto* pageEditor = EditorOf<CXPLPageEditor>(page_);
  auto* list = EditorOf<CXPLActionsEditor>(pageEditor->CreateActions());
  ASSERT_NE(nullptr, list);
  auto* action = static_cast<IXEKActionEditor*>(
      list->AddAction()->QueryInterface(XEK_IID_IXEKActionEditor));
  ASSERT_NE(nullptr, action);
  action->SetEvent(4);
  ASSERT_NE(nullptr, action->AddLaunchAction());
  // Files are named after their bytes, so each replacement comes from a file of its own and leaves
  // the earlier ones untouched.
  auto replace = [&](IXEKLaunchActionOp* op, const std::string& bytes) {
    auto* editor =
        static_cast<IXEKLaunchActionOpEditor*>(op->QueryInterface(XEK_IID_IXEKLaunchActionOpEditor));
    ASSERT_NE(nullptr, editor);
    editor->SetFileData(ktvf_test::W(WriteFile(bytes + ".bin", bytes)).c_str());
  };
  replace(Launch(), "first");
  pageEditor->EndBatchUpdate();
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  long rc = -1;
  // Each row replaces the file, saves, and reads it twice: in the same session and again after
  // reopening.
  struct Row {
    const char* name;
    bool reopen;  // the operation read from the saved book, else the one made here
    const char* bytes;
  };
  const Row kRows[] = {{"made in this session", false, "second"},
                       {"read from the saved book", true, "third"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    if (row.reopen) {
      // The page is given back before its document is replaced.
      doc_->ReleasePage(page_);
      ASSERT_NE(nullptr, Reopen());
      page_ = CXPLPage::FromInterface(doc_->GetPage(pageNumber_));
      ASSERT_NE(nullptr, page_);
    }
    ASSERT_NE(nullptr, Launch());
    // Launch is asked for anew each time because page_, which it starts from, changes with every
    // reopening.
    replace(Launch(), row.bytes);
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    EXPECT_EQ(row.bytes, Read(Launch(), rc));
    doc_->ReleasePage(page_);
    ASSERT_NE(nullptr, Reopen());
    // This page stays held into the next row, which releases it before reopening; the one from the
    // last row is released after the loop.
    page_ = CXPLPage::FromInterface(doc_->GetPage(pageNumber_));
    ASSERT_NE(nullptr, Launch());
    EXPECT_EQ(row.bytes, Read(Launch(), rc));
    EXPECT_EQ(0, rc);
  }
  doc_->ReleasePage(page_);
}

}  // namespace xek_page_test
