// The contents container over a real reading screen and generated PDF books: tabs by type, the
// popover on a pad and the modal screen on a phone, catalogue levels and bookmark choices.
#include "iphone/Nuvra/Classes/BookViewer/ReadingContentsViewController.h"

#include <cstring>
#include <functional>

#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKDocPageView.h"
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnNoteView.h"
#include "NuvraKit/Source/Scene/DocView/Paging/QXKReadingFixedDocView.h"
#include "platform/ui/window/desktopinput.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Nuvra/Classes/BookViewer/readertest.h"

namespace reader_test {
namespace {

using namespace qx::ui;

// Twelve chapters on odd pages; the first holds a section that holds a subsection.
qx::testpdf::Doc OutlinedBook() {
  // The third value of an outline entry is the index of its parent, with -1 for the top level. The
  // chapters take indexes 0 to 11, so Section 1.1 lands at 12 and names parent 0, and the
  // subsection names parent 12. Adding an entry before them would shift these links.
  qx::testpdf::Doc d = Book(30);
  for (int i = 0; i < 12; ++i) d.outlines.push_back({"Chapter " + std::to_string(i + 1), 2 * i + 1, -1});
  // Chapter 2 would fall on page 3 by the formula. Page 12 is used instead, which the row text and
  // the jump are later checked against.
  d.outlines[1].page = 12;
  d.outlines.push_back({"Section 1.1", 2, 0});
  d.outlines.push_back({"Subsection 1.1.1", 3, 12});
  return d;
}

// The helpers build on each other: a test opens a book, OpenContents brings up the contents, and
// Contents and TopCatalog then look into them. The note helpers work on page 1 of the open book
// and need no contents.
class ContentsTest : public ReaderTest {
 protected:
  ReadingViewController* OpenOutlined() {
    std::string path = dir_ / "outlined.pdf";
    EXPECT_TRUE(qx::testpdf::Write(path, OutlinedBook()));
    ReadingViewController* r = Open(path, 7);
    // The outline may not be there yet when Open returns, so the tests wait for it before they
    // show a catalogue that reads it.
    EXPECT_TRUE(UITestDriver::waitUntil([r] { return r->getOutline() != nullptr; }));
    return r;
  }
  ReadingContentsViewController* Contents() {
    return dynamic_cast<ReadingContentsViewController*>(reader_->readingContentsViewController());
  }
  // This looks up the level now on top of the catalogue's navigation stack, so its result changes
  // with each push and pop. It reads through Contents(), so the contents must have been opened
  // first.
  ReadingCatalogViewController* TopCatalog() {
    return dynamic_cast<ReadingCatalogViewController*>(Contents()->catalogViewController()->topViewController());
  }
  void OpenContents() {
    // The tap on the page brings up the bars that hold the catalogue button. It must start with
    // the bars hidden, because the same tap puts them away when they show.
    reader_->singleTap(Point(160, 280));
    UITestDriver::tap(reader_->catalogButton());
    Advance(1);
  }
  /// A note made from a long press on the first word of page 1, open for typing.
  AnnNoteView* NoteOnTheFirstWord() {
    auto* view = dynamic_cast<QXKReadingFixedDocView*>(scene()->getActiveDocView());
    if (!view) return nullptr;
    QXKDocPageView* page = view->getImageViewFirst();
    if (!page) return nullptr;
    // The word's box comes from the generator, not from the view, so the opened book must have the
    // same first page as Book(2).
    const qx::testpdf::Box word = qx::testpdf::WordBoxes(Book(2).pages[0])[0];
    const Rect f = page->bounds();
    // PDF points count y upward from the bottom of a 612 x 792 page, while the view counts
    // downward, hence 792 - cy. The 10 moves the press inside the word's left edge. For example,
    // on an image 306 wide a word starting at 72 is pressed at x = 306 * 82 / 612 = 41.
    controller()->longTap(page->convertPointTo(
        Point(f.width() * (word.left + 10) / 612, f.height() * (792 - word.cy()) / 792), scene()->getView().get()));
    // With no selection there is nothing to attach a note to, so the caller gets null and its
    // ASSERT stops the test here.
    if (controller()->getSelectText().empty()) return nullptr;
    controller()->performMenuAction("noteMenuItem:");
    Advance(1);
    AnnNoteView* note = nullptr;
    // The search starts at the window, so it finds the note wherever in the view tree it was
    // added. It does not stop at a match: with several notes the last one visited is returned. The
    // view tree keeps ownership.
    std::function<void(qx::ui::View*)> walk = [&](qx::ui::View* v) {
      if (auto* n = dynamic_cast<AnnNoteView*>(v)) note = n;
      for (const auto& c : v->subviews()) walk(c.get());
    };
    walk(window_.get());
    return note;
  }
  /// The text of the one note stored on page 1, or "" without one.
  std::string StoredNoteText() {
    auto stored = controller()->getAnnotationsByPageNumber(1);
    // Exactly one annotation is required, so a note stored twice gives "" and fails the caller
    // just as a missing one does.
    if (!stored || stored->getAnnotationCount() != 1) return "";
    auto* kept = dynamic_cast<QXKAnnSimpleTextObject*>(stored->annObjects()[0].get());
    return kept ? kept->strContent : "";
  }
};

SDL_Event Typed(const char* text) {
  SDL_Event typed{};
  typed.type = SDL_TEXTINPUT;
  // The event starts zeroed and one byte is held back, so the text always ends in a null. SDL's
  // buffer is short: four Chinese characters take 12 bytes of UTF-8 and fit, while a long text
  // would be cut, perhaps inside a character.
  std::strncpy(typed.text.text, text, sizeof typed.text.text - 1);
  return typed;
}

SDL_Event EscapeKey() {
  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.state = SDL_PRESSED;
  escape.key.keysym.sym = SDLK_ESCAPE;
  return escape;
}

TEST_F(ContentsTest, TabsByDocumentType) {
  ReadingViewController* r = Open(MakeBook("tabs.pdf", 4), 3);
  struct Case {
    const char* name;
    int docType;
    bool pad;
    double catalogX, annX, bookmarkX;  // annX < 0: no annotations tab
  };
  // With three tabs the middle one stands at 111 on a phone and 97 on a pad. Without the
  // annotations tab the other two close in around that place: 67 and 156 average 111.5, and 54 and
  // 142 average 98.
  const Case kCases[] = {
      {"PDF on a phone", 1, false, 21, 111, 201},
      {"KTVF on a phone", 0, false, 21, 111, 201},
      {"plain text on a phone", 2, false, 67, -1, 156},
      {"EPUB on a phone", 3, false, 67, -1, 156},
      {"PDF on a pad", 1, true, 8, 97, 187},
      {"plain text on a pad", 2, true, 54, -1, 142},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The screen kind must be set before the container is built, because the tabs are placed for
    // it when the view is made. The end of the loop body puts the phone back for the next case.
    if (c.pad) Screen::useTablet();
    auto contents = std::make_shared<ReadingContentsViewController>();
    contents->setDocType(c.docType);
    contents->setDelegate(r);
    // The result is not needed: the call makes the view load and so creates the tabs. The document
    // type and the delegate have to be set before it.
    contents->view();
    EXPECT_EQ(c.catalogX, contents->catalogButton()->frame().x());
    EXPECT_EQ(c.bookmarkX, contents->bookMarkButton()->frame().x());
    if (c.annX < 0) {
      EXPECT_EQ(nullptr, contents->annButton());
      // Looking the tag up as well proves that no annotations page was added to the view without
      // its button.
      EXPECT_EQ(nullptr, contents->view()->viewWithTag(ReadingContentsViewController::kAnnotationTag));
    } else {
      ASSERT_NE(nullptr, contents->annButton());
      EXPECT_EQ(c.annX, contents->annButton()->frame().x());
    }
    if (c.pad) {
      EXPECT_EQ(350, contents->catalogButton()->frame().y());
      EXPECT_EQ(Size(290, 388), contents->preferredContentSize());
    } else {
      // The row lies in the background's bottom band, inside the screen.
      const double h = contents->view()->bounds().height();
      // The annotations button is null for the two-tab types, so the loop skips it.
      for (Button* tab : {contents->catalogButton(), contents->annButton(), contents->bookMarkButton()}) {
        if (!tab) continue;
        EXPECT_LE(tab->frame().maxY(), h);
        EXPECT_GE(tab->frame().y(), h - 45);  // the bottom piece is 45 points high
      }
    }
    // The first opening shows the catalogue.
    EXPECT_TRUE(contents->catalogButton()->isSelected());
    EXPECT_FALSE(contents->bookMarkButton()->isSelected());
    EXPECT_FALSE(contents->catalogViewController()->view()->isHidden());
    EXPECT_TRUE(contents->bookMarkViewController()->view()->isHidden());
    // Choosing a tab must change both the button states and the pages' hidden flags, so each pair
    // is checked in its reversed state.
    contents->showBookMarkView();
    EXPECT_TRUE(contents->bookMarkButton()->isSelected());
    EXPECT_FALSE(contents->catalogButton()->isSelected());
    EXPECT_TRUE(contents->catalogViewController()->view()->isHidden());
    EXPECT_FALSE(contents->bookMarkViewController()->view()->isHidden());
    Screen::usePhone();
  }
}

TEST_F(ContentsTest, JapaneseTabTitlesAreSmaller) {
  ReadingViewController* r = Open(MakeBook("ja.pdf", 2), 3);
  const char* old = std::getenv("LANGUAGE");
  // The pointer from getenv may stop being valid once setenv runs, so the value is copied first.
  // Afterwards old only tells whether the variable was set at all.
  std::string saved = old ? old : "";
  struct Case { const char* name; const char* lang; double size; };
  // Only the exact value "ja" gives the 13 point titles; "ja_JP" keeps 15 like English.
  const Case kCases[] = {{"Japanese", "ja", 13}, {"Japanese with a region", "ja_JP", 15}, {"English", "en", 15}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setenv("LANGUAGE", c.lang, 1);
    // The title font is chosen while the view is built, so each language needs a new container.
    auto contents = std::make_shared<ReadingContentsViewController>();
    contents->setDocType(1);
    contents->setDelegate(r);
    contents->view();
    EXPECT_EQ(c.size, contents->catalogButton()->titleLabel()->font().pointSize());
  }
  if (old) setenv("LANGUAGE", saved.c_str(), 1);
  else unsetenv("LANGUAGE");
}

TEST_F(ContentsTest, PhonePresentsModallyAndAChosenBookmarkCloses) {
  ReadingViewController* r = Open(MakeBook("marks.pdf", 8), 4);
  ASSERT_NE(nullptr, r->scene());
  r->didSelectPage({{"page", 6}});
  Advance(1);
  ASSERT_TRUE(r->scene()->addBookMark());
  // Moving away from the bookmarked page matters: if the book stayed on page 6, the later check of
  // the current page would pass without any jump.
  r->didSelectPage({{"page", 2}});
  Advance(1);
  OpenContents();
  ReadingContentsViewController* contents = Contents();
  ASSERT_NE(nullptr, contents);
  EXPECT_NE(nullptr, contents->presentingViewController());
  // A phone presents the container modally, so no popover may exist beside it.
  EXPECT_EQ(nullptr, r->contentsPopover());
  UITestDriver::tap(contents->bookMarkButton());
  auto* list = dynamic_cast<BookMarkViewController*>(contents->bookMarkViewController()->topViewController());
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1u, list->bookmarksArray().size());
  // The row is chosen through the table's delegate method, which stands in for a tap and does not
  // depend on where the row is drawn.
  list->didSelectRowAtIndexPath(*list->tableView(), IndexPath::forRow(0, 0));
  Advance(1);
  EXPECT_EQ(6, CurrentPage());
  EXPECT_EQ(nullptr, contents->presentingViewController());
  EXPECT_EQ(0, r->currentPopView());
  // Opened again: the same container, on the tab last chosen.
  OpenContents();
  // The reading screen keeps its container after dismissal, which is also why the contents pointer
  // can still be read here.
  EXPECT_EQ(contents, Contents());
  EXPECT_TRUE(contents->bookMarkButton()->isSelected());
}

TEST_F(ContentsTest, PhoneClosesOnTheAnnotationNotice) {
  ReadingViewController* r = Open(MakeBook("ann.pdf", 3), 4);
  OpenContents();
  ASSERT_NE(nullptr, Contents()->presentingViewController());
  // The notice handler is called directly on the reading screen, so the closing is tested without
  // having to choose an annotation.
  r->didSelectedAnnotationViewController();
  Advance(1);
  EXPECT_EQ(nullptr, Contents()->presentingViewController());
  EXPECT_EQ(0, r->currentPopView());
}

TEST_F(ContentsTest, PadShowsAPopoverThatASecondPressCloses) {
  Screen::useTablet();
  ReadingViewController* r = Open(MakeBook("pad.pdf", 3), 4);
  // The same press that presents a screen on a phone opens the popover here, and the container
  // then has no presenting controller.
  OpenContents();
  PopoverController* pop = r->contentsPopover();
  ASSERT_NE(nullptr, pop);
  EXPECT_TRUE(pop->isPopoverVisible());
  EXPECT_EQ(nullptr, Contents()->presentingViewController());
  // The panel points at the catalogue button.
  Rect button = r->catalogButton()->convertRectTo(r->catalogButton()->bounds(), nullptr);
  // Both rectangles are converted to window coordinates, as their views have different parents and
  // could not be compared otherwise.
  Rect panel = pop->panelView()->convertRectTo(pop->panelView()->bounds(), nullptr);
  // The panel may open on either side of the button but must not cover it, and the button's middle
  // must lie within the panel's width.
  EXPECT_TRUE(panel.maxY() <= button.y() || panel.y() >= button.maxY());
  const double mid = button.x() + button.width() / 2;
  EXPECT_TRUE(panel.x() <= mid && mid <= panel.maxX());
  ImagePtr img = RenderView(*window_, 1);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "contents_popover.png");
  // No tap on the page comes first, unlike in OpenContents, because the bars are still showing.
  UITestDriver::tap(r->catalogButton());
  Advance(1);
  // The reading screen holds on to the popover controller after it closes, so its state can still
  // be asked.
  EXPECT_FALSE(pop->isPopoverVisible());
  EXPECT_EQ(0, r->currentPopView());
  Device::reset();
}

