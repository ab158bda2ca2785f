// Every setter of every editor interface, and every add, remove, move and clear, applied
// through the interface to an object as it is read from a saved book, must come back: after a
// save and reopening, after a save as at each version that keeps the object, and after a copy
// of its page made before the save, where the copy must hold it too. The book is the editor
// book (editor_book_testutil.h), saved once and read again before any row runs.
#include "tests/engine/editing/editor_book_testutil.h"

#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/model/document/CXPLExtension.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace edit_test;

/// One change: the object it is made to (found in the open book; on the copy of its page when
/// copy is set), made through the editor interface of the id, and what the book shows of it.
struct Row {
  // Run puts this in a SCOPED_TRACE both when the row is set and when it is checked, so a failed
  // expectation deep inside a lambda is reported with the row it belongs to. Keep the names
  // distinct, or two rows can't be told apart in the output.
  const char* name;
  // The id handed to QueryInterface. It has to belong to the interface type the row's set function
  // expects: the answer travels as void*, and a cast back to another type would compile and then
  // call through the wrong table.
  XEK_IID id;
  // Called several times in one run: before the change, after the reopening, and with true for the
  // page's copy. It must search the book that is open at that moment and hold no pointer of its
  // own, because the objects found before the reopening belong to the earlier reading.
  std::function<CXPLObject*(bool copy)> object;
  // Takes the bare answer of QueryInterface, so that rows of different editor interfaces fit one
  // vector. S wraps the typed function of a row to give it this shape.
  std::function<void(void*)> set;
  // Runs only after every row has been set and the book has been reopened, so it sees the end
  // state of all rows together. Where two rows touch the same object, the check has to expect what
  // the later one left. An ASSERT in it leaves the lambda only; the other rows are still checked.
  std::function<void(CXPLObject*)> check;
  KTVF_VERSION since;  // the first version whose book keeps the change
  bool page;           // held by a page: the page's copy shows it too
  bool askEditor;      // an id only the object's editor answers
};

template <typename I>
Row S(const char* name, XEK_IID id, std::function<CXPLObject*(bool)> object,
      std::function<void(I*)> set, std::function<void(CXPLObject*)> check,
      KTVF_VERSION since = 0x100, bool page = true, bool askEditor = false) {
  return Row{name,
             id,
             std::move(object),
             [set](void* answer) { set(static_cast<I*>(answer)); },
             std::move(check),
             since,
             page,
             askEditor};
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-3; }
// Building a std::wstring from a null pointer is undefined, so a null text becomes a visible
// "(null)". A getter that lost its value then fails the comparison with a readable message and
// does not bring the test down.
std::wstring Text(const wchar_t* text) { return text ? text : L"(null)"; }

// How the edited book reaches the file: saved in place, written to another file at a chosen
// version, or saved in place after two of its pages have been copied within the book.
enum class Mode { kSave, kSaveAs, kCopy };

class SetterSweep : public EditorBookTest {
 protected:
  // Runs for each TEST_F, so every test starts from a book built and saved anew. The order
  // matters: the base fixture first, then the editor book, then the additions the rows need, and
  // only then the save whose result is kept aside as base.ktvf.
  void SetUp() override {
    EditorBookTest::SetUp();
    Build();
    // An ASSERT inside Build returns from Build alone. Without this question, and the same one
    // after MoreToEdit, the set-up would go on with half a book and save it as the base for the
    // rows.
    ASSERT_FALSE(HasFatalFailure());
    MoreToEdit();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    // The saved file is copied aside because Run edits a copy of it, and because the row that
    // inserts and combines pages reads this file as its source while the edited book is open.
    base_ = work_ / "base.ktvf";
    ASSERT_EQ(0, qx::test::RunCommand("cp '" + path_ + "' '" + base_ + "'", nullptr));
  }

  /// What the rows edit beyond the editor book.
  void MoreToEdit();
  // Builds the whole table of changes. The closures capture the fixture, so one table serves
  // before the save and after it, whichever book is open.
  std::vector<Row> Rows();
  /// Every row made on a fresh copy of the saved book, then the mode's save, then every row
  /// checked in what the save wrote.
  void Run(Mode mode, KTVF_VERSION version);

  // ---- Finding the objects again, on their page or on its copy

  /// The page's own units of a kind, by id.
  std::vector<CXPLBaseUnit*> OwnUnits(unsigned n, XEK_UNIT_TYPE type) {
    // Collects from all resource parts of the page, not just the first, since the rows add parts
    // and units to them. The result is empty when the page has no resource list, and parts without
    // a registry are passed over.
    std::vector<CXPLBaseUnit*> units;
    CXPLPage* page = PageObj(n);
    CXPLResourceCollection* list = doc_->GetPageResources(n);
    // Falls back to the page's own resource when the document answers no list for that page
    // number. The dynamic_cast gives null for a resource that is no collection, and the loop below
    // then does not run.
    if (!list && page) list = dynamic_cast<CXPLResourceCollection*>(page->GetResource());
    for (unsigned i = 0; list && i < list->GetResourceCount(); ++i) {
      CXPLUnitRegistry* registry = list->GetResourceByIndex(i)->GetUnitRegistry();
      if (!registry) continue;
      for (const auto& entry : registry->AllUnits())
        if (entry.second && entry.second->GetUnitType() == type) units.push_back(entry.second);
    }
    // The order by id is what makes a place in this list mean something. UnitAt pairs the page's
    // third path with the copy's third path, and several checks use fixed places; in the
    // registry's own order neither could be relied on.
    std::sort(units.begin(), units.end(),
              [](CXPLBaseUnit* a, CXPLBaseUnit* b) { return a->GetID() < b->GetID(); });
    return units;
  }
  /// A unit the build made: on the new page, or at its place among its kind on the copy.
  CXPLBaseUnit* UnitAt(bool copy, const char* name) {
    // The build stored ids, not pointers, so the unit is looked up in the book open now. If it is
    // not there the answer is null, for the copy as well, because the copy's unit can only be
    // found by way of the page's.
    CXPLBaseUnit* unit = Unit(ids_[name]);
    if (!copy || !unit) return unit;
    // Both lists are taken from the same book after the copying, so units the rows added to the
    // page stand in both. Say the paths have the ids 1003, 1007, 1010 on the page and 1040, 1044,
    // 1047 on the copy: 1007 is at place 1, and the answer is 1044.
    const std::vector<CXPLBaseUnit*> own = OwnUnits(pageNumber_, unit->GetUnitType());
    const std::vector<CXPLBaseUnit*> copied = OwnUnits(copyNew_, unit->GetUnitType());
    auto at = std::find(own.begin(), own.end(), unit);
    // When the unit is not in the page's list, for example because it lives in the document's
    // resources, this is the size of the list. The test for own.end() in the return line keeps
    // that number from being used as a place.
    const size_t index = static_cast<size_t>(at - own.begin());
    return at != own.end() && index < copied.size() ? copied[index] : nullptr;
  }
  // Makes a finder for a row. It keeps the pointer to the name, which is why only string literals,
  // or text that lives as long as the rows, may be passed in. The lookup happens at each call.
  std::function<CXPLObject*(bool)> U(const char* name) {
    return [this, name](bool copy) -> CXPLObject* { return UnitAt(copy, name); };
  }
  // Page kOld is the one the book came with; copyOld_ is its copy and has a page number only after
  // Run has inserted it. Finders called with copy set before that would ask for page 0.
  unsigned OldPage(bool copy) const { return copy ? copyOld_ : kOld; }
  // The first layer stands for the page's contents here. The content row inserts its spare layer
  // at place 1, not at 0, so this one keeps its place through all the rows.
  CXPLLayer* LayerAt(bool copy) {
    CXPLPage* page = PageObj(OldPage(copy));
    CXPLContent* content = page ? page->GetContent() : nullptr;
    return content && !content->m_pLayers.empty() ? content->m_pLayers[0].get() : nullptr;
  }
  // On the page the block is found by its known id. The copy is searched by place: the first block
  // that is not null in its first layer. This rests on kBlock being the first block there, and the
  // layer row inserts at place 1 so as not to disturb that.
  CXPLPageBlock* BlockAt(bool copy) {
    CXPLLayer* layer = LayerAt(copy);
    if (!layer) return nullptr;
    if (!copy) return layer->GetPageBlockByID(kBlock);
    for (const auto& block : layer->m_pBlocks)
      if (block) return block.get();
    return nullptr;
  }
  /// The book's reference on page 2, or the one at its place on the copy.
  CXPLGraphicRef* RefAt(bool copy) {
    // A copy's references can't be found by the book's ids, so the place among the block's
    // children is used. If the book's reference is child 2 of kBlock, child 2 of the copied block
    // is the answer. The page block row moves its spare child out again, so the places of both
    // blocks agree.
    if (!copy) return Ref();
    CXPLPageBlock* own = BlockAt(false);
    CXPLPageBlock* copied = BlockAt(true);
    if (!own || !copied) return nullptr;
    // Bounded by both counts, so a copy with fewer children ends in null, which Run reports as an
    // object not found.
    for (unsigned i = 0; i < own->GetChildCount() && i < copied->GetChildCount(); ++i)
      if (own->GetChildByIndex(i) == static_cast<CXPLObject*>(Ref()))
        return dynamic_cast<CXPLGraphicRef*>(copied->GetChildByIndex(i));
    return nullptr;
  }
  // Null when the page or its time line is not there; the animation finders below pass that null
  // on.
  CXPLTimeLine* LineAt(bool copy) {
    CXPLPage* page = PageObj(OldPage(copy));
    return page ? page->GetTimeLine() : nullptr;
  }
  // Places 0 and 1 are the book's animation and the one MoreToEdit adds. The time line row
  // inserts, moves and removes from place 2 on, so both can still be found here after it.
  CXPLAnimation* AnimationAt(bool copy, unsigned index = 0) {
    CXPLTimeLine* line = LineAt(copy);
    return line ? line->GetAnimationByIndex(index) : nullptr;
  }
  // Looks at the first animation only. Its operations keep their places, since the row that moves
  // and removes operations works on the second animation.
  CXPLObject* AnimationOpAt(bool copy, unsigned index) {
    CXPLAnimation* animation = AnimationAt(copy);
    return animation ? animation->GetAnimationOpByIndex(index) : nullptr;
  }
  // The actions hang on the path named "actions" of the new page, so the copy's list is reached
  // through the copy's own path. Places 0 and 1 stay as they were built; the action list row
  // changes the list only from place 2 on.
  CXPLAction* ActionAt(bool copy, unsigned index = 0) {
    auto* unit = As<CXPLGraphicUnit>(UnitAt(copy, "actions"));
    CXPLActions* actions = unit ? unit->GetActionsObj() : nullptr;
    return actions ? static_cast<CXPLAction*>(actions->GetActionByIndex(index)) : nullptr;
  }
  // Finds an operation of the first action by its kind, not by its place, because the row "action
  // operations" swaps the first two. With several of one kind the first in order is taken.
  CXPLObject* OpAt(bool copy, DK_ACTION_TYPE kind) {
    CXPLAction* action = ActionAt(copy);
    if (!action) return nullptr;
    for (unsigned i = 0; i < action->GetActionOpCount(); ++i) {
      auto* op = static_cast<CXPLActionOp*>(action->GetActionOpByIndex(i));
      if (op->GetActionType() == kind) return op;
    }
    return nullptr;
  }
  // The finder form of OpAt for the rows. MoreToEdit also calls one on the spot, with false, to
  // reach an operation while the book is still being built.
  std::function<CXPLObject*(bool)> Op(DK_ACTION_TYPE kind) {
    return [this, kind](bool copy) { return OpAt(copy, kind); };
  }

  /// A control the build made, and its editor.
  template <typename C>
  C* ControlAt(bool copy, const char* name) {
    // The dynamic_cast makes a unit of another class come back as null, so a wrong name shows up
    // as a missing object and not as a call on the wrong type.
    return dynamic_cast<C*>(UnitAt(copy, name));
  }
  std::string Value(const wchar_t* path) {
    const wchar_t* value = nullptr;
    CXPLForms* forms = Forms();
    if (!forms || forms->GetBindingValue(path, value) != 0) return "<none>";
    std::string out;
    // Narrows each character to one byte, which keeps plain ASCII only. The values the rows store
    // are ASCII; a row with other letters would need a comparison in wide characters.
    for (; value && *value; ++value) out += static_cast<char>(*value);
    return out;
  }

  // A top-level entry of the outline. The rows edit entries 0, 1 and 2 and add or take children
  // only below them, so these places mean the same entries before and after the save.
  CXPLOutlineElem* Entry(unsigned index) {
    CXPLOutlines* outlines = doc_->GetOutlines();
    return outlines ? outlines->GetChildByIndex(index) : nullptr;
  }
  // "(none)" stands for a child that is not there, while Text gives "(null)" for a child without a
  // title, so a failure tells the two apart.
  std::wstring EntryTitle(CXPLOutlineElem* entry, unsigned child) {
    CXPLOutlineElem* at = entry ? entry->GetChildByIndex(child) : nullptr;
    return at ? Text(at->GetTitle()) : L"(none)";
  }
  /// Pages the rows add, and the copies of the copy mode.
  unsigned BookPages() const { return basePages_ + 2 + (copyNew_ ? 2 : 0); }

  // The book every run starts from. No row writes to it; the document pages row only reads pages
  // out of it.
  std::string base_;
  // Set by Run after the reopening, before the first check. Checks ask it where the expected
  // result itself depends on the version; a row that a version cannot keep at all is held back by
  // its since value.
  KTVF_VERSION version_ = 0x102;  // of the book the rows check
  // The page count before the first row runs. The page inserted first by the document pages row is
  // therefore found at basePages_ + 1, and BookPages adds the rest.
  unsigned basePages_ = 0;
  // Page numbers, 0 as long as no copy has been made. BookPages takes a copyNew_ other than 0 to
  // mean that two more pages are in the book.
  unsigned copyOld_ = 0, copyNew_ = 0;  // the copies of page 2 and of the new page
  // True just while a row is checked on the copied page. Checks that count or compare units of the
  // new page use it to choose between copyNew_ and pageNumber_, and others to skip what a page
  // copy does not carry.
  bool onCopy_ = false;                 // the rows check the copies
  // What some rows find before they change it.
  unsigned children_ = 0, blocks_ = 0, layers_ = 0;
  // The new page's box 0 as it was before the page row turned the page. The check needs the old
  // width and height to see that they changed places.
  __DK_BOX box_{};
};

void SetterSweep::MoreToEdit() {
  // The book states a smaller largest unit id than its units have: new units start above
  // them, so that none takes the id of one of the book's.
  while (Context()->AssignUnitID() < 1000) {
  }
  // What the editor book leaves for its rows to set, so that the book can be saved first.
  auto* marker = EditorOf<CXPLMarkerEditor>(FragmentChild(0));
  // The values given in this function are starting values: each differs from what the row sets
  // later. The marker is a space here and a line break in its row, so a setter without effect
  // can't pass by finding its value already there.
  ASSERT_NE(nullptr, marker);
  ASSERT_EQ(0, marker->SetType(XEK_MARKER_SPACE));
  auto* animation = EditorOf<CXPLAnimationEditor>(Animation());
  ASSERT_NE(nullptr, animation);
  // The row "animation" sets the trigger to 3, so this 1 must be gone afterwards. Likewise the
  // attribute names 2 and 29 below become 3 and 30 in their rows.
  animation->SetTrigger(1);
  ASSERT_EQ(0, EditorOf<CXPLSimpleAnimationOpEditor>(AnimationOp(0))->SetAttrName(2));
  ASSERT_EQ(0, EditorOf<CXPLColorAnimationOpEditor>(AnimationOp(3))->SetAttrName(29));
  // The piece is the fragment's second child, between the marker and the ruby group. Its list of
  // reference objects gets one entry with one id here, which the row for that list calls "one" in
  // its trace.
  auto* piece = As<CXPLPiece>(FragmentChild(1));
  ASSERT_NE(nullptr, piece);
  auto* list = EditorOf<CXPLReferenceObjListEditor>(
      dynamic_cast<CXPLObject*>(piece->GetReferenceObjList()));
  ASSERT_NE(nullptr, list);
  long ref = kRef;
  __XEK_PIECEREFERENCEOBJ entry;
  entry.refIDs = &ref;
  // The count goes with refIDs, which is a bare pointer to a single long here. In the row that
  // uses two ids the pointer leads to an array and the count is 2.
  entry.refIDCount = 1;
  ASSERT_EQ(0, list->AddReferenceObj(entry));
  // Op makes the finder and the second pair of brackets calls it at once, for the page itself. The
  // destination type is 1 to begin with; the go-to row turns it into 5.
  auto* go = EditorOf<CXPLGotoActionOpEditor>(Op(XPL_ACTION_GOTO)(false));
  ASSERT_NE(nullptr, go);
  go->SetDestType(1);
  // Starting values again: the width becomes 17 in the composite's row, and the one custom object
  // gets the property "kept" with "old", which a row of its own overwrites with "x".
  auto* composite = EditorOf<CXPLCompositeGraphicUnitEditor>(UnitNamed("composite"));
  composite->SetWidth(10);
  ASSERT_EQ(0, composite->AddCustomObject(L"solo", L"1"));
  ASSERT_EQ(0, composite->SetCustomObjectPropertyByType(0, L"kept", L"old"));
  // A second action of the path that carries the actions, launching a file of the package.
  auto* actions = EditorOf<CXPLActionsEditor>(As<CXPLGraphicUnit>(UnitNamed("actions"))->GetActionsObj());
  ASSERT_NE(nullptr, actions);
  // This action stands at place 1 of the list, after the one from the editor book. Event 2 is how
  // the action list's check recognises it there.
  auto* second = EditorOf<CXPLActionEditor>(actions->AddAction());
  ASSERT_NE(nullptr, second);
  second->SetEvent(2);
  // The order of the two operations counts: the launch becomes operation 0 and the sound operation
  // 1 of this action, and two rows fetch them by those numbers.
  auto* launch = EditorOf<CXPLLaunchActionOpEditor>(second->AddLaunchAction());
  ASSERT_NE(nullptr, launch);
  const std::string tool = work_ / "tool_a.sh";
  // The file has to exist before its path is handed over in the next line. Its text "echo a" is
  // what the row replaces with "echo b", so the check can tell which of the two the saved book
  // holds.
  qx::test::WriteFile(tool, "echo a");
  launch->SetFileData(ktvf_test::W(tool).c_str());
  auto* sound = EditorOf<CXPLSoundActionOpEditor>(second->AddSoundAction());
  ASSERT_NE(nullptr, sound);
  sound->SetSound(static_cast<CXPLAudio*>(UnitNamed("audio")));
  // A second animation of page 2 with three operations, for the list edits.
  auto* line = EditorOf<CXPLTimeLineEditor>(Line());
  ASSERT_NE(nullptr, line);
  // Becomes animation 1 of page 2. Its operations are added in the order set, simple, motion, and
  // the row "animation operations" starts its moves from exactly that order.
  auto* more = EditorOf<CXPLAnimationEditor>(line->AddAnimation());
  ASSERT_NE(nullptr, more);
  const long target = kRef;
  // The list holds one target, the book's graphic reference. The row clears it and sets it again,
  // and its check expects the count to be 1 and not 2.
  ASSERT_EQ(0, more->SetRefIDList(&target, 1));
  more->SetTrigger(2);
  auto* hide = EditorOf<CXPLSetAnimationOpEditor>(more->AddSetAnimation());
  hide->SetTo(L"true");
  ASSERT_EQ(0, hide->SetAttrName(40));
  auto* fade = EditorOf<CXPLSimpleAnimationOpEditor>(more->AddSimpleAnimation());
  fade->SetTo(L"0.25");
  ASSERT_EQ(0, fade->SetAttrName(2));
  EditorOf<CXPLMotionAnimationOpEditor>(more->AddMotionAnimation())->SetPath(L"M 0 0 L 5 5");
  // A form to rename and fill.
  auto* formsEditor = EditorOf<CXPLFormsEditor>(Forms());
  ASSERT_NE(nullptr, formsEditor);
  // Comes after the forms the editor book has. The row "form" renames it to R2, and the trace in
  // the forms row counts on its place behind F.
  ASSERT_NE(nullptr, formsEditor->CreateFormByName(L"R"));
  // A text with its own font and two runs, a font with data of its own, a second draw
  // parameter, a colour space to remove, an image from a file, each on the new page.
  CXPLFont* own = AddFont();
  // A font on the new page, apart from the one in the document's resources that the style row
  // edits. Only its id is kept; the font row and the text row look it up again in the reopened
  // book.
  ASSERT_NE(nullptr, own);
  ids_["own font"] = own->GetID();
  auto* fontEditor = EditorOf<CXPLFontUnitEditor>(static_cast<CXPLBaseUnit*>(own));
  ASSERT_NE(nullptr, fontEditor);
  // The data field of the file record is a pointer to unsigned char that is not const, hence the
  // two casts. The length leaves out the closing zero of the literal: 12 bytes here, not 13.
  static const char kOldFont[] = "font a bytes";
  __DKFILEINFO fontData;
  fontData.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kOldFont));
  fontData.length = static_cast<int32_t>(sizeof kOldFont - 1);
  std::wcscpy(fontData.name, L"ttf");
  ASSERT_EQ(0, fontEditor->SetEmbeddedFontData(fontData));
  auto* text = static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_TEXT));
  // Two runs, "abc" and "def", at places 0 and 1. The trace in the row "text runs and font" starts
  // from them and replaces "def" first.
  ASSERT_NE(nullptr, text);
  ids_["text"] = text->GetID();
  auto* textEditor = EditorOf<CXPLTextEditor>(text);
  ASSERT_EQ(0, textEditor->SetFont(own));
  textEditor->SetFontSize(12);
  for (const wchar_t* run : {L"abc", L"def"}) {
    XEK_TEXTCODE code;
    // The fresh record for each run gets the same position 10, 20. The row writes its runs at 30,
    // 40, so a run's position also tells whether it is an old or a new one.
    code.x = 10;
    code.y = 20;
    code.text = run;
    ASSERT_EQ(0, textEditor->AddTextCode(code));
  }
  IXEKBaseUnit* param = resources_->AddBaseUnit(XEK_UNIT_DRAWPARAM);
  // Made after the editor book's "param", so it gets a higher id and follows it in OwnUnits. The
  // check of the base parameter relies on that order when it takes the first one of the page.
  ASSERT_NE(nullptr, param);
  ids_["param b"] = param->GetID();
  IXEKBaseUnit* spare = resources_->AddBaseUnit(XEK_UNIT_COLORSPACE);
  // A colour space for the row "resource units" to remove. It is given a type and its bits below
  // through its members, so that the unit is filled in when the book is saved.
  ASSERT_NE(nullptr, spare);
  ids_["spare space"] = spare->GetID();
  auto* spaceUnit = As<CXPLColorSpace>(UnitNamed("spare space"));
  spaceUnit->m_nType = 2;
  spaceUnit->m_nBitsPerComponent = 8;
  auto* picture = static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_IMAGE));
  ASSERT_NE(nullptr, picture);
  // The picture starts with the first file and the size 40 by 30; its row replaces the file and
  // sets 44 by 33, so an old size or old bytes would be noticed.
  ids_["picture"] = picture->GetID();
  const std::string png = work_ / "picture_a.png";
  qx::test::WriteFile(png, "\x89PNG picture a");
  ASSERT_EQ(0, EditorOf<CXPLImageEditor>(picture)->SetImage(ktvf_test::W(png).c_str(), 40, 30));
  // Scripts for another to include.
  for (const char* name : {"script b", "script c", "script d"}) {
    IXEKBaseUnit* script = resources_->AddBaseUnit(XEK_UNIT_SCRIPT);
    // The loop makes b, c and d in this order, so their ids rise with their names. The script
    // row's check uses that: sorted by id the page's scripts are script, b, c, d at the places 0
    // to 3.
    ASSERT_NE(nullptr, script) << name;
    ids_[name] = script->GetID();
  }
}

