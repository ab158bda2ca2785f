// The annotation list screen on a phone window: sections by page in page order, deletion that
// rebuilds the sections, the empty book's footer, times, the jump, edit mode, row backgrounds
// and the whole screen against its golden picture.
#include "NuvraKit/Source/Scene/DocView/Annotation/AnnotationViewController.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/button.h"
#include "platform/ui/renderer.h"
#include "platform/ui/testdriver.h"
#include "platform/ui/window.h"
#include "tests/platform/ui/uitest.h"

namespace {

using qx::ui::IndexPath;

// A book whose pages hold annotations, answering the list as the document controller does.
class Book : public GotoAnnotationDelegate, public AnnotationListSceneDelegate {
 public:
  // Hands out a new collection copied from the stored one, which the caller owns. Null stands both
  // for a page that was never filled and for one whose last annotation was erased, since the map
  // entry stays behind with an empty list.
  std::unique_ptr<QXKAnnotationObjects> getAnnotationsByPageNumber(int page) override {
    auto it = pages.find(page);
    if (it == pages.end() || it->second.getAnnotationCount() == 0) return nullptr;
    return std::make_unique<QXKAnnotationObjects>(it->second);
  }
  // Matches by id and not by address, so it works for whatever object the list passes as long as
  // its page number and id are right. The id is recorded even if nothing matched, so `deleted`
  // tells what was asked for and `pages` what was really removed.
  void deleteAnnotation(QXKAnnotationObject* object) override {
    auto& list = pages[object->nPageNumber].annObjects();
    for (auto it = list.begin(); it != list.end(); ++it)
      if ((*it)->nID == object->nID) {
        // The erase invalidates the iterator, so the loop has to end here. With two equal ids on a
        // page only the first would go.
        list.erase(it);
        break;
      }
    deleted.push_back(object->nID);
  }
  // Only the page of each jump is kept, in the order of the taps.
  void annotationViewController(AnnotationViewController*, QXKAnnotationObject* o) override {
    jumps.push_back(o->nPageNumber);
  }
  void popAnnotationViewController(AnnotationViewController*) override { ++pops; }
  int numberOfPages() override { return pageCount; }
  std::optional<std::string> getContentTextforAnnObject(QXKAnnotationObject* o) override {
    // Id 99 is reserved for this case; a test that expects covered text must use another id.
    if (o->nID == 99) return std::nullopt;  // the covered text is gone
    return "covered text " + std::to_string(o->nID);
  }

  // Takes ownership of the annotation and appends it, so rows on a page keep the order of the
  // calls. Ids are the test's own choice and must differ within a page, because deletion searches
  // by them.
  void Add(int page, std::unique_ptr<QXKAnnotationObject> o, uint32_t id,
           const std::string& time = "2014-03-02T09:05:03") {
    // The page is stored in the object as well as in the map key, because deletion and the jump
    // read it from the object alone.
    o->nPageNumber = page;
    o->nID = id;
    o->createdTime = time;
    pages[page].annObjects().push_back(std::move(o));
  }

  // The tests place their annotations on pages 1 to 7, so this count covers them all. Raise it
  // before adding one beyond page 10.
  int pageCount = 10;
  std::map<int, QXKAnnotationObjects> pages;
  std::vector<uint32_t> deleted;
  std::vector<int> jumps;
  int pops = 0;
};

// Runs the list screen against an in-memory Book and a temporary bundle with its own strings, so
// the expected texts don't hang on the shipped translations. A test fills `book_` first and then
// calls Show, which builds the sections from what the book holds at that moment.
class AnnotationListTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    oldBundle_ = qx::BundleDir();
    qx::SetBundleDir(dir_.path());
    ASSERT_TRUE(qx::test::WriteFile(dir_ / "Localizable.strings",
                                    "\"STRING_ANNOTATION\" = \"Notes\";\n"
                                    "\"STRING_BACK\" = \"Back\";\n"
                                    "\"STRING_EDIT\" = \"Edit\";\n"
                                    "\"STRING_DONE\" = \"Done\";\n"
                                    "\"STRING_PAGENUMBER\" = \"Page %d\";\n"
                                    "\"STRING_NOANNOTATIONS\" = \"No annotations\";\n"));
    // Strings looked up earlier may still be cached from the former bundle, so the cache is
    // dropped once the new file is in place.
    qx::Bundle::Main().ClearCache();
    // Selects the newer-system behaviour, which the deletion test relies on: rows can be edited
    // only while the table is in edit mode.
    qx::ui::Device::setSystemVersion("7.0.4");
  }
  void TearDown() override {
    // Window and list go before the bundle is put back, while the book that the list's delegates
    // point at still exists.
    window_.reset();
    list_.reset();
    qx::SetBundleDir(oldBundle_);
    // Without this, the next test could still read "Notes" or "Page %d" from the temporary
    // strings.
    qx::Bundle::Main().ClearCache();
    UITest::TearDown();
  }
  // One Book plays both delegate roles. They are set before the controller becomes the window's
  // root, so they are in place when its view loads and the sections are built.
  void Show() {
    list_ = std::make_shared<AnnotationViewController>();
    list_->delegate = &book_;
    list_->sceneDelegate = &book_;
    window_ = ShowWindow();
    window_->setRootViewController(list_);
    qx::ui::UITestDriver::advance(0.1);  // the sections are built after this pass
  }
  qx::ui::TableView& Table() { return *list_->tableView(); }
  std::string Header(int s) { return list_->titleForHeaderInSection(Table(), s); }

  qx::test::TempDir dir_;
  std::string oldBundle_;
  Book book_;
  std::shared_ptr<AnnotationViewController> list_;
  std::shared_ptr<qx::ui::Window> window_;
};

