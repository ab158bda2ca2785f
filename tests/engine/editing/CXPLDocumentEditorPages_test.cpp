// The document editor's pages, boxes, reading modes, page sections and template pages: caller
// numbers checked before anything changes, the page table and cache following removals into
// the saved package, and what the root part writes by format.
#include "engine/editing/CXPLDocumentEditor.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/editing/CXPLPageEditor.h"
#include "engine/editing/CXPLTemplatePageEditor.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "tests/engine/editing/editing_testutil.h"

#include <atomic>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

using edit_test::EditingTest;
using edit_test::PkgCheck;

namespace {

// Base fixture for the page tests. The helpers read the document's state from outside: the root
// part as it would be written now, the location of a page part, and the page table as a list of
// IDs.
class DocumentPagesTest : public EditingTest {
 protected:
  // Serialises the root part into memory through the editor, so a test can see what a given subset
  // and version would write without saving the package. The text is copied into a std::string
  // before the stream is destroyed, so the result outlives it. A failed write is reported but does
  // not stop the test.
  std::string RootXML(KTVF_SUBSET subset, KTVF_VERSION version) {
    auto* stream = new CEosDynamicMemoryStream();
    EXPECT_EQ(0, DocEditor(doc_)->SaveToXML(stream, subset, version));
    std::string out = edit_test::StreamText(stream);
    stream->Destroy();
    return out;
  }
  // Page n's part location (ASCII), as the package lists it.
  std::string PageLoc(unsigned n) {
    // A page without a location gives an empty string, so a caller that depends on the value must
    // check for that first.
    const CUnicodeString* loc = doc_->GetPageLoc(n);
    std::string out;
    if (loc && loc->GetBuffer())
      for (const wchar_t* c = loc->GetBuffer(); *c; ++c) out += static_cast<char>(*c);
    return out;
  }
  // Page numbers start at 1, so the loop runs up to and including the page count. The order of the
  // result is the page order, and comparing two lists therefore checks both which pages exist and
  // where they stand.
  std::vector<long> PageIDs() {
    std::vector<long> ids;
    for (unsigned n = 1; n <= doc_->GetPageCount(); ++n) ids.push_back(doc_->GetPageIDByNum(n));
    return ids;
  }
  // The page range is the same in each section made here, so the title is what tells sections
  // apart in the checks.
  static __XPL_PAGESECTION Section(const wchar_t* title) {
    __XPL_PAGESECTION section;
    section.m_strTitle = title;
    section.m_nFirstSeq = 1;
    section.m_nLastSeq = 2;
    return section;
  }
  // The titles of the written sections, in order.
  std::string SectionTitles() {
    // The titles are taken from the written root part and not from the section list, so each check
    // also covers the writing of the sections. A document without sections gives an empty string.
    const std::string xml = RootXML(16, 0x102);
    std::string titles;
    // The [^>]* keeps a match inside one tag: a section without a title cannot borrow the title of
    // the next one.
    const std::regex title("<PageSection[^>]*Title=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), title); it != std::sregex_iterator(); ++it)
      titles += (titles.empty() ? "" : ",") + (*it)[1].str();
    return titles;
  }
};

}  // namespace

// Numbers, indexes and counts come from callers: each is checked before anything changes.
TEST_F(DocumentPagesTest, CallerNumbersAreCheckedBeforeAnyChange) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  const unsigned count = doc_->GetPageCount();
  ASSERT_EQ(60u, count);
  CXPLDocumentEditor* editor = DocEditor(doc_);
  CXPLObject* out = nullptr;
  CXPLObject* first = doc_->GetPage(1, false);
  __XEKSOURCEPARAM source;
  __XEKINSERTPAGEPARAM copy;
  // The source parameter is left as constructed, with no path set, so the copy from a file is
  // refused for that reason although the target position 1 is valid.
  copy.m_pSource = &source;
  const __XPL_PAGESECTION section = Section(L"s");
  const XEK_READINGMODE mode;
  struct Case {
    const char* name;
    std::function<long()> call;
    long expect;
  };
  // The lambdas capture by reference and all work on the one document with 60 pages. Position 61
  // would append, so 62 is the first position past the end that must be refused. Position 0 gets
  // the general argument error, a different code from the one for positions that are too high.
  const Case kCases[] = {
      {"insert two past the end", [&] { return editor->InsertPage(count + 2, nullptr, out); },
       XPLR_DED_INSERT_INDEX},
      {"insert far past the end", [&] { return editor->InsertPage(~0u, nullptr, out); },
       XPLR_DED_INSERT_INDEX},
      {"insert at 0", [&] { return editor->InsertPage(0, nullptr, out); }, DKR_INVALIDARG},
      {"insert a copy two past the end",
       [&] { return editor->InsertPage(count + 2, first, out); }, XPLR_DED_INSERT_INDEX},
      {"insert from a file without a path", [&] { return editor->InsertPage(1, copy); },
       XPLR_DED_INSERTPARAM_NOPATH},
      {"remove page 0", [&] { return editor->RemovePage(0); }, DKR_INVALIDARG},
      {"remove past the end", [&] { return editor->RemovePage(count + 1, 1); }, DKR_INVALIDARG},
      {"remove none", [&] { return editor->RemovePage(1, 0); }, DKR_INVALIDARG},
      {"box type 4", [&] { return editor->SetPageBox(4, __DK_BOX()); }, DKR_INVALIDARG},
      {"box type -1", [&] { return editor->SetPageBox(-1, __DK_BOX()); }, DKR_INVALIDARG},
      {"set a section without a list", [&] { return editor->SetPageSectionByIndex(0, section); },
       XPLR_DED_SECTION_SET_NOLIST},
      {"insert a section past the end", [&] { return editor->InsertPageSection(1, section); },
       DKR_INVALIDARG},
      {"set a reading mode not there", [&] { return editor->SetReadingMode(0, mode); },
       DKR_INVALIDARG},
      {"remove a reading mode not there", [&] { return editor->RemoveReadingModeByIndex(0); },
       DKR_INVALIDARG},
  };
  // The state is checked after each row and not once at the end, so the trace names the call that
  // changed something. The out pointer is shared by the rows as well and must still be null after
  // each refused insert.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, c.call());
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(count, doc_->GetPageCount());
    EXPECT_FALSE(doc_->IsModified());
  }
  // Pairs with the GetPage call above that supplied the source page for the refused copy.
  doc_->ReleasePage(1, false);
}

