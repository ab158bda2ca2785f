// Every editor id, asked of its object in a book once editing has started, gives the public
// interface of the object's one editor: a caller casts the answer to that interface, calls one
// setter through it, saves, and finds the value in the reopened book.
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

namespace {

std::wstring Wide(const wchar_t* text) { return text ? text : L"(null)"; }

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

/// One editor id: the object asked for it (in the book before the save and in the reopened
/// one after), the interface it must answer, one setter called through that interface and
/// the value read back.
struct Row {
  const char* name;
  XEK_IID id;
  std::function<CXPLObject*()> object;
  std::function<void*(CXPLEditorObject*)> face;  // the interface of the editor, by class
  std::function<void(void*)> set;
  std::function<void(CXPLObject*)> check;
  bool askEditor = false;  // an id the object itself does not answer, only its editor
};

template <typename I>
Row R(const char* name, XEK_IID id, std::function<CXPLObject*()> object,
      std::function<void(I*)> set, std::function<void(CXPLObject*)> check,
      bool askEditor = false) {
  return Row{name,
             id,
             std::move(object),
             [](CXPLEditorObject* editor) -> void* { return dynamic_cast<I*>(editor); },
             [set](void* answer) { set(static_cast<I*>(answer)); },
             std::move(check),
             askEditor};
}

/// The field names of a submit or reset operation.
std::vector<std::wstring> Fields(const XPLActionFields& fields) {
  std::vector<std::wstring> out;
  for (const std::unique_ptr<wchar_t[]>& field : fields) out.push_back(field.get());
  return out;
}

DK_CLOCKTIME Ms(double ms) {
  DK_CLOCKTIME t;
  t.time = ms;
  return t;
}

class EditorInterfacesTest : public edit_test::PageUnitTest {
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
  std::vector<Row> Rows();

  std::map<std::string, long> ids_;  // units made for the rows, by name
  unsigned styles_ = 0;               // piece styles before the rows
};

// Units on a new page, the forms and their controls, a time line and actions, a new story,
// a template page: each made through the editors, complete enough to be written, leaving to
// its row the one value the row sets.
void EditorInterfacesTest::Build() {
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

std::vector<Row> EditorInterfacesTest::Rows() {
  using O = std::function<CXPLObject*()>;
  auto unit = [this](const char* name) -> O { return [this, name] { return UnitNamed(name); }; };
  auto op = [this](DK_ACTION_TYPE kind) -> O { return [this, kind] { return Op(kind); }; };
  auto anim = [this](unsigned i) -> O { return [this, i] { return AnimationOp(i); }; };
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
            auto* entries = static_cast<IXEKOutlineElemEditor*>(
                e->QueryInterface(XEK_IID_IXEKOutlineElemEditor));
            ASSERT_NE(nullptr, entries);
            EXPECT_EQ(0, entries->MoveChild(0, 2));
          },
          [](CXPLObject* o) {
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
            ASSERT_NE(nullptr, block->m_pAnchorName);
            EXPECT_EQ(L"start", Wide(block->m_pAnchorName->GetBuffer()));
          }),
      R<IXEKGraphicRefEditor>(
          "graphic reference", XEK_IID_IXEKGraphicRefEditor, [this] { return Ref(); },
          [](IXEKGraphicRefEditor* e) { EXPECT_EQ(0, e->SetAnchorName(L"line")); },
          [](CXPLObject* o) {
            auto* ref = As<CXPLGraphicRef>(o);
            ASSERT_NE(nullptr, ref->m_pAnchorName);
            EXPECT_EQ(L"line", Wide(ref->m_pAnchorName->GetBuffer()));
          }),
      R<IXEKClipEditor>(
          "clip", XEK_IID_IXEKClipEditor,
          [this]() -> CXPLObject* {
            CXPLGraphicRef* ref = Ref();
            if (ref && ref->m_pClips.empty()) EditorOf<CXPLGraphicRefEditor>(ref)->AddClip();
            return ref && !ref->m_pClips.empty() ? ref->m_pClips[0].get() : nullptr;
          },
          [this](IXEKClipEditor* e) {
            __DK_MATRIX m;
            EXPECT_EQ(0, e->AddPathArea(Unit(ids_["path"]), m, nullptr));
          },
          [](CXPLObject* o) { EXPECT_EQ(1u, As<CXPLClip>(o)->m_pAreas.size()); }),