std::unique_ptr<QXKAnnNoteObject> Note(const std::string& text) {
  auto n = std::make_unique<QXKAnnNoteObject>();
  n->strContent = text;
  return n;
}

// Page 7 is filled before page 3, so the headers prove that sections follow the page number and
// not the order of adding. The two annotations on page 7 keep their own order as rows.
TEST_F(AnnotationListTest, SectionsRunByPage) {
  book_.Add(7, std::make_unique<QXKAnnHighlightObject>(), 1);
  book_.Add(3, Note("on three"), 2);
  book_.Add(7, std::make_unique<QXKAnnPencilObject>(), 3);
  Show();
  // The section checks below mean something only once the build has run, so the test stops here if
  // it hasn't.
  ASSERT_TRUE(list_->bGetAnnotationFinished());
  ASSERT_EQ(2, Table().numberOfSections());
  EXPECT_EQ("Page 3", Header(0));
  EXPECT_EQ("Page 7", Header(1));
  EXPECT_EQ(1, Table().numberOfRowsInSection(0));
  EXPECT_EQ(2, Table().numberOfRowsInSection(1));
  EXPECT_EQ("", list_->titleForFooterInSection(Table(), 0));
  EXPECT_EQ(44, list_->heightForRowAtIndexPath(Table(), IndexPath(0, 0)));

  struct Case { const char* name; IndexPath at; const char* text; int position; };
  // The last column is the background's position in its section: 0 for the only row (page 3), 1
  // for the first of several and 2 for the last. Page 7 has two rows, which gives 1 and then 2.
  const Case kCases[] = {
      {"a note shows its text", {0, 0}, "2014-03-02 09:05:03 | on three", 0},
      {"a highlight its covered text", {1, 0}, "2014-03-02 09:05:03 | covered text 1", 1},
      {"a stroke nothing", {1, 1}, "2014-03-02 09:05:03 | ", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto* cell = dynamic_cast<AnnotationViewCell*>(Table().cellForRowAtIndexPath(c.at));
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(c.text, cell->displayText());
    EXPECT_EQ(c.position, cell->background()->position());
    EXPECT_TRUE(cell->selectedBackground()->isSelectedBackgroundView);
  }

  // Row (1, 1) is the stroke on page 7, so the book must receive exactly one jump, to 7.
  qx::ui::UITestDriver::tap(Table().cellForRowAtIndexPath(IndexPath(1, 1)));
  EXPECT_EQ(std::vector<int>{7}, book_.jumps);
  qx::ui::UITestDriver::tap(qx::ui::UITestDriver::findTag(AnnotationViewController::kBackTag));
  EXPECT_EQ(1, book_.pops);
}

// Page 3 loses its only annotation, so its section must vanish and page 7 move up from index 1 to
// 0.
TEST_F(AnnotationListTest, DeletingThePagesLastRemovesItsSection) {
  book_.Add(3, Note("only"), 1);
  book_.Add(7, Note("other"), 2);
  Show();
  ASSERT_EQ(2, Table().numberOfSections());
  // Outside edit mode a newer system deletes nothing.
  EXPECT_FALSE(list_->canEditRowAtIndexPath(Table(), IndexPath(0, 0)));
  // The same action switches edit mode on and, called again below, off. While it is on, the back
  // button is disabled.
  list_->actionEdit();
  EXPECT_TRUE(Table().isEditing());
  auto* back = dynamic_cast<qx::ui::Button*>(
      qx::ui::UITestDriver::findTag(AnnotationViewController::kBackTag));
  ASSERT_NE(nullptr, back);
  EXPECT_FALSE(back->isEnabled());
  EXPECT_TRUE(list_->canEditRowAtIndexPath(Table(), IndexPath(0, 0)));
  // Calls the table's data source method directly, as a confirmed delete would. Row (0, 0) maps to
  // id 1, and the sections are rebuilt before the call returns, so no advance is needed.
  list_->commitEditingStyle(Table(), qx::ui::TableViewCellEditingStyle::Delete, IndexPath(0, 0));
  EXPECT_EQ(std::vector<uint32_t>{1}, book_.deleted);
  ASSERT_EQ(1, Table().numberOfSections());
  EXPECT_EQ("Page 7", Header(0));
  list_->actionEdit();
  EXPECT_FALSE(Table().isEditing());
  EXPECT_TRUE(back->isEnabled());
}

// Skips Show on purpose: without a window and a pass of the driver the sections stay unbuilt,
// which lets the test compare the state before and after the first build.
TEST_F(AnnotationListTest, NoAnnotationsGiveOneEmptySectionWithTheFooter) {
  list_ = std::make_shared<AnnotationViewController>();
  list_->delegate = &book_;
  list_->sceneDelegate = &book_;
  list_->view();
  // Before the first build the footer stays empty.
  EXPECT_EQ(1, list_->numberOfSectionsInTableView(Table()));
  EXPECT_EQ("", list_->titleForFooterInSection(Table(), 0));
  // Builds the sections at once. With no annotations, one section without rows remains, there only
  // to carry the footer.
  list_->showAnnotation();
  EXPECT_EQ(1, Table().numberOfSections());
  EXPECT_EQ(0, Table().numberOfRowsInSection(0));
  EXPECT_EQ("", Header(0));
  EXPECT_EQ("No annotations", list_->titleForFooterInSection(Table(), 0));
  // There is no such row in the empty list, and its height is 0 instead of the usual 44.
  EXPECT_EQ(0, list_->heightForRowAtIndexPath(Table(), IndexPath(0, 0)));
}

TEST_F(AnnotationListTest, TurningKeepsTheTableUnderTheBar) {
  book_.Add(2, Note("turned"), 1);
  Show();
  EXPECT_EQ(qx::ui::OrientationAll, list_->supportedInterfaceOrientations());
  // The view gets its landscape size before the callback, whose argument names the orientation
  // just left. The table then starts at 46 and is 320 - 46 - 46 = 228 high, so the same strip
  // stays free at the bottom.
  list_->view()->setFrame(qx::ui::Rect(0, 0, 480, 320));
  list_->didRotateFromInterfaceOrientation(qx::ui::InterfaceOrientationPortrait);
  EXPECT_EQ(qx::ui::Rect(0, 46, 480, 228), Table().frame());
  EXPECT_EQ(1, Table().numberOfSections());
}

// The colour of the icon's pixel (x, y) as 0..255 red, green, blue.
std::vector<int> Pixel(const qx::ui::Image& image, int x, int y) {
  // Cairo may hold back drawing, so the surface is flushed before its bytes are read directly.
  cairo_surface_t* s = image.cairoSurface();
  cairo_surface_flush(s);
  // Rows are stepped by the stride, which can be larger than width times 4. On a little-endian
  // machine a pixel lies in memory as blue, green, red, alpha, hence the reversed indices. The
  // colour is premultiplied, so the values are plain ones only for opaque pixels.
  const unsigned char* p =
      cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s) + x * 4;
  return {p[2], p[1], p[0]};
}

