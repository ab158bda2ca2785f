// Device token: command 8 carries the token to the learning server; the log carries only the
// result code.
#include "iphone/Classes/QXPushMsg.h"

#include <cstdio>

#include "libs/tools/qxlogger.h"
#include "tests/iphone/Classes/QuorbelShellTest.h"

namespace {

using shell_test::ShellTest;

// Sends a device token through QXPushMsg to the test server, once accepted and once refused, then
// checks both the recorded request and a temporary file that took the log. The logger is a shared
// object, so each case borrows it and puts its settings back.
class PushMsgTest : public ShellTest {};

TEST_F(PushMsgTest, SendsTheTokenAndLogsOnlyTheResult) {
  struct Case { const char* name; const char* reply; const char* logged; };
  const Case kCases[] = {
      {"accepted", "", "QXSendDeviceTokKen OnRequestFinish=0"},
      {"refused", "<root no='8' errno='-1'/>", "QXSendDeviceTokKen OnRequestFinish=-1"},
  };
  Launch();
  QXSettings::GetInstance()->SetServerUrl(server_.Url("/mlearn/api").c_str());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    server_.ClearReplies();
    // An empty reply leaves the server on its default answer, which has to come out as result 0.
    if (*c.reply) server_.SetReply("8", c.reply);
    server_.ClearRequests();
    qx::test::TempDir logs;
    std::string path = logs.path() + "/log.txt";
    FILE* f = std::fopen(path.c_str(), "w+");
    ASSERT_NE(nullptr, f);
    QXLogger* logger = QXLogger::GetLogger();
    const _LOG_LVL level = logger->GetLevel();
    const _LOG_TYPE type = logger->GetType();
    const int fd = logger->ConsoleFd();
    logger->SetType(LOG_TYPE_CONSOLE);
    logger->SetLevel(LOG_LVL_T);
    logger->SetConsoleFd(fileno(f));
    {
      // The message object lives in this inner block, so it is gone before the log is redirected
      // back and the file closed.
      QXPushMsg msg;
      msg.inits();
      msg.SendDeviceTokey("TOKEN+ab/cd");
      qx::ui::UITestDriver::waitUntil([this] { for (const auto& r : server_.Requests()) if (r.Command() == "8") return true; return false; }, 5);
      // The recorded request shows only that the token was sent; the extra second lets the reply
      // be handled and its result logged.
      qx::ui::UITestDriver::advance(1);
    }
    logger->SetConsoleFd(fd);
    logger->SetLevel(level);
    logger->SetType(type);
    std::fclose(f);
    std::vector<qx::test::RecordedRequest> sent;
    for (const auto& r : server_.Requests())
      if (r.Command() == "8") sent.push_back(r);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("TOKEN+ab/cd", sent[0].Param("devicetoken"));
    std::string text = qx::test::ReadFile(path);
    EXPECT_NE(std::string::npos, text.find(c.logged)) << text;
    // Searching for the plain prefix finds the token even if its "+" and "/" were logged in
    // escaped form.
    EXPECT_EQ(std::string::npos, text.find("TOKEN")) << text;
  }
}

}  // namespace
