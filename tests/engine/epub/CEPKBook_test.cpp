// The EPUB book over a started document engine: opening a generated book into an in-memory
// document with its chapters, information, cover and outline; failures that leave it closed;
// action URLs; and the table of settings the reader steers layout with.
#include "tests/engine/epub/book_testutil.h"

#include <atomic>
#include <thread>

namespace {

using namespace epub_book_test;

// A failed open must report the same code twice, as the return value and through the optional
// status pointer, and leave the object usable for another try.
TEST_F(EPKBookTest, BrokenPackageFailsAndLeavesTheBookClosed) {
  BookPtr book(EPK_CreateFile(Widen(Fixture("not_zip.epub")).c_str()));
  ASSERT_NE(nullptr, book);
  long status = 0;
  const long rc = book->Open(&status);
  EXPECT_NE(0, rc);
  EXPECT_NE(DKR_FAILED, rc);  // rewritten to a code of its own site
  EXPECT_EQ(rc, status);
  // A closed book answers with defaults instead of failing: no chapters, and a page unit of 0.1.
  EXPECT_EQ(0, book->GetChapterCount());
  EXPECT_EQ(0.1f, book->GetXEKPageUnit());
  // Open twice after a failure, then a good book object opens as usual.
  EXPECT_EQ(rc, book->Open());
  BookPtr good = OpenBook();
  ASSERT_NE(nullptr, good);
}

TEST_F(EPKBookTest, OpenBookHasChaptersInfoCoverAndOutline) {
  BookPtr book = OpenBook();
  ASSERT_NE(nullptr, book);
  EXPECT_EQ(3, book->GetChapterCount());
  // Chapter numbers start at 1, so with three chapters 0 and 4 are the nearest numbers outside the
  // range on either side, and both must give null.
  EXPECT_EQ(nullptr, book->GetChapter(0));
  EXPECT_EQ(nullptr, book->GetChapter(4));
  for (long n = 1; n <= 3; ++n) {
    ASSERT_NE(nullptr, book->GetChapter(n));
    EXPECT_EQ(n, book->GetChapter(n)->GetChapterNum());
  }
  const __EKBOOKINFO* info = book->GetBookInfo();
  ASSERT_NE(nullptr, info);
  // The text slots may be null, and building a wstring from null is undefined, so each slot is
  // asserted before it is compared.
  ASSERT_NE(nullptr, info->texts[0]);
  EXPECT_EQ(std::wstring(L"Open Book"), info->texts[0]);
  ASSERT_NE(nullptr, info->texts[4]);
  EXPECT_EQ(std::wstring(L"Ann Writer"), info->texts[4]);
  ASSERT_NE(nullptr, book->GetOutline());
  EXPECT_NE(nullptr, book->GetOutline()->GetFirstChild());
  EXPECT_GT(book->GetXEKPageUnit(), 0.0f);

  __DKFILEINFO* cover = nullptr;
  long coverPage = 0;
  ASSERT_EQ(0, book->GetCover(cover, coverPage));
  ASSERT_NE(nullptr, cover);
  const std::string expected = qx::test::ReadFile(Fixture("cover.png"));
  // The length is asserted first because the next check reads expected.size() bytes from the
  // cover's data.
  ASSERT_EQ(static_cast<long>(expected.size()), static_cast<long>(cover->length));
  EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(cover->data), expected.size()));
  EXPECT_EQ(1, coverPage);
  // The caller hands the cover record back through the book, which also nulls the caller's
  // pointer; that makes a second release harmless.
  book->ReleaseCoverFileInfo(cover);
  EXPECT_EQ(nullptr, cover);
  book->ReleaseCoverFileInfo(cover);  // null accepted

  // No public operation leaves the lock held.
  EXPECT_EQ(-1, CDKRWLock::HeldMode(Book(book)->GetLock()));
  EXPECT_EQ(0, Book(book)->GenerateChapterInfo());
  EXPECT_GT(Book(book)->GetTotalChapterSize(), 0);
}

