// The container, OPF and NCX readers and the outline over the generated fixture books
// (make_epub_fixtures.py), read through the real zip container.
#include "engine/base/DKCodeConvert.h"
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKNCXParser.h"
#include "engine/epub/CEKOPFParser.h"
#include "engine/epub/CEKOutline.h"
#include "engine/epub/CEKRootParser.h"
#include "engine/epub/EKResult.h"
#include "engine/storage/COCFContainer.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/epubbook.h"
#include "tests/support/heapmeter.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

// gtest builds a new fixture object for each test, so work_ and containers_ start empty every
// time, while the static dir_ is made once and shared by the whole suite.
class PackageReaders : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = epub_test::FixtureDir("make_epub_fixtures.py", " --bomb --deep");
  }
  // Without this reset the static pointer would keep the directory object until static destruction
  // at process exit.
  static void TearDownTestSuite() { dir_.reset(); }

  // Loads a fixture book; the container lives as long as the test.
  COCFContainer* Open(const std::string& name) {
    // The container enters the vector before it is loaded, so it is owned even if Load fails. The
    // raw pointer returned below stays valid when the vector grows, because only the unique_ptrs
    // move.
    containers_.emplace_back(new COCFContainer(OCF_CONTAINER_PARAM()));
    const std::string path = *dir_ / (name + ".epub");
    std::unique_ptr<wchar_t[]> w(dk::CharToWChar(path.c_str(), 0));
    // EXPECT rather than ASSERT, since a fatal gtest assertion cannot be used in a function that
    // returns a value. A failed load is recorded and the pointer is still returned.
    EXPECT_EQ(0, containers_.back()->Load(w.get())) << name;
    return containers_.back().get();
  }

  // The return value is the package result. The navigation file's own result goes out through ncx,
  // and the default null drops it.
  long Read(const std::string& name, CEKBaseBook& book, long* ncx = nullptr) {
    return book.ReadPackageFiles(Open(name), ncx);
  }

  // A book made in memory, written and loaded; its container lives as long as the test.
  long ReadBytes(const std::string& bytes, CEKBaseBook& book) {
    // The name uses the count before the new container is added, so each call in a test writes its
    // own file: made0.epub, then made1.epub if nothing else was opened between.
    const std::string path = work_ / ("made" + std::to_string(containers_.size()) + ".epub");
    EXPECT_TRUE(qx::test::WriteFile(path, bytes));
    containers_.emplace_back(new COCFContainer(OCF_CONTAINER_PARAM()));
    std::unique_ptr<wchar_t[]> w(dk::CharToWChar(path.c_str(), 0));
    EXPECT_EQ(0, containers_.back()->Load(w.get()));
    return book.ReadPackageFiles(containers_.back().get(), nullptr);
  }

  static inline std::unique_ptr<qx::test::TempDir> dir_;
  // Declared before containers_ and therefore destroyed after them, so the containers over files
  // written here are gone before the directory object is.
  qx::test::TempDir work_;
  std::vector<std::unique_ptr<COCFContainer>> containers_;
};

// Building a std::wstring from a null pointer is undefined, so a missing entry becomes visible
// text and fails the comparison instead of crashing the test.
std::wstring Str(const wchar_t* s) { return s ? s : L"(null)"; }

}  // namespace

