// The bookmark list: rows from the records, deletion and renaming by stored index, choosing.
#include "iphone/Nuvra/Classes/BookViewer/Libs/BookMark/BookMarkViewController.h"

#include <gtest/gtest.h>

#include "iphone/Nuvra/Classes/BookViewer/Libs/ContentsHeader.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/renderer.h"
#include "platform/ui/testdriver.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;
using Bookmark = QXKDocAnnotation::Bookmark;

// Runs the bookmark list against a fake delegate that owns the records, and checks rows, deletion,
// renaming, choosing and going back. The list fetches its records from the delegate and reports
// changes to it by index, so several tests compare the list's own array with the delegate's to see
// that both still agree. Show fills the delegate and puts the list at the root of a navigation
// controller; rows can be looked up only after it. Dates are fixed texts, which keeps the rows the
// same on each run.
Bookmark Record(const std::string& title, int page, const std::string& date) {
  Bookmark b = QXKDocAnnotation::makeBookmark(page, 0, 0, title);
  qx::PlistValue d;
  d.type = qx::PlistValue::kDate;
  d.text = date;
  b.Set("date", d);
  return b;
}

// Stands where the container and the kit stand: keeps the records in stored order.
class Kit : public BookmarkDelegate {
 public:
  void back() override { ++backs; }
  // Returned by value, so erasing a record here does not shorten the list's array; the list has to
  // remove its own entry.
  std::vector<Bookmark> getBookMarks() override { return marks; }
  void didSelectBookmark(const QXKDictionary& record) override { chosen.push_back(record); }
  void deleteBookMark(int index) override {
    // Noted before the range check, so a wrong index still shows up in the test while the records
    // stay untouched.
    deleted.push_back(index);
    if (index >= 0 && index < int(marks.size())) marks.erase(marks.begin() + index);
  }
  void editingBookMarkOldTitle(const std::string& title, int index) override {
    titles.push_back(title);
    // Replaces the title only; date and position stay as they were.
    if (index >= 0 && index < int(marks.size())) marks[index].Set("title", qx::PlistValue::String(title));
  }
  std::vector<Bookmark> marks;
  std::vector<QXKDictionary> chosen;
  std::vector<int> deleted;
  std::vector<std::string> titles;
  int backs = 0;
};

// A record without a title gives an empty text.
std::string Title(const Bookmark& b) { return b.Find("title") ? b.Find("title")->text : ""; }

class BookMarkViewControllerTest : public qx::ui::test::UITest {
 protected:
  // Records are added to those already in the kit, so a second call in one test needs a fresh kit
  // first. They go in before the list is built. Titles and pages count from 1 while indexes count
  // from 0: "mark 3" is at index 2.
  void Show(int docType, int count) {
    for (int i = 0; i < count; ++i)
      kit.marks.push_back(Record("mark " + std::to_string(i + 1), i + 1, "2014-03-02T09:05:03"));
    list = std::make_shared<BookMarkViewController>();
    list->setTitle("Bookmarks");
    list->setDocType(docType);
    list->setDelegate(&kit);
    nav = std::make_shared<NavigationController>(list);
    nav->setNavigationBarHidden(true);
    window = ShowWindow();
    window->setRootViewController(nav);
    UITestDriver::settle();
  }
  void TearDown() override {
    // Null when a test has already torn down inside its loop. The controller is taken out of the
    // window before both are released.
    if (window) window->setRootViewController(nullptr);
    window.reset();
    nav.reset();
    list.reset();
    UITest::TearDown();
  }
  BookmarkViewCell* Cell(int row) {
    // Gives null if the row has no cell or one of another type, so the tests check it before use.
    return dynamic_cast<BookmarkViewCell*>(list->tableView()->cellForRowAtIndexPath(IndexPath::forRow(row, 0)));
  }
  // Declared before the list, which is given its address, so it is destroyed after it.
  Kit kit;
  std::shared_ptr<BookMarkViewController> list;
  std::shared_ptr<NavigationController> nav;
  std::shared_ptr<Window> window;
};

