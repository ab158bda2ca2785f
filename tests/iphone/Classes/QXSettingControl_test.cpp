// The settings list and its option chooser on a signed-in user's own files: every switch and
// choice is read back from the user's "quorbel.cfg" with xmllint, a file that cannot be written
// puts the switch back, the details follow the stored values, the password row is refused
// offline, and clearing the cache keeps the reserved folders and refuses a folder that is a
// link out of the data root.
#include "iphone/Classes/QXSettingControl.h"

#include <unistd.h>

#include "iphone/Classes/QXAboutController.h"
#include "iphone/Classes/QXAppShell.h"
#include "iphone/Classes/QXPasswdControl.h"
#include "iphone/Classes/QXSettingCommControl.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/bundle.h"
#include "platform/ui/controllers/pagecontrol.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/MainFrameTest.h"
#include "tests/iphone/Classes/liststest.h"

namespace {

using namespace qx::ui;

using liststest::L;

// Compares three places that must agree on each setting: the control on the screen, the value in
// QXSettings and the attribute in the user's file. Open is the entry of each test. Stored reads
// the file from outside the program, so a setter that only changed memory would be noticed.
class SettingsTest : public shell_test::MainFrameTest {
 protected:
  /// Signs in and opens the settings from the drawer menu.
  QXSettingControl* Open() {
    // The menu is asked for only once the sign-in succeeded. A null result stops each test at its
    // ASSERT_NE before it touches the screen.
    if (!SignIn() || !Menu()) return nullptr;
    Menu()->actOnKey("setting", "设置");
    // TopAs looks at whatever screen is on top, so the loop runs first to let the menu's action
    // put the settings there.
    UITestDriver::advance(1);
    return TopAs<QXSettingControl>();
  }
  std::string UserFile() { return QXSettings::GetInstance()->UserFilePath(); }
  /// The "value" of an element of the user's file, as xmllint reads it.
  std::string Stored(const std::string& element) {
    std::string out;
    // The shell sees both arguments in single quotes, so neither the element nor the path may
    // contain one. For a missing element XPath's string() gives an empty text, which is a
    // different result from a failed run.
    int rc = qx::test::RunCommand("xmllint --xpath 'string(/config/" + element + "/@value)' '" +
                                      UserFile() + "'", &out);
    // This text equals no value the tests expect, so a failed run shows its cause in the
    // comparison's message.
    if (rc != 0) return "xmllint failed";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }
  /// Rewrites one element's value in the user's file behind the settings' back.
  void Poke(const std::string& element, const std::string& value) {
    std::string path = UserFile();
    std::string xml = qx::test::ReadFile(path);
    // The search is on plain text, not on parsed XML: "value" must be the element's first
    // attribute, after exactly one space, with double quotes.
    std::string tag = "<" + element + " value=\"";
    size_t at = xml.find(tag);
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // the file unchanged.
    ASSERT_NE(std::string::npos, at);
    // The search for the closing quote starts behind the opening one. In <buftime value="120" the
    // tag is 16 characters long, so the replaced part starts at at + 16 and is 3 long, just the
    // digits.
    size_t end = xml.find('"', at + tag.size());
    xml.replace(at + tag.size(), end - at - tag.size(), value);
    ASSERT_TRUE(qx::test::WriteFile(path, xml));
  }
  static TableViewCell* Cell(QXSettingControl* s, int section, int row) {
    // Looks the cell up where the table stands now, without scrolling to it as TapRow does.
    return s->tableViews->cellForRowAtIndexPath(IndexPath(section, row));
  }
  /// The texts of a settings row: title, then detail.
  static std::pair<std::string, std::string> Texts(TableViewCell* cell) {
    // Collects labels in the order of the subviews and skips other views such as a switch, so a
    // row must add its title before its detail. The cell must not be null.
    std::vector<std::string> t;
    for (const auto& v : cell->contentView()->subviews())
      if (auto* l = dynamic_cast<Label*>(v.get())) t.push_back(l->text());
    // Fewer than two labels give a pair of question marks instead of reading past the end of the
    // vector.
    if (t.size() < 2) return {"?", "?"};
    return {t[0], t[1]};
  }
  static void TapRow(TableView* tv, int section, int row) {
    // The row has to be on the screen to be tapped. The cell is looked up only after the scroll
    // has settled, because scrolling can give the row another cell.
    tv->scrollToRowAtIndexPath(IndexPath(section, row), TableViewScrollPosition::Middle, false);
    UITestDriver::settle();
    TableViewCell* cell = tv->cellForRowAtIndexPath(IndexPath(section, row));
    ASSERT_NE(nullptr, cell);
    UITestDriver::tap(cell);
  }
};

TEST_F(SettingsTest, SectionsRowsAndFlatIndexes) {
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  EXPECT_EQ("设置", s->title());
  EXPECT_EQ(4, s->tableViews->numberOfSections());
  const int kRows[] = {3, 3, 2, 1};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(kRows[i], s->tableViews->numberOfRowsInSection(i));
  // Both numbers fit section * 3 + row: 2 * 3 + 1 = 7 and 3 * 3 + 0 = 9. It is not a count of the
  // rows above, which would give 8 for the last row, since section 2 has only two rows.
  EXPECT_EQ(7, QXSettingControl::FlatIndex(IndexPath(2, 1)));
  EXPECT_EQ(9, QXSettingControl::FlatIndex(IndexPath(3, 0)));
  // The title has to be the first subview of the content view. It sits 10 points lower in the
  // switch rows of section 0 than in the rows of section 1, which carry a detail.
  EXPECT_EQ(Rect(15, 18, 260, 15), Cell(s, 0, 0)->contentView()->subviews()[0]->frame());
  EXPECT_EQ(Rect(15, 8, 260, 15), Cell(s, 1, 0)->contentView()->subviews()[0]->frame());
}

TEST_F(SettingsTest, EachSwitchWritesItsElementEveryTime) {
  struct Case {
    const char* name; int row; const char* element; const char* title;
    // A pointer to the getter lets one loop check all three settings; it is called below through
    // the shared QXSettings object.
    signed char (QXSettings::*get)() const;
  };
  const Case kCases[] = {
      {"shake", 0, "mshake", "shake", &QXSettings::GetShake},
      {"automatic log-in", 1, "autologin", "autologin", &QXSettings::GetAutoLogin},
      {"automatic loading", 2, "autoloadmore", "autoloadmore", &QXSettings::GetAutoLoadMore},
  };
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  QXSettings* st = QXSettings::GetInstance();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TableViewCell* cell = Cell(s, 0, c.row);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(L(c.title), Texts(cell).first);
    EXPECT_EQ(TableViewCellAccessory::None, cell->accessoryType());
    Switch* sw = nullptr;
    for (const auto& v : cell->contentView()->subviews())
      if (auto* x = dynamic_cast<Switch*>(v.get())) sw = x;
    ASSERT_NE(nullptr, sw);
    // The switch keeps its right edge 30 points from the right side of a 320 point row, whatever
    // its width: one 51 wide would start at 239.
    EXPECT_EQ(320 - sw->frame().size.width - 30, sw->frame().origin.x);
    // The first round moves away from whatever value was stored and the second one returns to it,
    // so both "1" and "0" are written, whichever the start was.
    for (int round = 0; round < 2; ++round) {
      const bool was = sw->isOn();
      UITestDriver::tap(sw);
      // If the tap did not flip the switch, the two checks below would only compare the old state
      // with itself, so the test stops here.
      ASSERT_NE(was, sw->isOn());
      EXPECT_EQ(sw->isOn() ? 1 : 0, (st->*c.get)());
      EXPECT_EQ(sw->isOn() ? "1" : "0", Stored(c.element));
    }
  }
}

