// The live list's reports for each kind of change, and its silence when it is gone.
#include "platform/objectstore/fetchedlist.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/runloop.h"
#include "tests/platform/objectstore/testmodel.h"
#include "tests/support/testenv.h"

namespace qx::store::test {
namespace {

// Makes changes in a scratch store and compares the calls a live list sends to its delegate,
// flattened into one string, with the text expected. A change goes through the context, is saved,
// and is looked for in the log only after the main run loop has run its pending work. The fixture
// stores notes a, b and c with counts 0, 1 and 2 and sorts by count, so a row's place follows from
// its count.
struct Log : FetchedListDelegate {
  void WillChangeContent() override { text += "["; }
  void DidChangeObject(Object* o, Change c, size_t from, size_t to) override {
    // Indexed by the numeric value of Change, so the words must stand in the order of its
    // enumerators.
    const char* kind[] = {"insert", "delete", "move", "update"};
    text += std::string(kind[static_cast<int>(c)]) + " " + R(o)->GetString(kTitle) + " " +
            std::to_string(from) + ">" + std::to_string(to) + ";";
  }
  void DidChangeContent() override { text += "]"; }
  std::string text;
};

class FetchedListTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    ctx_ = Context::Open(dir_ / "s.sqlite", TestModel(), nullptr, nullptr, nullptr);
    ASSERT_TRUE(ctx_);
    for (const char* t : {"a", "b", "c"}) Add(t, t[0] - 'a');
    ASSERT_TRUE(ctx_->Save(nullptr));
    req_.entity = "Note";
    req_.sort = {{"count", true}};
  }
  Row* Add(const char* title, int count) {
    Row* r = R(ctx_->Insert("Note"));
    r->SetString(kTitle, title);
    r->SetInt(kCount, count);
    return r;
  }
  Row* Get(size_t i, FetchedList& list) { return R(list.Objects().at(i)); }
  qx::test::TempDir dir_;
  std::unique_ptr<Context> ctx_;
  FetchRequest req_;
};

TEST_F(FetchedListTest, EachChangeIsReportedOnce) {
  FetchedList list(ctx_.get(), req_);
  Log log;
  list.SetDelegate(&log);
  ASSERT_TRUE(list.PerformFetch(nullptr));
  Row* a = Get(0, list);
  Row* b = Get(1, list);
  Row* c = Get(2, list);
  // The cases share one list and build on each other: a b c, then a b c d, then a c d, then c d a2
  // once a's count is 9. Moving a case changes the positions the later ones expect.
  struct Case { const char* name; std::function<void()> change; const char* expect; };
  const Case kCases[] = {
      {"insert", [&] { Add("d", 3); }, "[insert d 3>3;]"},
      {"delete", [&] { ctx_->Delete(b); }, "[delete b 1>1;]"},
      {"update in place", [&] { a->SetString(kTitle, "a2"); }, "[update a2 0>0;]"},
      {"move to the end", [&] { a->SetInt(kCount, 9); }, "[move a2 0>2;]"},
      {"no change of the list", [&] { R(ctx_->Insert("Tag"))->SetString(kName, "t"); }, ""},
      {"nothing saved", [&] {}, ""},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    log.text.clear();
    k.change();
    ASSERT_TRUE(ctx_->Save(nullptr));
    RunLoop::Main().RunPending();
    EXPECT_EQ(k.expect, log.text);
  }
  // With a moved to the end and b deleted, c is first, and it is still the same object that was
  // fetched at the start.
  EXPECT_EQ(c, Get(0, list));
}

TEST_F(FetchedListTest, AListGoneBeforeTheNoticeHearsNothing) {
  // Declared outside the block so that it outlives the list and can be read after the list is
  // gone.
  Log log;
  {
    FetchedList list(ctx_.get(), req_);
    list.SetDelegate(&log);
    ASSERT_TRUE(list.PerformFetch(nullptr));
    Add("d", 3);
    // The run loop is not run inside the block, so the list is destroyed while the notice of this
    // save is still waiting.
    ASSERT_TRUE(ctx_->Save(nullptr));
  }
  RunLoop::Main().RunPending();
  EXPECT_EQ("", log.text);
}

}  // namespace
}  // namespace qx::store::test
