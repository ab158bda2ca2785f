// The upload queue: jobs go out one at a time in order as multipart forms, each result
// reaches the listener that came with its job, and picture replies leave their addresses.
#include "libs/business_model/account/qxfileupload.h"

#include <string>
#include <vector>

#include "tests/libs/business_model/account/accounttest.h"

namespace {

using accounttest::SimpleListener;
using qx::test::Fault;

// Sends upload jobs through the shared queue to the loopback server and checks what went out, who
// was told and which addresses the queue holds afterwards. A job is prepared, given a listener and
// user data, and appended; the queue sends one job at a time and reports each result to that job's
// listener. Faults that hold back or delay an answer let the tests act while jobs are still
// waiting. The queue is a single instance that keeps state between jobs, so each test deletes it
// before the base tear-down stops the server.
class AccountFileUpload : public accounttest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    SignedIn();
    picture = dir / "photo.jpg";
    // The length is given because the data holds a zero byte, where a plain C string would end. It
    // counts 4 leading bytes, 12 of text, 2 more bytes and the literal's own terminator: 19.
    ASSERT_TRUE(qx::test::WriteFile(picture, std::string("\xFF\xD8\xFF\xE0 jpeg bytes \x00\x01", 19)));
  }
  void TearDown() override {
    delete QXFileUpload::GetInstance();
    ServerTest::TearDown();
  }
  qx::test::TempDir dir;
  std::string picture;
};

// Reads the queue's addresses inside its call, as the message manager does.
struct PictureListener : IMSimpleResultListener {
  std::vector<int> results;
  std::string url, thumb;
  void OnRequestFinish(void*, int result) override {
    results.push_back(result);
    // Copied during the call because a later job's outcome replaces both addresses. In the
    // three-job test the question is answered after the chat picture, before the test looks at
    // either.
    url = QXFileUpload::GetInstance()->GetUrl();
    thumb = QXFileUpload::GetInstance()->GetThumbUrl();
  }
};

TEST_F(AccountFileUpload, ThreeJobsInOrderEachResultToItsOwnListener) {
  QXFileUpload* queue = QXFileUpload::GetInstance();
  SimpleListener headScreen, questionScreen;
  PictureListener chat;
  int headData = 1, chatData = 2, questionData = 3;

  QXFileInfo head;
  head.UpheadPhoto(picture.c_str());
  head.SetListener(&headScreen);
  head.SetUserData(&headData);
  QXFileInfo chatPicture;
  chatPicture.UpLoadMessageWithPicture(picture.c_str());
  chatPicture.SetListener(&chat);
  chatPicture.SetUserData(&chatData);
  QXFileInfo question;
  question.AskQuestion("cat 7", 1, 10, "为什么?", "", "e1,e2");
  question.SetListener(&questionScreen);
  question.SetUserData(&questionData);

  // Append returns the job's position counted from zero. The loop does not run between these
  // calls, so the first job still holds position 0 when the others join.
  EXPECT_EQ(queue->Append(head), 0);
  EXPECT_EQ(queue->Append(chatPicture), 1);
  EXPECT_EQ(queue->Append(question), 2);
  // At most one rather than exactly one, since the first request may not have reached the server
  // when Append returns.
  EXPECT_EQ(server.RequestCount() <= 1, true) << "one job at a time";
  // The question was appended last, so its result means that the other two have been dealt with as
  // well.
  ASSERT_TRUE(Wait(questionScreen.results, 1));
  Settle();

  ASSERT_EQ(headScreen.results.size(), 1u);
  EXPECT_EQ(headScreen.results[0].result, 0);
  EXPECT_EQ(headScreen.results[0].userData, &headData);
  ASSERT_EQ(chat.results.size(), 1u);
  EXPECT_EQ(chat.results[0], 0);
  EXPECT_EQ(chat.url, server.BaseUrl() + "/files/chat/p1.jpg");
  EXPECT_EQ(chat.thumb, server.BaseUrl() + "/files/chat/p1_s.jpg");
  ASSERT_EQ(questionScreen.results.size(), 1u);
  EXPECT_EQ(questionScreen.results[0].userData, &questionData);
  EXPECT_EQ(queue->QueuedCount(), 0);

  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].Command(), "601");
  EXPECT_EQ(reqs[1].Command(), "803");
  EXPECT_EQ(reqs[2].Command(), "940");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "POST");
    EXPECT_TRUE(r.multipart_ok);
  }
  const auto* pic = reqs[0].FindPart("pic");
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->filename, "photo.jpg");
  EXPECT_EQ(pic->content, std::string("\xFF\xD8\xFF\xE0 jpeg bytes \x00\x01", 19));
  // The question was prepared with an empty picture path, so it has no file part and just the
  // three text parts checked below.
  EXPECT_EQ(reqs[2].FindPart("pic"), nullptr);
  ASSERT_EQ(reqs[2].parts.size(), 3u);
  EXPECT_EQ(reqs[2].parts[0].name, "content");
  EXPECT_EQ(reqs[2].parts[0].content, "为什么?");
  EXPECT_EQ(reqs[2].parts[1].name, "categorytitle");
  EXPECT_EQ(reqs[2].parts[1].content, "cat 7");
  EXPECT_EQ(reqs[2].parts[2].name, "expertsid");
  EXPECT_EQ(reqs[2].parts[2].content, "e1,e2");
  EXPECT_EQ(reqs[2].Param("categoryid"), "cat 7");
  EXPECT_EQ(reqs[2].Param("anonymous"), "1");
  EXPECT_EQ(reqs[2].Param("value"), "10");
}

