// The system message cell over stored records: which label shows the text, what is picked out
// per kind, the verification line, the answer label instead of the button, the row height,
// reuse across kinds, and agree presses with and without a delegate.
#include "iphone/Interaction/interact/SystemMessage/QXSysMessageCell.h"

#include <fstream>

#include "iphone/Classes/Common/QXLabel.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Interaction/interact/Manager/interact_testutil.h"
#include "tests/iphone/Interaction/interact/SystemMessage/sysmessage_testutil.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;
using qx::interact::test::kSystem;
using qx::sysmessage::test::Notice;

// Inserts system records into the fixture's store, hands them to a cell and compares the state the
// cell ends up in with expected values. Fill runs the cell's calls in one order (record, then
// frames, then height) and leaves the height in the fixture, so the height checks read a member
// and not the cell. Picked flattens a label's colours to a string, which lets one table row state
// both where a name is marked and what it says. The later tests drive the cell directly, either to
// reuse it for a second record or to press its button.
void Utf8(char32_t c, std::string* out) {
  // The width follows from the code point: 群 is U+7FA4, below 0x10000, so it takes three bytes, E7
  // BE A4. Surrogates and values above U+10FFFF are not checked for.
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The picked-out runs of a label as "location:text" joined by blanks.
std::string Picked(const QXLabel& label) {
  // A label without attributed text and one with nothing picked out both give the empty string, so
  // an expected "" does not tell them apart.
  const QXAttributedText* t = label.attriString();
  if (!t) return "";
  std::string out;
  bool in = false;
  // Positions count characters of the attributed text, not bytes: in "Carol 邀请您加入群 读书会" the room
  // starts at 13. Two picks that touch would merge into one run, because a new location is written
  // only where the colour begins.
  for (size_t i = 0; i < t->length(); ++i) {
    const bool hit = t->colorAt(i) == QXSysMessageCell::HighlightColor();
    if (hit && !in) out += (out.empty() ? "" : " ") + std::to_string(i) + ":";
    if (hit) Utf8(t->chars()[i], &out);
    in = hit;
  }
  return out;
}

double TextHeight(const std::string& text) {
  // The expected height is measured here, not written as a number, so it follows the font's
  // metrics. Width 220, height limit 100 and word wrapping must match what the cell measures with,
  // or every height check below fails.
  return Font::systemFont(13).sizeOf(text, Size(220, 100), LineBreakMode::WordWrap).height;
}

class SysMessageCellTest : public qx::interact::test::InteractTest {
 protected:
  std::shared_ptr<QXSysMessageCell> Fill(const Notice& n) {
    // The record is inserted but not saved; the cell reads it straight from the context's object.
    QXMessageItem* m = qx::sysmessage::test::Insert(Ctx(), kSystem, 1000, n);
    auto cell = View::make<QXSysMessageCell>(TableViewCellStyle::Default, "x");
    cell->setItem(*m);
    cell->setSubViewsFrame(m->content());
    // Each call overwrites the height, so a test comparing two rows has to copy the first value
    // before filling the second.
    height = cell->getCellHeight(*m);
    return cell;
  }
  double height = 0;
};

TEST_F(SysMessageCellTest, EachKindShowsItsTextPicksAndButton) {
  struct Case {
    const char* name;
    Notice n;
    // The layouts expected are 0 for a plain notice or an answered invitation, 1 for an answered
    // application, 2 for an open invitation and 3 for an open application. Only 1 and 3 use the
    // title label, and only 2 and 3 show the button.
    int layout;
    bool titleShown;  // else middleLabel
    const char* picked;
    const char* descr;   // "" when the verification line is hidden
    const char* answer;  // "" when no answer label shows
    bool button;
    TableViewCellSelectionStyle selection;
  };
  using S = TableViewCellSelectionStyle;
  // State 0 is an open request, 1 agreed and 2 refused. Names are looked up in the stored text:
  // "R10" is not in a text that says "R9", so nothing is marked, and an empty name or one longer
  // than the text must give no run either. Code 202 marks nothing although its text contains the
  // room.
  const Case kCases[] = {
      {"100 open invitation", {100, "Carol 邀请您加入群 读书会", "读书会", "Carol"}, 2, false,
       "0:Carol 13:读书会", "", "", true, S::Gray},
      {"100 agreed", {100, "Carol 邀请您加入群 读书会", "读书会", "Carol", "k", 1}, 0, false,
       "0:Carol 13:读书会", "", "已同意", false, S::None},
      {"100 refused", {100, "Carol 邀请您加入群 读书会", "读书会", "Carol", "k", 2}, 0, false,
       "0:Carol 13:读书会", "", "已拒绝", false, S::None},
      {"101 open application with words", {101, "Dan 申请加入群 读书会", "读书会", "Dan", "我是 Dan"}, 3, true,
       "0:Dan 10:读书会", "验证信息：我是 Dan", "", true, S::Gray},
      {"101 open application without words", {101, "Dan 申请加入群 读书会", "读书会", "Dan", ""}, 3, true,
       "0:Dan 10:读书会", "验证信息：无", "", true, S::Gray},
      {"101 answered", {101, "Dan 申请加入群 读书会", "读书会", "Dan", "", 2}, 1, true,
       "0:Dan 10:读书会", "验证信息：无", "已拒绝", false, S::None},
      {"200 created", {200, "读书会 创建成功", "读书会"}, 0, false, "0:读书会", "", "", false, S::None},
      {"201 accepted", {201, "您已加入群 读书会", "读书会"}, 0, false, "6:读书会", "", "", false, S::None},
      {"202 refused", {202, "您加入群 读书会 的申请被拒绝", "读书会"}, 0, false, "", "", "", false, S::None},
      {"203 removed", {203, "您已被移出群 R9", "R9"}, 0, false, "7:R9", "", "", false, S::None},
      {"204 made administrator", {204, "您已成为群 R9 的管理员", "R9"}, 0, false, "6:R9", "", "", false, S::None},
      {"205 member left", {205, "Bob 退出群 R9", "R9", "Bob"}, 0, false, "0:Bob 8:R9", "", "", false, S::None},
      {"206 rights withdrawn", {206, "您已被取消群 R9 的管理员", "R9"}, 0, false, "7:R9", "", "", false, S::None},
      {"207 dissolved", {207, "R9 已解散", "R9"}, 0, false, "0:R9", "", "", false, S::None},
      {"unknown code: room at the end", {300, "某事发生在 R9", "R9"}, 0, false, "6:R9", "", "", false, S::None},
      {"empty room name", {204, "您已成为群  的管理员", ""}, 0, false, "", "", "", false, S::None},
      {"room name longer than the text", {201, "短", "一个很长很长的群名"}, 0, false, "", "", "", false, S::None},
      {"renamed room picks nothing", {204, "您已成为群 R9 的管理员", "R10"}, 0, false, "", "", "", false, S::None},
      {"sender holding a format", {205, "%@ Bob 退出群 R9", "R9", "%@ Bob"}, 0, false, "0:%@ Bob 11:R9", "", "", false, S::None},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Fill(c.n);
    EXPECT_EQ(c.layout, cell->cellType());
    // Exactly one of the two labels carries the text; the other must be hidden, which the next two
    // checks establish together.
    QXLabel& text = c.titleShown ? *cell->titleLabel : *cell->middleLabel;
    EXPECT_FALSE(text.isHidden());
    EXPECT_TRUE((c.titleShown ? *cell->middleLabel : *cell->titleLabel).isHidden());
    EXPECT_EQ(c.n.text, text.text());
    EXPECT_EQ(c.picked, Picked(text));
    EXPECT_EQ(std::string(c.descr).empty(), cell->descrLabel->isHidden());
    if (*c.descr) {
      EXPECT_EQ(c.descr, cell->descrLabel->text());
    }
    EXPECT_EQ(std::string(c.answer).empty(), cell->agreeLabel->isHidden());
    if (*c.answer) {
      EXPECT_EQ(c.answer, cell->agreeLabel->text());
    }
    EXPECT_EQ(c.button, !cell->agreeButton->isHidden());
    EXPECT_EQ(c.selection, cell->selectionStyle());
    const double h = TextHeight(c.n.text);
    // An application's row is 21 points taller than the others, 51 against 30 over the text,
    // whether it is open or answered.
    EXPECT_DOUBLE_EQ(c.n.type == 101 ? h + 51 : h + 30, height);
  }
}

TEST_F(SysMessageCellTest, TallTextsStopGrowingTheRow) {
  std::string tall, taller;
  for (int i = 0; i < 40; ++i) tall += "很长的通知 ";
  taller = tall + tall;
  Fill({200, tall, ""});
  // Kept before the next Fill replaces it. Doubling a text that already passes the limit must
  // leave the row exactly as high.
  const double a = height;
  Fill({200, taller, ""});
  EXPECT_EQ(a, height) << "the text is measured within 100 points";
  EXPECT_LE(height, 100 + 30);
  Fill({101, taller, ""});
  EXPECT_LE(height, 100 + 51);
}

TEST_F(SysMessageCellTest, AReusedCellShowsNothingOfItsLastRecord) {
  auto cell = View::make<QXSysMessageCell>(TableViewCellStyle::Default, "x");
  // An answered application comes first because it fills the title, the verification line and the
  // answer label, all of which the notice must hide again.
  QXMessageItem* apply = qx::sysmessage::test::Insert(Ctx(), kSystem, 1, {101, "Dan 申请加入群 读书会", "读书会", "Dan", "hi", 1});
  QXMessageItem* notice = qx::sysmessage::test::Insert(Ctx(), kSystem, 2, {207, "R9 已解散", "R9"});
  cell->setItem(*apply);
  // No frames are set in between, so the hiding has to come from setItem itself.
  cell->setItem(*notice);
  EXPECT_TRUE(cell->titleLabel->isHidden());
  EXPECT_TRUE(cell->descrLabel->isHidden());
  EXPECT_TRUE(cell->agreeLabel->isHidden());
  EXPECT_TRUE(cell->agreeButton->isHidden());
  EXPECT_EQ("0:R9", Picked(*cell->middleLabel));
}

TEST_F(SysMessageCellTest, VerificationFormatsTakeTheWordsOnlyAsAnArgument) {
  struct Case {
    const char* name;
    const char* table;  // the strings table's "verify_message"; null: no entry
    const char* key;
    const char* shown;
  };
  // A translated format is used only if it has exactly one placeholder; otherwise the built-in
  // "验证信息：" precedes the words. In the last case the words "%@ %n %d" come out unchanged, since
  // they are inserted and not read as a format.
  const Case kCases[] = {
      {"translated", "验证：%@", "hi", "验证：hi"},
      {"two placeholders are refused", "%@ 说 %@", "hi", "验证信息：hi"},
      {"no placeholder is refused", "验证", "hi", "验证信息：hi"},
      {"no entry", nullptr, "hi", "验证信息：hi"},
      {"words holding formats stay as typed", "验证：%@", "%@ %n %d", "验证：%@ %n %d"},
  };
  const std::string old = qx::BundleDir();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qx::test::TempDir dir;
    {
      // The inner block closes the stream, so the table is on disk before the bundle reads it.
      // With a null table the file exists but is empty.
      std::ofstream f(dir.path() + "/Localizable.strings");
      if (c.table) f << "\"verify_message\" = \"" << c.table << "\";\n";
    }
    qx::SetBundleDir(dir.path());
    // Strings already loaded would otherwise hide the new directory's table. The same pair of
    // calls follows Fill, so neither the next case nor another test sees this one's strings.
    qx::Bundle::Main().ClearCache();
    auto cell = Fill({101, "Dan 申请加入群 R", "R", "Dan", c.key});
    qx::SetBundleDir(old);
    qx::Bundle::Main().ClearCache();
    EXPECT_EQ(c.shown, cell->descrLabel->text());
  }
}

