// The course detail screen on both tabs and the download manager with one course opened,
// painted to PNG and compared with the checked-in pictures. Set QX_UPDATE_GOLDEN=1 to rewrite
// them after an intended change.
#include <cstdlib>

#include "iphone/Classes/QXDownLoadControl.h"
#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/coursetest.h"
#include "tests/iphone/Classes/goldentest.h"
#include "tests/support/viewgolden.h"

namespace {

using namespace qx::ui;

using goldentest::ExpectMatchesGolden;

// The tests take two routes to a painted screen. The detail test feeds the course through the
// server, opens it with the fixture's Open and switches tabs by a tap. The download test uses no
// course reply: it writes entries into the user database, has the download queue load them, and
// then shows the manager. In both, the data must be in place before the screen is pushed.
class CourseGoldenTest : public coursetest::CourseTest {};

TEST_F(CourseGoldenTest, DetailScreenOnBothTabs) {
  const std::string thumb = Png("thumb.png", Color::rgb255(60, 140, 200), Size(80, 60));
  const std::string mark = Png("mark.png", Color::rgb255(250, 150, 0), Size(29, 29));
  server_.SetReply("215", Course("id=\"k1\" title=\"高效沟通：从倾听开始\" vc=\"128\" pv=\"16\" credit=\"2\" "
                                 "enablecomment=\"1\" enabledownload=\"1\" markid=\"3\" markcontent=\"精品\" "
                                 "markpicurl=\"" + mark + "\" thumbs=\"" + thumb +
                                 "\" description=\"本课程介绍倾听、提问与反馈的基本方法，帮助你在工作中更清楚地表达。\"",
                                 {{"w1", "第一讲 倾听", "video/3mv", "islearned=\"1\""},
                                  {"w2", "第二讲 提问", "text/html", ""},
                                  {"w3", "第三讲 反馈", "audio/aac", ""}}));
  auto s = Open();
  QXClassInfoControl* v = s->curview.get();
  // Open returns once the course reply is in, but the mark and the thumbnail are fetched
  // separately, so each needs its own wait.
  ASSERT_TRUE(Wait([&] { return v->btnMark->backgroundImageForState(StateNormal) != nullptr; }));
  // A non-null image is not enough here: the view may be showing the bundled "rvq" picture, so the
  // wait also requires a different one.
  ASSERT_TRUE(Wait([&] { return v->sImage->image() && v->sImage->image() != Image::named("rvq"); })) << v->sImage->image()->size().width;
  UITestDriver::advance(1);
  qx::test::TempDir dir;
  ExpectMatchesGolden(*s->view(), "course_detail_wares.png", dir);
  UITestDriver::tap(v->thrbtn.get());
  UITestDriver::advance(1);
  ExpectMatchesGolden(*s->view(), "course_detail_intro.png", dir);
}

TEST_F(CourseGoldenTest, DownloadManagerWithOneCourseOpened) {
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  ASSERT_NE(nullptr, db);
  // DoCreate runs before the DoPutItem calls below, which write through the same connection.
  ASSERT_TRUE(d->DoCreate(db));
  const char* courses[][2] = {{"c1", "高效沟通：从倾听开始"}, {"c2", "Project management basics"}};
  for (int i = 0; i < 2; ++i) {
    TClassItem course;
    std::strcpy(course.id, courses[i][0]);
    std::strcpy(course.flag, "course");
    std::strcpy(course.title, courses[i][1]);
    QXCourseInfo entry;
    entry = course;
    // The two courses differ in state: c1 gets status 2 with coursewares at checkstatus 2, c2 gets
    // status 0 with coursewares at checkstatus 1.
    entry.SetStatus(i == 0 ? 2 : 0);
    const char* types[] = {"video/3mv", "text/html", "audio/aac"};
    for (int j = 0; j < 3; ++j) {
      TCoursewareItem w;
      // The course id is part of the courseware id, giving c1-w0 to c1-w2 and c2-w0 to c2-w2, so
      // no id repeats across the courses.
      std::snprintf(w.id, sizeof w.id, "%s-w%d", courses[i][0], j);
      std::snprintf(w.title, sizeof w.title, "第%d讲", j + 1);
      std::strcpy(w.type, types[j]);
      w.model = 1;
      w.checkstatus = i == 0 ? 2 : 1;
      w.decompressed = true;
      entry.AddCourseware(w);
    }
    ASSERT_TRUE(d->DoPutItem(nullptr, db, entry));
  }
  // The fixture's SetUp already loaded the queue, but before these rows existed, so it has to be
  // loaded again for the screen to list them.
  ASSERT_TRUE(d->LoadFromFile());
  auto s = ViewController::make<QXDownLoadControl>();
  s->setTitle("我的下载");
  nav_->pushViewController(s, false);
  Settle();
  // Calls the delegate directly for the first row, which opens c1; the layout pass after it brings
  // the table up to date before painting.
  s->TableViewList->delegate()->didSelectRowAtIndexPath(*s->TableViewList, IndexPath(0, 0));
  s->TableViewList->layoutIfNeeded();
  UITestDriver::advance(1);
  qx::test::TempDir dir;
  ExpectMatchesGolden(*s->view(), "course_downloads.png", dir);
}

}  // namespace
