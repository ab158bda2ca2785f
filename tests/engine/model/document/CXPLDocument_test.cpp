// The open document: page boxes, pages parsed on demand into the bounded cache (eviction
// order, holders, changed pages, failed pages), concurrent fetches, and extension parts.
#include "engine/model/document/CXPLDocument.h"

#include "engine/model/document/CXPLExtension.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/storage/DKStorageResult.h"
#include "tests/engine/model/ktvf_testutil.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// Keeps one open file per test. Open() overwrites file_ without destroying the previous file, so a
// test that opens more than one must destroy the earlier one itself and null file_, as the cache
// test does.
class Document : public ktvf_test::Engine {
 protected:
  // The file goes before the base fixture's own teardown, the reverse of the order in which they
  // came up. Documents are not released one by one; they were handed out by the file.
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    ktvf_test::Engine::TearDown();
  }
  // A failed OpenDoc is recorded but does not stop the test: the null doc is returned as it is, so
  // callers assert on the result before using it.
  CXPLDocument* Open(const std::string& name, int index = 0) {
    file_ = OpenFile(name);
    if (!file_) return nullptr;
    IXEKDoc* doc = nullptr;
    EXPECT_EQ(0, file_->OpenDoc(doc, index));
    return static_cast<CXPLDocument*>(doc);
  }
  // Counts by asking IsPageParsed for each number from 1, not by fetching, so the count itself
  // adds nothing to the cache it measures.
  static unsigned Parsed(CXPLDocument* doc) {
    unsigned count = 0;
    for (unsigned n = 1; n <= doc->GetPageCount(); ++n) count += doc->IsPageParsed(n) ? 1 : 0;
    return count;
  }

  CXPLKTVFFile* file_ = nullptr;
};

TEST(CXPLDocumentBoxes, TheRequestedBoxElseThePhysicalOne) {
  struct Case {
    const char* name;
    bool physical, application;
    XEK_PAGEBOX_TYPE type;
    long rc;
    // Tells which box was copied: 1 is the physical box, 2 the application box. 0 means that the
    // box was cleared because neither the requested nor the physical one exists, and 9 that the
    // caller's value was left alone.
    double x0;
  };
  const Case kCases[] = {
      {"physical", true, true, 0, 0, 1},
      {"application", true, true, 1, 0, 2},
      {"content falls back", true, true, 2, 0, 1},
      {"bleed falls back", true, false, 3, 0, 1},
      {"no content, no physical", false, true, 2, XPLR_DOC_BOX_CONTENT, 0},
      {"no physical", false, false, 0, XPLR_DOC_BOX_PHYSICAL, 0},
      {"type 4", true, true, 4, XPLR_DOC_BOX_TYPE, 9},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocument doc;
    __DK_BOX box;
    box.x0 = 9;
    // Without common data there are no boxes to choose from, and the caller's box must keep its 9.
    EXPECT_EQ(XPLR_DOC_BOX_NOCOMMON, doc.GetPageBox(0, box));
    EXPECT_EQ(9, box.x0);
    doc.m_pCommonData = std::make_unique<XPL_DOCCOMMONDATA>();
    __XPL_PAGEAREA& area = doc.m_pCommonData->m_area;
    if (c.physical) area.m_pPhysicalBox.reset(new __DK_BOX{1, 1, 10, 10});
    if (c.application) area.m_pApplicationBox.reset(new __DK_BOX{2, 2, 9, 9});
    EXPECT_EQ(c.rc, doc.GetPageBox(c.type, box));
    EXPECT_EQ(c.x0, box.x0);
  }
}