      // Units of the new page and of the book.
      R<IXEKBaseUnitEditor>(
          "base unit", XEK_IID_IXEKBaseUnitEditor, unit("base"),
          [](IXEKBaseUnitEditor* e) {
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
            auto* radial =
                static_cast<IXEKRadialShdEditor*>(e->QueryInterface(XEK_IID_IXEKRadialShdEditor));
            ASSERT_NE(nullptr, radial);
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
            __DK_POS pos;
            ASSERT_EQ(0, As<CXPLTriShd>(o)->GetPointXPos(1, pos));
            EXPECT_EQ(7, pos.y);
          }),
      R<IXEKColorSpaceEditor>(
          // The colour space answers no interface id itself (its editor does).
          "colour space", XEK_IID_IXEKColorSpaceEditor,
          unit("space"),
          [](IXEKColorSpaceEditor* e) {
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
            auto* path = As<CXPLGraphicUnit>(UnitNamed("path"));
            return path ? path->GetAnnotationObj() : nullptr;
          },
          [](IXEKAnnotationEditor* e) { e->SetRemark(L"see"); },
          [](CXPLObject* o) { EXPECT_EQ(L"see", Wide(As<CXPLAnnotation>(o)->GetRemark())); }),

      // Actions and their operations.
      R<IXEKActionsEditor>(
          "action list", XEK_IID_IXEKActionsEditor,
          [this]() -> CXPLObject* {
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
            CXPLAction* action = Action();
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
            e->SetType(2);
            e->AddField(L"name");
            e->AddField(L"mail");
          },
          [](CXPLObject* o) {
            auto* submit = As<CXPLSubmitActionOp>(o);
            EXPECT_EQ(2, submit->m_nType);
            EXPECT_EQ(L"https://x.org/", Wide(submit->m_strURI.GetBufferOrNull()));
            EXPECT_EQ((std::vector<std::wstring>{L"name", L"mail"}), Fields(submit->m_pFields));
          }),
      R<IXEKResetActionOpEditor>(
          "reset", XEK_IID_IXEKResetActionOpEditor, op(XPL_ACTION_RESET),
          [](IXEKResetActionOpEditor* e) { e->AddField(L"age"); },
          [](CXPLObject* o) {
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
            auto* added = EditorOf<CXPLAnimationEditor>(e->AddAnimation());
            ASSERT_NE(nullptr, added);
            const long target = kRef;
            added->SetRefIDList(&target, 1);
            added->SetTrigger(1);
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
            const std::string data = "<a><b>x</b></a>";
            EXPECT_EQ(0, e->SetFormData(reinterpret_cast<const unsigned char*>(data.data()),
                                        static_cast<long>(data.size())));
          },
          [this](CXPLObject*) {
            const wchar_t* value = nullptr;
            ASSERT_EQ(0, Forms()->GetBindingValue(L"F:/a/b", value));
            EXPECT_EQ(L"x", Wide(value));
          }),
      R<IXEKControlStyleEditor>(
          "control style", XEK_IID_IXEKControlStyleEditor,
          [this]() -> CXPLObject* {
            return Forms() ? Forms()->GetControlStyleByIndex(0) : nullptr;
          },
          [](IXEKControlStyleEditor* e) { e->SetName(L"T"); },
          [](CXPLObject* o) { EXPECT_EQ(L"T", Wide(As<CXPLControlStyle>(o)->GetName())); }),
      R<IXEKFormBorderEditor>(
          "form border", XEK_IID_IXEKFormBorderEditor,
          [this]() -> CXPLObject* {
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
            CXPLPage* page = PageObj(pageNumber_);
            return page ? As<CXPLResourceCollection>(page->GetResource()) : nullptr;
          },
          [](IXEKResourceCollectionEditor* e) {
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
            CXPLPage* page = PageObj(pageNumber_);
            auto* list = page ? As<CXPLResourceCollection>(page->GetResource()) : nullptr;
            return list ? list->GetResourceByIndex(0) : nullptr;
          },
          [this](IXEKResourceEditor* e) {
            auto* font = static_cast<CXPLBaseUnit*>(e->AddBaseUnit(XEK_UNIT_FONT));
            ASSERT_NE(nullptr, font);
            ids_["added font"] = font->GetID();
            EditorOf<CXPLFontUnitEditor>(font)->SetFontName(L"DejaVu Sans");
          },
          [this](CXPLObject*) { EXPECT_NE(nullptr, UnitNamed("added font")); }),