// Parsing an action URL needs no opened book. The prefix is matched with its case, the digits
// right after it are read, and whatever follows them is ignored.
TEST_F(EPKBookTest, ActionURLs) {
  BookPtr book(EPK_CreateFile(L"unopened"));
  ASSERT_NE(nullptr, book);
  struct Case {
    const wchar_t* url;
    long result;
    long chapter;
  };
  // "3x#y" stops at the x and gives 3, and a prefix with no digits succeeds with chapter 0. A
  // number too large for a long is an error, not a clamped value.
  const Case kCases[] = {
      {L"ePub2KTVF://12#x", 0, 12},
      {L"ePub2KTVF://7", 0, 7},
      {L"ePub2KTVF://", 0, 0},
      {L"ePub2KTVF://3x#y", 0, 3},
      {L"epub2ktvf://7", EKR_EPKBOOK_ACTIONURL, 0},
      {L"http://example.com/7", EKR_EPKBOOK_ACTIONURL, 0},
      {L"ePub2KTVF://99999999999999999999999", EKR_EPKBOOK_ACTIONURL, 0},
      {nullptr, EKR_EPKBOOK_ACTIONURL, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url ? std::string(c.url, c.url + wcslen(c.url)) : "null");
    // The -5 is a marker no case expects: the failing cases want 0, so a parser that returned
    // early without writing the output would be caught.
    long chapter = -5;
    EXPECT_EQ(c.result, book->GetChapterNumFromActionURL(c.url, chapter));
    EXPECT_EQ(c.chapter, chapter);
  }
}