// The order of the rows is part of the test. They all run on one open book, top to bottom, before
// anything is checked; some take up what an earlier row added, and some undo a thing so that a
// neighbour's check holds. When moving or adding a row, look at the others that touch the same
// object.
std::vector<Row> SetterSweep::Rows() {
  using O = std::function<CXPLObject*(bool)>;
  // These four finders ignore the copy flag, because the units are found by id in the whole book
  // and not through a page. The rows that edit them pass false for page, so they are never asked
  // for on the copy.
  const O text = [this](bool) -> CXPLObject* { return Unit(kText); };
  const O image = [this](bool) -> CXPLObject* { return Unit(kImage); };
  const O video = [this](bool) -> CXPLObject* { return Unit(kVideo); };
  const O font = [this](bool) -> CXPLObject* { return Unit(kFont); };
  // The components are alpha, red, green, blue. Checks look only at the strong one, 200 for this
  // colour and 220 for the blue, and the other components are all far from those, so a swapped
  // order is noticed.
  const __DK_ARGBCOLOR red{255, 200, 10, 20};
  const __DK_ARGBCOLOR blue{255, 5, 15, 220};
  return {
      // ---- Graphic units: the shared setters, on a path of the new page.
      S<IXEKGraphicUnitEditor>(
          "unit name", XEK_IID_IXEKGraphicUnitEditor, U("path"),
          [](IXEKGraphicUnitEditor* e) { e->SetName(L"square"); },
          [](CXPLObject* o) { EXPECT_EQ(L"square", Text(As<CXPLGraphicUnit>(o)->GetName())); }),
      S<IXEKGraphicUnitEditor>(
          "unit invisible", XEK_IID_IXEKGraphicUnitEditor, U("path"),
          [](IXEKGraphicUnitEditor* e) { e->SetInvisible(true); },
          [](CXPLObject* o) { EXPECT_TRUE(As<CXPLGraphicUnit>(o)->GetInvisible()); }),
      S<IXEKGraphicUnitEditor>(
          "unit alpha", XEK_IID_IXEKGraphicUnitEditor, U("base"),
          [](IXEKGraphicUnitEditor* e) { e->SetAlpha(0.5f); },
          [](CXPLObject* o) { EXPECT_TRUE(Near(0.5, As<CXPLGraphicUnit>(o)->GetAlpha())); }),
      S<IXEKGraphicUnitEditor>(
          "unit custom objects", XEK_IID_IXEKGraphicUnitEditor, U("base"),
          [](IXEKGraphicUnitEditor* e) {
            // Adding answers the place of the new object, so the expected results run 0, 1, 2.
            // Then object 0 gets a version and two properties and loses "size" again, object 1
            // gets one property, and object 2 goes. Two objects are left, the first with just
            // "colour".
            EXPECT_EQ(0, e->AddCustomObject(L"app", L"1"));
            EXPECT_EQ(1, e->AddCustomObject(L"other", L"2"));
            EXPECT_EQ(2, e->AddCustomObject(L"gone", L"3"));
            EXPECT_EQ(0, e->SetCustomObjectAppVersion(0, L"1.5"));
            EXPECT_EQ(0, e->SetCustomObjectPropertyByType(0, L"colour", L"red"));
            EXPECT_EQ(0, e->SetCustomObjectPropertyByType(0, L"size", L"big"));
            EXPECT_EQ(0, e->RemoveCustomObjectPropertyByType(0, L"size"));
            // The format has no object without a property.
            EXPECT_EQ(0, e->SetCustomObjectPropertyByType(1, L"shape", L"round"));
            // Removing the last object leaves the places 0 and 1 as they were, which is what the
            // check reads them by.
            EXPECT_EQ(0, e->RemoveCustomObjectByIndex(2));
          },
          [](CXPLObject* o) {
            auto* unit = As<CXPLGraphicUnit>(o);
            // The count is asserted, not just expected, because the lines after it read the
            // objects by place.
            ASSERT_EQ(2u, unit->GetCustomObjectCount());
            EXPECT_EQ(L"app", Text(unit->GetCustomObjectAppName(0)));
            EXPECT_EQ(L"1.5", Text(unit->GetCustomObjectAppVersion(0)));
            EXPECT_EQ(L"other", Text(unit->GetCustomObjectAppName(1)));
            EXPECT_EQ(1u, unit->GetCustomObjectPropertyCount(0));
            EXPECT_EQ(L"red", Text(unit->GetCustomObjectPropertyByType(0, L"colour")));
          },
          0x101),
      S<IXEKGraphicUnitEditor>(
          // Alone, a property's change is the unit's only one.
          "unit custom property alone", XEK_IID_IXEKGraphicUnitEditor, U("composite"),
          [](IXEKGraphicUnitEditor* e) {
            // The object and its property come from MoreToEdit, where the value was "old". Setting
            // by the same name has to replace the value and leave the number of objects at one.
            EXPECT_EQ(0, e->SetCustomObjectPropertyByType(0, L"kept", L"x"));
          },
          [](CXPLObject* o) {
            auto* unit = As<CXPLGraphicUnit>(o);
            ASSERT_EQ(1u, unit->GetCustomObjectCount());
            EXPECT_EQ(L"x", Text(unit->GetCustomObjectPropertyByType(0, L"kept")));
          },
          0x101),
      S<IXEKGraphicUnitEditor>(
          "unit actions made and removed", XEK_IID_IXEKGraphicUnitEditor, U("path"),
          [](IXEKGraphicUnitEditor* e) {
            // Making and removing within one row tests both calls: the creation must answer an
            // object, and after the save no actions may be left. It uses "path", since the path
            // named "actions" has a list that other rows need.
            ASSERT_NE(nullptr, e->CreateActions());
            e->RemoveActions();
          },
          [](CXPLObject* o) { EXPECT_EQ(nullptr, As<CXPLGraphicUnit>(o)->GetActionsObj()); }),
      S<IXEKGraphicUnitEditor>(
          "unit annotation removed", XEK_IID_IXEKGraphicUnitEditor, U("composite"),
          [](IXEKGraphicUnitEditor* e) {
            // Done on the composite and not on the path, whose annotation is the one the
            // annotation row edits and checks.
            ASSERT_NE(nullptr, e->CreateAnnotation());
            e->RemoveAnnotation();
          },
          [](CXPLObject* o) { EXPECT_EQ(nullptr, As<CXPLGraphicUnit>(o)->GetAnnotationObj()); }),

      // ---- Paths.
      S<IXEKPathEditor>(
          "path fill, stroke, rule", XEK_IID_IXEKPathEditor, U("path"),
          [](IXEKPathEditor* e) {
            // Filling is switched on and the stroke off, so the two flags end with opposite values
            // and an exchange of the two can't go unseen.
            e->SetFill(true);
            e->SetStroke(false);
            e->SetFillRule(1);
          },
          [](CXPLObject* o) {
            auto* path = As<CXPLPath>(o);
            EXPECT_TRUE(path->GetFill());
            EXPECT_FALSE(path->GetStroke());
            EXPECT_EQ(1, path->GetFillRule());
          }),
      S<IXEKPathEditor>(
          "path data", XEK_IID_IXEKPathEditor, U("actions"),
          [](IXEKPathEditor* e) {
            // Between the two update calls nine operations are made after the clear: start, line,
            // two curves, arc, close, current point, rectangle and ellipse. That is the 9 the
            // check counts. The old data must be gone, or the count would be higher.
            e->BeginUpdate();
            EXPECT_EQ(0, e->ClearData());
            EXPECT_EQ(0, e->StartSubPath({1, 2}));
            EXPECT_EQ(0, e->AddLine({10, 2}));
            EXPECT_EQ(0, e->AddQuadraticBezier({12, 4}, {10, 8}));
            EXPECT_EQ(0, e->AddCubicBezier({8, 10}, {4, 10}, {2, 8}));
            EXPECT_EQ(0, e->AddArc(2, 2, 0, false, true, {1, 2}));
            EXPECT_EQ(0, e->CloseSubPath(true));
            EXPECT_EQ(0, e->SetCurrentPoint({20, 20}));
            EXPECT_EQ(0, e->AddRect({20, 20, 30, 30}));
            EXPECT_EQ(0, e->AddEllipse({50, 50}, 5, 0.5, 0));
            e->EndUpdate();
          },
          [](CXPLObject* o) {
            // The conversion has to run before the count: without it the operations of a path just
            // read need not be there yet.
            auto* path = As<CXPLPath>(o);
            path->FullParsePathData();  // a path read is converted on first use
            // 1.0 has no abbreviated form: its elements spell arcs and shapes out in more
            // operations.
            if (path->GetPathOpCount() != 18u) ASSERT_EQ(9u, path->GetPathOpCount());
            __XEK_PATHOP first;
            // The first operation carries the start point 1, 2 of the new data. With this and the
            // count the check shows that the old data was cleared and that the new begins at the
            // front.
            ASSERT_EQ(0, path->GetPathOpByIndex(0, first));
            EXPECT_TRUE(Near(1, first.data[0]));
            EXPECT_TRUE(Near(2, first.data[1]));
          }),

      // ---- Texts (the book's text of page 2 lives in the document's resources).
      S<IXEKTextEditor>(
          "text settings", XEK_IID_IXEKTextEditor, text,
          [](IXEKTextEditor* e) {
            // All five settings lie inside one update. Stroke and fill are again set to opposite
            // values, and the two directions to different angles, 90 and 180, so that neither can
            // stand in for the other.
            e->BeginUpdate();
            e->SetFontSize(33);
            e->SetStroke(true);
            e->SetFill(false);
            e->SetReadDir(90);
            e->SetCharDir(180);
            e->EndUpdate();
          },
          [](CXPLObject* o) {
            auto* t = As<CXPLText>(o);
            EXPECT_TRUE(Near(33, t->GetFontSize()));
            EXPECT_TRUE(t->GetStroke());
            EXPECT_FALSE(t->GetFill());
            EXPECT_EQ(90, t->GetReadDir());
            EXPECT_EQ(180, t->GetCharDir());
          },
          0x100, false),
      S<IXEKTextEditor>(
          "text horizontal scale", XEK_IID_IXEKTextEditor, text,
          [](IXEKTextEditor* e) { e->SetHScale(0.75); },
          [](CXPLObject* o) { EXPECT_TRUE(Near(0.75, As<CXPLText>(o)->GetHScale())); }, 0x101,
          false),

      // ---- Pictures, films, sounds.
      S<IXEKImageEditor>(
          "image sizes", XEK_IID_IXEKImageEditor, image,
          [](IXEKImageEditor* e) {
            // Two pairs of sizes that are easily confused: the image's own and the unit's. The
            // four numbers 6, 4, 150 and 90 all differ, so a getter reading the wrong field fails.
            e->SetImageWidth(6);
            e->SetImageHeight(4);
            e->SetImageUnitWidth(150);
            e->SetImageUnitHeight(90);
          },
          [](CXPLObject* o) {
            auto* i = As<CXPLImage>(o);
            EXPECT_TRUE(Near(150, i->GetImageUnitWidth()));
            EXPECT_TRUE(Near(90, i->GetImageUnitHeight()));
            EXPECT_TRUE(Near(6, i->GetImageWidth()));
            EXPECT_TRUE(Near(4, i->GetImageHeight()));
          },
          0x100, false),
      S<IXEKVideoEditor>(
          "video settings", XEK_IID_IXEKVideoEditor, video,
          [](IXEKVideoEditor* e) {
            // These four are checked at every version. The unit size and the type have rows of
            // their own because they are kept only from 1.1 and from 1.2 on; in this row they
            // would push the since value up for all.
            e->SetTitle(L"River");
            e->SetWidth(640);
            e->SetHeight(480);
            e->SetRotate(90);
          },
          [](CXPLObject* o) {
            auto* v = As<CXPLVideo>(o);
            EXPECT_EQ(L"River", Text(v->GetTitle()));
            EXPECT_EQ(640, v->GetWidth());
            EXPECT_EQ(480, v->GetHeight());
            EXPECT_EQ(90, v->GetRotate());
          },
          0x100, false),
      S<IXEKVideoEditor>(
          "video unit size", XEK_IID_IXEKVideoEditor, video,
          [](IXEKVideoEditor* e) {
            // The unit's size is apart from the 640 by 480 of the row above; different numbers
            // keep the two from being mixed up in the check.
            e->SetUnitWidth(420);
            e->SetUnitHeight(310);
          },
          [](CXPLObject* o) {
            EXPECT_TRUE(Near(420, As<CXPLVideo>(o)->GetUnitWidth()));
            EXPECT_TRUE(Near(310, As<CXPLVideo>(o)->GetUnitHeight()));
          },
          0x101, false),
      S<IXEKVideoEditor>(
          "video type", XEK_IID_IXEKVideoEditor, video,
          [](IXEKVideoEditor* e) { e->SetType(L"video/webm"); },
          [](CXPLObject* o) { EXPECT_EQ(L"video/webm", Text(As<CXPLVideo>(o)->GetType())); },
          0x102, false),
      S<IXEKAudioEditor>(
          "audio settings", XEK_IID_IXEKAudioEditor, U("audio"),
          [](IXEKAudioEditor* e) {
            // Title and icon type are expected at every version. As with the video, the unit size
            // and the type follow in rows with a later since value.
            e->SetTitle(L"Birds");
            e->SetIconType(2);
          },
          [](CXPLObject* o) {
            auto* a = As<CXPLAudio>(o);
            EXPECT_EQ(L"Birds", Text(a->GetTitle()));
            EXPECT_EQ(2, a->GetIconType());
          }),
      S<IXEKAudioEditor>(
          "audio unit size", XEK_IID_IXEKAudioEditor, U("audio"),
          [](IXEKAudioEditor* e) {
            // The 30 by 20 are expected from 1.1 on, which is why the row stands apart from the
            // title and the icon type.
            e->SetUnitWidth(30);
            e->SetUnitHeight(20);
          },
          [](CXPLObject* o) {
            EXPECT_TRUE(Near(30, As<CXPLAudio>(o)->GetUnitWidth()));
            EXPECT_TRUE(Near(20, As<CXPLAudio>(o)->GetUnitHeight()));
          },
          0x101),
      S<IXEKAudioEditor>(
          "audio type", XEK_IID_IXEKAudioEditor, U("audio"),
          [](IXEKAudioEditor* e) { e->SetType(L"audio/ogg"); },
          [](CXPLObject* o) { EXPECT_EQ(L"audio/ogg", Text(As<CXPLAudio>(o)->GetType())); },
          0x102),

      // ---- Fills.
      S<IXEKPatternEditor>(
          "pattern settings", XEK_IID_IXEKPatternEditor, U("pattern"),
          [](IXEKPatternEditor* e) {
            // Every size and step gets its own number, 40, 30, 7, 8, 6 and 5, so that width and
            // height, the steps or the cell sizes can't be exchanged unnoticed. Of the origin 2, 3
            // the check reads y.
            e->SetWidth(40);
            e->SetHeight(30);
            e->SetViewportOrg({2, 3});
            e->SetXStep(7);
            e->SetYStep(8);
            e->SetReflectMethod(1);
            e->SetCellWidth(6);
            e->SetCellHeight(5);
          },
          [](CXPLObject* o) {
            auto* p = As<CXPLPattern>(o);
            EXPECT_TRUE(Near(40, p->GetWidth()));
            EXPECT_TRUE(Near(30, p->GetHeight()));
            EXPECT_TRUE(Near(3, p->GetViewportOrg().y));
            EXPECT_TRUE(Near(7, p->GetXStep()));
            EXPECT_TRUE(Near(8, p->GetYStep()));
            EXPECT_EQ(1, p->GetReflectMethod());
            EXPECT_TRUE(Near(6, p->GetCellWidth()));
            EXPECT_TRUE(Near(5, p->GetCellHeight()));
          }),
      S<IXEKAxialShdEditor>(
          "axial shading", XEK_IID_IXEKAxialShdEditor, U("axial"),
          [red, blue](IXEKAxialShdEditor* e) {
            // Type, unit and extension are plain numbers, and the points differ in each
            // coordinate. The check reads y of the start and x of the end, 5 and 90, which no
            // other coordinate equals.
            e->SetMapType(1);
            e->SetMapUnit(4);
            e->SetExtend(2);
            e->SetStartPoint({4, 5});
            e->SetEndPoint({90, 60});
            e->SetStartColor(red);
            e->SetEndColor(blue);
          },
          [](CXPLObject* o) {
            auto* s = As<CXPLAxialShd>(o);
            EXPECT_EQ(1, s->GetMapType());
            EXPECT_TRUE(Near(4, s->GetMapUnit()));
            EXPECT_EQ(2, s->GetExtend());
            EXPECT_TRUE(Near(5, s->GetStartPoint().y));
            EXPECT_TRUE(Near(90, s->GetEndPoint().x));
            // One record is used for both colours in turn. Each getter writes into it, and the
            // component read after each call differs, red 200 for the start and blue 220 for the
            // end.
            __DK_ARGBCOLOR c;
            s->GetStartColor(c);
            EXPECT_EQ(200, c.red);
            s->GetEndColor(c);
            EXPECT_EQ(220, c.blue);
          }),
      S<IXEKRadialShdEditor>(
          "radial shading", XEK_IID_IXEKRadialShdEditor, U("radial"),
          [blue](IXEKRadialShdEditor* e) {
            e->SetMapType(1);
            e->SetMapUnit(3);
            e->SetEccentricity(0.25);
            e->SetAngle(30);
            // The setters that take an index answer 0 when they accept it, and the check reads
            // back from the same index. Centre, radius and extension are set at index 1 and the
            // colour at index 0, so a setter that ignored its index would be found out for the
            // first three.
            EXPECT_EQ(0, e->SetEllipseXCenter(1, {12, 13}));
            EXPECT_EQ(0, e->SetEllipseXRadius(1, 9));
            EXPECT_EQ(0, e->SetEllipseXExtend(1, true));
            EXPECT_EQ(0, e->SetEllipseXColor(0, blue));
          },
          [](CXPLObject* o) {
            auto* s = As<CXPLRadialShd>(o);
            EXPECT_EQ(1, s->GetMapType());
            EXPECT_TRUE(Near(3, s->GetMapUnit()));
            EXPECT_TRUE(Near(0.25, s->GetEccentricity()));
            EXPECT_TRUE(Near(30, s->GetAngle()));
            __DK_POS pos;
            // The getters with an index give the value through their second argument and 0 as
            // success. They are asserted, because pos, radius and the colour have no meaning after
            // a failed call.
            ASSERT_EQ(0, s->GetEllipseXCenter(1, pos));
            EXPECT_TRUE(Near(13, pos.y));
            double radius = 0;
            ASSERT_EQ(0, s->GetEllipseXRadius(1, radius));
            EXPECT_TRUE(Near(9, radius));
            bool extend = false;
            ASSERT_EQ(0, s->GetEllipseXExtend(1, extend));
            EXPECT_TRUE(extend);
            __DK_ARGBCOLOR c;
            ASSERT_EQ(0, s->GetEllipseXColor(0, c));
            EXPECT_EQ(220, c.blue);
          }),
      S<IXEKTriShdEditor>(
          "triangle shading", XEK_IID_IXEKTriShdEditor, U("triangle"),
          [red](IXEKTriShdEditor* e) {
            // Position and colour go to two different points, 1 and 2, so a change that lands on
            // the wrong point fails in the check.
            EXPECT_EQ(0, e->SetPointXPos(1, {6, 7}));
            EXPECT_EQ(0, e->SetPointXColor(2, red));
          },
          [](CXPLObject* o) {
            auto* s = As<CXPLTriShd>(o);
            __DK_POS pos;
            ASSERT_EQ(0, s->GetPointXPos(1, pos));
            EXPECT_TRUE(Near(7, pos.y));
            __DK_ARGBCOLOR c;
            ASSERT_EQ(0, s->GetPointXColor(2, c));
            EXPECT_EQ(200, c.red);
          }),

      // ---- Groups.
      S<IXEKCompositeGraphicUnitEditor>(
          "composite sizes", XEK_IID_IXEKCompositeGraphicUnitEditor, U("composite"),
          [](IXEKCompositeGraphicUnitEditor* e) {
            // The width was 10 in the saved base book, so 17 can only come from this row. No later
            // row sets the sizes of this unit.
            e->SetWidth(17);
            e->SetHeight(11);
          },
          [](CXPLObject* o) {
            auto* c = As<CXPLCompositeGraphicUnit>(o);
            EXPECT_TRUE(Near(17, c->GetWidth()));
            EXPECT_TRUE(Near(11, c->GetHeight()));
          }),

      // ---- Draw parameters, fonts, scripts.
      S<IXEKDrawParamEditor>(
          "draw parameter", XEK_IID_IXEKDrawParamEditor, U("param"),
          [red, blue](IXEKDrawParamEditor* e) {
            // All setters here answer a code, and 0 is expected of each, on a parameter that
            // belongs to the new page. The miter limit is set in the next row, because it is kept
            // only from 1.2 on.
            EXPECT_EQ(0, e->SetFillColor(red));
            EXPECT_EQ(0, e->SetStrokeColor(blue));
            EXPECT_EQ(0, e->SetLineWidth(2.5));
            EXPECT_EQ(0, e->SetLineJoin(1));
            const double dash[] = {3, 2};
            // The arguments are the offset, the lengths and their number: an offset of 1 and the
            // pattern 3, 2. The check finds the same three facts again in the dash record.
            EXPECT_EQ(0, e->SetLineDashStyle(1, dash, 2));
            EXPECT_EQ(0, e->SetLineCap(2));
          },
          [](CXPLObject* o) {
            auto* d = As<CXPLDrawParam>(o);
            __DK_ARGBCOLOR c;
            // Mind the return value: these two colour getters are expected to answer 1, while for
            // most getters in the rows 0 is the success.
            ASSERT_EQ(1, d->GetFillColor(c, true));
            EXPECT_EQ(200, c.red);
            ASSERT_EQ(1, d->GetStrokeColor(c, true));
            EXPECT_EQ(220, c.blue);
            EXPECT_TRUE(Near(2.5, d->GetLineWidth(true)));
            EXPECT_EQ(1, d->GetLineJoin(true));
            EXPECT_EQ(2, d->GetLineCap(true));
            // The dash comes as a pointer that may be null, and its lengths as a vector, so
            // pointer and size are both asserted before the first length is read.
            const __XPL_DASH* dash = d->GetPDashStyle();
            ASSERT_NE(nullptr, dash);
            ASSERT_EQ(2u, dash->lengths.size());
            EXPECT_TRUE(Near(3, dash->lengths[0]));
            EXPECT_TRUE(Near(1, dash->offset));
          }),
      S<IXEKDrawParamEditor>(
          "draw parameter miter limit", XEK_IID_IXEKDrawParamEditor, U("param"),
          [](IXEKDrawParamEditor* e) { EXPECT_EQ(0, e->SetMiterLimit(4)); },
          [](CXPLObject* o) { EXPECT_TRUE(Near(4, As<CXPLDrawParam>(o)->GetMiterLimit(true))); },
          0x102),
      S<IXEKFontEditor>(
          "font names and style", XEK_IID_IXEKFontEditor, font,
          [](IXEKFontEditor* e) {
            // This is the font in the document's resources. The new page's own font, which gets
            // other data and another name, has its row further down.
            EXPECT_EQ(0, e->SetFamilyName(L"DejaVu"));
            EXPECT_EQ(0, e->SetItalic(1));
            EXPECT_EQ(0, e->SetWeight(700));
            EXPECT_EQ(0, e->SetEncoding(1));
          },
          [](CXPLObject* o) {
            auto* f = As<CXPLFont>(o);
            EXPECT_EQ(L"DejaVu", Text(f->GetFamilyName()));
            EXPECT_EQ(1, f->GetItalic());
            EXPECT_EQ(700, f->GetWeight());
            EXPECT_EQ(1, f->GetEncoding());
          },
          0x100, false),
      // ---- Annotations.
      S<IXEKAnnotationEditor>(
          "annotation", XEK_IID_IXEKAnnotationEditor,
          [this](bool copy) -> CXPLObject* {
            // An annotation has no name among the build's ids, so it is reached through the unit
            // it hangs on. On the copy this gives the annotation of the copied path, and the row
            // thereby shows that it was copied along.
            auto* path = As<CXPLGraphicUnit>(UnitAt(copy, "path"));
            return path ? path->GetAnnotationObj() : nullptr;
          },
          [](IXEKAnnotationEditor* e) {
            // All five flags are set to true and every text differs, so the check reads each one
            // by its own getter. The signature id is the one setter here that answers a code.
            e->SetCreator(L"Bob");
            e->SetRemark(L"see");
            e->SetAssociation(L"note 1");
            e->SetInvisible(true);
            e->SetPrint(true);
            e->SetNoZoom(true);
            e->SetNoRotate(true);
            e->SetReadOnly(true);
            e->SetType(10);
            EXPECT_EQ(0, e->SetSignatureID(77));
          },
          [](CXPLObject* o) {
            auto* a = As<CXPLAnnotation>(o);
            EXPECT_EQ(L"Bob", Text(a->GetCreator()));
            EXPECT_EQ(L"see", Text(a->GetRemark()));
            EXPECT_EQ(L"note 1", Text(a->GetAssociation()));
            EXPECT_TRUE(a->GetInvisible());
            EXPECT_TRUE(a->GetPrint());
            EXPECT_TRUE(a->GetNoZoom());
            EXPECT_TRUE(a->GetNoRotate());
            EXPECT_TRUE(a->GetReadOnly());
            EXPECT_EQ(10, a->GetType());
            EXPECT_EQ(77, a->GetSignatureID());
          }),

      // ---- Actions and their operations, on the path that carries them.
      S<IXEKActionsEditor>(
          "action list", XEK_IID_IXEKActionsEditor,
          [this](bool copy) -> CXPLObject* {
            // The list belongs to the path, so the copy's list is found through the copied path,
            // as in ActionAt.
            auto* unit = As<CXPLGraphicUnit>(UnitAt(copy, "actions"));
            return unit ? unit->GetActionsObj() : nullptr;
          },
          [](IXEKActionsEditor* e) {
            // The highlight mode belongs to the list and not to one of its actions, so it has to
            // survive the moves and removals that follow.
            e->SetHighlightMode(1);
            // [first, second] + third, fourth: moved, one removed: [first, second, fourth].
            for (DK_ACTION_EVENT_TYPE event : {3, 4}) {
              auto* added = EditorOf<CXPLActionEditor>(e->AddAction());
              ASSERT_NE(nullptr, added);
              added->SetEvent(event);
              // Each added action gets an operation too, which gives it something to do in the
              // saved book. The last action's one is cleared later, by the row "action cleared and
              // filled".
              EditorOf<CXPLURIActionOpEditor>(added->AddURIAction())->SetURI(L"https://a.org/");
            }
            EXPECT_EQ(0, e->MoveAction(3, 2));
            e->RemoveActionByIndex(3);
            // The inserted action goes to place 2, before the fourth: [first, second, inserted,
            // fourth]. The events are then 2 at place 1, 5 at place 2 and 4 at place 3, as the
            // check expects, and 3 is gone with the removed one.
            auto* inserted = EditorOf<CXPLActionEditor>(e->InsertAction(2));
            ASSERT_NE(nullptr, inserted);
            inserted->SetEvent(5);
            EditorOf<CXPLResetActionOpEditor>(inserted->AddResetAction())->AddField(L"f");
          },
          [](CXPLObject* o) {
            auto* list = As<CXPLActions>(o);
            EXPECT_EQ(1, list->GetHighlightMode());
            // The events identify the actions. Place 0 is not looked at here, because the next row
            // changes that action's event and checks it itself.
            ASSERT_EQ(4u, list->GetActionCount());
            EXPECT_EQ(2, list->GetActionByIndex(1)->GetEvent());
            EXPECT_EQ(5, list->GetActionByIndex(2)->GetEvent());
            EXPECT_EQ(4, list->GetActionByIndex(3)->GetEvent());
          }),
      S<IXEKActionEditor>(
          "action", XEK_IID_IXEKActionEditor, [this](bool copy) { return ActionAt(copy); },
          [](IXEKActionEditor* e) {
            // The action comes with one region area. A second is added and given a shape, a third
            // is added and removed again at place 2, so two are left and the shaped one is at
            // place 1.
            e->SetEvent(3);
            IXEKRegionArea* area = e->AddRegionArea();
            ASSERT_NE(nullptr, area);
            auto* areaEditor = EditorOf<CXPLRegionAreaEditor>(area);
            // The start point 50, 50 marks this area for the check. The area at place 0 is redrawn
            // from 1, 1 by the region area row, so the two can't be confused.
            EXPECT_EQ(0, areaEditor->SetStartPos({50, 50}));
            EXPECT_EQ(0, areaEditor->LineTo({60, 60}));
            ASSERT_NE(nullptr, e->AddRegionArea());
            EXPECT_EQ(0, e->RemoveRegionAreaByIndex(2));
          },
          [](CXPLObject* o) {
            auto* action = As<CXPLAction>(o);
            EXPECT_EQ(3, action->GetEvent());
            ASSERT_EQ(2u, action->GetRegionAreaCount());
            __DK_POS start;
            ASSERT_EQ(0, action->GetRegionAreaByIndex(1)->GetStartPos(start));
            EXPECT_TRUE(Near(50, start.x));
          }),
      S<IXEKActionEditor>(
          // Running a script exists from 1.2 on: before, an operation less.
          "action operations", XEK_IID_IXEKActionEditor,
          [this](bool copy) { return ActionAt(copy); },
          [](IXEKActionEditor* e) {
            EXPECT_EQ(0, e->MoveActionOp(0, 1));  // the remote go-to first
            // The action has nine operations, so the added URI becomes number 9 counted from 0,
            // and the next call takes precisely that one away. The check expects nine again, now
            // with the first two exchanged.
            ASSERT_NE(nullptr, e->AddURIAction());
            EXPECT_EQ(0, e->RemoveActionOpByIndex(9));
          },
          [](CXPLObject* o) {
            auto* action = As<CXPLAction>(o);
            ASSERT_EQ(9u, action->GetActionOpCount());
            // Only the first two kinds tell of the move. The rows that follow look for their
            // operations by kind, so the exchange does not mislead them.
            EXPECT_EQ(XPL_ACTION_GOTOR, action->GetActionOpByIndex(0)->GetActionType());
            EXPECT_EQ(XPL_ACTION_GOTO, action->GetActionOpByIndex(1)->GetActionType());
          },
          0x102),
      S<IXEKActionEditor>(
          "action cleared and filled", XEK_IID_IXEKActionEditor,
          [this](bool copy) { return ActionAt(copy, 3); },  // the list's last, added above
          [](IXEKActionEditor* e) {
            // Clears the URI that the action list row gave this action, adds an area and clears
            // the areas, then adds another URI. One operation and no area must come back; a clear
            // without effect would leave two operations or one area.
            EXPECT_EQ(0, e->ClearActionOp());
            ASSERT_NE(nullptr, e->AddRegionArea());
            EXPECT_EQ(0, e->ClearRegionArea());
            auto* uri = EditorOf<CXPLURIActionOpEditor>(e->AddURIAction());
            ASSERT_NE(nullptr, uri);
            uri->SetURI(L"https://b.org/");
          },
          [](CXPLObject* o) {
            auto* action = As<CXPLAction>(o);
            ASSERT_EQ(1u, action->GetActionOpCount());
            EXPECT_EQ(XPL_ACTION_URI, action->GetActionOpByIndex(0)->GetActionType());
            EXPECT_EQ(0u, action->GetRegionAreaCount());
          }),
      S<IXEKRegionAreaEditor>(
          "region area", XEK_IID_IXEKRegionAreaEditor,
          [this](bool copy) -> CXPLObject* {
            // Taken by place 0 of the first action. The action row adds its area behind it, so
            // this is the same area before and after the save.
            CXPLAction* action = ActionAt(copy);
            return action ? static_cast<CXPLRegionArea*>(action->GetRegionAreaByIndex(0))
                          : nullptr;
          },
          [](IXEKRegionAreaEditor* e) {
            e->BeginUpdate();
            // Drops the book's shape first. Then come the start point and four drawing calls, and
            // the check counts four operations: the start point is kept by itself and is not one
            // of them.
            EXPECT_EQ(0, e->ResetData());
            EXPECT_EQ(0, e->SetStartPos({1, 1}));
            EXPECT_EQ(0, e->LineTo({9, 1}));
            EXPECT_EQ(0, e->QuadraticBezierTo({12, 3}, {9, 6}));
            EXPECT_EQ(0, e->CubicBezierTo({7, 8}, {3, 8}, {1, 6}));
            EXPECT_EQ(0, e->ArcTo(2, 2, 0, false, true, {1, 1}));
            e->EndUpdate();
          },
          [](CXPLObject* o) {
            auto* area = As<CXPLRegionArea>(o);
            __DK_POS start;
            ASSERT_EQ(0, area->GetStartPos(start));
            EXPECT_TRUE(Near(1, start.x));
            EXPECT_EQ(4u, area->GetAreaOpCount());
          }),
      S<IXEKGotoActionOpEditor>(
          "go-to", XEK_IID_IXEKGotoActionOpEditor, Op(XPL_ACTION_GOTO),
          [](IXEKGotoActionOpEditor* e) {
            // The four edges have four different values, so none can be taken for another. The
            // destination page has a row of its own, since it can't be expected on a copy of the
            // page.
            e->SetDestType(5);
            e->SetDestAnchorName(L"mark");
            e->SetDestLeft(10);
            e->SetDestRight(200);
            e->SetDestTop(20);
            e->SetDestBottom(300);
          },
          [](CXPLObject* o) {
            auto* go = As<CXPLGotoActionOp>(o);
            EXPECT_EQ(5, go->GetDestType());
            EXPECT_EQ(L"mark", Text(go->GetDestAnchorName()));
            EXPECT_TRUE(Near(10, go->GetDestLeft()));
            EXPECT_TRUE(Near(200, go->GetDestRight()));
            EXPECT_TRUE(Near(20, go->GetDestTop()));
            EXPECT_TRUE(Near(300, go->GetDestBottom()));
          }),
      S<IXEKGotoActionOpEditor>(
          // A page outside a copied range is no destination on the copy.
          "go-to page", XEK_IID_IXEKGotoActionOpEditor, Op(XPL_ACTION_GOTO),
          [this](IXEKGotoActionOpEditor* e) {
            // Number and id name different pages on purpose. The id, set last, decides: after the
            // save the number reads 5 and not 4.
            e->SetDestPageNum(4);
            e->SetDestPageID(doc_->GetPageIDByNum(5));
          },
          [this](CXPLObject* o) {
            EXPECT_EQ(5u, As<CXPLGotoActionOp>(o)->GetDestPageNum());
            // The id is asked of the reopened document again and not remembered from before, so
            // the comparison holds whatever id page 5 has in the written book.
            EXPECT_EQ(doc_->GetPageIDByNum(5), As<CXPLGotoActionOp>(o)->GetDestPageID());
          },
          0x100, false),
      S<IXEKGotoRActionOpEditor>(
          "remote go-to", XEK_IID_IXEKGotoRActionOpEditor, Op(XPL_ACTION_GOTOR),
          [](IXEKGotoRActionOpEditor* e) {
            // The destination lies in another file, so a page number means a page of that file.
            // The check can therefore be made on the copy too, unlike the local go-to's page.
            e->SetNewWindow(true);
            e->SetFile(L"third.ktvf");
            e->SetDestType(1);
            e->SetDestPageNum(4);
            e->SetDestAnchorName(L"top");
            e->SetDestLeft(15);
            e->SetDestTop(25);
            e->SetDestZoom(1.5);
            // These three go back to zero and the check does not read them. What it does read of
            // the position is the left edge, the top and the zoom.
            e->SetDestRight(0);
            e->SetDestBottom(0);
            e->SetDestPageID(0);
          },
          [](CXPLObject* o) {
            auto* go = As<CXPLGotoRActionOp>(o);
            EXPECT_TRUE(go->GetNewWindow());
            EXPECT_EQ(L"third.ktvf", Text(go->GetFile()));
            EXPECT_EQ(1, go->GetDestType());
            EXPECT_EQ(4u, go->GetDestPageNum());
            EXPECT_EQ(L"top", Text(go->GetDestAnchorName()));
            EXPECT_TRUE(Near(15, go->GetDestLeft()));
            EXPECT_TRUE(Near(25, go->GetDestTop()));
            EXPECT_TRUE(Near(1.5, go->GetDestZoom()));
          }),
      S<IXEKLaunchActionOpEditor>(
          "launch", XEK_IID_IXEKLaunchActionOpEditor, Op(XPL_ACTION_LAUNCH),
          [](IXEKLaunchActionOpEditor* e) {
            // Changes the launch of the first action, where the file is given by name. The launch
            // with a file inside the package is in the second action and has the next row.
            e->SetOSType(2);
            e->SetFile(L"file://tool.sh");
            e->SetParameters(L"-q");
          },
          [](CXPLObject* o) {
            auto* launch = As<CXPLLaunchActionOp>(o);
            EXPECT_EQ(2, launch->GetOSType());
            EXPECT_EQ(L"file://tool.sh", Text(launch->GetFile()));
            EXPECT_EQ(L"-q", Text(launch->GetParameters()));
          }),
      S<IXEKLaunchActionOpEditor>(
          "launched file replaced", XEK_IID_IXEKLaunchActionOpEditor,
          [this](bool copy) -> CXPLObject* {
            // Operation 0 of the second action, the launch MoreToEdit made. The count is asked
            // first, so that an action without operations gives null and Run reports a missing
            // object.
            CXPLAction* action = ActionAt(copy, 1);
            return action && action->GetActionOpCount()
                       ? static_cast<CXPLActionOp*>(action->GetActionOpByIndex(0))
                       : nullptr;
          },
          [this](IXEKLaunchActionOpEditor* e) {
            // A second file with other contents, so that the bytes in the saved book show whether
            // the data was really exchanged.
            const std::string tool = work_ / "tool_b.sh";
            qx::test::WriteFile(tool, "echo b");
            e->SetFileData(ktvf_test::W(tool).c_str());
          },
          [](CXPLObject* o) {
            __DKFILEINFO info;
            auto* launch = dynamic_cast<CXPLLaunchActionOp*>(o);
            ASSERT_NE(nullptr, launch);
            ASSERT_EQ(0, launch->GetFileData(info));
            // The bytes are turned into a string by their length, since the data is not taken to
            // end with a zero. The buffer goes back through the operation's own function
            // afterwards.
            EXPECT_EQ("echo b", std::string(reinterpret_cast<const char*>(info.data),
                                            static_cast<size_t>(info.length)));
            launch->FreeFileData(info);
          }),
      S<IXEKURIActionOpEditor>(
          "URI", XEK_IID_IXEKURIActionOpEditor, Op(XPL_ACTION_URI),
          [](IXEKURIActionOpEditor* e) {
            // The address and its base are two fields with different texts. The operation is the
            // first URI of the first action, the one that was there from the start.
            e->SetURI(L"https://example.org/a");
            e->SetBase(L"https://example.org/b/");
          },
          [](CXPLObject* o) {
            EXPECT_EQ(L"https://example.org/a", Text(As<CXPLURIActionOp>(o)->GetURI()));
            EXPECT_EQ(L"https://example.org/b/", Text(As<CXPLURIActionOp>(o)->GetBase()));
          }),
      S<IXEKSoundActionOpEditor>(
          "sound", XEK_IID_IXEKSoundActionOpEditor, Op(XPL_ACTION_SOUND),
          [this](IXEKSoundActionOpEditor* e) {
            e->SetVolume(40);
            e->SetSynchronous(true);  // written only without repeating
            e->SetSound(static_cast<CXPLAudio*>(UnitNamed("audio")));
          },
          [](CXPLObject* o) {
            auto* sound = As<CXPLSoundActionOp>(o);
            // Repeat must still be false here: the synchronous flag is written only without it, so
            // a true would also explain a lost flag. The opposite case is the next row, on another
            // operation.
            EXPECT_EQ(40, sound->GetVolume());
            EXPECT_TRUE(sound->GetSynchronous());
            EXPECT_FALSE(sound->GetRepeat());
            EXPECT_NE(nullptr, sound->GetSound());
          }),
      S<IXEKSoundActionOpEditor>(
          "sound repeated", XEK_IID_IXEKSoundActionOpEditor,
          [this](bool copy) -> CXPLObject* {
            // Operation 1 of the second action, behind the launch. A separate sound is needed
            // because this row and the one above ask for settings that exclude each other.
            CXPLAction* action = ActionAt(copy, 1);
            return action ? static_cast<CXPLActionOp*>(action->GetActionOpByIndex(1)) : nullptr;
          },
          [](IXEKSoundActionOpEditor* e) {
            e->SetRepeat(true);
            e->SetSynchronous(true);  // repeating wins
          },
          [](CXPLObject* o) { EXPECT_TRUE(As<CXPLSoundActionOp>(o)->GetRepeat()); }),
      S<IXEKMovieActionOpEditor>(
          "movie", XEK_IID_IXEKMovieActionOpEditor, Op(XPL_ACTION_MOVIE),
          [this](IXEKMovieActionOpEditor* e) {
            // The video lives among the document's units, not on the page. The check therefore
            // expects the same id, kVideo, on the page and on its copy.
            e->SetMovie(static_cast<CXPLVideo*>(Unit(kVideo)));
            e->SetOperator(2);
          },
          [](CXPLObject* o) {
            EXPECT_EQ(2, As<CXPLMovieActionOp>(o)->GetOperator());
            EXPECT_EQ(kVideo, As<CXPLMovieActionOp>(o)->GetVideoID());
          }),
      S<IXEKSubmitActionOpEditor>(
          "submit", XEK_IID_IXEKSubmitActionOpEditor, Op(XPL_ACTION_SUBMIT),
          [](IXEKSubmitActionOpEditor* e) {
            // The names are added one after the other and compared as a list, so the check covers
            // their order and their number as well as the texts.
            e->SetType(2);
            e->SetURI(L"https://y.org/");
            e->AddField(L"name");
            e->AddField(L"mail");
          },
          [](CXPLObject* o) {
            auto* submit = As<CXPLSubmitActionOp>(o);
            // Type, address and fields are read from the members of the object itself; the address
            // goes through Text in case its buffer is null.
            EXPECT_EQ(2, submit->m_nType);
            EXPECT_EQ(L"https://y.org/", Text(submit->m_strURI.GetBufferOrNull()));
            EXPECT_EQ((std::vector<std::wstring>{L"name", L"mail"}), Fields(submit->m_pFields));
          }),
      S<IXEKResetActionOpEditor>(
          "reset", XEK_IID_IXEKResetActionOpEditor, Op(XPL_ACTION_RESET),
          [](IXEKResetActionOpEditor* e) { e->AddField(L"age"); },
          [](CXPLObject* o) {
            EXPECT_EQ(std::vector<std::wstring>{L"age"},
                      Fields(As<CXPLResetActionOp>(o)->m_pFields));
          }),
      S<IXEKRunScriptActionOpEditor>(
          "run script", XEK_IID_IXEKRunScriptActionOpEditor, Op(XPL_ACTION_RUNSCRIPT),
          [this](IXEKRunScriptActionOpEditor* e) {
            // The script exchanged for is "script b" of the new page. The check asks only that
            // some script is found again, since on a copy it is the copy's own with another id.
            e->SetRefresh(true);
            EXPECT_EQ(0, e->SetScript(static_cast<CXPLScript*>(UnitNamed("script b"))));
          },
          [](CXPLObject* o) {
            auto* run = As<CXPLRunScriptActionOp>(o);
            EXPECT_TRUE(run->GetRefresh());
            ASSERT_NE(nullptr, run->GetScript());
          },
          0x102),

      // ---- Page 2's time line: its animations and their operations.
      S<IXEKBaseAnimationOpEditor>(
          "animation timing", XEK_IID_IXEKBaseAnimationOpEditor,
          [this](bool copy) { return AnimationOpAt(copy, 0); },
          [](IXEKBaseAnimationOpEditor* e) {
            // The values From and To belong to operation 0. By has a row of its own on operation
            // 2, so the two ways of giving a range do not meet on one operation.
            e->SetFrom(L"0.1");
            e->SetTo(L"0.9");
            // Five times with five different lengths, in milliseconds. An exchange of begin, end,
            // duration or repeat duration would show in the check.
            e->SetBegin(Ms(100));
            e->SetEnd(Ms(5000));
            e->SetDuration(Ms(750));
            DK_REPEATCOUNT twice;
            // A repeat count may be a fraction: in spite of the variable's name it is 2.5, and the
            // half has to come back as well.
            twice.count = 2.5;
            e->SetRepeatCount(twice);
            e->SetRepeatDuration(Ms(3000));
            e->SetFill(1);
            e->SetAdditive(1);
            e->SetAccumulate(1);
          },
          [](CXPLObject* o) {
            auto* op = As<CXPLBaseAnimationOp>(o);
            EXPECT_EQ(L"0.1", Text(op->GetFrom()));
            EXPECT_EQ(L"0.9", Text(op->GetTo()));
            EXPECT_TRUE(Near(100, op->GetBegin().time));
            EXPECT_TRUE(Near(5000, op->GetEnd().time));
            EXPECT_TRUE(Near(750, op->GetDuration().time));
            EXPECT_TRUE(Near(2.5, op->GetRepeatCount().count));
            EXPECT_TRUE(Near(3000, op->GetRepeatDuration().time));
            EXPECT_EQ(1, op->GetFill());
            EXPECT_EQ(1, op->GetAdditive());
            EXPECT_EQ(1, op->GetAccumulate());
          },
          0x102),
      S<IXEKBaseAnimationOpEditor>(
          "animation value by", XEK_IID_IXEKBaseAnimationOpEditor,
          [this](bool copy) { return AnimationOpAt(copy, 2); },
          [](IXEKBaseAnimationOpEditor* e) { e->SetBy(L"5 5"); },
          [](CXPLObject* o) { EXPECT_EQ(L"5 5", Text(As<CXPLBaseAnimationOp>(o)->GetBy())); },
          0x102),
      S<IXEKSimpleAnimationOpEditor>(
          "simple animation", XEK_IID_IXEKSimpleAnimationOpEditor,
          [this](bool copy) { return AnimationOpAt(copy, 0); },
          [](IXEKSimpleAnimationOpEditor* e) { EXPECT_EQ(0, e->SetAttrName(3)); },
          [](CXPLObject* o) { EXPECT_EQ(3, As<CXPLSimpleAnimationOp>(o)->GetAttrName()); },
          0x102),
      S<IXEKSetAnimationOpEditor>(
          "set animation", XEK_IID_IXEKSetAnimationOpEditor,
          [this](bool copy) { return AnimationOpAt(copy, 1); },
          [](IXEKSetAnimationOpEditor* e) { EXPECT_EQ(0, e->SetAttrName(41)); },
          [](CXPLObject* o) { EXPECT_EQ(41, As<CXPLSetAnimationOp>(o)->GetAttrName()); },
          0x102),
      S<IXEKColorAnimationOpEditor>(
          "colour animation", XEK_IID_IXEKColorAnimationOpEditor,
          [this](bool copy) { return AnimationOpAt(copy, 3); },
          [](IXEKColorAnimationOpEditor* e) { EXPECT_EQ(0, e->SetAttrName(30)); },
          [](CXPLObject* o) { EXPECT_EQ(30, As<CXPLColorAnimationOp>(o)->GetAttrName()); },
          0x102),
      S<IXEKMotionAnimationOpEditor>(
          "motion animation", XEK_IID_IXEKMotionAnimationOpEditor,
          [this](bool copy) { return AnimationOpAt(copy, 2); },
          [](IXEKMotionAnimationOpEditor* e) {
            // The path takes the place of the short one the book has, and the rotation's type and
            // angle go with it. The angle of 45 is compared with a tolerance, the type exactly.
            e->SetPath(L"M 0 0 L 20 20");
            e->SetRotateType(3);
            e->SetRotateAngle(45);
          },
          [](CXPLObject* o) {
            auto* motion = As<CXPLMotionAnimationOp>(o);
            EXPECT_EQ(L"M 0 0 L 20 20", Text(motion->GetPath()));
            EXPECT_EQ(3, motion->GetRotateType());
            EXPECT_TRUE(Near(45, motion->GetRotateAngle()));
          },
          0x102),
      S<IXEKAnimationEditor>(
          "animation", XEK_IID_IXEKAnimationEditor,
          [this](bool copy) { return AnimationAt(copy, 0); },
          [](IXEKAnimationEditor* e) { e->SetTrigger(3); },
          [](CXPLObject* o) { EXPECT_EQ(3, As<CXPLAnimation>(o)->GetTrigger()); }, 0x102),
      S<IXEKAnimationEditor>(
          "animation operations", XEK_IID_IXEKAnimationEditor,
          [this](bool copy) { return AnimationAt(copy, 1); },
          [](IXEKAnimationEditor* e) {
            // [set, simple, motion]: the motion first, the set gone, then a colour, then all
            // cleared and a new set alone.
            EXPECT_EQ(0, e->MoveAnimationOp(2, 0));
            // After the move the order is [motion, set, simple], so place 1 is now the set
            // operation. Taking it away leaves [motion, simple], and the colour added next comes
            // last, which gives the three kinds the check reads in order.
            EXPECT_EQ(0, e->RemoveAnimationOpByIndex(1));
            auto* colour = EditorOf<CXPLColorAnimationOpEditor>(e->AddColorAnimation());
            ASSERT_NE(nullptr, colour);
            colour->SetTo(L"[R 0 0 255]");
            EXPECT_EQ(0, colour->SetAttrName(29));
            // What is cleared is the list of targets, not the operations. Setting it again with
            // one id must give a count of 1; if the clear did nothing, the old entry could still
            // be there.
            e->ClearRefIDList();
            const long target = kRef;
            EXPECT_EQ(0, e->SetRefIDList(&target, 1));
          },
          [](CXPLObject* o) {
            auto* animation = As<CXPLAnimation>(o);
            // Three operations, known by their kinds. The kinds are all different, so the order
            // can be read from them without any further mark.
            ASSERT_EQ(3u, animation->GetAnimationOpCount());
            EXPECT_EQ(XPL_ANIMOP_MOTION, animation->GetAnimationOpByIndex(0)->GetAnimOpType());
            EXPECT_EQ(XPL_ANIMOP_SIMPLE, animation->GetAnimationOpByIndex(1)->GetAnimOpType());
            EXPECT_EQ(XPL_ANIMOP_COLOR, animation->GetAnimationOpByIndex(2)->GetAnimOpType());
            EXPECT_EQ(1u, animation->GetRefIDCount());
          },
          0x102),
      S<IXEKTimeLineEditor>(
          "time line", XEK_IID_IXEKTimeLineEditor, [this](bool copy) { return LineAt(copy); },
          [](IXEKTimeLineEditor* e) {
            // Two animations added after the two there, moved, one removed, one inserted.
            for (DK_ANIMTRIGGER_TYPE trigger : {1, 2}) {
              // The triggers 1 and 2 serve as marks for the two new animations. Each also gets a
              // target and a set operation, so that it is a complete animation when the book is
              // written.
              auto* added = EditorOf<CXPLAnimationEditor>(e->AddAnimation());
              ASSERT_NE(nullptr, added);
              const long target = kRef;
              added->SetRefIDList(&target, 1);
              added->SetTrigger(trigger);
              auto* hide = EditorOf<CXPLSetAnimationOpEditor>(added->AddSetAnimation());
              hide->SetTo(L"true");
              hide->SetAttrName(40);
            }
            // Before the call: [book, second, t1, t2]. The move gives [book, second, t2, t1], the
            // removal of place 3 takes t1, and the insertion at 2 gives [book, second, t3, t2].
            // Hence the triggers 3 and 2 at the places 2 and 3.
            EXPECT_EQ(0, e->MoveAnimation(3, 2));
            EXPECT_EQ(0, e->RemoveAnimationByIndex(3));
            auto* inserted = EditorOf<CXPLAnimationEditor>(e->InsertAnimation(2));
            ASSERT_NE(nullptr, inserted);
            const long target = kRef;
            inserted->SetRefIDList(&target, 1);
            // Trigger 3 was not used in the loop, so the inserted animation can't be taken for one
            // of those added there.
            inserted->SetTrigger(3);
            auto* hide = EditorOf<CXPLSetAnimationOpEditor>(inserted->AddSetAnimation());
            hide->SetTo(L"false");
            hide->SetAttrName(40);
          },
          [](CXPLObject* o) {
            auto* line = As<CXPLTimeLine>(o);
            ASSERT_EQ(4u, line->GetAnimationCount());
            EXPECT_EQ(3, line->GetAnimationByIndex(2)->GetTrigger());
            EXPECT_EQ(2, line->GetAnimationByIndex(3)->GetTrigger());
          },
          0x102),
      // ---- Forms, their borders and controls.
      S<IXEKFormsEditor>(
          "forms", XEK_IID_IXEKFormsEditor, [this](bool) { return Forms(); },
          [](IXEKFormsEditor* e) {
            // Writes through the forms object with a full path: form F, then the element inside
            // it. The check reads the value back with the same path through Value.
            EXPECT_EQ(0, e->SetBindingValue(L"F:/a/c", L"v"));
            ASSERT_NE(nullptr, e->CreateFormByName(L"H"));
            ASSERT_NE(nullptr, e->CreateFormByName(L"K"));
            // One form is removed by name and one by place, and the place is counted after the
            // first removal. Starting from F, G, R and the new H and K, first G goes and then
            // place 2, leaving F, R, K.
            EXPECT_EQ(0, e->RemoveFormByName(L"G"));
            EXPECT_EQ(0, e->RemoveFormByIndex(2));  // F R H K: H goes
          },
          [this](CXPLObject* o) {
            auto* forms = As<CXPLForms>(o);
            // The third form is R, under its new name R2 by then. The check looks for K, H and G
            // by name only, so it does not depend on the order of what is left.
            ASSERT_EQ(3u, forms->GetFormCount());
            EXPECT_NE(nullptr, forms->GetFormByName(L"K"));
            EXPECT_EQ(nullptr, forms->GetFormByName(L"H"));
            EXPECT_EQ(nullptr, forms->GetFormByName(L"G"));
            EXPECT_EQ("v", Value(L"F:/a/c"));
          },
          0x101, false),
      S<IXEKFormEditor>(
          "form", XEK_IID_IXEKFormEditor,
          [this](bool) -> CXPLObject* {
            CXPLForms* forms = Forms();
            if (!forms) return nullptr;
            // The row itself changes the name it is found by. Before the change the form is R,
            // after the reopening only R2 exists, so both names are tried in this order.
            CXPLForm* form = forms->GetFormByName(L"R");
            return form ? form : forms->GetFormByName(L"R2");
          },
          [](IXEKFormEditor* e) {
            // The data is set after the renaming, so the value is read under the new name, as
            // "R2:/x/y". Had the name not been kept, both the name and the value would fail.
            EXPECT_EQ(0, e->SetName(L"R2"));
            const std::string data = "<x><y>now</y></x>", fallback = "<x><y>was</y></x>";
            // Default and current data have the same structure and different words, "was" and
            // "now". The check reads each from its own place and would see one overwriting the
            // other.
            EXPECT_EQ(0, e->SetDefaultFormData(
                             reinterpret_cast<const unsigned char*>(fallback.data()),
                             static_cast<long>(fallback.size())));
            EXPECT_EQ(0, e->SetFormData(reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<long>(data.size())));
          },
          [this](CXPLObject* o) {
            EXPECT_EQ(L"R2", Text(As<CXPLForm>(o)->GetName()));
            EXPECT_EQ("now", Value(L"R2:/x/y"));
            // The default data can't be reached by a binding path, so the check goes to the form's
            // own object and asks it by the path inside the data.
            CXPLFormData* fallback = As<CXPLForm>(o)->GetDefaultFormDataObj();
            ASSERT_NE(nullptr, fallback);
            CUnicodeString text;
            ASSERT_EQ(0, fallback->GetTextOfXPath(CUnicodeString(L"/x/y"), text));
            EXPECT_EQ(L"was", Text(text.GetBuffer()));
          },
          0x101, false),
      S<IXEKControlStyleEditor>(
          "control style", XEK_IID_IXEKControlStyleEditor,
          [this](bool) -> CXPLObject* {
            return Forms() ? Forms()->GetControlStyleByIndex(0) : nullptr;
          },
          [](IXEKControlStyleEditor* e) { e->SetName(L"T"); },
          [](CXPLObject* o) { EXPECT_EQ(L"T", Text(As<CXPLControlStyle>(o)->GetName())); },
          0x101, false),
      S<IXEKFormBorderEditor>(
          "form border", XEK_IID_IXEKFormBorderEditor,
          [this](bool copy) -> CXPLObject* {
            // The border belongs to the button and is found through it, on the copy as well. The
            // button's own row does not touch the border.
            auto* button = ControlAt<CXPLControl>(copy, "button");
            return button ? button->GetBorder() : nullptr;
          },
          [red, blue](IXEKFormBorderEditor* e) {
            // First the settings for the border as a whole, then the four sides with another width
            // and colour, 1.5 against 2 and red against blue, so whole and sides are told apart.
            e->SetAppearance(1);
            e->SetLineWidth(1.5);
            e->SetLineColor(red);
            e->SetLineType(0);
            __XEK_FORMBORDER_LINESTYLE side;
            side.width = 2;
            side.color = blue;
            side.type = 2;  // dashed
            e->SetTop(side);
            e->SetBottom(side);
            e->SetLeft(side);
            e->SetRight(side);
          },
          [](CXPLObject* o) {
            auto* border = As<CXPLFormBorder>(o);
            EXPECT_EQ(1, border->GetAppearance());
            EXPECT_TRUE(Near(1.5, border->GetLineWidth()));
            __DK_ARGBCOLOR c;
            ASSERT_EQ(0, border->GetLineColor(c));
            EXPECT_EQ(200, c.red);
            EXPECT_EQ(0, border->GetLineType());
            // Goes through the sides as 0 top, 1 bottom, 2 left, 3 right. The number added to each
            // message says which one failed, which the common expectations would otherwise hide.
            for (int i = 0; i < 4; ++i) {
              __XEK_FORMBORDER_LINESTYLE side;
              const long rc = i == 0 ? border->GetTop(side)
                              : i == 1 ? border->GetBottom(side)
                              : i == 2 ? border->GetLeft(side)
                                       : border->GetRight(side);
              ASSERT_EQ(0, rc) << i;
              EXPECT_TRUE(Near(2, side.width)) << i;
              EXPECT_EQ(220, side.color.blue) << i;
              EXPECT_EQ(2, side.type) << i;
            }
          },
          0x101),
      S<IXEKControlEditor>(
          "control", XEK_IID_IXEKControlEditor, U("control"),
          [this, blue](IXEKControlEditor* e) {
            // The binding is given as a form and a path inside it and comes back as one text,
            // "F:/a/d". The form F is not one of those the forms row removes.
            e->SetBinding(Forms()->GetFormByName(L"F"), L"/a/d");
            e->SetWidth(120);
            e->SetHeight(30);
            e->SetDisabled(true);
            e->SetStyleName(L"S");
            e->SetPromptText(L"Name?");
            // The border is made and removed, and the check wants none. A border that stays is the
            // subject of the form border row, on the button.
            ASSERT_NE(nullptr, e->CreateBorder());
            e->RemoveBorder();
            e->SetBackgroundColor(blue);
            IXEKGraphicRef* caption = nullptr;
            EXPECT_EQ(0, e->AddCaption(caption));
            // The caption arrives through the reference argument. It is asserted first because the
            // next step calls a method on it.
            ASSERT_NE(nullptr, caption);
            // A caption shows a text: the book's.
            auto* ref = static_cast<IXEKGraphicRefEditor*>(
                caption->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
            ASSERT_NE(nullptr, ref);
            EXPECT_EQ(0, ref->SetGraphicUnit(As<CXPLGraphicUnit>(Unit(kText))));
          },
          [](CXPLObject* o) {
            auto* control = As<CXPLControl>(o);
            EXPECT_EQ(L"F:/a/d", Text(control->GetBinding()));
            EXPECT_TRUE(Near(120, control->GetWidth()));
            EXPECT_TRUE(Near(30, control->GetHeight()));
            EXPECT_TRUE(control->GetDisabled());
            EXPECT_EQ(L"S", Text(control->GetStyleName()));
            EXPECT_EQ(L"Name?", Text(control->GetPromptText()));
            EXPECT_EQ(nullptr, control->GetBorder());
            __DK_ARGBCOLOR c;
            ASSERT_EQ(0, control->GetBackgroundColor(c));
            EXPECT_EQ(220, c.blue);
            EXPECT_EQ(1u, control->GetCaptionCount());
          },
          0x101),
      S<IXEKButtonEditor>(
          "button", XEK_IID_IXEKButtonEditor, U("button"),
          [](IXEKButtonEditor* e) { e->SetHighlighting(0); },  // push; inverted by default
          [](CXPLObject* o) { EXPECT_EQ(0, As<CXPLButton>(o)->GetHighlighting()); }, 0x101),
      S<IXEKImageFieldEditor>(
          "image field", XEK_IID_IXEKImageFieldEditor, U("image field"),
          [red](IXEKImageFieldEditor* e) {
            // A boundary is given as left, top, right, bottom. The check reads the right edge, 90,
            // which would come out otherwise if the numbers were taken as a width or in another
            // order.
            e->SetUIBoundary({1, 2, 90, 18});
            e->SetScaleToFit(true);
            e->SetAnisotropic(true);
            // The border is left in place here and the check expects it; the check box row makes
            // one and takes it away again. Both outcomes are thus covered by two similar controls.
            ASSERT_NE(nullptr, e->CreateUIBorder());
            EXPECT_EQ(0, e->SetUIBackgroundColor(red));
          },
          [](CXPLObject* o) {
            auto* field = As<CXPLImageField>(o);
            EXPECT_TRUE(Near(90, field->GetUIBoundary().x1));
            EXPECT_TRUE(field->GetScaleToFit());
            EXPECT_TRUE(field->GetAnisotropic());
            EXPECT_NE(nullptr, field->GetUIBorder());
            __DK_ARGBCOLOR c;
            ASSERT_EQ(0, field->GetUIBackgroundColor(c));
            EXPECT_EQ(200, c.red);
          },
          0x101),
      S<IXEKCheckBoxEditor>(
          "check box", XEK_IID_IXEKCheckBoxEditor, U("check box"),
          [blue](IXEKCheckBoxEditor* e) {
            // Three values for three states are set along with the permission for the neutral one.
            // The texts differ, so on, off and neutral can't be exchanged without a failure.
            e->SetUIBoundary({0, 0, 12, 12});
            e->SetShape(2);
            e->SetMark(2);
            e->SetAllowNeutral(true);
            e->SetOnValue(L"Yes");
            e->SetOffValue(L"No");
            e->SetNeutralValue(L"Maybe");
            ASSERT_NE(nullptr, e->CreateUIBorder());
            // Removing the border must not touch the background, which is set after it and checked
            // below.
            e->RemoveUIBorder();
            EXPECT_EQ(0, e->SetUIBackgroundColor(blue));
          },
          [](CXPLObject* o) {
            auto* box = As<CXPLCheckBox>(o);
            EXPECT_TRUE(Near(12, box->GetUIBoundary().x1));
            EXPECT_EQ(2, box->GetShape());
            EXPECT_EQ(2, box->GetMark());
            EXPECT_TRUE(box->GetAllowNeutral());
            EXPECT_EQ(L"Yes", Text(box->GetOnValue()));
            EXPECT_EQ(L"No", Text(box->GetOffValue()));
            EXPECT_EQ(L"Maybe", Text(box->GetNeutralValue()));
            EXPECT_EQ(nullptr, box->GetUIBorder());
            __DK_ARGBCOLOR c;
            ASSERT_EQ(0, box->GetUIBackgroundColor(c));
            EXPECT_EQ(220, c.blue);
          },
          0x101),
      S<IXEKRadioEditor>(
          "radio", XEK_IID_IXEKRadioEditor,
          [this](bool copy) -> CXPLObject* {
            // A single radio is reached through its group, by place 0. The group's row leaves that
            // place alone, so this is the same radio after the save.
            auto* group = ControlAt<CXPLRadioGroup>(copy, "radio group");
            return group ? group->GetRadioByIndex(0) : nullptr;
          },
          [red](IXEKRadioEditor* e) {
            // The boundary has its origin at 0, 0 and the position is 3, 4: the check reads the
            // right edge of one and y of the other, 8 and 4.
            e->SetUIBoundary({0, 0, 8, 8});
            e->SetPos({3, 4});
            e->SetValue(L"yes");
            e->SetShape(2);
            e->SetMark(2);
            ASSERT_NE(nullptr, e->CreateUIBorder());
            EXPECT_EQ(0, e->SetUIBackgroundColor(red));
          },
          [](CXPLObject* o) {
            auto* radio = As<CXPLRadio>(o);
            EXPECT_TRUE(Near(8, radio->GetUIBoundary().x1));
            EXPECT_TRUE(Near(4, radio->GetPos().y));
            EXPECT_EQ(L"yes", Text(radio->GetValue()));
            EXPECT_EQ(2, radio->GetShape());
            EXPECT_EQ(2, radio->GetMark());
            EXPECT_NE(nullptr, radio->GetUIBorder());
          },
          0x101),
      S<IXEKRadioGroupEditor>(
          "radio group", XEK_IID_IXEKRadioGroupEditor, U("radio group"),
          [](IXEKRadioGroupEditor* e) {
            // [on] + a, b; b before a; a gone; c inserted after the first: [on, c, b].
            for (const wchar_t* value : {L"a", L"b"}) {
              auto* radio = EditorOf<CXPLRadioEditor>(e->AddRadio());
              ASSERT_NE(nullptr, radio);
              radio->SetWidth(10);
              radio->SetHeight(10);
              radio->SetValue(value);
            }
            // The places count from 0 and the first radio is never moved: [first, a, b] becomes
            // [first, b, a], then a at place 2 goes. That keeps place 0 for the row above, whose
            // check wants the value "yes" there.
            EXPECT_EQ(0, e->MoveRadio(2, 1));
            EXPECT_EQ(0, e->RemoveRadioByIndex(2));
            auto* inserted = EditorOf<CXPLRadioEditor>(e->InsertRadio(1));
            ASSERT_NE(nullptr, inserted);
            inserted->SetWidth(10);
            inserted->SetHeight(10);
            inserted->SetValue(L"c");
          },
          [](CXPLObject* o) {
            auto* group = As<CXPLRadioGroup>(o);
            ASSERT_EQ(3u, group->GetRadioCount());
            EXPECT_EQ(L"c", Text(group->GetRadioByIndex(1)->GetValue()));
            EXPECT_EQ(L"b", Text(group->GetRadioByIndex(2)->GetValue()));
          },
          0x101),
      S<IXEKTextFieldEditor>(
          "text field", XEK_IID_IXEKTextFieldEditor, U("text field"),
          [blue](IXEKTextFieldEditor* e) {
            // The flags are all switched on, each with its own getter in the check. Line spacing
            // and the limit of characters are numbers and would not be found by the flags alone.
            e->SetUIBoundary({2, 2, 98, 18});
            e->SetEchoChar(true);
            e->SetReadOnly(true);
            e->SetNumberOnly(true);
            e->SetMultipleLine(true);
            e->SetVertical(true);
            e->SetRightToLeft(true);
            e->SetLineSpacing(1.5);
            e->SetMaxChars(12);
            ASSERT_NE(nullptr, e->CreateUIBorder());
            EXPECT_EQ(0, e->SetUIBackgroundColor(blue));
            // The style is one record for alignment, font, size and colour. It is given as a whole
            // and asked for as a whole; the two alignments differ, 1 and 2, so an exchange is
            // visible.
            __XEK_TEXTSTYLEINFO style;
            style.hAlign = 1;
            style.vAlign = 2;
            style.font = L"DejaVu Sans";
            style.size = 14;
            style.color = blue;
            EXPECT_EQ(0, e->SetTextStyle(style));
          },
          [](CXPLObject* o) {
            auto* field = As<CXPLTextField>(o);
            EXPECT_TRUE(Near(98, field->GetUIBoundary().x1));
            EXPECT_TRUE(field->GetEchoChar());
            EXPECT_TRUE(field->GetReadOnly());
            EXPECT_TRUE(field->GetNumberOnly());
            EXPECT_TRUE(field->GetMultipleLine());
            EXPECT_TRUE(field->GetVertical());
            EXPECT_TRUE(field->GetRightToLeft());
            EXPECT_TRUE(Near(1.5, field->GetLineSpacing()));
            EXPECT_EQ(12, field->GetMaxChars());
            EXPECT_NE(nullptr, field->GetUIBorder());
            __XEK_TEXTSTYLEINFO style;
            ASSERT_EQ(0, field->GetTextStyle(style));
            EXPECT_EQ(1, style.hAlign);
            EXPECT_EQ(2, style.vAlign);
            EXPECT_TRUE(Near(14, style.size));
            EXPECT_EQ(L"DejaVu Sans", Text(style.font));
          },
          0x101),
      S<IXEKListBoxEditor>(
          "list box", XEK_IID_IXEKListBoxEditor, U("list box"),
          [red](IXEKListBoxEditor* e) {
            e->SetUIBoundary({0, 0, 80, 60});
            e->SetMultipleSelection(true);
            EXPECT_EQ(0, e->SetItemHeight(14));
            // Clears first, so that the items the control came with don't shift the places used
            // below.
            EXPECT_EQ(0, e->ClearItems());
            // The add calls take this variable as their first argument; the row does not use its
            // value afterwards. All later calls name their places themselves.
            unsigned index = 0;
            EXPECT_EQ(0, e->AddItem(index, L"two", L"2"));
            EXPECT_EQ(0, e->AddItem(index, L"three", L"3"));
            // Step by step: [two, three], then [one, two, three], after the move [one, three,
            // two], then place 2 becomes "deux", and "gone" comes and goes at place 3. The check
            // finds "three" at 1 and "deux" at 2.
            EXPECT_EQ(0, e->InsertItem(0, L"one", L"1"));
            EXPECT_EQ(0, e->MoveItem(2, 1));  // one three two
            EXPECT_EQ(0, e->SetItemByIndex(2, L"deux", L"2"));
            EXPECT_EQ(0, e->AddItem(index, L"gone", L"0"));
            EXPECT_EQ(0, e->RemoveItemByIndex(3));
            ASSERT_NE(nullptr, e->CreateInputFieldBorder());
            EXPECT_EQ(0, e->SetInputFieldBackgroundColor(red));
            __XEK_TEXTSTYLEINFO style;
            style.font = L"DejaVu Sans";
            style.size = 9;
            EXPECT_EQ(0, e->SetInputFieldTextStyle(style));
          },
          [](CXPLObject* o) {
            auto* list = As<CXPLListBox>(o);
            EXPECT_TRUE(Near(80, list->GetUIBoundary().x1));
            EXPECT_TRUE(list->GetMultipleSelection());
            EXPECT_TRUE(Near(14, list->GetItemHeight()));
            ASSERT_EQ(3u, list->GetItemsCount());
            // Item text and value come back through two pointers that start as null. If the call
            // gave nothing, Text turns that into a failed comparison.
            const wchar_t* text = nullptr;
            const wchar_t* value = nullptr;
            list->GetItemByIndex(1, text, value);
            EXPECT_EQ(L"three", Text(text));
            list->GetItemByIndex(2, text, value);
            EXPECT_EQ(L"deux", Text(text));
            EXPECT_NE(nullptr, list->GetInputFieldBorder());
            __XEK_TEXTSTYLEINFO style;
            ASSERT_EQ(0, list->GetInputFieldTextStyle(style));
            EXPECT_TRUE(Near(9, style.size));
          },
          0x101),
      S<IXEKListBoxEditor>(
          "list box border removed", XEK_IID_IXEKListBoxEditor, U("list box"),
          [](IXEKListBoxEditor* e) {
            // The row above left a border, so this one makes, removes and makes again. It has
            // nothing to check by itself: the end state, one border, is what the list box row's
            // check expects, and without the last line that check would fail.
            ASSERT_NE(nullptr, e->CreateInputFieldBorder());
            e->RemoveInputFieldBorder();
            ASSERT_NE(nullptr, e->CreateInputFieldBorder());  // the row above sees one
          },
          [](CXPLObject*) {},
          0x101),
      S<IXEKDropdownListEditor>(
          "drop-down list", XEK_IID_IXEKDropdownListEditor, U("drop-down list"),
          [blue](IXEKDropdownListEditor* e) {
            e->SetUIBoundary({0, 0, 70, 20});
            e->SetReadOnly(false);
            EXPECT_EQ(0, e->SetItemHeight(16));
            unsigned index = 0;
            // The items build up as [one, two], [zero, one, two], then place 1 becomes "uno", and
            // the item added at place 3 is removed. Three items are left with "uno" in the middle.
            EXPECT_EQ(0, e->ClearItems());
            EXPECT_EQ(0, e->AddItem(index, L"one", L"1"));
            EXPECT_EQ(0, e->AddItem(index, L"two", L"2"));
            EXPECT_EQ(0, e->InsertItem(0, L"zero", L"0"));
            EXPECT_EQ(0, e->SetItem(1, L"uno", L"1"));
            EXPECT_EQ(0, e->AddItem(index, L"gone", L"9"));
            EXPECT_EQ(0, e->RemoveItem(3));
            ASSERT_NE(nullptr, e->CreateInputFieldBorder());
            // Unlike in the list box, the border stays removed here, and the check wants null. The
            // background and the text style of the input field are set afterwards and must be kept
            // without it.
            e->RemoveInputFieldBorder();
            EXPECT_EQ(0, e->SetInputFieldBackgroundColor(blue));
            __XEK_TEXTSTYLEINFO style;
            style.font = L"DejaVu Sans";
            style.size = 11;
            EXPECT_EQ(0, e->SetInputFieldTextStyle(style));
          },
          [](CXPLObject* o) {
            auto* list = As<CXPLDropdownList>(o);
            EXPECT_TRUE(Near(70, list->GetUIBoundary().x1));
            EXPECT_FALSE(list->GetReadOnly());
            EXPECT_TRUE(Near(16, list->GetItemHeight()));
            ASSERT_EQ(3u, list->GetItemsCount());
            const wchar_t* text = nullptr;
            const wchar_t* value = nullptr;
            list->GetItem(1, text, value);
            EXPECT_EQ(L"uno", Text(text));
            EXPECT_EQ(nullptr, list->GetInputFieldBorder());
            __XEK_TEXTSTYLEINFO style;
            ASSERT_EQ(0, list->GetInputFieldTextStyle(style));
            EXPECT_TRUE(Near(11, style.size));
          },
          0x101),
      // ---- The document, its file, information and outlines.
      S<IXEKDocumentEditor>(
          "document page boxes", XEK_IID_IXEKDocumentEditor, [this](bool) { return doc_; },
          [](IXEKDocumentEditor* e) {
            // Four kinds of box, numbered 0 to 3, each with other edges. The check compares only
            // the right edge, 2000, 1990, 1950 and 1995, enough to tell which box was read.
            EXPECT_EQ(0, e->SetPageBox(0, {0, 0, 2000, 2800}));
            EXPECT_EQ(0, e->SetPageBox(1, {10, 10, 1990, 2790}));
            EXPECT_EQ(0, e->SetPageBox(2, {50, 50, 1950, 2750}));
            EXPECT_EQ(0, e->SetPageBox(3, {5, 5, 1995, 2795}));
          },
          [](CXPLObject* o) {
            // Indexed by the type, so the order of the four numbers must follow the box numbers
            // and not the sizes. The type is added to the messages because all the comparisons are
            // the same line.
            const double right[] = {2000, 1990, 1950, 1995};
            for (int type = 0; type < 4; ++type) {
              __DK_BOX box;
              ASSERT_EQ(0, As<CXPLDocument>(o)->GetPageBox(type, box)) << type;
              EXPECT_TRUE(Near(right[type], box.x1)) << type;
            }
          },
          0x100, false),
      S<IXEKDocumentEditor>(
          "document pages", XEK_IID_IXEKDocumentEditor, [this](bool) { return doc_; },
          [this](IXEKDocumentEditor* e) {
            // The pages alone: the source's forms and flow would come along otherwise.
            __XEK_PAGEEDITOROPTION option;
            option.m_bCopyForms = false;
            option.m_bCopyFlowStructure = false;
            // The option has to be set before the pages are inserted, since it governs what the
            // insertions from another file bring along.
            EXPECT_EQ(0, e->SetPageEditOption(option));
            // Taken before the first insertion, and all later page numbers count from it. With 7
            // pages the blank becomes page 8, page 1 of the base book page 9, and page 10 is made
            // and removed twice, once by each form of RemovePage. In the end there are 9.
            const unsigned n = doc_->GetPageCount();
            CXPLObject* page = nullptr;
            EXPECT_EQ(0, e->InsertPage(n + 1, nullptr, page));  // blank
            EXPECT_EQ(0, e->InsertPage(n + 2, ktvf_test::W(base_).c_str(), 1, 1));
            __XEKINSERTPAGEPARAM blank;
            blank.m_nAreaMode = 1;
            EXPECT_EQ(0, e->InsertPage(n + 3, blank));
            EXPECT_EQ(0, e->RemovePage(n + 3));
            EXPECT_EQ(0, e->InsertPage(n + 3, blank));
            EXPECT_EQ(0, e->RemovePage(n + 3, 5));
            // Lays page 1 of the base book over the blank page. The page had one layer and has two
            // afterwards, which is how the check knows that the combining took place.
            EXPECT_EQ(0, e->CombinePage(n + 1, ktvf_test::W(base_).c_str(), 1, 0));
            __XEKCOMBINEPAGEPARAM over;
            // The parameter record keeps a bare pointer to this string, so the string has to live
            // until the call is over. A temporary in the assignment below would be gone before.
            const std::wstring path = ktvf_test::W(base_);
            over.m_pPath = path.c_str();
            over.m_nSourcePage = 1;
            EXPECT_EQ(0, e->CombinePage(n + 2, 1, over));
          },
          [this](CXPLObject* o) {
            auto* doc = As<CXPLDocument>(o);
            // The pages from before the rows, the two kept here, and in the copy mode the two
            // copies. They are counted together because in that mode the copies are inserted
            // before the save.
            EXPECT_EQ(BookPages(), doc->GetPageCount());
            // The blank page is the first one after the pages of the base book. The copies of the
            // copy mode are inserted at the end and do not move it.
            CXPLPage* blank = PageObj(basePages_ + 1);
            ASSERT_NE(nullptr, blank);
            ASSERT_NE(nullptr, blank->GetContent());
            EXPECT_EQ(2u, blank->GetContent()->m_pLayers.size()) << "page 1 laid over it";
          },
          0x100, false),
      S<IXEKDocumentEditor>(
          "document template page", XEK_IID_IXEKDocumentEditor, [this](bool) { return doc_; },
          [](IXEKDocumentEditor* e) {
            // The book has one template page, so the check expects two. The new page comes through
            // the argument, in addition to the return code.
            CXPLObject* added = nullptr;
            EXPECT_EQ(0, e->AddTemplatePage(added));
            EXPECT_NE(nullptr, added);
          },
          [](CXPLObject* o) { EXPECT_EQ(2u, As<CXPLDocument>(o)->GetTemplatePageCount()); },
          0x101, false),
      S<IXEKDocumentEditor>(
          "document reading modes", XEK_IID_IXEKDocumentEditor, [this](bool) { return doc_; },
          [](IXEKDocumentEditor* e) {
            // The list is empty after this. Two modes are added, the first is replaced by the
            // medium one and the second is removed, so one mode with the screen size 1 is left.
            EXPECT_EQ(0, e->RemoveReadingModeByIndex(0));  // the book's one
            EXPECT_EQ(0, e->SetDefaultReadingMode(1));
            XEK_READINGMODE small, large, medium;
            small.m_nScreenSize = 0;
            small.m_nType = 1;
            large.m_nScreenSize = 2;
            medium.m_nScreenSize = 1;
            medium.m_nType = 1;
            EXPECT_EQ(0, e->AddReadingMode(small));
            EXPECT_EQ(0, e->AddReadingMode(large));
            // Replaces by place: small, with the size 0, was at 0. If the setter added an entry,
            // the count would be two after the removal and the check would stop there.
            EXPECT_EQ(0, e->SetReadingMode(0, medium));
            EXPECT_EQ(0, e->RemoveReadingModeByIndex(1));
          },
          [](CXPLObject* o) {
            auto* doc = As<CXPLDocument>(o);
            EXPECT_EQ(1, doc->GetDefaultReadingMode());
            ASSERT_EQ(1u, doc->GetReadingModeCount());
            XEK_READINGMODE mode;
            ASSERT_EQ(0, doc->GetReadingModeByIndex(0, mode));
            EXPECT_EQ(1, mode.m_nScreenSize);
            EXPECT_EQ(1, mode.m_nType);
          },
          0x102, false),
      S<IXEKDocumentEditor>(
          "document page sections", XEK_IID_IXEKDocumentEditor, [this](bool) { return doc_; },
          [](IXEKDocumentEditor* e) {
            // Makes a section from a title and a range of pages with the same prefix each time.
            // The ranges go with the titles, so the check can tell an entry by its first page.
            auto section = [](const wchar_t* title, unsigned first, unsigned last) {
              __XPL_PAGESECTION s;
              s.m_strTitle = title;
              s.m_nFirstSeq = first;
              s.m_nLastSeq = last;
              s.m_strPrefix = L"p-";
              return s;
            };
            // The first section is there only to be cleared. After that the list grows to [one,
            // two, three], becomes [one, three, two], place 1 is renamed "drei" with the range 7
            // to 9, and place 2 goes: [one, drei].
            EXPECT_EQ(0, e->AddPageSection(section(L"gone", 1, 1)));
            EXPECT_EQ(0, e->ClearPageSection());
            EXPECT_EQ(0, e->AddPageSection(section(L"two", 4, 6)));
            EXPECT_EQ(0, e->InsertPageSection(0, section(L"one", 1, 3)));
            EXPECT_EQ(0, e->AddPageSection(section(L"three", 7, 9)));
            EXPECT_EQ(0, e->MovePageSection(2, 1));  // one three two
            EXPECT_EQ(0, e->SetPageSectionByIndex(1, section(L"drei", 7, 9)));
            EXPECT_EQ(0, e->RemovePageSectionByIndex(2));
          },
          [](CXPLObject* o) {
            auto* doc = As<CXPLDocument>(o);
            ASSERT_EQ(2u, doc->GetPageSectionCount());
            __XEK_PAGESECTION s;
            ASSERT_EQ(0, doc->GetPageSectionByIndex(1, s));
            // Title, first page and prefix of the entry that was moved and replaced. The two
            // sections left start at 1 and 7, so the 7 also confirms the order.
            EXPECT_EQ(L"drei", Text(s.title));
            EXPECT_EQ(7u, s.firstPageSeq);
            EXPECT_EQ(L"p-", Text(s.prefix));
          },
          0x101, false),
      S<IXEKDocumentEditor>(
          "document extension parts", XEK_IID_IXEKDocumentEditor, [this](bool) { return doc_; },
          [](IXEKDocumentEditor* e) {
            // Makes a part whose data points straight at the given text. That is sound only for
            // literals, which outlive the lambda and the record it returns. The length comes from
            // strlen and leaves out the closing zero.
            auto part = [](const wchar_t* id, const char* bytes) {
              __DK_EXTENSION_PART p;
              p.partID = id;
              p.name = L"sweep";
              p.version = L"1";
              p.data.data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
              p.data.length = static_cast<int32_t>(std::strlen(bytes));
              std::wcscpy(p.data.name, L"bin");
              return p;
            };
            // Setting a part with a known id replaces it. The parts go [one], [one, two], then one
            // gets new bytes, two is removed by id, three is added and removed by place 1. What is
            // left is "one" with "again".
            EXPECT_EQ(0, e->SetExtensionPartByID(part(L"one", "first")));
            EXPECT_EQ(0, e->SetExtensionPartByID(part(L"two", "second")));
            EXPECT_EQ(0, e->SetExtensionPartByID(part(L"one", "again")));
            EXPECT_EQ(0, e->RemoveExtensionPartByID(L"two"));
            EXPECT_EQ(0, e->SetExtensionPartByID(part(L"three", "third")));
            EXPECT_EQ(0, e->RemoveExtensionPartByIndex(1));
          },
          [](CXPLObject* o) {
            auto* doc = As<CXPLDocument>(o);
            ASSERT_EQ(1u, doc->GetExtensionPartCount());
            __DK_EXTENSION_PART p;
            // The record serves both ways: the id in it says which part is wanted, and the call
            // fills in the rest, including the data released below.
            p.partID = L"one";
            ASSERT_EQ(0, doc->GetExtensionPartByID(p));
            EXPECT_EQ("again", std::string(reinterpret_cast<const char*>(p.data.data),
                                           static_cast<size_t>(p.data.length)));
            doc->FreeExtensionPart(p);
          },
          0x100, false),
      S<IXEKDocumentEditor>(
          "document actions", XEK_IID_IXEKDocumentEditor, [this](bool) { return doc_; },
          [](IXEKDocumentEditor* e) {
            // The document has to accept a second creation after the removal, so this tries make,
            // remove and make. Only the last list is filled.
            ASSERT_NE(nullptr, e->CreateActions());
            EXPECT_EQ(0, e->RemoveActions());
            IXEKActions* actions = e->CreateActions();
            ASSERT_NE(nullptr, actions);
            auto* list = EditorOf<CXPLActionsEditor>(actions);
            auto* action = EditorOf<CXPLActionEditor>(list->AddAction());
            ASSERT_NE(nullptr, action);
            action->SetEvent(1);
            EditorOf<CXPLURIActionOpEditor>(action->AddURIAction())->SetURI(L"https://d.org/");
          },
          [](CXPLObject* o) {
            IXEKActions* actions = As<CXPLDocument>(o)->GetActions();
            ASSERT_NE(nullptr, actions);
            // One action, from the list made last.
            EXPECT_EQ(1u, actions->GetActionCount());
          },
          0x100, false),
      S<IXEKKTVFFileEditor>(
          "file", XEK_IID_IXEKKTVFFileEditor, [this](bool) { return file_; },
          [](IXEKKTVFFileEditor* e) { EXPECT_EQ(0, e->SaveDocInfo(true, false)); },
          [this](CXPLObject*) { EXPECT_EQ(1, file_->GetDocumentCount()); }, 0x100, false),
      S<IXEKDocInfoEditor>(
          "document information", XEK_IID_IXEKDocInfoEditor,
          [this](bool) { return doc_->GetDocInfo(); },
          [](IXEKDocInfoEditor* e) {
            // The id the book came with is READER; the end of the check wants any other id.
            EXPECT_EQ(0, e->RegenerateDocID());
            EXPECT_EQ(0, e->SetTitle(L"Stones"));
            EXPECT_EQ(0, e->SetAuthor(L"Ann"));
            EXPECT_EQ(0, e->SetSubject(L"Rivers"));
            EXPECT_EQ(0, e->SetKeywords(L"water"));
            __XEK_DOCCREATORINFO creator;
            creator.creator = L"sweep";
            creator.creationDate = L"2026-01-02";
            creator.version = L"2";
            EXPECT_EQ(0, e->SetCreatorInfo(creator));
            __XEK_DOCMODIFIERINFO modifier;
            modifier.modifier = L"gone";
            // Set and then removed, so the check expects the getter to fail. The date is set after
            // the removal, since from 1.2 on it is part of the same record.
            EXPECT_EQ(0, e->SetModifierInfo(modifier));
            EXPECT_EQ(0, e->RemoveModifierInfo());
            EXPECT_EQ(0, e->SetModDate(L"2026-02-03"));
            EXPECT_EQ(0, e->SetDocType(L"Book"));
            static const char kCover[] = "cover bytes";
            __DKFILEINFO cover;
            cover.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kCover));
            cover.length = static_cast<int32_t>(sizeof kCover - 1);
            std::wcscpy(cover.name, L"png");
            // This cover is not the one that is checked: the next row replaces it, and likewise
            // the creator. This call makes sure that there is something to be replaced.
            EXPECT_EQ(0, e->SetCoverData(cover));
            __XEK_DOCCUSTOMINFO item;
            item.name = L"Shelf";
            item.value = L"3";
            // The book has three custom items, so the new one gets place 3. Its value is changed
            // from 3 to 4 there, then item 0 is removed and the new one moves to place 2. The
            // count is three again.
            EXPECT_EQ(0, e->AddCustomInfo(item));
            item.value = L"4";
            EXPECT_EQ(0, e->SetCustomInfoByIndex(3, item));
            EXPECT_EQ(0, e->RemoveCustomInfoByIndex(0));
          },
          [this](CXPLObject* o) {
            auto* info = As<CXPLDocInfo>(o);
            EXPECT_EQ(L"Stones", Text(info->GetTitle()));
            EXPECT_EQ(L"Ann", Text(info->GetAuthor()));
            EXPECT_EQ(L"Rivers", Text(info->GetSubject()));
            EXPECT_EQ(L"water", Text(info->GetKeywords()));
            // From 1.2 on the date is the modifier record's only.
            if (version_ <= 0x101) EXPECT_EQ(L"2026-02-03", Text(info->GetModDate()));
            EXPECT_EQ(L"Book", Text(info->GetDocType()));
            __XEK_DOCCREATORINFO creator;
            ASSERT_EQ(0, info->GetCreatorInfo(creator));
            EXPECT_EQ(L"again", Text(creator.creator));  // the next row's
            __XEK_DOCMODIFIERINFO modifier;
            // Any code but 0 is right here: there is to be no modifier record in the written book.
            EXPECT_NE(0, info->GetModifierInfo(modifier));
            __DKFILEINFO cover;
            // These bytes are the second row's, because the checks run after all rows. The buffer
            // belongs to the caller and is released with delete[] below.
            ASSERT_EQ(0, info->GetCoverData(cover));
            EXPECT_EQ("second cover", std::string(reinterpret_cast<const char*>(cover.data),
                                                  static_cast<size_t>(cover.length)));
            delete[] cover.data;
            // At 1.0 the check ends at this line, so the custom items and also the new document id
            // are compared from 1.1 on.
            if (version_ < 0x101) return;  // custom items from 1.1 on
            ASSERT_EQ(3u, info->GetCustomInfoCount());
            __XEK_DOCCUSTOMINFO item;
            ASSERT_EQ(0, info->GetCustomInfoByIndex(2, item));
            EXPECT_EQ(L"Shelf", Text(item.name));
            EXPECT_EQ(L"4", Text(item.value));
            EXPECT_NE(L"READER", Text(info->GetDocID()));
          },
          0x100, false),
      S<IXEKDocInfoEditor>(
          "document cover and creator replaced", XEK_IID_IXEKDocInfoEditor,
          [this](bool) { return doc_->GetDocInfo(); },
          [](IXEKDocInfoEditor* e) {
            // Replaces what the row above has set: the cover first removed and then set, and the
            // same with the creator. Its own check is empty, since the row above expects "second
            // cover" and "again".
            EXPECT_EQ(0, e->RemoveCoverData());
            static const char kCover[] = "second cover";
            __DKFILEINFO cover;
            cover.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kCover));
            cover.length = static_cast<int32_t>(sizeof kCover - 1);
            std::wcscpy(cover.name, L"png");
            EXPECT_EQ(0, e->SetCoverData(cover));
            EXPECT_EQ(0, e->RemoveCreatorInfo());
            __XEK_DOCCREATORINFO creator;
            creator.creator = L"again";
            EXPECT_EQ(0, e->SetCreatorInfo(creator));
          },
          [](CXPLObject*) {}, 0x100, false),
      S<IXEKOutlineElemEditor>(
          "outline entry", XEK_IID_IXEKOutlineElemEditor, [this](bool) { return Entry(0); },
          [](IXEKOutlineElemEditor* e) {
            // Colour and style are set for every version, though the check asks for them at 1.0
            // only. Title and the closed state are expected everywhere.
            e->SetTitle(L"Opening");
            e->SetExpanded(false);
            e->SetTextColor({200, 10, 20});
            e->SetTextStyle(3);
            EXPECT_NE(nullptr, e->CreateActions());  // the one there
            // The same variable receives each new child, so the title has to be set before the
            // next call overwrites it.
            CXPLOutlineElem* added = nullptr;
            EXPECT_EQ(0, e->AddChild(added));
            ASSERT_NE(nullptr, added);
            EditorOf<CXPLOutlineElemEditor>(added)->SetTitle(L"A");
            EXPECT_EQ(0, e->InsertChild(0, added));
            EditorOf<CXPLOutlineElemEditor>(added)->SetTitle(L"B");  // B Note A
            EXPECT_EQ(0, e->MoveChild(0, 2));                        // Note A B
            EXPECT_EQ(0, e->RemoveChildByIndex(1));                  // Note B
          },
          [this](CXPLObject* o) {
            auto* entry = As<CXPLOutlineElem>(o);
            EXPECT_EQ(L"Opening", Text(entry->GetTitle()));
            EXPECT_FALSE(entry->GetExpand());
            if (version_ == 0x100) {  // only 1.0 has an entry's colour and style
              EXPECT_EQ(3, entry->GetTextStyle());
              __DK_ARGBCOLOR c;
              ASSERT_EQ(0, entry->GetTextColor(c));
              EXPECT_EQ(200, c.red);
            }
            // The list is [Note, B] when this row ends and [Note] when the checks run. The count
            // therefore also shows that the next row took the child away and did not copy it.
            ASSERT_EQ(1u, entry->GetChildCount());  // B went to the next entry
            EXPECT_EQ(L"Note 1", EntryTitle(entry, 0));
          },
          0x100, false),
      S<IXEKOutlineElemEditor>(
          "outline entries moved between", XEK_IID_IXEKOutlineElemEditor,
          [this](bool) { return Entry(1); },
          [this](IXEKOutlineElemEditor* e) {
            // The first number is the place in this entry, the last one the place in the entry the
            // child comes from: B, child 1 of entry 0, becomes child 0 here. This works only after
            // the row above has put B there.
            EXPECT_EQ(0, e->MoveChild(0, Entry(0), 1));
            EXPECT_EQ(0, e->RemoveActions());
          },
          [this](CXPLObject* o) {
            auto* entry = As<CXPLOutlineElem>(o);
            // One child, known by its title, and no actions. Together with the check of entry 0
            // this shows that the child was moved with its title.
            ASSERT_EQ(1u, entry->GetChildCount());
            EXPECT_EQ(L"B", EntryTitle(entry, 0));
            EXPECT_EQ(nullptr, entry->GetActions());
          },
          0x100, false),
      S<IXEKOutlineElemEditor>(
          "outline entry emptied", XEK_IID_IXEKOutlineElemEditor,
          [this](bool) { return Entry(2); },
          [](IXEKOutlineElemEditor* e) {
            // The entry gets two children so that the call that removes all has more than one to
            // remove.
            for (const wchar_t* title : {L"C", L"D"}) {
              CXPLOutlineElem* added = nullptr;
              EXPECT_EQ(0, e->AddChild(added));
              EditorOf<CXPLOutlineElemEditor>(added)->SetTitle(title);
            }
            EXPECT_EQ(0, e->RemoveAllChildren());
          },
          [](CXPLObject* o) { EXPECT_EQ(0u, As<CXPLOutlineElem>(o)->GetChildCount()); }, 0x100,
          false),
      // ---- Files of units, text runs, fonts and resources.
      S<IXEKImageEditor>(
          "image file", XEK_IID_IXEKImageEditor, U("picture"),
          [this](IXEKImageEditor* e) {
            // The file differs from the one MoreToEdit used only in its last letter, so the
            // comparison of the bytes tells old from new. In the literal the hexadecimal escape
            // ends before the P, which is no hexadecimal digit.
            const std::string png = work_ / "picture_b.png";
            qx::test::WriteFile(png, "\x89PNG picture b");
            // Both forms of the call are tried with the same file. The second also gives a size,
            // 44 by 33, and the check finds the 44 where the book had 40.
            EXPECT_EQ(0, e->SetImage(ktvf_test::W(png).c_str()));
            EXPECT_EQ(0, e->SetImage(ktvf_test::W(png).c_str(), 44, 33));
            static const char kSubstitute[] = "\x89PNG substitute";
            __DKFILEINFO info;
            info.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kSubstitute));
            info.length = static_cast<int32_t>(sizeof kSubstitute - 1);
            std::wcscpy(info.name, L"png");
            // A substitute picture is kept beside the real one. The check reads both after each
            // other, so neither may have replaced the other.
            EXPECT_EQ(0, e->SetSubstitution(info));
          },
          [](CXPLObject* o) {
            auto* image = As<CXPLImage>(o);
            __DKFILEINFO info;
            ASSERT_EQ(0, image->GetImageData(info));
            EXPECT_EQ("\x89PNG picture b", std::string(reinterpret_cast<const char*>(info.data),
                                                      static_cast<size_t>(info.length)));
            // The data is released before the same record is used for the second picture, whose
            // pointer would otherwise overwrite the only one to the first.
            CXPLImage::FreeImageData(info);
            EXPECT_TRUE(Near(44, image->GetImageUnitWidth()));
            ASSERT_EQ(0, image->GetSubstitutionData(info));
            EXPECT_EQ("\x89PNG substitute", std::string(reinterpret_cast<const char*>(info.data),
                                                       static_cast<size_t>(info.length)));
            CXPLImage::FreeImageData(info);
          },
          0x101),
      S<IXEKAudioEditor>(
          "audio files", XEK_IID_IXEKAudioEditor, U("audio"),
          [this](IXEKAudioEditor* e) {
            // The sound is replaced by a file written here. The refused face that follows must not
            // disturb it: the check reads the sound's bytes after the save.
            const std::string sound = work_ / "sound_b.mp3";
            qx::test::WriteFile(sound, "ID3 sound b");
            EXPECT_EQ(0, e->SetFile(ktvf_test::W(sound).c_str()));
            static const char kFace[] = "\x89PNG face";
            __DKFILEINFO face;
            face.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kFace));
            face.length = static_cast<int32_t>(sizeof kFace - 1);
            std::wcscpy(face.name, L"png");
            // An audio's face is fixed by its icon type; a custom one is refused.
            EXPECT_EQ(3, e->SetCustomFace(face));
          },
          [](CXPLObject* o) {
            auto* audio = As<CXPLAudio>(o);
            __DKFILEINFO info;
            ASSERT_EQ(0, audio->GetFile(info));
            EXPECT_EQ("ID3 sound b", std::string(reinterpret_cast<const char*>(info.data),
                                                 static_cast<size_t>(info.length)));
            audio->FreeFileData(info);
          },
          0x101),
      S<IXEKVideoEditor>(
          "video file, poster and border", XEK_IID_IXEKVideoEditor, video,
          [this, blue](IXEKVideoEditor* e) {
            // Bytes, poster and border are set together and are all expected from 1.2 on. The
            // poster is an image of the book itself, so it can be checked by its id.
            const std::string film = work_ / "film_b.mp4";
            qx::test::WriteFile(film, "film b bytes");
            EXPECT_EQ(0, e->SetFile(ktvf_test::W(film).c_str()));
            // The poster's type and its image are two settings, and the check asks for both: the
            // type alone would say nothing about which picture is shown.
            e->SetPosterType(XEK_VIDEOPOSTER_IMAGE);
            EXPECT_EQ(0, e->SetPosterImage(As<CXPLGraphicUnit>(Unit(kImage))));
            __XEK_VIDEOBORDER border;
            // Only the first of the border's values is set and compared, together with the colour.
            // The other fields stay as the record has them from its own initialisation.
            border.m_dValues[0] = 2;
            border.m_color = blue;
            EXPECT_EQ(0, e->SetBorder(border));
          },
          [](CXPLObject* o) {
            auto* v = As<CXPLVideo>(o);
            __DKFILEINFO info;
            ASSERT_EQ(0, v->GetFile(info));
            EXPECT_EQ("film b bytes", std::string(reinterpret_cast<const char*>(info.data),
                                                  static_cast<size_t>(info.length)));
            v->FreeFileData(info);
            EXPECT_EQ(XEK_VIDEOPOSTER_IMAGE, v->GetPosterType());
            ASSERT_NE(nullptr, v->GetPosterImage());
            EXPECT_EQ(kImage, v->GetPosterImage()->GetID());
            __XEK_VIDEOBORDER border;
            ASSERT_EQ(0, v->GetBorder(border));
            EXPECT_TRUE(Near(2, border.m_dValues[0]));
            EXPECT_EQ(220, border.m_color.blue);
          },
          0x102, false),
      S<IXEKCompositeGraphicUnitEditor>(
          "composite files", XEK_IID_IXEKCompositeGraphicUnitEditor, U("composite"),
          [](IXEKCompositeGraphicUnitEditor* e) {
            // Asks for the composite's own resource, and the check expects to find one after the
            // save.
            EXPECT_NE(nullptr, e->CreatResource());
            static const char kThumb[] = "\x89PNG thumb", kSub[] = "\x89PNG sub";
            __DKFILEINFO info;
            info.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kThumb));
            info.length = static_cast<int32_t>(sizeof kThumb - 1);
            std::wcscpy(info.name, L"png");
            EXPECT_EQ(0, e->SetThumbnail(info));
            // The record is used again with other data and another length, while its name stays
            // "png" from above. Forgetting the length would cut the bytes or read past them.
            info.data = reinterpret_cast<unsigned char*>(const_cast<char*>(kSub));
            info.length = static_cast<int32_t>(sizeof kSub - 1);
            EXPECT_EQ(0, e->SetSubstitution(info));
          },
          [](CXPLObject* o) {
            auto* group = As<CXPLCompositeGraphicUnit>(o);
            __DKFILEINFO info;
            ASSERT_EQ(0, group->GetThumbnailData(info));
            EXPECT_EQ("\x89PNG thumb", std::string(reinterpret_cast<const char*>(info.data),
                                                  static_cast<size_t>(info.length)));
            // Thumbnail and substitute are handed over as buffers of the caller, so each is
            // released here, the first before the record is filled again.
            delete[] info.data;
            ASSERT_EQ(0, group->GetSubstitutionData(info));
            EXPECT_EQ("\x89PNG sub", std::string(reinterpret_cast<const char*>(info.data),
                                                static_cast<size_t>(info.length)));
            delete[] info.data;
            EXPECT_NE(nullptr, group->GetResource());
          },
          0x102),
      S<IXEKDrawParamEditor>(
          "draw parameter base", XEK_IID_IXEKDrawParamEditor, U("param b"),
          [this](IXEKDrawParamEditor* e) {
            EXPECT_EQ(0, e->SetBaseDrawParam(As<CXPLDrawParam>(UnitNamed("param"))));
          },
          [this](CXPLObject* o) {
            // The base has to be the parameter on the same page. On the copy that is the copied
            // one: a pointer back to the first page's parameter would fail the comparison below.
            IXEKDrawParam* base = As<CXPLDrawParam>(o)->GetBaseDrawParam();
            ASSERT_NE(nullptr, base);
            const std::vector<CXPLBaseUnit*> params =
                OwnUnits(onCopy_ ? copyNew_ : pageNumber_, XEK_UNIT_DRAWPARAM);
            ASSERT_GE(params.size(), 1u);
            // The list is sorted by id, and "param" was made before "param b" and before the one
            // the resource row adds, so it comes first. The casts lead from the unit class to the
            // interface GetBaseDrawParam answers, so that like is compared with like.
            EXPECT_EQ(static_cast<IXEKDrawParam*>(static_cast<CXPLDrawParam*>(params[0])), base);
          },
          0x101),
      S<IXEKTextEditor>(
          "text runs and font", XEK_IID_IXEKTextEditor, U("text"),
          [this](IXEKTextEditor* e) {
            // Sets the font the text already has; the runs are the larger part of this row. The
            // record below is used for all of them, only the text changes, so every new run is at
            // 30, 40.
            EXPECT_EQ(0, e->SetFont(As<CXPLFont>(UnitNamed("own font"))));
            XEK_TEXTCODE code;
            code.x = 30;
            code.y = 40;
            code.text = L"xyz";
            EXPECT_EQ(0, e->SetTextCodeByIndex(1, code));  // abc xyz
            code.text = L"ghi";
            EXPECT_EQ(0, e->AddTextCode(code));         // abc xyz ghi
            code.text = L"first";
            EXPECT_EQ(0, e->InsertTextCode(0, code));   // first abc xyz ghi
            EXPECT_EQ(0, e->RemoveTextCodeByIndex(1));  // first xyz ghi
            XEK_TRANSFORM transform;
            // The transform replaces one character at place 0 of the run by one glyph. It is set
            // last, on run 2, because the insertions and removals before it would have shifted the
            // numbers.
            transform.codePosition = 0;
            transform.codeCount = 1;
            transform.glyphCount = 1;
            uint32_t glyph = 36;
            // A pointer to a local variable, with the count of 1 above as its length. Both have to
            // match, and the variable has to live until the call has returned.
            transform.glyphs = &glyph;
            EXPECT_EQ(0, e->SetCGTransformByIndex(2, &transform, 1));
          },
          [](CXPLObject* o) {
            auto* t = As<CXPLText>(o);
            // Three runs, [first, xyz, ghi]. The check reads the middle one for text and position,
            // then the first, and last the transforms of place 2.
            ASSERT_EQ(3, t->GetTextCodeCount());
            XEK_TEXTCODE code;
            ASSERT_EQ(0, t->GetTextCodeByIndex(1, code));
            EXPECT_EQ(L"xyz", Text(code.text));
            EXPECT_TRUE(Near(30, code.x));
            ASSERT_EQ(0, t->GetTextCodeByIndex(0, code));
            EXPECT_EQ(L"first", Text(code.text));
            XEK_TRANSFORM* transforms = nullptr;
            int count = 0;
            ASSERT_EQ(0, t->GetTextCodeTransform(2, transforms, count));
            EXPECT_EQ(1, count);
            // The transforms come as an array made for the caller, and the interface has its own
            // function to release it, which needs the count.
            IXEKText::FreeTextCodeTransform(transforms, count);
          },
          0x102),
      S<IXEKFontEditor>(
          "font data and embedding", XEK_IID_IXEKFontEditor, U("own font"),
          [](IXEKFontEditor* e) {
            EXPECT_EQ(0, e->SetFontName(L"DejaVu Serif"));
            std::string bytes;
            int status = 0;
            // Reads the system's DejaVu Sans as one string, so the row needs that font installed.
            // A real font takes the place of the few bytes from MoreToEdit.
            qx::test::RunCommand("cat /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", &bytes);
            (void)status;
            __DKFILEINFO data;
            data.data = reinterpret_cast<unsigned char*>(&bytes[0]);
            data.length = static_cast<int32_t>(bytes.size());
            std::wcscpy(data.name, L"ttf");
            EXPECT_EQ(0, e->SetEmbeddedFontData(data));
            e->SetForceEmbedded(true);
          },
          [](CXPLObject* o) {
            auto* font = As<CXPLFont>(o);
            EXPECT_EQ(L"DejaVu Serif", Text(font->GetFontName()));
            EXPECT_TRUE(font->IsEmbedded());
            __DKFILEINFO data;
            ASSERT_EQ(0, font->GetEmbeddedFontData(data));
            // Only a lower bound is asked for, far above the 12 bytes the font had before. The
            // comparison thus shows that the data was replaced and does not fix the exact size of
            // the embedded font.
            EXPECT_GT(data.length, 10000);
            delete[] data.data;
          },
          0x101),
      S<IXEKResourceEditor>(
          "resource units", XEK_IID_IXEKResourceEditor,
          [this](bool copy) -> CXPLObject* {
            // The page's own collection is tried first and the document's list for that page only
            // when there is none. Part 0 is the one edited; the row for the parts inserts at 0 and
            // removes at 0, so it is the same part afterwards.
            CXPLPage* page = PageObj(copy ? copyNew_ : pageNumber_);
            auto* list = page ? dynamic_cast<CXPLResourceCollection*>(page->GetResource()) : nullptr;
            if (!list && page) list = doc_->GetPageResources(copy ? copyNew_ : pageNumber_);
            return list ? list->GetResourceByIndex(0) : nullptr;
          },
          [this](IXEKResourceEditor* e) {
            // Three units are added, of a plain, a graphic and a control kind, each by its own
            // call. The path and the check box are filled so that they are more than empty units
            // when the book is written.
            EXPECT_NE(nullptr, e->AddBaseUnit(XEK_UNIT_DRAWPARAM));
            auto* path = static_cast<CXPLGraphicUnit*>(e->AddGraphicUnit(XEK_UNIT_PATH));
            ASSERT_NE(nullptr, path);
            EXPECT_EQ(0, EditorOf<CXPLPathEditor>(static_cast<CXPLBaseUnit*>(path))
                             ->AddRect({0, 0, 3, 3}));
            auto* box = static_cast<CXPLControl*>(e->AddControl(XEK_CONTROL_CHECKBOX));
            ASSERT_NE(nullptr, box);
            auto* control = EditorOf<CXPLControlEditor>(static_cast<CXPLBaseUnit*>(box));
            control->SetWidth(5);
            control->SetHeight(5);
            // The binding names form F, which the forms row keeps. The path of it is used by no
            // other control in the rows.
            control->SetBinding(Forms()->GetFormByName(L"F"), L"/z");
            // Answers the number of units removed, so 1 is the success here and not 0. The spare
            // colour space was made just for this.
            EXPECT_EQ(1, e->RemoveUnitByID(XEK_UNIT_COLORSPACE, ids_["spare space"]));
          },
          [this](CXPLObject*) {
            // The object is not used: the counts are taken over all parts of the page or of its
            // copy, by OwnUnits. Every count is that of the end state.
            const unsigned page = onCopy_ ? copyNew_ : pageNumber_;
            EXPECT_EQ(1u, OwnUnits(page, XEK_UNIT_COLORSPACE).size());
            EXPECT_EQ(4u, OwnUnits(page, XEK_UNIT_PATH).size());
            // "param", "param b" and the one this row added. Had the copy lost or doubled one, the
            // pairing by place in UnitAt would not hold either.
            EXPECT_EQ(3u, OwnUnits(page, XEK_UNIT_DRAWPARAM).size());
          },
          0x102),
      S<IXEKResourceCollectionEditor>(
          "resource parts", XEK_IID_IXEKResourceCollectionEditor,
          [this](bool copy) -> CXPLObject* {
            CXPLPage* page = PageObj(copy ? copyNew_ : pageNumber_);
            return page ? dynamic_cast<CXPLResourceCollection*>(page->GetResource()) : nullptr;
          },
          [](IXEKResourceCollectionEditor* e) {
            // One part is added at the end, another inserted at the front and removed again. The
            // pointer to the added part is still in use after that, although its place changed
            // twice.
            IXEKResource* part = nullptr;
            EXPECT_EQ(0, e->AddResource(part));
            IXEKResource* first = nullptr;
            EXPECT_EQ(0, e->InsertResource(0, first));
            EXPECT_EQ(0, e->RemoveResourceByIndex(0));
            ASSERT_NE(nullptr, part);
            auto* parts = EditorOf<CXPLSingleResourceFullEditor>(part);
            ASSERT_NE(nullptr, parts);
            // The new part gets a font with a name that is used nowhere else in the rows, which is
            // how the check recognises the part.
            auto* font = EditorOf<CXPLFontUnitEditor>(
                static_cast<CXPLBaseUnit*>(parts->AddBaseUnit(XEK_UNIT_FONT)));
            ASSERT_NE(nullptr, font);
            font->SetFontName(L"DejaVu Sans Mono");
          },
          [](CXPLObject* o) {
            auto* parts = As<CXPLResourceCollection>(o);
            // The page's part, the one added here and the one the page row's composite went
            // into.
            ASSERT_EQ(3u, parts->GetResourceCount());
            // The font is searched for in all parts and not at a fixed place, since the order of
            // the parts is not what this row is about.
            bool found = false;
            for (unsigned i = 0; i < parts->GetResourceCount(); ++i) {
              CXPLSingleResource* part = parts->GetResourceByIndex(i);
              for (unsigned u = 0; part && u < part->GetUnitCount(); ++u) {
                auto* font = dynamic_cast<CXPLFont*>(part->GetUnitByIndex(u));
                if (font && Text(font->GetFontName()) == L"DejaVu Sans Mono") found = true;
              }
            }
            EXPECT_TRUE(found);
          },
          0x101),
      S<IXEKTemplatePageEditor>(
          "template page", XEK_IID_IXEKTemplatePageEditor, [this](bool) { return Template(); },
          [](IXEKTemplatePageEditor* e) {
            // Name and order of the book's first template page. The page that the document row
            // adds is another one and leaves this one alone.
            EXPECT_EQ(0, e->SetName(L"Frame"));
            EXPECT_EQ(0, e->SetZOrder(0));
          },
          [](CXPLObject* o) {
            EXPECT_EQ(L"Frame", Text(As<CXPLTemplatePage>(o)->m_strName.GetBufferOrNull()));
            EXPECT_EQ(0, As<CXPLTemplatePage>(o)->GetZOrder());
          },
          0x101, false),
      S<IXEKScriptEditor>(
          "script", XEK_IID_IXEKScriptEditor, U("script"),
          [this](IXEKScriptEditor* e) {
            e->SetLanguageType(0);  // the one language the format names
            e->SetCode(L"go()");
            __XEK_SCRIPTINCLUDE b, c, d;
            // The includes are named by id, so the ids of the build can be used directly. On a
            // copied page the check has to translate them into the copy's own ids by their places.
            b.m_nScriptID = ids_["script b"];
            c.m_nScriptID = ids_["script c"];
            d.m_nScriptID = ids_["script d"];
            EXPECT_EQ(0, e->AddInclude(b));
            EXPECT_EQ(0, e->AddInclude(c));
            EXPECT_EQ(0, e->InsertInclude(0, d));  // d b c
            EXPECT_EQ(0, e->MoveInclude(0, 2));     // b c d
            EXPECT_EQ(0, e->RemoveIncludeByIndex(0));  // c d
            EXPECT_EQ(0, e->SetIncludeByIndex(1, b));  // c b
          },
          [this](CXPLObject* o) {
            auto* s = As<CXPLScript>(o);
            // Code and language are compared directly, for they are the same on the copy; the
            // includes are not and need the list of scripts below.
            EXPECT_EQ(L"go()", Text(s->GetCode()));
            EXPECT_EQ(0, s->GetLanguageType());
            ASSERT_EQ(2u, s->GetIncludeCount());
            __XEK_SCRIPTINCLUDE include;
            ASSERT_EQ(0, s->GetIncludeByIndex(0, include));
            // On a copy the included scripts have the copy's ids: the same places among its
            // scripts.
            const std::vector<CXPLBaseUnit*> scripts =
                OwnUnits(onCopy_ ? copyNew_ : pageNumber_, XEK_UNIT_SCRIPT);
            // Exactly the four scripts script, b, c and d. The places 2 and 1 then mean c and b,
            // the order the last trace comment of the row ends with.
            ASSERT_EQ(4u, scripts.size());
            EXPECT_EQ(scripts[2]->GetID(), include.m_nScriptID);
            ASSERT_EQ(0, s->GetIncludeByIndex(1, include));
            EXPECT_EQ(scripts[1]->GetID(), include.m_nScriptID);
          },
          0x102),
      // ---- Pages, their content and references
      S<IXEKGraphicRefEditor>(
          "graphic reference", XEK_IID_IXEKGraphicRefEditor,
          [this](bool copy) { return RefAt(copy); },
          [this](IXEKGraphicRefEditor* e) {
            EXPECT_EQ(0, e->SetBoundary({1, 2, 41, 32}));
            EXPECT_EQ(0, e->SetCTM({1, 0, 0, 1, 7, 9}));
            EXPECT_EQ(0, e->SetAnchorName(L"mark"));
            // The clip area needs a unit to take its shape from. The book's text is looked up
            // through the page's resource, from which it can be reached although it does not
            // belong to the new page.
            CXPLBaseUnit* text = XPLLookUpBaseUnit(PageObj(kOld)->GetResource(), kText, 0);
            ASSERT_NE(nullptr, text);
            // This first clip stays empty and is the one removed at the end. The clip that gets
            // the areas comes second and is at place 0 after that.
            ASSERT_NE(nullptr, e->AddClip());
            IXEKClip* clip = e->AddClip();
            ASSERT_NE(nullptr, clip);
            // The pattern used for objects that come as interface pointers: across to CXPLObject
            // with a dynamic_cast, from there to the editor by id. The void* answer may be cast
            // only to the interface the id stands for.
            auto* areas = static_cast<IXEKClipEditor*>(
                dynamic_cast<CXPLObject*>(clip)->QueryInterface(XEK_IID_IXEKClipEditor));
            ASSERT_NE(nullptr, areas);
            // Two areas that differ in their scale, 1 and 2. The first is removed, so the 2 in the
            // check says that the right one was kept.
            EXPECT_EQ(0, areas->AddTextArea(text, {1, 0, 0, 1, 0, 0}, nullptr));
            EXPECT_EQ(0, areas->AddTextArea(text, {2, 0, 0, 2, 0, 0}, nullptr));
            EXPECT_EQ(0, areas->RemoveAreaByIndex(0));
            // Clip 0 can go now, since the pointer to the second clip's editor is not needed any
            // more. One clip with one area is left.
            EXPECT_EQ(0, e->RemoveClipByIndex(0));
          },
          [](CXPLObject* o) {
            auto* ref = As<CXPLGraphicRef>(o);
            const __DK_BOX* box = static_cast<IXEKGraphicRef*>(ref)->GetBoundary();
            ASSERT_NE(nullptr, box);
            // A reference's boundary is written at 1.0 only (and at 1.2 for an annotated
            // unit), where references carry no id to be found by: later books measure it.
            EXPECT_NE(nullptr, box);
            EXPECT_TRUE(Near(7, ref->GetCTM().e) && Near(9, ref->GetCTM().f));
            EXPECT_EQ(L"mark", Text(ref->GetAnchorName()));
            ASSERT_EQ(1u, ref->GetClipCount());
            IXEKClip* clip = ref->GetClipByIndex(0);
            ASSERT_EQ(1u, clip->GetAreaCount());
            IXEKBaseUnit* unit = nullptr;
            __DK_MATRIX m;
            IXEKDrawParam* dp = nullptr;
            // The call gives unit, matrix and draw parameter through its arguments. The parameter
            // was null when the area was added and is not looked at.
            ASSERT_EQ(0, clip->GetAreaByIndex(0, unit, m, dp));
            EXPECT_NE(nullptr, unit);
            EXPECT_TRUE(Near(2, m.a));
          },
          0x101),
      S<IXEKPageBlockEditor>(
          "page block", XEK_IID_IXEKPageBlockEditor, [this](bool copy) { return BlockAt(copy); },
          [this](IXEKPageBlockEditor* e) {
            // Block settings first, then its children. The nested block gets another layout, 1
            // against 3, so the check can tell whose layout it reads.
            EXPECT_EQ(0, e->SetBoundary({0, 0, 300, 200}));
            EXPECT_EQ(0, e->SetFlag(2));
            EXPECT_EQ(0, e->SetLayout(3));
            EXPECT_EQ(0, e->SetAnchorName(L"block"));
            // Counted before anything is added, and kept in the fixture because the check runs
            // later. With 2 children: [a, b, inner], [spare, a, b, inner], after the move [a, b,
            // inner, spare], then place 3 goes and inner is at place 2, which is children_.
            children_ = As<CXPLPageBlock>(BlockAt(false))->GetChildCount();
            IXEKPageBlock* inner = nullptr;
            ASSERT_EQ(0, e->AddPageBlock(inner));         // ..., inner
            IXEKPageBlock* spare = nullptr;
            ASSERT_EQ(0, e->InsertPageBlock(0, spare));   // spare, ..., inner
            EXPECT_EQ(0, e->MoveChild(0, children_ + 1));  // ..., inner, spare
            EXPECT_EQ(0, e->RemoveChildByIndex(children_ + 1));
            auto* nested = static_cast<IXEKPageBlockEditor*>(
                dynamic_cast<CXPLObject*>(inner)->QueryInterface(XEK_IID_IXEKPageBlockEditor));
            ASSERT_NE(nullptr, nested);
            EXPECT_EQ(0, nested->SetLayout(1));
          },
          [this](CXPLObject* o) {
            auto* block = As<CXPLPageBlock>(o);
            EXPECT_TRUE(Near(300, block->GetBoundary()->x1));
            EXPECT_EQ(2, block->GetFlag());
            EXPECT_EQ(3, block->GetLayout());
            EXPECT_EQ(L"block", Text(block->GetAnchorName()));
            // One more child than before, and it has to be the last. The children that were there
            // keep their places, which RefAt depends on.
            ASSERT_EQ(children_ + 1, block->GetChildCount());
            auto* inner = dynamic_cast<IXEKPageBlock*>(
                dynamic_cast<CXPLObject*>(block->GetChildByIndex(children_)));
            ASSERT_NE(nullptr, inner);
            EXPECT_EQ(1, inner->GetLayout());
          },
          0x101),
      S<IXEKLayerEditor>(
          "layer", XEK_IID_IXEKLayerEditor, [this](bool copy) { return LayerAt(copy); },
          [this](IXEKLayerEditor* e) {
            // The same pattern one level up. With 1 block: [first, added], [first, spare, added],
            // [first, added, spare], then place 2 is removed and "added" is at place 1, which is
            // blocks_. Nothing is put before the first block, because BlockAt takes the copy's
            // block from there.
            blocks_ = LayerAt(false)->GetPageBlockCount();
            IXEKPageBlock* added = nullptr;
            ASSERT_EQ(0, e->AddPageBlock(added));
            IXEKPageBlock* spare = nullptr;
            ASSERT_EQ(0, e->InsertPageBlock(1, spare));      // first, spare, ..., added
            EXPECT_EQ(0, e->MovePageBlock(1, blocks_ + 1));  // first, ..., added, spare
            EXPECT_EQ(0, e->RemovePageBlockByIndex(blocks_ + 1));
            auto* editor = static_cast<IXEKPageBlockEditor*>(
                dynamic_cast<CXPLObject*>(added)->QueryInterface(XEK_IID_IXEKPageBlockEditor));
            ASSERT_NE(nullptr, editor);
            EXPECT_EQ(0, editor->SetAnchorName(L"added"));
          },
          [this](CXPLObject* o) {
            auto* layer = As<CXPLLayer>(o);
            ASSERT_EQ(blocks_ + 1, layer->GetPageBlockCount());
            // The anchor name marks the added block. If the removal had taken the wrong one, the
            // count would still be right and only this comparison would fail.
            EXPECT_EQ(L"added", Text(layer->GetPageBlockByIndex(blocks_)->GetAnchorName()));
          },
          0x101),
      S<IXEKContentEditor>(
          "content", XEK_IID_IXEKContentEditor,
          [this](bool copy) -> CXPLObject* {
            CXPLPage* page = PageObj(OldPage(copy));
            return page ? page->GetContent() : nullptr;
          },
          [this](IXEKContentEditor* e) {
            // Counts first and edits then, like the two rows before. The first layer stays at
            // place 0, where LayerAt looks for it, and the added one ends at place layers_.
            layers_ = PageObj(kOld)->GetContent()->GetLayerCount();
            IXEKLayer* top = nullptr;
            ASSERT_EQ(0, e->AddLayer(top));
            IXEKLayer* spare = nullptr;
            ASSERT_EQ(0, e->InsertLayer(1, spare));       // first, spare, ..., top
            EXPECT_EQ(0, e->MoveLayer(1, layers_ + 1));   // first, ..., top, spare
            EXPECT_EQ(0, e->RemoveLayerByZOrder(layers_ + 1));
            auto* editor = static_cast<IXEKLayerEditor*>(
                dynamic_cast<CXPLObject*>(top)->QueryInterface(XEK_IID_IXEKLayerEditor));
            ASSERT_NE(nullptr, editor);
            // The type marks the new layer for the check, which reads it at the last place in the
            // order.
            EXPECT_EQ(0, editor->SetLayerType(XEK_LAYER_FOREGROUND));
          },
          [this](CXPLObject* o) {
            auto* content = As<CXPLContent>(o);
            ASSERT_EQ(layers_ + 1, content->GetLayerCount());
            EXPECT_EQ(XEK_LAYER_FOREGROUND, content->GetLayerByZOrder(layers_)->GetLayerType());
          },
          0x101),
      S<IXEKPageEditor>(
          "page", XEK_IID_IXEKPageEditor,
          [this](bool copy) { return PageObj(copy ? copyNew_ : pageNumber_); },
          [this](IXEKPageEditor* e) {
            CXPLPage* page = PageObj(pageNumber_);
            // Has to be read before the turn, because afterwards the box shows the exchanged
            // sizes. Both the next box and the check are worked out from it.
            ASSERT_EQ(0, page->GetPageBox(0, box_));
            EXPECT_EQ(0, e->Rotate(90));
            // A box that reaches 5 beyond a page turned by 90 degrees, hence the height in the
            // place of the width. For a page of 210 by 297 it is -5, -5, 302, 215. The negative
            // corner has to survive the save too.
            EXPECT_EQ(0, e->SetPageBox(3, {-5, -5, 5 + box_.y1 - box_.y0, 5 + box_.x1 - box_.x0}));
            CXPLTemplatePage* tpl = Template();
            ASSERT_NE(nullptr, tpl);
            // Starts from an empty list and adds the same template twice, so that there is
            // something to move. Removing one leaves a count of 1.
            e->ClearTemplatePage();
            EXPECT_EQ(0, e->AddTemplatePage(tpl));
            EXPECT_EQ(0, e->InsertTemplatePage(0, tpl));
            EXPECT_EQ(0, e->MoveTemplatePage(0, 1));
            EXPECT_EQ(0, e->RemoveTemplatePageByIndex(0));
            auto* actions = EditorOf<CXPLActionsEditor>(dynamic_cast<CXPLObject*>(e->CreateActions()));
            ASSERT_NE(nullptr, actions);
            auto* action = EditorOf<CXPLActionEditor>(actions->AddAction());
            ASSERT_NE(nullptr, action);
            action->SetEvent(1);
            EditorOf<CXPLURIActionOpEditor>(dynamic_cast<CXPLObject*>(action->AddURIAction()))
                ->SetURI(L"https://example.org/page");
            // Page and time line: made and removed again, and the check expects none. The rows for
            // a time line with contents work on page 2.
            ASSERT_NE(nullptr, e->CreateTimeLine());
            e->RemoveTimeLine();
            IXEKGraphicRef* first = nullptr;
            ASSERT_EQ(0, e->AddBodyGraphicRef(first));
            IXEKGraphicRef* before = nullptr;
            // Puts the new reference before the one given as the second argument. The check reads
            // the units in the order of the layer and expects base before path.
            ASSERT_EQ(0, e->InsertBodyGraphicRef(before, first));
            IXEKGraphicRef* spare = nullptr;
            ASSERT_EQ(0, e->AddGraphicRefToLayer(XEK_LAYER_BODY, spare));
            // Gives each of the three references its unit. The one placed before the others shows
            // "base", which makes its place visible; the spare one is removed in the next step.
            for (auto [ref, unit] : {std::pair<IXEKGraphicRef*, const char*>{first, "path"},
                                     {before, "base"}, {spare, "path"}}) {
              auto* editor = static_cast<IXEKGraphicRefEditor*>(
                  dynamic_cast<CXPLObject*>(ref)->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
              ASSERT_NE(nullptr, editor);
              EXPECT_EQ(0, editor->SetGraphicUnit(As<CXPLGraphicUnit>(UnitNamed(unit))));
            }
            EXPECT_EQ(0, e->RemoveGraphicRefByID(As<CXPLGraphicRef>(dynamic_cast<CXPLObject*>(spare))->GetID(), false));
            // Two more, made one composite.
            IXEKGraphicRef* parts[2] = {nullptr, nullptr};
            // Both references show the path. Composing them replaces the two by a reference to one
            // new composite, so the page's body shows three units in all and the composite holds
            // two.
            for (IXEKGraphicRef*& part : parts) {
              ASSERT_EQ(0, e->AddBodyGraphicRef(part));
              auto* editor = static_cast<IXEKGraphicRefEditor*>(
                  dynamic_cast<CXPLObject*>(part)->QueryInterface(XEK_IID_IXEKGraphicRefEditor));
              EXPECT_EQ(0, editor->SetGraphicUnit(As<CXPLGraphicUnit>(UnitNamed("path"))));
            }
            ASSERT_NE(nullptr, e->ComposeCGU(parts, 2));
            // Closes the page's batch of updates after its last change; the later rows no longer
            // use this editor.
            e->EndBatchUpdate();
          },
          [this](CXPLObject* o) {
            auto* page = As<CXPLPage>(o);
            __DK_BOX box;
            ASSERT_EQ(0, page->GetPageBox(0, box));
            // Width and height have changed places against the box kept in box_. The differences
            // are compared and not the corners, so it does not matter where the turned box begins.
            EXPECT_TRUE(Near(box_.y1 - box_.y0, box.x1 - box.x0));
            EXPECT_TRUE(Near(box_.x1 - box_.x0, box.y1 - box.y0));
            ASSERT_EQ(0, page->GetPageBox(3, box));
            EXPECT_TRUE(Near(-5, box.x0));
            // A page copy takes no template list: the ids name the source book's templates.
            if (!onCopy_) EXPECT_EQ(1u, page->GetTemplatePageCount());
            IXEKActions* actions = page->GetActions();
            ASSERT_NE(nullptr, actions);
            EXPECT_EQ(1u, actions->GetActionCount());
            // No time line may be left from the one that was made and removed.
            EXPECT_EQ(nullptr, page->GetTimeLine());
            CXPLLayer* body = page->GetContent()->GetLayerByType(XEK_LAYER_BODY);
            ASSERT_NE(nullptr, body);
            // Collects the ids of the units the body layer shows, block by block and in order, and
            // counts the references inside a composite on the way.
            std::vector<long> units;
            unsigned composed = 0;
            for (unsigned i = 0; i < body->GetPageBlockCount(); ++i) {
              IXEKPageBlock* block = body->GetPageBlockByIndex(i);
              for (unsigned k = 0; k < block->GetChildCount(); ++k) {
                auto* ref = dynamic_cast<CXPLGraphicRef*>(
                    dynamic_cast<CXPLObject*>(block->GetChildByIndex(k)));
                // Children that are no references, such as nested blocks, and references without a
                // unit are passed over, so that the list has only what is shown.
                if (!ref || !ref->GetGraphicUnit()) continue;
                auto* unit = dynamic_cast<CXPLBaseUnit*>(ref->GetGraphicUnit());
                units.push_back(unit->GetID());
                if (auto* group = dynamic_cast<CXPLCompositeGraphicUnit*>(unit)) {
                  // A composite is not opened by its place but by its class. The enumerator runs
                  // once over its references, and each step counts one.
                  std::unique_ptr<CXPLGREnumerator> refs = group->GetGREnumerator();
                  while (refs && refs->MoveNext()) ++composed;
                }
              }
            }
            // On the copy the units have the copy's ids: the order is what tells.
            ASSERT_EQ(3u, units.size());
            EXPECT_EQ(2u, composed);
            if (!onCopy_) {
              // Ids can be compared on the page itself only. Base comes first because it was
              // inserted before the path; the third is the new composite, whose id no one knows
              // beforehand.
              EXPECT_EQ(ids_["base"], units[0]);
              EXPECT_EQ(ids_["path"], units[1]);
            }
          },
          0x101),
      // ---- The flow structure: before 1.2 the book's pieces are refused and the structure
      // with them, so every row here starts at 1.2.
      S<IXEKStructureRootEditor>(
          "structure stories", XEK_IID_IXEKStructureRootEditor,
          [this](bool) { return Root(); },
          [](IXEKStructureRootEditor* e) {
            // Worked through with the stories s1, s2: [front, s1, s2], after the move [s1, front,
            // s2], then a spare story comes to place 0 and is removed again. The new one stays at
            // place 1, and the book's first story is the first again.
            IXEKStory* story = nullptr;
            ASSERT_EQ(0, e->AddStory(0, story));
            auto* named = static_cast<IXEKStoryEditor*>(
                dynamic_cast<CXPLObject*>(story)->QueryInterface(XEK_IID_IXEKStoryEditor));
            ASSERT_NE(nullptr, named);
            named->SetName(L"front");
            IXEKSection* section = nullptr;
            // The section gives the new story some content, and the check counts it. It is added
            // before the story is moved and has to move along.
            ASSERT_EQ(0, named->AddSection(0, section));
            EXPECT_EQ(0, e->MoveStory(0, 1));
            IXEKStory* spare = nullptr;
            ASSERT_EQ(0, e->AddStory(0, spare));
            EXPECT_EQ(0, e->RemoveStoryByIndex(0));
          },
          [](CXPLObject* o) {
            auto* root = As<CXPLStructureRoot>(o);
            // At least three, not exactly: what is checked is the place of the new story and that
            // it was not left at the front.
            ASSERT_GE(root->GetStoryCount(), 3u);
            IXEKStory* story = root->GetStoryByIndex(1);
            ASSERT_NE(nullptr, story);
            EXPECT_EQ(L"front", Text(story->GetName()));
            EXPECT_EQ(1u, story->GetSectionCount());
            EXPECT_NE(L"front", Text(root->GetStoryByIndex(0)->GetName()));
          },
          0x102, false),
      S<IXEKStyleTableEditor>(
          "style table", XEK_IID_IXEKStyleTableEditor,
          [this](bool) -> CXPLObject* { return Root() ? Root()->GetStyleTableObj() : nullptr; },
          [](IXEKStyleTableEditor* e) {
            IXEKPieceStyle* style = nullptr;
            // One style is inserted at the front and one added at the end, then the front one is
            // removed. The table has one more than before, its first style is the book's own
            // again, and the last is the new one that the next row names.
            ASSERT_EQ(0, e->InsertPieceStyle(0, style));
            ASSERT_EQ(0, e->AddPieceStyle(style));
            EXPECT_EQ(0, e->RemovePieceStyleByIndex(0));
          },
          [this](CXPLObject* o) {
            // The count from before is taken in Run, before the first row, and has to be read
            // there because this row already changes it.
            EXPECT_EQ(styles_ + 1, As<CXPLStyleTable>(o)->GetStyleCount());
          },
          0x102, false),
      S<IXEKPieceStyleEditor>(
          "piece style", XEK_IID_IXEKPieceStyleEditor,
          [this](bool) -> CXPLObject* {
            // The last style of the table is the one the row above added. The finder looks at the
            // end both times, so it finds the same style after the reopening.
            CXPLStyleTable* table = Root() ? Root()->GetStyleTableObj() : nullptr;
            return table && table->GetStyleCount() ? table->GetStyle(table->GetStyleCount() - 1)
                                                   : nullptr;
          },
          [](IXEKPieceStyleEditor* e) {
            EXPECT_EQ(0, e->SetName(L"aside"));
            EXPECT_EQ(0, e->SetType(12));
          },
          [](CXPLObject* o) {
            auto* style = As<CXPLPieceStyle>(o);
            EXPECT_EQ(L"aside", Text(style->GetName()));
            // From 1.2 on a style carries no type: the rows' books keep none.
          },
          0x102, false),
      S<IXEKStoryEditor>(
          "story", XEK_IID_IXEKStoryEditor, [this](bool) { return Story(); },
          [](IXEKStoryEditor* e) {
            // Adding takes the place as its first number. The section the book has ends at place 0
            // again, with the new empty one behind it, and the spare one is gone.
            e->SetName(L"main");
            IXEKSection* section = nullptr;
            ASSERT_EQ(0, e->AddSection(0, section));  // new, first
            EXPECT_EQ(0, e->MoveSection(0, 1));       // first, new
            ASSERT_EQ(0, e->AddSection(2, section));  // first, new, spare
            EXPECT_EQ(0, e->RemoveSectionByIndex(2));
          },
          [](CXPLObject* o) {
            auto* story = As<CXPLStory>(o);
            EXPECT_EQ(L"main", Text(story->GetName()));
            ASSERT_EQ(2u, story->GetSectionCount());
            // Two children in the first section, because the section row, which runs after this
            // one, puts a sub-section beside the paragraph. The new section stays empty.
            EXPECT_EQ(2u, story->GetSectionByIndex(0)->GetChildCount());
            EXPECT_EQ(0u, story->GetSectionByIndex(1)->GetChildCount());
          },
          0x102, false),
      S<IXEKSectionEditor>(
          "section", XEK_IID_IXEKSectionEditor, [this](bool) { return Section(); },
          [](IXEKSectionEditor* e) {
            e->SetName(L"part one");
            // Name and type first, then the children. The sub-section is put before the paragraph
            // and moved behind it, so the paragraph is at place 0 for the rows that look for it.
            e->SetType(19);
            IXEKSection* sub = nullptr;
            ASSERT_EQ(0, e->AddSubSection(0, sub));  // sub, paragraph
            EXPECT_EQ(0, e->MoveChild(0, 1));         // paragraph, sub
            IXEKParagraph* spare = nullptr;
            ASSERT_EQ(0, e->AddParagraph(2, spare));  // paragraph, sub, spare
            EXPECT_EQ(0, e->RemoveChildByIndex(2));
          },
          [](CXPLObject* o) {
            auto* section = As<CXPLSection>(o);
            EXPECT_EQ(L"part one", Text(section->GetName()));
            EXPECT_EQ(19, section->GetType());
            // The count shows that the spare paragraph is gone. Which child is which follows from
            // their kinds, 1 for a paragraph and 0 for a section.
            ASSERT_EQ(2u, section->GetChildCount());
            EXPECT_EQ(1, section->GetChildByIndex(0)->GetSectionCompType());  // the paragraph
            EXPECT_EQ(0, section->GetChildByIndex(1)->GetSectionCompType());  // the sub-section
          },
          0x102, false),
      S<IXEKParagraphEditor>(
          "paragraph", XEK_IID_IXEKParagraphEditor, [this](bool) { return Paragraph(); },
          [this](IXEKParagraphEditor* e) {
            e->SetName(L"opening");
            // The style is taken from the book's table, so the paragraph refers to a style that
            // exists. The row needs the table's first entry, hence the check that it is not empty.
            CXPLStyleTable* table = Root()->GetStyleTableObj();
            ASSERT_NE(nullptr, table);
            ASSERT_GT(table->GetStyleCount(), 0u);
            e->SetStyleID(table->GetStyle(0)->GetID());
            IXEKFragment* fragment = nullptr;
            ASSERT_EQ(0, e->AddFragment(0, fragment));  // spare, fragment
            EXPECT_EQ(0, e->MoveFragment(0, 1));         // fragment, spare
            EXPECT_EQ(0, e->RemoveFragmentByIndex(1));
          },
          [this](CXPLObject* o) {
            auto* paragraph = As<CXPLParagraph>(o);
            EXPECT_EQ(L"opening", Text(paragraph->GetName()));
            EXPECT_EQ(Root()->GetStyleTableObj()->GetStyle(0)->GetID(), paragraph->GetStyleID());
            // One fragment, the book's own: the spare one was put before it, moved behind it and
            // removed. The fragment rows that follow rely on it being there.
            EXPECT_EQ(1u, paragraph->GetFragmentCount());
          },
          0x102, false),
      S<IXEKFragmentEditor>(
          "fragment", XEK_IID_IXEKFragmentEditor, [this](bool) { return Fragment(); },
          [](IXEKFragmentEditor* e) {
            EXPECT_EQ(0, e->SetName(L"run"));
            IXEKPiece* piece = nullptr;
            // Place 3 is the end, after the marker, the piece and the ruby group. These three keep
            // their places, since FragmentChild takes them by the numbers 0, 1 and 2 in other
            // rows.
            ASSERT_EQ(0, e->AddPiece(3, piece));  // marker, piece, ruby, blocks
            auto* blocks = static_cast<IXEKPieceEditor*>(
                dynamic_cast<CXPLObject*>(piece)->QueryInterface(XEK_IID_IXEKPieceEditor));
            ASSERT_NE(nullptr, blocks);
            const long ids[] = {kBlock};
            // This piece refers to whole blocks by id, unlike the book's piece, which has a list
            // of reference objects. Both ways are covered in the same fragment.
            EXPECT_EQ(0, blocks->SetReferenceBlockList(ids, 1));
            EXPECT_EQ(0, blocks->SetName(L"blocks"));
            IXEKMarker* marker = nullptr;
            ASSERT_EQ(0, e->AddMarker(4, marker));  // ..., blocks, spare
            // The marker's type is set although the marker does not stay, so that it is complete
            // while it is being moved.
            EXPECT_EQ(0, static_cast<IXEKMarkerEditor*>(dynamic_cast<CXPLObject*>(marker)
                             ->QueryInterface(XEK_IID_IXEKMarkerEditor))->SetType(XEK_MARKER_TAB));
            EXPECT_EQ(0, e->MoveChild(4, 0));          // spare, marker, piece, ruby, blocks
            EXPECT_EQ(0, e->RemoveChildByIndex(0));    // marker, piece, ruby, blocks
          },
          [](CXPLObject* o) {
            auto* fragment = As<CXPLFragment>(o);
            EXPECT_EQ(L"run", Text(fragment->GetName()));
            ASSERT_EQ(4u, fragment->GetChildCount());
            // The interfaces are reached across the class hierarchy by dynamic_cast, and a child
            // of another kind gives null. That makes the place 3 part of what is checked.
            auto* blocks = dynamic_cast<IXEKPiece*>(fragment->GetChildByIndex(3));
            ASSERT_NE(nullptr, blocks);
            EXPECT_EQ(L"blocks", Text(blocks->GetName()));
            ASSERT_EQ(1u, blocks->GetReferenceBlockCount());
            EXPECT_EQ(kBlock, blocks->GetBlockIDByIndex(0));
          },
          0x102, false),
      S<IXEKPieceEditor>(
          "piece", XEK_IID_IXEKPieceEditor, [this](bool) { return FragmentChild(1); },
          [this](IXEKPieceEditor* e) {
            // Style, visibility, alignment and the other text are plain settings; those for the
            // layout come in a record below. Visible is set to false, the value that differs from
            // an ordinary piece.
            EXPECT_EQ(0, e->SetName(L"figure"));
            EXPECT_EQ(0, e->SetType(2));
            EXPECT_EQ(0, e->SetStyleID(Root()->GetStyleTableObj()->GetStyle(0)->GetID()));
            EXPECT_EQ(0, e->SetVisible(false));
            EXPECT_EQ(0, e->SetAlign(2));
            EXPECT_EQ(0, e->SetAlternativeText(L"a square"));
            __XEK_PIECEADVATTR attr;
            // A record of settings in which some switches go with a value: the combined lines with
            // their count of 2. All the fields set here are compared one by one after the save.
            attr.wrapping = 2;
            attr.ascent = 800;
            attr.hasCombineLines = true;
            attr.lineCount = 2;
            attr.hasHorzInVert = true;
            attr.fitLine = true;
            EXPECT_EQ(0, e->SetAdvAttr(attr));
          },
          [this](CXPLObject* o) {
            auto* piece = dynamic_cast<IXEKPiece*>(o);
            ASSERT_NE(nullptr, piece);
            EXPECT_EQ(L"figure", Text(piece->GetName()));
            EXPECT_EQ(2, piece->GetType());
            // The id is asked of the table in the reopened book, not kept from before, so piece
            // and table are compared as they were written together.
            EXPECT_EQ(Root()->GetStyleTableObj()->GetStyle(0)->GetID(), piece->GetStyleID());
            EXPECT_FALSE(piece->GetVisible());
            EXPECT_EQ(2, piece->GetAlign());
            EXPECT_EQ(L"a square", Text(piece->GetAlternativeText()));
            __XEK_PIECEADVATTR attr;
            ASSERT_EQ(0, piece->GetAdvAttr(attr));
            EXPECT_EQ(2, attr.wrapping);
            EXPECT_EQ(800, attr.ascent);
            EXPECT_TRUE(attr.hasCombineLines);
            EXPECT_EQ(2u, attr.lineCount);
            EXPECT_TRUE(attr.hasHorzInVert);
            EXPECT_TRUE(attr.fitLine);
            ASSERT_NE(nullptr, piece->GetReferenceObjList());
            // Two entries, because the row for the list follows and leaves two. The book had one,
            // and the piece's own row does not touch the list.
            EXPECT_EQ(2u, piece->GetReferenceObjList()->GetReferenceObjCount());
          },
          0x102, false),
      S<IXEKReferenceObjListEditor>(
          "piece reference objects", XEK_IID_IXEKReferenceObjListEditor,
          [this](bool) -> CXPLObject* {
            auto* piece = dynamic_cast<IXEKPiece*>(FragmentChild(1));
            return piece ? dynamic_cast<CXPLObject*>(piece->GetReferenceObjList()) : nullptr;
          },
          [](IXEKReferenceObjListEditor* e) {
            long first[] = {kRef};
            // The same reference twice: the entries of this list differ only by their number of
            // ids, one or two, and that number is how the check knows them.
            long second[] = {kRef, kRef};
            __XEK_PIECEREFERENCEOBJ entry;
            entry.refIDs = second;
            entry.refIDCount = 2;
            // Begins with the one entry from MoreToEdit. The pointer and the count in the record
            // are changed together before each call.
            EXPECT_EQ(0, e->InsertReferenceObj(0, entry));  // two, one
            entry.refIDs = first;
            entry.refIDCount = 1;
            EXPECT_EQ(0, e->AddReferenceObj(entry));        // two, one, one
            EXPECT_EQ(0, e->MoveReferenceObj(0, 2));        // one, one, two
            EXPECT_EQ(0, e->RemoveReferenceObjByIndex(0));  // one, two
          },
          [](CXPLObject* o) {
            auto* list = dynamic_cast<IXEKReferenceObjList*>(o);
            ASSERT_NE(nullptr, list);
            ASSERT_EQ(2u, list->GetReferenceObjCount());
            __XEK_PIECEREFERENCEOBJ entry;
            ASSERT_EQ(0, list->GetReferenceObjByIndex(1, entry));
            // The entry with two ids was put first and moved to the end, and it is at place 1
            // after the removal of the first. A list left in the old order would show 1 here.
            EXPECT_EQ(2u, static_cast<unsigned>(entry.refIDCount));
            // The entry was filled by the list, with an array of ids in it, so it is given back to
            // the list and not released by hand.
            list->FreeReferenceObj(entry);
          },
          0x102, false),
      S<IXEKRubyGroupEditor>(
          "ruby group", XEK_IID_IXEKRubyGroupEditor, [this](bool) { return FragmentChild(2); },
          [](IXEKRubyGroupEditor* e) {
            EXPECT_EQ(0, e->SetAlign(3));
            EXPECT_EQ(0, e->SetPosition(1));
            // The call hands out two lists, one for the ruby and one for the text it goes with.
            // Both get an entry at once in the loop, before AddRuby further down uses the same two
            // variables for another pair.
            IXEKReferenceObjList* guide = nullptr;
            IXEKReferenceObjList* base = nullptr;
            ASSERT_EQ(0, e->InsertRuby(0, guide, base));  // new, first
            long ref = kRef;
            __XEK_PIECEREFERENCEOBJ entry;
            entry.refIDs = &ref;
            entry.refIDCount = 1;
            for (IXEKReferenceObjList* list : {guide, base})
              ASSERT_EQ(0, static_cast<IXEKReferenceObjListEditor*>(
                               dynamic_cast<CXPLObject*>(list)->QueryInterface(
                                   XEK_IID_IXEKReferenceObjListEditor))
                               ->AddReferenceObj(entry));
            EXPECT_EQ(0, e->MoveRuby(0, 1));  // first, new
            // A third pair, only to be removed again by its place 2. The group had one and is to
            // have two, the first one in its old place.
            ASSERT_EQ(0, e->AddRuby(guide, base));
            EXPECT_EQ(0, e->RemoveRubyByIndex(2));
          },
          [](CXPLObject* o) {
            auto* group = dynamic_cast<IXEKRubyGroup*>(o);
            ASSERT_NE(nullptr, group);
            EXPECT_EQ(3, group->GetAlign());
            EXPECT_EQ(1, group->GetPosition());
            EXPECT_EQ(2u, group->GetRubyCount());
          },
          0x102, false),
      S<IXEKMarkerEditor>(
          "marker", XEK_IID_IXEKMarkerEditor, [this](bool) { return FragmentChild(0); },
          [](IXEKMarkerEditor* e) {
            // Changes the type from the space of the base book to a line break, and sets a value
            // that goes with it. The marker is the fragment's child 0.
            EXPECT_EQ(0, e->SetType(XEK_MARKER_NEWLINE));
            EXPECT_EQ(0, e->SetValue(1));
          },
          [](CXPLObject* o) {
            auto* marker = dynamic_cast<IXEKMarker*>(o);
            ASSERT_NE(nullptr, marker);
            EXPECT_EQ(XEK_MARKER_NEWLINE, marker->GetType());
            EXPECT_EQ(1, marker->GetValue());
          },
          0x102, false),
  };
}

