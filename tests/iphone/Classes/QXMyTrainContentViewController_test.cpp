// The class content page: no rows before an answer and seven after any, the state keys, "无"
// for empty records, heights measured on the raw fields, and the update notice after every
// answer, failures included.
#include "iphone/Classes/QXMyTrainContentViewController.h"

#include "iphone/Classes/QXTableView.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/mytraintest.h"

namespace mytraintest {
namespace {

using namespace qx::ui;

// Drives the class content page against the test server, from its request to the texts and heights
// of its rows. The fixture counts the page's update notices, and the tests use that count as the
// sign that an answer has been dealt with. The page asks for its record once its view is put into
// the host's view, so the reply and the class id have to be set before that. Rows and cells are
// then read straight from the page's data source methods.
class MyTrainContentTest : public MyTrainTest {
 protected:
  void SetUp() override {
    MyTrainTest::SetUp();
    qx::NotificationCenter::Default().AddObserver(this, QXMyTrainContentViewController::kUpdateNotice,
                                                  [this](const qx::Notification&) { ++notices_; });
  }
  void TearDown() override {
    // The observer captures this fixture, so it is taken off before the base class tears its part
    // down.
    qx::NotificationCenter::Default().RemoveObserver(this);
    MyTrainTest::TearDown();
  }
  /// A page loaded in the host screen's view, its request answered.
  std::shared_ptr<QXMyTrainContentViewController> Load(const std::string& reply) {
    // The caller zeroes the notice count before each load. With a count left from an earlier page,
    // the wait below would end at once and the rows could be read before the answer.
    server_.SetReply("2121", reply);
    auto page = ViewController::make<QXMyTrainContentViewController>();
    page->setTrainID("m-1");
    // Requests are counted from here, so the wait is for one more than earlier cases have already
    // sent.
    const int before = Requests("2121");
    host_->view()->addSubview(page->view()->self());
    EXPECT_TRUE(WaitRequests("2121", before + 1));
    Wait([&] { return notices_ > 0; });
    UITestDriver::advance(1);
    return page;
  }
  static int Rows(QXMyTrainContentViewController& p) { return p.numberOfRowsInSection(*p.table(), 0); }
  static std::string Text(QXMyTrainContentViewController& p, int row) {
    auto cell = std::dynamic_pointer_cast<QXMyTrainContentCell>(p.cellForRowAtIndexPath(*p.table(), IndexPath(0, row)));
    return cell ? cell->modeLab->text() : "<none>";
  }
  int notices_ = 0;
};

TEST_F(MyTrainContentTest, SevenRowsAfterEveryAnswerAndTheNotice) {
  struct Case { const char* name; std::string reply; std::string notice; };
  // The third column is the notice the user sees. A server error of -3 is expected to show the
  // text for -1, while an empty answer counts as a success and shows nothing.
  const Case kCases[] = {
      {"success", Record("a|Detail", "organizer=\"人力资源部\" state=\"1\""), ""},
      {"empty", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"2121\" errno=\"0\"/>", ""},
      {"server error", Errno("2121", -3), tool::ErrorText(-1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    notices_ = 0;
    server_.SetReply("2121", c.reply);
    auto page = ViewController::make<QXMyTrainContentViewController>();
    page->setTrainID("m-1");
    EXPECT_EQ(nullptr, page->item());
    host_->view()->addSubview(page->view()->self());
    EXPECT_EQ(0, Rows(*page));  // nothing before the answer
    ASSERT_TRUE(Wait([&] { return notices_ > 0; }));
    // Waiting for more than zero would also pass with two notices; this holds the page to exactly
    // one for each answer.
    EXPECT_EQ(1, notices_);
    EXPECT_EQ(QXMyTrainContentViewController::kRows, Rows(*page));
    EXPECT_EQ(c.notice, Notice());
    // The page leaves the host's view before the next case adds its own, so that two pages are not
    // shown there together.
    page->view()->removeFromSuperview();
    UITestDriver::advance(2);
  }
}

TEST_F(MyTrainContentTest, RowTextsStatesAndEmptyRecords) {
  struct Case { const char* name; const char* attrs; int row; std::string text; };
  const std::string waiting = qx::LocalizedString("报名成功,等待审核");
  const std::string unknown = qx::LocalizedString("未知");
  const auto two = [](const char* key, const std::string& a, const std::string& b) {
    return qx::FormatText(qx::LocalizedString(key), {a, b});
  };
  // The expected texts are built from the same localized keys and formats, so the cases hold in
  // whatever language the tests run. An unknown state such as 7 and a missing state both read as
  // unknown, and an empty record attribute reads the same as an absent one.
  const Case kCases[] = {
      {"organiser", "organizer=\"人力资源部\"", 0, qx::FormatText(qx::LocalizedString("主办单位:%@"), {"人力资源部"})},
      {"state 3", "traintime=\"12月\" state=\"3\"", 4, two("培训起止时间:%@\n\n培训状态:%@", "12月", waiting)},
      {"state 7", "traintime=\"12月\" state=\"7\"", 4, two("培训起止时间:%@\n\n培训状态:%@", "12月", unknown)},
      {"no state", "traintime=\"12月\"", 4, two("培训起止时间:%@\n\n培训状态:%@", "12月", unknown)},
      {"empty records", "", 6, two("缺勤记录:%@\n\n缺考记录:%@", "无", "无")},
      {"records", "absenteeismrecord=\"1次\" missexamrecord=\"\"", 6, two("缺勤记录:%@\n\n缺考记录:%@", "1次", "无")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    notices_ = 0;
    auto page = Load(Record("a|Detail", c.attrs));
    ASSERT_EQ(QXMyTrainContentViewController::kRows, Rows(*page));
    EXPECT_EQ(c.text, Text(*page, c.row));
    page->view()->removeFromSuperview();
  }
  // The key is looked up as an exact string, so the kind of comma matters: state 3 has the ASCII
  // one and state 4 the full-width one.
  EXPECT_STREQ("报名成功,等待审核", QXMyTrainContentCell::StateKey("3"));  // the ASCII comma
  EXPECT_STREQ("报名人数已满，等待排队", QXMyTrainContentCell::StateKey("4"));
}

TEST_F(MyTrainContentTest, HeightsAreMeasuredOnTheRawFields) {
  MyTrainContentItem shortState, longState;
  shortState.state = "1";
  longState.state = "4";  // a longer display text, the same raw length
  // Row 4 shows the state's text, yet it is measured with the raw value: "1" and "4" are one
  // character each, so both measure texts have the same length although the shown texts differ.
  EXPECT_EQ(QXMyTrainContentCell::MeasureText(shortState, 4).size(), QXMyTrainContentCell::MeasureText(longState, 4).size());
  auto page = Load(Record("a|Detail", "state=\"4\""));
  const double h = page->heightForRowAtIndexPath(*page->table(), IndexPath(0, 4));
  EXPECT_FLOAT_EQ(QXMyTrainContentViewController::getCellHeight(QXMyTrainContentCell::MeasureText(longState, 4), 0), h);
  // Row 7 lies past the last row, index 6, and falls back to a height of 44.
  EXPECT_EQ(44, page->heightForRowAtIndexPath(*page->table(), IndexPath(0, 7)));
}

}  // namespace
}  // namespace mytraintest