TEST_F(EPKBookTest, SettingsTable) {
  BookPtr owned(EPK_CreateFile(L"unopened"));
  CEPKBook* book = Book(owned);
  // This is a reference to the book's live record, so the checks below see the effect of each
  // setter without fetching it again.
  const __EKLAYOUTPARAM& p = book->GetLayoutParam();

  // Screen: a box without area is refused and the old one kept; margins and direction stay.
  const __DK_BOX oldLandscape = p.landscapeBox;
  __DK_BOX zero{0, 0, 0, 0};
  __EKMARGIN margins;
  margins.top = 7;
  // Direction 1 selects the landscape box and margins, 0 the portrait ones. An error here is no
  // rollback: the box is refused, yet the margins and the direction have already been taken.
  EXPECT_EQ(EKR_EPKBOOK_LANDSCAPEBOX, book->SetLayoutScreen(1, &zero, &margins));
  EXPECT_EQ(oldLandscape.x1, p.landscapeBox.x1);
  EXPECT_EQ(oldLandscape.y1, p.landscapeBox.y1);
  EXPECT_EQ(7, p.landscapeMargin.top);
  EXPECT_EQ(1, p.screenDirection);
  __DK_BOX thin{0, 0, 0, 100};
  EXPECT_EQ(EKR_EPKBOOK_PORTRAITBOX, book->SetLayoutScreen(0, &thin, nullptr));
  EXPECT_EQ(EKR_EPKBOOK_DIRECTION, book->SetLayoutScreen(2, nullptr, nullptr));
  // The 0 comes from the refused portrait call, which still switched the direction from 1; the
  // invalid direction 2 then changed nothing.
  EXPECT_EQ(0, p.screenDirection);
  __DK_BOX box{0, 0, 90, 120};
  EXPECT_EQ(0, book->SetLayoutScreen(0, &box, nullptr));
  EXPECT_EQ(120, p.portraitBox.y1);

  // Zoom.
  EXPECT_EQ(1.0, p.zoom);
  // With true the factor multiplies the current zoom, so two calls go 1.0, 2.0, 4.0; with false it
  // replaces the zoom, as the 1.5 below does.
  EXPECT_EQ(0, book->SetLayoutZoom(2.0, true));
  EXPECT_EQ(0, book->SetLayoutZoom(2.0, true));
  EXPECT_EQ(4.0, p.zoom);
  EXPECT_EQ(EKR_INVALIDARG, book->SetLayoutZoom(0, false));
  EXPECT_EQ(EKR_INVALIDARG, book->SetLayoutZoom(-1, true));
  EXPECT_EQ(4.0, p.zoom);
  EXPECT_EQ(0, book->SetLayoutZoom(1.5, false));
  EXPECT_EQ(1.5, p.zoom);

  // Layout parameters: each bad record refused before anything changes.
  struct Bad {
    const char* name;
    void (*spoil)(__EKLAYOUTPARAM&);
    long result;
  };
  // Each entry spoils one aspect of an otherwise good record. The font size case uses 0.00001, so
  // a tiny size must count as zero and not merely an exact 0.
  const Bad kBad[] = {
      {"dpi 0", [](__EKLAYOUTPARAM& q) { q.dpi = 0; }, EKR_EPKBOOK_BADPARAM},
      {"font size 0", [](__EKLAYOUTPARAM& q) { q.defaultFontSize = 0.00001; }, EKR_EPKBOOK_BADPARAM},
      {"zoom 0", [](__EKLAYOUTPARAM& q) { q.zoom = 0; }, EKR_EPKBOOK_BADPARAM},
      {"fonts missing", [](__EKLAYOUTPARAM& q) { q.fontCount = 2; }, EKR_EPKBOOK_BADPARAM},
      {"portrait point", [](__EKLAYOUTPARAM& q) { q.portraitBox = __DK_BOX{5, 5, 5, 5}; },
       EKR_EPKBOOK_PARAMPORTRAIT},
      {"landscape flat",
       [](__EKLAYOUTPARAM& q) {
         q.screenDirection = 1;
         q.landscapeBox = __DK_BOX{0, 0, 100, 0};
       },
       EKR_EPKBOOK_PARAMLANDSCAPE},
  };
  for (const Bad& c : kBad) {
    SCOPED_TRACE(c.name);
    __EKLAYOUTPARAM q;
    // A valid dpi unlike the book's 96 serves as a marker: if a setter copied fields before
    // finishing its checks, 300 would show up in the book's record.
    q.dpi = 300;
    c.spoil(q);
    EXPECT_EQ(c.result, book->SetDefaultLayoutParam(&q));
    EXPECT_EQ(96u, p.dpi);
    EXPECT_EQ(1.5, p.zoom);
  }
  EXPECT_EQ(EKR_EPKBOOK_BADPARAM, book->SetDefaultLayoutParam(nullptr));

  // A good record is copied with its font list; the caller's names may go.
  std::wstring face = L"WenQuanYi Zen Hei";
  __EKFONTFORCHARSET fonts[2];
  fonts[0].faceName = face.c_str();
  fonts[0].charset = 134;
  fonts[0].genericFamily = EK_FONTKIND_MONOSPACE;
  fonts[1].faceName = L"DejaVu Sans";
  fonts[1].charset = 0;
  fonts[1].genericFamily = EK_FONTKIND_DEFAULT;
  __EKLAYOUTPARAM q;
  q.dpi = 150;
  q.fonts = fonts;
  q.fontCount = 2;
  ASSERT_EQ(0, book->SetDefaultLayoutParam(&q));
  // Overwrites the text the first font entry pointed at, so a book that kept the caller's pointer
  // would now return question marks.
  face.assign(face.size(), L'?');
  EXPECT_EQ(150u, p.dpi);
  // The record's own zoom replaces the 1.5 set earlier; it does not multiply it.
  EXPECT_EQ(1.0, p.zoom);
  ASSERT_NE(nullptr, book->GetGenericFace(EK_FONTKIND_MONOSPACE, 134));
  EXPECT_EQ(std::wstring(L"WenQuanYi Zen Hei"), book->GetGenericFace(EK_FONTKIND_MONOSPACE, 134));
  // Kind and charset must both match. Monospace with charset 0 finds nothing, even though the list
  // has a default-kind font for that charset.
  EXPECT_EQ(nullptr, book->GetGenericFace(EK_FONTKIND_MONOSPACE, 0));
  EXPECT_EQ(nullptr, book->GetGenericFace(EK_FONTKIND_SERIF, 134));
  const wchar_t* names[] = {L"MonoSpace", L"serif", L"Other"};
  // Names are replaced in the caller's array. "MonoSpace" matches its generic family regardless of
  // case and becomes the configured face, while "serif" has no face for charset 134 and stays.
  book->PreProcessFontNames(names, 3, 134);
  EXPECT_EQ(std::wstring(L"WenQuanYi Zen Hei"), names[0]);
  EXPECT_EQ(std::wstring(L"serif"), names[1]);
  // The record given back to the book is no trouble.
  __EKLAYOUTPARAM again = book->GetLayoutParam();
  // If this copy shares the book's font list, the setter must copy the names before dropping its
  // old ones, or the lookup below would read released text.
  EXPECT_EQ(0, book->SetDefaultLayoutParam(&again));
  EXPECT_EQ(std::wstring(L"WenQuanYi Zen Hei"), book->GetGenericFace(EK_FONTKIND_MONOSPACE, 134));

  // Custom fonts, paragraph style and text colour.
  EXPECT_EQ(EKR_INVALIDARG, book->UseCustomFonts(nullptr, 1));
  EXPECT_EQ(EKR_INVALIDARG, book->UseCustomFonts(fonts, 0));
  EXPECT_EQ(0, book->UseCustomFonts(fonts + 1, 1));
  ASSERT_EQ(1u, book->GetCustomFonts().size());
  // This compares addresses, not text: the book must hold its own copy of the face name.
  EXPECT_NE(fonts[1].faceName, book->GetCustomFonts()[0].faceName);
  EXPECT_EQ(0, book->UseCustomFonts(nullptr, 0));
  EXPECT_TRUE(book->GetCustomFonts().empty());

  __EKPARAGRAPHSTYLE style;
  style.flags = EK_PARASTYLE_INDENT;
  style.indent = 4;
  EXPECT_EQ(0, book->UseCustompParagraphStyle(&style));
  EXPECT_EQ(4, book->GetBookParams().paragraphStyle.indent);
  EXPECT_EQ(0, book->UseCustompParagraphStyle(nullptr));
  EXPECT_EQ(0, book->GetBookParams().paragraphStyle.flags);
  // Null clears only the flags and leaves the old indent of 4 in the record, so code using the
  // indent has to look at the flags first.
  EXPECT_EQ(4, book->GetBookParams().paragraphStyle.indent);

  __DK_ARGBCOLOR red;
  red.alpha = 255;
  red.red = 200;
  EXPECT_EQ(0, book->UseCustomFrontColor(&red));
  EXPECT_EQ(EK_COLOR_RGB, book->GetCustomTextColor().kind);
  EXPECT_EQ(200, book->GetCustomTextColor().red);
  EXPECT_EQ(0, book->UseCustomFrontColor(nullptr));
  EXPECT_EQ(EK_COLOR_NONE, book->GetCustomTextColor().kind);
  EXPECT_EQ(-1, CDKRWLock::HeldMode(book->GetLock()));
}

