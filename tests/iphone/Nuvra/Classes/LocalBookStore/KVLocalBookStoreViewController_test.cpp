// The shelf over a real book database and the real download queue: the category shown, the
// two orders, search, opening a book, and deleting and moving selected books.
#include <gtest/gtest.h>

#include "iphone/Nuvra/Classes/BookViewer/ReadingViewController.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCategorySelectViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/LocalPasswordViewController.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Classes/ZezizeMainView/bookCover.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "tests/iphone/Nuvra/Classes/LocalBookStore/shelftest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// Other kinds of modal choice views are passed over by the failed cast, so null means that no
// alert is up even if something else is.
AlertView* VisibleAlert() {
  for (ModalChoiceView* v : ModalChoiceView::visible()) {
    if (auto* a = dynamic_cast<AlertView*>(v)) return a;
  }
  return nullptr;
}

// The shelf has to be in edit mode, as the check boxes are hidden outside it. The assertion ends
// this helper only: the caller goes on with whatever was ticked before the missing cell.
void Select(KVLocalBookStoreViewController& shelf, const std::vector<int>& ids) {
  for (int id : ids) {
    LocalCollectionListCell* cell = ShelfTest::CellOf(shelf, id);
    ASSERT_NE(nullptr, cell) << id;
    UITestDriver::tap(cell->checkBox());
  }
}

/// The category picker the move button opens for the books selected, laid out; or null.
KVLocalCategorySelectViewController* OpenMovePicker(KVLocalBookStoreViewController& shelf,
                                                    const std::vector<int>& ids) {
  shelf.editButtonClick();
  Select(shelf, ids);
  UITestDriver::tap(shelf.movetoMenuButton());
  UITestDriver::advance(1.0);
  UITestDriver::settle();
  NavigationController* nav = shelf.navigationController();
  auto* picker = nav ? dynamic_cast<KVLocalCategorySelectViewController*>(nav->topViewController())
                     : nullptr;
  // Laid out here so that the picker's cells exist when Tile asks for them; a collection view has
  // no cell to return for an item it has not laid out.
  if (picker) picker->innerCollectionView()->layoutIfNeeded();
  return picker;
}

// Null when item i has no cell yet or its cell is of another class, so the tests check the result
// before they tap it.
KVLocalCateItemView* Tile(KVLocalCategorySelectViewController& picker, int i) {
  return dynamic_cast<KVLocalCateItemView*>(
      picker.innerCollectionView()->cellForItemAtIndexPath(IndexPath(0, i)));
}

// Nothing is stored under "defaultCate" here, so the shelf falls back to category 2. The book 小说一
// belongs to category 3 and is therefore not in the list.
TEST_F(ShelfTest, WithoutAChoiceTheDefaultCategoryShowsInNameOrder) {
  auto shelf = ShowShelf();
  EXPECT_EQ("书架下载▿", shelf->tilteMenuButton()->currentTitle());
  EXPECT_EQ(2, shelf->defaultCateId());
  // The Chinese titles follow their pinyin: bei, huai, shu, zhong. Plain code point order would
  // put 中 (U+4E2D) ahead of 北 (U+5317), so this line fails if the titles are compared as raw
  // strings.
  EXPECT_EQ("abc,北京,坏路径,数学,数学,中文书", Titles(*shelf));
  EXPECT_TRUE(shelf->editMenuButton()->isEnabled());
  EXPECT_FALSE(shelf->innerCollectionView()->isHidden());
}

TEST_F(ShelfTest, SortingTwiceRestoresTheOrderAndTiesKeepTheDatabaseOrder) {
  auto shelf = ShowShelf();
  const std::string first = Titles(*shelf);
  UITestDriver::tap(shelf->sortMenuButton());
  EXPECT_EQ("中文书,数学,数学,坏路径,北京,abc", Titles(*shelf));
  // Books 4 and 5 share the title 数学. Reversing the finished list would bring 5 to index 1;
  // finding 4 there shows that the descending order is a sort of its own that leaves equal titles
  // as the database gave them.
  EXPECT_EQ(4, ZezizeBookDatabase::intValue(shelf->items()[1], "fileID"));
  UITestDriver::tap(shelf->sortMenuButton());
  EXPECT_EQ(first, Titles(*shelf));
}

