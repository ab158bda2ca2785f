// A book for the editor interface tests: the reader book with, made through the editors, a
// unit of every kind on a new page, the forms with a control of each kind, actions with an
// operation of each kind, a time line on page 2 with an operation of each kind, a story with
// a section, paragraph, fragment, marker, piece and ruby group, and a template page; each
// complete enough to be written. Its objects are found again, in the book as it is open, by
// what the build gave them, or on a copy of their page by their place there.
#pragma once
#include "engine/editing/XPLEditingStartHook.h"
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLAnimationEditors.h"
#include "engine/editing/CXPLAnnotationEditor.h"
#include "engine/editing/CXPLChoiceEditors.h"
#include "engine/editing/CXPLCompositeUnitEditor.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/CXPLControlEditors.h"
#include "engine/editing/CXPLDocInfoEditor.h"
#include "engine/editing/CXPLDrawParamEditor.h"
#include "engine/editing/CXPLFieldEditors.h"
#include "engine/editing/CXPLFillEditors.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLFormEditors.h"
#include "engine/editing/CXPLFragmentEditors.h"
#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLImageEditor.h"
#include "engine/editing/CXPLMediaEditors.h"
#include "engine/editing/CXPLOutlineEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLPathEditor.h"
#include "engine/editing/CXPLPieceStyleEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/editing/CXPLScriptEditors.h"
#include "engine/editing/CXPLStoryEditors.h"
#include "engine/editing/CXPLStructureRootEditor.h"
#include "engine/editing/CXPLTableEditor.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/editing/CXPLTextEditor.h"
#include "engine/editing/CXPLTimeLineEditor.h"
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/CXPLScript.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/document/CXPLOutlines.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXPLFragment.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/structure/CXPLStructureParser.h"
#include "engine/structure/CXPLStructureRoot.h"
#include "engine/structure/XPLStructureStartHook.h"
#include "tests/engine/editing/graphic_unit_testutil.h"
#include "tests/engine/editing/editor_xml_testutil.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>


#include <functional>
#include <map>
#include <string>
#include <vector>

namespace edit_test {

inline std::wstring Wide(const wchar_t* text) { return text ? text : L"(null)"; }

template <typename T>
T* As(CXPLObject* object) {
  return dynamic_cast<T*>(object);
}

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

/// The field names of a submit or reset operation.
inline std::vector<std::wstring> Fields(const XPLActionFields& fields) {
  std::vector<std::wstring> out;
  for (const std::unique_ptr<wchar_t[]>& field : fields) out.push_back(field.get());
  return out;
}

inline DK_CLOCKTIME Ms(double ms) {
  DK_CLOCKTIME t;
  t.time = ms;
  return t;
}

class EditorBookTest : public PageUnitTest {
 protected:
  static constexpr unsigned kOld = 2;  // a page of the book: its content and time line
  static constexpr long kText = 200;   // the book's units: a text of page 2, a picture,
  static constexpr long kImage = 61;   // a film and a font
  static constexpr long kVideo = 70;
  static constexpr long kFont = 2;
  static constexpr long kBlock = 5002;  // page 2's block and its first reference
  static constexpr long kRef = 10200;

  // A book with a flow structure, outlines and a film; a new page takes the new units.
  void SetUp() override {
    XEKAddStartHook(XPLStructureStartHook());
    PageUnitTest::SetUp();
  }
  std::string Book() const override { return "reader_v12.ktvf"; }

  // ---- Finding the objects, in the book as it is open

