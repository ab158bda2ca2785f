// Every editor id, asked of its object in a book once editing has started, gives the public
// interface of the object's one editor: a caller casts the answer to that interface, calls one
// setter through it, saves, and finds the value in the reopened book.
#include "tests/engine/editing/editor_book_testutil.h"

#include <set>

namespace {

using namespace edit_test;

/// One editor id: the object asked for it (in the book before the save and in the reopened
/// one after), the interface it must answer, one setter called through that interface and
/// the value read back.
struct Row {
  // Used as the trace text in both passes, so a failure names the object it belongs to.
  const char* name;
  // The id asked for in the first pass. It is also collected there, to prove that no editor id is
  // left without a row.
  XEK_IID id;
  // A function and not a pointer, because it is called twice: once in the built book and once
  // after reopening, where the objects are new ones. It must find the same logical object both
  // times, even after the other rows have made their changes.
  std::function<CXPLObject*()> object;
  // Works out the expected address from the editor's class alone, without QueryInterface, so the
  // two ways can be compared.
  std::function<void*(CXPLEditorObject*)> face;  // the interface of the editor, by class
  // Receives the raw answer and casts it straight to the interface, as a caller would. That is
  // valid only if the answer is exactly that interface part, which the test asserts before calling
  // it.
  std::function<void(void*)> set;
  // Runs after the book is reopened and is given the object found there, so it sees saved values
  // and not those left in memory.
  std::function<void(CXPLObject*)> check;
  // Chooses in the first pass whether the id is put to the editor or to the object.
  bool askEditor = false;  // an id the object itself does not answer, only its editor
};

// Builds a row from functions typed for one interface. The interface has to be named by the
// caller, as in R<IXEKPathEditor>(...): it cannot be deduced from a lambda. Naming it once ties
// the expected address and the cast of the answer to the same type.
template <typename I>
Row R(const char* name, XEK_IID id, std::function<CXPLObject*()> object,
      std::function<void(I*)> set, std::function<void(CXPLObject*)> check,
      bool askEditor = false) {
  // Hides the interface type behind void*, so rows for different interfaces fit in one vector. The
  // dynamic_cast gives null if the editor does not implement the interface, and the comparison
  // with a non-null answer then fails. The static_cast makes no such check.
  return Row{name,
             id,
             std::move(object),
             [](CXPLEditorObject* editor) -> void* { return dynamic_cast<I*>(editor); },
             [set](void* answer) { set(static_cast<I*>(answer)); },
             std::move(check),
             askEditor};
}


// Adds the table of rows to the shared book fixture. The rows use the fixture's helpers and
// members, so they must not outlive the test object.
class EditorInterfacesTest : public EditorBookTest {
 protected:
  // Returns functions and touches no object yet; the lookups happen when a row is run.
  std::vector<Row> Rows();
};

// The rows run in the listed order on one book, so a later row sees what earlier ones changed.
// Where two rows share an object, their values must not overwrite each other, and a row that moves
// or removes something must leave the later rows their objects.
std::vector<Row> EditorInterfacesTest::Rows() {
  using O = std::function<CXPLObject*()>;
  // These four helpers make the lookup functions for objects found by name, kind or position. Each
  // returned function holds the fixture pointer and its own argument by value, so it stays usable
  // after this method has returned. The name is kept as a pointer, so it has to be a literal or
  // something that lives as long.
  auto unit = [this](const char* name) -> O { return [this, name] { return UnitNamed(name); }; };
  auto op = [this](DK_ACTION_TYPE kind) -> O { return [this, kind] { return Op(kind); }; };
  // The position is that of the operation in the animation: 0 is asked both as the general and as
  // the simple operation, 1 is the set animation, 2 the motion and 3 the colour animation.
  auto anim = [this](unsigned i) -> O { return [this, i] { return AnimationOp(i); }; };
  // Child 0 of the fragment is the marker, 1 the piece and 2 the ruby group; the rows below depend
  // on that order staying as it is.
  auto child = [this](unsigned i) -> O { return [this, i] { return FragmentChild(i); }; };
  const __DK_BOX box{1, 2, 301, 402};
  return {
      // The file, the document and its parts.
      R<IXEKKTVFFileEditor>(
          "file", XEK_IID_IXEKKTVFFileEditor, [this] { return file_; },
          [](IXEKKTVFFileEditor* e) {
            // The only change the file editor makes in place: the main entry written again.
            EXPECT_EQ(0, e->SaveDocInfo(true, false));
          },
          [this](CXPLObject*) { EXPECT_EQ(1, file_->GetDocumentCount()); }),
      R<IXEKDocumentEditor>(
          "document", XEK_IID_IXEKDocumentEditor, [this] { return doc_; },
          [&](IXEKDocumentEditor* e) { EXPECT_EQ(0, e->SetPageBox(1, box)); },
          [&](CXPLObject* o) {
            __DK_BOX read;
            ASSERT_EQ(0, As<CXPLDocument>(o)->GetPageBox(1, read));
            EXPECT_EQ(402, read.y1);
          }),
      R<IXEKDocInfoEditor>(
          "document information", XEK_IID_IXEKDocInfoEditor,
          [this] { return doc_->GetDocInfo(); },
          [](IXEKDocInfoEditor* e) { EXPECT_EQ(0, e->SetSubject(L"Stones")); },
          [](CXPLObject* o) { EXPECT_EQ(L"Stones", Wide(As<CXPLDocInfo>(o)->GetSubject())); }),
      R<IXEKOutlinesEditor>(
          "outline root", XEK_IID_IXEKOutlinesEditor, [this] { return doc_->GetOutlines(); },
          [](IXEKOutlinesEditor* e) {
            // The root is moved about through the entry interface, which the same editor also
            // answers. The answer is a void pointer, so the cast must name exactly the interface
            // of the id asked for.
            auto* entries = static_cast<IXEKOutlineElemEditor*>(
                e->QueryInterface(XEK_IID_IXEKOutlineElemEditor));
            // An ASSERT in one of these functions leaves only that function. The failure is
            // recorded, but the loop over the rows goes on.
            ASSERT_NE(nullptr, entries);
            // Takes the first entry to position 2, so the root needs at least three entries. The
            // next row then renames the entry that has become the first. If that row ran before
            // this one, the renamed entry would be the one moved and both checks would fail.
            EXPECT_EQ(0, entries->MoveChild(0, 2));
          },
          [](CXPLObject* o) {
            // The entry that was first before the move is now expected third, so the new order was
            // saved and not just the titles.
            EXPECT_EQ(L"Part 1", Wide(As<CXPLOutlines>(o)->GetChildByIndex(2)->GetTitle()));
          }),
      R<IXEKOutlineElemEditor>(
          "outline entry", XEK_IID_IXEKOutlineElemEditor,
          [this] { return doc_->GetOutlines()->GetChildByIndex(0); },
          [](IXEKOutlineElemEditor* e) { e->SetTitle(L"Opening"); },
          [](CXPLObject* o) { EXPECT_EQ(L"Opening", Wide(As<CXPLOutlineElem>(o)->GetTitle())); }),
      R<IXEKTemplatePageEditor>(
          "template page", XEK_IID_IXEKTemplatePageEditor, [this] { return Template(); },
          [](IXEKTemplatePageEditor* e) { EXPECT_EQ(0, e->SetName(L"Back")); },
          [](CXPLObject* o) { EXPECT_EQ(L"Back", Wide(As<CXPLTemplatePage>(o)->GetName())); }),

      // Pages and their content.
      R<IXEKPageEditor>(
          "page", XEK_IID_IXEKPageEditor, [this] { return PageObj(kOld); },
          [&](IXEKPageEditor* e) { EXPECT_EQ(0, e->SetPageBox(1, box)); },
          [](CXPLObject* o) {
            __DK_BOX read;
            ASSERT_EQ(0, As<CXPLPage>(o)->GetPageBox(1, read));
            EXPECT_EQ(301, read.x1);
          }),
      R<IXEKContentEditor>(
          "content", XEK_IID_IXEKContentEditor, [this] { return PageObj(kOld)->GetContent(); },
          [](IXEKContentEditor* e) {
            // The page starts with one layer, so the check after reopening expects two. The new
            // layer's type is set through its own editor, while the row after this one changes the
            // type of the layer that Layer() finds.
            IXEKLayer* layer = nullptr;
            EXPECT_EQ(0, e->AddLayer(layer));
            EditorOf<CXPLLayerEditor>(layer)->SetLayerType(2);
          },
          [](CXPLObject* o) { EXPECT_EQ(2u, As<CXPLContent>(o)->m_pLayers.size()); }),
      R<IXEKLayerEditor>(
          "layer", XEK_IID_IXEKLayerEditor, [this] { return Layer(); },
          [](IXEKLayerEditor* e) { EXPECT_EQ(0, e->SetLayerType(1)); },
          [](CXPLObject* o) { EXPECT_EQ(1, As<CXPLLayer>(o)->GetLayerType()); }),
      R<IXEKPageBlockEditor>(
          "page block", XEK_IID_IXEKPageBlockEditor, [this] { return Block(); },
          [](IXEKPageBlockEditor* e) { EXPECT_EQ(0, e->SetAnchorName(L"start")); },
          [](CXPLObject* o) {
            auto* block = As<CXPLPageBlock>(o);
            // The name is held through a pointer that is null when there is none, so it is tested
            // before it is read. A lost name is then reported as a failure and does not crash the
            // test.
            ASSERT_NE(nullptr, block->m_pAnchorName);
            EXPECT_EQ(L"start", Wide(block->m_pAnchorName->GetBuffer()));
          }),
      R<IXEKGraphicRefEditor>(
          "graphic reference", XEK_IID_IXEKGraphicRefEditor, [this] { return Ref(); },
          [](IXEKGraphicRefEditor* e) { EXPECT_EQ(0, e->SetAnchorName(L"line")); },
          [](CXPLObject* o) {
            auto* ref = As<CXPLGraphicRef>(o);
            // The same guard as for the page block: the buffer may be read only once the pointer
            // is known to be set.
            ASSERT_NE(nullptr, ref->m_pAnchorName);
            EXPECT_EQ(L"line", Wide(ref->m_pAnchorName->GetBuffer()));
          }),
      R<IXEKClipEditor>(
          "clip", XEK_IID_IXEKClipEditor,
          [this]() -> CXPLObject* {
            // This lookup can change the book: if the reference has no clip yet, one is added, so
            // the row has an object to ask. After reopening, the saved clip should be found and
            // nothing added. If the clip had been lost, the one added here would have no area, and
            // the check for one area would fail.
            CXPLGraphicRef* ref = Ref();
            if (ref && ref->m_pClips.empty()) EditorOf<CXPLGraphicRefEditor>(ref)->AddClip();
            // Gives null when there is no reference or still no clip, which the test reports under
            // the row's name.
            return ref && !ref->m_pClips.empty() ? ref->m_pClips[0].get() : nullptr;
          },
          [this](IXEKClipEditor* e) {
            // The matrix keeps its default values. The area is taken from the unit stored under
            // "path", which is also the object of the graphic unit and path rows.
            __DK_MATRIX m;
            EXPECT_EQ(0, e->AddPathArea(Unit(ids_["path"]), m, nullptr));
          },
          [](CXPLObject* o) { EXPECT_EQ(1u, As<CXPLClip>(o)->m_pAreas.size()); }),

      // Units of the new page and of the book.
      R<IXEKBaseUnitEditor>(
          "base unit", XEK_IID_IXEKBaseUnitEditor, unit("base"),
          [](IXEKBaseUnitEditor* e) {
            // The unit behind this row is a path. The general interface is used only to get from
            // it to the path interface, and the fill rule set there is what the check can read
            // back.
            auto* path = static_cast<IXEKPathEditor*>(e->QueryInterface(XEK_IID_IXEKPathEditor));
            ASSERT_NE(nullptr, path);
            path->SetFillRule(1);
          },
          [](CXPLObject* o) { EXPECT_EQ(1, As<CXPLPath>(o)->GetFillRule()); }),
      R<IXEKGraphicUnitEditor>(
          "graphic unit", XEK_IID_IXEKGraphicUnitEditor, unit("path"),
          [](IXEKGraphicUnitEditor* e) { e->SetName(L"square"); },
          [](CXPLObject* o) {
            EXPECT_EQ(L"square", Wide(As<CXPLGraphicUnit>(o)->GetName()));
          }),
      R<IXEKPathEditor>(
          "path", XEK_IID_IXEKPathEditor, unit("path"),
          [](IXEKPathEditor* e) { e->SetStroke(false); },
          [](CXPLObject* o) { EXPECT_FALSE(As<CXPLPath>(o)->GetStroke()); }),
      R<IXEKTextEditor>(
          "text", XEK_IID_IXEKTextEditor, [this] { return Unit(kText); },
          [](IXEKTextEditor* e) { e->SetFontSize(33); },
          [](CXPLObject* o) { EXPECT_EQ(33, As<CXPLText>(o)->GetFontSize()); }),
      R<IXEKImageEditor>(
          "image", XEK_IID_IXEKImageEditor, [this] { return Unit(kImage); },
          [](IXEKImageEditor* e) { e->SetImageUnitWidth(150); },
          [](CXPLObject* o) { EXPECT_EQ(150, As<CXPLImage>(o)->GetImageUnitWidth()); }),
      R<IXEKCompositeGraphicUnitEditor>(
          "composite graphic unit", XEK_IID_IXEKCompositeGraphicUnitEditor, unit("composite"),
          [](IXEKCompositeGraphicUnitEditor* e) { e->SetWidth(17); },
          [](CXPLObject* o) { EXPECT_EQ(17, As<CXPLCompositeGraphicUnit>(o)->GetWidth()); }),
      R<IXEKTableEditor>(
          // Its interface has nothing of its own: through it to the graphic unit's.
          "table", XEK_IID_IXEKTableEditor, unit("table"),
          [](IXEKTableEditor* e) {
            // The cast has to match the id in the line below; asking for one interface and casting
            // to another would call through the wrong table.
            auto* unit = static_cast<IXEKGraphicUnitEditor*>(
                e->QueryInterface(XEK_IID_IXEKGraphicUnitEditor));
            ASSERT_NE(nullptr, unit);
            unit->SetName(L"grid");
          },
          [](CXPLObject* o) {
            EXPECT_EQ(L"grid", Wide(As<CXPLTable>(o)->GetName()));
          }),
      R<IXEKPatternEditor>(
          "pattern", XEK_IID_IXEKPatternEditor, unit("pattern"),
          [](IXEKPatternEditor* e) { e->SetXStep(7); },
          [](CXPLObject* o) { EXPECT_EQ(7, As<CXPLPattern>(o)->GetXStep()); }),
      R<IXEKShadingEditor>(
          "shading", XEK_IID_IXEKShadingEditor, unit("radial"),
          [](IXEKShadingEditor* e) {
            // The general shading interface leads to the radial one on the same editor. The radial
            // shading row later sets the angle of this same unit, so both values have to survive
            // together.
            auto* radial =
                static_cast<IXEKRadialShdEditor*>(e->QueryInterface(XEK_IID_IXEKRadialShdEditor));
            ASSERT_NE(nullptr, radial);
            // 0.25 has an exact binary form, so the check can compare for equality without a
            // tolerance. The same holds for the 2.5 and 1.5 used as line widths further down.
            radial->SetEccentricity(0.25);
          },
          [](CXPLObject* o) { EXPECT_EQ(0.25, As<CXPLRadialShd>(o)->GetEccentricity()); }),
      R<IXEKAxialShdEditor>(
          "axial shading", XEK_IID_IXEKAxialShdEditor, unit("axial"),
          [](IXEKAxialShdEditor* e) { e->SetStartPoint({4, 5}); },
          [](CXPLObject* o) { EXPECT_EQ(5, As<CXPLAxialShd>(o)->GetStartPoint().y); }),
      R<IXEKRadialShdEditor>(
          "radial shading", XEK_IID_IXEKRadialShdEditor, unit("radial"),
          [](IXEKRadialShdEditor* e) { e->SetAngle(30); },
          [](CXPLObject* o) { EXPECT_EQ(30, As<CXPLRadialShd>(o)->GetAngle()); }),
      R<IXEKTriShdEditor>(
          "triangle shading", XEK_IID_IXEKTriShdEditor, unit("triangle"),
          [](IXEKTriShdEditor* e) { EXPECT_EQ(0, e->SetPointXPos(1, {6, 7})); },
          [](CXPLObject* o) {
            // Reads back the point at the index that was set, 1. The getter reports success
            // through its result and the position through the argument, so the result is asserted
            // before the position is looked at.
            __DK_POS pos;
            ASSERT_EQ(0, As<CXPLTriShd>(o)->GetPointXPos(1, pos));
            EXPECT_EQ(7, pos.y);
          }),
      R<IXEKColorSpaceEditor>(
          // The colour space answers no interface id itself (its editor does).
          "colour space", XEK_IID_IXEKColorSpaceEditor,
          unit("space"),
          [](IXEKColorSpaceEditor* e) {
            // Nothing is set through this interface; the step only shows that it leads on to the
            // base unit's interface. The check then makes sure that the type given when the book
            // was built is still 2 after the save.
            EXPECT_NE(nullptr, e->QueryInterface(XEK_IID_IXEKBaseUnitEditor));
          },
          [](CXPLObject* o) { EXPECT_EQ(2, As<CXPLColorSpace>(o)->m_nType); }, true),
      R<IXEKDrawParamEditor>(
          "draw parameter", XEK_IID_IXEKDrawParamEditor, unit("param"),
          [](IXEKDrawParamEditor* e) { EXPECT_EQ(0, e->SetLineWidth(2.5)); },
          [](CXPLObject* o) { EXPECT_EQ(2.5, As<CXPLDrawParam>(o)->GetLineWidth(true)); }),
      R<IXEKFontEditor>(
          "font", XEK_IID_IXEKFontEditor, [this] { return Unit(kFont); },
          [](IXEKFontEditor* e) { EXPECT_EQ(0, e->SetFamilyName(L"DejaVu")); },
          [](CXPLObject* o) { EXPECT_EQ(L"DejaVu", Wide(As<CXPLFont>(o)->GetFamilyName())); }),
      R<IXEKScriptEditor>(
          "script", XEK_IID_IXEKScriptEditor, unit("script"),
          [](IXEKScriptEditor* e) { e->SetCode(L"go()"); },
          [](CXPLObject* o) { EXPECT_EQ(L"go()", Wide(As<CXPLScript>(o)->GetCode())); }),
      R<IXEKAudioEditor>(
          "audio", XEK_IID_IXEKAudioEditor, unit("audio"),
          [](IXEKAudioEditor* e) { e->SetTitle(L"Birds"); },
          [](CXPLObject* o) { EXPECT_EQ(L"Birds", Wide(As<CXPLAudio>(o)->GetTitle())); }),
      R<IXEKVideoEditor>(
          "video", XEK_IID_IXEKVideoEditor, [this] { return Unit(kVideo); },
          [](IXEKVideoEditor* e) { e->SetTitle(L"River"); },
          [](CXPLObject* o) { EXPECT_EQ(L"River", Wide(As<CXPLVideo>(o)->GetTitle())); }),
      R<IXEKAnnotationEditor>(
          "annotation", XEK_IID_IXEKAnnotationEditor,
          [this]() -> CXPLObject* {
            // The annotation is reached through its owner, the path unit, and not by a name of its
            // own. The null guard turns a lost owner into a failed row instead of a crash.
            auto* path = As<CXPLGraphicUnit>(UnitNamed("path"));
            return path ? path->GetAnnotationObj() : nullptr;
          },
          [](IXEKAnnotationEditor* e) { e->SetRemark(L"see"); },
          [](CXPLObject* o) { EXPECT_EQ(L"see", Wide(As<CXPLAnnotation>(o)->GetRemark())); }),

      // Actions and their operations.
      R<IXEKActionsEditor>(
          "action list", XEK_IID_IXEKActionsEditor,
          [this]() -> CXPLObject* {
            // The unit under this name serves only as the owner of an action list, which is what
            // the row is about.
            auto* unit = As<CXPLGraphicUnit>(UnitNamed("actions"));
            return unit ? unit->GetActionsObj() : nullptr;
          },
          [](IXEKActionsEditor* e) { e->SetHighlightMode(1); },
          [](CXPLObject* o) { EXPECT_EQ(1, As<CXPLActions>(o)->GetHighlightMode()); }),
      R<IXEKActionEditor>(
          "action", XEK_IID_IXEKActionEditor, [this] { return Action(); },
          [](IXEKActionEditor* e) { e->SetEvent(3); },
          [](CXPLObject* o) { EXPECT_EQ(3, As<CXPLAction>(o)->GetEvent()); }),
      R<IXEKRegionAreaEditor>(
          "region area", XEK_IID_IXEKRegionAreaEditor,
          [this]() -> CXPLObject* {
            // The area is the first one of the action. The check expects two operations after a
            // single LineTo, so the area already holds one when the row starts.
            CXPLAction* action = Action();
            // The accessor's answer is cast to the class first, because the function has to return
            // the area as a CXPLObject.
            return action ? static_cast<CXPLRegionArea*>(action->GetRegionAreaByIndex(0))
                          : nullptr;
          },
          [](IXEKRegionAreaEditor* e) { EXPECT_EQ(0, e->LineTo({9, 0})); },
          [](CXPLObject* o) { EXPECT_EQ(2u, As<CXPLRegionArea>(o)->GetAreaOpCount()); }),
      R<IXEKGotoActionOpEditor>(
          "go-to", XEK_IID_IXEKGotoActionOpEditor, op(XPL_ACTION_GOTO),
          [](IXEKGotoActionOpEditor* e) { e->SetDestType(2); },
          [](CXPLObject* o) { EXPECT_EQ(2, As<CXPLGotoActionOp>(o)->GetDestType()); }),
      R<IXEKGotoRActionOpEditor>(
          "remote go-to", XEK_IID_IXEKGotoRActionOpEditor, op(XPL_ACTION_GOTOR),
          [](IXEKGotoRActionOpEditor* e) { e->SetDestPageNum(4); },
          [](CXPLObject* o) { EXPECT_EQ(4u, As<CXPLGotoRActionOp>(o)->GetDestPageNum()); }),
      R<IXEKLaunchActionOpEditor>(
          "launch", XEK_IID_IXEKLaunchActionOpEditor, op(XPL_ACTION_LAUNCH),
          [](IXEKLaunchActionOpEditor* e) { e->SetParameters(L"-q"); },
          [](CXPLObject* o) {
            EXPECT_EQ(L"-q", Wide(As<CXPLLaunchActionOp>(o)->GetParameters()));
          }),
      R<IXEKURIActionOpEditor>(
          "URI", XEK_IID_IXEKURIActionOpEditor, op(XPL_ACTION_URI),
          [](IXEKURIActionOpEditor* e) { e->SetBase(L"https://example.org/b/"); },
          [](CXPLObject* o) {
            EXPECT_EQ(L"https://example.org/b/", Wide(As<CXPLURIActionOp>(o)->GetBase()));
          }),
      R<IXEKSoundActionOpEditor>(
          "sound", XEK_IID_IXEKSoundActionOpEditor, op(XPL_ACTION_SOUND),
          [](IXEKSoundActionOpEditor* e) { e->SetVolume(40); },
          [](CXPLObject* o) { EXPECT_EQ(40u, As<CXPLSoundActionOp>(o)->GetVolume()); }),
      R<IXEKMovieActionOpEditor>(
          "movie", XEK_IID_IXEKMovieActionOpEditor, op(XPL_ACTION_MOVIE),
          [](IXEKMovieActionOpEditor* e) { e->SetOperator(2); },
          [](CXPLObject* o) { EXPECT_EQ(2, As<CXPLMovieActionOp>(o)->GetOperator()); }),
      R<IXEKSubmitActionOpEditor>(
          "submit", XEK_IID_IXEKSubmitActionOpEditor, op(XPL_ACTION_SUBMIT),
          [](IXEKSubmitActionOpEditor* e) {
            // Sets the type and then two fields; the address is left alone on purpose of the
            // check, which expects it as it was built.
            e->SetType(2);
            e->AddField(L"name");
            e->AddField(L"mail");
          },
          [](CXPLObject* o) {
            // Reads the members directly. Besides the two new values it compares the address this
            // row never set, so an editor that dropped untouched values when saving would fail
            // here.
            auto* submit = As<CXPLSubmitActionOp>(o);
            EXPECT_EQ(2, submit->m_nType);
            EXPECT_EQ(L"https://x.org/", Wide(submit->m_strURI.GetBufferOrNull()));
            // The vectors are compared as a whole, so both the number of fields and their order
            // must survive: "name" first, "mail" second.
            EXPECT_EQ((std::vector<std::wstring>{L"name", L"mail"}), Fields(submit->m_pFields));
          }),
      R<IXEKResetActionOpEditor>(
          "reset", XEK_IID_IXEKResetActionOpEditor, op(XPL_ACTION_RESET),
          [](IXEKResetActionOpEditor* e) { e->AddField(L"age"); },
          [](CXPLObject* o) {
            // Exactly one field is expected, so the action must have had none before this row ran.
            EXPECT_EQ(std::vector<std::wstring>{L"age"},
                      Fields(As<CXPLResetActionOp>(o)->m_pFields));
          }),
      R<IXEKRunScriptActionOpEditor>(
          "run script", XEK_IID_IXEKRunScriptActionOpEditor, op(XPL_ACTION_RUNSCRIPT),
          [](IXEKRunScriptActionOpEditor* e) { e->SetRefresh(true); },
          [](CXPLObject* o) { EXPECT_TRUE(As<CXPLRunScriptActionOp>(o)->GetRefresh()); }),

      // The time line of page 2.
      R<IXEKTimeLineEditor>(
          "time line", XEK_IID_IXEKTimeLineEditor, [this] { return Line(); },
          [](IXEKTimeLineEditor* e) {
            // The line starts with one animation and the check expects two. The animation rows
            // below ask Animation() for theirs, and that has to remain the one built with the
            // book, since its four operations are looked up by position.
            auto* added = EditorOf<CXPLAnimationEditor>(e->AddAnimation());
            ASSERT_NE(nullptr, added);
            // The list is passed as an address and a count, so a single id needs a variable whose
            // address can be taken. It lives until the end of this function, past the call.
            const long target = kRef;
            added->SetRefIDList(&target, 1);
            added->SetTrigger(1);
            // An operation is made by its animation and then filled through its own editor: here a
            // set animation with a target value and an attribute.
            auto* hide = EditorOf<CXPLSetAnimationOpEditor>(added->AddSetAnimation());
            hide->SetTo(L"true");
            hide->SetAttrName(40);
          },
          [](CXPLObject* o) { EXPECT_EQ(2u, As<CXPLTimeLine>(o)->GetAnimationCount()); }),
      R<IXEKAnimationEditor>(
          "animation", XEK_IID_IXEKAnimationEditor, [this] { return Animation(); },
          [](IXEKAnimationEditor* e) { e->SetTrigger(2); },
          [](CXPLObject* o) { EXPECT_EQ(2, As<CXPLAnimation>(o)->GetTrigger()); }),
      R<IXEKBaseAnimationOpEditor>(
          "animation operation", XEK_IID_IXEKBaseAnimationOpEditor, anim(0),
          [](IXEKBaseAnimationOpEditor* e) { e->SetDuration(Ms(750)); },
          [](CXPLObject* o) {
            // A clock time is a structure, so the comparison is on its time member: Ms(750) must
            // come back as 750.
            EXPECT_EQ(750, As<CXPLBaseAnimationOp>(o)->GetDuration().time);
          }),
      R<IXEKSimpleAnimationOpEditor>(
          "simple animation", XEK_IID_IXEKSimpleAnimationOpEditor, anim(0),
          [](IXEKSimpleAnimationOpEditor* e) { EXPECT_EQ(0, e->SetAttrName(2)); },
          [](CXPLObject* o) { EXPECT_EQ(2, As<CXPLSimpleAnimationOp>(o)->GetAttrName()); }),
      R<IXEKSetAnimationOpEditor>(
          "set animation", XEK_IID_IXEKSetAnimationOpEditor, anim(1),
          [](IXEKSetAnimationOpEditor* e) { EXPECT_EQ(0, e->SetAttrName(41)); },
          [](CXPLObject* o) { EXPECT_EQ(41, As<CXPLSetAnimationOp>(o)->GetAttrName()); }),
      R<IXEKMotionAnimationOpEditor>(
          "motion animation", XEK_IID_IXEKMotionAnimationOpEditor, anim(2),
          [](IXEKMotionAnimationOpEditor* e) { e->SetRotateType(1); },
          [](CXPLObject* o) { EXPECT_EQ(1, As<CXPLMotionAnimationOp>(o)->GetRotateType()); }),
      R<IXEKColorAnimationOpEditor>(
          "colour animation", XEK_IID_IXEKColorAnimationOpEditor, anim(3),
          [](IXEKColorAnimationOpEditor* e) { EXPECT_EQ(0, e->SetAttrName(30)); },
          [](CXPLObject* o) { EXPECT_EQ(30, As<CXPLColorAnimationOp>(o)->GetAttrName()); }),

      // Forms and controls.
      R<IXEKFormsEditor>(
          "forms", XEK_IID_IXEKFormsEditor, [this] { return Forms(); },
          [](IXEKFormsEditor* e) { EXPECT_EQ(0, e->RemoveFormByName(L"G")); },
          [](CXPLObject* o) { EXPECT_EQ(1u, As<CXPLForms>(o)->GetFormCount()); }),
      R<IXEKFormEditor>(
          "form", XEK_IID_IXEKFormEditor,
          [this]() -> CXPLObject* { return Forms() ? Forms()->GetFormByName(L"F") : nullptr; },
          [](IXEKFormEditor* e) {
            // The data goes in as bytes with a length and without the closing zero:
            // "<a><b>x</b></a>" is 15 bytes. The string is a local, so the pointer is valid only
            // until this function ends.
            const std::string data = "<a><b>x</b></a>";
            EXPECT_EQ(0, e->SetFormData(reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<long>(data.size())));
          },
          [this](CXPLObject*) {
            // The object handed in is not used. The value is asked of the forms, which shows that
            // the saved data can be found again by a binding path.
            const wchar_t* value = nullptr;
            // The path names the form before the colon and the element after it: form F, element b
            // within a, whose text is "x". Form F is still there because the row for the forms
            // removed only G.
            ASSERT_EQ(0, Forms()->GetBindingValue(L"F:/a/b", value));
            EXPECT_EQ(L"x", Wide(value));
          }),
      R<IXEKControlStyleEditor>(
          "control style", XEK_IID_IXEKControlStyleEditor,
          [this]() -> CXPLObject* {
            // Depends on the book having at least one control style; the first is renamed and
            // found again by its position, not by its name.
            return Forms() ? Forms()->GetControlStyleByIndex(0) : nullptr;
          },
          [](IXEKControlStyleEditor* e) { e->SetName(L"T"); },
          [](CXPLObject* o) { EXPECT_EQ(L"T", Wide(As<CXPLControlStyle>(o)->GetName())); }),
      R<IXEKFormBorderEditor>(
          "form border", XEK_IID_IXEKFormBorderEditor,
          [this]() -> CXPLObject* {
            // A border belongs to a control, so it is found through the button. The button's own
            // row changes another value of the same unit.
            auto* button = As<CXPLControl>(UnitNamed("button"));
            return button ? button->GetBorder() : nullptr;
          },
          [](IXEKFormBorderEditor* e) { e->SetLineWidth(1.5); },
          [](CXPLObject* o) { EXPECT_EQ(1.5, As<CXPLFormBorder>(o)->GetLineWidth()); }),
      R<IXEKControlEditor>(
          "control", XEK_IID_IXEKControlEditor, unit("control"),
          [](IXEKControlEditor* e) { e->SetPromptText(L"Name?"); },
          [](CXPLObject* o) { EXPECT_EQ(L"Name?", Wide(As<CXPLControl>(o)->GetPromptText())); }),
      R<IXEKButtonEditor>(
          "button", XEK_IID_IXEKButtonEditor, unit("button"),
          [](IXEKButtonEditor* e) { e->SetHighlighting(0); },
          [](CXPLObject* o) { EXPECT_EQ(0, As<CXPLButton>(o)->GetHighlighting()); }),
      R<IXEKImageFieldEditor>(
          "image field", XEK_IID_IXEKImageFieldEditor, unit("image field"),
          [](IXEKImageFieldEditor* e) { e->SetScaleToFit(true); },
          [](CXPLObject* o) { EXPECT_TRUE(As<CXPLImageField>(o)->GetScaleToFit()); }),
      R<IXEKCheckBoxEditor>(
          "check box", XEK_IID_IXEKCheckBoxEditor, unit("check box"),
          [](IXEKCheckBoxEditor* e) { e->SetOnValue(L"Yes"); },
          [](CXPLObject* o) { EXPECT_EQ(L"Yes", Wide(As<CXPLCheckBox>(o)->GetOnValue())); }),
      R<IXEKRadioGroupEditor>(
          "radio group", XEK_IID_IXEKRadioGroupEditor, unit("radio group"),
          [](IXEKRadioGroupEditor* e) {
            // The group starts with one radio, and the check expects two. The new radio gets its
            // size and value through its own editor, not through the group's.
            auto* radio = EditorOf<CXPLRadioEditor>(e->AddRadio());
            ASSERT_NE(nullptr, radio);
            radio->SetWidth(10);
            radio->SetHeight(10);
            radio->SetValue(L"off");
          },
          [](CXPLObject* o) { EXPECT_EQ(2u, As<CXPLRadioGroup>(o)->GetRadioCount()); }),
      R<IXEKRadioEditor>(
          "radio", XEK_IID_IXEKRadioEditor,
          [this]() -> CXPLObject* {
            // Position 0 is meant to be the radio built with the book, so the new one from the row
            // above must not be placed before it.
            auto* group = As<CXPLRadioGroup>(UnitNamed("radio group"));
            return group ? group->GetRadioByIndex(0) : nullptr;
          },
          [](IXEKRadioEditor* e) { e->SetPos({3, 4}); },
          [](CXPLObject* o) { EXPECT_EQ(4, As<CXPLRadio>(o)->GetPos().y); }),
      R<IXEKTextFieldEditor>(
          "text field", XEK_IID_IXEKTextFieldEditor, unit("text field"),
          [](IXEKTextFieldEditor* e) { e->SetMaxChars(12); },
          [](CXPLObject* o) { EXPECT_EQ(12, As<CXPLTextField>(o)->GetMaxChars()); }),
      R<IXEKRichTextFieldEditor>(
          // Its interface has nothing of its own: through it to the control's.
          "rich text field", XEK_IID_IXEKRichTextFieldEditor, unit("rich text field"),
          [](IXEKRichTextFieldEditor* e) {
            // The step from one interface to the other stays on the same editor, so what is set
            // here belongs to the rich text field itself.
            auto* control =
                static_cast<IXEKControlEditor*>(e->QueryInterface(XEK_IID_IXEKControlEditor));
            ASSERT_NE(nullptr, control);
            control->SetDisabled(true);
          },
          [](CXPLObject* o) { EXPECT_TRUE(As<CXPLRichTextField>(o)->GetDisabled()); }),
      R<IXEKListBoxEditor>(
          "list box", XEK_IID_IXEKListBoxEditor, unit("list box"),
          [](IXEKListBoxEditor* e) { e->SetMultipleSelection(true); },
          [](CXPLObject* o) { EXPECT_TRUE(As<CXPLListBox>(o)->GetMultipleSelection()); }),
      R<IXEKDropdownListEditor>(
          "drop-down list", XEK_IID_IXEKDropdownListEditor, unit("drop-down list"),
          [](IXEKDropdownListEditor* e) { e->SetReadOnly(false); },
          [](CXPLObject* o) { EXPECT_FALSE(As<CXPLDropdownList>(o)->GetReadOnly()); }),

      // The resources of the new page.
      R<IXEKResourceCollectionEditor>(
          "resource collection", XEK_IID_IXEKResourceCollectionEditor,
          [this]() -> CXPLObject* {
            // The page is looked up by number on each call, as the page object of the first pass
            // is not the one in the reopened book.
            CXPLPage* page = PageObj(pageNumber_);
            return page ? As<CXPLResourceCollection>(page->GetResource()) : nullptr;
          },
          [](IXEKResourceCollectionEditor* e) {
            // Adds a second part to the page's one, hence the expected count of two. A font is put
            // into the new part, so the part that is saved has content.
            IXEKResource* part = nullptr;
            EXPECT_EQ(0, e->AddResource(part));
            auto* parts = EditorOf<CXPLSingleResourceFullEditor>(part);
            ASSERT_NE(nullptr, parts);
            EditorOf<CXPLFontUnitEditor>(static_cast<CXPLBaseUnit*>(
                                             parts->AddBaseUnit(XEK_UNIT_FONT)))
                ->SetFontName(L"DejaVu Sans");
          },
          [](CXPLObject* o) { EXPECT_EQ(2u, As<CXPLResourceCollection>(o)->GetResourceCount()); }),
      R<IXEKResourceEditor>(
          "resource", XEK_IID_IXEKResourceEditor,
          [this]() -> CXPLObject* {
            // Takes the first part of the list. The row above has already added another one, but
            // at the end, so position 0 is still the part the page had.
            CXPLPage* page = PageObj(pageNumber_);
            auto* list = page ? As<CXPLResourceCollection>(page->GetResource()) : nullptr;
            return list ? list->GetResourceByIndex(0) : nullptr;
          },
          [this](IXEKResourceEditor* e) {
            auto* font = static_cast<CXPLBaseUnit*>(e->AddBaseUnit(XEK_UNIT_FONT));
            ASSERT_NE(nullptr, font);
            // The id of a new unit is known only now. It is stored under a name so that the check,
            // which runs on other objects after reopening, can look the font up again.
            ids_["added font"] = font->GetID();
            EditorOf<CXPLFontUnitEditor>(font)->SetFontName(L"DejaVu Sans");
          },
          [this](CXPLObject*) { EXPECT_NE(nullptr, UnitNamed("added font")); }),

      // The flow structure.
      R<IXEKStructureRootEditor>(
          "structure root", XEK_IID_IXEKStructureRootEditor, [this] { return Root(); },
          [](IXEKStructureRootEditor* e) {
            // Position 0 puts the new story ahead of the existing one, and the check looks for
            // "Front" there. The story row further down uses Story(), which must go on finding the
            // other story, or its new name would replace this one.
            IXEKStory* story = nullptr;
            EXPECT_EQ(0, e->AddStory(0, story));
            EditorOf<CXPLStoryEditor>(static_cast<CXPLStory*>(story))->SetName(L"Front");
          },
          [](CXPLObject* o) {
            EXPECT_EQ(L"Front", Wide(As<CXPLStructureRoot>(o)->GetStoryByIndex(0)->GetName()));
          }),
      R<IXEKStyleTableEditor>(
          "style table", XEK_IID_IXEKStyleTableEditor,
          [this]() -> CXPLObject* { return Root() ? Root()->GetStyleTableObj() : nullptr; },
          [](IXEKStyleTableEditor* e) {
            // The new style is left without a name or values; the row is concerned only with the
            // count.
            IXEKPieceStyle* style = nullptr;
            EXPECT_EQ(0, e->AddPieceStyle(style));
          },
          [this](CXPLObject* o) {
            // The count is compared with the one taken before any setter ran. It is read from the
            // fixture when the check runs, so it did not have to be known when the rows were made.
            EXPECT_EQ(styles_ + 1, As<CXPLStyleTable>(o)->GetStyleCount());
          }),
      R<IXEKPieceStyleEditor>(
          "piece style", XEK_IID_IXEKPieceStyleEditor,
          [this]() -> CXPLObject* {
            // Found by its id, 3, and not by position, so the style added in the row above cannot
            // change which one is meant.
            CXPLStyleTable* table = Root() ? Root()->GetStyleTableObj() : nullptr;
            return table ? table->GetStyleByID(3) : nullptr;
          },
          [](IXEKPieceStyleEditor* e) { EXPECT_EQ(0, e->SetName(L"Plain")); },
          [](CXPLObject* o) { EXPECT_EQ(L"Plain", Wide(As<CXPLPieceStyle>(o)->GetName())); }),
      R<IXEKStoryEditor>(
          "story", XEK_IID_IXEKStoryEditor, [this] { return Story(); },
          [](IXEKStoryEditor* e) { e->SetName(L"Back"); },
          [](CXPLObject* o) { EXPECT_EQ(L"Back", Wide(As<CXPLStory>(o)->GetName())); }),
      R<IXEKSectionEditor>(
          "section", XEK_IID_IXEKSectionEditor, [this] { return Section(); },
          [](IXEKSectionEditor* e) { e->SetName(L"Notes"); },
          [](CXPLObject* o) { EXPECT_EQ(L"Notes", Wide(As<CXPLSection>(o)->GetName())); }),
      R<IXEKParagraphEditor>(
          "paragraph", XEK_IID_IXEKParagraphEditor, [this] { return Paragraph(); },
          [](IXEKParagraphEditor* e) { e->SetName(L"n1"); },
          [](CXPLObject* o) { EXPECT_EQ(L"n1", Wide(As<CXPLParagraph>(o)->GetName())); }),
      R<IXEKFragmentEditor>(
          "fragment", XEK_IID_IXEKFragmentEditor, [this] { return Fragment(); },
          [](IXEKFragmentEditor* e) { EXPECT_EQ(0, e->SetName(L"f1")); },
          [](CXPLObject* o) { EXPECT_EQ(L"f1", Wide(As<CXPLFragment>(o)->GetName())); }),
      R<IXEKMarkerEditor>(
          "marker", XEK_IID_IXEKMarkerEditor, child(0),
          [](IXEKMarkerEditor* e) { EXPECT_EQ(0, e->SetType(XEK_MARKER_SPACE)); },
          [](CXPLObject* o) { EXPECT_EQ(XEK_MARKER_SPACE, As<CXPLMarker>(o)->GetType()); }),
      R<IXEKPieceEditor>(
          "piece", XEK_IID_IXEKPieceEditor, child(1),
          [](IXEKPieceEditor* e) { EXPECT_EQ(0, e->SetName(L"p1")); },
          [](CXPLObject* o) { EXPECT_EQ(L"p1", Wide(As<CXPLPiece>(o)->GetName())); }),
      R<IXEKReferenceObjListEditor>(
          "reference list", XEK_IID_IXEKReferenceObjListEditor,
          [this]() -> CXPLObject* {
            // The list belongs to the piece, child 1 of the fragment. The getter gives an
            // interface, and the dynamic_cast goes from there to the object part of the same list.
            auto* piece = As<CXPLPiece>(FragmentChild(1));
            return piece ? dynamic_cast<CXPLObject*>(piece->GetReferenceObjList()) : nullptr;
          },
          [](IXEKReferenceObjListEditor* e) {
            // The entry points to this local variable, so the variable must live until
            // AddReferenceObj has returned.
            long id = kRef;
            __XEK_PIECEREFERENCEOBJ entry;
            entry.refIDs = &id;
            // The count has to match the ids behind the pointer, here a single one.
            entry.refIDCount = 1;
            EXPECT_EQ(0, e->AddReferenceObj(entry));
          },
          [](CXPLObject* o) {
            // One entry is expected, so the list held none before the setter ran.
            EXPECT_EQ(1u, As<CXPLReferenceObjList>(o)->GetReferenceObjCount());
          }),
      R<IXEKRubyGroupEditor>(
          "ruby group", XEK_IID_IXEKRubyGroupEditor, child(2),
          [](IXEKRubyGroupEditor* e) { EXPECT_EQ(0, e->SetAlign(1)); },
          [](CXPLObject* o) { EXPECT_EQ(1, As<CXPLRubyGroup>(o)->GetAlign()); }),
  };
}

// Works in two passes over the same rows. The first asks for each editor, proves the answer to be
// the right interface part and calls the setter; the second looks the objects up in the reopened
// book and checks the values. The save comes once, between the two, so the changes must also hold
// up beside each other.
TEST_F(EditorInterfacesTest, EveryEditorIdAnswersItsInterfaceAndItsSettersAreSaved) {
  Build();
  // An ASSERT that fails inside Build leaves only Build. Without this line the test would go on
  // with a half-made book.
  ASSERT_FALSE(HasFatalFailure());
  // Taken before the first setter, as the style table row adds one style and its check expects
  // this number plus one.
  styles_ = Root()->GetStyleTableObj()->GetStyleCount();
  // The rows are made once and used in both passes; what differs is the book their lookups find.
  const std::vector<Row> rows = Rows();
  std::set<int> covered;
  // A failed ASSERT in this loop ends the whole test, so the save is not tried when an editor is
  // wrong or absent. The trace tells which row it was.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    covered.insert(row.id);
    CXPLObject* object = row.object();
    ASSERT_NE(nullptr, object);
    // Fetched from the object independently of the id, so the answer can be tied to this one
    // editor and not to a second one made for the occasion.
    CXPLEditorObject* editor = object->GetEditorObj();
    // Most objects pass the id on to their editor themselves; a row with askEditor set goes to the
    // editor directly.
    void* answer = row.askEditor ? editor->QueryInterface(row.id) : object->QueryInterface(row.id);
    ASSERT_NE(nullptr, answer);
    // An object with several base classes has each interface at its own address. Comparing raw
    // addresses therefore proves that the answer is the part for this very interface; the address
    // of the editor object or of another base would usually differ, even though it belongs to the
    // same editor.
    ASSERT_EQ(row.face(editor), answer) << "the interface of the object's one editor";
    // Allowed only after the comparison above, because the row casts the raw pointer without a
    // check of its own.
    row.set(answer);
  }
  // Walks the whole range of editor ids, both ends included, so an id added within the range
  // without a row is reported by its number. The set holds an id once however many rows use it, so
  // this says nothing about duplicates.
  for (int id = kXEKFirstEditorIID; id <= kXEKLastEditorIID; ++id)
    EXPECT_EQ(1u, covered.count(id)) << id;

