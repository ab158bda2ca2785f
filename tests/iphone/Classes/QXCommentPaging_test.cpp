// Paging of the comment lists: each id shows once, and a later page that brings no new id
// (or fails) ends the paging until the next first page.
#include "iphone/Classes/QXCommentPaging.h"

#include <gtest/gtest.h>

namespace {

using Ids = std::vector<std::string>;

TEST(CommentPagingTest, LaterPagesGoOnOnlyWhileTheyBringNewIds) {
  // One question and its answer. rows are indexes into held, in the order shown, so a repeated id
  // is left out by skipping its index.
  struct Step {
    enum Ask { kFirst, kMore } ask;
    Ids held;  // what the handler holds after the answer
    bool ok;
    std::vector<int> rows;
    bool stalled;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // With "a", "b", "b", "c" held, index 2 repeats "b" and is skipped, leaving 0, 1 and 3; "c" is
  // new, so paging goes on. Empty ids cannot be told apart, so they count as new and not as
  // repeats. A failed first page keeps the old rows although held is empty.
  const Case kCases[] = {
      {"new ids go on", {{Step::kFirst, {"a", "b"}, true, {0, 1}, false},
                         {Step::kMore, {"a", "b", "c"}, true, {0, 1, 2}, false}}},
      {"an echoed page 1 ends", {{Step::kFirst, {"a", "b"}, true, {0, 1}, false},
                                 {Step::kMore, {"a", "b"}, true, {0, 1}, true}}},
      {"repeats appended show once", {{Step::kFirst, {"a", "b"}, true, {0, 1}, false},
                                      {Step::kMore, {"a", "b", "a", "b"}, true, {0, 1}, true}}},
      {"one new among repeats goes on", {{Step::kFirst, {"a", "b"}, true, {0, 1}, false},
                                         {Step::kMore, {"a", "b", "b", "c"}, true, {0, 1, 3}, false}}},
      {"ids left empty are all shown", {{Step::kFirst, {"", ""}, true, {0, 1}, false},
                                        {Step::kMore, {"", "", ""}, true, {0, 1, 2}, false}}},
      {"a failed later page ends", {{Step::kFirst, {"a"}, true, {0}, false},
                                    {Step::kMore, {"a"}, false, {0}, true}}},
      {"a first page starts again", {{Step::kFirst, {"a"}, true, {0}, false},
                                     {Step::kMore, {"a"}, true, {0}, true},
                                     {Step::kFirst, {"a"}, true, {0}, false}}},
      {"a failed first page keeps the rows", {{Step::kFirst, {"a", "b"}, true, {0, 1}, false},
                                              {Step::kFirst, {}, false, {0, 1}, false}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A fresh object for each case, since rows and the stalled state carry over from step to step.
    QXCommentPaging p;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      if (s.ask == Step::kFirst) p.FirstPageAsked();
      else p.MoreAsked();
      // Any answer, good or failed, clears the pending request, so moreAsked is false after every
      // step.
      p.Answered(s.held, s.ok);
      EXPECT_EQ(p.rows(), s.rows);
      EXPECT_EQ(p.stalled(), s.stalled);
      EXPECT_FALSE(p.moreAsked());
    }
  }
  // Before the first answer there are no rows, and At gives -1 instead of an index for 0 as well
  // as for a negative row.
  QXCommentPaging p;
  EXPECT_EQ(p.At(0), -1);
  EXPECT_EQ(p.At(-1), -1);
}

}  // namespace