TEST_F(SettingsTest, AFileThatCannotBeWrittenPutsTheSwitchBack) {
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  // Tests run as root, so file modes stop nothing: a folder takes the file's place.
  std::string path = UserFile();
  // The file must go first, as a folder cannot be made under a name that a file still holds.
  // MakeDirs then creates the whole path, its last part included, as a folder, and opening that
  // for writing fails.
  ASSERT_EQ(0, ::unlink(path.c_str()));
  ASSERT_TRUE(qx::MakeDirs(path));
  QXSettings* st = QXSettings::GetInstance();
  const signed char before = st->GetShake();
  UITestDriver::tap(s->shakeSwitch.get());
  // The switch holds a bool and the setting a signed char, so the old value is turned into a bool
  // before the two are compared.
  EXPECT_EQ(before != 0, s->shakeSwitch->isOn());
  EXPECT_EQ(before, st->GetShake());
  EXPECT_EQ(L("settingsavefailed"), Notice());
  ::rmdir(path.c_str());
}

TEST_F(SettingsTest, DetailsFollowTheStoredValues) {
  struct Case { const char* name; int row; int value; std::string detail; };
  // The buffer time is shown as it is stored, even 45, which the chooser does not offer. A mode
  // outside the known ones, such as 0 or 7, gives an empty detail and not the text of a neighbour.
  const Case kCases[] = {
      {"buffer 45", 0, 45, "<45秒>"},
      {"play mode 0", 1, 0, ""},
      {"play mode 1", 1, 1, L("full")},
      {"play mode 2", 1, 2, L("common")},
      {"full screen 1", 2, 1, L("keepscale")},
      {"full screen 2", 2, 2, L("fillfull")},
      {"full screen 7", 2, 7, ""},
  };
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  QXSettings* st = QXSettings::GetInstance();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The row picks the setter: 0 is the buffer time, 1 the play mode and 2 the full screen mode,
    // in the order of section 1.
    if (c.row == 0) st->SetBufTime(c.value);
    if (c.row == 1) st->SetPlayMode(c.value);
    if (c.row == 2) st->SetFullScreenMode(c.value);
    // The values were changed without the screen's knowledge, so it is told that it appears again,
    // as after a return from the chooser. The cell is fetched only afterwards, since a refresh may
    // replace it.
    s->viewWillAppear(false);
    TableViewCell* cell = Cell(s, 1, c.row);
    ASSERT_NE(nullptr, cell);
    EXPECT_EQ(c.detail, Texts(cell).second);
    EXPECT_EQ(TableViewCellAccessory::DisclosureIndicator, cell->accessoryType());
  }
}

