// Keyed form posts go out one after another; a session leaves its queue when it ends, is
// cancelled or is destroyed. A reply reaches its owner on the main thread through
// QxSessionMid, and one without an owner is logged.
#include "libs/business_model/qxsessionsequence.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include "libs/tools/qxlogger.h"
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

// The console of the logger written to a file for as long as it lives.
class LogCapture {
 public:
  LogCapture() : logger_(QXLogger::GetLogger()) {
    path_ = dir_ / "console.txt";
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    type_ = logger_->GetType();
    level_ = logger_->GetLevel();
    oldFd_ = logger_->ConsoleFd();
    logger_->SetConsoleFd(fd_);
    logger_->SetType(LOG_TYPE_CONSOLE);
    logger_->SetLevel(LOG_LVL_E);
  }
  ~LogCapture() {
    logger_->SetConsoleFd(oldFd_);
    logger_->SetType(type_);
    logger_->SetLevel(level_);
    if (fd_ >= 0) ::close(fd_);
  }
  std::string Text() const { return qx::test::ReadFile(path_); }

 private:
  QXLogger* logger_;
  qx::test::TempDir dir_;
  std::string path_;
  int fd_ = -1;
  _LOG_TYPE type_;
  _LOG_LVL level_;
  int oldFd_ = 2;
};

TEST_F(SequenceTest, SessionMidOnTheMainThreadDeliversBeforeRunReturns) {
  TiXmlDocument doc;
  doc.Parse("<root no=\"5\" errno=\"0\"/>");
  Owner o;
  QxSessionMid mid(5, 0, &doc, &o);
  mid.run();
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].no, 5u);
  EXPECT_EQ(o.calls[0].code, 0u);
  EXPECT_EQ(o.calls[0].replyNo, 5);
}

TEST_F(SequenceTest, SessionMidFromAWorkerWaitsUntilTheMainThreadDelivered) {
  struct MainOwner : IMNotifySession {
    void OnSessionCmd(unsigned no, unsigned code, TiXmlDocument*) override {
      onMain = qx::RunLoop::Main().IsMainThread();
      returnedBefore = returned.load();
      got = no * 1000 + code;
    }
    std::atomic<bool> returned{false};
    bool onMain = false, returnedBefore = true;
    unsigned got = 0;
  } o;
  QxSessionMid mid(7, 704, nullptr, &o);
  std::thread worker([&] {
    mid.run();
    o.returned = true;
  });
  EXPECT_TRUE(qx::RunLoop::Main().RunUntil([&] { return o.returned.load(); }, 10));
  worker.join();
  EXPECT_TRUE(o.onMain);
  EXPECT_FALSE(o.returnedBefore) << "run returned before the reply was delivered";
  EXPECT_EQ(o.got, 7704u);
}

// Without an owner the reply is logged; a session made without one ends so too.
TEST_F(SequenceTest, RepliesWithoutAnOwnerAreLogged) {
  LogCapture log;
  QxSessionMid(7, 704, nullptr, nullptr).process();
  EXPECT_NE(log.Text().find("nCmdID: 7, nCode:704, pDoc:"), std::string::npos) << log.Text();
  QXSession s(nullptr);
  s.Command(601, QXString("id=9"));
  ASSERT_TRUE(qx::RunLoop::Main().RunUntil([&] { return !s.IsRunning(); }, 10));
  EXPECT_NE(log.Text().find("nCmdID: 601, nCode:0, pDoc:0x"), std::string::npos) << log.Text();
}

}  // namespace