// A removal past the last page stops there; later pages (and the cache holding them) move
// down, and the saved package lists what is left in order.
TEST_F(DocumentPagesTest, RemovalRenumbersTheCacheAndReachesThePackage) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  // Takes pages 11 to 60, which ends exactly at the last page, and leaves a short document of 10.
  ASSERT_EQ(0, editor->RemovePage(11, 50));
  ASSERT_EQ(10u, doc_->GetPageCount());
  // Asks for five pages from 9, but only 9 and 10 exist. The count is cut to two and the call
  // still succeeds, leaving 8.
  EXPECT_EQ(0, editor->RemovePage(9, 5));
  EXPECT_EQ(8u, doc_->GetPageCount());
  EXPECT_TRUE(doc_->IsModified());

  CXPLObject* sixth = doc_->GetPage(6, false);
  ASSERT_NE(nullptr, sixth);
  const long sixthID = doc_->GetPageIDByNum(6);
  // Binding gives the page object its number and ID. The checks after the removal need them set
  // beforehand, to show that the number changes and the ID does not.
  CXPLPage::BindToDocument(doc_, 6, sixth);
  ASSERT_EQ(sixthID, static_cast<CXPLPage*>(sixth)->GetPageID());
  // Page 2 lies before the held page, so the old page 6 becomes page 5.
  ASSERT_EQ(0, editor->RemovePage(2));
  EXPECT_EQ(sixth, doc_->GetPage(5, false)) << "the cache entry moved with its page";
  EXPECT_EQ(5u, static_cast<CXPLPage*>(sixth)->GetPageNumber()) << "the page object moved too";
  EXPECT_EQ(sixthID, static_cast<CXPLPage*>(sixth)->GetPageID());
  EXPECT_EQ(sixthID, doc_->GetPageIDByNum(5));
  EXPECT_EQ(5u, doc_->GetPageNumByID(sixthID));
  // The lookup by ID answers 0 for a page that is gone. Since page numbers start at 1, 0 cannot be
  // mistaken for a real page.
  EXPECT_EQ(0u, doc_->GetPageNumByID(2));
  // GetPage returned this same page twice, first as number 6 and then as number 5, so it is
  // released twice. Both releases use 5, the number the page has now.
  doc_->ReleasePage(5, false);
  doc_->ReleasePage(5, false);
  const std::vector<long> expected = {1, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(expected, PageIDs());
  // The three removals add up: 50 pages, then 2, then 1. The list keeps them until the save.
  EXPECT_EQ(53u, doc_->GetRemovedPages().size());

  ASSERT_EQ(0, editor->Save(true));
  EXPECT_TRUE(doc_->GetRemovedPages().empty()) << "the save frees what it flushed";
  int status = 0;
  const std::string report = PkgCheck("verify --strict '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(expected, PageIDs());
  // Removal changes page numbers but renames no part: the second page is still stored under the
  // name it had as page 3.
  const CUnicodeString* loc = doc_->GetPageLoc(2);
  ASSERT_NE(nullptr, loc);
  EXPECT_TRUE(*loc == CUnicodeString(L"/Doc_1/Pages/Page_3.xml"));
  EXPECT_NE(nullptr, doc_->GetPage(7, false));
}

// A stored flow structure names pages: when it cannot be reached (here the flow layer is not
// started) the removal refuses rather than leave it naming pages that are gone, unless the
// caller asked not to carry the flow along.
TEST_F(DocumentPagesTest, StoredFlowKeepsItsPagesUnlessTheOptionIsOff) {
  ASSERT_NE(nullptr, Open("v11_M.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  const unsigned count = doc_->GetPageCount();
  // The document has a stored flow structure and the option is at its default, so the removal is
  // refused and the page count below must be unchanged.
  EXPECT_EQ(XPLR_DED_REMOVE_STRUCTURE, editor->RemovePage(1));
  EXPECT_EQ(count, doc_->GetPageCount());
  __XEK_PAGEEDITOROPTION option;
  // With this off, the same call that was refused above goes through, which shows that the flow
  // structure was the one obstacle.
  option.m_bCopyFlowStructure = false;
  ASSERT_EQ(0, editor->SetPageEditOption(option));
  EXPECT_EQ(0, editor->RemovePage(1));
  EXPECT_EQ(count - 1, doc_->GetPageCount());
}

TEST_F(DocumentPagesTest, PageSectionsChangeWithTheirNotices) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  ASSERT_EQ(nullptr, doc_->m_pPages->GetSections());
  // Nothing to remove from, yet the document counts as changed.
  EXPECT_EQ(0, editor->RemovePageSectionByIndex(0));
  EXPECT_TRUE(doc_->IsModified());
  // Without a section list a move succeeds and does nothing, whatever the indexes. Once a list
  // exists, an index past its end is refused, as the later move to 2 in a list of two shows.
  EXPECT_EQ(0, editor->MovePageSection(0, 1));

  // The first add also creates the list, which was null until now.
  ASSERT_EQ(0, editor->AddPageSection(Section(L"One")));
  ASSERT_EQ(0, editor->InsertPageSection(0, Section(L"Zero")));
  ASSERT_EQ(0, editor->AddPageSection(Section(L"Two")));
  EXPECT_EQ("Zero,One,Two", SectionTitles());
  // The target is the index the section has after the move: from Zero,One,Two, moving 0 to 2 gives
  // One,Two,Zero.
  EXPECT_EQ(0, editor->MovePageSection(0, 2));
  EXPECT_EQ("One,Two,Zero", SectionTitles());
  // Replaces Two in place, giving One,Deux,Zero. Removing index 0 next leaves Deux,Zero.
  EXPECT_EQ(0, editor->SetPageSectionByIndex(1, Section(L"Deux")));
  EXPECT_EQ(0, editor->RemovePageSectionByIndex(0));
  EXPECT_EQ("Deux,Zero", SectionTitles());
  // With two sections, index 2 is the first invalid one. Setting reports it with a code of its
  // own, while removing and moving give the general argument error.
  EXPECT_EQ(XPLR_DED_SECTION_SET_INDEX, editor->SetPageSectionByIndex(2, Section(L"x")));
  EXPECT_EQ(DKR_INVALIDARG, editor->RemovePageSectionByIndex(2));
  EXPECT_EQ(DKR_INVALIDARG, editor->MovePageSection(0, 2));
  EXPECT_EQ("Deux,Zero", SectionTitles());
  // Clearing drops the list itself and not just its entries, so the document is back in the state
  // it had when opened.
  EXPECT_EQ(0, editor->ClearPageSection());
  EXPECT_EQ(nullptr, doc_->m_pPages->GetSections());
  EXPECT_EQ("", SectionTitles());
}

TEST_F(DocumentPagesTest, BoxesAndReadingModesAreWrittenByFormat) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  // The corners are negative on one side so that origin and size differ visibly from the two
  // corners: the width is 2130 + 30 = 2160 and the height 3000 + 30 = 3030.
  __DK_BOX bleed;
  bleed.x0 = -30;
  bleed.y0 = -30;
  bleed.x1 = 2130;
  bleed.y1 = 3000;
  ASSERT_EQ(0, editor->SetPageBox(3, bleed));
  EXPECT_TRUE(doc_->IsModified());
  __DK_BOX read;
  ASSERT_EQ(0, doc_->GetPageBox(3, read));
  EXPECT_EQ(2130, read.x1);

  XEK_READINGMODE mode;
  mode.m_nScreenSize = 0;
  mode.m_nType = 1;
  ASSERT_EQ(0, editor->AddReadingMode(mode));
  ASSERT_EQ(0, editor->AddReadingMode(XEK_READINGMODE()));
  ASSERT_EQ(0, editor->SetDefaultReadingMode(1));
  mode.m_nScreenSize = 1;
  // The second mode, added with default values, is replaced by size 1 and type 1, and then the
  // first mode is removed. One entry is left, which the root part writes as Medium and Reflow.
  ASSERT_EQ(0, editor->SetReadingMode(1, mode));
  ASSERT_EQ(0, editor->RemoveReadingModeByIndex(0));
  const std::string modes =
      "<PreferredReadingMode DefaultType=\"Reflow\"><ReadingMode ScreenSize=\"Medium\" "
      "Type=\"Reflow\"/></PreferredReadingMode>";
  struct Case {
    const char* name;
    KTVF_SUBSET subset;
    KTVF_VERSION version;
    bool written;
  };
  // Reading modes depend on both the subset and the version: the second pair of rows changes one
  // of the two against the first row, and each change alone drops the element. The bleed box is
  // expected in all four rows.
  const Case kCases[] = {
      {"1.2 full", 16, 0x102, true},
      {"1.3 print", 2, 0x103, true},
      {"1.2 archival", 1, 0x102, false},
      {"1.1 full", 16, 0x101, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string xml = RootXML(c.subset, c.version);
    EXPECT_EQ(c.written, xml.find(modes) != std::string::npos);
    // Boxes are written as origin and size.
    EXPECT_NE(std::string::npos, xml.find("<BleedBox>-30 -30 2160 3030</BleedBox>"));
  }
}

// A template page is an entry of the root part from 1.1 on, with its name and z-order.
TEST_F(DocumentPagesTest, TemplatePagesAreWrittenFrom11WithTheirZOrder) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  CXPLObject* made = nullptr;
  ASSERT_EQ(0, editor->AddTemplatePage(made));
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(1u, doc_->GetTemplatePageCount());
  auto* face =
      static_cast<IXEKTemplatePageEditor*>(made->QueryInterface(XEK_IID_IXEKTemplatePageEditor));
  ASSERT_NE(nullptr, face);
  auto* tplEditor = dynamic_cast<CXPLTemplatePageEditor*>(face);
  ASSERT_NE(nullptr, tplEditor);
  EXPECT_EQ(0, face->SetName(L"Back"));
  EXPECT_EQ(0, face->SetZOrder(0));
  ASSERT_NE(nullptr, tplEditor->GetPageObj());
  CXPLObject* content = nullptr;
  EXPECT_EQ(0, doc_->GetTemplatePageContent(0, content));
  EXPECT_EQ(tplEditor->GetPageObj(), content) << "a new template is not read from the package";

  // The first group captures the ID, which is compared with the template object's own. The z-order
  // 0 set above is expected as Foreground.
  const std::regex entry("<TemplatePage ID=\"([0-9]+)\" BaseLoc=\"([^\"]+)\" Name=\"Back\" "
                         "ZOrderType=\"Foreground\"/>");
  std::smatch m;
  // Kept in a named string because the match results hold iterators into it, and m[1] is read
  // after the search has returned.
  const std::string xml11 = RootXML(16, 0x101);
  ASSERT_TRUE(std::regex_search(xml11, m, entry)) << xml11;
  EXPECT_EQ(std::to_string(static_cast<CXPLTemplatePage*>(made)->GetID()), m[1].str());
  EXPECT_EQ(std::string::npos, RootXML(16, 0x100).find("TemplatePage"));
  // Any value is kept; only 0 is in front.
  EXPECT_EQ(0, face->SetZOrder(7));
  // A null name clears the one set before, and the attribute is then left out of the entry instead
  // of being written empty.
  EXPECT_EQ(0, face->SetName(nullptr));
  EXPECT_EQ(7, static_cast<CXPLTemplatePage*>(made)->GetZOrder());
  const std::string back = RootXML(16, 0x102);
  EXPECT_NE(std::string::npos, back.find("ZOrderType=\"Background\"/>")) << back;
  EXPECT_EQ(std::string::npos, back.find("Name=")) << back;

  ASSERT_EQ(0, editor->Save(true));
  int status = 0;
  const std::string report = PkgCheck("verify --strict '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
  // The part stores a word for the z-order and not the number, so the 7 held in memory is written
  // as Background and comes back as 1. The cleared name reads back as null.
  ASSERT_NE(nullptr, Reopen());
  ASSERT_EQ(1u, doc_->GetTemplatePageCount());
  CXPLObject* reread = nullptr;
  EXPECT_EQ(0, doc_->GetTemplatePageByIndex(0, reread));
  ASSERT_NE(nullptr, reread);
  EXPECT_EQ(1, static_cast<CXPLTemplatePage*>(reread)->GetZOrder()) << "behind, as written";
  EXPECT_EQ(nullptr, static_cast<CXPLTemplatePage*>(reread)->GetName());
}

// A page that names template pages of its own, copied within its book, names them too: the
// copy draws on the same templates, before the save and after it. The templates are the
// book's, so a copy into another book names none of them.
TEST_F(DocumentPagesTest, APageCopiedWithinItsBookKeepsItsTemplates) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLObject* made = nullptr;
  ASSERT_EQ(0, DocEditor(doc_)->AddTemplatePage(made));
  auto* tpl = dynamic_cast<CXPLTemplatePage*>(made);
  ASSERT_NE(nullptr, tpl);
  const long id = tpl->GetID();
  IXEKDoc* client = doc_;
  auto* page = dynamic_cast<CXPLPage*>(client->GetPage(2));
  ASSERT_NE(nullptr, page);
  auto* pageEditor = dynamic_cast<CXPLPageEditor*>(page->GetEditorObj());
  ASSERT_NE(nullptr, pageEditor);
  // The page names the template in its own part, so the page has to be saved and read again before
  // the copying below can be tested against stored data.
  ASSERT_EQ(0, pageEditor->AddTemplatePage(tpl));
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  const std::string saved = work_ / "templates.ktvf";
  // The file is copied now, while page 2 names the template and no page has been duplicated yet.
  // It is the source for the copy into another book at the end, when the current document is no
  // longer open.
  ASSERT_EQ(0, qx::test::RunCommand("cp '" + path_ + "' '" + saved + "'", nullptr));
  ASSERT_NE(nullptr, Reopen());

  // Lists the IDs of the templates a page names. It reads doc_ on each call, because the test
  // reopens the document between calls.
  auto names = [this](unsigned n) {
    std::vector<long> ids;
    IXEKDoc* client = doc_;
    auto* at = dynamic_cast<CXPLPage*>(client->GetPage(n));
    // A page that cannot be had or parsed gives -1 and not an empty list, since empty is the
    // expected result for the last copy and a failure would pass as success. In the same way an
    // entry that is not a template page counts as 0 and is not skipped.
    if (!at || at->Parse(XPL_PAGE_PARSED_RESOURCES) != 0) return std::vector<long>{-1};
    for (unsigned i = 0; i < at->GetTemplatePageCount(); ++i) {
      auto* t = dynamic_cast<CXPLTemplatePage*>(at->GetTemplatePageByIndex(i));
      ids.push_back(t ? t->GetID() : 0);
    }
    return ids;
  };
  ASSERT_EQ(std::vector<long>{id}, names(2));
  const unsigned count = doc_->GetPageCount();
  CXPLObject* copy = nullptr;
  // The pointer was taken before the document was reopened, so it is read again from doc_ before
  // use.
  client = doc_;
  ASSERT_EQ(0, DocEditor(doc_)->InsertPage(count + 1, dynamic_cast<CXPLObject*>(client->GetPage(2)), copy));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(std::vector<long>{id}, names(count + 1)) << "before the save";
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(std::vector<long>{id}, names(count + 1)) << "after the save";
  EXPECT_EQ(std::vector<long>{id}, names(2));

  // Into another book: its page tree gives the copy its templates, none of the source's.
  ASSERT_NE(nullptr, Open("big.ktvf"));
  // Page 2 of the saved copy, the one that names a template, becomes page 1 here.
  ASSERT_EQ(0, DocEditor(doc_)->InsertPage(1, ktvf_test::W(saved).c_str(), 2, 1));
  EXPECT_EQ(std::vector<long>{}, names(1));
}

// A blank page appended and saved reads back with one body layer holding one empty block.
TEST_F(DocumentPagesTest, BlankPagesAreAppendedAndReadBack) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  for (int k = 0; k < 3; ++k) {
    CXPLObject* page = nullptr;
    // A null source makes a blank page, and the page count plus one is the position that appends.
    ASSERT_EQ(0, editor->InsertPage(doc_->GetPageCount() + 1, nullptr, page));
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(page, doc_->GetPage(doc_->GetPageCount(), false));
    // Balances the GetPage in the check above. The count is unchanged since then, so it still
    // names the same page.
    doc_->ReleasePage(doc_->GetPageCount(), false);
  }
  // One in the middle: the pages after it move up with their cache entries.
  CXPLObject* old = doc_->GetPage(30, false);
  // Bound as page 30 first, so that the checks below can see the insertion change its number to
  // 31.
  CXPLPage::BindToDocument(doc_, 30, old);
  CXPLObject* middle = nullptr;
  ASSERT_EQ(0, editor->InsertPage(30, nullptr, middle));
  EXPECT_EQ(old, doc_->GetPage(31, false));
  EXPECT_EQ(31u, static_cast<CXPLPage*>(old)->GetPageNumber());
  EXPECT_EQ(doc_->GetPageIDByNum(31), static_cast<CXPLPage*>(old)->GetPageID());
  EXPECT_EQ(middle, doc_->GetPage(30, false));
  EXPECT_EQ(30u, doc_->GetPageNumByID(doc_->GetPageIDByNum(30)));
  EXPECT_EQ(64u, doc_->GetPageCount());
  // The list is in order of insertion but holds current numbers: the appended pages went in as 61,
  // 62 and 63, and the later insertion at 30 moved each up by one.
  const std::vector<unsigned> inserted = {62, 63, 64, 30};
  EXPECT_EQ(inserted, doc_->GetInsertedPageNums());
  // Taken before the save, so the comparison after reopening shows that saving and reading back
  // keep every ID and its position.
  const std::vector<long> ids = PageIDs();

  ASSERT_EQ(0, editor->Save(true));
  EXPECT_TRUE(doc_->GetInsertedPageNums().empty());
  int status = 0;
  const std::string report = PkgCheck("verify --strict '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(ids, PageIDs());
  // The page inserted in the middle, and the first and last of the appended ones.
  for (unsigned n : {30u, 62u, 64u}) {
    SCOPED_TRACE(n);
    auto* page = dynamic_cast<CXPLPage*>(doc_->GetPage(n, false));
    ASSERT_NE(nullptr, page);
    // The page is bound to the document before it is parsed, and its content is looked at after
    // the parse.
    CXPLPage::BindToDocument(doc_, n, page);
    ASSERT_EQ(0, page->Parse(XPL_PAGE_PARSED_RESOURCES));
    ASSERT_NE(nullptr, page->GetContent());
    ASSERT_EQ(1u, page->GetContent()->m_pLayers.size());
    const CXPLLayer& layer = *page->GetContent()->m_pLayers[0];
    EXPECT_EQ(4, layer.GetLayerType()) << "body";
    ASSERT_EQ(1u, layer.GetPageBlockCount());
    // A block may have no unit list at all or an empty one; both count as an empty block.
    EXPECT_EQ(0u, layer.GetPageBlockByIndex(0)->m_pUnits
                      ? layer.GetPageBlockByIndex(0)->m_pUnits->size()
                      : 0u);
  }
}

// A page made and removed again before any save never reaches the package: a part written for
// it would be one nothing refers to.
TEST_F(DocumentPagesTest, PageRemovedBeforeItsFirstSaveWritesNothing) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  CXPLObject* page = nullptr;
  ASSERT_EQ(0, editor->InsertPage(3, nullptr, page));
  // The location must be read now: after the removal, number 3 belongs to another page.
  const std::string gone = PageLoc(3);
  ASSERT_EQ(0, editor->InsertPage(doc_->GetPageCount() + 1, nullptr, page));
  const std::string kept = PageLoc(doc_->GetPageCount());
  ASSERT_FALSE(gone.empty());
  // If the two pages shared a location, the two listing checks below would contradict each other.
  ASSERT_NE(gone, kept);
  ASSERT_EQ(0, editor->RemovePage(3));
  // The removed list records the page although it was not yet saved, so the save has to tell it
  // apart from pages the package holds.
  ASSERT_EQ(1u, doc_->GetRemovedPages().size());

  ASSERT_EQ(0, editor->Save(true));
  int status = 0;
  const std::string listing = PkgCheck("ls '" + path_ + "'", &status);
  ASSERT_EQ(0, status) << listing;
  // The tab ends the path column, so the search matches the whole path and not the start of a
  // longer one.
  EXPECT_NE(std::string::npos, listing.find(kept + "\t")) << listing;
  EXPECT_EQ(std::string::npos, listing.find(gone + "\t")) << listing;
  const std::string report = PkgCheck("verify --strict '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
  EXPECT_FALSE(doc_->IsModified());
}

// New forms are made once and name their part in the root; removing them drops both.
TEST_F(DocumentPagesTest, FormsAreMadeOnceAndRemovedWithTheirPart) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  ASSERT_EQ(nullptr, doc_->GetFormsObject());
  // Removing forms that are not there succeeds and leaves the document unmodified, unlike removing
  // a page section from a document without a list.
  EXPECT_EQ(0, editor->RemoveForms());
  EXPECT_FALSE(doc_->IsModified()) << "nothing was there to remove";

  CXPLForms* forms = editor->CreateForms();
  ASSERT_NE(nullptr, forms);
  EXPECT_EQ(forms, editor->CreateForms());
  EXPECT_EQ(forms, doc_->GetFormsObject());
  EXPECT_TRUE(doc_->IsModified());
  // The location is held twice, in the document and in the forms object, and the two must agree
  // for the root part to name the right part.
  EXPECT_TRUE(doc_->m_strFormsLoc == forms->m_strLocation);
  EXPECT_NE(std::string::npos, RootXML(16, 0x102).find("Forms.xml</Forms>"));
  EXPECT_EQ(std::string::npos, RootXML(1, 0x102).find("<Forms")) << "not in the archival subset";

  ASSERT_EQ(0, editor->RemoveForms());
  EXPECT_EQ(nullptr, doc_->GetFormsObject()) << "the part is not read again";
  EXPECT_TRUE(doc_->m_strFormsLoc.IsEmpty());
  EXPECT_EQ(std::string::npos, RootXML(16, 0x102).find("<Forms"));
}