TEST_F(AnnotationListTest, IconsTakeTheAnnotationsColour) {
  const char* old = std::getenv("QX_KIT_RESOURCE_DIR");
  // Copied because the pointer from getenv may no longer hold the old value after setenv.
  std::string saved = old ? old : "";
  std::string kit = dir_ / "kit";
  ASSERT_EQ(0, mkdir(kit.c_str(), 0700));
  setenv("QX_KIT_RESOURCE_DIR", kit.c_str(), 1);
  // The source icons are plain white, so whatever colour shows up later was put there by
  // getAnnotationImage.
  auto white = qx::ui::Image::withColor(qx::ui::Color::whiteColor(), qx::ui::Size(29, 25));
  for (const char* name : {"TextAnnotation", "FreelineAnnotation", "remarkSmall"})
    ASSERT_TRUE(white->writePng(kit + "/" + name + ".png"));
  AnnotationViewController list;
  QXKAnnUnderlineObject under;
  under.setColor(qx::ui::Color::red());
  QXKAnnHighlightObject high;
  high.setColor(qx::ui::Color::blue());
  QXKAnnCrosslineObject cross;
  cross.setColor(qx::ui::Color::green());
  QXKAnnNoteObject note;
  QXKAnnBookmarkObject mark;
  auto underIcon = list.getAnnotationImage(&under);
  auto highIcon = list.getAnnotationImage(&high);
  auto crossIcon = list.getAnnotationImage(&cross);
  auto noteIcon = list.getAnnotationImage(&note);
  auto markIcon = list.getAnnotationImage(&mark);
  // Restored before the next assertion, since a failing ASSERT leaves the function at once. A
  // variable that was unset is unset again, not left as an empty string.
  if (old) setenv("QX_KIT_RESOURCE_DIR", saved.c_str(), 1); else unsetenv("QX_KIT_RESOURCE_DIR");
  ASSERT_TRUE(underIcon && highIcon && crossIcon && noteIcon);
  EXPECT_EQ(nullptr, markIcon);
  struct Case { const char* name; const qx::ui::Image* icon; int x, y; std::vector<int> rgb; };
  // Darkening keeps the smaller value of each channel: white (255, 255, 255) with blue (0, 0, 255)
  // gives blue. The white pixels at rows 20 and 24 confine the underline bar to rows 21 to 23.
  const Case kCases[] = {
      {"underline bar", underIcon.get(), 14, 22, {255, 0, 0}},
      {"above the underline bar", underIcon.get(), 14, 20, {255, 255, 255}},
      {"below the underline bar", underIcon.get(), 14, 24, {255, 255, 255}},
      {"highlight darkened", highIcon.get(), 3, 3, {0, 0, 255}},
      {"strike-through bar", crossIcon.get(), 14, 12, {0, 255, 0}},
      {"above the strike-through", crossIcon.get(), 14, 9, {255, 255, 255}},
      {"note untouched", noteIcon.get(), 14, 12, {255, 255, 255}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rgb, Pixel(*c.icon, c.x, c.y));
  }
}