TEST_F(AccountFileUpload, NewRoomAndAnswerForms) {
  QXFileUpload* queue = QXFileUpload::GetInstance();
  SimpleListener l;
  queue->SetListener(&l);  // jobs without a listener of their own answer here
  QXFileInfo room;
  room.CreateNewRoom("读书会", "周末见", picture.c_str(), 2);
  QXFileInfo answer;
  // Left raw in the query, the ampersand would cut questionid down to "q".
  answer.AnswerQuestion("q&1", 0, "因为", nullptr);
  queue->Append(room);
  queue->Append(answer);
  ASSERT_TRUE(Wait(l.results, 2));
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Param("name"), "读书会");
  EXPECT_EQ(reqs[0].Param("flag"), "2");
  ASSERT_NE(reqs[0].FindPart("desc"), nullptr);
  EXPECT_EQ(reqs[0].FindPart("desc")->content, "周末见");
  EXPECT_NE(reqs[0].FindPart("pic"), nullptr);
  EXPECT_EQ(reqs[1].Param("questionid"), "q&1");
  ASSERT_NE(reqs[1].FindPart("content"), nullptr);
  EXPECT_EQ(reqs[1].FindPart("content")->content, "因为");
}

TEST_F(AccountFileUpload, ResultsAndAddresses) {
  struct Case {
    const char* name;
    int command;
    std::string reply;
    Fault fault;
    int expect;
    const char* url;  // what GetUrl holds afterwards, behind the base URL; null: nothing
  };
  // The rows share one queue, so their order matters: the chat picture near the end leaves an
  // address, and the failing job after it must empty GetUrl again. A picture reply that lacks its
  // item or a needed attribute gives -1 although errno is 0, server codes such as 12 and -5 pass
  // through, and HTTP 500 and a dropped connection give 2.
  const Case kCases[] = {
      {"group picture", 804, "", {}, 0, "/files/group/g1.jpg"},
      {"head photo has no address of its own", 601, "", {}, 0, nullptr},
      {"chat picture without item fails", 803, Reply(803, 0, "", "<other url='x'/>"), {}, -1, nullptr},
      {"chat picture without url fails", 803, Reply(803, 0, "", "<item thumb_url='t'/>"), {}, -1, nullptr},
      {"chat picture without thumb_url fails", 803, Reply(803, 0, "", "<item url='u'/>"), {}, -1, nullptr},
      {"group picture without url fails", 804, Reply(804, 0, "", "<item/>"), {}, -1, nullptr},
      {"chat picture refused keeps no link", 803, Reply(803, -5, "", "<item url='u' thumb_url='t'/>"), {}, -5, nullptr},
      {"server code passed on", 941, Reply(941, 12), {}, 12, nullptr},
      {"HTTP 500", 601, "", Fault::Status(500), 2, nullptr},
      {"dropped", 601, "", Fault::Drop(), 2, nullptr},
      {"chat picture", 803, "", {}, 0, "/files/chat/p1.jpg"},
      {"a failed job shows no earlier link", 803, "", Fault::Status(500), 2, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.ClearReplies();
    server.ClearFaults();
    std::string no = std::to_string(c.command);
    if (!c.reply.empty()) server.SetReply(no, c.reply);
    // Rows with an empty fault set none, so the scripted reply or the server's usual one answers.
    if (c.fault.status || c.fault.drop) server.FailCommand(no, c.fault);
    SimpleListener l;
    QXFileInfo job;
    // Commands 804 and 941 need a group id or an answer text and so have their own preparing
    // calls. For the others a picture and a command number are enough.
    if (c.command == 804)
      ASSERT_TRUE(job.UpLoadGroupHeader("g1", picture.c_str()));
    else if (c.command == 941)
      job.AnswerQuestion("1", 0, "c", nullptr);
    else
      job.UploadImage(picture.c_str(), c.command);
    job.SetListener(&l);
    QXFileUpload::GetInstance()->Append(job);
    ASSERT_TRUE(Wait(l.results, 1));
    Settle();
    ASSERT_EQ(l.results.size(), 1u);
    EXPECT_EQ(l.results[0].result, c.expect);
    EXPECT_EQ(QXFileUpload::GetInstance()->GetUrl(), c.url ? server.BaseUrl() + c.url : "");
  }
}

TEST_F(AccountFileUpload, AWaitingJobIsDroppedByItsIdWhereverItStands) {
  // Both commands are held without an answer until ReleaseSilent, which keeps each job in flight
  // for as long as the test needs.
  server.FailCommand("601", Fault::Silence());
  server.FailCommand("803", Fault::Silence());
  QXFileUpload* queue = QXFileUpload::GetInstance();
  SimpleListener first, second, third;
  unsigned ids[3] = {};
  SimpleListener* listeners[3] = {&first, &second, &third};
  for (int i = 0; i < 3; ++i) {
    QXFileInfo job;
    if (i == 0) job.UpheadPhoto(picture.c_str()); else job.UpLoadMessageWithPicture(picture.c_str());
    job.SetListener(listeners[i]);
    // The second argument receives the job's id, which stays the same while the job's position
    // changes.
    queue->Append(job, &ids[i]);
  }
  // The second and third jobs have the same command and picture, so only their ids can tell them
  // apart.
  EXPECT_NE(ids[1], ids[2]);
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::milliseconds(5000)));
  Settle();
  EXPECT_FALSE(queue->DeleteWaiting(ids[0])) << "being sent: it waits for its own answer";
  server.ReleaseSilent();
  ASSERT_TRUE(Wait(first.results, 1));
  // The second job is now in flight and held in its turn, leaving only the third waiting.
  ASSERT_TRUE(server.WaitForRequests(2, std::chrono::milliseconds(5000)));
  // The first has left, so the third now stands where the second stood.
  Settle();
  // With the first job gone, the second stands at 0 and the third at 1. The position 2 that Append
  // first gave the third job would now point past the end, while its id still finds it.
  EXPECT_TRUE(queue->DeleteWaiting(ids[2]));
  server.ReleaseSilent();
  ASSERT_TRUE(Wait(second.results, 1));
  Settle();
  EXPECT_FALSE(queue->DeleteWaiting(ids[1])) << "answered";
  // An id that was not handed out to any of these jobs.
  EXPECT_FALSE(queue->DeleteWaiting(12345));
  EXPECT_TRUE(third.results.empty());
  EXPECT_EQ(queue->QueuedCount(), 0);
  // Only the first two jobs reached the server; the third was dropped before its turn.
  EXPECT_EQ(server.RequestCount(), 2u);
}