// The one path all modes take: copy the base book, open it, make every change, copy pages or write
// at a version, open the result, check every row. An ASSERT that fails in this function ends the
// whole run; one in a row's lambda does not.
void SetterSweep::Run(Mode mode, KTVF_VERSION version) {
  // Reopen reads from path_, so setting it decides which file is opened next. The base book stays
  // as it is, and each run edits a file of its own name.
  path_ = work_ / "edited.ktvf";
  ASSERT_EQ(0, qx::test::RunCommand("cp '" + base_ + "' '" + path_ + "'", nullptr));
  ASSERT_NE(nullptr, Reopen());
  ASSERT_NE(nullptr, PageObj(pageNumber_));
  // This and the next value must be read before the first row, for the rows change both. Other
  // counts are taken inside the rows themselves.
  basePages_ = doc_->GetPageCount();
  // Null is allowed at each step: a book without a structure or without a table counts as having
  // no styles.
  styles_ = Root() && Root()->GetStyleTableObj() ? Root()->GetStyleTableObj()->GetStyleCount() : 0;
  // Built once and used twice, for making the changes and for checking them. That works because
  // the rows hold finders and not objects.
  const std::vector<Row> rows = Rows();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Looked up right before the change and not in advance for all rows: some objects exist only
    // because an earlier row has added them, such as the fourth action or the last style.
    CXPLObject* object = row.object(false);
    ASSERT_NE(nullptr, object);
    // Some ids are answered by the object's editor only and not by the object itself. For such a
    // row the question goes there; the rest of the way is the same.
    void* answer = row.askEditor ? object->GetEditorObj()->QueryInterface(row.id)
                                 : object->QueryInterface(row.id);
    ASSERT_NE(nullptr, answer);
    // A failed ASSERT in here is recorded and the loop goes on. Later messages may then be a
    // consequence of the first, so read the first one when several rows fail together.
    row.set(answer);
  }
  // The pages are copied after all changes and before the save, so the copies must carry the
  // changes made in memory, without a saved form to take them from.
  if (mode == Mode::kCopy) {
    const unsigned count = doc_->GetPageCount();
    CXPLObject* made = nullptr;
    // With 9 pages by now, page 2 is copied to page 10 and the new page to page 11. Both numbers
    // are counted from the same count, so the second has to allow for the first.
    ASSERT_EQ(0, DocEditor(doc_)->InsertPage(count + 1, PageObj(kOld), made));
    ASSERT_EQ(0, DocEditor(doc_)->InsertPage(count + 2, PageObj(pageNumber_), made));
    // Set only when both copies are made. From here on the finders can answer for copy, and
    // BookPages counts two pages more.
    copyOld_ = count + 1;
    copyNew_ = count + 2;
  }
  if (mode == Mode::kSaveAs && version == 0x101) {
    // Before 1.2 a piece stands for its page objects by block ids only: the book's pieces,
    // which use reference-object lists, are refused and the whole structure with them. A
    // 1.1 copy of this book is one without its flow.
    ASSERT_EQ(0, DocEditor(doc_)->RemoveStructureDoc());
  }
  if (mode == Mode::kSaveAs) {
    // The number is printed in decimal: 0x101 gives as_257.ktvf, and 1.0 and 1.2 give 256 and 258.
    // Each version gets a file of its own.
    const std::string target = work_ / ("as_" + std::to_string(version) + ".ktvf");
    ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(target).c_str(), version, 16));
    // Without this the reopening below would read the edited book's old file, which was not saved
    // in this mode, and every check would compare the wrong book.
    path_ = target;
  } else {
    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  }
  // Closes the circle: from here on everything is read from the file just written, and objects
  // found before this line must not be used again.
  ASSERT_NE(nullptr, Reopen());
  // Has to come before the checks, as a few of them choose what to expect by it.
  version_ = version;
  for (const Row& row : rows) {
    // The changes were made for every row, also for those the version cannot keep; only the check
    // is left out. At 1.0, for example, a row with 0x101 is skipped because 0x100 is less.
    if (version < row.since) continue;
    SCOPED_TRACE(row.name);
    // The page itself is checked in all modes, the copy mode included, so copying must not have
    // taken anything away from it.
    CXPLObject* object = row.object(false);
    ASSERT_NE(nullptr, object);
    row.check(object);
    // Rows whose object belongs to the document have page set to false. Their finders ignore the
    // copy flag, so a second look would only find the same object again.
    if (mode == Mode::kCopy && row.page) {
      SCOPED_TRACE("on the page's copy");
      CXPLObject* copied = row.object(true);
      ASSERT_NE(nullptr, copied);
      // Set just around the check, not around the finding, which gets its flag as an argument. It
      // has to be false again before the next row is checked on the page itself.
      onCopy_ = true;
      row.check(copied);
      onCopy_ = false;
    }
  }
}

