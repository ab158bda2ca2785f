// The content-list handler fed real "item" replies by the loopback server: every answer is
// given once and the lists never hold, nor free, a record nobody made.
#include "libs/business_model/content/qxcontenthandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/libs/business_model/bmtest.h"

namespace {

class ContentList : public QXContenthandler {
 public:
  bool Request(const std::string& category) {
    SetTableName(("content_" + category).c_str());
    SetPaging(1);
    return QXHandlerBase::Request(210, QXGlobal::Param("categoryid", category).c_str());
  }
};

struct Finish : IMUpdateDataListener {
  std::vector<int> results;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { results.push_back(r); }
};

std::string Item(const std::string& id, int model) {
  return "<item id=\"" + id + "\" model=\"" + std::to_string(model) + "\" title=\"t " + id + "\"/>";
}

class ContentHandlerTest : public bmtest::ServerTest {
 protected:
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return finish.results.size() >= n; }, 10);
  }
  Finish finish;
};

TEST_F(ContentHandlerTest, ItemRepliesAreAnsweredOnceAndFreeNothingUnmade) {
  // This handler refuses reply elements one by one; the empty pointer each item starts from
  // must be all that is dropped.
  struct Case { const char* name; std::string items; };
  const Case kCases[] = {
      {"one course", Item("c1", 0)},
      {"courses and coursewares", Item("c1", 0) + Item("w1", 1) + Item("c2", 0) + Item("w2", 7)},
      {"items without ids", "<item/><item model=\"1\"/>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    finish.results.clear();
    server.QueueReply("210", Reply(210, 0, "totalcount=\"4\" pageno=\"1\"", c.items));
    ContentList list;
    list.SetListener(&finish);
    ASSERT_TRUE(list.Request("21"));
    ASSERT_TRUE(Wait(1));
    qx::RunLoop::Main().RunFor(0.05);
    EXPECT_EQ(finish.results, std::vector<int>{RESULT_EMPTY});
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetHeadItemCount(), 0);
    EXPECT_EQ(list.GetItemModel(0), -1);
  }
}

}  // namespace