TEST_F(BookMarkViewControllerTest, RowsShowTitleDateAndPageByType) {
  struct Case {
    const char* name;
    int docType;
    std::string page;
  };
  // Types 0 and 1 show a page text, types 2 and 3 leave the label empty.
  const Case kCases[] = {
      {"PDF", 1, contents::PageText(1)},
      {"KTVF", 0, contents::PageText(1)},
      {"plain text: no page", 2, ""},
      {"EPUB: no page", 3, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Drops the two records of the case before, which would otherwise make four rows.
    kit = Kit();
    Show(c.docType, 2);
    ASSERT_EQ(2, list->tableView()->numberOfRowsInSection(0));
    BookmarkViewCell* cell = Cell(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ("mark 1", cell->title->text());
    EXPECT_EQ("2014-03-02 09:05:03", cell->date->text());
    EXPECT_FALSE(cell->date->layoutForBounds().truncated) << "the whole time shows, seconds too";
    EXPECT_GE(cell->date->effectiveFont().pointSize(), 12) << "at about the row's size";
    EXPECT_EQ(c.page, cell->page->text());
    EXPECT_FALSE(cell->title->isEnabled()) << "titles are fixed outside edit mode";
    TearDown();
  }
}

TEST_F(BookMarkViewControllerTest, DatesAndPositions) {
  struct Case {
    const char* name;
    const char* date;  // null: no date
    std::string shown;
  };
  // The T becomes a space, and a trailing Z is dropped without moving the time. A text too short
  // to hold a full date and time shows nothing, not a part of it.
  const Case kCases[] = {
      {"stored form", "2014-03-02T09:05:03", "2014-03-02 09:05:03"},
      {"with a zone", "2014-03-02T09:05:03Z", "2014-03-02 09:05:03"},
      {"no date", nullptr, ""},
      {"cut short", "2014-03", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Bookmark b = QXKDocAnnotation::makeBookmark(7, 3, 4, "t");
    if (c.date) {
      qx::PlistValue d;
      d.type = qx::PlistValue::kDate;
      d.text = c.date;
      b.Set("date", d);
    } else {
      // Built from an empty dictionary, so there is surely no date in it, whatever makeBookmark
      // puts into a record.
      Bookmark bare = qx::PlistValue::Dict();
      bare.Set("title", qx::PlistValue::String("t"));
      b = bare;
    }
    EXPECT_EQ(c.shown, BookMarkViewController::DateText(b));
  }
  QXKDictionary pos = BookMarkViewController::PositionOf(QXKDocAnnotation::makeBookmark(7, 3, 4, "t"));
  // Must be held as a boolean: std::get throws for another type, which fails the test.
  EXPECT_TRUE(std::get<bool>(pos["bookMark"].v));
  EXPECT_EQ(7, pos["pageNo"].integer());
  EXPECT_EQ(3, pos["paraIndex"].integer());
  EXPECT_EQ(4, pos["elemIndex"].integer());
}

TEST_F(BookMarkViewControllerTest, DeletingTheThirdOfFiveRemovesIndexTwo) {
  Show(1, 5);
  list->actionEdit();
  UITestDriver::settle();
  BookmarkViewCell* cell = Cell(2);
  ASSERT_TRUE(cell);
  ASSERT_NE(nullptr, cell->editingControl());
  // Deleting takes two taps: this one brings up the confirmation button and the next one deletes.
  UITestDriver::tap(cell->editingControl());
  ASSERT_NE(nullptr, cell->deleteConfirmationButton());
  UITestDriver::tap(cell->deleteConfirmationButton());
  UITestDriver::settle();
  // Exactly one report, with the index of the third row. The list's array, the kit's records and
  // the table's row count are then checked separately, since each could go wrong alone.
  EXPECT_EQ(std::vector<int>{2}, kit.deleted);
  std::vector<std::string> shown, stored;
  for (const Bookmark& b : list->bookmarksArray()) shown.push_back(Title(b));
  for (const Bookmark& b : kit.marks) stored.push_back(Title(b));
  const std::vector<std::string> want = {"mark 1", "mark 2", "mark 4", "mark 5"};
  EXPECT_EQ(want, shown);
  EXPECT_EQ(want, stored);
  EXPECT_EQ(4, list->tableView()->numberOfRowsInSection(0));
}

TEST_F(BookMarkViewControllerTest, RenamingStoresEveryNonEmptyTitle) {
  Show(1, 2);
  list->actionEdit();
  UITestDriver::settle();
  EXPECT_EQ(contents::Text("STRING_DONE"), list->editButton()->currentTitle());
  EXPECT_FALSE(list->backButton()->isEnabled());
  BookmarkViewCell* cell = Cell(1);
  ASSERT_TRUE(cell);
  ASSERT_TRUE(cell->title->isEnabled());
  ASSERT_TRUE(cell->title->becomeFirstResponder());
  // Six steps for six characters. The first five leave "mark " down to "m" and are reported; the
  // sixth leaves nothing, is not reported and disables Done. With N, Ne and New that makes eight
  // titles.
  UITestDriver::backspace(6);  // "mark 2" emptied
  EXPECT_FALSE(list->editButton()->isEnabled()) << "an empty title disables Done";
  UITestDriver::type("N");
  EXPECT_TRUE(list->editButton()->isEnabled());
  UITestDriver::type("e");
  UITestDriver::type("w");
  const std::vector<std::string> want = {"mark ", "mark", "mar", "ma", "m", "N", "Ne", "New"};
  EXPECT_EQ(want, kit.titles) << "every keystroke with a non-empty title, none empty";
  EXPECT_EQ("New", Title(kit.marks[1]));
  // The other record keeps its title, so the index handed over was that of the edited row.
  EXPECT_EQ("mark 1", Title(kit.marks[0]));
  EXPECT_EQ("New", list->tempBookmarkTitle());
}

TEST_F(BookMarkViewControllerTest, EditModeTwiceRestoresTheInset) {
  Show(1, 3);
  double start = list->tableView()->contentInset().bottom;
  // Four calls enter and leave edit mode twice. An inset added on entering but not fully taken off
  // on leaving would add up and show here.
  for (int i = 0; i < 4; ++i) list->actionEdit();
  EXPECT_DOUBLE_EQ(start, list->tableView()->contentInset().bottom);
  EXPECT_FALSE(list->tableView()->isEditing());
  EXPECT_TRUE(list->backButton()->isEnabled());
  EXPECT_EQ(contents::Text("STRING_EDIT"), list->editButton()->currentTitle());
}

TEST_F(BookMarkViewControllerTest, ChoosingHandsOnAMarkedRecord) {
  Show(1, 3);
  UITestDriver::tapAt(Cell(1), Point(8, 40));
  ASSERT_EQ(1u, kit.chosen.size());
  EXPECT_TRUE(std::get<bool>(kit.chosen[0]["bookMark"].v));
  EXPECT_EQ(2, kit.chosen[0]["pageNo"].integer());
  // Choosing marks the list's own record as well, there as the integer 1, while the record handed
  // on carries a boolean.
  const qx::PlistValue* flag = list->bookmarksArray()[1].Find("bookMark");
  ASSERT_TRUE(flag);
  EXPECT_EQ(1, flag->integer);
  // In edit mode a tap chooses nothing.
  list->actionEdit();
  UITestDriver::settle();
  UITestDriver::tapAt(Cell(0), Point(8, 40));
  // Still the one choice made before edit mode began.
  EXPECT_EQ(1u, kit.chosen.size());
}

TEST_F(BookMarkViewControllerTest, BackAtTheRootClosesTheContents) {
  Show(1, 1);
  // The list is the root controller, so there is nothing to pop and the delegate is told instead.
  UITestDriver::tap(list->backButton());
  EXPECT_EQ(1, kit.backs);
}

TEST_F(BookMarkViewControllerTest, EditModeGolden) {
  Show(1, 3);
  list->actionEdit();
  // Gives the change to edit mode a full second, so the picture is not taken halfway through it.
  UITestDriver::advance(1);
  ImagePtr img = RenderView(*window, 2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "bookmark_list_edit.png");
}

}  // namespace
