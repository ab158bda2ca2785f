// QXLogger and QXMutex: line format and cut, the call-site rule, file and console sinks,
// whole lines from many threads, secret masking, and the recursive lock.
#include "libs/tools/qxlogger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "libs/tools/qxstring.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "tests/support/testenv.h"

namespace {

// Computed on each call rather than stored, so it follows whatever DataRoot() returns at that
// moment.
std::string LogPath() { return qx::DataRoot() + "/a.txt"; }

// GetLogger() hands out a logger that outlives each test, so SetUp and TearDown put back the sink,
// level, mask and clock that a test may have changed. A test that alters any other logger state
// must restore it too.
class QXLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    logger_ = QXLogger::GetLogger();
    // Closing first makes the next Log call open the file anew, so a test reads its own lines and
    // not those of the test before.
    logger_->CloseFile();
    logger_->SetType(LOG_TYPE_FILE);
    logger_->SetLevel(LOG_LVL_E);
    // All sixteen bits set lets each module through; tests clear single bits from here.
    logger_->SetModuleMask(0xFFFF);
  }
  void TearDown() override {
    logger_->CloseFile();
    // The descriptor a test installed belongs to that test, so the logger goes back to standard
    // error instead of keeping a number that may be closed or reused.
    logger_->SetConsoleFd(2);
    qx::Clock::SetVirtual(false);
  }
  // Routes console lines into a file of the test's own; answers what was written so far.
  void CaptureConsole() {
    console_path_ = dir_ / "console.txt";
    console_fd_ = open(console_path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // A failed open leaves the helper here, before the logger is switched, so it is not handed a
    // negative descriptor.
    ASSERT_GE(console_fd_, 0);
    logger_->SetType(LOG_TYPE_CONSOLE);
    logger_->SetConsoleFd(console_fd_);
  }
  // Reads through the path and not console_fd_, so the offset at which the logger writes next is
  // not moved.
  std::string Console() { return qx::test::ReadFile(console_path_); }

  QXLogger* logger_ = nullptr;
  qx::test::TempDir dir_;
  std::string console_path_;
  int console_fd_ = -1;
};

