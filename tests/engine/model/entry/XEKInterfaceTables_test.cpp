// The document's public interfaces on a book the test builds through the editors and saves:
// IXEKDoc, IXEKResource, IXEKResourceCollection, IXEKOutlines and IXEKOutlineElem. Each table
// asks the object every interface id, then calls every operation through the interface and
// compares the answer with what the reopened document holds.
#include "engine/editing/CXPLActionEditors.h"
#include "engine/editing/CXPLFontEditors.h"
#include "engine/editing/CXPLOutlineEditors.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPageSections.h"
#include "tests/engine/editing/editing_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// SetUp stores the extension part under this id and the extension row looks it up by the same one.
const wchar_t kPartID[] = L"5C0FFEE05C0FFEE05C0FFEE05C0FFEE0";

// Null gives an empty string, and a character from 0x80 up becomes '?'. Null and empty text
// therefore look alike in a comparison; rows that care about the difference check the pointer as
// well.
std::string Narrow(const wchar_t* text) {
  std::string out;
  for (; text && *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

/// The ids an object answers, asked one by one.
std::set<int> Answered(CXPLObject* object) {
  // The range runs to XEK_IID_COUNT, so the callers' comparisons also catch ids that were not
  // expected.
  std::set<int> ids;
  for (int id = 0; id < XEK_IID_COUNT; ++id)
    if (object->QueryInterface(static_cast<XEK_IID>(id))) ids.insert(id);
  return ids;
}

// Null comes back for a null object, for an object without an editor and for an editor of another
// class, so one check at the caller covers the three cases.
template <typename E>
E* EditorOf(CXPLObject* object) {
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}
/// The editor of an outline entry the editors handed out as its interface.
template <typename E>
E* EditorOf(IXEKOutlineElem* entry) {
  // The cast goes down to the class and then up to its CXPLObject base, letting the compiler
  // adjust the address at each step. It holds only while the entry really is a CXPLOutlineElem,
  // which static_cast does not check.
  return EditorOf<E>(static_cast<CXPLObject*>(static_cast<CXPLOutlineElem*>(entry)));
}

/// A book with two pages, page boxes, a template page, reading modes, page sections, an
/// extension part, an outline with a collapsed entry holding a go-to, a document action,
/// public resources (a system font, a draw parameter) and page 1's own resource part (a draw
/// parameter), made through the editors, saved and reopened.
class InterfaceTables : public edit_test::EditingTest {
 protected:
  // Builds the book through the editors, saves it and opens it again, so the tests read what went
  // through the file and not what the editors left in memory. A fatal failure in here keeps gtest
  // from running the test body.
  void SetUp() override {
    XEKAddStartHook(XPLFontStartHook());
    EditingTest::SetUp();
    // The tests need this font file at this path. The same face name is given to the font unit
    // below and to the default face in the Document test.
    ASSERT_EQ(0, XEK_RegisterFontFaceName(L"DejaVu Sans",
                                          L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    CXPLKTVFFile* file = NewFile();
    IXEKDoc* made = nullptr;
    ASSERT_EQ(0, FileEditor(file)->InsertDoc(0, made));
    auto* doc = static_cast<CXPLDocument*>(made);
    CXPLDocumentEditor* editor = DocEditor(doc);
    ASSERT_NE(nullptr, editor);
    // Only box types 0 and 1 are set. Type 2 is left unset on purpose of the page box row, which
    // expects the physical box in its place.
    ASSERT_EQ(0, editor->SetPageBox(0, physical_));
    ASSERT_EQ(0, editor->SetPageBox(1, application_));
    // Page numbers start at 1, so the loop inserts page 1 and then page 2.
    for (unsigned n = 1; n <= 2; ++n) {
      IXEKPage* page = nullptr;
      ASSERT_EQ(0, editor->InsertPage(n, nullptr, page));
    }
    IXEKTemplatePage* tpl = nullptr;
    ASSERT_EQ(0, editor->AddTemplatePage(tpl));
    ASSERT_EQ(0, editor->SetDefaultReadingMode(1));
    // The order of adding is the order of the indexes the tests read back, for the modes as for
    // the sections.
    for (const XEK_READINGMODE& mode : modes_) ASSERT_EQ(0, editor->AddReadingMode(mode));
    for (const __XPL_PAGESECTION& section : Sections()) ASSERT_EQ(0, editor->AddPageSection(section));
    __DK_EXTENSION_PART part;
    part.partID = kPartID;
    part.name = L"Notes";
    part.version = L"2";
    // The part points into extension_ and does not own the bytes. The string is a member and
    // outlives the call, and it is not const because the field is a pointer to writable bytes.
    part.data.data = reinterpret_cast<unsigned char*>(&extension_[0]);
    part.data.length = static_cast<int32_t>(extension_.size());
    ASSERT_EQ(0, editor->SetExtensionPartByID(part));

    // The outline: "Chapter 1" holding "Section 1.1", and "Chapter 2", collapsed, with a go-to.
    auto* outlines = EditorOf<CXPLOutlinesEditor>(static_cast<CXPLObject*>(editor->CreateOutlines()));
    ASSERT_NE(nullptr, outlines);
    IXEKOutlineElem* first = nullptr;
    IXEKOutlineElem* inner = nullptr;
    IXEKOutlineElem* second = nullptr;
    // The order of the AddChild calls fixes the paths in the Outlines test: "Chapter 1" is child 0
    // of the root, "Chapter 2" child 1, and "Section 1.1" child 0 of child 0.
    ASSERT_EQ(0, outlines->AddChild(first));
    EditorOf<CXPLOutlineElemEditor>(first)->SetTitle(L"Chapter 1");
    ASSERT_EQ(0, EditorOf<CXPLOutlineElemEditor>(first)->AddChild(inner));
    EditorOf<CXPLOutlineElemEditor>(inner)->SetTitle(L"Section 1.1");
    ASSERT_EQ(0, outlines->AddChild(second));
    auto* secondEditor = EditorOf<CXPLOutlineElemEditor>(second);
    secondEditor->SetTitle(L"Chapter 2");
    secondEditor->SetExpanded(false);
    // One go-to for the outline entry and one for the document, which is why the tests expect an
    // action count of 1 on both.
    AddGoto(secondEditor->CreateActions(), 2);
    AddGoto(editor->CreateActions(), 1);

    // Public resources, and page 1's own part searched before them.
    auto* pub = EditorOf<CXPLResourceCollectionFullEditor>(doc->GetResourceCollection());
    ASSERT_NE(nullptr, pub);
    auto* font = dynamic_cast<CXPLFont*>(pub->AddBaseUnit(XEK_UNIT_FONT));
    ASSERT_NE(nullptr, font);
    ASSERT_EQ(0, EditorOf<CXPLFontUnitEditor>(font)->SetFontName(L"DejaVu Sans"));
    // Ids are kept instead of pointers: the units made here belong to the document being built,
    // and the tests have to find their counterparts in the reopened one.
    fontID_ = font->GetID();
    IXEKBaseUnit* dp = pub->AddBaseUnit(XEK_UNIT_DRAWPARAM);
    ASSERT_NE(nullptr, dp);
    publicParamID_ = dp->GetID();
    // GetPage is paired with the ReleasePage below, after the page's own resources have been made
    // and the id of the draw parameter noted.
    auto* page1 = dynamic_cast<CXPLPage*>(doc->GetPage(1u));
    ASSERT_NE(nullptr, page1);
    auto* own = EditorOf<CXPLResourceCollectionFullEditor>(
        EditorOf<CXPLPageEditor>(page1)->CreatResourceCollection());
    // This is the page's own list, apart from the public one. The Resources test relies on the
    // font being absent here and on this draw parameter being absent from the public list.
    ASSERT_NE(nullptr, own);
    IXEKBaseUnit* pageParam = own->AddBaseUnit(XEK_UNIT_DRAWPARAM);
    ASSERT_NE(nullptr, pageParam);
    pageParamID_ = pageParam->GetID();
    doc->ReleasePage(page1);

    path_ = work_ / "built.ktvf";
    // Saving comes after the last edit, since anything changed later would not be in the file that
    // Reopen reads.
    ASSERT_EQ(0, FileEditor(file)->SaveAs(ktvf_test::W(path_).c_str(), 0x102, 16));
    ASSERT_NE(nullptr, Reopen());
  }

  // SetUp writes these sections and the page section row compares against a fresh copy, so a
  // change here reaches both. The first has a prefix and no suffix, the second a suffix and no
  // prefix, which covers set and unset text for both fields.
  static std::vector<__XPL_PAGESECTION> Sections() {
    std::vector<__XPL_PAGESECTION> out(2);
    out[0].m_strTitle = L"Front";
    out[0].m_nFirstSeq = out[0].m_nLastSeq = 1;
    out[0].m_nNumberStyle = 5;  // upper-case Roman
    out[0].m_strPrefix = L"p-";
    out[1].m_strTitle = L"Body";
    out[1].m_nFirstSeq = out[1].m_nLastSeq = 2;
    // The second section starts at page 2 but is numbered from 3, so an answer that mixed up the
    // page's sequence and its number would show.
    out[1].m_nFirstNumber = 3;
    out[1].m_strSuffix = L".";
    return out;
  }

  // Works down through the editors: the list's editor adds an action, the action's editor adds the
  // go-to, and the go-to's editor sets the target. A failed ASSERT leaves only this helper; SetUp
  // goes on, but the test body is then not run.
  static void AddGoto(CXPLActions* actions, unsigned page) {
    auto* list = EditorOf<CXPLActionsEditor>(actions);
    ASSERT_NE(nullptr, list);
    auto* action = static_cast<CXPLAction*>(list->AddAction());
    ASSERT_NE(nullptr, action);
    auto* editor = EditorOf<CXPLActionEditor>(action);
    editor->SetEvent(1);
    auto* go = static_cast<CXPLGotoActionOp*>(editor->AddGotoAction());
    auto* goEditor = EditorOf<CXPLGotoActionOpEditor>(go);
    ASSERT_NE(nullptr, goEditor);
    goEditor->SetDestType(1);
    goEditor->SetDestPageNum(page);
  }

  // QueryInterface returns an untyped pointer, so the cast must name exactly the interface that
  // was asked for.
  IXEKDoc* Doc() { return static_cast<IXEKDoc*>(doc_->QueryInterface(XEK_IID_IXEKDoc)); }

  // The two boxes differ in all four coordinates, so neither can pass for the other.
  const __DK_BOX physical_ = {0, 0, 2100, 2970};
  const __DK_BOX application_ = {10, 10, 2090, 2960};
  // The two modes differ in both fields, and reading them back in the wrong order fails.
  const std::vector<XEK_READINGMODE> modes_ = {{0, 1}, {2, 0}};
  std::string extension_ = "extension bytes";
  long fontID_ = 0, publicParamID_ = 0, pageParamID_ = 0;
};

// Compares exactly, coordinate by coordinate, so a failure names the one that is off.
void ExpectBox(const __DK_BOX& want, const __DK_BOX& got) {
  EXPECT_EQ(want.x0, got.x0);
  EXPECT_EQ(want.y0, got.y0);
  EXPECT_EQ(want.x1, got.x1);
  EXPECT_EQ(want.y1, got.y1);
}

TEST_F(InterfaceTables, Document) {
  // The pair 32 and 112 is the document and its editor; 159 lies outside the editor range.
  EXPECT_EQ((std::set<int>{0, 32, 112, 159}), Answered(doc_));
  IXEKDoc* d = Doc();
  ASSERT_NE(nullptr, d);
  CXPLDocument* doc = doc_;
  // The trip through float matters: the conversions are expected to use the unit in that
  // precision. A unit of 0.1 becomes about 0.1000000015, so 7 units are about 0.70000001 mm, and
  // EXPECT_DOUBLE_EQ would reject an expectation worked out from a plain 0.1.
  const double u = static_cast<float>(doc->GetParserContext()->DocUnit());
  struct Case {
    const char* name;
    // The checks capture the test's locals by reference and are run before it returns. An ASSERT
    // inside one ends that row alone, and the rows after it still run.
    std::function<void()> check;
  };
  // The rows run in this order on one reopened document, so what a row sets, such as the cache
  // capacity or the default face, stays set for those that follow.
  const Case kCases[] = {
      {"unit and scalar conversions",
       [&] {
         EXPECT_FLOAT_EQ(0.1f, d->GetDocUnit());
         EXPECT_DOUBLE_EQ(u * 7, d->DocUnit2MM(7));
         // 254 units of 0.1 mm are 25.4 mm, one inch. The rows below go the other way: 3 mm are
         // about 30 units and 2 inches about 508.
         EXPECT_DOUBLE_EQ(u * 254 / 25.4, d->DocUnit2Inch(254));
         EXPECT_DOUBLE_EQ(3 / u, d->MM2DocUnit(3));
         EXPECT_DOUBLE_EQ(2 * 25.4 / u, d->Inch2DocUnit(2));
       }},
      {"point and box conversions, each coordinate",
       [&] {
         using Pos = void (IXEKDoc::*)(__DK_POS&) const;
         using Box = void (IXEKDoc::*)(__DK_BOX&) const;
         using Scalar = double (IXEKDoc::*)(double) const;
         // Each conversion name has three overloads, for a point, a box and a scalar. The type of
         // the field picks the one meant when its address is taken, which lets one loop check the
         // four conversions.
         struct Form {
           Pos pos;
           Box box;
           Scalar scalar;
         };
         const Form forms[] = {
             {&IXEKDoc::DocUnit2MM, &IXEKDoc::DocUnit2MM, &IXEKDoc::DocUnit2MM},
             {&IXEKDoc::DocUnit2Inch, &IXEKDoc::DocUnit2Inch, &IXEKDoc::DocUnit2Inch},
             {&IXEKDoc::MM2DocUnit, &IXEKDoc::MM2DocUnit, &IXEKDoc::MM2DocUnit},
             {&IXEKDoc::Inch2DocUnit, &IXEKDoc::Inch2DocUnit, &IXEKDoc::Inch2DocUnit},
         };
         // The scalar forms were checked in the row above and serve here as the expected values.
         // The coordinates differ from one another and one is negative, so a swapped or skipped
         // coordinate shows.
         for (const Form& f : forms) {
           __DK_POS pos{12, -5};
           (d->*f.pos)(pos);
           EXPECT_DOUBLE_EQ((d->*f.scalar)(12), pos.x);
           EXPECT_DOUBLE_EQ((d->*f.scalar)(-5), pos.y);
           __DK_BOX box{1, 2, 3, 4};
           (d->*f.box)(box);
           ExpectBox({(d->*f.scalar)(1), (d->*f.scalar)(2), (d->*f.scalar)(3), (d->*f.scalar)(4)},
                     box);
         }
       }},
      {"page boxes, the physical one standing in",
       [&] {
         __DK_BOX box;
         EXPECT_EQ(0, d->GetPageBox(0, box));
         ExpectBox(physical_, box);
         EXPECT_EQ(0, d->GetPageBox(1, box));
         ExpectBox(application_, box);
         // Type 2 was not set, yet the call succeeds and gives the physical box; type 4 below is
         // refused with an error code.
         EXPECT_EQ(0, d->GetPageBox(2, box));
         ExpectBox(physical_, box);
         EXPECT_EQ(XPLR_DOC_BOX_TYPE, d->GetPageBox(4, box));
       }},
      {"page count, numbers and ids",
       [&] {
         // The count comes in two forms, one returning it and one returning a status and filling a
         // reference; both must say 2.
         EXPECT_EQ(2u, d->GetPageCount());
         int count = 0;
         EXPECT_EQ(0, d->GetPageCount(count));
         EXPECT_EQ(2, count);
         // The id is chosen by the engine, so it is checked by going from page 2 to its id and
         // back to 2.
         const long id = d->GetPageIDByNum(2);
         EXPECT_NE(0, id);
         EXPECT_EQ(2u, d->GetPageNumByID(id));
         // Zero means "none" in both directions: page 3 is past the end and has id 0, and the
         // unknown id -1 has page number 0, which no page can have as numbers start at 1.
         EXPECT_EQ(0, d->GetPageIDByNum(3));
         EXPECT_EQ(0u, d->GetPageNumByID(-1));
       }},
      {"pages held and let go, the cache capacity",
       [&] {
         // The page stays held until ReleasePage below, and the checks between the two depend on
         // it.
         IXEKPage* page = d->GetPage(1);
         ASSERT_NE(nullptr, page);
         EXPECT_NE(nullptr, page->QueryInterface(XEK_IID_IXEKPage));
         EXPECT_EQ(nullptr, d->GetPage(3));
         // A capacity of 0 is accepted but becomes 1, as the next check shows.
         EXPECT_EQ(0, d->SetPageCacheCapacity(0));
         EXPECT_EQ(1u, doc->GetPageCacheCapacity());
         EXPECT_TRUE(doc->IsPageParsed(1));  // held by the client
         d->ReleasePage(page);
         // With room for one page and page 1 let go, loading page 2 pushes page 1 out, which the
         // last check sees. Earlier, page 1 was kept because it was held.
         EXPECT_NE(nullptr, d->GetPage(2));
         // Releases by page number where the call above released by pointer, so both overloads are
         // used.
         d->ReleasePage(2u);
         EXPECT_FALSE(doc->IsPageParsed(1));
       }},
      {"drawing and printing",
       [&] {
         // The bitmap borrows this buffer, which must live through the calls. A pixel takes 4
         // bytes, so a row of 32 is 128 bytes.
         std::vector<uint32_t> pixels(32 * 32);
         __DK_OUTPUTBITMAP bitmap;
         bitmap.width = bitmap.height = 32;
         bitmap.format = DK_BITMAP_ALPHA;
         bitmap.rowBytes = 32 * 4;
         bitmap.resolution = 96;
         bitmap.pixels = pixels.data();
         __DK_RENDERINFO info;
         info.pageNum = 1;
         info.deviceType = DK_OUTPUTDEV_BITMAP;
         info.deviceTarget = &bitmap;
         info.renderBox = physical_;
         info.zoomX = info.zoomY = 0.01;
         EXPECT_EQ(0, d->RenderPage(&info, nullptr));
         EXPECT_EQ(0, d->PrintPage(&info, nullptr));
         // The book ends at page 2. Drawing and printing refuse page 3 with codes of their own, so
         // they are checked apart.
         info.pageNum = 3;
         EXPECT_EQ(XPLR_DOC_RENDER_PAGENUM, d->RenderPage(&info, nullptr));
         EXPECT_EQ(XPLR_DOC_PRINT_PAGENUM, d->PrintPage(&info, nullptr));
       }},
      {"template pages",
       [&] {
         EXPECT_EQ(1u, d->GetTemplatePageCount());
         CXPLObject* tpl = d->GetTemplatePageByIndex(0);
         ASSERT_NE(nullptr, tpl);
         EXPECT_NE(nullptr, tpl->QueryInterface(XEK_IID_IXEKTemplatePage));
         // The unit interface is asked for by id, because the template page is handed out as a
         // plain CXPLObject and the id belongs to the unit.
         const long id = static_cast<IXEKBaseUnit*>(tpl->QueryInterface(XEK_IID_IXEKBaseUnit))
                             ->GetID();
         EXPECT_EQ(tpl, d->GetTemplatePageByID(id));
         EXPECT_EQ(nullptr, d->GetTemplatePageByIndex(1));
         EXPECT_EQ(nullptr, d->GetTemplatePageByID(0));
       }},
      {"reading modes",
       [&] {
         EXPECT_EQ(1, d->GetDefaultReadingMode());
         ASSERT_EQ(modes_.size(), d->GetReadingModeCount());
         for (unsigned i = 0; i < modes_.size(); ++i) {
           XEK_READINGMODE mode;
           EXPECT_EQ(0, d->GetReadingModeByIndex(i, mode));
           EXPECT_EQ(modes_[i].m_nScreenSize, mode.m_nScreenSize);
           EXPECT_EQ(modes_[i].m_nType, mode.m_nType);
         }
         // Two modes have indexes 0 and 1, so 2 is the first one past the end.
         XEK_READINGMODE past;
         EXPECT_EQ(DKR_INVALIDARG, d->GetReadingModeByIndex(2, past));
       }},
      {"page sections",
       [&] {
         const std::vector<__XPL_PAGESECTION> sections = Sections();
         ASSERT_EQ(sections.size(), d->GetPageSectionCount());
         for (unsigned i = 0; i < sections.size(); ++i) {
           __XEK_PAGESECTION got;
           EXPECT_EQ(0, d->GetPageSectionByIndex(i, got));
           const __XPL_PAGESECTION& want = sections[i];
           EXPECT_EQ(Narrow(want.m_strTitle.GetBuffer()), Narrow(got.title));
           EXPECT_EQ(want.m_nFirstSeq, got.firstPageSeq);
           EXPECT_EQ(want.m_nLastSeq, got.lastPageSeq);
           EXPECT_EQ(want.m_nFirstNumber, got.firstPageNumber);
           EXPECT_EQ(want.m_nNumberStyle, got.numberStyle);
           // Narrow turns null into an empty string, so whether the prefix is null is compared on
           // its own. "Front" has the prefix "p-", while "Body" was given none and must come back
           // as null.
           EXPECT_EQ(want.m_strPrefix.GetBufferOrNull() == nullptr, got.prefix == nullptr);
           EXPECT_EQ(Narrow(want.m_strPrefix.GetBuffer()), Narrow(got.prefix));
           EXPECT_EQ(Narrow(want.m_strSuffix.GetBuffer()), Narrow(got.suffix));
         }
         __XEK_PAGESECTION past;
         EXPECT_EQ(XPLR_DOC_SECTION_INDEX, d->GetPageSectionByIndex(2, past));
       }},
      {"extension parts",
       [&] {
         ASSERT_EQ(1u, d->GetExtensionPartCount());
         __DK_EXTENSION_PART part;
         ASSERT_EQ(0, d->GetExtensionPartByIndex(0, part));
         EXPECT_EQ("Notes", Narrow(part.name));
         // Built from pointer and length: the data is raw bytes and need not end in a zero.
         EXPECT_EQ(extension_, std::string(reinterpret_cast<char*>(part.data.data),
                                           static_cast<size_t>(part.data.length)));
         // What a successful get filled in is handed back through FreeExtensionPart, once for each
         // of the two gets.
         EXPECT_EQ(0, d->FreeExtensionPart(part));
         __DK_EXTENSION_PART byID;
         // The id is the input here; the call finds the part by it and fills in the other fields.
         byID.partID = kPartID;
         ASSERT_EQ(0, d->GetExtensionPartByID(byID));
         EXPECT_EQ("2", Narrow(byID.version));
         EXPECT_EQ(0, d->FreeExtensionPart(byID));
       }},
      {"information, outlines, actions and forms as the document holds them",
       [&] {
         EXPECT_EQ(file_->GetDocInfoByIndex(0), d->GetDocInfo());
         // The stored object is cast to the interface first, so that the pointers compared are to
         // the same base.
         EXPECT_EQ(static_cast<IXEKOutlines*>(doc->m_pOutlines.get()), d->GetOutlines());
         IXEKActions* actions = d->GetActions();
         ASSERT_NE(nullptr, actions);
         EXPECT_EQ(static_cast<IXEKActions*>(doc->m_pActions.get()), actions);
         EXPECT_EQ(1u, actions->GetActionCount());
         // SetUp made no forms, and the interface must answer null just as the document does.
         EXPECT_EQ(nullptr, doc->GetFormsObject());
         EXPECT_EQ(nullptr, d->GetForms());
         EXPECT_EQ(nullptr, d->GetStructureDoc());
       }},
      {"public resources",
       [&] {
         CXPLResourceCollection* held = doc->GetResourceCollection();
         ASSERT_NE(nullptr, held);
         // One object stands behind both calls: the list is handed out once as a resource and once
         // as a collection, through two different bases.
         EXPECT_EQ(static_cast<IXEKResource*>(held), d->GetResource());
         EXPECT_EQ(static_cast<IXEKResourceCollection*>(held), d->GetResourceCollection());
         EXPECT_EQ(held->QueryInterface(XEK_IID_IXEKResource), d->GetResource());
       }},
      {"the fonts of the public resources",
       [&] {
         __XEK_DOCFONTINFO* fonts = nullptr;
         unsigned count = 0;
         ASSERT_EQ(0, d->GetDocFontInfo(fonts, count));
         // The book's only font is in the public resources. The array belongs to the caller until
         // FreeDocFontInfo, which needs the same count.
         ASSERT_EQ(1u, count);
         EXPECT_EQ("DejaVu Sans", Narrow(fonts[0].faceName));
         EXPECT_FALSE(fonts[0].embedded);
         auto* font = dynamic_cast<CXPLFont*>(
             doc->GetResourceCollection()->LookUpBaseUnit(fontID_, XEK_UNIT_FONT));
         ASSERT_NE(nullptr, font);
         EXPECT_EQ(font->GetEncoding(), fonts[0].encoding);
         CUnicodeString actual;
         // The expected name is asked of the same font engine instead of being written out, as the
         // name found depends on the font file installed.
         CXPLFontEngineImpl::Of(doc->GetParserContext())->GetActualFaceName(L"DejaVu Sans", actual);
         EXPECT_EQ(Narrow(actual.GetBuffer()), Narrow(fonts[0].actualFaceName));
         d->FreeDocFontInfo(fonts, count);
       }},
      {"default faces",
       [&] {
         EXPECT_EQ(0, d->SetDefaultFontFaceName(L"DejaVu Sans", 0));
         EXPECT_EQ("DejaVu Sans", Narrow(d->GetDefaultFontFaceName(0)));
       }},
      {"signatures of a book never signed",
       [&] {
         // The values start at -1 so that the 0 expected in id below shows it was written by the
         // call.
         long id = -1;
         int revision = -1, physical = -1;
         const long last = d->GetLastSignatureID(0, id, revision, physical);
         EXPECT_NE(0, last);
         // The interface must pass on the document's own status. The code is compared and not
         // spelled out; the check above only asks that it is not 0.
         EXPECT_EQ(last, doc->GetLastSignatureID(0, id, revision, physical));
         EXPECT_EQ(0, id);
         int type = 0;
         // Starts as null and must still be null after the failed call, so there is no certificate
         // to release.
         void* certificate = nullptr;
         const wchar_t* stamp = nullptr;
         EXPECT_NE(0, d->GetSignCertData(type, certificate, revision, stamp, 1));
         EXPECT_EQ(nullptr, certificate);
         EXPECT_NE(0, d->VerifySignature(1, nullptr, 1));
         EXPECT_EQ(doc->ReleaseSignCertData(1, nullptr), d->ReleaseSignCertData(1, nullptr));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST_F(InterfaceTables, Resources) {
  CXPLResourceCollection* pub = doc_->GetResourceCollection();
  ASSERT_NE(nullptr, pub);
  ASSERT_EQ(1u, pub->GetResourceCount());
  CXPLSingleResource* part = pub->GetResourceByIndex(0);
  // Loads page 1 and holds it until the ReleasePage at the end of the test, since the rows use the
  // page's resources throughout.
  ASSERT_NE(nullptr, doc_->GetPage(1u));
  CXPLResourceCollection* page = doc_->GetPageResources(1);
  ASSERT_NE(nullptr, page);
  // The list answers the pair 65 and 143 besides 64 and 142, the resource pair that a single part
  // answers too.
  EXPECT_EQ((std::set<int>{0, 64, 65, 142, 143}), Answered(pub));
  EXPECT_EQ((std::set<int>{0, 64, 142}), Answered(part));
  // Three resources behind one interface: the public list, its single part, and page 1's list,
  // whose searches go on to the public one.
  auto* pubRes = static_cast<IXEKResource*>(pub->QueryInterface(XEK_IID_IXEKResource));
  auto* partRes = static_cast<IXEKResource*>(part->QueryInterface(XEK_IID_IXEKResource));
  auto* pageRes = static_cast<IXEKResource*>(page->QueryInterface(XEK_IID_IXEKResource));
  auto* list =
      static_cast<IXEKResourceCollection*>(pub->QueryInterface(XEK_IID_IXEKResourceCollection));
  ASSERT_TRUE(pubRes && partRes && pageRes && list);
  CXPLUnitRegistry::UnitMap& units = part->GetUnitRegistry()->AllUnits();
  // Indexing with [] adds an empty entry when the id is not there, which would also raise
  // units.size() used in the rows. The ASSERT below stops the test before that could mislead them.
  CXPLBaseUnit* font = units[fontID_];
  CXPLBaseUnit* param = units[publicParamID_];
  ASSERT_TRUE(font && param);
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  const Case kCases[] = {
      {"the list's parts",
       [&] {
         EXPECT_EQ(pub->GetResourceCount(), list->GetResourceCount());
         EXPECT_EQ(partRes, list->GetResourceByIndex(0));
         EXPECT_EQ(nullptr, list->GetResourceByIndex(1));
       }},
      {"units counted across lists and parts",
       [&] {
         // The list holds one part, so the list and the part must give the same count and the same
         // units. The ids go into a set because their order is not promised here.
         for (IXEKResource* r : {pubRes, partRes}) {
           ASSERT_EQ(units.size(), r->GetUnitCount());
           std::set<long> ids;
           for (unsigned i = 0; i < r->GetUnitCount(); ++i) ids.insert(r->GetUnitByIndex(i)->GetID());
           EXPECT_EQ((std::set<long>{fontID_, publicParamID_}), ids);
           EXPECT_EQ(nullptr, r->GetUnitByIndex(r->GetUnitCount()));
         }
         // Counting stays within the page's own list: one draw parameter, without the two public
         // units.
         EXPECT_EQ(1u, pageRes->GetUnitCount());
       }},
      {"units by id: this resource only, of the type asked",
       [&] {
         EXPECT_EQ(static_cast<IXEKBaseUnit*>(font), pubRes->GetUnitByID(fontID_, XEK_UNIT_FONT));
         // Type 0 accepts a unit of whatever type; the calls below show that a wrong type, or one
         // past the last, finds nothing.
         EXPECT_EQ(static_cast<IXEKBaseUnit*>(font), partRes->GetUnitByID(fontID_, 0));
         EXPECT_EQ(nullptr, pubRes->GetUnitByID(fontID_, XEK_UNIT_DRAWPARAM));
         EXPECT_EQ(nullptr, pubRes->GetUnitByID(fontID_, XEK_UNIT_TYPE_COUNT));
         EXPECT_EQ(nullptr, pageRes->GetUnitByID(fontID_, 0));  // the parent is not searched
         EXPECT_EQ(pageParamID_, pageRes->GetUnitByID(pageParamID_, XEK_UNIT_DRAWPARAM)->GetID());
       }},
      {"containment along the parent chain",
       [&] {
         // The page's list finds the public units through its parent. The public list does not see
         // the page's unit, because the search goes up and not down.
         EXPECT_TRUE(pageRes->ContainsBaseUnit(fontID_));
         EXPECT_TRUE(pageRes->ContainsBaseUnit(static_cast<IXEKBaseUnit*>(param)));
         EXPECT_TRUE(pageRes->ContainsBaseUnit(pageParamID_));
         EXPECT_FALSE(pubRes->ContainsBaseUnit(pageParamID_));
         // The cast picks the overload that takes a unit, and the L suffix on the next call picks
         // the one that takes an id.
         EXPECT_FALSE(pubRes->ContainsBaseUnit(static_cast<IXEKBaseUnit*>(nullptr)));
         EXPECT_FALSE(pubRes->ContainsBaseUnit(987654L));
       }},
      {"fonts contained",
       [&] {
         auto* face = static_cast<IXEKFont*>(font->QueryInterface(XEK_IID_IXEKFont));
         ASSERT_NE(nullptr, face);
         // The interface is turned back into its object, which must be the very font it was asked
         // from.
         CXPLObject* asFont = CXPLFont::FromInterface(face);
         ASSERT_EQ(static_cast<CXPLObject*>(font), asFont);
         EXPECT_TRUE(pageRes->ContainsFont(asFont));
         EXPECT_TRUE(partRes->ContainsFont(asFont));
         // The draw parameter is in this resource but is no font, so containment alone is not
         // enough.
         EXPECT_FALSE(pubRes->ContainsFont(param));
         EXPECT_FALSE(pubRes->ContainsFont(nullptr));
       }},
      {"byte ranges of what the resources refer to",
       [&] {
         // The expected ranges are worked out apart from the call: the locations the list refers
         // to, in order, each looked up in the package.
         std::vector<CUnicodeString> locs;
         pub->GetReferendedLocs(locs);
         ASSERT_FALSE(locs.empty());
         __DK_FILEDATARANGE* ranges = nullptr;
         // Starts at a wrong value so that a count left unwritten would show.
         unsigned count = 99;
         ASSERT_EQ(0, pubRes->GetResourceDataRanges(ranges, count));
         IEosContainer* package = doc_->GetParserContext()->SourceContainer();
         unsigned found = 0;
         for (const CUnicodeString& loc : locs) {
           int64_t offset = 0, length = 0;
           // A location the package has no range for is passed over without raising found, so the
           // index keeps step with the ranges returned.
           if (package->GetDataRangeInPackage(loc.GetBuffer(), offset, length) != 0) continue;
           // Guards the indexing below: a list that is too short ends the row here instead of
           // being read past its end.
           ASSERT_LT(found, count);
           EXPECT_EQ(offset, ranges[found].offset);
           EXPECT_EQ(length, ranges[found].length);
           ++found;
         }
         EXPECT_EQ(found, count);
         EXPECT_GE(found, 1u);  // the part itself
         pubRes->FreeResourceDataRanges(ranges);
         // Freeing null is part of what is tested and must do nothing harmful.
         pubRes->FreeResourceDataRanges(nullptr);
       }},
      {"the part holding a unit, along the chain",
       [&] {
         CXPLSingleResource* pagePart = page->GetResourceByIndex(0);
         ASSERT_NE(nullptr, pagePart);
         // Asked from the page, the search climbs to the public part that holds the font. The next
         // line starts from a single part and climbs just the same.
         EXPECT_EQ(part, page->GetUnitOwnerResource(fontID_, XEK_UNIT_FONT));
         EXPECT_EQ(part, pagePart->GetUnitOwnerResource(publicParamID_, XEK_UNIT_ANY));
         EXPECT_EQ(pagePart, page->GetUnitOwnerResource(pageParamID_, XEK_UNIT_DRAWPARAM));
         EXPECT_EQ(nullptr, pub->GetUnitOwnerResource(pageParamID_, XEK_UNIT_ANY));
         // The id exists along the chain but the type does not match, so there is no owner.
         EXPECT_EQ(nullptr, page->GetUnitOwnerResource(fontID_, XEK_UNIT_DRAWPARAM));
         // A font is no embedded font cluster.
         EXPECT_EQ(nullptr, page->LookUpEmbeddedFontCluster(fontID_));
       }},
      {"the font list of a resource and of a page's",
       [&] {
         // The list of fonts does not climb to the parent, unlike ContainsFont above, which does
         // find the public font from the page.
         for (CXPLResource* r : {static_cast<CXPLResource*>(pub), static_cast<CXPLResource*>(page)}) {
           __XEK_DOCFONTINFO* fonts = nullptr;
           unsigned count = 0;
           ASSERT_EQ(0, r->GetFontInfo(fonts, count));
           // A page's own parts hold no font: the list is the page's alone.
           EXPECT_EQ(r == pub ? 1u : 0u, count);
           if (count) EXPECT_EQ("DejaVu Sans", Narrow(fonts[0].faceName));
           // Called for the page's empty list as well, where count is 0.
           CXPLResource::FreeDocFontInfo(fonts, count);
         }
       }},
      {"the base folder of a part",
       [&] {
         std::wstring loc = part->m_strLocation.GetBuffer();
         // Keeps the text up to and including the last slash: "/a/b.xml" gives "/a/". The base
         // folder must begin with it and may go deeper, so only that many characters are compared.
         const std::wstring folder = loc.substr(0, loc.rfind(L'/') + 1);
         const std::wstring base = part->GetResBaseLoc().GetBuffer();
         EXPECT_EQ(folder, base.substr(0, folder.size()));
         EXPECT_EQ(L'/', base.back());
         // Copies of both values, put back at the end of the row because the part is shared with
         // the rest of the test.
         const CUnicodeString kept = part->GetResBaseLoc(), location = part->m_strLocation;
         part->SetResBaseLoc(CUnicodeString(L"/Doc_1/Elsewhere/"));
         EXPECT_EQ("/Doc_1/Elsewhere/", Narrow(part->GetResBaseLoc().GetBuffer()));
         part->SetAbsResFileLoc(CUnicodeString(L"/Doc_1/Moved.xml"));
         EXPECT_EQ("/Doc_1/Moved.xml", Narrow(part->m_strLocation.GetBuffer()));
         part->SetResBaseLoc(kept);
         part->SetAbsResFileLoc(location);
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
  // Lets go of the page loaded at the top, after the last row has used its resources.
  doc_->ReleasePage(1u);
}

TEST_F(InterfaceTables, Outlines) {
  CXPLOutlines* root = doc_->m_pOutlines.get();
  ASSERT_NE(nullptr, root);
  // The root answers as an outline entry too, with 51 and 129 besides its own 50 and 128. An entry
  // below it answers just the entry pair.
  EXPECT_EQ((std::set<int>{0, 50, 51, 128, 129}), Answered(root));
  CXPLOutlineElem* first = root->m_pChildren.at(0).get();
  EXPECT_EQ((std::set<int>{0, 51, 129}), Answered(first));
  // Taking the root as an entry lets one loop treat it like the entries under it.
  auto* top = static_cast<IXEKOutlineElem*>(Doc()->GetOutlines()->QueryInterface(
      XEK_IID_IXEKOutlineElem));
  ASSERT_NE(nullptr, top);
  struct Case {
    const char* name;
    // Followed from the root one index at a time: {0, 0} goes to "Chapter 1" and then to "Section
    // 1.1", while an empty path stays at the root.
    std::vector<unsigned> path;  // child indexes from the root
    const char* title;
    bool expanded;
    unsigned children;
    unsigned actions;
  };
  const Case kCases[] = {
      {"the root", {}, "", true, 2, 0},
      {"an entry with a child", {0}, "Chapter 1", true, 1, 0},
      {"its child", {0, 0}, "Section 1.1", true, 0, 0},
      {"collapsed, with a go-to", {1}, "Chapter 2", false, 0, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Two walks side by side, one through the interface and one through the stored members, so
    // that the answers can be compared with what the same entry holds.
    IXEKOutlineElem* entry = top;
    CXPLOutlineElem* held = root;
    for (unsigned i : c.path) {
      entry = entry->GetChildByIndex(i);
      held = held->m_pChildren.at(i).get();
      ASSERT_NE(nullptr, entry);
    }
    EXPECT_EQ(static_cast<IXEKOutlineElem*>(held), entry);
    EXPECT_EQ(c.title, Narrow(entry->GetTitle()));
    // Narrow gives "" for null, so the title check above cannot tell them apart. An empty title,
    // like the root's, must come back as null.
    EXPECT_EQ(held->m_strTitle.IsEmpty(), entry->GetTitle() == nullptr);
    EXPECT_EQ(c.expanded, entry->GetExpand());
    EXPECT_EQ(held->m_nTextStyle, entry->GetTextStyle());
    __DK_ARGBCOLOR got, want;
    // Fills both colours and compares the two return values; the channels are then compared one by
    // one.
    EXPECT_EQ(DKColor2ARGB(held->m_textColor, want), entry->GetTextColor(got));
    EXPECT_EQ(want.alpha, got.alpha);
    EXPECT_EQ(want.red, got.red);
    EXPECT_EQ(want.green, got.green);
    EXPECT_EQ(want.blue, got.blue);
    ASSERT_EQ(c.children, entry->GetChildCount());
    // The child count is one past the last index and must give null, which for an entry without
    // children is index 0.
    EXPECT_EQ(nullptr, entry->GetChildByIndex(c.children));
    IXEKActions* actions = entry->GetActions();
    // An entry without actions may answer null, which counts as 0 here; whether it is null is
    // settled by the comparison below.
    EXPECT_EQ(c.actions, actions ? actions->GetActionCount() : 0u);
    EXPECT_EQ(held->GetXPLActions() ? static_cast<IXEKActions*>(held->GetXPLActions()) : nullptr,
              actions);
  }
}

}  // namespace
