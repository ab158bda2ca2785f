// Result notices of uploads: the notice and the notifications by kind, failures, and the one
// centre and listener.
#include "iphone/Classes/GlobalAlertCenter.h"

#include <thread>

#include "platform/foundation/notificationcenter.h"
#include "tests/iphone/Classes/uifoundtest.h"

namespace uifound_test {
namespace {

using AlertCenterTest = UIFoundTest;

// No upload runs here: each case hands its result straight to the centre's callback. Result 0
// gives the success notice and the kind's own notification, while an unlisted or empty kind posts
// all three. The two non-zero results, -1 and 1, give the failure notice and post nothing.
TEST_F(AlertCenterTest, NoticesAndNotificationsByKindAndResult) {
  struct Case { const char* name; const char* type; int result; const char* notice; const char* posted; };
  const Case kCases[] = {
      {"question",         "askquestion",    0,  "提交成功!", "submit_success"},
      {"answer",           "answerquestion", 0,  "提交成功!", "questiondetailrefresh"},
      {"head photo",       "headphoto",      0,  "上传成功!", "uploadheadphoto"},
      {"unlisted kind",    "other",          0,  "提交成功!", "submit_success questiondetailrefresh uploadheadphoto"},
      {"no kind",          "",               0,  "提交成功!", "submit_success questiondetailrefresh uploadheadphoto"},
      {"failed question",  "askquestion",    -1, "提交失败!", ""},
      {"failed photo",     "headphoto",      1,  "提交失败!", ""},
  };
  // The address of this string is the observer key for all three names, and the lambdas write to
  // it by reference, so it has to outlive the observers.
  std::string posted;
  auto& nc = qx::NotificationCenter::Default();
  for (const char* name : {"submit_success", "questiondetailrefresh", "uploadheadphoto"})
    nc.AddObserver(&posted, name, [&posted](const qx::Notification& n) {
      // Names are joined by one space in the order they arrive, so the comparison checks order as
      // well as content.
      posted += (posted.empty() ? "" : " ") + n.name;
    });
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    posted.clear();
    GlobalAlertCenter* centre = GlobalAlertCenter::sharedAlertCenter();
    // The centre is shared by all the cases and would otherwise still hold the previous kind, so
    // the type is set before the result is delivered.
    centre->setType(c.type);
    centre->GetCallBack()->OnRequestFinish(nullptr, c.result);
    ASSERT_NE(tool::currentNotice(), nullptr);
    EXPECT_EQ(tool::currentNotice()->displayText(), c.notice);
    EXPECT_EQ(posted, c.posted);
  }
  nc.RemoveObserver(&posted);
}

TEST_F(AlertCenterTest, OneCentreAndOneListener) {
  GlobalAlertCenter* seen[2] = {nullptr, nullptr};
  std::thread a([&] { seen[0] = GlobalAlertCenter::sharedAlertCenter(); });
  std::thread b([&] { seen[1] = GlobalAlertCenter::sharedAlertCenter(); });
  // Joining both threads before reading makes their writes to the array visible here.
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], GlobalAlertCenter::sharedAlertCenter());
  EXPECT_EQ(seen[0]->GetCallBack(), seen[0]->GetCallBack());
}

}  // namespace
}  // namespace uifound_test