// Boxes and sections change under the document's write lock while another thread reads the
// document's pages and boxes (the ThreadSanitizer build checks the pairing).
TEST_F(DocumentPagesTest, ReaderThreadSeesWholeBoxesDuringEdits) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLDocumentEditor* editor = DocEditor(doc_);
  __DK_BOX start;
  start.x1 = start.y1 = 1;
  ASSERT_EQ(0, editor->SetPageBox(3, start));  // square from the first read on
  // These two are the only variables the threads share apart from the document, and they are
  // atomic so that the test adds no data race of its own.
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  // Apart: one reader's lock would order the other's reads after the writer's.
  std::thread boxes([&] {
    while (!done.load()) {
      __DK_BOX box;
      // Each box written is a square, so unequal sides mean that a read mixed two writes. With x
      // taken from round 4 and y from round 3, the sides would be 8 and 6.
      if (doc_->GetPageBox(3, box) == 0 && box.x1 - box.x0 != box.y1 - box.y0) ++torn;
    }
  });
  std::thread pages([&] {
    while (!done.load()) {
      // The edits touch boxes and sections but no pages, so page 7 must map to its ID and back to
      // 7 throughout.
      if (doc_->GetPageNumByID(doc_->GetPageIDByNum(7)) != 7) ++torn;
    }
  });
  for (int i = 0; i < 300; ++i) {
    __DK_BOX square;
    square.x0 = square.y0 = -i;
    square.x1 = square.y1 = i;
    // No ASSERT while the reader runs: it must be joined first.
    EXPECT_EQ(0, editor->SetPageBox(3, square));
    EXPECT_EQ(0, editor->AddPageSection(Section(L"s")));
    // This thread is the one that changes the sections, so it can read the list between its own
    // edits.
    const unsigned sections = doc_->m_pPages->GetSections()->GetPageSectionCount();
    // In the first round there is a single section and nothing to move.
    if (sections > 1) { EXPECT_EQ(0, editor->MovePageSection(0, sections - 1)); }
    if (i % 2) { EXPECT_EQ(0, editor->RemovePageSectionByIndex(0)); }
  }
  // The flag ends both loops, and the counter is read after both threads have been joined, when it
  // can no longer change.
  done = true;
  boxes.join();
  pages.join();
  EXPECT_EQ(0, torn.load());
  // 300 sections were added and one was removed in each odd round, 150 in all.
  EXPECT_EQ(150u, doc_->m_pPages->GetSections()->GetPageSectionCount());
}