TEST_F(AccountFileUpload, OfflineAppendAnswersAtOnceAndQueuesNothing) {
  QXGlobal::TheOne()->SetOffline(1);
  SimpleListener l;
  QXFileInfo job;
  job.UpheadPhoto(picture.c_str());
  job.SetListener(&l);
  EXPECT_EQ(QXFileUpload::GetInstance()->Append(job), -1);
  // No wait comes first: the listener hears the result before Append returns -1.
  ASSERT_EQ(l.results.size(), 1u);
  // The queue reports offline as 1, where feedback, the password change and the enterprise list
  // report 8.
  EXPECT_EQ(l.results[0].result, 1);
  EXPECT_EQ(QXFileUpload::GetInstance()->QueuedCount(), 0);
  Settle();
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(AccountFileUpload, OneJobInFlightAtATimeAndAFailureDoesNotStopTheQueue) {
  server.FailCommand("601", Fault::Silence());
  QXFileUpload* queue = QXFileUpload::GetInstance();
  SimpleListener head, chat, dropped, group;
  // One object serves all four appends. That relies on the queue keeping its own copy, since each
  // new preparation replaces the command, form and listener that the previous append used.
  QXFileInfo job;
  job.UpheadPhoto(picture.c_str());
  job.SetListener(&head);
  queue->Append(job);
  job.UpLoadMessageWithPicture(picture.c_str());
  job.SetListener(&chat);
  queue->Append(job);
  job.UploadImage(picture.c_str(), 810);
  job.SetListener(&dropped);
  queue->Append(job);
  ASSERT_TRUE(job.UpLoadGroupHeader("g1", picture.c_str()));
  job.SetListener(&group);
  queue->Append(job);

  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::milliseconds(5000)));
  Settle();
  EXPECT_EQ(server.RequestCount(), 1u) << "the others wait while the head photo is unanswered";
  // The count includes the head photo being sent, not just the three jobs behind it.
  EXPECT_EQ(queue->QueuedCount(), 4);
  // Positions count from zero and include the job in flight: head 0, chat 1, dropped 2, group 3.
  queue->Delete(2);  // a waiting job leaves without being sent or answered
  EXPECT_EQ(queue->QueuedCount(), 3);

  server.ReleaseSilent();
  // The group picture is last in line, so its result means that the queue has gone past the failed
  // head photo.
  ASSERT_TRUE(Wait(group.results, 1));
  Settle();
  ASSERT_EQ(head.results.size(), 1u);
  EXPECT_EQ(head.results[0].result, 2);
  ASSERT_EQ(chat.results.size(), 1u);
  EXPECT_EQ(chat.results[0].result, 0);
  EXPECT_TRUE(dropped.results.empty());
  EXPECT_EQ(group.results[0].result, 0);
  EXPECT_EQ(group.results.size(), 1u);
  EXPECT_EQ(queue->QueuedCount(), 0);
  auto reqs = server.Requests();
  // Command 810 is missing because its job was deleted while it waited.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0].Command(), "601");
  EXPECT_EQ(reqs[1].Command(), "803");
  EXPECT_EQ(reqs[2].Command(), "804");
  EXPECT_EQ(reqs[2].Param("id"), "g1");
}

