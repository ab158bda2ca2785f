// Keyed form posts go out one after another; a session leaves its queue when it ends, is
// cancelled or is destroyed.
#include "libs/business_model/qxsessionsequence.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/libs/business_model/bmtest.h"

namespace {

using bmtest::Owner;
using qx::test::Fault;

class SequenceTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    server.SetReply("601", Reply(601, 0));
  }
  void Post(QXSession& s, const char* id, const char* key) {
    QXList<FormData> form;
    form.append(FormData("desc", id, FormData::TYPE_TEXT));
    s.CommandPost(601, (std::string("id=") + id).c_str(), form, key);
  }
};

TEST_F(SequenceTest, SameKeyPostsGoOneAfterAnother) {
  server.FailNext(Fault::Silence());
  Owner o1, o2, o3;
  QXSession s1(&o1), s2(&o2), s3(&o3);
  Post(s1, "1", "upload");
  Post(s2, "2", "upload");
  Post(s3, "3", "upload");
  EXPECT_TRUE(s2.IsRunning()) << "a queued session counts as running";
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  qx::RunLoop::Main().RunFor(0.3);
  EXPECT_EQ(server.RequestCount(), 1u) << "only the head is sent";
  EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("upload"), 3);
  server.ReleaseSilent();
  ASSERT_TRUE(WaitCalls(o3, 1));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reqs[i].Param("id"), std::to_string(i + 1));
  EXPECT_EQ(o1.calls[0].code, 704u);
  EXPECT_EQ(o2.calls[0].code, 0u);
  EXPECT_EQ(o3.calls[0].code, 0u);
  EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("upload"), 0);
}

TEST_F(SequenceTest, DifferentKeysAndNoKeyGoAtOnce) {
  // All three arrive while none is answered: none waits for another. A connection that the
  // server has not yet parked when it lets the silent ones go ends by the time-out.
  QXNetConnMgr::Instance()->SetTimeout(1);
  server.FailNext(Fault::Silence(), 3);
  Owner o1, o2, o3;
  QXSession s1(&o1), s2(&o2), s3(&o3);
  Post(s1, "1", "a");
  Post(s2, "2", "b");
  Post(s3, "3", "");
  ASSERT_TRUE(server.WaitForRequests(3, std::chrono::seconds(5)));
  EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("a"), 1);
  EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("b"), 1);
  EXPECT_TRUE(o1.calls.empty() && o2.calls.empty() && o3.calls.empty());
  server.ReleaseSilent();
  ASSERT_TRUE(WaitCalls(o1, 1) && WaitCalls(o2, 1) && WaitCalls(o3, 1));
  EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("a"), 0);
  EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("b"), 0);
}

TEST_F(SequenceTest, DestroyedOrCancelledSessionsLeaveTheQueue) {
  server.FailNext(Fault::Silence());
  Owner o1, o3;
  QXSession s1(&o1), s3(&o3);
  {
    Owner o2;
    auto s2 = std::make_unique<QXSession>(&o2);
    Post(s1, "1", "k");
    Post(*s2, "2", "k");
    Post(s3, "3", "k");
    EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("k"), 3);
  }  // s2 destroyed while it waits
  EXPECT_EQ(QXSessionSequence::GetInstance()->QueuedCount("k"), 2);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(5)));
  s1.Cancel();  // cancelling the head sends the next
  ASSERT_TRUE(WaitCalls(o3, 1));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].Param("id"), "3");
  EXPECT_TRUE(o1.calls.empty());
  EXPECT_FALSE(QXSessionSequence::GetInstance()->Remove(&s1)) << "not queued any more";
}

}  // namespace