class Recorder : public QXSysMessageCellDelegate {
 public:
  // Overriding the operation is what sets this delegate apart from the plain one used first in the
  // test.
  void QXSysMessageCell_didSelectedAtIndex(QXSysMessageCell&, int index) override { presses.push_back(index); }
  std::vector<int> presses;
};

TEST_F(SysMessageCellTest, AgreePressReachesOnlyALiveDelegateWhichTheCellDoesNotKeep) {
  auto cell = Fill({100, "Carol 邀请您加入群 读书会", "读书会", "Carol"});
  // The index a delegate receives is the button's tag, so 4 is the number expected below.
  cell->agreeButton->setTag(4);
  cell->agreeButton->sendActions(TouchUpInside);  // no delegate: nothing

  auto plain = std::make_shared<QXSysMessageCellDelegate>();  // lacks the operation
  cell->setCellDelegate(plain);
  cell->agreeButton->sendActions(TouchUpInside);

  auto recorder = std::make_shared<Recorder>();
  cell->setCellDelegate(recorder);
  cell->agreeButton->sendActions(TouchUpInside);
  // One entry shows that the two earlier presses were dropped and not held back for the next
  // delegate.
  EXPECT_EQ(std::vector<int>{4}, recorder->presses);
  EXPECT_EQ(1, recorder.use_count()) << "the cell holds no reference to its delegate";

  // Watches the object without owning it, so expiry after the reset proves the cell had only a
  // weak hold on it.
  std::weak_ptr<Recorder> weak = recorder;
  recorder.reset();
  EXPECT_TRUE(weak.expired());
  cell->agreeButton->sendActions(TouchUpInside);  // gone: nothing
  EXPECT_EQ(nullptr, cell->cellDelegate());
}

}  // namespace