  // The pointers obtained from these two pages in the first pass are not used after this; the
  // second pass looks its objects up afresh.
  doc_->ReleasePage(kOld, false);
  doc_->ReleasePage(pageNumber_, false);
  // If the save failed, the checks would compare against old values, so the test stops here.
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  // From here on the row lookups work on the book as read back from what was saved.
  ASSERT_NE(nullptr, Reopen());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The same function as in the first pass, now finding the reopened object. A null means that
    // the object itself was lost, and it ends the test before the check could use it.
    CXPLObject* object = row.object();
    ASSERT_NE(nullptr, object);
    row.check(object);
  }
}

// The document and resource editors take and give the interfaces of what they make and
// move: asked for through their own interfaces, each answer is the object's interface part
// for its read id, and each interface taken in finds its object.
TEST_F(EditorInterfacesTest, DocumentAndResourceEditorsTakeAndGiveInterfaces) {
  // The editor is reached as an outside caller would, through the document's own QueryInterface,
  // and the calls below go through this interface.
  auto* docFace =
      static_cast<IXEKDocumentEditor*>(doc_->QueryInterface(XEK_IID_IXEKDocumentEditor));
  ASSERT_NE(nullptr, docFace);
  // The optional parts, each its read interface.
  IXEKOutlines* outlines = docFace->CreateOutlines();
  ASSERT_NE(nullptr, outlines);
  // The two pointers are compared by address. Returning the address of the whole object, where the
  // interface part lies elsewhere in it, would make them differ.
  EXPECT_EQ(outlines, doc_->GetOutlines()->QueryInterface(XEK_IID_IXEKOutlines));
  IXEKActions* actions = docFace->CreateActions();
  ASSERT_NE(nullptr, actions);
  // The action list is checked from its own answer: from the interface to the object behind it,
  // and from there back to the interface by its read id. Both ways must end at the same address.
  EXPECT_EQ(actions, static_cast<CXPLObject*>(actions->QueryInterface(XEK_IID_OBJECT))
                         ->QueryInterface(XEK_IID_IXEKActions));
  IXEKForms* forms = docFace->CreateForms();
  ASSERT_NE(nullptr, forms);
  // Here the document gives the object, so this also shows that the forms made are those the
  // document now holds.
  EXPECT_EQ(forms, doc_->GetFormsObject()->QueryInterface(XEK_IID_IXEKForms));
  IXEKStructureDoc* structure = docFace->CreateStructureDoc();
  ASSERT_NE(nullptr, structure);
  EXPECT_EQ(structure, doc_->GetStructureDoc());
  // Creating is repeatable: a second call gives back the existing structure and does not replace
  // it, so pointers from the first call remain good.
  EXPECT_EQ(structure, docFace->CreateStructureDoc()) << "the one there";
  // After the removal the old pointer is not used again; a new structure is made further down.
  EXPECT_EQ(0, docFace->RemoveStructureDoc());
  EXPECT_EQ(nullptr, doc_->GetStructureDoc());
  // Removing when there is nothing to remove counts as success, so callers need not ask first.
  EXPECT_EQ(0, docFace->RemoveStructureDoc()) << "none left";
  IXEKStructureDoc* fresh = docFace->CreateStructureDoc();
  ASSERT_NE(nullptr, fresh);
  // The structure made after the removal starts empty and takes over nothing from the one that was
  // there.
  EXPECT_TRUE(fresh->IsEmpty());
  // Signing is refused before anything changes without its parameters.
  bool saved = true;
  // The flag starts as true, so finding it false afterwards proves that the call wrote it even
  // though it was refused.
  EXPECT_EQ(DKR_INVALIDARG, docFace->AddSignature(1, nullptr, saved, nullptr));
  EXPECT_FALSE(saved);

  // A reference of page 2 goes to the new page and comes back as a copy of itself.
  CXPLPage* from = PageObj(kOld);
  CXPLPage* to = PageObj(pageNumber_);
  ASSERT_NE(nullptr, from);
  ASSERT_NE(nullptr, to);
  IXEKGraphicRef* ref = from->GetGraphicRefByID(kRef);
  ASSERT_NE(nullptr, ref);
  IXEKGraphicRef* moved = docFace->MoveGraphicRef(kOld, ref, pageNumber_);
  // Moving keeps the object: the same pointer comes back, so interfaces a caller already holds
  // stay usable. This is the difference from cloning below.
  EXPECT_EQ(ref, moved);
  // The reference must be gone from the one page and present on the other under its old id;
  // checking just one side would let a copy or a loss pass.
  EXPECT_EQ(nullptr, from->GetGraphicRefByID(kRef));
  ASSERT_NE(nullptr, to->GetGraphicRefByID(kRef));
  // The source page is looked at first: a reference that is not on it is not moved and the answer
  // is null. The pointer itself is still valid, as the object lives on the new page.
  EXPECT_EQ(nullptr, docFace->MoveGraphicRef(kOld, ref, pageNumber_)) << "not on page 2 now";
  // The clone takes the reference's place and the reference itself is destroyed.
  const long unit = moved->GetRefID();
  // The unit's id had to be read before this call. Afterwards both moved and ref point to a
  // destroyed object, so neither is used again and the rest goes by ids and the clone.
  IXEKGraphicRef* clone = docFace->CloneGraphicRef(pageNumber_, moved, kOld);
  ASSERT_NE(nullptr, clone);
  // The id is read from the object, which is found from the interface. It has to be a new one,
  // different from the id of the reference it was made from.
  const long cloneID = CXPLGraphicRef::FromInterface(clone)->GetID();
  EXPECT_NE(kRef, cloneID);
  // The clone must be on page 2 under its own id. The cast brings the page's answer to the
  // interface type, so the same part is compared on both sides.
  EXPECT_EQ(clone, static_cast<IXEKGraphicRef*>(from->GetGraphicRefByID(cloneID)));
  EXPECT_EQ(unit, clone->GetRefID()) << "the same unit";
  EXPECT_EQ(nullptr, to->GetGraphicRefByID(kRef));

  // Units as the interfaces of their kinds, and a new part as its IXEKResource.
  auto* resFace = static_cast<IXEKResourceEditor*>(
      PageResources()->QueryInterface(XEK_IID_IXEKResourceEditor));
  // The resource interface makes units of several kinds; the table below runs through one of each
  // method.
  ASSERT_NE(nullptr, resFace);
  // Each answer with the object behind it, asked through the answer itself.
  struct Made {
    // The interface pointer exactly as the method returned it, kept untyped because the three
    // methods return different types.
    void* face = nullptr;
    // Stays null if the method made nothing, and the loop then stops on its assertion.
    CXPLObject* object = nullptr;
  };
  // Generic, since the answers have no common type in their signatures; the one thing needed of
  // each is its own QueryInterface, which leads to the object.
  auto made = [](auto* face) {
    Made out;
    out.face = face;
    // The object is asked for through the answer itself, so this also exercises the QueryInterface
    // slot of the returned interface. A null answer is not called through.
    if (face) out.object = static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT));
    return out;
  };
  // A small table local to this test. Within this function it hides the row type used by the other
  // test.
  struct Row {
    const char* name;
    // A function, so the unit is made inside the loop and a failure there is reported under the
    // row's name.
    std::function<Made()> make;
    XEK_IID read;  // the id the answer must be the interface part of
  };
  const Row rows[] = {
      {"base unit", [&] { return made(resFace->AddBaseUnit(XEK_UNIT_DRAWPARAM)); },
       XEK_IID_IXEKBaseUnit},
      {"graphic unit", [&] { return made(resFace->AddGraphicUnit(XEK_UNIT_PATH)); },
       XEK_IID_IXEKGraphicUnit},
      {"control", [&] { return made(resFace->AddControl(XEK_CONTROL_TEXTFIELD)); },
       XEK_IID_IXEKControl},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Makes the unit now, once per row; the comparisons below use this one result.
    const Made unit = row.make();
    ASSERT_NE(nullptr, unit.face);
    ASSERT_NE(nullptr, unit.object);
    // The object must give the same address for its read id as the method returned, which shows
    // that the method converted to the interface and did not just pass on the object's address.
    EXPECT_EQ(unit.face, unit.object->QueryInterface(row.read));
  }
  // A font is not a graphic unit, so this method refuses it with null; elsewhere in these tests
  // fonts are made through AddBaseUnit.
  EXPECT_EQ(nullptr, resFace->AddGraphicUnit(XEK_UNIT_FONT));
  // A radio is not added as a control by itself either; the radio group row above makes one with
  // the group's AddRadio.
  EXPECT_EQ(nullptr, resFace->AddControl(XEK_CONTROL_RADIO));
  auto* listFace = static_cast<IXEKResourceCollectionEditor*>(
      PageResources()->QueryInterface(XEK_IID_IXEKResourceCollectionEditor));
  ASSERT_NE(nullptr, listFace);
  // The count before adding is also the position the new part will have: with one part at index 0,
  // the next one goes to index 1.
  const unsigned parts = PageResources()->GetResourceCount();
  IXEKResource* part = nullptr;
  ASSERT_EQ(0, listFace->AddResource(part));
  ASSERT_NE(nullptr, part);
  // Shows both that the part was put at the end and that the pointer given out is its read
  // interface.
  EXPECT_EQ(part, static_cast<CXPLObject*>(PageResources()->GetResourceByIndex(parts))
                      ->QueryInterface(XEK_IID_IXEKResource));
  IXEKResource* first = nullptr;
  // Inserting at 0 puts the part ahead of all the others, so it is the one found at index 0
  // afterwards. The pointer is filled through the reference argument, and the result code tells
  // whether it was.
  ASSERT_EQ(0, listFace->InsertResource(0, first));
  EXPECT_EQ(first, static_cast<CXPLObject*>(PageResources()->GetResourceByIndex(0))
                       ->QueryInterface(XEK_IID_IXEKResource));
}

}  // namespace
