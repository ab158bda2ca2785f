// A live list of one-to-one messages by send time, with an offset, followed through random
// saves: the reported changes, applied to the old rows, give the re-run result.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/foundation/runloop.h"
#include "platform/objectstore/fetchedlist.h"
#include "tests/iphone/Interaction/chatstore_testutil.h"

namespace qx::chatstore::test {
namespace {

using qx::store::FetchedListDelegate;
using qx::store::Object;

// Replays the index changes a live list reports against a copy of its earlier rows, then compares
// the outcome with a fresh fetch of the same request. Recorder gathers one batch of changes
// between the will and did callbacks, and Apply turns the old rows into the new ones. The test
// copies the rows before it edits and saves, because the list updates itself once the save is
// delivered.
struct Recorder : FetchedListDelegate {
  struct Step { Change c; Object* o; size_t from, to; };
  void WillChangeContent() override { ++will; steps.clear(); }
  void DidChangeObject(Object* o, Change c, size_t from, size_t to) override { steps.push_back({c, o, from, to}); }
  void DidChangeContent() override { ++did; }
  // Deletes and move sources leave (old indexes), then inserts and move targets enter in
  // ascending new index.
  std::vector<Object*> Apply(const std::vector<Object*>& old) const {
    // Old indexes are marked first and removed in one pass, so one removal cannot shift the next;
    // at() throws on an index beyond the old rows.
    std::vector<bool> leaves(old.size(), false);
    std::vector<std::pair<size_t, Object*>> enter;
    for (const Step& s : steps) {
      if (s.c == Change::kDelete || s.c == Change::kMove) leaves.at(s.from) = true;
      if (s.c == Change::kInsert || s.c == Change::kMove) enter.push_back({s.to, s.o});
    }
    std::vector<Object*> rows;
    for (size_t i = 0; i < old.size(); ++i)
      if (!leaves[i]) rows.push_back(old[i]);
    std::sort(enter.begin(), enter.end());
    // Ascending order makes each target index final when its row goes in. With rows a, b, c and a
    // moved from 0 to 2, b and c remain and a lands at 2. The clamp turns an index that is too
    // large into a wrong list, which the comparison reports.
    for (const auto& [at, o] : enter) rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(at, rows.size())), o);
    return rows;
  }
  std::vector<Step> steps;
  int will = 0, did = 0;
};

using FetchedMessages = ChatStoreTest;

TEST_F(FetchedMessages, ReportedChangesRebuildTheNewRows) {
  SignIn("kim");
  qx::store::Context* ctx = Ctx();
  std::mt19937 rng(20261213);
  std::vector<QXMessageItem*> live;
  auto add = [&] {
    QXMessageItem* m = ctx->Insert<QXMessageItem>();
    m->setFromJID("ann@x");
    // Thirty rows draw from 50 possible times, so equal sort keys are very likely and their order
    // is tested too.
    m->setSendTime(static_cast<double>(rng() % 50));
    live.push_back(m);
  };
  for (int i = 0; i < 30; ++i) add();
  ASSERT_TRUE(ctx->Save(nullptr));

  qx::store::FetchRequest req;
  req.entity = "QXMessageItem";
  req.predicate = qx::store::Predicate::Parse("fromJID == %@", {"ann@x"}, nullptr);
  req.sort = {{"sendTime", true}};
  req.offset = 3;
  qx::store::FetchedList list(ctx, req);
  Recorder rec;
  list.SetDelegate(&rec);
  ASSERT_TRUE(list.PerformFetch(nullptr));
  // 30 matching rows less the offset of 3.
  ASSERT_EQ(27u, list.Objects().size());

  int updates = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    std::vector<Object*> old = list.Objects();
    for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k) {
      switch (rng() % 4) {
        case 0: add(); break;
        case 1:
          if (!live.empty()) {
            size_t i = rng() % live.size();
            ctx->Delete(live[i]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
          }
          break;
        case 2: if (!live.empty()) live[rng() % live.size()]->setSendTime(static_cast<double>(rng() % 50)); break;
        default: if (!live.empty()) live[rng() % live.size()]->setContent(std::to_string(rng())); break;
      }
    }
    int willBefore = rec.will;
    ASSERT_TRUE(ctx->Save(nullptr));
    RunLoop::Main().RunPending();
    std::vector<Object*> fresh;
    ASSERT_TRUE(ctx->Fetch(req, &fresh, nullptr));
    EXPECT_EQ(fresh, list.Objects());
    // Steps are cleared in WillChangeContent, so without a new batch they still belong to an
    // earlier round and must not be applied.
    if (rec.will == willBefore) {
      EXPECT_EQ(old, fresh);  // nothing reported, nothing changed
      continue;
    }
    EXPECT_EQ(rec.will, rec.did);
    EXPECT_EQ(fresh, rec.Apply(old));
    // Apply ignores updates because they keep their row, so they are counted here and checked
    // after the loop.
    for (const Recorder::Step& s : rec.steps) updates += s.c == FetchedListDelegate::Change::kUpdate;
  }
  EXPECT_GT(updates, 0);
}

}  // namespace
}  // namespace qx::chatstore::test