TEST_F(ShelfTest, RecentlyReadIgnoresTheKeywordAndPutsTheLatestFirst) {
  // Stored before the shelf is shown, because the shelf takes its category from this entry. The id
  // "0" stands for the recent list, which crosses categories: 小说一 comes from category 3, the other
  // two from category 2.
  UserDefaults::Standard().SetStringMap("defaultCate", {{"cateid", "0"}, {"title", "最近阅读"}});
  auto shelf = ShowShelf();
  EXPECT_EQ("最近阅读▿", shelf->tilteMenuButton()->currentTitle());
  EXPECT_EQ("北京,小说一,中文书", Titles(*shelf));
  // The recent list cannot be edited, unlike the default category, where the same button is
  // enabled.
  EXPECT_FALSE(shelf->editMenuButton()->isEnabled());
  shelf->searchBar()->setText("数学");
  shelf->searchBarSearchButtonClicked();
  // The keyword is stored even though the list does not use it. Without this check the test would
  // also pass if the search had simply been dropped.
  ASSERT_TRUE(shelf->keyWork().has_value());
  EXPECT_EQ("北京,小说一,中文书", Titles(*shelf));
}

TEST_F(ShelfTest, SearchKeepsItsKeywordUntilTheFieldIsClearedAndTheBarTapped) {
  auto shelf = ShowShelf();
  struct Step { const char* name; const char* text; bool search; const char* expect; };
  // The steps share one shelf and build on each other. The second leaves 数学 as the keyword with an
  // empty field, the third puts the same text back so that the bar tap sees no change, and only
  // the fourth meets an empty field on a bar tap and drops the keyword.
  const Step kSteps[] = {
      {"a keyword", "数学", true, "数学,数学"},
      {"an empty search keeps it", "", true, "数学,数学"},
      {"the same text on a bar tap keeps it", "数学", false, "数学,数学"},
      {"a cleared field and a bar tap show all", "", false, "abc,北京,坏路径,数学,数学,中文书"},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    shelf->searchBar()->setText(s.text);
    if (s.search) {
      shelf->searchBarSearchButtonClicked();
    } else {
      shelf->hideKeyboard();
    }
    EXPECT_EQ(s.expect, Titles(*shelf));
  }
  // The keyword is absent after the last step, not present as an empty string.
  EXPECT_FALSE(shelf->keyWork().has_value());
}