TEST_F(ContentsTest, CatalogueLevelsOverAnOutlinedBook) {
  ReadingViewController* r = OpenOutlined();
  OpenContents();
  ReadingCatalogViewController* root = TopCatalog();
  ASSERT_NE(nullptr, root);
  // Only the top-level entries count here: the outline has 14 entries, but the section and the
  // subsection belong to deeper levels.
  ASSERT_EQ(12, root->tableView()->numberOfRowsInSection(0));
  ImagePtr img = RenderView(*window_, 1);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "contents_phone_catalog.png");
  // Page texts: chapter 2 lies on page 12.
  auto* second = dynamic_cast<PublicSettingsCell*>(root->tableView()->cellForRowAtIndexPath(IndexPath::forRow(1, 0)));
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(contents::Text("STRING_PAGE_PRE") + "12" + contents::Text("STRING_PAGE_END"),
            second->detailTextLabel()->text());
  // The open-section button pushes the next level, titled with the entry.
  auto* first = root->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
  ASSERT_NE(nullptr, first);
  auto* open = dynamic_cast<Button*>(first->accessoryView().get());
  ASSERT_NE(nullptr, open) << "an entry with sub-entries has the open button";
  UITestDriver::tap(open);
  Advance(1);
  ReadingCatalogViewController* level2 = TopCatalog();
  // A different controller on top shows that a new level was pushed and that the root's own rows
  // were not replaced.
  ASSERT_NE(root, level2);
  EXPECT_EQ("Chapter 1", level2->title());
  EXPECT_EQ("Chapter 1", level2->titleLabel()->text());
  ASSERT_EQ(1, level2->tableView()->numberOfRowsInSection(0));
  auto* section = level2->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
  ASSERT_NE(nullptr, section);
  ASSERT_NE(nullptr, dynamic_cast<Button*>(section->accessoryView().get()));
  UITestDriver::tap(section->accessoryView().get());
  Advance(1);
  ReadingCatalogViewController* level3 = TopCatalog();
  EXPECT_EQ("Section 1.1", level3->title());
  auto* leaf = level3->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0));
  ASSERT_NE(nullptr, leaf);
  // The cast only rules out the open button: a leaf may still have another kind of accessory view.
  EXPECT_EQ(nullptr, dynamic_cast<Button*>(leaf->accessoryView().get()));
  // Back pops one level at a time; at the root it closes the contents.
  UITestDriver::tap(level3->backButton());
  Advance(1);
  // Popping returns to the very same controller, so level2 is used again, while level3 is not
  // touched after its pop because the stack may have released it.
  EXPECT_EQ(level2, TopCatalog());
  UITestDriver::tap(level2->backButton());
  Advance(1);
  EXPECT_EQ(root, TopCatalog());
  // Reaching the root by going back must not close the contents; only the next press, made at the
  // root itself, does.
  EXPECT_NE(nullptr, Contents()->presentingViewController());
  UITestDriver::tap(root->backButton());
  Advance(1);
  EXPECT_EQ(nullptr, Contents()->presentingViewController());
  EXPECT_EQ(0, r->currentPopView());
  // A row jumps to its entry and closes.
  OpenContents();
  // The root level survives the closing along with its container, so the earlier pointer is used
  // for the second opening. Row 1 is Chapter 2, hence page 12 below.
  root->didSelectRowAtIndexPath(*root->tableView(), IndexPath::forRow(1, 0));
  Advance(1);
  EXPECT_EQ(12, CurrentPage());
  EXPECT_EQ(nullptr, Contents()->presentingViewController());
}

