// Pages edited through their editors in a document whose page cache holds one page: an
// edited page released and then pushed out of the recently used list by the other pages keeps
// its edits until a save holds them (whether the page itself, a unit it placed, or a unit of
// the resource part it was read with changed), a save into another package does not count as
// holding them, and once the document's own package does the page may leave the cache. Pages
// made in memory leave it too once saved, and the EPUB helper deletes those it made.
#include "engine/editing/CXPLPageEditor.h"

#include "engine/editing/CXPLGraphicRefEditor.h"
#include "engine/editing/CXPLResourceEditors.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/structure/CXEKEPubHelper.h"
#include "tests/engine/editing/editing_testutil.h"

#include <functional>
#include <string>

namespace {

/// The editor of the object behind a model object or any of its interfaces.
template <typename E, typename Face>
E* EditorOf(Face* face) {
  auto* object = face ? static_cast<CXPLObject*>(face->QueryInterface(XEK_IID_OBJECT)) : nullptr;
  return object ? dynamic_cast<E*>(object->GetEditorObj()) : nullptr;
}

class PageCacheEditTest : public edit_test::EditingTest {
 protected:
  static constexpr unsigned kCapacity = 1;  // every page let go of is trimmed at once

  /// Fetches and releases pages first..last as a reader paging through would.
  void Walk(unsigned first, unsigned last) {
    for (unsigned n = first; n <= last; ++n) {
      ASSERT_NE(nullptr, doc_->GetPage(n)) << n;
      doc_->ReleasePage(n);
    }
  }
  /// Page n held by the client, bound to the document as a viewer's page is.
  CXPLPage* Fetch(unsigned n) {
    IXEKPage* page = doc_->GetPage(n);
    CXPLPage::BindToDocument(doc_, n, CXPLPage::FromInterface(page));
    return dynamic_cast<CXPLPage*>(page);
  }
};

// The edit is made on page 1 while a client holds it; the client lets go, a reader walks the
// rest of the book, and the edit must survive to the save and be read back from the package.
TEST_F(PageCacheEditTest, EditedPageSurvivesTrimmingUntilSaved) {
  struct Case {
    const char* name;
    const char* book;
    bool saveAs;  // the book can be copied whole (v12_full.ktvf names parts it lacks)
    // Edits page 1; answers a value the reopened page must show.
    std::function<long(CXPLPage*)> edit;
    std::function<long(CXPLPage*, CXPLDocument*)> readBack;
  };
  const __DK_BOX box{0, 0, 1234, 2345};
  const Case kCases[] = {
      {"page box set through the page editor", "big.ktvf", true,
       [&](CXPLPage* page) {
         return EditorOf<CXPLPageEditor>(page)->SetPageBox(0, box) == 0 ? 1L : 0L;
       },
       [&](CXPLPage* page, CXPLDocument*) {
         __DK_BOX read{};
         if (page->GetPageBox(0, read) != 0) return -1L;
         return read.x1 == box.x1 && read.y1 == box.y1 ? 1L : 0L;
       }},
      {"new unit placed on the page", "big.ktvf", true,
       [](CXPLPage* page) {
         auto* editor = EditorOf<CXPLPageEditor>(page);
         CXPLResourceCollection* list = editor->CreatResourceCollection();
         auto* resources = EditorOf<CXPLResourceCollectionFullEditor>(list);
         auto* path = resources ? dynamic_cast<CXPLPath*>(resources->AddGraphicUnit(XEK_UNIT_PATH))
                                : nullptr;
         if (!path || path->AddRect(__DK_POS{300, 300}, 300, 300) != 0) return 0L;
         IXEKGraphicRef* ref = nullptr;
         if (editor->AddBodyGraphicRef(ref) != 0 || !ref) return 0L;
         if (EditorOf<CXPLGraphicRefEditor>(ref)->SetGraphicUnit(path) != 0) return 0L;
         return path->GetID();
       },
       [](CXPLPage* page, CXPLDocument* doc) {
         if (page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0) return -1L;
         CXPLResourceCollection* read = doc->GetPageResources(1);
         if (!read) return -2L;
         for (long id = 1; id < 100000; ++id)
           if (XPLLocalLookUpBaseUnit(read, id, XEK_UNIT_PATH)) return id;
         return 0L;
       }},
      {"unit added to the resource part the page was read with", "v12_full.ktvf", false,
       [](CXPLPage* page) {
         CXPLDocument* doc = page->GetParentDoc();
         auto* resources = EditorOf<CXPLResourceCollectionFullEditor>(
             doc ? doc->GetPageResources(1) : nullptr);
         auto* path = resources ? dynamic_cast<CXPLPath*>(resources->AddGraphicUnit(XEK_UNIT_PATH))
                                : nullptr;
         if (!path || path->AddRect(__DK_POS{300, 300}, 300, 300) != 0) return 0L;
         return path->GetID();
       },
       [](CXPLPage* page, CXPLDocument* doc) {
         if (page->Parse(XPL_PAGE_PARSED_RESOURCES) != 0) return -1L;
         CXPLResourceCollection* read = doc->GetPageResources(1);
         if (!read) return -2L;
         for (long id = 1; id < 100000; ++id)
           if (XPLLocalLookUpBaseUnit(read, id, XEK_UNIT_PATH)) return id;
         return 0L;
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(nullptr, Open(c.book));
    const unsigned count = doc_->GetPageCount();
    ASSERT_GE(count, 4u);
    ASSERT_EQ(0, doc_->SetPageCacheCapacity(kCapacity));
    CXPLPage* page = Fetch(1);
    ASSERT_NE(nullptr, page);
    const long expect = c.edit(page);
    ASSERT_GT(expect, 0);
    doc_->ReleasePage(1);

    Walk(2, count);
    EXPECT_TRUE(doc_->IsPageParsed(1)) << "the edited page left the cache before its save";

    if (c.saveAs) {
      // A copy elsewhere leaves the document's own package without the edit.
      const std::string copy = work_ / "elsewhere.ktvf";
      ASSERT_EQ(0, FileEditor(file_)->SaveAs(ktvf_test::W(copy).c_str(), 0x102, 16));
      Walk(2, count);
      EXPECT_TRUE(doc_->IsPageParsed(1)) << "a save as counted as holding the edit";
    }

    ASSERT_EQ(0, DocEditor(doc_)->Save(true));
    Walk(2, count);
    EXPECT_FALSE(doc_->IsPageParsed(1)) << "a saved page stays pinned in the cache";

    ASSERT_NE(nullptr, Reopen());
    page = Fetch(1);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(expect, c.readBack(page, doc_));
    doc_->ReleasePage(1);
  }
}

// A forced release (the EPUB helper's, once it has read a page) must neither lose an edit nor
// leave the list of changed parts pointing into a destroyed page.
TEST_F(PageCacheEditTest, ForcedReleaseWaitsForTheSave) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXPLPage* page = Fetch(1);
  ASSERT_NE(nullptr, page);
  const __DK_BOX box{0, 0, 1234, 2345};
  ASSERT_EQ(0, EditorOf<CXPLPageEditor>(page)->SetPageBox(0, box));
  doc_->ReleasePage(1);
  EXPECT_EQ(XPLR_DOC_PAGE_HELD, doc_->ForceReleasePage(page));
  EXPECT_TRUE(doc_->IsPageParsed(1));

  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  EXPECT_EQ(0, doc_->ForceReleasePage(page));
  EXPECT_FALSE(doc_->IsPageParsed(1));

  ASSERT_NE(nullptr, Reopen());
  page = Fetch(1);
  ASSERT_NE(nullptr, page);
  __DK_BOX read{};
  ASSERT_EQ(0, page->GetPageBox(0, read));
  EXPECT_EQ(box.x1, read.x1);
  EXPECT_EQ(box.y1, read.y1);
  doc_->ReleasePage(1);
}

// A book of 2,000 pages made in memory: saved, then paged through, the parsed pages stay
// within the cache's capacity however many were made (a page made and never fetched through
// the table was never trimmed); the package holds every page.
TEST_F(PageCacheEditTest, MadePagesLeaveTheCacheOnceSaved) {
  constexpr unsigned kMade = 2000;
  constexpr unsigned kCache = 8;
  ASSERT_NE(nullptr, Open("big.ktvf"));
  const unsigned stored = doc_->GetPageCount();
  ASSERT_EQ(0, doc_->SetPageCacheCapacity(kCache));
  for (unsigned i = 0; i < kMade; ++i) {
    CXPLObject* made = nullptr;
    ASSERT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, made)) << i;
  }
  ASSERT_EQ(0, DocEditor(doc_)->Save(true));
  auto parsed = [&] {
    unsigned count = 0;
    for (unsigned n = 1; n <= doc_->GetPageCount(); ++n) count += doc_->IsPageParsed(n);
    return count;
  };
  for (unsigned n = 1; n <= doc_->GetPageCount(); ++n) {
    ASSERT_NE(nullptr, doc_->GetPage(n)) << n;
    doc_->ReleasePage(n);
    if (n % 250 == 1 || n == doc_->GetPageCount()) {
      ASSERT_LE(parsed(), kCache) << "after page " << n;
    }
  }
  int status = 0;
  const std::string report = edit_test::PkgCheck("verify '" + path_ + "'", &status);
  EXPECT_EQ(0, status) << report;
  ASSERT_NE(nullptr, Reopen());
  EXPECT_EQ(stored + kMade, doc_->GetPageCount());
  ASSERT_NE(nullptr, doc_->GetPage(stored + kMade));
  doc_->ReleasePage(stored + kMade);
}

