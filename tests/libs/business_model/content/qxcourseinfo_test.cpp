// The course detail handler against the loopback server: the course and its coursewares,
// the replies it refuses, the offline answer and the copies the download queue keeps.
#include "libs/business_model/content/qxcourseinfo.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Finish;

class CourseInfoTest : public bmtest::ServerTest {
 protected:
  // Sends the request and runs the main loop until one more result has come in. True means that an
  // answer arrived, not that it was a good one: a refusal such as -27 gives true as well, so tests
  // read the code from finish.results. A request refused on the spot gives false without waiting.
  bool Ask(QXCourseInfo& c, const char* variant, const char* id = "course-1") {
    server.SetVariant("215", variant);
    c.SetListener(&finish, nullptr);
    size_t before = finish.results.size();
    return c.RequestCourseAndClass(id) &&
           qx::RunLoop::Main().RunUntil([&] { return finish.results.size() > before; }, 10);
  }
  // Turns the list into strings such as "cw-2:1", id then checkstatus, so that order, length and
  // status are compared in one go. An index that GetCourseware refuses is left out and shows as a
  // shorter list.
  static std::vector<std::string> Wares(QXCourseInfo& c) {
    std::vector<std::string> out;
    for (int i = 0; i < c.CoursewareCount(); ++i) {
      TCoursewareItem w;
      if (c.GetCourseware(i, w)) out.push_back(std::string(w.id) + ":" + std::to_string(w.checkstatus));
    }
    return out;
  }
  // Reads the first column of the first row. It stays -1 when the SQL does not prepare or gives no
  // row, which cannot be mistaken for a count; sqlite3_finalize accepts the null statement left by
  // a failed prepare.
  static int Rows(const std::string& sql) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      n = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return n;
  }
  Finish finish;
};

TEST_F(CourseInfoTest, ACourseWithItsCoursewares) {
  QXCourseInfo c;
  ASSERT_TRUE(Ask(c, ""));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(server.LastRequest().Param("id"), "course-1");
  EXPECT_EQ(Wares(c), (std::vector<std::string>{"cw-1:0", "cw-2:1", "cw-3:2"}));
  EXPECT_EQ(c.CurrentCourseware(), 2);
  EXPECT_EQ(c.Status(), 2);
  TClassItem course;
  ASSERT_TRUE(c.GetClassItem(course));
  EXPECT_STREQ(course.flag, "course");
  EXPECT_EQ(course.studyprogress, 40);
  TCoursewareItem w;
  ASSERT_TRUE(c.GetCourseware(1, w));
  EXPECT_STREQ(w.setid, "course-1");
  EXPECT_EQ(w.model, 1);
  EXPECT_FALSE(w.decompressed);
  EXPECT_EQ(c.HaveCourseware(w), 1);
  EXPECT_EQ(Rows("SELECT count(*) FROM coursewareall WHERE browseid = 'course-1'"), 3);

  struct Bound { const char* name; int index; };
  const Bound kBounds[] = {{"before", -1}, {"after", 3}};
  for (const Bound& b : kBounds) {
    SCOPED_TRACE(b.name);
    TCoursewareItem untouched;
    // With three coursewares the valid indexes are 0 to 2. A refused index must also leave the
    // caller's record alone, so its id is still empty afterwards.
    EXPECT_FALSE(c.GetCourseware(b.index, untouched));
    EXPECT_STREQ(untouched.id, "");
    EXPECT_EQ(c.GetCoursewareFlag(b.index), -1);
  }
}

TEST_F(CourseInfoTest, RefusedAndShapelessReplies) {
  struct Case { const char* name; const char* variant; int result; int wares; };
  const Case kCases[] = {
      {"not allowed", "denied", -27, 3},
      {"children but no item", "noitem", RESULT_EMPTY, 3},
      {"course without coursewares", "empty", RESULT_EMPTY, 3},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    QXCourseInfo c;
    finish.results.clear();
    // Each case needs a good reply first: without its three coursewares, the count below could not
    // tell a kept list from one that was never filled.
    ASSERT_TRUE(Ask(c, ""));
    ASSERT_TRUE(Ask(c, k.variant));
    EXPECT_EQ(finish.results, (std::vector<int>{0, k.result}));
    EXPECT_EQ(c.CoursewareCount(), k.wares);  // a failed reply keeps what was there
  }
  QXCourseInfo c;
  EXPECT_FALSE(c.RequestCourseAndClass(""));
  EXPECT_FALSE(c.RequestCourseAndClass(nullptr));
  // A long id goes out whole: a cut one would name another course.
  const std::string longId(100, '7');
  server.SetVariant("215", "");
  c.SetListener(&finish, nullptr);
  size_t before = finish.results.size();
  // The "&x=1" has to come back as part of the id; unescaped, it would end the id and start a
  // parameter of its own.
  ASSERT_TRUE(c.RequestCourseAndClass((longId + "&x=1").c_str()));
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return finish.results.size() > before; }, 10));
  EXPECT_EQ(server.LastRequest().Param("id"), longId + "&x=1");
}

TEST_F(CourseInfoTest, OfflineAnswersFromTheLinksOfTheLastReply) {
  {
    QXCourseInfo c;
    ASSERT_TRUE(Ask(c, ""));
    ASSERT_TRUE(Ask(c, "fewer"));  // cw-2 is no longer part of the course
    // The links went from three to two, so a new reply takes out the links it no longer names.
    EXPECT_EQ(Rows("SELECT count(*) FROM coursewareall WHERE browseid = 'course-1'"), 2);
  }
  QXGlobal::TheOne()->SetOffline(1);
  finish.results.clear();
  // A new handler holds nothing in memory, so the list it gives has to come from the database.
  QXCourseInfo c;
  ASSERT_TRUE(Ask(c, ""));
  EXPECT_EQ(finish.results, std::vector<int>{0});
  EXPECT_EQ(Wares(c), (std::vector<std::string>{"cw-1:0", "cw-3:2"}));
  TClassItem course;
  c.GetClassItem(course);
  EXPECT_STREQ(course.title, "领导力");

  finish.results.clear();
  QXCourseInfo unknown;
  // The request for an unknown course is still accepted; that nothing is stored for it comes
  // through the listener.
  ASSERT_TRUE(Ask(unknown, "", "course-9"));
  EXPECT_EQ(finish.results, std::vector<int>{RESULT_NO_NETWORK});
}

TEST_F(CourseInfoTest, CopiesCarryTheCourseButNoRequestState) {
  QXCourseInfo c;
  ASSERT_TRUE(Ask(c, ""));
  QXCourseInfo copy(c);
  EXPECT_TRUE(copy == c);
  EXPECT_EQ(Wares(copy), Wares(c));
  EXPECT_EQ(copy.Status(), 2);
  EXPECT_EQ(copy.CurrentCourseware(), 2);
  EXPECT_EQ(copy.TableName(), "");
  copy.SetCoursewareFlag(0, 2);
  EXPECT_EQ(c.GetCoursewareFlag(0), 0);  // the lists are apart
  // Assignment is checked on a handler that already exists, apart from the copy constructor above;
  // the flag 2 set on the copy shows whose list came over.
  QXCourseInfo assigned;
  assigned = copy;
  EXPECT_EQ(assigned.GetCoursewareFlag(0), 2);
}

}  // namespace