TEST_F(SettingsTest, ChoosingABufferTimeWritesItAndShowsOnReturn) {
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  TapRow(s->tableViews.get(), 1, 0);
  UITestDriver::advance(1);
  auto* chooser = TopAs<QXSettingCommControl>();
  ASSERT_NE(nullptr, chooser);
  EXPECT_EQ("buffertime", chooser->settingType());
  EXPECT_EQ(L("buffertime"), chooser->title());
  ASSERT_EQ(5, chooser->tableViews->numberOfRowsInSection(0));
  // Row 3 stands for 120, and the tap below must store that number, not the row index or the text
  // with its unit.
  EXPECT_EQ("120" + L("second"), chooser->tableViews->cellForRowAtIndexPath(IndexPath(0, 3))->textLabel()->text());
  TapRow(chooser->tableViews.get(), 0, 3);
  EXPECT_EQ("120", Stored("buftime"));
  EXPECT_EQ(3, chooser->checkedRow());
  EXPECT_EQ(TableViewCellAccessory::Checkmark,
            chooser->tableViews->cellForRowAtIndexPath(IndexPath(0, 3))->accessoryType());
  // The checked row again: the same value is written again.
  Poke("buftime", "30");
  // Only the file says 30 now, while the chooser still has row 3 checked. If a tap on the checked
  // row were skipped as no change, the file would keep 30.
  TapRow(chooser->tableViews.get(), 0, 3);
  EXPECT_EQ("120", Stored("buftime"));
  chooser->gotoBack();
  UITestDriver::advance(1);
  // The same settings object has to be on top again, so the new detail below comes from its
  // refresh on return and not from a newly built screen.
  ASSERT_EQ(s, Top());
  EXPECT_EQ("<120秒>", Texts(Cell(s, 1, 0)).second);
}

