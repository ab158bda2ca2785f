// The lecturer screen: four rows at once, filled by the answer, asked again on every return,
// a taller last row for a long introduction, and the placeholder kept for a picture that
// cannot be had.
#include "iphone/Classes/QXTrainLecturerInfoViewController.h"

#include "iphone/Classes/Common/QXImageLoader.h"
#include "iphone/Classes/QXTableView.h"
#include "libs/business_model/content/qxtraincontent.h"
#include "platform/ui/image.h"
#include "platform/ui/imageview.h"
#include "platform/ui/label.h"
#include "tests/iphone/Classes/mytraintest.h"

namespace mytraintest {
namespace {

using namespace qx::ui;

// Both arguments are pasted into XML attributes as they are, so neither may hold a double quote,
// an ampersand or an angle bracket. The other attributes are fixed, and the row expectations below
// repeat them word for word.
std::string Lecturer(const std::string& icon, const std::string& description) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"2123\" errno=\"0\"><item id=\"l-1\" name=\"张老师\" "
         "icon=\"" + icon + "\" category=\"管理\" corporation=\"总部\" rank=\"高级讲师\" description=\"" +
         description + "\"/></root>";
}

class LecturerTest : public MyTrainTest {
 protected:
  // The id is set before the push, so it is in place by the time the screen comes up and sends its
  // request.
  std::shared_ptr<QXTrainLecturerInfoViewController> Open() {
    auto screen = ViewController::make<QXTrainLecturerInfoViewController>();
    screen->setLecturerID("l-1");
    screen->setTitle(qx::LocalizedString("讲师详情"));
    nav_->pushViewController(screen, false);
    UITestDriver::settle();
    return screen;
  }
  // n is a running total since the requests were last cleared, not an increment: the first test
  // passes 1 and then 2. The assertion leaves only this helper, so after a failure the calling
  // test still runs on.
  void Answered(int n) {
    ASSERT_TRUE(WaitRequests("2123", n));
    UITestDriver::advance(1);
  }
  // Asks the controller for the cell directly, so the result reflects the record as it is at the
  // call. The cast gives null when the row is built from another cell class.
  static std::shared_ptr<QXTrainLecturerInfoCell> Cell(QXTrainLecturerInfoViewController& s, int row) {
    return std::dynamic_pointer_cast<QXTrainLecturerInfoCell>(s.cellForRowAtIndexPath(*s.table(), IndexPath(0, row)));
  }
};

TEST_F(LecturerTest, FourRowsAtOnceThenTheAnswerAndAgainOnReturn) {
  server_.SetReply("2123", Lecturer("", "二十年经验"));
  // The delay holds the answer back, so the row count, the empty value and the placeholder picture
  // are looked at before any data is in.
  server_.FailCommand("2123", qx::test::Fault::Delay(200));
  auto screen = Open();
  ASSERT_EQ(4, screen->numberOfRowsInSection(*screen->table(), 0));
  // The empty value goes through the same localized format as a filled one, so the expectation
  // holds whatever text the format puts around it.
  EXPECT_EQ(qx::FormatText(qx::LocalizedString("%@"), {""}), Cell(*screen, 1)->valueLabel->text());
  EXPECT_EQ(Image::named("user_img_big"), Cell(*screen, 0)->iconView->image());
  Answered(1);
  // A request seen by the server does not mean that its answer has been parsed; a filled name in
  // the record does.
  ASSERT_TRUE(Wait([&] { return !screen->record()->name.empty(); }));
  // Row 0 is the odd one: its caption is the lecturer's name, its value the category, and it is 87
  // high instead of 58.
  struct Case { const char* name; int row; std::string caption, value; double height; };
  const Case kCases[] = {
      {"picture row", 0, "张老师", "管理", 87},
      {"organisation", 1, qx::LocalizedString("所在单位"), "总部", 58},
      {"rank", 2, qx::LocalizedString("职   称"), "高级讲师", 58},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(*screen, c.row);
    EXPECT_EQ(c.caption, cell->captionLabel->text());
    EXPECT_EQ(qx::FormatText(qx::LocalizedString("%@"), {c.value}), cell->valueLabel->text());
    EXPECT_EQ(c.height, screen->heightForRowAtIndexPath(*screen->table(), IndexPath(0, c.row)));
  }
  // Another screen over it and back: the lecturer is asked again.
  nav_->pushViewController(ViewController::make<QXViewController>(), false);
  // Each move settles before the next, so the lecturer screen has really gone and come back when
  // the second request is awaited.
  UITestDriver::settle();
  nav_->popViewController(false);
  UITestDriver::settle();
  Answered(2);
  EXPECT_EQ("l-1", Last("2123").Param("id"));
}

TEST_F(LecturerTest, TheLastRowFollowsTheIntroduction) {
  struct Case { const char* name; std::string description; bool taller; };
  const Case kCases[] = {{"empty", "", false},
                         {"long", std::string(40, 'x') + " " + std::string(40, 'y') + " " + std::string(40, 'z'), true}};
  // Written by the empty case and read by the long one, so the empty case has to stay first.
  double emptyHeight = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Clearing here lets each pass wait for its own first request.
    server_.ClearRequests();
    server_.SetReply("2123", Lecturer("", c.description));
    auto screen = Open();
    Answered(1);
    ASSERT_TRUE(Wait([&] { return !screen->record()->name.empty(); }));
    const double h = screen->heightForRowAtIndexPath(*screen->table(), IndexPath(0, 3));
    if (!c.taller) {
      emptyHeight = h;
      // An empty introduction still takes one line of 14-point text plus 20, so the row does not
      // collapse.
      EXPECT_FLOAT_EQ(Font::systemFont(14).lineHeight() + 20, h);
    } else {
      // The margin of 20 rules out a pass by mere rounding; the row has to grow by real lines of
      // text.
      EXPECT_GT(h, emptyHeight + 20);
    }
    nav_->popViewController(false);
    UITestDriver::advance(1);
  }
}

TEST_F(LecturerTest, AnUnreachablePictureKeepsThePlaceholder) {
  // The address is not empty, so there is a picture to try for, but the test puts no such file on
  // the server.
  server_.SetReply("2123", Lecturer(server_.FileUrl("missing.png"), ""));
  auto screen = Open();
  Answered(1);
  ASSERT_TRUE(Wait([&] { return !screen->record()->name.empty(); }));
  // This cell is kept across the wait, so the last check looks at the view that was there while
  // the picture was being fetched.
  auto cell = Cell(*screen, 0);
  // Without waiting for the loader's answer, the placeholder would pass simply because nothing had
  // come back yet.
  ASSERT_TRUE(Wait([] { return QXImageLoader::Shared().answeredCount() > 0; }));
  UITestDriver::advance(1);
  EXPECT_EQ(Image::named("user_img_big"), cell->iconView->image());
}

}  // namespace
}  // namespace mytraintest