// The catalogue alone, over entries made by hand: the cases the outline of a PDF cannot make.
class CatalogKit : public CatalogDelegate {
 public:
  void back() override { ++backs; }
  // An empty outline is reported as null, the answer for a book without a catalogue. Otherwise the
  // pointer leads to the kit's own array, which must outlive its use.
  const QXKArray* getOutline() override { return outline.empty() ? nullptr : &outline; }
  std::string getCurrentCatalogTitle() override { return current; }
  int getDocType() override { return docType; }
  void generateOutline() override { ++generated; }
  // The array is emptied as well as counted, so a later getOutline answers null as it would after
  // a real deletion.
  void deleteOutline() override { ++deleted; outline.clear(); }
  void didSelectPage(const QXKDictionary& e) override { chosen.push_back(e); }
  QXKArray outline;
  std::string current;
  int docType = 1, backs = 0, generated = 0, deleted = 0;
  std::vector<QXKDictionary> chosen;
};

// The catalogue gets a plain pointer to kit as its delegate. The kit is therefore a member
// declared before the controllers, so it is destroyed after them.
class CatalogTest : public qx::ui::test::UITest {
 protected:
  void Show(int entries) {
    // Entries are appended, so Show(0) keeps an outline that the test filled by hand. The first
    // entry gets page 0 for the case without a page text, the others page 12.
    for (int i = 0; i < entries; ++i)
      kit.outline.push_back({{"title", "Entry " + std::to_string(i + 1)}, {"page", i == 0 ? 0 : 12}});
    catalog = std::make_shared<ReadingCatalogViewController>();
    catalog->setTitle("Catalogue");
    catalog->setOutlinesArray(kit.getOutline());
    catalog->setDelegate(&kit);
    nav = std::make_shared<NavigationController>(catalog);
    nav->setNavigationBarHidden(true);
    window = ShowWindow();
    // Making the navigation controller the window's root puts the catalogue on screen, and
    // settling then lets its table lay out its rows before a test reads them.
    window->setRootViewController(nav);
    UITestDriver::settle();
  }
  void TearDown() override {
    // The controllers are taken off the window before they are released. The null check and the
    // resets let this run more than once, which the scrolling test relies on when it calls
    // TearDown after each case.
    if (window) window->setRootViewController(nullptr);
    window.reset();
    nav.reset();
    catalog.reset();
    UITest::TearDown();
  }
  CatalogKit kit;
  std::shared_ptr<ReadingCatalogViewController> catalog;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(CatalogTest, PageTextsAndGroupPlaces) {
  Show(3);
  struct Case { const char* name; int row; std::string detail; int place; };
  // Three rows are the fewest that show each place in a group: one at the top, one in the middle
  // and one at the bottom.
  const Case kCases[] = {
      {"page 0 shows nothing", 0, "", UACellBackgroundView::kTop},
      {"page 12", 1, contents::PageText(12), UACellBackgroundView::kMiddle},
      {"last row", 2, contents::PageText(12), UACellBackgroundView::kBottom},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* cell = dynamic_cast<PublicSettingsCell*>(catalog->tableView()->cellForRowAtIndexPath(IndexPath::forRow(c.row, 0)));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(c.detail, cell->detailTextLabel()->text());
    EXPECT_EQ(c.place, cell->cellBackground()->position());
  }
}

// A plain-text entry's "page" is a file offset: the row shows the page it falls on once
// pages are counted, else no number, and a chosen row still moves to the offset.
TEST_F(CatalogTest, PlainTextRowsShowCountedPagesNotOffsets) {
  kit.docType = 2;
  // The first entry has only an offset, 24, so its row stays without a number. The second has
  // offset 6854 and counted page 5, and its row must show 5.
  kit.outline = {{{"title", "第一章"}, {"page", 24}},
                 {{"title", "第二章"}, {"page", 6854}, {"currentPageNumber", 5}}};
  Show(0);
  struct Case { const char* name; int row; std::string detail; };
  const Case kCases[] = {
      {"pages not counted", 0, ""},
      {"counted page", 1, contents::PageText(5)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* cell = catalog->tableView()->cellForRowAtIndexPath(IndexPath::forRow(c.row, 0));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(c.detail, cell->detailTextLabel()->text());
  }
  catalog->didSelectRowAtIndexPath(*catalog->tableView(), IndexPath::forRow(1, 0));
  ASSERT_EQ(1u, kit.chosen.size());
  // The counted page is for display only: the chosen entry must still carry 6854, not 5, because
  // that is the position to move to.
  EXPECT_EQ(6854, kit.chosen[0].at("page").integer());
}

TEST_F(CatalogTest, CurrentChapterScrollsToTheTop) {
  struct Case { const char* name; std::string current; int row; };
  // Titles have to match as a whole. If a title that merely begins the current one were accepted,
  // "Entry 10" would stop at "Entry 1" in row 0 instead of reaching row 9.
  const Case kCases[] = {
      {"third entry", "Entry 3", 2},
      {"tenth entry", "Entry 10", 9},
      {"unknown title: first row", "Nowhere", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Show appends, so without a new kit the second case would have 60 entries. The kit can be
    // replaced here because the previous case has already released its catalogue.
    kit = CatalogKit();
    Show(30);
    // The current title is set after the catalogue shows, so the scroll being checked comes from
    // the explicit call below and not from the first display.
    kit.current = c.current;
    catalog->scrolltoRow();
    Rect row = catalog->tableView()->rectForRowAtIndexPath(IndexPath::forRow(c.row, 0));
    // The top visible line of the table is its offset plus the top inset. With an inset of 20, for
    // example, a row at y = 400 is at the top when the offset is 380.
    EXPECT_NEAR(row.y(), catalog->tableView()->contentOffset().y + catalog->tableView()->contentInset().top, 0.5);
    TearDown();
  }
}

TEST_F(CatalogTest, EmptyOutlineShowsOnePlaceholderRow) {
  Show(0);
  // The one row is a placeholder with no entry behind it, so choosing it must neither index the
  // empty array nor tell the delegate anything.
  ASSERT_EQ(1, catalog->tableView()->numberOfRowsInSection(0));
  catalog->didSelectRowAtIndexPath(*catalog->tableView(), IndexPath::forRow(0, 0));
  EXPECT_TRUE(kit.chosen.empty());
}

TEST_F(CatalogTest, BuildAndClearForPlainText) {
  kit.docType = 2;
  Show(0);
  EXPECT_FALSE(catalog->generationButton()->isHidden());
  EXPECT_TRUE(catalog->clearButton()->isHidden());
  catalog->generateOutline();
  // The second call comes before any completion notice and must be ignored, as must the clearing
  // after it: the catalogue is in its building state until that notice arrives.
  catalog->generateOutline();
  EXPECT_EQ(1, kit.generated) << "one build while building";
  catalog->clearOutline();
  EXPECT_EQ(0, kit.deleted) << "no clearing while building";
  // Progress travels as text in the notice, and the catalogue turns "0.5" into the number 0.5.
  qx::NotificationCenter::Default().Post("PROCESSINGCATALOGNOTIFICATION", nullptr, {{"CATALOG_PROCESS", "0.5"}});
  EXPECT_FLOAT_EQ(0.5f, catalog->process());
  // The finished outline must be in the kit before the completion notice is posted, because that
  // notice is what makes the catalogue fetch it.
  kit.outline.push_back({{"title", "One"}, {"page", 1}});
  qx::NotificationCenter::Default().Post("COMPLETINGCATALOGNOTIFICATION");
  // Part of the update may be queued on the main run loop, so the pending work is run before the
  // state is read.
  qx::RunLoop::Main().RunPending();
  EXPECT_EQ(ReadingCatalogViewController::kHasCatalog, catalog->currentGenerateOutlineStatus());
  EXPECT_EQ(1, catalog->tableView()->numberOfRowsInSection(0));
  EXPECT_TRUE(catalog->generationButton()->isHidden());
  EXPECT_FALSE(catalog->clearButton()->isHidden());
  catalog->clearOutline();
  // Once the build is over, the same call that was ignored earlier goes through, and the catalogue
  // returns to its first state with the build button offered again.
  EXPECT_EQ(1, kit.deleted);
  EXPECT_TRUE(catalog->outlinesArray().empty());
  EXPECT_FALSE(catalog->generationButton()->isHidden());
  // A build that finds nothing leaves no button.
  catalog->generateOutline();
  qx::NotificationCenter::Default().Post("COMPLETINGCATALOGNOTIFICATION");
  // An empty outline therefore has two states: before a build the build button shows, and after a
  // build without result neither button does.
  EXPECT_TRUE(catalog->generationButton()->isHidden());
  EXPECT_TRUE(catalog->clearButton()->isHidden());
}

}  // namespace
}  // namespace reader_test

namespace reader_test {
namespace {

TEST_F(ContentsTest, PdfBooksHostTheKitsAnnotationList) {
  ReadingViewController* r = Open(MakeBook("notes.pdf", 5), 12);
  ASSERT_NE(nullptr, r->scene());
  OpenContents();
  ReadingContentsViewController* contents = Contents();
  ASSERT_NE(nullptr, contents);
  ASSERT_NE(nullptr, dynamic_cast<AnnotationViewController*>(contents->annViewController()));
  // The annotation page exists as soon as the contents open but stays hidden until its tab is
  // pressed, since the catalogue comes first.
  EXPECT_TRUE(contents->annViewController()->view()->isHidden());
  UITestDriver::tap(contents->annButton());
  EXPECT_FALSE(contents->annViewController()->view()->isHidden());
  EXPECT_TRUE(contents->catalogViewController()->view()->isHidden());
  EXPECT_TRUE(contents->annButton()->isSelected());
  // The list's back closes the contents through the notice the reading screen posts.
  r->popAnnotationViewController();
  Advance(1);
  EXPECT_EQ(nullptr, contents->presentingViewController());
}

// A mark made on a page is in the contents' annotation list the next time the list shows,
// whether it was opened before the mark or not, and a highlight alone is enough.
TEST_F(ContentsTest, AHighlightIsListedAtOnce) {
  const char* bin = std::getenv("QX_BINARY_DIR");
  // The bundle's place must be in the environment before the kit looks up its pictures; the icon
  // check at the end of the loop depends on it. Without QX_BINARY_DIR the current directory is
  // used.
  setenv("QX_KIT_RESOURCE_DIR", (std::string(bin ? bin : ".") + "/NuvraKitResources.bundle").c_str(), 1);
  ReadingViewController* r = Open(MakeBook("marks.pdf", 3), 13);
  ASSERT_NE(nullptr, r->scene());
  // The list is grouped in sections, so the marks are added up over them. A controller of another
  // type counts as 0 and fails the comparison.
  auto count = [&] {
    auto* list = dynamic_cast<AnnotationViewController*>(Contents()->annViewController());
    int n = 0;
    if (list)
      for (const AnnotationList& section : list->arrayAnnotation()) n += section.objs->getAnnotationCount();
    return n;
  };
  auto showList = [&] {
    OpenContents();
    // An ASSERT inside a lambda returns from the lambda only, which is why this one returns
    // nothing.
    ASSERT_NE(nullptr, Contents());
    UITestDriver::tap(Contents()->annButton());
    Advance(1);
  };
  auto closeList = [&] {
    // Going back to the catalogue tab makes the next press on the annotations tab a real change of
    // page, so the list has to show itself again.
    UITestDriver::tap(Contents()->catalogButton());  // the next opening starts elsewhere
    r->dismissReadingContents();
    Advance(1);
    // OpenContents expects hidden bars, so they are put away here only if they are showing; an
    // unconditional tap could bring them up instead.
    if (UITestDriver::isVisible(r->catalogButton())) r->singleTap(Point(160, 280));
    Advance(1);
  };
  // The first mark is made before the list has ever been shown, the second after it was shown and
  // closed, so a list filled only once would stop at 1.
  for (int marks = 1; marks <= 2; ++marks) {
    SCOPED_TRACE(marks);
    // "Page n" on page n's image, as the long press finds it.
    r->scene()->gotoPosition({{"page", marks}});
    Settle();
    // The view and its page image are fetched again for each mark, because the book has moved to
    // another page since.
    auto* view = dynamic_cast<QXKReadingFixedDocView*>(scene()->getActiveDocView());
    ASSERT_NE(nullptr, view);
    QXKDocPageView* page = view->getImageViewFirst();
    ASSERT_NE(nullptr, page);
    // Pages are numbered from 1 in the kit but stored from 0 in the generated book, hence marks -
    // 1.
    const qx::testpdf::Box word = qx::testpdf::WordBoxes(Book(3).pages[marks - 1])[0];
    const Rect f = page->bounds();
    const Point onWord = page->convertPointTo(
        Point(f.width() * (word.left + 10) / 612, f.height() * (792 - word.cy()) / 792),
        scene()->getView().get());
    controller()->longTap(onWord);
    ASSERT_FALSE(controller()->getSelectText().empty());
    controller()->performMenuAction("highlightMenuItem:");
    Settle();
    showList();
    EXPECT_EQ(marks, count()) << "the list shows every mark made";
    // Each row carries its mark's picture from the kit's bundle, as the build assembles it.
    auto* list = dynamic_cast<AnnotationViewController*>(Contents()->annViewController());
    ASSERT_NE(nullptr, list);
    // The table has to lay out its rows first, since cellForRowAtIndexPath can only hand back a
    // row that exists.
    list->tableView()->layoutIfNeeded();
    auto* row = dynamic_cast<AnnotationViewCell*>(list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(0, 0)));
    ASSERT_NE(nullptr, row);
    EXPECT_NE(nullptr, row->annImage->image()) << "the row's icon";
    closeList();
  }
}

// A note made from a selection opens for typing: the keyboard's text goes into it and the note
// keeps it once 完成 closes it; a new note's author is the device's name.
TEST_F(ContentsTest, ANewNoteTakesTypingAndKeepsIt) {
  // The name is set before the note is made, because a new note takes its author from it.
  qx::ui::Device::setName("读者");
  ReadingViewController* r = Open(MakeBook("note.pdf", 2), 14);
  ASSERT_NE(nullptr, r->scene());
  nav_->setNavigationBarHidden(true);  // as the library's stack has it
  Advance(1);
  AnnNoteView* note = NoteOnTheFirstWord();
  ASSERT_NE(nullptr, note);
  ASSERT_TRUE(note->bOpened());
  qx::ui::TextView* text = note->textViewRemarkContent();
  EXPECT_TRUE(UITestDriver::isVisible(text)) << "the text shows";
  // Visibility alone would pass for a text area squeezed to a sliver, so a usable size is required
  // too.
  EXPECT_GT(text->frame().width(), 100);
  EXPECT_GT(text->frame().height(), 100);
  // The note must have taken the keyboard by itself: no tap on the text comes between making it
  // and typing.
  EXPECT_EQ(text, qx::ui::DesktopInput::FindResponder()) << "typing goes to the note";
  EXPECT_EQ("读者", note->authorlabel()->text());

  qx::ui::DesktopInput input(1);
  input.handle(Typed("读书笔记"));
  // A search is used instead of equality, so other text around the typed words does not matter.
  EXPECT_NE(std::string::npos, text->text().find("读书笔记"));
  ASSERT_TRUE(UITestDriver::isVisible(note->confirmButtonforiPhone()));
  UITestDriver::tap(note->confirmButtonforiPhone());
  Advance(1);
  EXPECT_FALSE(note->bOpened());
  // The text is read back from the annotations of page 1 and not from the note's view, which
  // proves that closing stored it.
  EXPECT_NE(std::string::npos, StoredNoteText().find("读书笔记"));
  // The device name is not tied to this test's objects, so it is cleared for the tests that
  // follow.
  qx::ui::Device::setName("");
}

// Escape over an open note is its 完成: the note closes and keeps what was typed, and the
// book stays open under the navigation bar's back button; with the text view left (a tap
// beside it) the key is the note's all the same.
TEST_F(ContentsTest, EscapeClosesAnOpenNoteAndKeepsItsText) {
  for (bool typing : {true, false}) {
    SCOPED_TRACE(typing ? "typing" : "text view left");
    // Each pass gets a book of its own. StoredNoteText wants exactly one annotation, so a note
    // left over from the first pass would spoil the second.
    ReadingViewController* r = Open(MakeBook(typing ? "escape1.pdf" : "escape2.pdf", 2), typing ? 14 : 15);
    ASSERT_NE(nullptr, r->scene());
    AnnNoteView* note = NoteOnTheFirstWord();
    ASSERT_NE(nullptr, note);
    ASSERT_TRUE(note->bOpened());
    qx::ui::DesktopInput input(1);
    input.handle(Typed("页边笔记"));
    // Giving up the keyboard leaves the note open but without a text view in focus, so Escape has
    // to find the note in some other way.
    if (!typing) note->textViewRemarkContent()->resignFirstResponder();
    // The raw pointer would dangle if Escape removed the whole screen. The weak pointer lets the
    // test check that the note still exists before reading its state.
    std::weak_ptr<qx::ui::View> alive = note->weak_from_this();
    // A true result means the key was used up by the note, so it does not go on to close the book.
    EXPECT_TRUE(input.handle(EscapeKey()));
    Advance(1);
    ASSERT_EQ(r, nav_->topViewController()) << "the book stays open";
    ASSERT_FALSE(alive.expired());
    EXPECT_FALSE(note->bOpened());
    EXPECT_NE(std::string::npos, StoredNoteText().find("页边笔记"));
    // The book is left at the end of each pass so that the second one opens its own from a fresh
    // start.
    Leave();
  }
}

}  // namespace
}  // namespace reader_test
