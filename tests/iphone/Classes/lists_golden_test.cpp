// The content lists painted to PNG and compared with the checked-in pictures: a list mixing
// a banner, news rows and course cards (with and without picture and mark, and a courseware
// with its series bar), and the position list screen. Set QX_UPDATE_GOLDEN=1 to rewrite them
// after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXPositionCourseControl.h"
#include "iphone/Classes/QXPositionCourseView.h"
#include "iphone/Classes/QXTableView.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/liststest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

// Opens the position course screen on a canned reply and holds it still until its request,
// pictures and layout have ended, so that each test paints a finished screen.
class ListsGoldenTest : public liststest::ListsTest {
 protected:
  // Queues the reply before the push, so the request made by the new screen finds it. `pictures`
  // is the number of image answers the reply must cause; the returned pointer stays valid while
  // screen_ holds the screen.
  QXPositionCourseControl* Open(const std::string& items, size_t pictures) {
    // Read before the push, so that pictures answered early, during Settle, still count towards
    // the wait below.
    size_t before = QXImageLoader::Shared().answeredCount();
    server_.QueueReply("214", Page(214, 9, 1, items));
    screen_ = ViewController::make<QXPositionCourseControl>();
    nav_->pushViewController(screen_, false);
    Settle();
    QXPositionCourseView* v = screen_->controlview.get();
    // An idle handler alone proves nothing, since it is also idle before it starts; the request
    // count shows that something was really sent.
    EXPECT_TRUE(Wait([&] { return v->Contenthandler() && server_.RequestCount() >= 1 && !v->Contenthandler()->IsRunning(); }));
    // Laid out before the picture wait, so that rows built in this pass can ask for their images.
    v->tableviewlist()->layoutIfNeeded();
    // The count is relative: with 7 answers before and 4 pictures the wait ends at 11. With 0
    // pictures it passes at once.
    EXPECT_TRUE(Wait([&] { return QXImageLoader::Shared().answeredCount() >= before + pictures; }));
    UITestDriver::advance(1);
    v->tableviewlist()->layoutIfNeeded();
    return screen_.get();
  }
  std::shared_ptr<QXPositionCourseControl> screen_;
};

TEST_F(ListsGoldenTest, MixedListMatchesItsGolden) {
  // Each picture has its own flat colour, so one drawn in the wrong place changes the painting.
  // The files are written first because the reply below carries their addresses.
  const std::string banner = Png("banner.png", Color::rgb255(40, 120, 200), Size(320, 128));
  const std::string news = Png("news.png", Color::rgb255(200, 80, 40), Size(80, 60));
  const std::string course = Png("course.png", Color::rgb255(60, 170, 90), Size(288, 216));
  const std::string mark = Png("mark.png", Color::rgb255(250, 150, 0), Size(29, 29));
  std::string items =
      "<largeimage><item id=\"b1\" model=\"0\" flag=\"course\" title=\"年度安全培训\" image=\"" + banner +
      "\"/></largeimage>"
      "<item id=\"n1\" model=\"0\" flag=\"news\" title=\"新版学习平台上线了\" brief=\"更快更稳定的学习体验\" "
      "vc=\"12\" commentcount=\"3\" image=\"" + news + "\"/>"
      "<item id=\"n2\" model=\"0\" flag=\"news\" title=\"Quarterly results\" brief=\"No picture here\" vc=\"5\" "
      "commentcount=\"0\"/>"
      "<item id=\"c1\" model=\"0\" flag=\"course\" title=\"领导力基础\" description=\"Leading teams through change, "
      "one conversation at a time.\" vc=\"120\" commentcount=\"8\" pubdate=\"2026-12-01\" markid=\"3\" "
      "markcontent=\"精品\" markpicurl=\"" + mark + "\" image=\"" + course + "\"/>"
      "<item id=\"c2\" model=\"0\" flag=\"course\" title=\"Effective meetings\" description=\"Short.\" vc=\"7\" "
      "commentcount=\"1\" pubdate=\"2026-11-30\"/>"
      "<item id=\"w1\" model=\"1\" flag=\"course\" title=\"第一课\" description=\"A courseware\" setid=\"c2\" "
      "coursewarecount=\"6\" type=\"text/html\" pubdate=\"2026-11-29\"/>";
  // Four pictures: the images of b1, n1 and c1, and c1's mark. The records n2, c2 and w1 name
  // none, and a higher number would make the wait time out.
  QXPositionCourseControl* s = Open(items, 4);
  qx::test::TempDir dir;
  // The whole list, taller than a screen.
  QXPositionCourseView* v = s->controlview.get();
  // The height comes from the layout done in Open. Growing both the view and its table to it, then
  // laying out again, brings the rows below the first screenful into the picture.
  double h = v->tableviewlist()->contentSize().height;
  v->setFrame(Rect(0, 0, 320, h));
  v->tableviewlist()->setFrame(Rect(0, 0, 320, h));
  v->tableviewlist()->layoutIfNeeded();
  UITestDriver::advance(1);
  ExpectMatchesGolden(*v, "lists_mixed.png", dir);
}

TEST_F(ListsGoldenTest, PositionListMatchesItsGolden) {
  std::string items;
  const char* titles[] = {"岗位安全规范", "Customer service basics", "Excel 数据分析"};
  // For i = 2 this gives id p2, vc 20, commentcount 2 and a day of 03. The fixed 0 before the day
  // holds for up to nine records.
  for (int i = 0; i < 3; ++i)
    items += "<item id=\"p" + std::to_string(i) + "\" model=\"0\" flag=\"course\" title=\"" + titles[i] +
             "\" description=\"Course for your position.\" vc=\"" + std::to_string(10 * i) +
             "\" commentcount=\"" + std::to_string(i) + "\" pubdate=\"2026-12-0" + std::to_string(i + 1) + "\"/>";
  QXPositionCourseControl* s = Open(items, 0);
  qx::test::TempDir dir;
  // Paints the screen's own view at its normal size, where the mixed test paints only the
  // stretched list.
  ExpectMatchesGolden(*s->view(), "lists_position.png", dir);
}

}  // namespace
