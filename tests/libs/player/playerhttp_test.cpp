// The player over the loopback test server: the copies OpenUrl prefers, lost connections,
// TLS, and what reaches the log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "libs/network/qxdownloader.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxfile.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxpath.h"
#include "platform/foundation/runloop.h"
#include "tests/libs/player/playertest.h"
#include "tools/testserver/testserver.h"

namespace qx::test {
namespace {

std::string g_stored;  // what the download manager answers for any courseware
std::string StoredLookup(const char*) { return g_stored; }

class PlayerHttpTest : public PlayerTest {
 protected:
  void SetUp() override {
    PlayerTest::SetUp();
    server_.SetFilesDir(PlayerMediaDir());
  }
  void TearDown() override {
    server_.Stop();
    PlayerTest::TearDown();
  }
  std::string Download() const { return QXPath(QXPath::PATH_DOWNLOAD).String().Utf8(); }
  TestServer server_;
};

TEST_F(PlayerHttpTest, LocalCopiesAreFirst) {
  ASSERT_TRUE(server_.Start());
  struct Case {
    const char* name;
    bool stored_inside, stored_outside, cached;
    size_t requests;
  };
  const Case kCases[] = {
      {"downloaded copy", true, false, false, 0},
      {"cached copy of the address", false, false, true, 0},
      {"stored path outside the download folder", false, true, false, 1},
      {"no copy", false, false, false, 1},
  };
  QXPlayerUtility::SetLocalFileLookup(StoredLookup);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    obs_.Clear();
    server_.ClearRequests();
    std::string url = server_.FileUrl("clip.mp4") + "?sid=S1";
    std::string cached = QXDownloader::Url2DownFileName(QXString(url.c_str())).Utf8();
    g_stored.clear();
    unlink(cached.c_str());
    if (c.stored_inside) {
      g_stored = Download() + "ware.mp4";
      ASSERT_TRUE(WriteFile(g_stored, ReadFile(Media("clip.mp4"))));
    }
    if (c.stored_outside) g_stored = Media("clip.mp4");
    if (c.cached) {
      ASSERT_TRUE(WriteFile(cached, ReadFile(Media("clip.mp4"))));
    }
    // Another session id names the same cached copy.
    std::string other = server_.FileUrl("clip.mp4") + "?sid=S2";
    ASSERT_TRUE(OpenAndPlay(other, "w1"));
    EXPECT_EQ(c.requests > 0, server_.RequestCount() > 0);
    EXPECT_TRUE(obs_.errors.empty());
  }
}

TEST_F(PlayerHttpTest, LostConnectionIsRetried) {
  ASSERT_TRUE(server_.Start());
  // Announces the whole file, sends part of it and closes.
  server_.FailPath("/files/clip.mp4", Fault::CutAfter(90000), 1);
  ASSERT_TRUE(OpenAndPlay(server_.FileUrl("clip.mp4")));
  ASSERT_TRUE(WaitState(kStateEnded, 60));
  EXPECT_TRUE(obs_.errors.empty());
  bool resumed = false;
  for (const RecordedRequest& r : server_.Requests()) resumed = resumed || r.HasHeader("Range");
  EXPECT_TRUE(resumed);
  EXPECT_GE(obs_.Frames().size(), PicturesShownAtLeast(61));
}

TEST_F(PlayerHttpTest, RetriesGiveUpWithOneError) {
  ASSERT_TRUE(server_.Start());
  server_.FailPath("/files/clip.mp4", Fault::CutAfter(90000), 1);
  server_.FailPath("/files/clip.mp4", Fault::Drop(), TestServer::kForever);
  ASSERT_TRUE(OpenAndPlay(server_.FileUrl("clip.mp4")));
  ASSERT_TRUE(RunLoop::Main().RunUntil([&] { return !obs_.errors.empty(); }, 60));
  RunLoop::Main().RunFor(0.5);
  EXPECT_EQ(std::vector<int>{kPlayerErrorConnection}, obs_.errors);
}

TEST_F(PlayerHttpTest, HttpsIsVerified) {
  ASSERT_TRUE(server_.StartTls());
  std::string url = server_.FileUrl("tone.aac");
  // Without the test CA the peer is unknown: the open fails.
  player_->OpenUrl(url.c_str(), 12, "");
  ASSERT_TRUE(WaitState(kStateClosed, 60));
  EXPECT_EQ(std::vector<int>{kPlayerErrorOpen}, obs_.errors);
  obs_.Clear();
  QXNetConnMgr::Instance()->SetCaFile(server_.CaFile());
  EXPECT_TRUE(OpenAndPlay(url));
  EXPECT_TRUE(obs_.errors.empty());
}

TEST_F(PlayerHttpTest, FailedSeekReturnsToPlaying) {
  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(OpenAndPlay(server_.FileUrl("long.aac")));
  // The transfer under way goes on, but it cannot be reopened at another offset.
  server_.FailPath("/files/long.aac", Fault::Drop(), TestServer::kForever);
  for (int round = 0; round < 2; round++) {  // a failed seek leaves later seeks possible
    SCOPED_TRACE(round);
    size_t before = obs_.states.size();
    player_->SetPosition(3000);
    ASSERT_TRUE(WaitStateAfter(before + 1, {kStatePlaying, kStatePaused}));
    EXPECT_EQ(std::make_pair(int(kStateSeeking), int(kStatePlaying)), obs_.states[before]);
  }
}

TEST_F(PlayerHttpTest, LongAddressReachesTheServerWhole) {
  ASSERT_TRUE(server_.Start());
  std::string pad(3000, 'q');
  ASSERT_TRUE(OpenAndPlay(server_.FileUrl("tone.aac") + "?pad=" + pad + "&end=1"));
  RecordedRequest first = server_.Requests().front();
  EXPECT_EQ(pad, first.Param("pad"));
  EXPECT_EQ("1", first.Param("end"));
}

// At the debug level the library describes its requests, headers and all: the session id
// stays out, and every line is the logger's own (a request's header lines included).
TEST_F(PlayerHttpTest, LogHoldsLoggerLinesOnlyAndNoSessionId) {
  ASSERT_TRUE(server_.Start());
  TempDir dir;
  std::string log = dir / "log.txt";
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  QXLogger* logger = QXLogger::GetLogger();
  _LOG_TYPE type = logger->GetType();
  _LOG_LVL level = logger->GetLevel();
  int console = logger->ConsoleFd();
  logger->SetType(LOG_TYPE_CONSOLE);
  logger->SetLevel(LOG_LVL_D);
  logger->SetConsoleFd(fd);
  PlayerLoopQuit();
  ASSERT_TRUE(PlayerLoopStart());  // the library's level follows the logger's at start
  ASSERT_TRUE(OpenAndPlay(server_.FileUrl("tone.aac") + "?sid=SECRETSID42&x=1"));
  PlayerLoopQuit();
  logger->SetConsoleFd(console);
  logger->SetType(type);
  logger->SetLevel(level);
  close(fd);
  std::string text = ReadFile(log);
  EXPECT_NE(std::string::npos, text.find("tone.aac")) << "the address is logged";
  EXPECT_EQ(std::string::npos, text.find("SECRETSID42"));
  EXPECT_TRUE(server_.LastRequest().Param("sid") == "SECRETSID42") << "the server still gets it";
  std::istringstream lines(text);
  int raw = 0;
  for (std::string l; std::getline(lines, l);) {
    bool ours = l.size() > 3 && l[0] == 'L' && std::strchr("CEWIDT", l[1]) && l[2] == ':';
    if (!ours && raw++ < 5) ADD_FAILURE() << "a line without the logger's prefix: " << l;
  }
  EXPECT_EQ(0, raw);
}

}  // namespace
}  // namespace qx::test