TEST_F(QXLoggerTest, LineMatchesTheFormatAndErrorsReachTheFileAtOnce) {
  // On a running clock, the second read below and the second stamped into the line could differ;
  // virtual time holds them equal.
  qx::Clock::SetVirtual(true);
  qx::Clock::Advance(3600);
  long long now = qx::Clock::WallSeconds();
  logger_->Log(LOG_LVL_E, 42, "libs/x/thing.cpp", "reply %d of %s", 7, "你好");
  // Not closed: an error line is flushed so a crash cannot lose it.
  std::string line = qx::test::ReadFile(LogPath());
  // Level E gives "LE", the line argument 42 gives "FL:42", and the formatted message starts after
  // ":::".
  EXPECT_EQ(line, "LE:TM:" + std::to_string(now) + " FN:libs/x/thing.cpp FL:42 :::reply 7 of 你好\n");
  struct stat st;
  ASSERT_EQ(stat(LogPath().c_str(), &st), 0);
  // st_mode also carries the file type, so it is masked down to the permission bits; only the
  // owner may read and write the log.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(QXLoggerTest, LongMessagesAreCutAtTheStatedLength) {
  struct Case { const char* name; std::string message; };
  // Each message is well over the limit: 2000 bytes, 700 * 3 = 2100 bytes, and 1 + 600 * 4 = 2401
  // bytes. The leading "a" shifts the emoji by one byte against the cut.
  const Case kCases[] = {
      {"ascii 2000", std::string(2000, 'x')},
      {"CJK never split", [] { std::string s; for (int i = 0; i < 700; ++i) s += "好"; return s; }()},
      {"emoji never split", [] { std::string s = "a"; for (int i = 0; i < 600; ++i) s += "😀"; return s; }()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reopening replaces the file, so the read below returns this case's line alone.
    logger_->CloseFile();
    logger_->Log(LOG_LVL_C, 1, "f.cpp", "%s", c.message.c_str());
    std::string line = qx::test::ReadFile(LogPath());
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\n');
    // The limit covers the whole line, prefix and newline included. Together with the next check
    // it allows 1019 to 1022 bytes: a four-byte emoji that does not fit leaves at most three bytes
    // unused.
    EXPECT_LE(line.size(), 1022u);
    EXPECT_GT(line.size(), 1022u - 4);  // cut only back to a character boundary
    EXPECT_EQ(line.compare(0, 3, "LC:"), 0);
    EXPECT_TRUE(IsValidUtf8(line.data(), line.size()));
    // One-byte characters can be cut anywhere, so here the line must fill the limit exactly.
    if (c.message[0] == 'x') {
      EXPECT_EQ(line.size(), 1022u);
    }
  }
}

TEST_F(QXLoggerTest, CallSitesFollowLevelAndModuleMask) {
  CaptureConsole();
  // The environment is process-wide and TearDown does not reset it, so each console test sets this
  // variable for itself.
  setenv("XcodeColors", "NO", 1);
  struct Case { const char* name; _LOG_LVL set; unsigned short mask; _LOG_LVL call; unsigned module; bool written; };
  // 0xFFFF & ~8 is 0xFFF7: clearing that one bit silences the network module and leaves the
  // business module alone, at the same level.
  const Case kCases[] = {
      {"default level hides info", LOG_LVL_E, 0xFFFF, LOG_LVL_I, LOG_MODULE_BUSINESS, false},
      {"default level lets errors", LOG_LVL_E, 0xFFFF, LOG_LVL_E, LOG_MODULE_BUSINESS, true},
      {"debug level lets info", LOG_LVL_D, 0xFFFF, LOG_LVL_I, LOG_MODULE_BUSINESS, true},
      {"trace above debug hidden", LOG_LVL_D, 0xFFFF, LOG_LVL_T, LOG_MODULE_BUSINESS, false},
      {"network cleared", LOG_LVL_D, 0xFFFF & ~8, LOG_LVL_I, LOG_MODULE_NETWORK, false},
      {"business kept", LOG_LVL_D, 0xFFFF & ~8, LOG_LVL_I, LOG_MODULE_BUSINESS, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ftruncate(console_fd_, 0), 0);
    // The descriptor was opened without O_APPEND, so without this seek the next write would land
    // at the old offset, behind a gap of zero bytes.
    ASSERT_EQ(lseek(console_fd_, 0, SEEK_SET), 0);
    logger_->SetLevel(c.set);
    logger_->SetModuleMask(c.mask);
    int evaluated = 0;
    // The increment is a side effect that shows whether the macro evaluated its arguments: a
    // written line reads "probe 1", a hidden one leaves the counter at 0.
    QXLOG(c.module, c.call, "probe %d", ++evaluated);
    EXPECT_EQ(evaluated, c.written ? 1 : 0);  // arguments are not formatted when hidden
    EXPECT_EQ(Console().find("probe 1") != std::string::npos, c.written);
  }
  close(console_fd_);
}

TEST_F(QXLoggerTest, ConsoleColoursFollowTheEnvironment) {
  // The console is a terminal here: the far end of a pseudo-terminal, raw so bytes pass as is.
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // Both grantpt and unlockpt have to succeed before the far end can be opened by name.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  termios raw;
  ASSERT_EQ(tcgetattr(terminal, &raw), 0);
  // A terminal in its usual mode would send "\n" as "\r\n", and the searches below for a newline
  // followed directly by an escape would fail.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
  logger_->SetType(LOG_TYPE_CONSOLE);
  logger_->SetConsoleFd(terminal);
  setenv("XcodeColors", "YES", 1);
  logger_->Log(LOG_LVL_E, 1, "f", "red");
  // SetUp left the level at LOG_LVL_E, yet this line is expected in the output: Log itself does
  // not apply the level, the QXLOG call site does.
  logger_->Log(LOG_LVL_D, 2, "f", "blue");
  // A level value of 6 must produce no line at all, which the search for "none" checks.
  logger_->Log(static_cast<_LOG_LVL>(6), 3, "f", "none");
  setenv("XcodeColors", "NO", 1);
  logger_->Log(LOG_LVL_E, 4, "f", "plain");
  std::string out;
  char buf[4096];
  // The terminal side is still open, so no end of input arrives; 200 ms of silence ends the loop
  // instead. Output may come in several pieces and is gathered in out.
  for (pollfd p{master, POLLIN, 0}; poll(&p, 1, 200) > 0;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(terminal);
  close(master);
  EXPECT_NE(out.find("\033[fg255,51,0;LE:"), std::string::npos) << out;
  // The closing escape follows the newline, so the colour codes enclose the whole line.
  EXPECT_NE(out.find(":::red\n\033[;"), std::string::npos);
  EXPECT_NE(out.find("\033[fg25,25,255;LD:"), std::string::npos);
  EXPECT_EQ(out.find("none"), std::string::npos);
  size_t plain = out.find("LE:TM:");
  // The first match is the coloured red line; searching from one past it finds the plain line. The
  // blue line starts with "LD:" and cannot match.
  plain = out.find("LE:TM:", plain + 1);
  ASSERT_NE(plain, std::string::npos);
  EXPECT_EQ(out.find('\033', plain), std::string::npos);  // the plain line has no escapes
  // ":plain\n" is seven bytes, so nothing, not even a closing escape, may follow the last line.
  EXPECT_EQ(out.substr(out.size() - 7), ":plain\n");
}

// A console sent to a file (scripts/run's log of the application) holds plain lines.
TEST_F(QXLoggerTest, AConsoleThatIsAFileGetsNoColourCodes) {
  CaptureConsole();
  // Colours are asked for here, so their absence below comes from the descriptor not being a
  // terminal.
  setenv("XcodeColors", "YES", 1);
  logger_->Log(LOG_LVL_E, 1, "f", "red");
  logger_->Log(LOG_LVL_D, 2, "f", "blue");
  logger_->Log(static_cast<_LOG_LVL>(6), 3, "f", "none");
  std::string out = Console();
  EXPECT_EQ(out.find('\033'), std::string::npos) << out;
  // "LD:" directly after the newline shows that neither a closing nor an opening escape stands
  // between the two lines.
  EXPECT_NE(out.find(":::red\nLD:"), std::string::npos) << out;
  EXPECT_EQ(out.find("none"), std::string::npos);
  close(console_fd_);
}

TEST_F(QXLoggerTest, FileFromAnEarlierRunIsReplaced) {
  // SetUp has closed the log, so this text is in place before the logger opens the file for its
  // next line.
  ASSERT_TRUE(qx::test::WriteFile(LogPath(), "stale line of the last run\n"));
  logger_->Log(LOG_LVL_E, 9, "f", "fresh");
  logger_->CloseFile();
  std::string text = qx::test::ReadFile(LogPath());
  EXPECT_EQ(text.find("stale"), std::string::npos);
  EXPECT_NE(text.find(":::fresh\n"), std::string::npos);
}

TEST_F(QXLoggerTest, LinesFromEightThreadsNeverInterleave) {
  // The lines below are debug lines sent through QXLOG, which the level from SetUp would hide.
  logger_->SetLevel(LOG_LVL_T);
  const int kThreads = 8, kLines = 300;
  std::string pad(200, 'p');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while threads run; the rest is shared by
    // reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) QXLOG(LOG_MODULE_NETWORK, LOG_LVL_D, "t%d i%d %s end", t, i, pad.c_str());
    });
  }
  for (std::thread& th : threads) th.join();
  // The immediate flush is checked for error lines only; these are debug lines, so the file is
  // closed before it is read.
  logger_->CloseFile();
  std::istringstream in(qx::test::ReadFile(LogPath()));
  const std::string tail = " " + pad + " end";
  std::vector<int> next(kThreads, 0);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    // LD:TM:<n> FN:<this file> FL:<n> :::t<t> i<i> <pad> end
    int t = -1, i = -1, consumed = 0;
    size_t body = line.find(":::");
    ASSERT_EQ(line.compare(0, 6, "LD:TM:"), 0) << line;
    ASSERT_NE(line.find("qxlogger_test.cpp FL:"), std::string::npos) << line;
    ASSERT_NE(body, std::string::npos) << line;
    // %n stores how many characters were read and does not count towards the result, hence 2. For
    // ":::t3 i17" consumed is 9, and the rest of the line starts there.
    ASSERT_EQ(sscanf(line.c_str() + body, ":::t%d i%d%n", &t, &i, &consumed), 2) << line;
    // Comparing the whole remainder catches bytes of another thread inside the padding as well as
    // after it.
    ASSERT_EQ(line.substr(body + static_cast<size_t>(consumed)), tail) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++);  // each thread's lines in its own order
    ++count;
  }
  // Lost lines would pass the checks above if they were a thread's last ones; the total of 8 * 300
  // = 2400 exposes them.
  EXPECT_EQ(count, kThreads * kLines);
}

