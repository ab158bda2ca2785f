// The book's layout callbacks: fonts resolved through generic families, custom fonts and book
// fonts with the style-font cache, images extracted once and measured once with nothing left in
// the working folder after close, page records, link destinations and placed drawings.
#include "tests/engine/epub/book_testutil.h"

namespace {

using namespace epub_book_test;

TEST_F(EPKBookTest, FontResolutionGenericFamiliesAndCache) {
  BookPtr owned = OpenBook();
  ASSERT_NE(nullptr, owned);
  CEPKBook* book = Book(owned);
  __EKFONTFORCHARSET fonts[1];
  fonts[0].faceName = L"WenQuanYi Zen Hei";
  fonts[0].charset = 134;
  fonts[0].genericFamily = EK_FONTKIND_MONOSPACE;
  __EKLAYOUTPARAM q;
  q.fonts = fonts;
  q.fontCount = 1;
  ASSERT_EQ(0, book->SetDefaultLayoutParam(&q));

  __EKCSSSTYLE style;
  style.id = 41;
  style.EnsureFont()->families.push_back(CUnicodeString(L"MONOSPACE"));
  auto faceOf = [&](int charset, long& id) -> std::wstring {
    __MP_FONT font;
    id = CallBack(owned)->SetMPFontFromFontInfo(font, &style, charset, false);
    EXPECT_EQ(2, font.nFontType);
    const auto* unit = static_cast<const CXPLFont*>(font.pszFontName);
    if (!unit || id == 0) return L"";
    EXPECT_EQ(unit, book->FindFontById(id));
    return unit->GetFontName() ? unit->GetFontName() : L"";
  };
  long chinese = 0, latin = 0;
  EXPECT_EQ(L"WenQuanYi Zen Hei", faceOf(134, chinese));
  EXPECT_NE(0, chinese);
  EXPECT_NE(L"WenQuanYi Zen Hei", faceOf(0, latin));
  EXPECT_NE(chinese, latin);

  // The second lookup of the style and charset is answered from the cache.
  CEPKBook::StyleFontCache& cache = book->GetStyleFontCache();
  __EKSTYLEFONTCACHKEY key;
  key.fontId = 41;
  key.charset = 134;
  ASSERT_EQ(1u, cache.count(key));
  EXPECT_EQ(chinese, cache[key].first);
  CXPLFont* other = book->FindFontById(latin);
  ASSERT_NE(nullptr, other);
  cache[key] = {latin, other};  // a marker only the cache can give
  long again = 0;
  faceOf(134, again);
  EXPECT_EQ(latin, again);

  // Changing the fonts empties the cache; the same face keeps its one unit.
  EXPECT_EQ(0, book->UseCustomFonts(nullptr, 0));
  ASSERT_EQ(0, book->SetDefaultLayoutParam(&q));
  EXPECT_TRUE(cache.empty());
  EXPECT_EQ(L"WenQuanYi Zen Hei", faceOf(134, again));
  EXPECT_EQ(chinese, again);

  // A custom font for the charset wins over the style.
  __EKFONTFORCHARSET custom[1];
  custom[0].faceName = L"DejaVu Sans";
  custom[0].charset = 134;
  ASSERT_EQ(0, book->UseCustomFonts(custom, 1));
  EXPECT_EQ(L"DejaVu Sans", faceOf(134, again));
}

TEST_F(EPKBookTest, BookFontsEmbedOnlyWhenAllowed) {
  BookPtr owned = OpenBook();
  ASSERT_NE(nullptr, owned);
  CEPKBook* book = Book(owned);
  // Laying chapter 2 out reads its sheet, whose @font-face enters the book's fonts.
  CEPKChapter* chapter = owned->GetChapter(2);
  ASSERT_NE(nullptr, chapter);
  CXPLObject* page = chapter->GetPage(1, nullptr);
  ASSERT_NE(nullptr, page);
  chapter->AutoReleasePage(page);
  auto found = book->GetBaseBook()->fonts.find(CUnicodeString(L"BookFace"));
  ASSERT_NE(book->GetBaseBook()->fonts.end(), found);
  ASSERT_FALSE(found->second->variants.empty());
  const __EKCSSFONTITEM* variant = found->second->variants.front().get();
  ASSERT_TRUE(variant->hasFiles);

  struct Case {
    const char* name;
    long styleId;
    bool bookFonts;
    bool embedded;
  };
  for (const Case& c : {Case{"book fonts off", 51, false, false}, Case{"book fonts on", 52, true, true}}) {
    SCOPED_TRACE(c.name);
    __EKCSSSTYLE style;
    style.id = c.styleId;
    style.EnsureFont()->fontItems.push_back(variant);
    __MP_FONT font;
    const long id = CallBack(owned)->SetMPFontFromFontInfo(font, &style, 0, c.bookFonts);
    const auto* unit = static_cast<const CXPLFont*>(font.pszFontName);
    ASSERT_NE(nullptr, unit);
    EXPECT_NE(0, id);
    EXPECT_EQ(c.embedded, unit->IsEmbedded());
    const std::wstring name = unit->GetFontName() ? unit->GetFontName() : L"";
    EXPECT_EQ(c.embedded, name == L"BookFace") << std::string(name.begin(), name.end());
  }
}

TEST_F(EPKBookTest, ImagesAreExtractedAndMeasuredOnceAndGoneAfterClose) {
  {
    BookPtr owned = OpenBook();
    ASSERT_NE(nullptr, owned);
    CEPKBook* book = Book(owned);
    CE2XBookCallBack* cb = CallBack(owned);
    EXPECT_EQ(0, cb->AddImage(1, L"OEBPS/Images/pic.png", 5));
    EXPECT_EQ(0, cb->AddImage(1, L"OEBPS/Images/pic.png", 6));
    EXPECT_EQ(0, cb->AddImage(1, L"OEBPS/Images/pic.png", 0));  // no id: ignored
    EXPECT_EQ(0, cb->AddImage(1, nullptr, 7));
    EXPECT_EQ(1u, book->ExtractedFileCount());
    EXPECT_EQ(0, cb->AddImage(2, L"OEBPS/Images/cover.png", 8));
    EXPECT_EQ(2u, book->ExtractedFileCount());
    ASSERT_NE(nullptr, book->FindImage(5));
    ASSERT_NE(nullptr, book->FindImage(6));
    EXPECT_EQ(nullptr, book->FindImage(7));
    EXPECT_EQ(book->FindImage(5)->path, book->FindImage(6)->path);
    const CUnicodeString& wide = book->FindImage(5)->path;
    const std::string path(wide.GetBuffer(), wide.GetBuffer() + wide.Length());  // ASCII
    // Extracted into the kit's working folder.
    EXPECT_EQ(0u, path.rfind(working_, 0)) << path;

    long w = 0, h = 0;
    EXPECT_EQ(1, cb->GetImagePixel(5, w, h));
    EXPECT_EQ(24, w);
    EXPECT_EQ(16, h);
    EXPECT_EQ(2u, WorkingFiles().size());
    // Measured once: the size stays known without the file.
    ASSERT_EQ(0, std::remove(path.c_str()));
    EXPECT_EQ(1, cb->GetImagePixel(5, w, h));
    EXPECT_EQ(24, w);
    EXPECT_EQ(0, cb->GetImagePixel(6, w, h));  // never measured, and its file is gone
    EXPECT_EQ(0, cb->GetImagePixel(99, w, h));
    EXPECT_EQ(1, cb->GetImagePixel(8, w, h));
    EXPECT_EQ(30, w);
    EXPECT_EQ(40, h);
    EXPECT_EQ(1u, WorkingFiles().size());
  }
  EXPECT_TRUE(WorkingFiles().empty());
}

TEST_F(EPKBookTest, PageRecordsDestinationsAndGraphsThroughTheCallBack) {
  BookPtr owned = OpenBook();
  ASSERT_NE(nullptr, owned);
  CEPKBook* book = Book(owned);
  CE2XBookCallBack* cb = CallBack(owned);
  EXPECT_EQ(2, cb->GetAppType());
  EXPECT_EQ(0, cb->AddStructurePiece(nullptr));
  EXPECT_EQ(nullptr, cb->GetCrossPageGraphs(0));
  EXPECT_EQ(nullptr, cb->GetCrossPageGraphs(4));
  EXPECT_EQ(book->GetChapter(3)->GetCrossPageGraphs(), cb->GetCrossPageGraphs(3));

  struct Case {
    long page, chapter, result;
  };
  for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 0}, Case{1, 4, 0}, Case{2, 2, 1}}) {
    EXPECT_EQ(c.result, cb->AddToPage(c.page, c.chapter)) << c.page << "/" << c.chapter;
  }
  EXPECT_EQ(2, book->GetChapter(2)->GetPageRecordCount());
  EXPECT_EQ(0, cb->AddNodeToPage(3, 2, nullptr));  // records made, no node
  EXPECT_EQ(3, book->GetChapter(2)->GetPageRecordCount());
  EKDataNodePtr node(new __EKDATANODE);
  EXPECT_EQ(1, cb->AddNodeToPage(5, 2, std::move(node)));
  EXPECT_EQ(5, book->GetChapter(2)->GetPageRecordCount());
  ASSERT_NE(nullptr, book->GetChapter(2)->GetPageRecord(5));
  EXPECT_EQ(1u, book->GetChapter(2)->GetPageRecord(5)->content.size());

  // Destinations: a chapter's list, or the book's for other numbers; a null one is dropped.
  cb->CachOutDst(nullptr, std::make_unique<__EKOUTLINEDEST>(), 3);
  cb->CachOutDst(nullptr, std::make_unique<__EKOUTLINEDEST>(), 9);
  cb->CachOutDst(nullptr, nullptr, 3);
  EXPECT_EQ(1u, book->GetChapterCache(3).destinations.size());
  EXPECT_EQ(1u, book->GetChapterCache(0).destinations.size());
  EXPECT_EQ(0u, book->GetChapterCache(1).destinations.size());

  // A graph less than a pixel wide is placed nowhere.
  __EKGRAPHCONTENT graph;
  graph.drawBox = __DK_BOX{0, 0, 0.5, 10};
  EXPECT_EQ(1, cb->AddGraphNodesToPage(1, 1, &graph, __DK_BOX{0, 0, 100, 100}, nullptr));
  ASSERT_NE(nullptr, book->GetChapter(1)->GetPageRecord(1));
  EXPECT_TRUE(book->GetChapter(1)->GetPageRecord(1)->content.empty());
  EXPECT_EQ(0, cb->AddGraphNodesToPage(1, 1, nullptr, __DK_BOX{0, 0, 100, 100}, nullptr));
  graph.drawBox = __DK_BOX{0, 0, 50, 20};
  EXPECT_EQ(1, cb->AddGraphNodesToPage(1, 1, &graph, __DK_BOX{10, 10, 110, 50}, nullptr));
  ASSERT_EQ(1u, book->GetChapter(1)->GetPageRecord(1)->content.size());
  const __EKPAGELAYOUTGRAPH* placed =
      book->GetChapter(1)->GetPageRecord(1)->content[0].graph.get();
  ASSERT_NE(nullptr, placed);
  // Scale 2 (fits 50 x 20 into 100 x 40) and offset 10 px, in document units at 96 dpi.
  const double unit = book->GetXEKPageUnit();
  EXPECT_NEAR(2 * 25.4 / 96 / unit, placed->matrix.a, 1e-3);
  EXPECT_NEAR(10 * 25.4 / 96 / unit, placed->matrix.e, 1e-3);
  EXPECT_NEAR(10 * 25.4 / 96 / unit, placed->matrix.f, 1e-3);

  // Clearing every chapter keeps the book open and empties the caches.
  EXPECT_EQ(0, book->ClearAllChapters(false));
  EXPECT_EQ(0u, book->GetChapterCache(3).destinations.size());
  EXPECT_EQ(0u, book->GetChapterCache(0).destinations.size());
  EXPECT_EQ(3, book->GetChapterCount());
  EXPECT_EQ(-1, CDKRWLock::HeldMode(book->GetLock()));
}

}  // namespace