TEST_F(EPKBookTest, FirstPageBuildsAndTimeTestOpens) {
  BookPtr owned = OpenBook();
  ASSERT_NE(nullptr, owned);
  CEPKChapter* chapter = owned->GetChapter(1);
  ASSERT_NE(nullptr, chapter);
  __EKPARSELAYOUTRESULT result;
  CXPLObject* page = chapter->GetPage(1, &result);
  EXPECT_EQ(0, result.result);
  ASSERT_NE(nullptr, page);
  // The page goes back to its chapter before the book is opened again below.
  chapter->AutoReleasePage(page);
  EXPECT_EQ(-1, CDKRWLock::HeldMode(Book(owned)->GetLock()));

  EXPECT_EQ(0, owned->OpenForTimeTest());
  EXPECT_EQ(3, owned->GetChapterCount());
  ASSERT_NE(nullptr, owned->GetTimeRecord());
  EXPECT_GE(owned->GetTimeRecord()->open, 0);
}

// Chapters cleared on one thread while another opens the book again: each clear sees the book
// either open, with its chapters, or closed (the ThreadSanitizer build sees a state or chapter
// list read outside the book's lock).
TEST_F(EPKBookTest, ChaptersClearedWhileAnotherThreadOpensTheBook) {
  constexpr int kOpens = 6;
  BookPtr book = OpenBook();
  ASSERT_NE(nullptr, book);
  std::atomic<bool> done{false};
  std::thread opener([&] {
    for (int i = 0; i < kOpens; ++i) EXPECT_EQ(0, book->Open());
    done = true;
  });
  // Use EXPECT here, not ASSERT: leaving the test before the join would destroy a running
  // std::thread, which terminates the program. Alternating the argument exercises both kinds of
  // clearing against the opens.
  for (int i = 0; !done; ++i) EXPECT_EQ(0, book->ClearAllChapters(i % 2 == 0));
  // The thread uses the book and the flag by reference, so it must end before either goes away and
  // before the final chapter count is read.
  opener.join();
  EXPECT_EQ(3, book->GetChapterCount());
  EXPECT_EQ(-1, CDKRWLock::HeldMode(Book(book)->GetLock()));
}

}  // namespace