// Names match whole and in any letter case: "sid" is masked, "usid" and "sidx" are not. Longer
// names ending in "pwd", "password" or "pass" are masked as well, such as "newpwd" and "userPass",
// but "oldpwd2" is not.
TEST(QXLoggerMaskTest, MasksSecretValuesInEveryForm) {
  struct Case { const char* name; const char* in; const char* expect; };
  // The form decides where a value ends: "&" or whitespace for a bare one, the matching unescaped
  // quote for a quoted one, "<" for an element. With no such end, the mask runs to the end of the
  // text. Three asterisks replace the value whatever its length, even an empty one after "=".
  const Case kCases[] = {
      {"query", "http://h/s?sid=ABC&no=100&pwd=p%40ss&name=u",
       "http://h/s?sid=***&no=100&pwd=***&name=u"},
      {"query at end", "a=1&cer=XYZ", "a=1&cer=***"},
      {"all names", "pwd=1&sid=2&cer=3&sms=4&xmpppwd=5&pass=6",
       "pwd=***&sid=***&cer=***&sms=***&xmpppwd=***&pass=***"},
      {"case-insensitive name", "?PWD=Secret", "?PWD=***"},
      {"empty value", "pwd=&a=1", "pwd=***&a=1"},
      {"longer names stay", "usid=1&sidx=2&mysms=4&pass_=5&passage=6",
       "usid=1&sidx=2&mysms=4&pass_=5&passage=6"},
      {"password names", "oldpwd=a&newpwd=b&password=c&userPass=d",
       "oldpwd=***&newpwd=***&password=***&userPass=***"},
      {"password element", "<newpwd>n</newpwd><oldpwd2>x</oldpwd2>",
       "<newpwd>***</newpwd><oldpwd2>x</oldpwd2>"},
      {"double-quoted attribute", "<r errno=\"0\" sid=\"S 1&2\" no=\"100\"/>",
       "<r errno=\"0\" sid=\"***\" no=\"100\"/>"},
      {"single-quoted attribute", "<u pwd='a\"b' n='x'>", "<u pwd='***' n='x'>"},
      {"spaced attribute", "<u pwd = \"abc\">", "<u pwd = \"***\">"},
      {"element", "<r><sid>S-9</sid><name>u</name></r>", "<r><sid>***</sid><name>u</name></r>"},
      {"element with attribute", "<pass kind=\"1\">x y</pass>", "<pass kind=\"1\">***</pass>"},
      {"platform token and digest", "?api=singlelogin&uid=u&pwd=&enc=A1B2&x=1",
       "?api=singlelogin&uid=u&pwd=***&enc=***&x=1"},
      {"token element", "<r><token>T-1</token></r>", "<r><token>***</token></r>"},
      {"longer token names stay", "tokens=1&encoding=2", "tokens=1&encoding=2"},
      {"element closing case", "<Pwd>x</PWD>", "<Pwd>***</PWD>"},
      {"empty element", "<pwd/><a>1</a>", "<pwd/><a>1</a>"},
      {"unterminated element", "<xmpppwd>leak", "<xmpppwd>***"},
      {"unterminated quote", "pwd=\"leak", "pwd=\"***"},
      {"json", "{\"sid\":\"abc\",\"n\":1,\"pwd\": \"x\\\"y\"}", "{\"sid\":\"***\",\"n\":1,\"pwd\": \"***\"}"},
      {"value to whitespace", "login pwd=abc then", "login pwd=*** then"},
      {"plain words", "the sid is passed", "the sid is passed"},
      {"utf-8 value", "sms=验证码&x=你好", "sms=***&x=你好"},
      {"empty", "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QXLogger::MaskSecrets(c.in), c.expect);
  }
  EXPECT_EQ(QXLogger::MaskSecrets(nullptr), "");
}

TEST(QXMutexTest, IsRecursiveAndExcludesOtherThreads) {
  QXMutex m;
  m.Lock();
  m.Lock();  // the holder takes it again without blocking
  std::atomic<bool> entered{false};
  std::thread other([&] {
    m.Lock();
    entered = true;
    m.UnLock();
  });
  // The pause gives the other thread time to reach Lock. If it is slow to start, the check still
  // passes, so timing cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  m.UnLock();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());  // one Lock still held
  // This second UnLock must come before the join, which would otherwise wait forever for a thread
  // blocked in Lock.
  m.UnLock();
  other.join();
  EXPECT_TRUE(entered.load());
  {
    // The guards nest on one thread, which works only because the mutex is recursive.
    QXAutoLock hold(m);
    QXAutoLock again(m);
  }
}

}  // namespace
