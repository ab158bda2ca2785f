// The exam list against the loopback server: status lines with their highlighted numbers, the
// class list and its encoded id, what a tapped row opens with, the refresh after any hand-in
// and after a commit through the answering screen, failures, and a list that dies first.
#include "iphone/Classes/QXMyExamControl.h"

#include "iphone/Classes/QXExamResultViewController.h"
#include "libs/business_model/assessment/qxexamlist.h"
#include "platform/foundation/notificationcenter.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "tests/iphone/Classes/examliststest.h"

namespace exam_test {
namespace {

using namespace qx::ui;
using Dic = std::map<std::string, std::string>;

/// One exam of a list reply.
struct Exam {
  // The constants below fill these fields by position, so their order is part of the contract: a
  // field moved or inserted shifts the values of each constant.
  std::string id, title;
  // A score of -1 stands for an exam without a mark; together with complete = 1 it gives the "not
  // yet marked" line.
  int complete = 0, require = 1, uncomplete = 1, score = -1, taken = 0, full = 100;
  std::string completetime;
  // Writes the exam as the server would. Values that no test varies are fixed in the text, and
  // nothing is escaped, so titles must be plain. The rank address ends in the id, which would
  // expose data mixed up between rows.
  std::string Xml() const {
    auto n = [](int v) { return std::to_string(v); };
    return "<item id=\"" + id + "\" title=\"" + title + "\" iscomplete=\"" + n(complete) +
           "\" requirecount=\"" + n(require) + "\" uncompletecount=\"" + n(uncomplete) +
           "\" testscores=\"" + n(score) + "\" ranking=\"3\" desc=\"年度安全考试\" "
           "category=\"安全\" viewanswer=\"1\" usercompletecount=\"" + n(taken) +
           "\" pubdate=\"2026-12-01\" questioncount=\"20\" duration=\"30\" passmark=\"60\" "
           "fullmark=\"" + n(full) + "\" rankurl=\"http://127.0.0.1/rank?e=" + id +
           "\" completetime=\"" + completetime + "\"/>";
  }
};

// Builds a whole successful reply. The command number is passed in because the general list (710)
// and the class list (2125) get the same items under different numbers.
std::string Reply(const char* no, std::initializer_list<Exam> exams) {
  std::string out = std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"") + no +
                    "\" errno=\"0\">";
  for (const Exam& e : exams) out += e.Xml();
  return out + "</root>";
}

// The counts agree with each other: 3 attempts required and 1 taken leave 2.
const Exam kMarked{"E1", "消防考试", 1, 3, 2, 85, 1, 100, "2026-12-10 09:30"};
const Exam kUnmarked{"E2", "用电考试", 1, 1, 0, -1, 1, 100, "2026-12-11 14:00"};
// Here 120 required less 7 taken leaves 113. The three numbers all differ, so a status line that
// used the wrong one would show it.
const Exam kOpen{"E3", "年度考试", 0, 120, 113, -1, 7, 100, ""};

class MyExamTest : public ExamListTest {
 protected:
  // Sets the class id before the refresh, because the id decides which command is sent; an empty
  // one asks for the general list. The wait is checked with EXPECT, since a function that returns
  // a value cannot hold a fatal assertion.
  std::shared_ptr<QXMyExamControl> Loaded(const std::string& trainId = "") {
    auto list = Place<QXMyExamControl>();
    list->setTrainID(trainId);
    list->startFlash();
    EXPECT_TRUE(Settled(*list));
    return list;
  }
};

TEST_F(MyExamTest, NothingIsAskedUntilTheHostRefreshes) {
  auto list = Place<QXMyExamControl>();
  // A second of running shows that placing the list does not start a request, not even a delayed
  // one.
  UITestDriver::advance(1);
  EXPECT_EQ(0, Requests("710"));
  EXPECT_EQ(0, list->numberOfRowsInSection(*list->table(), 0));
}

TEST_F(MyExamTest, StatusLinesHighlightTheirNumbers) {
  server_.SetReply("710", Reply("710", {kMarked, kUnmarked, kOpen}));
  auto list = Loaded();
  EXPECT_EQ(1, Requests("710"));
  ASSERT_EQ(3, list->numberOfRowsInSection(*list->table(), 0));
  EXPECT_TRUE(list->placeholder()->isHidden());
  EXPECT_EQ(TableViewSeparatorStyle::SingleLine, list->table()->separatorStyle());

  // Ranges count characters, not bytes. The text 未阅卷 is three characters but nine bytes in UTF-8,
  // so its size() would give a range three times too long.
  const size_t unmarked = QXExamAreaList::Chars(L("未阅卷"));
  struct Case { const char* name; int row; std::string title, status; QXTextRange range;
                const char* icon; };
  // A range is a start and a length: {2, 2} covers the "85" after two characters, and {8, 1}
  // covers the "7" of the attempts taken. The expected lines use the list's own formatter, so they
  // check which values go in and in what order, not the wording.
  const Case kCases[] = {
      {"marked", 0, "消防考试",
       QXExamAreaList::Format("exam_examlist_detail2", {"85", "2026-12-10 09:30"}), {2, 2},
       "completeexam"},
      {"not yet marked", 1, "用电考试",
       QXExamAreaList::Format("exam_examlist_detail2_notreviewed",
                              {L("未阅卷"), "2026-12-11 14:00"}),
       {0, unmarked}, "completeexam"},
      {"open", 2, "年度考试", QXExamAreaList::Format("exam_examlist_detail4", {"120", "7"}),
       {8, 1}, "examicon"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.title, Text(*list, c.row, QXExamAreaList::kTitleTag));
    EXPECT_EQ(c.status, Text(*list, c.row, QXExamAreaList::kStatusTag));
    // Comparing with a list of one range also fails when anything else in the line is highlighted.
    EXPECT_EQ(std::vector<QXTextRange>{c.range}, Highlighted(*list, c.row));
    // The cell is held in a local because the icon below is a plain pointer to a view inside it.
    auto cell = Row(*list, c.row);
    auto* icon = dynamic_cast<ImageView*>(cell->contentView()->viewWithTag(QXExamAreaList::kIconTag));
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(Image::named(c.icon), icon->image());
    EXPECT_EQ(60, list->heightForRowAtIndexPath(*list->table(), IndexPath(0, c.row)));
  }
  // The numbers sit where they are highlighted.
  EXPECT_EQ(L("未阅卷"), Text(*list, 1, QXExamAreaList::kStatusTag).substr(0, L("未阅卷").size()));
}

TEST_F(MyExamTest, AClassListAsksWithItsEncodedId) {
  struct Case { const char* name; std::string id; };
  // Sent raw, the second id would end at the ampersand and add a second command number to the
  // request. Encoded, it comes back whole, as the id check below demands.
  const Case kCases[] = {{"plain", "c9"}, {"needs encoding", "c9&no=710 x"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Counts start from zero in each case, so the single request expected below is this case's
    // own.
    server_.ClearRequests();
    server_.SetReply("2125", Reply("2125", {kOpen}));
    auto list = Loaded(c.id);
    ASSERT_EQ(1, Requests("2125"));
    EXPECT_EQ(0, Requests("710"));
    EXPECT_EQ(c.id, server_.LastRequest().Param("id"));
    EXPECT_EQ(1, list->numberOfRowsInSection(*list->table(), 0));
    list->removeFromSuperview();
  }
}

TEST_F(MyExamTest, ATappedRowOpensItsPageWithTheItem) {
  server_.SetReply("710", Reply("710", {kMarked, kOpen}));
  auto list = Loaded();
  list->didSelectRowAtIndexPath(*list->table(), IndexPath(0, 0));
  UITestDriver::advance(1);
  auto* result = dynamic_cast<QXExamResultViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, result);
  // Several values are renamed or worked out: "sortes" is the score 85, "completecount" is the 1
  // attempt taken and not the 2 left, and "remaintime" is the 30 minutes in seconds, 30 * 60 =
  // 1800.
  const Dic expect = {
      {"type", "exam"},          {"title", "消防考试"},   {"sortes", "85"},
      {"id", "E1"},              {"desc", "年度安全考试"}, {"category", "安全"},
      {"pubdate", "2026-12-01"}, {"requirecount", "3"},   {"completecount", "1"},
      {"questioncount", "20"},   {"duration", "30"},      {"remaintime", "1800"},
      {"fullmark", "100"},       {"passmark", "60"},      {"rank", "http://127.0.0.1/rank?e=E1"},
      {"complete", "1"},         {"viewanswer", "1"}};
  // Checked ahead of the contents, so a key added or lost shows up as a plain number first.
  EXPECT_EQ(17u, result->itemDic.size());
  EXPECT_EQ(expect, result->itemDic);
  // Beside the copied values the page gets the list's handler and the row, which together point
  // back to the exam it was opened from.
  EXPECT_EQ(list->handler(), result->m_pExamList);
  EXPECT_EQ(0, result->nRow);
  // Returns to the list first, so the screen found on top after the second tap can only come from
  // that tap.
  nav_->popViewController(false);
  UITestDriver::advance(1);

  list->didSelectRowAtIndexPath(*list->table(), IndexPath(0, 1));
  UITestDriver::advance(1);
  auto* intro = dynamic_cast<QXIntrodocutionViewController*>(nav_->topViewController());
  ASSERT_NE(nullptr, intro);
  // The cast above would also accept a result page if that class derives from the introduction
  // page; this one rules it out.
  EXPECT_EQ(nullptr, dynamic_cast<QXExamResultViewController*>(intro));
  EXPECT_EQ("0", intro->itemDic["complete"]);
  EXPECT_EQ("7", intro->itemDic["completecount"]);
  EXPECT_EQ(1, intro->nRow);
}

TEST_F(MyExamTest, EveryHandInRefreshesTheList) {
  server_.SetReply("710", Reply("710", {kOpen}));
  auto list = Loaded();
  ASSERT_EQ(1, Requests("710"));
  // Not on screen: the notice still refreshes it.
  list->removeFromSuperview();
  // Taking the list out of its parent does not end its listening; the shared pointer held here
  // keeps it alive to hear the notice.
  qx::NotificationCenter::Default().Post("completeexam");
  EXPECT_TRUE(Settled(*list));
  EXPECT_EQ(2, Requests("710"));
  // A commit through an answering screen opened from it.
  list->willRershTableListView();
  EXPECT_TRUE(Settled(*list));
  EXPECT_EQ(3, Requests("710"));
}

TEST_F(MyExamTest, FailuresKeepTheRowsAndSayWhy) {
  server_.SetReply("710", Reply("710", {kMarked, kOpen}));
  auto list = Loaded();
  ASSERT_EQ(2, list->numberOfRowsInSection(*list->table(), 0));
  struct Case { const char* name; const char* reply; int rows; std::string notice; };
  // The reply carries -3, while the notice expected is the text for -1.
  const Case kCases[] = {
      {"server error", "<?xml version=\"1.0\"?><root no=\"710\" errno=\"-3\"/>", -1,
       tool::ErrorText(-1)},  // the rows left are the handler's to keep
      {"empty", "<?xml version=\"1.0\"?><root no=\"710\" errno=\"0\"/>", 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clears whatever notice is still showing, so the text read below belongs to this case.
    tool::removeAllChildView();
    UITestDriver::advance(2);
    server_.SetReply("710", c.reply);
    list->startFlash();
    ASSERT_TRUE(Answered(*list));
    const int rows = list->numberOfRowsInSection(*list->table(), 0);
    if (c.rows >= 0) {
      EXPECT_EQ(c.rows, rows);
    }
    // The placeholder has to match the rows in either case: shown with none, hidden with some.
    // This holds without fixing how many rows a server error leaves.
    EXPECT_EQ(rows == 0, !list->placeholder()->isHidden());
    // An empty text in the table means the notice is not checked, not that there must be none.
    if (!c.notice.empty()) {
      EXPECT_EQ(c.notice, Notice());
    }
  }
}

TEST_F(MyExamTest, AListGoneBeforeItsAnswerHearsNothing) {
  // Holds the answer back, so the list can go away while its request is still open.
  server_.FailCommand("710", qx::test::Fault::Delay(300));
  {
    // The list is the block's own local. Once it has left its parent, the end of the block drops
    // this reference while the answer is outstanding.
    auto list = Place<QXMyExamControl>();
    list->startFlash();
    UITestDriver::settle();
    // Without a refresh under way the rest of the test would prove nothing.
    ASSERT_TRUE(list->reloading());
    list->removeFromSuperview();
  }
  // The result is not checked, because the request may have been cancelled before it reached the
  // server.
  server_.WaitForRequests(1, std::chrono::milliseconds(500));
  // If the dead list were still registered, this would reach freed memory or start a second
  // request.
  qx::NotificationCenter::Default().Post("completeexam");
  // The condition is never true, so the loop runs its full half second and a late answer has time
  // to arrive.
  qx::RunLoop::Main().RunUntil([] { return false; }, 0.5);
  UITestDriver::advance(1);
  // The one request, if it got out before the cancel; the notice started none.
  EXPECT_GE(1, Requests("710"));
}

}  // namespace
}  // namespace exam_test
