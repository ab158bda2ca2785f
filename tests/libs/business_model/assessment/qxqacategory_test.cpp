// The process-wide Q&A category tree: loaded once per log-in, and only by a reply that parsed
// as a success; copies of nodes outlive the tree they came from.
#include "libs/business_model/assessment/qxqacategory.h"

#include <gtest/gtest.h>

#include <string>

#include "libs/business_model/qxglobal.h"
#include "tests/libs/business_model/assessment/assesstest.h"
#include "tests/libs/business_model/bmtest.h"

namespace {

using assesstest::Listeners;

// The tree is one object for the whole process, so whatever a test leaves in it would reach the
// next. The fixture therefore empties it both before and after each test.
class QACategoryTest : public bmtest::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    tree = QXQACategory::GetInstance();
    // The request is cancelled before the tree is cleared, so that a reply still under way cannot
    // fill it again.
    tree->CancelUpdate();
    tree->ClearTree();
    tree->SetListener(&l);
  }
  void TearDown() override {
    tree->CancelUpdate();
    tree->ClearTree();
    // The tree lives on after the test while l goes with the fixture, so the pointer to it must be
    // taken back.
    tree->SetListener(nullptr);
    ServerTest::TearDown();
  }
  /// UpdateData and its one answer; 100 when nothing was sent and nothing answered.
  int Update() {
    const size_t before = l.Total();
    const bool sent = tree->UpdateData();
    // A false return alone does not mean silence, so the number of answers is compared too. 101
    // stands for an answer that did not come in time.
    if (!sent && l.Total() == before) return 100;
    if (!l.Wait(before + 1)) return 101;
    return l.lists.back();
  }
  QXQACategory* tree = nullptr;
  Listeners l;
};

// Two top nodes, 1 and 2. Node 1 has the children 11 and 12, and 111 lies below 11, which gives
// three levels to walk. Some nodes have no title.
const char kTree[] =
    "<item id=\"1\" title=\"管理\" questioncount=\"4\"><item id=\"11\" title=\"a\">"
    "<item id=\"111\"/></item><item id=\"12\"/></item><item id=\"2\"/>";

TEST_F(QACategoryTest, OneLoadPerLogIn) {
  server.SetReply("222", Reply(222, 0, "", kTree));
  ASSERT_EQ(Update(), 0);
  EXPECT_EQ(server.LastRequest().Param("flag"), "qa");
  ASSERT_EQ(tree->TopItemCount(), 2);
  const QXQACategoryItem* top = tree->GetTopItem(0);
  EXPECT_STREQ(top->title, "管理");
  EXPECT_EQ(top->questioncount, 4);
  ASSERT_EQ(top->ChildItemCount(), 2);
  EXPECT_STREQ(top->GetChildItem(0)->GetChildItem(0)->id, "111");
  // Two children have the indexes 0 and 1; an index past the end gives a null pointer.
  EXPECT_EQ(top->GetChildItem(2), nullptr);

  EXPECT_EQ(Update(), 0) << "from memory";
  EXPECT_EQ(server.RequestCount(), 1u);
  // Copying a node has to copy its children too. ClearTree removes the node behind top, so from
  // there on only copy may be read.
  const QXQACategoryItem copy = *top;

  // The log-in forgets the tree; a copy taken before stays whole.
  tree->ClearTree();
  EXPECT_EQ(tree->TopItemCount(), 0);
  EXPECT_STREQ(copy.GetChildItem(0)->GetChildItem(0)->id, "111");
  EXPECT_EQ(copy.ChildItemCount(), 2);
  server.SetReply("222", Reply(222, 0, "", "<item id=\"3\"/>"));
  ASSERT_EQ(Update(), 0);
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_STREQ(tree->GetTopItem(0)->id, "3");
}

TEST_F(QACategoryTest, FailuresLeaveItUnloaded) {
  struct Case {
    const char* name;
    std::string body;
    int expect;
  };
  const Case kCases[] = {
      {"server error", Reply(222, 5, "", kTree), -1},
      {"another command", Reply(223, 0, "", kTree), 7},
      {"errno missing", "<root no=\"222\" errnox=\"0\"/>", 2},
      {"ten thousand levels", Reply(222, 0, "", [] {
         // All start tags come before the end tags, so the items lie inside one another. The XML
         // is well formed, and its depth is what makes the load fail with 2.
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "<item>";
         for (int i = 0; i < 10000; ++i) s += "</item>";
         return s;
       }()), 2},
  };
  size_t requests = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server.SetReply("222", c.body);
    EXPECT_EQ(Update(), c.expect);
    EXPECT_FALSE(tree->IsTreeLoaded());
    EXPECT_EQ(server.RequestCount(), ++requests) << "the next UpdateData asks again";
  }
  QXGlobal::TheOne()->SetOffline(1);
  const size_t before = l.Total();
  EXPECT_TRUE(tree->UpdateData());
  // Checked without waiting: offline, UpdateData returns true and has already given its answer.
  ASSERT_EQ(l.Total(), before + 1);
  EXPECT_EQ(l.lists.back(), 2);
  QXGlobal::TheOne()->SetOffline(0);
  server.SetReply("222", Reply(222, 0));
  // A successful reply without items is reported as 4 but counts as loaded, so the next call is
  // answered from memory with 0.
  EXPECT_EQ(Update(), 4);
  EXPECT_TRUE(tree->IsTreeLoaded());
  EXPECT_EQ(Update(), 0);
}

TEST_F(QACategoryTest, BusyCancelAndALogInDuringTheRequest) {
  server.FailCommand("222", qx::test::Fault::Silence());
  server.SetReply("222", Reply(222, 0, "", kTree));
  ASSERT_TRUE(tree->UpdateData());
  // Makes sure that the first request is the one that meets the silent server. The reply set above
  // is then left for the request after the cancel.
  ASSERT_TRUE(server.WaitForRequests(1, std::chrono::seconds(10)));
  EXPECT_FALSE(tree->UpdateData()) << "busy";
  tree->CancelUpdate();
  ASSERT_TRUE(tree->UpdateData());
  tree->ClearTree();  // a log-in while the previous account's request runs
  ASSERT_TRUE(l.Wait(1));
  // One answer for two requests: the cancelled one reports nothing, and the one overtaken by
  // ClearTree ends with 4.
  EXPECT_EQ(l.lists, std::vector<int>{4});
  EXPECT_FALSE(tree->IsTreeLoaded()) << "a reply for the previous account is not kept";
}

}  // namespace