// The EPUB conversion's helper deletes a page it made whatever the page holds: the page goes,
// with its parts from the list of changed parts, unless a client holds it.
TEST_F(PageCacheEditTest, TheEpubHelperDeletesItsMadePages) {
  ASSERT_NE(nullptr, Open("big.ktvf"));
  CXEKEPubHelper helper(doc_);
  CXPLObject* made = nullptr;
  ASSERT_EQ(0, DocEditor(doc_)->InsertPage(doc_->GetPageCount() + 1, nullptr, made));
  auto* page = dynamic_cast<CXPLPage*>(made);
  ASSERT_NE(nullptr, page);
  const unsigned n = doc_->GetPageCount();
  // Filled as the conversion fills a page: a unit of its own resources and its reference.
  CXPLResourceCollection* list = EditorOf<CXPLPageEditor>(page)->CreatResourceCollection();
  auto* resources = EditorOf<CXPLResourceCollectionFullEditor>(list);
  ASSERT_NE(nullptr, resources);
  auto* path = dynamic_cast<CXPLPath*>(resources->AddGraphicUnit(XEK_UNIT_PATH));
  ASSERT_NE(nullptr, path);
  ASSERT_EQ(0, path->AddRect(__DK_POS{300, 300}, 300, 300));
  IXEKGraphicRef* ref = nullptr;
  ASSERT_EQ(0, EditorOf<CXPLPageEditor>(page)->AddBodyGraphicRef(ref));
  ASSERT_EQ(0, EditorOf<CXPLGraphicRefEditor>(ref)->SetGraphicUnit(path));
  CXPLParserContext* context = doc_->GetParserContext();
  ASSERT_FALSE(context->ChangedLocs().empty());

  // Held by a client, it stays.
  ASSERT_EQ(made, CXPLPage::FromInterface(doc_->GetPage(n)));
  helper.ForceDeletePage(made);
  EXPECT_TRUE(doc_->IsPageParsed(n));
  doc_->ReleasePage(n);

  helper.ForceDeletePage(made);
  EXPECT_FALSE(doc_->IsPageParsed(n));
  for (CXPLObject* part : context->ChangedLocs()) {
    for (const CXPLObject* at = part; at; at = at->GetParent()) {
      ASSERT_NE(static_cast<const CXPLObject*>(list), at) << "a changed part of the page stayed";
    }
  }
}

}  // namespace
