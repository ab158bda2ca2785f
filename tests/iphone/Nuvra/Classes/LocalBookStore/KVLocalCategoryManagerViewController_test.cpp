// The category manager and the password screen over a real book database: the first row,
// adding and deleting categories, choosing one for the shelf, and locking with a password
// stored only as a hash.
#include <gtest/gtest.h>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalCategoryManagerViewController.h"
#include "iphone/Nuvra/Classes/LocalBookStore/LocalPasswordViewController.h"
#include "platform/foundation/userdefaults.h"
#include "platform/ui/controllers/navigationcontroller.h"
#include "platform/ui/screen.h"
#include "tests/iphone/Nuvra/Classes/LocalBookStore/shelftest.h"

namespace qx::test {
namespace {

using namespace qx::ui;

// Reaches the manager through a real shelf, so that the tests can check what the shelf shows after
// a choice. OpenManager has to run before shelf_ is used, which is null until then.
class CategoryTest : public ShelfTest {
 protected:
  /// The shelf, then the manager pushed from its title button.
  std::shared_ptr<KVLocalBookStoreViewController> shelf_;
  // The pointer is borrowed: the navigation stack keeps the manager alive, so once it has been
  // popped a test must fetch the new one from Top().
  KVLocalCategoryManagerViewController* OpenManager() {
    shelf_ = ShowShelf();
    UITestDriver::tap(shelf_->tilteMenuButton());
    Settle();
    return dynamic_cast<KVLocalCategoryManagerViewController*>(Top());
  }
  // Joins the names in list order, so one comparison covers content, order and count. No rows give
  // "".
  static std::string Names(const std::vector<BookDbDictionary>& row) {
    std::string out;
    for (const BookDbDictionary& d : row) {
      if (!out.empty()) out += ",";
      out += ZezizeBookDatabase::stringValue(d, "groupName");
    }
    return out;
  }
  // Rows count the user's own categories only, so row 0 is 小说 in the sample data; the fixed tiles
  // are in firstRowTiles. The layout runs first because the list may have changed since the last
  // call, and for the same reason tiles are fetched again and not kept.
  static KVLocalCateItemView* Tile(KVLocalCategoryManagerViewController& m, int row) {
    m.innerCollectionView()->layoutIfNeeded();
    return dynamic_cast<KVLocalCateItemView*>(m.innerCollectionView()->cellForItemAtIndexPath(IndexPath(0, row)));
  }
  // Calls the manager's own handlers, and setText replaces the whole field, so a name left from an
  // earlier call cannot mix with the new one.
  void AddCategory(KVLocalCategoryManagerViewController& m, const std::string& name) {
    m.addCateButtonClick();
    Settle();
    m.addCateInput()->setText(name);
    m.addCateDone();
    Settle();
  }
  /// Types six digits into the password screen on top.
  void Enter(const std::string& digits) {
    auto* pass = dynamic_cast<LocalPasswordViewController*>(Top());
    ASSERT_NE(nullptr, pass);
    // One digit per call, as a user types them. The sixth digit completes the entry, and the
    // Settle after the loop lets the screen answer it, which may take it off the stack.
    for (char d : digits) UITestDriver::type(std::string(1, d));
    Settle();
  }
};

TEST_F(CategoryTest, ANewDatabaseShowsTheFixedRowAndNoOtherCategory) {
  // Done before the manager opens, so that its first load already finds no category of the user's.
  ZezizeBookDatabase::shareZezizeBookDatabase()->removeGroup(3);  // its book goes to the default one
  auto* m = OpenManager();
  ASSERT_NE(nullptr, m);
  EXPECT_EQ("我的书架", m->title());
  EXPECT_EQ("最近阅读,书架下载,新增分类", Names(m->firstRow()));
  EXPECT_EQ(0, m->innerCollectionView()->numberOfItemsInSection(0));
  ASSERT_EQ(3u, m->firstRowTiles().size());
  // Six books of the default category plus 小说一 from the removed one make seven.
  EXPECT_EQ("共7本", m->firstRowTiles()[1]->subTitleLabel()->text());
  // The add tile is no category, so its second line is empty and does not read as a count of zero.
  EXPECT_EQ("", m->firstRowTiles()[2]->subTitleLabel()->text());
  EXPECT_EQ(Rect(215, 0, 100, 150), m->firstRowTiles()[2]->frame());
}

TEST_F(CategoryTest, NamesThatAreEmptyOrListedAddNothing) {
  auto* m = OpenManager();
  struct Case { const char* name; const char* text; const char* expect; };
  // The rows run on one manager and add up: 历史 enters in the fourth row and must be found as a
  // duplicate in the fifth. The names of the fixed tiles count as taken too.
  const Case kCases[] = {
      {"empty", "", "小说"},
      {"the fixed recent name", "最近阅读", "小说"},
      {"the add tile's name", "新增分类", "小说"},
      {"a new name comes last", "历史", "小说,历史"},
      {"the same name again", "历史", "小说,历史"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AddCategory(*m, c.text);
    EXPECT_EQ(c.expect, Names(m->userCategories()));
  }
  // The last name was refused, so this also shows that a refusal closes the panel and empties the
  // field.
  EXPECT_TRUE(m->addCateViewBg()->isHidden());
  EXPECT_EQ("", m->addCateInput()->text());
  nav_->popViewController(false);
  Settle();
  UITestDriver::tap(shelf_->tilteMenuButton());
  Settle();
  auto* again = dynamic_cast<KVLocalCategoryManagerViewController*>(Top());
  ASSERT_NE(nullptr, again);
  // The open manager puts a new name last, but one loaded afresh has 历史 first. The position in the
  // first list is therefore not lasting.
  EXPECT_EQ("历史,小说", Names(again->userCategories()));
}

TEST_F(CategoryTest, TheAddTileOpensTheNamePanelInEditModeToo) {
  auto* m = OpenManager();
  m->baseEditButton();
  // In edit mode a tap on a category of the user's opens the password screen; the add tile has to
  // be told apart from those.
  UITestDriver::tap(m->firstRowTiles()[2]->readButton());
  Settle();
  EXPECT_FALSE(m->addCateViewBg()->isHidden());
  EXPECT_EQ(0, m->addCateViewBg()->frame().origin.y);
  EXPECT_TRUE(m->addCateInput()->isFirstResponder());
  // While the panel is open the bar offers nothing but Done, so the user cannot go back or switch
  // modes under it.
  EXPECT_EQ(nullptr, m->navigationItem().leftBarButtonItem());
  ASSERT_NE(nullptr, m->navigationItem().rightBarButtonItem());
  EXPECT_EQ(KVNuvraBaseViewController::kDoneTitle, m->navigationItem().rightBarButtonItem()->title());
  // Closing the panel must not end edit mode: it was on before the panel opened, and the bar has
  // to get both its buttons back.
  m->hiddenKeyBoard();
  Settle();
  EXPECT_TRUE(m->addCateViewBg()->isHidden());
  EXPECT_TRUE(m->isEditEnable());
  ASSERT_NE(nullptr, m->navigationItem().leftBarButtonItem());
  ASSERT_NE(nullptr, m->navigationItem().rightBarButtonItem());
  EXPECT_EQ("", m->navigationItem().rightBarButtonItem()->title());  // the edit picture
}

TEST_F(CategoryTest, DeletingACategoryShowsItsBooksUnderTheDefaultOne) {
  auto* m = OpenManager();
  m->baseEditButton();
  KVLocalCateItemView* tile = Tile(*m, 0);
  ASSERT_NE(nullptr, tile);
  UITestDriver::tap(tile->checkBox());
  ASSERT_EQ(1u, m->opratetionData().size());
  m->deleteButtonClick();
  AlertView* alert = nullptr;
  // The loop keeps the result for the last visible view, which is the alert when nothing else is
  // shown.
  for (ModalChoiceView* v : ModalChoiceView::visible()) alert = dynamic_cast<AlertView*>(v);
  ASSERT_NE(nullptr, alert);
  EXPECT_EQ("您是否删除'小说'?", alert->message());
  // Closing the alert by dismissal deletes nothing, even with index 0. The tick survives it, so
  // deleteButtonClick below can ask about the same category without another tap on the box.
  alert->dismissWithClickedButtonIndex(0);
  EXPECT_EQ("小说", Names(m->userCategories()));
  m->deleteButtonClick();
  for (ModalChoiceView* v : ModalChoiceView::visible()) alert = dynamic_cast<AlertView*>(v);
  alert->clickButtonAtIndex(0);
  Settle();
  EXPECT_EQ("", Names(m->userCategories()));
  // The book of the deleted category is counted under the default one: six and one make seven.
  EXPECT_EQ("共7本", m->firstRowTiles()[1]->subTitleLabel()->text());
  // Edit mode has to end first, because a tap on a tile then means a choice for the shelf and not
  // a change of its lock.
  m->baseDoneButton();
  UITestDriver::tap(m->firstRowTiles()[1]->readButton());
  Settle();
  EXPECT_EQ(shelf_.get(), Top());
  EXPECT_NE(std::string::npos, Titles(*shelf_).find("小说一"));
}

TEST_F(CategoryTest, TheDefaultCategoryCannotBeLocked) {
  auto* m = OpenManager();
  m->baseEditButton();
  UITestDriver::tap(m->firstRowTiles()[1]->readButton());
  Settle();
  // Edit mode would open the password screen for another category. Here the manager stays on top,
  // so the default category, where books of deleted ones end up, remains open.
  EXPECT_EQ(m, Top());
}

// Goes through a lock's whole life on category 3, and each part needs the state the one before it
// left. The screen's purpose follows from the lock and the mode: open and editing sets a password,
// locked and browsing asks for it, locked and editing removes it.
TEST_F(CategoryTest, ALockedCategoryOpensWithItsPasswordOnly) {
  auto* m = OpenManager();
  // Set: twice the same digits; a mismatch first.
  m->baseEditButton();
  UITestDriver::tap(Tile(*m, 0)->readButton());
  Settle();
  auto* pass = dynamic_cast<LocalPasswordViewController*>(Top());
  ASSERT_NE(nullptr, pass);
  EXPECT_EQ("设置密码", pass->title());
  // The first entry is only remembered. 222222 differs from it, so both are dropped and the prompt
  // returns to the first step; that is why 123456 has to be entered twice afterwards.
  Enter("111111");
  EXPECT_EQ("请您重新输入密码", pass->status()->text());
  Enter("222222");
  EXPECT_EQ(LocalPasswordViewController::kMismatch, pass->errorMsg()->text());
  EXPECT_EQ("请您输入密码", pass->status()->text());
  Enter("123456");
  Enter("123456");
  EXPECT_EQ(m, Top());
  const std::string stored = Q("SELECT GroupPassword FROM FileGroupInfo WHERE GroupID=3");
  // Position 0 means that the stored text begins with the name of the hash scheme, so it is not
  // the entry itself.
  EXPECT_EQ(0u, stored.find("pbkdf2-sha256$"));
  std::string dump;
  // The whole database is dumped as text, so the digits would be found in whichever table or
  // column they had been written to.
  ASSERT_EQ(0, RunCommand("sqlite3 '" + DbPath() + "' .dump", &dump));
  EXPECT_EQ(std::string::npos, dump.find("123456"));
  KVLocalCateItemView* tile = Tile(*m, 0);
  // In edit mode the icon shows what a tap would do, so a locked category has the unlocking
  // picture.
  EXPECT_EQ("pre_unlock.png", tile->lockImageName());

  // Verify: a wrong entry stays, the right one goes back to the shelf on that category.
  m->baseDoneButton();
  UITestDriver::tap(Tile(*m, 0)->readButton());
  Settle();
  pass = dynamic_cast<LocalPasswordViewController*>(Top());
  ASSERT_NE(nullptr, pass);
  EXPECT_EQ("输入密码", pass->title());
  // A wrong entry keeps the screen open and empties its boxes, so the right digits can follow at
  // once.
  Enter("654321");
  EXPECT_EQ(LocalPasswordViewController::kMismatch, pass->errorMsg()->text());
  Enter("123456");
  // The right password leads straight to the shelf and past the manager, which leaves the stack.
  // That is why m is fetched again below before it is used.
  EXPECT_EQ(shelf_.get(), Top());
  EXPECT_EQ("小说▿", shelf_->tilteMenuButton()->currentTitle());
  EXPECT_EQ("小说一", Titles(*shelf_));

  // Remove: the right password stores "".
  UITestDriver::tap(shelf_->tilteMenuButton());
  Settle();
  m = dynamic_cast<KVLocalCategoryManagerViewController*>(Top());
  ASSERT_NE(nullptr, m);
  m->baseEditButton();
  UITestDriver::tap(Tile(*m, 0)->readButton());
  Settle();
  pass = dynamic_cast<LocalPasswordViewController*>(Top());
  ASSERT_NE(nullptr, pass);
  EXPECT_EQ("取消密码", pass->title());
  EXPECT_EQ("请您取消密码", pass->status()->text());
  Enter("123456");
  EXPECT_EQ(m, Top());
  // An empty text is the mark of an open category, so removing the lock writes "" and not the hash
  // of an empty entry.
  EXPECT_EQ("", Q("SELECT GroupPassword FROM FileGroupInfo WHERE GroupID=3"));
  EXPECT_EQ("pre_lock.png", Tile(*m, 0)->lockImageName());
}

TEST_F(CategoryTest, TypingFillsBoxesFromTheLeftAndDeletingEmptiesThemFromTheRight) {
  auto pass = std::make_shared<LocalPasswordViewController>();
  pass->setPassCodeStatus(LocalPasswordViewController::kVerifyPassword);
  // The hash is of other digits than those typed below, so the full entry is sure to fail and the
  // clearing can be seen.
  pass->setOrgiPassCode(LocalPasswordViewController::hashForStorage("000000"));
  nav_ = std::make_shared<NavigationController>(pass);
  window_->setRootViewController(nav_);
  Settle();
  UITestDriver::type("1");
  UITestDriver::type("2");
  // A character that is no digit is turned away and takes no box: the text stays "12".
  UITestDriver::type("x");
  EXPECT_EQ("12", pass->passcodeField()->text());
  EXPECT_EQ("2", pass->textFieldArray()[1]->text());
  UITestDriver::backspace();
  EXPECT_EQ("", pass->textFieldArray()[1]->text());
  EXPECT_EQ("1", pass->textFieldArray()[0]->text());
  // After the backspace "1" is left, and these five digits make it 123456. The sixth starts the
  // check, which fails and empties the field and every box.
  for (char d : std::string("23456")) UITestDriver::type(std::string(1, d));
  EXPECT_EQ("", pass->passcodeField()->text());
  EXPECT_EQ(LocalPasswordViewController::kMismatch, pass->errorMsg()->text());
  for (const auto& box : pass->textFieldArray()) EXPECT_EQ("", box->text());
}

TEST_F(CategoryTest, OnA480PointWindowTheLayoutSits20PointsHigher) {
  struct Case { const char* name; double height; double offset; };
  const Case kCases[] = {{"480 points", 480, -20}, {"568 points", 568, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The height is set before the screen is made, since the offset is worked out from it when the
    // view loads.
    window_->setFrame(Rect(0, 0, 320, c.height));
    // Loaded but not yet shown: the frames are as made, before any margin stretches.
    auto pass = std::make_shared<LocalPasswordViewController>();
    // Asking for the view is what loads it; the labels and boxes read below do not exist before
    // that.
    ASSERT_NE(nullptr, pass->view());
    // The offset is added to the y coordinates, in spite of the X in its name: the status line is
    // at 120 on 480 points (140 - 20) and at 140 on 568.
    EXPECT_EQ(c.offset, pass->uiOffsetX());
    EXPECT_EQ(Rect(15, c.offset + 140, 290, 20), pass->status()->frame());
    EXPECT_EQ(Rect(15, c.offset + 222, 290, 20), pass->errorMsg()->frame());
    // The sixth box ends at 265 + 40 = 305, level with the right edge of the two labels (15 +
    // 290). The frame is read from the superview because the text field lies inside the box that
    // is placed.
    EXPECT_EQ(Rect(265, c.offset + 170, 40, 40), pass->textFieldArray()[5]->superview()->frame());
  }
}

TEST_F(CategoryTest, StoredPasswordTextsThatAreNotHashesNeverMatch) {
  struct Case { const char* name; std::string stored; bool match; };
  // The clear digits equal the entry and still fail, so there is no fallback to comparing plain
  // text. The cut hash keeps the 14 characters of its scheme prefix, so the prefix alone is not
  // enough for a match.
  const Case kCases[] = {
      {"no password", "", false},
      {"clear digits", "123456", false},
      {"a hash of the entry", LocalPasswordViewController::hashForStorage("123456"), true},
      {"a hash of other digits", LocalPasswordViewController::hashForStorage("123457"), false},
      {"a cut hash", LocalPasswordViewController::hashForStorage("123456").substr(0, 30), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.match, LocalPasswordViewController::passwordMatches(c.stored, "123456"));
  }
}

}  // namespace
}  // namespace qx::test
