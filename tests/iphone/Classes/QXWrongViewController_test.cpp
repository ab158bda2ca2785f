// The wrong-question screen: its size on each device, and what going back stores in the
// profile and announces, before and after the categories were counted.
#include "iphone/Classes/QXWrongViewController.h"

#include "iphone/Classes/QXWrongControl.h"
#include "libs/business_model/account/qxmyinfo.h"
#include "platform/ui/observation.h"
#include "tests/iphone/Classes/examliststest.h"

namespace exam_test {
namespace {

using namespace qx::ui;

// Makes one category for each number, with ids P0, P1 and so on. Tree({0, 3, 12}) has three
// categories, two of them with wrong questions, so the count to store is 2 and not 15.
std::string Tree(std::initializer_list<int> wrongCounts) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"700\" errno=\"0\">";
  int i = 0;
  for (int w : wrongCounts) {
    const std::string n = std::to_string(i++);
    out += "<item id=\"P" + n + "\" title=\"类" + n + "\" questioncount=\"20\" "
           "uncompletecount=\"0\" wrongcount=\"" + std::to_string(w) + "\"/>";
  }
  return out + "</root>";
}

class WrongScreenTest : public ExamListTest {
 protected:
  std::shared_ptr<QXWrongViewController> Push() {
    auto screen = ViewController::make<QXWrongViewController>();
    screen->setTitle("错题回顾");
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    return screen;
  }
};

TEST_F(WrongScreenTest, GoingBackStoresTheCountThenAnnouncesIt) {
  // stored is what the profile must hold afterwards. 5 is the value put there beforehand, so it
  // means that going back left the profile alone.
  struct Case { const char* name; std::string reply; bool answered; int stored; };
  const Case kCases[] = {
      {"two categories", Tree({0, 3, 12}), true, 2},
      {"none with wrong questions", Tree({0, 0}), true, 0},
      {"left before any answer", Tree({4}), false, 5},
      {"a failed answer", "<?xml version=\"1.0\"?><root no=\"700\" errno=\"-2\"/>", true, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // 5 is no count that these answers could give, so an old value and a new one cannot be
    // confused.
    QXMyInfo::GetInstance()->SetWrongQa(5);
    server_.SetReply("700", c.reply);
    // The answer is held back so that the screen is left before the categories are counted.
    if (!c.answered) server_.FailCommand("700", qx::test::Fault::Delay(400));
    auto screen = Push();
    if (c.answered) {
      ASSERT_TRUE(Settled(*screen->wrongControl()));
    }
    // seenStored is taken inside the notification, so it shows what a listener would read at that
    // moment; storing after announcing would leave 5 there in the first two cases. -1 means that
    // no notification came.
    int seenStored = -1, notices = 0;
    Observations obs;
    obs.add("refreshwrongcount", [&](const qx::Notification&) {
      ++notices;
      seenStored = QXMyInfo::GetInstance()->GetWrongQa();
    });
    screen->gotoBack();
    UITestDriver::advance(1);
    // The announcement comes exactly once in every case, even when nothing new was stored.
    EXPECT_EQ(1, notices);
    EXPECT_EQ(c.stored, seenStored);
    EXPECT_EQ(c.stored, QXMyInfo::GetInstance()->GetWrongQa());
    EXPECT_NE(screen.get(), nav_->topViewController());
    UITestDriver::advance(1);
  }
}

// 64 of the height goes to the bars: 480 gives 416 and 568 gives 504. The tablet's size is passed
// upright but its list is laid out sideways, 1024 wide and 768 - 64 = 704 high.
TEST_F(WrongScreenTest, TheListFillsTheContentAreaOfEachDevice) {
  struct Case { const char* name; Size screen; Size list; };
  const Case kCases[] = {
      {"3.5-inch phone", Size(320, 480), Size(320, 416)},
      {"4-inch phone", Size(320, 568), Size(320, 504)},
      {"tablet", Size(768, 1024), Size(1024, 704)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The size has to be set before the screen is pushed, because the list gets its frame from it.
    Screen::set(c.screen, 2);
    auto screen = Push();
    ASSERT_NE(nullptr, screen->wrongControl());
    EXPECT_EQ(Rect(Point(0, 0), c.list), screen->wrongControl()->frame());
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
  // The screen size is shared by the whole process, so it is put back for the tests that follow.
  Screen::reset();
}

}  // namespace
}  // namespace exam_test