TEST_F(SettingsTest, ChooserChecksOnlyAStoredValueOfItsList) {
  struct Case { const char* name; const char* type; int stored; int checked; int tap; const char* element; const char* written; };
  // A row of -1 in "checked" means no mark, and -1 in "tap" means there is no row to tap. For both
  // modes the row is the stored value less one: play mode 2 checks row 1, and a tap on row 0
  // writes "1".
  const Case kCases[] = {
      {"buffer 45", "buffertime", 45, -1, 4, "buftime", "180"},
      {"buffer 120", "buffertime", 120, 3, 0, "buftime", "30"},
      {"play mode 0", "playmode", 0, -1, 1, "playmode", "2"},
      {"play mode 2", "playmode", 2, 1, 0, "playmode", "1"},
      {"full screen 1", "fullscreenmode", 1, 0, 1, "fullscreenmode", "2"},
      {"unknown type", "volume", 1, -1, -1, "", ""},
  };
  // The settings screen itself is not used here; opening it signs the user in and provides the
  // navigation that the choosers are pushed on.
  ASSERT_NE(nullptr, Open());
  QXSettings* st = QXSettings::GetInstance();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // All three settings get the same number, so a case needs only one, and the chooser has to
    // pick the setting that belongs to its type.
    st->SetBufTime(c.stored);
    st->SetPlayMode(c.stored);
    st->SetFullScreenMode(c.stored);
    auto chooser = ViewController::make<QXSettingCommControl>();
    // The type is set before the push, so it is known by the time the chooser loads its view and
    // looks for the row to check.
    chooser->setSettingType(c.type);
    Nav()->pushViewController(chooser, false);
    UITestDriver::advance(0.5);
    EXPECT_EQ(c.checked, chooser->checkedRow());
    int marks = 0;
    // Counts the marks on the cells themselves, because checkedRow alone would not show a second
    // mark or a missing one.
    for (TableViewCell* cell : chooser->tableViews->visibleCells())
      marks += cell->accessoryType() == TableViewCellAccessory::Checkmark;
    EXPECT_EQ(c.checked < 0 ? 0 : 1, marks);
    if (c.tap >= 0) {
      TapRow(chooser->tableViews.get(), 0, c.tap);
      EXPECT_EQ(c.written, Stored(c.element));
      EXPECT_EQ(c.tap, chooser->checkedRow());
    } else {
      EXPECT_EQ(0, chooser->tableViews->numberOfRowsInSection(0));
    }
    Nav()->popViewController(false);
    UITestDriver::advance(0.5);
  }
}

TEST_F(SettingsTest, PasswordRowIsRefusedOffline) {
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  // The switch to offline comes after the sign-in and the opening, so only the tap on the row
  // meets it.
  QXGlobal::TheOne()->SetOffline(1);
  TapRow(s->tableViews.get(), 2, 0);
  UITestDriver::advance(0.5);
  std::string expect = L("notsupportoffline");
  // The notice is a pattern whose "%@" takes the name of the refused entry. The placeholder must
  // be there: replace throws when find returns npos.
  expect.replace(expect.find("%@"), 2, L("menupwdchange"));
  EXPECT_EQ(expect, Notice());
  EXPECT_EQ(s, Top());
  UITestDriver::advance(1.5);
  QXGlobal::TheOne()->SetOffline(0);
  // The same row on the same screen now opens the form, so the refusal depended on the state at
  // the tap and left nothing behind.
  TapRow(s->tableViews.get(), 2, 0);
  UITestDriver::advance(1);
  auto* form = TopAs<QXPasswdControl>();
  ASSERT_NE(nullptr, form);
  EXPECT_FALSE(form->bIsFindPWD());
  EXPECT_EQ(L("menupwdchange"), form->title());
}