TEST_F(Document, CacheKeepsThreeQuartersAfterTrimming) {
  struct Case {
    const char* name;
    unsigned capacity;
    unsigned pages;
    // Trimming starts when the count passes the capacity and goes down to three quarters of it,
    // rounded down: 50 * 3 / 4 = 37 and 3 * 3 / 4 = 2. Exactly 50 pages do not pass a capacity of
    // 50, so that row loses none.
    unsigned kept;
  };
  const Case kCases[] = {
      {"capacity 50, 51 pages", 50, 51, 37},
      {"capacity 3, 4 pages", 3, 4, 2},
      {"capacity 50, 50 pages", 50, 50, 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLDocument* doc = Open("big.ktvf");
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(60u, doc->GetPageCount());
    EXPECT_EQ(0, doc->SetPageCacheCapacity(c.capacity));
    for (unsigned n = 1; n <= c.pages; ++n) {
      IXEKPage* page = doc->GetPage(n);
      ASSERT_NE(nullptr, page);
      // Each page is let go before the next is fetched; a held page could not be dropped and the
      // kept counts would come out higher.
      doc->ReleasePage(page);
    }
    EXPECT_EQ(c.kept, Parsed(doc));
    // The most recent pages are the ones kept.
    EXPECT_TRUE(doc->IsPageParsed(c.pages));
    // Page 1 is the oldest, so it survives only in the row where nothing was trimmed. With 51
    // pages the 37 kept are 15 to 51.
    EXPECT_EQ(c.kept == c.pages, doc->IsPageParsed(1));
    // Every row needs an empty cache, so the file is closed and opened again. Nulling file_ keeps
    // TearDown from destroying it a second time.
    XEK_DestroyKTVFFile(file_);
    file_ = nullptr;
  }
}

TEST_F(Document, HeldAndChangedPagesSurvive) {
  CXPLDocument* doc = Open("big.ktvf");
  ASSERT_NE(nullptr, doc);
  EXPECT_EQ(nullptr, doc->GetPage(0u));
  EXPECT_EQ(nullptr, doc->GetPage(61u));
  IXEKPage* held = doc->GetPage(1u);
  ASSERT_NE(nullptr, held);
  // The client has now fetched page 1 twice, yet the single ReleasePage(held) further down frees
  // it: the client's hold is not counted per fetch.
  EXPECT_EQ(held, doc->GetPage(1u));  // one entry, the same page
  // Passing false fetches for an engine user instead of the client. This hold on page 2 is not
  // released before the forced release below.
  CXPLObject* internal = doc->GetPage(2u, false);
  ASSERT_NE(nullptr, internal);
  doc->GetPage(3u, false);
  doc->ReleasePage(3u, false);
  doc->SetPageChanged(3, true);
  for (unsigned n = 4; n <= 20; ++n) doc->ReleasePage(doc->GetPage(n));
  // The capacity is raised to at least 1, and three quarters of 1 rounds down to 0, so no free
  // page is spared for being recent.
  doc->SetPageCacheCapacity(0);  // 1: everything free goes
  EXPECT_EQ(1u, doc->GetPageCacheCapacity());
  EXPECT_TRUE(doc->IsPageParsed(1));  // the client holds it
  EXPECT_TRUE(doc->IsPageParsed(2));  // an engine user holds it
  EXPECT_TRUE(doc->IsPageParsed(3));  // changed
  EXPECT_FALSE(doc->IsPageParsed(4));
  // An internal release leaves the client's hold; the client's release frees it.
  doc->ReleasePage(1u, false);
  EXPECT_TRUE(doc->IsPageParsed(1));
  // A forced release is refused while the client holds the page, and the page stays parsed. An
  // engine user's hold does not stop it, as page 2 shows below.
  EXPECT_EQ(XPLR_DOC_PAGE_HELD, doc->ForceReleasePage(held));
  EXPECT_TRUE(doc->IsPageParsed(1));
  doc->ReleasePage(held);
  EXPECT_FALSE(doc->IsPageParsed(1));
  EXPECT_EQ(0, doc->ForceReleasePage(dynamic_cast<CXPLPage*>(internal)));
  EXPECT_FALSE(doc->IsPageParsed(2));
  // Clearing the mark makes page 3 free to go; releasing page 5 then runs the trimming that drops
  // it.
  doc->SetPageChanged(3, false);
  doc->ReleasePage(doc->GetPage(5));
  EXPECT_FALSE(doc->IsPageParsed(3));
}

TEST_F(Document, TrimmingResumesOncePagesAreLetGo) {
  // Pages all changed leave the trimming nothing to drop; as soon as some are saved (no
  // longer changed) or let go, the next release drops them.
  CXPLDocument* doc = Open("big.ktvf");
  ASSERT_NE(nullptr, doc);
  doc->SetPageCacheCapacity(5);
  for (unsigned n = 1; n <= 12; ++n) {
    ASSERT_NE(nullptr, doc->GetPage(n, false));
    doc->SetPageChanged(n, true);
    doc->ReleasePage(n, false);
  }
  // Twelve pages stay against a capacity of 5: changed pages are not dropped even though no one
  // holds them, so the cache may exceed its limit.
  EXPECT_EQ(12u, Parsed(doc));
  for (unsigned n = 1; n <= 10; ++n) doc->SetPageChanged(n, false);
  // The thirteenth page passes the limit again and the target is 5 * 3 / 4 = 3. Pages 1 to 10 are
  // now free and go, which leaves exactly three.
  doc->ReleasePage(doc->GetPage(13u));
  EXPECT_EQ(3u, Parsed(doc));  // 11 and 12 changed, 13 the newest
  EXPECT_TRUE(doc->IsPageParsed(11) && doc->IsPageParsed(12) && doc->IsPageParsed(13));
  // Held by the client, then let go.
  std::vector<IXEKPage*> held;
  for (unsigned n = 20; n <= 25; ++n) held.push_back(doc->GetPage(n));
  for (IXEKPage* page : held) ASSERT_NE(nullptr, page);
  doc->SetPageChanged(11, false);
  doc->SetPageChanged(12, false);
  // Letting go of page 20 also drops 11 and 12, whose marks were just cleared. Pages 21 to 25 are
  // still held, so the cache stops at five instead of the target of three.
  doc->ReleasePage(held[0]);
  EXPECT_FALSE(doc->IsPageParsed(20));
  EXPECT_FALSE(doc->IsPageParsed(11));
  EXPECT_TRUE(doc->IsPageParsed(25));
  for (size_t i = 1; i < held.size(); ++i) doc->ReleasePage(held[i]);
  // Five pages do not pass a capacity of 5, so releasing 21 to 25 drops none of them; the target
  // of three applies only once the limit is passed.
  EXPECT_EQ(5u, Parsed(doc));
}

TEST_F(Document, PageNumbersAndIds) {
  CXPLDocument* doc = Open("big.ktvf");
  ASSERT_NE(nullptr, doc);
  struct Case {
    unsigned n;
    long id;
  };
  const Case kCases[] = {{1, 1}, {60, 60}, {0, 0}, {61, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.id, doc->GetPageIDByNum(c.n));
    // An id of 0 means that there is no such page, so those rows have nothing to look up in
    // reverse. An unknown id likewise answers page number 0.
    if (c.id) {
      EXPECT_EQ(c.n, doc->GetPageNumByID(c.id));
    }
  }
  EXPECT_EQ(0u, doc->GetPageNumByID(404));
}

TEST_F(Document, AFailedPageStaysFailed) {
  CXPLDocument* doc = Open("broken.ktvf", 1);
  ASSERT_NE(nullptr, doc);
  EXPECT_EQ(nullptr, doc->GetPage(2u));
  // Asking again must give null again, not a half-read page, and the failure must not keep page 3
  // from being read.
  EXPECT_EQ(nullptr, doc->GetPage(2u));
  IXEKPage* page = doc->GetPage(3u);
  EXPECT_NE(nullptr, page);
  doc->ReleasePage(page);
}

TEST_F(Document, TwoThreadsFetchAndReleaseTogether) {
  CXPLDocument* doc = Open("big.ktvf");
  ASSERT_NE(nullptr, doc);
  doc->SetPageCacheCapacity(3);
  auto reader = [doc](unsigned first) {
    for (unsigned round = 0; round < 200; ++round) {
      // Steps of 7 through 60 pages reach every page within 60 rounds, as 7 and 60 share no
      // factor. The first thread starts at page 1 and reaches page 4, where the second starts, in
      // round 9 (63 % 60 = 3), so both walk the same trail and meet on the same pages.
      unsigned n = 1 + (first + round * 7) % 60;
      CXPLObject* page = doc->GetPage(n, round % 2 == 0);
      ASSERT_NE(nullptr, page);
      doc->ReleasePage(n, true);
    }
  };
  std::thread a(reader, 0u), b(reader, 3u);
  a.join();
  b.join();
  // Counted after both joins, when nothing changes the cache any more. The bound is an upper one
  // because the interleaving decides when the last trimming ran.
  EXPECT_LE(Parsed(doc), 3u);
}

TEST_F(Document, ExtensionParts) {
  CXPLDocument* doc = Open("v12_full.ktvf");
  ASSERT_NE(nullptr, doc);
  EXPECT_EQ(4u, doc->GetExtensionPartCount());
  struct Case {
    const char* name;
    const wchar_t* id;
    long rc;
    // On success the caller's id is replaced by the spelling stored in the book, since ids match
    // without regard to case; on failure it stays as given.
    const wchar_t* storedID;
    const wchar_t* partName;
    int length;
  };
  const Case kCases[] = {
      {"reading data in lower case", L"a3f7e980efd1445995d60f2dcb1c8cb6", 0,
       L"A3F7E980EFD1445995D60F2DCB1C8CB6", L"ReadingData", 47},
      {"duplicate id finds the first", L"Dup", 0, L"dup", L"first", 10},
      {"empty data", L"empty", 0, L"empty", L"empty", 0},
      {"unknown", L"nothing", XPLR_DOC_EXT_ID, L"nothing", nullptr, 0},
      {"slash", L"a/b", XPLR_DOC_EXT_BADID, L"a/b", nullptr, 0},
      {"backslash", L"a\\b", XPLR_DOC_EXT_BADID, L"a\\b", nullptr, 0},
      {"dots", L"..", XPLR_DOC_EXT_BADID, L"..", nullptr, 0},
      {"control", L"a\x01", XPLR_DOC_EXT_BADID, L"a\x01", nullptr, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    __DK_EXTENSION_PART part;
    part.partID = c.id;
    EXPECT_EQ(c.rc, doc->GetExtensionPartByID(part));
    EXPECT_STREQ(c.storedID, part.partID);
    EXPECT_STREQ(c.partName, part.name);
    EXPECT_EQ(c.length, part.data.length);
    EXPECT_EQ(0, doc->FreeExtensionPart(part));
    EXPECT_EQ(nullptr, part.data.data);
    // Freeing a second time must be harmless, and so must freeing a part whose lookup failed,
    // because this loop does both.
    EXPECT_EQ(0, doc->FreeExtensionPart(part));
  }
  __DK_EXTENSION_PART part;
  // The second of two ids that differ only in case can be reached by index alone: a lookup of
  // "DUP" finds the entry at index 1.
  EXPECT_EQ(0, doc->GetExtensionPartByIndex(2, part));
  EXPECT_STREQ(L"DUP", part.partID);
  EXPECT_STREQ(L"c", part.company);
  EXPECT_EQ(std::string("second data"),
            std::string(reinterpret_cast<char*>(part.data.data), part.data.length));
  EXPECT_STREQ(L"bin", part.data.name);
  doc->FreeExtensionPart(part);
  EXPECT_EQ(XPLR_DOC_EXT_INDEX, doc->GetExtensionPartByIndex(4, part));
  EXPECT_EQ(1, doc->GetExtensionIndex(doc->GetExtensionPartByID(CUnicodeString(L"DUP"))));
  EXPECT_EQ(-1, doc->GetExtensionIndex(nullptr));
}

TEST_F(Document, TemplatePagesAreReadOnceWhoeverAsks) {
  CXPLDocument* doc = Open("v12_full.ktvf");
  ASSERT_NE(nullptr, doc);
  ASSERT_EQ(2u, doc->GetTemplatePageCount());
  CXPLObject* seen[2] = {};
  // Each thread writes its own slot of seen, and the slots are read after the joins, so the test
  // needs no lock of its own.
  auto reader = [doc, &seen](int i) {
    CXPLObject* tpl = nullptr;
    EXPECT_EQ(DKR_OK, doc->GetTemplatePageByIndex(0, tpl));
    EXPECT_NE(nullptr, tpl);
    EXPECT_EQ(DKR_OK, doc->GetTemplatePageContent(0, seen[i]));
  };
  std::thread a(reader, 0), b(reader, 1);
  a.join();
  b.join();
  ASSERT_NE(nullptr, seen[0]);
  EXPECT_EQ(seen[0], seen[1]);
  // A template whose part does not read is still found (a page draws the rest), and every
  // request answers the code of its one read.
  struct Case {
    const char* name;
    long id;
    // Kept apart from rc because the two can disagree: id 51 gives a template together with
    // DKR_ZPR_NOTFOUND.
    bool found;
    long rc;
  };
  const Case kCases[] = {
      {"by id", 50, true, DKR_OK},
      {"part missing", 51, true, DKR_ZPR_NOTFOUND},
      {"id 0", 0, false, DKR_INVALIDARG},
      {"negative id", -50, false, DKR_INVALIDARG},
      {"unknown", 52, false, DKR_INVALIDARG},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLObject* tpl = nullptr;
    EXPECT_EQ(c.rc, doc->GetTemplatePageByID(c.id, tpl));
    EXPECT_EQ(c.found, tpl != nullptr);
    EXPECT_EQ(c.found, doc->InternalGetTemplatePageByID(c.id) != nullptr);
  }
  CXPLObject* content = nullptr;
  EXPECT_EQ(DKR_OK, doc->GetTemplatePageContent(0, content));
  EXPECT_EQ(seen[0], content);
  for (int twice = 0; twice < 2; ++twice) {  // tried once, answered alike
    EXPECT_EQ(DKR_ZPR_NOTFOUND, doc->GetTemplatePageContent(1, content));
    // content still pointed at the first template's content before the loop, so null here shows
    // that a failed request clears the caller's pointer.
    EXPECT_EQ(nullptr, content);
    CXPLObject* tpl = nullptr;
    EXPECT_EQ(DKR_ZPR_NOTFOUND, doc->GetTemplatePageByIndex(1, tpl));
    EXPECT_NE(nullptr, tpl);
  }
  CXPLObject* none = nullptr;
  EXPECT_EQ(DKR_INVALIDARG, doc->GetTemplatePageByIndex(2, none));
  EXPECT_EQ(nullptr, none);
  EXPECT_EQ(DKR_INVALIDARG, doc->GetTemplatePageContent(2, content));
}

TEST_F(Document, AnExtensionOutsideThePackageHasNoData) {
  CXPLDocument* doc = Open("escape.ktvf");
  ASSERT_NE(nullptr, doc);
  __DK_EXTENSION_PART part;
  // The entry is found, since index 0 does not answer XPLR_DOC_EXT_INDEX; it is the data that
  // fails, with a code of its own.
  EXPECT_EQ(XPLR_DOC_EXT_INDEXDATA, doc->GetExtensionPartByIndex(0, part));
  EXPECT_EQ(nullptr, part.data.data);
}

}  // namespace

namespace {

// Whether a stored page is read for its go-to holders: a page that holds actions or resource
// parts of its own says so however its part is encoded; one that only names them in a text,
// or holds neither, says not.
TEST_F(Document, StoredPagesTellWhetherTheyHoldGotos) {
  struct Row {
    const char* name;
    bool holds;
  };
  const Row kRows[] = {
      {"plain", false},          {"actions", true},       {"page resources", true},
      {"names in a text", false}, {"utf-16 actions", true}, {"utf-16 plain", false},
      {"entity", true},           {"latin-1 actions", true},
  };
  CXPLDocument* doc = Open("goto_holders.ktvf");
  ASSERT_NE(nullptr, doc);
  // Must stop the test on a mismatch, because the loop uses the page number less one as an index
  // into kRows.
  ASSERT_EQ(std::size(kRows), doc->GetPageCount());
  for (unsigned n = 1; n <= doc->GetPageCount(); ++n) {
    SCOPED_TRACE(kRows[n - 1].name);
    EXPECT_EQ(kRows[n - 1].holds, doc->PageMayHoldGotos(n));
    // The answer must come without parsing the page, so asking about a whole book does not fill
    // the page cache.
    EXPECT_FALSE(doc->IsPageParsed(n));
  }
}

}  // namespace