      // The flow structure.
      R<IXEKStructureRootEditor>(
          "structure root", XEK_IID_IXEKStructureRootEditor, [this] { return Root(); },
          [](IXEKStructureRootEditor* e) {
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
            IXEKPieceStyle* style = nullptr;
            EXPECT_EQ(0, e->AddPieceStyle(style));
          },
          [this](CXPLObject* o) {
            EXPECT_EQ(styles_ + 1, As<CXPLStyleTable>(o)->GetStyleCount());
          }),
      R<IXEKPieceStyleEditor>(
          "piece style", XEK_IID_IXEKPieceStyleEditor,
          [this]() -> CXPLObject* {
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
            auto* piece = As<CXPLPiece>(FragmentChild(1));
            return piece ? dynamic_cast<CXPLObject*>(piece->GetReferenceObjList()) : nullptr;
          },
          [](IXEKReferenceObjListEditor* e) {
            long id = kRef;
            __XEK_PIECEREFERENCEOBJ entry;
            entry.refIDs = &id;
            entry.refIDCount = 1;
            EXPECT_EQ(0, e->AddReferenceObj(entry));
          },
          [](CXPLObject* o) {
            EXPECT_EQ(1u, As<CXPLReferenceObjList>(o)->GetReferenceObjCount());
          }),
      R<IXEKRubyGroupEditor>(
          "ruby group", XEK_IID_IXEKRubyGroupEditor, child(2),
          [](IXEKRubyGroupEditor* e) { EXPECT_EQ(0, e->SetAlign(1)); },
          [](CXPLObject* o) { EXPECT_EQ(1, As<CXPLRubyGroup>(o)->GetAlign()); }),
  };
}

TEST_F(EditorInterfacesTest, EveryEditorIdAnswersItsInterfaceAndItsSettersAreSaved) {
  Build();
  ASSERT_FALSE(HasFatalFailure());
  styles_ = Root()->GetStyleTableObj()->GetStyleCount();
  const std::vector<Row> rows = Rows();
  std::set<int> covered;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    covered.insert(row.id);
    CXPLObject* object = row.object();
    ASSERT_NE(nullptr, object);
    CXPLEditorObject* editor = object->GetEditorObj();
    void* answer = row.askEditor ? editor->QueryInterface(row.id) : object->QueryInterface(row.id);
    ASSERT_NE(nullptr, answer);
    ASSERT_EQ(row.face(editor), answer) << "the interface of the object's one editor";
    row.set(answer);
  }
  for (int id = kXEKFirstEditorIID; id <= kXEKLastEditorIID; ++id)
    EXPECT_EQ(1u, covered.count(id)) << id;

  doc_->ReleasePage(kOld, false);
  doc_->ReleasePage(pageNumber_, false);
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLObject* object = row.object();
    ASSERT_NE(nullptr, object);
    row.check(object);
  }
}