TEST_F(SettingsTest, AboutRowShowsTheShortVersion) {
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  const std::string version = std::string("V") + QuorbelShortVersionString();
  EXPECT_EQ(version, s->lbAbout->text());
  EXPECT_EQ(Rect(220, 5, 50, 40), s->lbAbout->frame());
  // The label belongs to the screen and has its text and frame already, but the row is the last
  // one and may need scrolling before it has a cell that can be compared with the label's parent.
  s->tableViews->scrollToRowAtIndexPath(IndexPath(3, 0), TableViewScrollPosition::Bottom, false);
  UITestDriver::settle();
  TableViewCell* about = Cell(s, 3, 0);
  ASSERT_NE(nullptr, about);
  EXPECT_EQ(about->contentView(), s->lbAbout->superview());
  TapRow(s->tableViews.get(), 3, 0);
  UITestDriver::advance(1);
  auto* page = TopAs<QXAboutController>();
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(version, page->versionLabel->text());
}

TEST_F(SettingsTest, ClearingTheCacheKeepsTheReservedFolders) {
  QXSettingControl* s = Open();
  ASSERT_NE(nullptr, s);
  // The path ends with a slash: names are appended to it directly below, and the last character is
  // cut off where the folder itself is needed.
  std::string caches = QXPath(QXPath::PATH_CACHES).String().Utf8();
  qx::test::TempDir outside;
  ASSERT_TRUE(qx::test::WriteFile(outside / "mine", "keep"));
  // Two files lie in reserved folders, one in an ordinary folder and one directly in the caches,
  // so both what stays and what goes is covered.
  for (const char* f : {"books/a", "cover/b", "x/y", "loose"}) {
    std::string p = caches + f;
    // Cuts the path at its last slash to get the parent: ".../books" for "books/a", and the caches
    // folder itself for "loose".
    qx::MakeDirs(p.substr(0, p.rfind('/')));
    ASSERT_TRUE(qx::test::WriteFile(p, "data"));
  }
  // A link inside the caches points to a folder outside. Clearing must not go through it, or
  // "mine" would be deleted with the rest.
  ASSERT_EQ(0, ::symlink(outside.path().c_str(), (caches + "link").c_str()));
  TapRow(s->tableViews.get(), 2, 1);
  EXPECT_EQ(L("clearcache_success"), Notice());
  EXPECT_EQ("data", qx::test::ReadFile(caches + "books/a"));
  EXPECT_EQ("data", qx::test::ReadFile(caches + "cover/b"));
  // access returns 0 for a path that exists, so any other result means that the entry is gone.
  EXPECT_NE(0, ::access((caches + "x").c_str(), F_OK));
  EXPECT_NE(0, ::access((caches + "loose").c_str(), F_OK));
  EXPECT_EQ("keep", qx::test::ReadFile(outside / "mine"));
  UITestDriver::advance(1.5);

  // The caches folder itself swapped for a link out of the data root.
  qx::test::RemoveTree(caches);
  std::string folder = caches.substr(0, caches.size() - 1);
  // symlink fails when the name is taken, so a result of 0 also shows that the real caches folder
  // was removed before.
  ASSERT_EQ(0, ::symlink(outside.path().c_str(), folder.c_str()));
  TapRow(s->tableViews.get(), 2, 1);
  EXPECT_EQ(L("clearcache_failed"), Notice());
  EXPECT_EQ("keep", qx::test::ReadFile(outside / "mine"));
  ::unlink(folder.c_str());
}

}  // namespace