// Only a complete, valid date in the kit form is rewritten, its T becoming a space. Anything else
// comes back unchanged, so month 13 and the cut-short time keep their T.
TEST_F(AnnotationListTest, Times) {
  struct Case { const char* name; const char* created; const char* shown; };
  const Case kCases[] = {
      {"kit form", "2014-03-02T09:05:03", "2014-03-02 09:05:03"},
      {"read from a PDF", "2014-03-02 09:05:03", "2014-03-02 09:05:03"},
      {"month 13", "2014-13-02T09:05:03", "2014-13-02T09:05:03"},
      {"cut short", "2014-03-02T09:05", "2014-03-02T09:05"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.shown, AnnotationViewController::displayTime(c.created));
  }
}

// Id 5 has covered text and id 99 has none. The second row must come out blank even if it is given
// a cell that still carries "covered text 5".
TEST_F(AnnotationListTest, ReusedCellForgetsTheCoveredText) {
  book_.Add(1, std::make_unique<QXKAnnUnderlineObject>(), 5);
  book_.Add(1, std::make_unique<QXKAnnUnderlineObject>(), 99);
  Show();
  auto cell = list_->cellForRowAtIndexPath(Table(), IndexPath(0, 0));
  auto* first = dynamic_cast<AnnotationViewCell*>(cell.get());
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("covered text 5", first->labelContent->text());
  auto again = list_->cellForRowAtIndexPath(Table(), IndexPath(0, 1));
  auto* second = dynamic_cast<AnnotationViewCell*>(again.get());
  EXPECT_EQ("", second->labelContent->text());
}

// Three rows on page 3 show a first, a middle and a last background, and the single row on page 7
// the lone one. Its creation time is no date, so the picture also covers text that can't be
// reformatted.
TEST_F(AnnotationListTest, MatchesItsPicture) {
  auto hl = std::make_unique<QXKAnnHighlightObject>();
  book_.Add(3, std::move(hl), 1);
  book_.Add(3, Note("a note on page three"), 2);
  book_.Add(3, std::make_unique<QXKAnnCrosslineObject>(), 3);
  book_.Add(7, std::make_unique<QXKAnnPencilObject>(), 4, "not a date");
  Show();
  qx::ui::ImagePtr img = qx::ui::RenderView(*window_, 2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "annotation_list.png");
}

}  // namespace