TEST_F(ShelfTest, ATapOpensTheBookAndRecordsItsReading) {
  struct Case { const char* name; int fileID; bool opens; };
  const Case kCases[] = {
      {"a book with its file", 4, true},
      {"a missing file", 3, false},
      {"a path leaving the books folder", 8, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new shelf, since a book that opens leaves the reader on top of the old one.
    auto shelf = ShowShelf();
    LocalCollectionListCell* cell = CellOf(*shelf, c.fileID);
    ASSERT_NE(nullptr, cell);
    const std::string before = Q("SELECT count(*) FROM FileHistoryInfo WHERE FileID=" + std::to_string(c.fileID));
    UITestDriver::tap(cell);
    Settle();
    // The cast gives null when the shelf is still on top, which is how a refused book is
    // recognised.
    auto* reader = dynamic_cast<ReadingViewController*>(Top());
    const std::string after = Q("SELECT count(*) FROM FileHistoryInfo WHERE FileID=" + std::to_string(c.fileID));
    if (!c.opens) {
      EXPECT_EQ(nullptr, reader);
      // A book that does not open must not count as read, so its history rows are compared before
      // and after the tap, whatever their number was.
      EXPECT_EQ(before, after);
      continue;
    }
    ASSERT_NE(nullptr, reader);
    // The count has to start at 0, otherwise the 1 below would not prove that this tap wrote the
    // row.
    EXPECT_EQ("0", before);
    EXPECT_EQ("1", after);
    EXPECT_EQ("ReadingViewController", reader->nibName());
    EXPECT_EQ(c.fileID, reader->fileID());
    EXPECT_EQ("数学", reader->bookTitle());
    EXPECT_EQ("数学", reader->title());
    // The reader receives the full path, made of the books folder and the file name, not the bare
    // name.
    EXPECT_EQ(KVLocalBookStoreViewController::booksFolder() + "/book4.epub", reader->bookPath());
    EXPECT_TRUE(reader->hidesBottomBarWhenPushed());
  }
}

TEST_F(ShelfTest, ATapInEditModeOpensNothing) {
  auto shelf = ShowShelf();
  UITestDriver::tap(shelf->editMenuButton());
  ASSERT_TRUE(shelf->isEditEnable());
  // The tap goes to the cover of book 4, the book that opens outside edit mode, so edit mode is
  // the only thing that can hold it back.
  UITestDriver::tap(CellOf(*shelf, 4)->cover());
  Settle();
  EXPECT_EQ(shelf.get(), Top());
}

TEST_F(ShelfTest, TheDeleteMessageNamesTheFirstBookAndTheCount) {
  struct Case { const char* name; std::vector<int> ids; const char* message; };
  const Case kCases[] = {
      {"one book", {4}, "您是否删除'数学'?"},
      {"three books", {1, 2, 4}, "您是否删除'中文书' 在内的3本图书?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto shelf = ShowShelf();
    shelf->editButtonClick();
    Select(*shelf, c.ids);
    UITestDriver::tap(shelf->deleteMenuButton());
    AlertView* alert = VisibleAlert();
    ASSERT_NE(nullptr, alert);
    EXPECT_EQ("温馨提醒", alert->title());
    EXPECT_EQ(c.message, alert->message());
    alert->clickButtonAtIndex(1);  // "点错了！"
    Settle();
    // Button 1 declines, so all six books of the default category are still listed.
    EXPECT_EQ(6u, shelf->items().size());
  }
}

TEST_F(ShelfTest, DeletingRemovesRowsFilesAndCoversOnlyOnTheDeletingButton) {
  auto shelf = ShowShelf();
  shelf->editButtonClick();
  Select(*shelf, {4, 5});
  // The selection must tell books apart by more than their title, or two books called 数学 would
  // collapse into one entry and only one of them would be deleted.
  ASSERT_EQ(2u, shelf->opratetionData().size());  // one title, two books

  UITestDriver::tap(shelf->deleteMenuButton());
  ASSERT_NE(nullptr, VisibleAlert());
  // Index 0 is also the deleting button's index, but dismissing with it only closes the alert. The
  // deletion hangs on clickButtonAtIndex, so closing an alert from code removes nothing.
  VisibleAlert()->dismissWithClickedButtonIndex(0);
  Settle();
  EXPECT_EQ("2", Q("SELECT count(*) FROM FileInfo WHERE FileID IN (4,5)"));

  // The books are not ticked again: the selection outlives the dismissed alert, and this second
  // round deletes the same two.
  UITestDriver::tap(shelf->deleteMenuButton());
  ASSERT_NE(nullptr, VisibleAlert());
  VisibleAlert()->clickButtonAtIndex(0);  // "确定"
  Settle();
  EXPECT_EQ("abc,北京,坏路径,中文书", Titles(*shelf));
  EXPECT_EQ("0", Q("SELECT count(*) FROM FileInfo WHERE FileID IN (4,5)"));
  // The download rows go together with the book rows, so no record is left for a book that no
  // longer exists.
  EXPECT_EQ("0", Q("SELECT count(*) FROM FileDownloadInfo WHERE FileID IN (4,5)"));
  const std::string books = KVLocalBookStoreViewController::booksFolder();
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(books + "/book4.epub"));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(books + "/book5.epub"));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(BookCoverPath("M0004")));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(BookCoverPath("M0005")));
  // The selection is emptied because its books are gone, while edit mode stays on so that the user
  // can go on choosing.
  EXPECT_TRUE(shelf->opratetionData().empty());
  EXPECT_TRUE(shelf->isEditEnable());
  // Book 1 was not selected, which shows that the deletion takes single files and not the folder's
  // whole content.
  EXPECT_TRUE(PLOV_CommonStuff::isPathExist(books + "/book1.epub"));
}