  CXPLPage* PageObj(unsigned n) {
    auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(n, false));
    if (page) CXPLPage::BindToDocument(doc_, n, page);
    return page;
  }
  CXPLBaseUnit* Unit(long id) {
    CXPLPage* page = PageObj(pageNumber_);
    return page ? XPLLookUpBaseUnit(page->GetResource(), id, 0) : nullptr;
  }
  CXPLObject* UnitNamed(const char* name) { return Unit(ids_[name]); }
  CXPLLayer* Layer() {
    CXPLPage* page = PageObj(kOld);
    CXPLContent* content = page ? page->GetContent() : nullptr;
    return content && !content->m_pLayers.empty() ? content->m_pLayers[0].get() : nullptr;
  }
  CXPLPageBlock* Block() {
    CXPLLayer* layer = Layer();
    return layer ? layer->GetPageBlockByID(kBlock) : nullptr;
  }
  CXPLGraphicRef* Ref() {
    CXPLPage* page = PageObj(kOld);
    return page ? page->GetGraphicRefByID(kRef) : nullptr;
  }
  CXPLTimeLine* Line() {
    CXPLPage* page = PageObj(kOld);
    return page ? page->GetTimeLine() : nullptr;
  }
  CXPLAnimation* Animation() {
    CXPLTimeLine* line = Line();
    return line ? line->GetAnimationByIndex(0) : nullptr;
  }
  CXPLObject* AnimationOp(unsigned index) {
    CXPLAnimation* animation = Animation();
    return animation ? animation->GetAnimationOpByIndex(index) : nullptr;
  }
  CXPLAction* Action() {
    auto* unit = As<CXPLGraphicUnit>(UnitNamed("actions"));
    CXPLActions* actions = unit ? unit->GetActionsObj() : nullptr;
    return actions ? static_cast<CXPLAction*>(actions->GetActionByIndex(0)) : nullptr;
  }
  CXPLObject* Op(DK_ACTION_TYPE kind) {
    CXPLAction* action = Action();
    if (!action) return nullptr;
    for (unsigned i = 0; i < action->GetActionOpCount(); ++i) {
      auto* op = static_cast<CXPLActionOp*>(action->GetActionOpByIndex(i));
      if (op->GetActionType() == kind) return op;
    }
    return nullptr;
  }
  CXPLForms* Forms() { return dynamic_cast<CXPLForms*>(doc_->GetFormsObject()); }
  CXPLStructureRoot* Root() {
    auto* root = static_cast<CXPLStructureRoot*>(doc_->GetStructureDoc());
    auto* parser = root ? dynamic_cast<CXPLStructureParser*>(root->GetParagraphSource()) : nullptr;
    if (parser) parser->ParseToEnd(nullptr);
    return root;
  }
  // The story the test adds: its one section, paragraph and fragment.
  CXPLStory* Story() {
    CXPLStructureRoot* root = Root();
    return root && root->GetStoryCount() ? static_cast<CXPLStory*>(
                                               root->GetStoryByIndex(root->GetStoryCount() - 1))
                                         : nullptr;
  }
  CXPLSection* Section() {
    CXPLStory* story = Story();
    return story ? static_cast<CXPLSection*>(story->GetSectionByIndex(0)) : nullptr;
  }
  CXPLParagraph* Paragraph() {
    CXPLSection* section = Section();
    return section ? dynamic_cast<CXPLParagraph*>(section->GetChildByIndex(0)) : nullptr;
  }
  CXPLFragment* Fragment() {
    CXPLParagraph* paragraph = Paragraph();
    return paragraph ? static_cast<CXPLFragment*>(paragraph->GetFragmentByIndex(0)) : nullptr;
  }
  CXPLObject* FragmentChild(unsigned index) {
    CXPLFragment* fragment = Fragment();
    return fragment ? dynamic_cast<CXPLObject*>(fragment->GetChildByIndex(index)) : nullptr;
  }
  CXPLTemplatePage* Template() {
    CXPLObject* tpl = nullptr;
    if (doc_->GetTemplatePageCount() == 0) return nullptr;
    return doc_->GetTemplatePageByIndex(0, tpl) == 0 ? As<CXPLTemplatePage>(tpl) : nullptr;
  }

  // ---- Building what the rows edit

  void Build();

  std::map<std::string, long> ids_;  // units made for the rows, by name
  unsigned styles_ = 0;               // piece styles before the rows
};

// Units on a new page, the forms and their controls, a time line and actions, a new story,
// a template page: each made through the editors, complete enough to be written, leaving to

