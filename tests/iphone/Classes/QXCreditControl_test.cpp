// Credit picker: amounts above the credit refused, the check moving, and "choosevalue" only
// for the last pick of a picker being closed.
#include "iphone/Classes/QXCreditControl.h"

#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/ui.h"
#include "tests/iphone/Classes/MainFrameTest.h"

namespace {

using namespace qx::ui;
using shell_test::MainFrameTest;

// Signs in, serves a profile with a chosen credit from the loopback server and drives the picker
// through its own table methods. Open waits for the table to get its data source, which is the
// sign that the profile has arrived. Watch collects what the picker posts as "choosevalue", so the
// moment and the number of posts can be checked as well as the amount.
class CreditTest : public MainFrameTest {
 protected:
  void TearDown() override {
    // The handler captures this fixture, so it is removed before the base class takes the rest
    // down.
    qx::NotificationCenter::Default().RemoveObserver(this);
    MainFrameTest::TearDown();
  }
  std::shared_ptr<QXCreditControl> Open(int credit) {
    server_.SetReply("600", "<root no='600' errno='0'><item fullname='a' credit='" +
                                std::to_string(credit) + "'/></root>");
    auto picker = ViewController::make<QXCreditControl>();
    Nav()->pushViewController(picker, false);
    UITestDriver::advance(0.5);
    // The result of the wait is not checked here: after a timeout the picker is returned with a
    // null data source, and the caller has to notice.
    UITestDriver::waitUntil([&] { return picker->tableviewlist->dataSource() != nullptr; }, 10);
    return picker;
  }
  void Watch() {
    qx::NotificationCenter::Default().AddObserver(this, "choosevalue", [this](const qx::Notification& n) {
      auto it = n.userInfo.find("value");
      // A post without a value is recorded as "?", so it cannot pass for an amount or for silence.
      posted_.push_back(it == n.userInfo.end() ? "?" : it->second);
    });
  }
  // Asks the picker itself for the cell, so the answer reflects its current state and does not
  // depend on which rows are on screen.
  static TableViewCellPtr Cell(QXCreditControl& p, int row) {
    return p.cellForRowAtIndexPath(*p.tableviewlist, IndexPath::forRow(row, 0));
  }
  std::vector<std::string> posted_;
};

TEST_F(CreditTest, AmountsAboveTheCreditAreRefused) {
  ASSERT_TRUE(SignIn());
  auto picker = Open(25);
  ASSERT_NE(nullptr, picker->tableviewlist->dataSource());
  EXPECT_EQ("当前可用积分为:25", picker->txtcredit->text());
  struct Case { const char* name; int row; bool pickable; };
  // With a credit of 25 the limit falls between 20 and 30: rows 0 to 3 can be picked, rows 4 to 7
  // cannot.
  const Case kCases[] = {{"5", 0, true},   {"10", 1, true},  {"15", 2, true},  {"20", 3, true},
                         {"30", 4, false}, {"50", 5, false}, {"80", 6, false}, {"100", 7, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.name, Cell(*picker, c.row)->textLabel()->text());
    EXPECT_EQ(!c.pickable, Cell(*picker, c.row)->isSelected()) << "greyed";
    // A refused pick has to leave the earlier one in place, so after row 3 the position stays 3
    // through the last four cases.
    const int before = picker->checkpos;
    picker->didSelectRowAtIndexPath(*picker->tableviewlist, IndexPath::forRow(c.row, 0));
    EXPECT_EQ(c.pickable ? c.row : before, picker->checkpos);
  }
  EXPECT_EQ(TableViewCellAccessory::Checkmark, Cell(*picker, 3)->accessoryType());
  EXPECT_EQ(TableViewCellAccessory::None, Cell(*picker, 2)->accessoryType()) << "the check moved";
}

TEST_F(CreditTest, OnlyTheLastPickIsPostedWhenClosed) {
  ASSERT_TRUE(SignIn());
  Watch();
  auto picker = Open(100);
  picker->didSelectRowAtIndexPath(*picker->tableviewlist, IndexPath::forRow(1, 0));
  picker->didSelectRowAtIndexPath(*picker->tableviewlist, IndexPath::forRow(6, 0));
  Nav()->pushViewController(ViewController::make<ViewController>(), false);
  UITestDriver::advance(0.5);
  EXPECT_TRUE(posted_.empty()) << "covered, not closed";
  // The first pop uncovers the picker, the second closes it. The single "80" then shows that the
  // earlier pick of 10 was dropped.
  Nav()->popViewController(false);
  Nav()->popViewController(false);
  UITestDriver::advance(0.5);
  EXPECT_EQ(std::vector<std::string>{"80"}, posted_);
  posted_.clear();
  auto unpicked = Open(100);
  Nav()->popViewController(false);
  UITestDriver::advance(0.5);
  EXPECT_TRUE(posted_.empty()) << "closed without a pick";
}

TEST_F(CreditTest, FailedProfileClosesThePicker) {
  ASSERT_TRUE(SignIn());
  Watch();
  server_.FailCommand("600", qx::test::Fault::Drop());
  server_.FailCommand("600", qx::test::Fault::Drop());
  // Open is not used here: it would set a good profile reply and wait for a data source that must
  // stay null.
  auto picker = ViewController::make<QXCreditControl>();
  Nav()->pushViewController(picker, false);
  ASSERT_TRUE(UITestDriver::waitUntil([&] { return Top() != picker.get(); }, 10));
  // The local pointer keeps the closed picker alive, so its table can still be read.
  EXPECT_EQ(nullptr, picker->tableviewlist->dataSource());
  EXPECT_TRUE(posted_.empty());
}

}  // namespace