TEST_F(ShelfTest, ABookCompleteInTheQueueLosesItsEntryAndFile) {
  ServeBooks(2);
  PLOV_DownloadManager* queue = PLOV_DownloadManager::shareDownloadManager();
  const std::string url = platform_.FileUrl("book2.epub");
  const std::string books = KVLocalBookStoreViewController::booksFolder();
  // The queue names the local file after the URL, so the name is worked out from the URL and not
  // assumed to be book2.epub.
  const std::string name = PLOV_File::fileNameForUrl(url);
  queue->addFileUrlToQueue(url, "books");
  // The download has to be complete before the deletion, since a finished queue entry is the case
  // under test.
  ASSERT_TRUE(RunUntil([&] { return queue->isFileInQueue(url) == PLOV_DownloadManager::kComplete; }));
  ASSERT_TRUE(PLOV_CommonStuff::isPathExist(books + "/" + name));
  // The row is pointed at the downloaded file before the shelf is shown, so that the item the
  // shelf loads for book 2 carries the name the queue knows.
  ZezizeBookDatabase::shareZezizeBookDatabase()->updateBookBaseInfo("u2", name, "epub", 3014);

  auto shelf = ShowShelf();
  shelf->editButtonClick();
  Select(*shelf, {2});
  UITestDriver::tap(shelf->deleteMenuButton());
  ASSERT_NE(nullptr, VisibleAlert());
  VisibleAlert()->clickButtonAtIndex(0);
  Settle();
  EXPECT_NE(PLOV_DownloadManager::kComplete, queue->isFileInQueue(url));
  // The queue's request id is looked up as the md5 of the local file name, not of the URL; the
  // lookup must find nothing once the book is deleted.
  EXPECT_EQ(nullptr, queue->findFileFromRequestID(PLOV_CommonStuff::md5(name)));
  EXPECT_FALSE(PLOV_CommonStuff::isPathExist(books + "/" + name));
  EXPECT_EQ("0", Q("SELECT count(*) FROM FileInfo WHERE FileID=2"));
}

TEST_F(ShelfTest, ABookWhosePathLeavesTheFolderKeepsThatFileButLosesItsRows) {
  auto shelf = ShowShelf();
  shelf->editButtonClick();
  Select(*shelf, {8});
  UITestDriver::tap(shelf->deleteMenuButton());
  VisibleAlert()->clickButtonAtIndex(0);
  Settle();
  // Deleting the book must not reach a file outside the books folder. The rows go all the same,
  // otherwise the entry could never be removed from the shelf.
  EXPECT_TRUE(PLOV_CommonStuff::isPathExist(PLOV_CommonStuff::getAppLibCaches() + "/book8.epub"));
  EXPECT_EQ("0", Q("SELECT count(*) FROM FileInfo WHERE FileID=8"));
}