inline void EditorBookTest::Build() {
  CXPLDocumentEditor* docEditor = DocEditor(doc_);
  auto add = [&](const char* name, IXEKBaseUnit* unit) {
    ASSERT_NE(nullptr, unit) << name;
    ids_[name] = unit->GetID();
  };

  // Paths: one plain, one for the base unit id, one carrying the actions.
  for (const char* name : {"path", "base", "actions"}) {
    auto* path =
        As<CXPLPath>(static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_PATH)));
    auto* editor = EditorOf<CXPLPathEditor>(path);
    ASSERT_NE(nullptr, editor);
    ASSERT_EQ(0, editor->AddRect({0, 0, 10, 10}));
    add(name, path);
  }
  auto* composite = resources_->AddGraphicUnit(XEK_UNIT_COMPOSITEGRAPHICUNIT);
  add("composite", composite);
  auto* compositeEditor =
      EditorOf<CXPLCompositeGraphicUnitEditor>(static_cast<CXPLBaseUnit*>(composite));
  compositeEditor->SetHeight(10);
  ASSERT_EQ(0, compositeEditor->InitEmptyCGU());
  // A table of one cell in a 1 x 1 grid.
  auto* table = Adopt(new CXPLTable());
  add("table", table);
  table->m_dWidth = 100;
  table->m_dHeight = 50;
  table->m_nGridV = 1;
  table->m_nGridH = 1;
  auto emptyContent = [](CXPLObject* parent) {
    auto content = std::make_unique<CXPLContent>();
    content->SetParent(parent);
    EXPECT_EQ(0, EditorOf<CXPLContentEditor>(content.get())->InitEmptyContent());
    return content;
  };
  table->m_pContent = emptyContent(table);
  auto row = std::make_unique<CXPLTableRow>();
  row->m_nHeight = 1;
  row->m_nStartGridH = 0;
  auto cell = std::make_unique<CXPLTableCell>();
  cell->m_nColumn = 0;
  cell->m_pContent = emptyContent(cell.get());
  row->m_pCells.push_back(std::move(cell));
  table->m_pRows.push_back(std::move(row));
  auto* pattern = static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_PATTERN));
  add("pattern", pattern);
  auto* patternEditor = EditorOf<CXPLPatternEditor>(pattern);
  patternEditor->SetWidth(20);
  patternEditor->SetHeight(10);
  patternEditor->SetCellWidth(5);
  patternEditor->SetCellHeight(5);
  auto* space = As<CXPLColorSpace>(
      static_cast<CXPLBaseUnit*>(resources_->AddBaseUnit(XEK_UNIT_COLORSPACE)));
  add("space", space);
  space->m_nType = 2;
  space->m_nBitsPerComponent = 8;
  // Shadings in that space: two colours, two ellipses, three corners.
  auto* axial = As<CXPLAxialShd>(
      static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_AXIALSHD)));
  add("axial", axial);
  axial->m_nColorSpace = space->GetID();
  auto* axialEditor = EditorOf<CXPLAxialShdEditor>(axial);
  axialEditor->SetEndPoint({100, 50});
  axialEditor->SetStartColor({255, 10, 20, 30});
  axialEditor->SetEndColor({255, 200, 100, 0});
  auto* radial = As<CXPLRadialShd>(
      static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_RADIALSHD)));
  add("radial", radial);
  radial->m_nColorSpace = space->GetID();
  auto* radialEditor = EditorOf<CXPLRadialShdEditor>(radial);
  for (unsigned i = 0; i < 2; ++i) {
    radial->m_pEllipses.push_back(std::make_unique<__XPL_SHDELLIPSE>());
    ASSERT_EQ(0, radialEditor->SetEllipseXCenter(i, {10, 10}));
    ASSERT_EQ(0, radialEditor->SetEllipseXRadius(i, 2.0 + 5 * i));
    ASSERT_EQ(0, radialEditor->SetEllipseXColor(i, {255, 0, 0, 255}));
  }
  auto* triangle =
      As<CXPLTriShd>(static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_TRISHD)));
  add("triangle", triangle);
  triangle->m_nColorSpace = space->GetID();
  auto* triEditor = EditorOf<CXPLTriShdEditor>(triangle);
  for (unsigned i = 0; i < 3; ++i) {
    triangle->m_pPoints.push_back(std::make_unique<__XPL_SHDPOINT>());
    ASSERT_EQ(0, triEditor->SetPointXPos(i, {10.0 * i, 10.0 * (i % 2)}));
    ASSERT_EQ(0, triEditor->SetPointXColor(i, {255, 0, 255, 0}));
  }
  add("param", resources_->AddBaseUnit(XEK_UNIT_DRAWPARAM));
  auto* script = resources_->AddBaseUnit(XEK_UNIT_SCRIPT);
  add("script", script);
  auto* audio = static_cast<CXPLBaseUnit*>(resources_->AddGraphicUnit(XEK_UNIT_AUDIO));
  add("audio", audio);
  const std::string sound = work_ / "sound.mp3";
  edit_test::Shell("printf 'ID3sound' > '" + sound + "'");
  ASSERT_EQ(0, EditorOf<CXPLAudioEditor>(audio)->SetFile(ktvf_test::W(sound).c_str()));

  // The forms, a form and one control of each kind bound to it.
  CXPLForms* forms = docEditor->CreateForms();
  auto* formsEditor = EditorOf<CXPLFormsEditor>(forms);
  ASSERT_NE(nullptr, formsEditor);
  IXEKForm* form = formsEditor->CreateFormByName(L"F");
  ASSERT_NE(nullptr, form);
  ASSERT_NE(nullptr, formsEditor->CreateFormByName(L"G"));
  auto* style = formsEditor->CreateControlStyleByName(L"S");
  ASSERT_NE(nullptr, style);
  EditorOf<CXPLControlStyleEditor>(style)->InitControlStyle();
  const struct {
    const char* name;
    XEK_CONTROL_TYPE kind;
  } controls[] = {{"button", XEK_CONTROL_BUTTON},     {"image field", XEK_CONTROL_IMAGEFIELD},
                  {"check box", XEK_CONTROL_CHECKBOX}, {"radio group", XEK_CONTROL_RADIOGROUP},
                  {"text field", XEK_CONTROL_TEXTFIELD},
                  {"rich text field", XEK_CONTROL_RICHTEXTFIELD},
                  {"drop-down list", XEK_CONTROL_DROPDOWNLIST}, {"list box", XEK_CONTROL_LISTBOX},
                  {"control", XEK_CONTROL_TEXTFIELD}};
  auto makeControl = [&](XEK_CONTROL_TYPE kind) -> CXPLControl* {
    if (kind == XEK_CONTROL_RICHTEXTFIELD)
      return Adopt<CXPLControl>(new CXPLRichTextField());
    return As<CXPLControl>(static_cast<CXPLBaseUnit*>(resources_->AddControl(kind)));
  };
  for (const auto& c : controls) {
    CXPLControl* control = makeControl(c.kind);
    auto* editor = EditorOf<CXPLControlEditor>(control);
    ASSERT_NE(nullptr, editor) << c.name;
    add(c.name, control);
    editor->SetBinding(form, L"/a/b");
    editor->SetWidth(100);
    editor->SetHeight(20);
    if (c.kind == XEK_CONTROL_RADIOGROUP) {
      CXPLRadio* radio = EditorOf<CXPLRadioGroupEditor>(control)->AddRadio();
      auto* radioEditor = EditorOf<CXPLRadioEditor>(radio);
      ASSERT_NE(nullptr, radioEditor);
      radioEditor->SetWidth(10);
      radioEditor->SetHeight(10);
      radioEditor->SetValue(L"on");
    }
    unsigned index = 0;
    if (c.kind == XEK_CONTROL_LISTBOX) {
      ASSERT_EQ(0, EditorOf<CXPLListBoxEditor>(control)->AddItem(index, L"one", L"1"));
    }
    if (c.kind == XEK_CONTROL_DROPDOWNLIST) {
      ASSERT_EQ(0, EditorOf<CXPLDropdownListEditor>(control)->AddItem(index, L"one", L"1"));
    }
  }
  auto* field = As<CXPLControl>(UnitNamed("button"));
  ASSERT_NE(nullptr, EditorOf<CXPLControlEditor>(field)->CreateBorder());

  // A go-to, remote go-to, launch, URI, sound, film, submit, reset and script operation on one
  // action of a path, each with what it needs to be written.
  auto* carrier = EditorOf<CXPLPathEditor>(UnitNamed("actions"));
  auto* actionsEditor = EditorOf<CXPLActionsEditor>(carrier->CreateActions());
  ASSERT_NE(nullptr, actionsEditor);
  auto* action = EditorOf<CXPLActionEditor>(As<CXPLObject>(
      static_cast<CXPLAction*>(actionsEditor->AddAction())));
  ASSERT_NE(nullptr, action);
  action->SetEvent(1);
  auto* area = static_cast<CXPLRegionArea*>(action->AddRegionArea());
  ASSERT_EQ(0, EditorOf<CXPLRegionAreaEditor>(area)->SetStartPos({0, 0}));
  ASSERT_EQ(0, EditorOf<CXPLRegionAreaEditor>(area)->LineTo({5, 5}));
  auto op = [](auto* read) { return dynamic_cast<CXPLObject*>(read); };
  EditorOf<CXPLGotoActionOpEditor>(op(action->AddGotoAction()))->SetDestPageNum(1);
  auto* remote = EditorOf<CXPLGotoRActionOpEditor>(op(action->AddGotoRAction()));
  remote->SetFile(L"other.ktvf");
  remote->SetDestType(2);
  EditorOf<CXPLLaunchActionOpEditor>(op(action->AddLaunchAction()))->SetFile(L"file://run.sh");
  EditorOf<CXPLURIActionOpEditor>(op(action->AddURIAction()))->SetURI(L"https://example.org/");
  EditorOf<CXPLSoundActionOpEditor>(op(action->AddSoundAction()))
      ->SetSound(static_cast<CXPLAudio*>(audio));
  EditorOf<CXPLMovieActionOpEditor>(op(action->AddMovieAction()))
      ->SetMovie(static_cast<CXPLVideo*>(Unit(kVideo)));
  EditorOf<CXPLSubmitActionOpEditor>(op(action->AddSubmitAction()))->SetURI(L"https://x.org/");
  action->AddResetAction();
  EditorOf<CXPLRunScriptActionOpEditor>(op(action->AddRunScriptAction()))
      ->SetScript(static_cast<CXPLScript*>(static_cast<CXPLBaseUnit*>(script)));
  CXPLAnnotation* note = EditorOf<CXPLPathEditor>(UnitNamed("path"))->CreateAnnotation();
  ASSERT_NE(nullptr, note);
  EditorOf<CXPLAnnotationEditor>(note)->SetType(2);
  EditorOf<CXPLAnnotationEditor>(note)->SetCreator(L"Ann");

  // Page 2's time line: one animation of its first reference with an operation of each kind.
  CXPLPage* old = PageObj(kOld);
  ASSERT_NE(nullptr, old);
  auto* line = EditorOf<CXPLTimeLineEditor>(EditorOf<CXPLPageEditor>(old)->CreateTimeLine());
  ASSERT_NE(nullptr, line);
  auto* animation = EditorOf<CXPLAnimationEditor>(line->AddAnimation());
  ASSERT_NE(nullptr, animation);
  const long target = kRef;
  ASSERT_EQ(0, animation->SetRefIDList(&target, 1));
  auto* simple = EditorOf<CXPLSimpleAnimationOpEditor>(animation->AddSimpleAnimation());
  simple->SetTo(L"0.5");
  auto* set = EditorOf<CXPLSetAnimationOpEditor>(animation->AddSetAnimation());
  set->SetTo(L"true");
  set->SetAttrName(40);
  auto* motion = EditorOf<CXPLMotionAnimationOpEditor>(animation->AddMotionAnimation());
  motion->SetPath(L"M 0 0 L 10 10");
  auto* colour = EditorOf<CXPLColorAnimationOpEditor>(animation->AddColorAnimation());
  colour->SetTo(L"#FF0000");

  // A story of the flow structure with one section, paragraph and fragment, and in the
  // fragment a marker, a piece with a reference list and a ruby group.
  CXPLStructureRoot* root = Root();
  ASSERT_NE(nullptr, root);
  auto* rootEditor = EditorOf<CXPLStructureRootEditor>(root);
  IXEKStory* story = nullptr;
  ASSERT_EQ(0, rootEditor->AddStory(root->GetStoryCount(), story));
  IXEKSection* section = nullptr;
  ASSERT_EQ(0, EditorOf<CXPLStoryEditor>(Story())->AddSection(0, section));
  IXEKParagraph* paragraph = nullptr;
  ASSERT_EQ(0, EditorOf<CXPLSectionEditor>(Section())->AddParagraph(0, paragraph));
  IXEKFragment* fragment = nullptr;
  ASSERT_EQ(0, EditorOf<CXPLParagraphEditor>(Paragraph())->AddFragment(0, fragment));
  auto* fragmentEditor = EditorOf<CXPLFragmentEditor>(Fragment());
  ASSERT_NE(nullptr, fragmentEditor);
  fragmentEditor->SetPageID(doc_->GetPageIDByNum(kOld));
  IXEKMarker* marker = nullptr;
  ASSERT_EQ(0, fragmentEditor->AddMarker(0, marker));
  IXEKPiece* piece = nullptr;
  ASSERT_EQ(0, fragmentEditor->AddPiece(1, piece));
  ASSERT_NE(nullptr, EditorOf<CXPLPieceEditor>(FragmentChild(1))->CreateReferenceObjList());
  IXEKRubyGroup* group = nullptr;
  ASSERT_EQ(0, fragmentEditor->AddRubyGroup(2, group));
  IXEKReferenceObjList* guide = nullptr;
  IXEKReferenceObjList* base = nullptr;
  ASSERT_EQ(0, EditorOf<CXPLRubyGroupEditor>(FragmentChild(2))->AddRuby(guide, base));
  long ref = kRef;
  __XEK_PIECEREFERENCEOBJ entry;
  entry.refIDs = &ref;
  entry.refIDCount = 1;
  for (IXEKReferenceObjList* list : {guide, base})
    ASSERT_EQ(0, static_cast<IXEKReferenceObjListEditor*>(
                     list->QueryInterface(XEK_IID_IXEKReferenceObjListEditor))
                     ->AddReferenceObj(entry));

  CXPLObject* tpl = nullptr;
  ASSERT_EQ(0, docEditor->AddTemplatePage(tpl));
}

}  // namespace edit_test