// Appends another job from inside its result, as a chat screen sending its next picture.
struct Chain : IMSimpleResultListener {
  std::vector<int> order;
  std::string picture;
  void OnRequestFinish(void* userData, int) override {
    // The user data pointer carries a small number instead of an address, so no variable has to
    // outlive the job.
    int tag = static_cast<int>(reinterpret_cast<intptr_t>(userData));
    order.push_back(tag);
    // Only the first job appends another; without this test each result would add one more job and
    // the queue would never run empty.
    if (tag == 1) {
      QXFileInfo next;
      next.UpheadPhoto(picture.c_str());
      next.SetListener(this);
      next.SetUserData(reinterpret_cast<void*>(intptr_t{3}));
      // Runs while the first job's result is being delivered and the second job is already queued,
      // so this one has to line up behind the second.
      QXFileUpload::GetInstance()->Append(next);
    }
  }
};

TEST_F(AccountFileUpload, AJobAppendedFromAResultWaitsItsTurn) {
  Chain chain;
  chain.picture = picture;
  for (intptr_t tag : {1, 2}) {
    QXFileInfo job;
    job.UpheadPhoto(picture.c_str());
    job.SetListener(&chain);
    job.SetUserData(reinterpret_cast<void*>(tag));
    QXFileUpload::GetInstance()->Append(job);
  }
  ASSERT_TRUE(Wait(chain.order, 3));
  // An order of 1, 3, 2 would mean that the job appended from the result had overtaken the waiting
  // one.
  EXPECT_EQ(chain.order, (std::vector<int>{1, 2, 3}));
}

TEST_F(AccountFileUpload, AListenerThatLeftHearsNothing) {
  // The 200 ms delay keeps the first job unanswered while its listener is being removed.
  server.FailCommand("601", Fault::Delay(200));
  SimpleListener gone, stays;
  QXFileInfo first;
  first.UpheadPhoto(picture.c_str());
  first.SetListener(&gone);
  QXFileInfo second;
  second.UpheadPhoto(picture.c_str());
  second.SetListener(&stays);
  QXFileUpload::GetInstance()->Append(first);
  QXFileUpload::GetInstance()->Append(second);
  QXFileUpload::GetInstance()->RemoveListener(&gone);
  // The second job is answered only after the first has had its turn, so the empty result list
  // below is not just the effect of looking too early.
  ASSERT_TRUE(Wait(stays.results, 1));
  Settle();
  EXPECT_TRUE(gone.results.empty());
}

}  // namespace