TEST_F(ShelfTest, TwoBooksMoveIntoALockedCategoryWithoutAPassword) {
  // Category 3 is locked before the picker opens. Moving books into it asks for no password,
  // although opening it from the category manager does.
  ZezizeBookDatabase::shareZezizeBookDatabase()->updateGroupPasswd(
      3, LocalPasswordViewController::hashForStorage("123456"));
  auto shelf = ShowShelf();
  KVLocalCategorySelectViewController* picker = OpenMovePicker(*shelf, {1, 2});
  ASSERT_NE(nullptr, picker);
  EXPECT_EQ("移动至...", picker->title());
  // The recent list is not a target, as it is no real category. The default one is offered even
  // though both books are in it already.
  ASSERT_EQ(2u, picker->items().size());  // 小说 (3), 书架下载 (2)
  KVLocalCateItemView* tile = Tile(*picker, 0);
  ASSERT_NE(nullptr, tile);
  EXPECT_EQ("小说", tile->titleLabel()->text());
  // The count is the one from before the move: category 3 holds 小说一 alone.
  EXPECT_EQ("共1本", tile->subTitleLabel()->text());
  UITestDriver::tap(tile->readButton());
  Settle();
  EXPECT_EQ(shelf.get(), Top());
  // The query joins the category of both books, so "3|3" means that neither stayed behind. The
  // shelf below has lost 中文书 (1) and abc (2).
  EXPECT_EQ("3|3", Q("SELECT group_concat(GroupID, '|') FROM FileInfo WHERE FileID IN (1,2)"));
  EXPECT_EQ("北京,坏路径,数学,数学", Titles(*shelf));
}

TEST_F(ShelfTest, AMoveTheDatabaseRefusesKeepsThePickerAndSaysSo) {
  auto shelf = ShowShelf();
  KVLocalCategorySelectViewController* picker = OpenMovePicker(*shelf, {1, 2});
  ASSERT_NE(nullptr, picker);
  const char kGroups[] = "SELECT group_concat(GroupID, '|') FROM FileInfo WHERE FileID IN (1,2)";
  const std::string before = Q(kGroups);
  // The trigger refuses book 2 only. In SQLite raise(abort) undoes its own statement but not
  // earlier ones of the same transaction, so if each book has its own update, book 1 stays moved
  // unless the whole move is rolled back.
  Q("CREATE TRIGGER nomove BEFORE UPDATE OF GroupID ON FileInfo WHEN NEW.FileID = 2"
    " BEGIN SELECT raise(abort, 'no'); END");
  KVLocalCateItemView* tile = Tile(*picker, 0);
  ASSERT_NE(nullptr, tile);
  UITestDriver::tap(tile->readButton());
  Settle();
  EXPECT_EQ(picker, Top());
  AlertView* alert = VisibleAlert();
  ASSERT_NE(nullptr, alert);
  EXPECT_EQ("移动失败，请稍后再试", alert->message());
  // Equal strings for both books show that the move is all or nothing: book 1 did not change
  // category on its own.
  EXPECT_EQ(before, Q(kGroups));
}

TEST_F(ShelfTest, TheBookPathRuleTakesOnlyPlainNames) {
  struct Case { const char* name; std::string filePath; bool accepted; };
  // The NUL row passes its length, because a string built from the bare literal would end at "a"
  // and be accepted as a plain name. The name a..b is refused as well, although its dots are no
  // step to a parent folder.
  const Case kCases[] = {
      {"a plain name", "book1.epub", true},
      {"empty", "", false},
      {"a folder", "a/b.epub", false},
      {"parent", "..", false},
      {"dots inside", "a..b", false},
      {"a backslash", "a\\b", false},
      {"a control character", "a\nb", false},
      {"a NUL", std::string("a\0b", 3), false},
      {"an absolute path", "/etc/passwd", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // An empty result is how bookFilePath refuses a name, so callers have to test for it before
    // they use the path.
    EXPECT_EQ(c.accepted, !KVLocalBookStoreViewController::bookFilePath(c.filePath).empty());
  }
  const std::string books = KVLocalBookStoreViewController::booksFolder();
  // The name link.epub is plain and passes every rule on the text; only a look at the file itself
  // can tell that it leads out of the books folder.
  ASSERT_EQ(0, ::symlink("/etc/passwd", (books + "/link.epub").c_str()));
  EXPECT_EQ("", KVLocalBookStoreViewController::bookFilePath("link.epub"));
}

}  // namespace
}  // namespace qx::test
