// Shared fixture of the course detail and download manager tests: the lists fixture with
// course replies (215) made from attributes, a detail screen opened and loaded, and the
// download queue emptied around each test.
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

#include "iphone/Classes/ComplexButton.h"
#include "iphone/Classes/QXClassInfoControl.h"
#include "iphone/Classes/QXCourseDetailControl.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "platform/ui/testdriver.h"
#include "tests/iphone/Classes/liststest.h"

namespace coursetest {

using qx::ui::UITestDriver;

/// One courseware of a course reply.
struct WareRec {
  std::string id, title, type, extra;
};

class CourseTest : public liststest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // As the application's own navigation controllers: screens start under an opaque bar.
    nav_->navigationBar()->setTranslucent(false);
    ASSERT_TRUE(QXCourseDownload::GetInstance()->LoadFromFile());
  }
  void TearDown() override {
    QXCourseDownload* d = QXCourseDownload::GetInstance();
    d->Stop();
    d->JoinUnpacking();
    if (nav_) nav_->popToRootViewController(false);
    Settle();
    d->SetListener(static_cast<IMUpdateDataListener*>(nullptr));
    d->SetUserData(nullptr);
    d->Clear();
    ListsTest::TearDown();
  }

  /// A 215 reply: the course with `attrs` (id "k1" unless given) and its coursewares.
  static std::string Course(const std::string& attrs, const std::vector<WareRec>& wares, int err = 0) {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"215\" errno=\"" +
                      std::to_string(err) + "\" status=\"0\"><item model=\"0\" flag=\"course\" " + attrs + ">";
    for (const WareRec& w : wares)
      out += "<item id=\"" + w.id + "\" model=\"1\" flag=\"course\" title=\"" + w.title + "\" type=\"" + w.type +
             "\" " + w.extra + "/>";
    return out + "</item></root>";
  }
  static std::vector<WareRec> Wares(int n) {
    std::vector<WareRec> out;
    for (int i = 0; i < n; ++i)
      out.push_back({"w" + std::to_string(i), "第" + std::to_string(i + 1) + "讲", "text/html", ""});
    return out;
  }
  size_t Asked(const char* no) const {
    size_t n = 0;
    for (const auto& r : server_.Requests()) n += r.Command() == no;
    return n;
  }
  /// Pushes a detail screen for course `id` and waits for its first reply to be shown.
  std::shared_ptr<QXCourseDetailControl> Open(const char* id = "k1", bool fromInteract = false) {
    TClassItem course;
    std::snprintf(course.id, sizeof course.id, "%s", id);
    std::strcpy(course.flag, "course");
    auto s = qx::ui::ViewController::make<QXCourseDetailControl>();
    s->setInfo(&course);
    s->setIsFromInteract(fromInteract);
    const size_t before = Asked("215");
    nav_->pushViewController(s, false);
    Settle();
    Wait([&] {
      return Asked("215") > before && s->curview && s->curview->getCourseInfo() &&
             !s->curview->getCourseInfo()->IsRunning();
    });
    UITestDriver::advance(0.5);  // the loading view fades
    return s;
  }
  /// Rows of an SQL query on the user database, columns joined by "|".
  static std::vector<std::string> Rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* st = nullptr;
    if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return {"<bad sql>"};
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        row += (i ? "|" : "") + std::string(t ? reinterpret_cast<const char*>(t) : "<null>");
      }
      out.push_back(row);
    }
    sqlite3_finalize(st);
    return out;
  }
};

}  // namespace coursetest