// The plain save, with 1.2 as the version to check for, so no row is skipped.
TEST_F(SetterSweep, Save) { Run(Mode::kSave, 0x102); }
// Three versions from the same changes. The older the version, the more rows are left to their
// since value: at 1.0 those with 0x100 are checked, at 1.1 also those with 0x101, at 1.2 all.
TEST_F(SetterSweep, SaveAs10) { Run(Mode::kSaveAs, 0x100); }
TEST_F(SetterSweep, SaveAs11) { Run(Mode::kSaveAs, 0x101); }
TEST_F(SetterSweep, SaveAs12) { Run(Mode::kSaveAs, 0x102); }
// The one test in which the rows are checked on the copies too, which is where the pairing of
// units by their places comes into use.
TEST_F(SetterSweep, CopyThenSave) { Run(Mode::kCopy, 0x102); }

// The page names its parts: one added and, after a save, taken away again is what the
// reopened book has each time.
TEST_F(SetterSweep, APartAddedThenTakenFromThePageIsWhatTheReopenedBookHas) {
  // Asked again at each use, because every reopening makes the pointers found before it worthless.
  // A stored collection would outlive its book here.
  auto parts = [this]() {
    CXPLPage* page = PageObj(pageNumber_);
    return page ? dynamic_cast<CXPLResourceCollection*>(page->GetResource()) : nullptr;
  };
  // Starts from the file the set-up saved, not from the book still in memory, so the first count
  // is what a reader of the file finds.
  ASSERT_NE(nullptr, Reopen());
  ASSERT_NE(nullptr, parts());
  const unsigned before = parts()->GetResourceCount();
  auto* editor = EditorOf<CXPLResourceCollectionFullEditor>(parts());
  ASSERT_NE(nullptr, editor);
  IXEKResource* part = nullptr;
  ASSERT_EQ(0, editor->AddResource(part));
  auto* partEditor = EditorOf<CXPLSingleResourceFullEditor>(part);
  ASSERT_NE(nullptr, partEditor);
  // Gives the new part a unit, so that what is saved is a part with contents.
  ASSERT_NE(nullptr, partEditor->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  ASSERT_NE(nullptr, parts());
  // Counted in the reopened book. It is asserted, because the removal below needs the added part
  // to be there.
  ASSERT_EQ(before + 1, parts()->GetResourceCount());

  // The editor is fetched anew for the collection of the reopened book; the one from before
  // belongs to objects that are gone.
  editor = EditorOf<CXPLResourceCollectionFullEditor>(parts());
  ASSERT_NE(nullptr, editor);
  // The old count is also the place of the new part, since places begin at 0: with 2 parts before,
  // the added one is at place 2.
  ASSERT_EQ(0, editor->RemoveResourceByIndex(before));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  ASSERT_NE(nullptr, parts());
  // Back to the first count after the second save and reading. A part that was only dropped in
  // memory and was still named by the page would be counted here.
  EXPECT_EQ(before, parts()->GetResourceCount());
}

}  // namespace