// The document and resource editors take and give the interfaces of what they make and
// move: asked for through their own interfaces, each answer is the object's interface part
// for its read id, and each interface taken in finds its object.
TEST_F(EditorInterfacesTest, DocumentAndResourceEditorsTakeAndGiveInterfaces) {
  auto* docFace =
      static_cast<IXEKDocumentEditor*>(doc_->QueryInterface(XEK_IID_IXEKDocumentEditor));
  ASSERT_NE(nullptr, docFace);
  // The optional parts, each its read interface.
  IXEKOutlines* outlines = docFace->CreateOutlines();
  ASSERT_NE(nullptr, outlines);
  EXPECT_EQ(outlines, doc_->GetOutlines()->QueryInterface(XEK_IID_IXEKOutlines));
  IXEKActions* actions = docFace->CreateActions();
  ASSERT_NE(nullptr, actions);
  EXPECT_EQ(actions, static_cast<CXPLObject*>(actions->QueryInterface(XEK_IID_OBJECT))
                         ->QueryInterface(XEK_IID_IXEKActions));
  IXEKForms* forms = docFace->CreateForms();
  ASSERT_NE(nullptr, forms);
  EXPECT_EQ(forms, doc_->GetFormsObject()->QueryInterface(XEK_IID_IXEKForms));
  IXEKStructureDoc* structure = docFace->CreateStructureDoc();
  ASSERT_NE(nullptr, structure);
  EXPECT_EQ(structure, doc_->GetStructureDoc());
  EXPECT_EQ(structure, docFace->CreateStructureDoc()) << "the one there";
  EXPECT_EQ(0, docFace->RemoveStructureDoc());
  EXPECT_EQ(nullptr, doc_->GetStructureDoc());
  EXPECT_EQ(0, docFace->RemoveStructureDoc()) << "none left";
  IXEKStructureDoc* fresh = docFace->CreateStructureDoc();
  ASSERT_NE(nullptr, fresh);
  EXPECT_TRUE(fresh->IsEmpty());
  // Signing is refused before anything changes without its parameters.
  bool saved = true;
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
  EXPECT_EQ(ref, moved);
  EXPECT_EQ(nullptr, from->GetGraphicRefByID(kRef));
  ASSERT_NE(nullptr, to->GetGraphicRefByID(kRef));
  EXPECT_EQ(nullptr, docFace->MoveGraphicRef(kOld, ref, pageNumber_)) << "not on page 2 now";
  // The clone takes the reference's place and the reference itself is destroyed.
  const long unit = moved->GetRefID();
  IXEKGraphicRef* clone = docFace->CloneGraphicRef(pageNumber_, moved, kOld);
  ASSERT_NE(nullptr, clone);
  const long cloneID = CXPLGraphicRef::FromInterface(clone)->GetID();
  EXPECT_NE(kRef, cloneID);
  EXPECT_EQ(clone, static_cast<IXEKGraphicRef*>(from->GetGraphicRefByID(cloneID)));
  EXPECT_EQ(unit, clone->GetRefID()) << "the same unit";
  EXPECT_EQ(nullptr, to->GetGraphicRefByID(kRef));

  // Units as the interfaces of their kinds, and a new part as its IXEKResource.
  auto* resFace = static_cast<IXEKResourceEditor*>(
      PageResources()->QueryInterface(XEK_IID_IXEKResourceEditor));
  ASSERT_NE(nullptr, resFace);
  // Each answer with the object behind it, asked through the answer itself.
  struct Made {
    void* face = nullptr;
    CXPLObject* object = nullptr;
  };
  auto made = [](auto* face) {
    Made out;
    out.face = face;
    if (face) out.object = static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT));
    return out;
  };
  struct Row {
    const char* name;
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
    const Made unit = row.make();
    ASSERT_NE(nullptr, unit.face);
    ASSERT_NE(nullptr, unit.object);
    EXPECT_EQ(unit.face, unit.object->QueryInterface(row.read));
  }
  EXPECT_EQ(nullptr, resFace->AddGraphicUnit(XEK_UNIT_FONT));
  EXPECT_EQ(nullptr, resFace->AddControl(XEK_CONTROL_RADIO));
  auto* listFace = static_cast<IXEKResourceCollectionEditor*>(
      PageResources()->QueryInterface(XEK_IID_IXEKResourceCollectionEditor));
  ASSERT_NE(nullptr, listFace);
  const unsigned parts = PageResources()->GetResourceCount();
  IXEKResource* part = nullptr;
  ASSERT_EQ(0, listFace->AddResource(part));
  ASSERT_NE(nullptr, part);
  EXPECT_EQ(part, static_cast<CXPLObject*>(PageResources()->GetResourceByIndex(parts))
                      ->QueryInterface(XEK_IID_IXEKResource));
  IXEKResource* first = nullptr;
  ASSERT_EQ(0, listFace->InsertResource(0, first));
  EXPECT_EQ(first, static_cast<CXPLObject*>(PageResources()->GetResourceByIndex(0))
                       ->QueryInterface(XEK_IID_IXEKResource));
}

}  // namespace
