// Analytics client: nothing recorded before a valid start, events and timed events as lines
// of the local log, bad ids refused without touching what was recorded.
#include "platform/analytics/analytics.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "tests/support/testenv.h"

namespace qx::analytics {
namespace {

// Each test gets an empty temporary folder as data root. The client is reached through Shared(),
// so its state would pass from one test to the next without the Reset() on both sides.
class AnalyticsTest : public qx::test::LoopTest {
 protected:
  void SetUp() override {
    LoopTest::SetUp();
    UseVirtualTime();
    root_ = std::make_unique<qx::test::TempDir>();
    qx::SetDataRoot(root_->path());
    Analytics::Shared().Reset();
  }
  // Reset runs while the temporary folder still exists: root_ is destroyed with the fixture, after
  // TearDown.
  void TearDown() override {
    Analytics::Shared().Reset();
    LoopTest::TearDown();
  }
  // Reads the log back as records of fields, cutting at newlines and leaving the fields to
  // SplitRecord. A record that cannot be split fails the test but is still added, so the line
  // counts stay meaningful.
  std::vector<std::vector<std::string>> Lines() {
    std::vector<std::vector<std::string>> out;
    std::string text = qx::test::ReadFile(Analytics::Shared().LogPath());
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      std::vector<std::string> fields;
      EXPECT_TRUE(qx::SplitRecord(text.substr(start, end - start), &fields));
      out.push_back(fields);
      start = end + 1;
    }
    return out;
  }
  std::unique_ptr<qx::test::TempDir> root_;
};

// The first field of a record is skipped in the comparisons below; the kind of record follows at
// index 1 and its data from index 2.
TEST_F(AnalyticsTest, RecordsStartEventsAndTimedEvents) {
  Analytics& a = Analytics::Shared();
  EXPECT_FALSE(a.Event("Login")) << "nothing before start";
  EXPECT_FALSE(a.StartWithAppKey("", 7));
  EXPECT_FALSE(a.StartWithAppKey("key\twith tab", 7));
  // Both settings come before the start because the start record carries them, as "crash-reports"
  // and "2.1.6".
  a.SetCrashReportEnabled(true);
  a.SetAppVersion("2.1.6");
  ASSERT_TRUE(a.StartWithAppKey("b7638d11db5ce16456cdb92d", 7));
  a.CheckUpdate();
  EXPECT_TRUE(a.Event("Login"));
  EXPECT_TRUE(a.BeginEvent("play"));
  // Virtual time makes the duration exact: 12.5 seconds between begin and end are logged as
  // "12.500".
  qx::Clock::Advance(12.5);
  EXPECT_TRUE(a.EndEvent("play"));
  EXPECT_FALSE(a.EndEvent("play")) << "an End needs its own Begin";
  auto lines = Lines();
  // Start, update, "Login" and the timed "play". BeginEvent adds no line of its own, and neither
  // do the refused calls before the start or the second EndEvent.
  ASSERT_EQ(4u, lines.size());
  EXPECT_EQ((std::vector<std::string>{"start", "b7638d11db5ce16456cdb92d", "2.1.6", "7", "",
                                      "crash-reports"}),
            std::vector<std::string>(lines[0].begin() + 1, lines[0].end()));
  EXPECT_EQ("update", lines[1][1]);
  EXPECT_EQ((std::vector<std::string>{"event", "Login"}),
            std::vector<std::string>(lines[2].begin() + 1, lines[2].end()));
  EXPECT_EQ((std::vector<std::string>{"timed", "play", "12.500"}),
            std::vector<std::string>(lines[3].begin() + 1, lines[3].end()));
}

// The longest id is one byte over kMaxIdBytes, the smallest length that must fail. After six
// refused calls the log still holds just the start and "ok", which shows that a refusal neither
// writes a line nor damages earlier ones.
TEST_F(AnalyticsTest, BadIdsAreRefusedAndLoseNothing) {
  Analytics& a = Analytics::Shared();
  ASSERT_TRUE(a.StartWithAppKey("k", 7, "demo"));
  ASSERT_TRUE(a.Event("ok"));
  struct Case { const char* name; std::string id; };
  const Case kCases[] = {
      {"empty", ""},
      {"newline", "a\nb"},
      {"too long", std::string(Analytics::kMaxIdBytes + 1, 'x')},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(a.Event(c.id));
    EXPECT_FALSE(a.BeginEvent(c.id));
  }
  auto lines = Lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("ok", lines[1][2]);
}

}  // namespace
}  // namespace qx::analytics