TEST_F(PackageReaders, BookTable) {
  struct Case {
    const char* name;
    const char* book;
    long expect;
    // A plain function pointer is enough because the lambdas capture nothing. They return void, so
    // ASSERT may be used in them; a fatal failure leaves that lambda only and the loop goes on to
    // the next row.
    void (*check)(const CEKBaseBook&);
  };
  const Case kCases[] = {
      {"two rootfiles: both returned, the first read", "two_rootfiles", EKR_OK,
       [](const CEKBaseBook& b) {
         ASSERT_EQ(2u, b.rootFiles.size());
         EXPECT_EQ(CUnicodeString(L"OEBPS/other.opf"), b.rootFiles[1]);
         EXPECT_EQ(L"Book", Str(b.GetInfo(EK_META_TITLE)));
       }},
      {"capitalised Manifest is not matched", "manifest_caps", EKR_PKG_NOSPINE,
       [](const CEKBaseBook& b) { EXPECT_TRUE(b.manifest.empty()); }},
      {"spine before the manifest adds no chapters", "spine_first", EKR_OK,
       [](const CEKBaseBook& b) {
         // The result is still EKR_OK: finding a spine is enough for success even when none of its
         // entries became a chapter. Callers cannot take EKR_OK to mean that chapters exist.
         EXPECT_TRUE(b.chapters.empty());
         EXPECT_EQ(nullptr, b.navFile);
         EXPECT_FALSE(b.manifest.empty());
       }},
      {"duplicate hrefs give one record with two ids", "dup_href", EKR_OK,
       [](const CEKBaseBook& b) {
         // Lookup by href takes the path from the container root, with the OPF's folder in front.
         const __EKEPUBMANIFEST* m = b.FindByHref(L"OEBPS/Text/ch1.xhtml");
         ASSERT_NE(nullptr, m);
         ASSERT_EQ(2u, m->ids.size());
         EXPECT_EQ(CUnicodeString(L"again"), *m->ids[1]);
         // Both ids must lead to the same record, hence the pointer comparison; the second id adds
         // to m->ids and not to the manifest.
         EXPECT_EQ(m, b.FindById(L"again"));
         EXPECT_EQ(5u, b.manifest.size());
       }},
      {"id cover with image/jpeg is the cover image", "cover_id", EKR_OK,
       [](const CEKBaseBook& b) {
         // The id is compared with case: this row's "cover" is taken, while the next row's "Cover"
         // leaves idCoverImage null.
         ASSERT_NE(nullptr, b.idCoverImage);
         EXPECT_EQ(CUnicodeString(L"OEBPS/Images/c.jpg"), b.idCoverImage->href);
         EXPECT_EQ(EK_MANIFEST_IMAGE, b.idCoverImage->type);
       }},
      {"id Cover is not", "cover_id_case", EKR_OK,
       [](const CEKBaseBook& b) { EXPECT_EQ(nullptr, b.idCoverImage); }},
      {"guide cover outside the spine is no cover page", "cover_guide_outside", EKR_OK,
       [](const CEKBaseBook& b) {
         EXPECT_EQ(nullptr, b.guideCoverPage);
         ASSERT_NE(nullptr, b.guideCoverImage);
       }},
      {"no spine", "no_spine", EKR_PKG_NOSPINE,
       [](const CEKBaseBook& b) { EXPECT_EQ(L"No spine", Str(b.GetInfo(EK_META_TITLE))); }},
      {"creators joined, author apart", "basic", EKR_OK,
       [](const CEKBaseBook& b) {
         // Several creators are joined with a comma and a space, and Ann, held as the author, must
         // not show up among them as well.
         EXPECT_EQ(L"Alice, Bob", Str(b.GetInfo(EK_META_CREATOR)));
         EXPECT_EQ(L"Ann", Str(b.GetInfo(EK_META_AUTHOR)));
         EXPECT_EQ(L"Tom & Jerry", Str(b.GetInfo(EK_META_PUBLISHER)));  // one element, pieces
         ASSERT_EQ(3u, b.guide.size());  // guide references, then the tour's site
         EXPECT_EQ(CUnicodeString(L"Stop"), b.guide[2]->title);
         EXPECT_EQ(CUnicodeString(L"t"), b.guide[2]->target.anchor);
         ASSERT_NE(nullptr, b.metaCover);
         EXPECT_EQ(CUnicodeString(L"OEBPS/Images/a.png"), b.metaCover->href);
         ASSERT_NE(nullptr, b.guideCoverPage);
         EXPECT_EQ(1, b.guideCoverPage->spineIndex);
       }},
      {"navigation points", "basic", EKR_OK,
       [](const CEKBaseBook& b) {
         ASSERT_EQ(2u, b.navPoints.size());
         const __EKNCXPOINT& one = *b.navPoints[0];
         EXPECT_EQ(12u, one.playOrder);
         EXPECT_EQ(CUnicodeString(L"s1"), one.target.anchor);
         // children is a pointer that is null for a point with nothing below it, so it is tested
         // before its size is read.
         ASSERT_TRUE(one.children);
         ASSERT_EQ(1u, one.children->size());
         const __EKNCXPOINT& sub = *(*one.children)[0];
         EXPECT_EQ(0u, sub.playOrder);
         // sequence numbers the points in depth-first order, independent of playOrder: this child
         // is 2 and the second top-level point is 3.
         EXPECT_EQ(2, sub.sequence);
         EXPECT_EQ(CUnicodeString(L"One A and more"), sub.label);
         EXPECT_EQ(2, sub.target.manifest->spineIndex);
         // A point whose target has no manifest record is kept with a null manifest, not dropped,
         // so users of navPoints must test the pointer.
         EXPECT_EQ(nullptr, b.navPoints[1]->target.manifest);
         EXPECT_EQ(3, b.navPoints[1]->sequence);
       }},
      {"OPF prefix on elements and attributes", "prefixed_opf", EKR_OK,
       [](const CEKBaseBook& b) {
         EXPECT_EQ(L"Prefixed", Str(b.GetInfo(EK_META_TITLE)));
         EXPECT_EQ(L"Ann", Str(b.GetInfo(EK_META_AUTHOR)));
         EXPECT_EQ(1u, b.chapters.size());
       }},
      {"Dublin Core prefix on metadata", "dc_on_metadata", EKR_OK,
       [](const CEKBaseBook& b) { EXPECT_EQ(L"On metadata", Str(b.GetInfo(EK_META_TITLE))); }},
      {"undeclared Dublin Core prefix is not read", "dc_undeclared", EKR_OK,
       [](const CEKBaseBook& b) { EXPECT_EQ(nullptr, b.GetInfo(EK_META_TITLE)); }},
      {"GBK OPF", "gbk", EKR_OK,
       [](const CEKBaseBook& b) {
         EXPECT_EQ(L"\u4E2D\u6587\u4E66", Str(b.GetInfo(EK_META_TITLE)));
         EXPECT_EQ(2u, b.chapters.size());
       }},
      {"UTF-16LE OPF", "utf16", EKR_OK,
       [](const CEKBaseBook& b) {
         EXPECT_EQ(L"Sixteen \u4E2D\u6587", Str(b.GetInfo(EK_META_TITLE)));
       }},
      {"astral title", "astral_title", EKR_OK,
       [](const CEKBaseBook& b) {
         // The escape names one code point, which the compiler stores as one wchar_t or as a
         // surrogate pair depending on the platform's width, so the expected text fits either.
         EXPECT_EQ(L"Wide \U00020000 end", Str(b.GetInfo(EK_META_TITLE)));
       }},
      {"truncated OPF keeps what was read", "truncated", EKR_PKG_XML,
       [](const CEKBaseBook& b) {
         // An XML error does not clear the book: metadata read before the cut remains, while the
         // spine was never reached.
         EXPECT_EQ(L"Book", Str(b.GetInfo(EK_META_TITLE)));
         EXPECT_TRUE(b.chapters.empty());
       }},
      {"external entity reads nothing", "external_entity", EKR_OK,
       [](const CEKBaseBook& b) { EXPECT_EQ(L"Ext", Str(b.GetInfo(EK_META_TITLE))); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new book for each row, so nothing read for one case can satisfy the checks of the next.
    CEKBaseBook book;
    // Not fatal, so the row's check also runs after a wrong result; several rows expect an error
    // and then inspect what was still filled in.
    EXPECT_EQ(c.expect, Read(c.book, book));
    c.check(book);
  }
}

TEST_F(PackageReaders, ReaderResults) {
  COCFContainer* basic = Open("basic");
  CEKBaseBook book;
  std::vector<CUnicodeString> roots;
  struct Case {
    const char* name;
    long got;
    long expect;
  };
  // The readers run while this array is initialised, in the order written, and the loop below only
  // compares stored results. The later rows feed a reader a file of the wrong kind: well-formed
  // XML without the wanted element gives that reader's own code, and plain text gives EKR_PKG_XML.
  const Case kCases[] = {
      {"root: no container", CEKRootParser().Parse(nullptr, L"META-INF/container.xml", &roots),
       EKR_PKG_BADARG},
      {"root: empty path", CEKRootParser().Parse(basic, L"", &roots), EKR_PKG_BADARG},
      {"root: no out list", CEKRootParser().Parse(basic, L"x", nullptr), EKR_PKG_BADARG},
      {"opf: no book", CEKOPFParser().Parse(basic, L"OEBPS/content.opf", nullptr),
       EKR_PKG_BADARG},
      {"ncx: no book", CEKNCXParser().Parse(basic, L"OEBPS/toc.ncx", nullptr), EKR_PKG_BADARG},
      {"root: missing entry", CEKRootParser().Parse(basic, L"nope.xml", &roots),
       EKR_PKG_EXTRACT},
      {"root: no rootfile", CEKRootParser().Parse(basic, L"OEBPS/content.opf", &roots),
       EKR_PKG_NOROOTFILE},
      {"ncx: no navMap", CEKNCXParser().Parse(basic, L"OEBPS/content.opf", &book),
       EKR_PKG_NONAVMAP},
      {"opf: not an OPF", CEKOPFParser().Parse(basic, L"OEBPS/toc.ncx", &book),
       EKR_PKG_NOSPINE},
      {"ncx: not XML", CEKNCXParser().Parse(basic, L"mimetype", &book), EKR_PKG_XML},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, c.got);
  }
  // The same list went into four failing calls, so this shows that none of them left an entry
  // behind.
  EXPECT_TRUE(roots.empty());
}

TEST_F(PackageReaders, MissingNcxLeavesTheBookReadable) {
  CEKBaseBook book;
  long ncx = 0;
  EXPECT_EQ(EKR_OK, Read("no_ncx", book, &ncx));
  // The failure to extract the navigation file shows only here; the package result above stays
  // EKR_OK.
  EXPECT_EQ(EKR_PKG_EXTRACT, ncx);
  EXPECT_EQ(2u, book.chapters.size());
}

TEST_F(PackageReaders, InflatingEntryRefusedWhileSmall) {
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  CEKBaseBook book;
  EXPECT_EQ(EKR_PKG_EXTRACT, Read("bomb", book));
  // A lower ceiling than the entry's stated size also refuses it before a byte is inflated.
  const long long saved = CEKXMLParser::GetMaxDocumentSize();
  CEKXMLParser::SetMaxDocumentSize(1LL << 30);
  CEKBaseBook book2;
  // Under the ceiling, the entry still inflates a thousand times what it is stored in.
  EXPECT_EQ(EKR_PKG_EXTRACT, Read("bomb", book2));
  // The ceiling is static and would otherwise carry over into later tests in the same process. The
  // EXPECT above does not return on failure, so this line is still reached.
  CEKXMLParser::SetMaxDocumentSize(saved);
  getrusage(RUSAGE_SELF, &after);
  // ru_maxrss is a high-water mark, so the difference is how far the peak rose over both reads:
  // less than 64 MiB.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L * 1024);  // KiB
}

TEST_F(PackageReaders, RepeatedMetadataKeepsItsFirstEntries) {
  // Thousands of titles, creators with roles refined by meta elements, a description: each
  // kind keeps its first kMaxEntriesPerKind elements, joined once.
  const size_t kMany = 3 * CEKOPFParser::kMaxEntriesPerKind;
  std::string metadata;
  for (size_t i = 0; i < kMany; ++i) {
    const std::string n = std::to_string(i);
    // The role arrives in a separate meta after its creator, tied by id: creator a0 has id c0 and
    // the meta refines #c0. The reader therefore has to match the role to a creator it has already
    // read.
    metadata += "<dc:title>t" + n + "</dc:title><dc:creator id=\"c" + n + "\">a" + n +
                "</dc:creator><meta refines=\"#c" + n + "\" property=\"role\">aut</meta>";
  }
  // The empty element in the middle must add no separator: the expected text is "one, two", not
  // "one, , two".
  metadata += "<dc:description>one</dc:description><dc:description></dc:description>"
              "<dc:description>two</dc:description>";
  qx::test::EpubSpec spec = qx::test::ChaptersOnly({qx::test::Xhtml("<p>x</p>")});
  spec.metadata = metadata;
  CEKBaseBook book;
  ASSERT_EQ(EKR_OK, ReadBytes(qx::test::MakeEpub(spec), book));
  std::wstring titles = L"T";  // the spec's own first title
  std::wstring authors;
  // One pass fewer than the limit, because the title T already takes a place. With a limit of 3
  // the result would be "T, t0, t1", while the authors below would be "a0, a1, a2".
  for (size_t i = 0; i + 1 < CEKOPFParser::kMaxEntriesPerKind; ++i)
    titles += L", t" + std::to_wstring(i);
  for (size_t i = 0; i < CEKOPFParser::kMaxEntriesPerKind; ++i)
    authors += (i ? L", a" : L"a") + std::to_wstring(i);
  ASSERT_TRUE(book.info[EK_META_TITLE]);
  EXPECT_EQ(titles, Str(book.info[EK_META_TITLE]->GetBuffer()));
  ASSERT_TRUE(book.info[EK_META_AUTHOR]);
  EXPECT_EQ(authors, Str(book.info[EK_META_AUTHOR]->GetBuffer())) << "refined to authors";
  // Every creator was refined to an author, so the creator entry is never made and stays null.
  EXPECT_FALSE(book.info[EK_META_CREATOR]);
  ASSERT_TRUE(book.info[EK_META_DESCRIPTION]);
  EXPECT_EQ(L"one, two", Str(book.info[EK_META_DESCRIPTION]->GetBuffer()));

  // Returning here skips only the growth measurement, so checks that must always run belong above
  // this line.
  if (!qx::test::HeapMeter::Available()) return;  // the growth is measured optimised
  // Each title was appended to one string, copied whole every time: 32,000 titles 24 s.
  EXPECT_EQ("", qx::test::GrowthFault("repeated titles", 16, 2000, 32000, [&](long long n) {
    qx::test::EpubSpec titled = qx::test::ChaptersOnly({qx::test::Xhtml("<p>x</p>")});
    for (long long i = 0; i < n; ++i) titled.metadata += "<dc:title>abcdefgh</dc:title>";
    CEKBaseBook read;
    EXPECT_EQ(EKR_OK, ReadBytes(qx::test::MakeEpub(titled), read));
  }));
}

TEST_F(PackageReaders, OutlineFromNavigationPointsOrGuide) {
  CEKBaseBook nav;
  ASSERT_EQ(EKR_OK, Read("basic", nav));
  // The outline is given a pointer to the book, which is declared first and so outlives it.
  CEKOutline outline(&nav);
  outline.Parse();
  // The basic book has guide entries as well, yet the first root is a navigation point: the guide
  // is used only when there are no points, as with no_ncx below.
  IEPKOutlineElem* one = outline.GetFirstChild();
  ASSERT_NE(nullptr, one);
  EXPECT_STREQ(L"One", one->GetTitle());
  EXPECT_FALSE(one->GetExpand());
  EXPECT_EQ(1, one->GetDest()->chapterNum);
  EXPECT_STREQ(L"s1", one->GetDest()->anchor);
  IEPKOutlineElem* sub = one->GetFirstChild();
  ASSERT_NE(nullptr, sub);
  // A missing anchor is reported as null and not as an empty string.
  EXPECT_EQ(nullptr, sub->GetDest()->anchor);
  // Siblings are reached through their parent, which returns the child after the one passed, or
  // null after the last.
  EXPECT_EQ(nullptr, one->GetNextChild(sub));
  IEPKOutlineElem* lost = outline.GetNextChild(one);
  ASSERT_NE(nullptr, lost);
  // This is the point without a manifest record; it stays in the outline with chapter number 0.
  EXPECT_EQ(0, lost->GetDest()->chapterNum);
  EXPECT_EQ(nullptr, outline.GetNextChild(lost));
  EXPECT_EQ(nullptr, outline.GetNextChild(sub));  // not a root
  // Null does not mean "start from the beginning"; the first root comes from GetFirstChild alone.
  EXPECT_EQ(nullptr, outline.GetNextChild(nullptr));

  CEKBaseBook guide;
  ASSERT_EQ(EKR_OK, Read("no_ncx", guide));
  CEKOutline fromGuide(&guide);
  fromGuide.Parse();
  IEPKOutlineElem* cover = fromGuide.GetFirstChild();
  ASSERT_NE(nullptr, cover);
  EXPECT_STREQ(L"Cover", cover->GetTitle());
  EXPECT_EQ(nullptr, cover->GetFirstChild());
  IEPKOutlineElem* start = fromGuide.GetNextChild(cover);
  ASSERT_NE(nullptr, start);
  EXPECT_EQ(2, start->GetDest()->chapterNum);
  EXPECT_STREQ(L"top", start->GetDest()->anchor);
}

// Navigation points nested 100,000 deep: the reader keeps the first kEKMaxNavPointDepth
// levels, and the outline is built, walked and freed without recursing past them.
TEST_F(PackageReaders, NavigationNestedPastTheLimitIsLeftOut) {
  CEKBaseBook book;
  ASSERT_EQ(EKR_OK, Read("deep_ncx", book));
  ASSERT_EQ(1u, book.navPoints.size());
  size_t depth = 1;
  // The loop has no bound of its own and ends at the first point without children, so a reader
  // that kept too many levels would be counted in full and fail the comparison after it.
  for (const __EKNCXPOINT* p = book.navPoints[0].get(); p->children; ++depth) {
    ASSERT_EQ(1u, p->children->size());
    p = (*p->children)[0].get();
    // depth is raised only after the body, so p already stands one level deeper than depth says,
    // hence the + 1.
    if (depth + 1 == kEKMaxNavPointDepth) {
      EXPECT_STREQ(L"Level 63", p->label.GetBuffer());
    }
  }
  EXPECT_EQ(kEKMaxNavPointDepth, depth);

  CEKOutline outline(&book);
  outline.Parse();
  size_t levels = 0;
  for (IEPKOutlineElem* e = outline.GetFirstChild(); e; e = e->GetFirstChild()) {
    ++levels;
    // At the deepest element GetFirstChild gives null, so this also passes null to GetNextChild,
    // which must answer null.
    EXPECT_EQ(nullptr, e->GetNextChild(e->GetFirstChild()));
    EXPECT_EQ(1, e->GetDest()->chapterNum);
  }
  EXPECT_EQ(kEKMaxNavPointDepth, levels);
}
