// testserver: the loopback protocol server as a program, for the demo run and for tests that
// want it as a child process. The first line on stdout is "<port> <base URL>[ <CA file>]".
#include "tools/testserver/testserver.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the options into locals, then brings the server up in a fixed order: block the stop
// signals, construct, configure, start, print the address line, wait, stop. Usage goes to standard
// error, which leaves standard output to that line. The exit status is 0 after a signal or a help
// request, 1 when setup fails and 2 for a bad command line.
void Usage() {
  std::fprintf(stderr,
               "usage: testserver [--fixtures DIR] [--files DIR] [--port N] [--tls] [--sso-secret S]\n"
               "                  [--answer-log FILE]\n"
               "  Serves command replies from DIR/<no>.xml and files under /files/ on 127.0.0.1.\n"
               "  --sso-secret checks the e-book platform's sign-on digest against S.\n"
               "  --answer-log appends \"<status> <method> <target>\" for every answer to FILE.\n"
               "  Runs until SIGINT or SIGTERM.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string fixtures = qx::test::TestServer::DefaultFixturesDir();
  std::string files;
  std::string ssoSecret;
  std::string answerLog;
  int port = 0;
  bool tls = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option in last place has no value and falls through to the usage text; otherwise the next
    // word is taken as it is, so --files --tls names a folder called --tls.
    bool has_value = i + 1 < argc;
    if (a == "--fixtures" && has_value) {
      fixtures = argv[++i];
    } else if (a == "--files" && has_value) {
      files = argv[++i];
    } else if (a == "--port" && has_value) {
      char* end = nullptr;
      long v = std::strtol(argv[++i], &end, 10);
      // In 80x strtol stops at the x, so end isn't at the terminator; a number too large for long
      // is clamped and fails the range test.
      if (*end != '\0' || v < 0 || v > 65535) {
        std::fprintf(stderr, "testserver: bad port %s\n", argv[i]);
        return 2;
      }
      port = static_cast<int>(v);
    } else if (a == "--sso-secret" && has_value) {
      ssoSecret = argv[++i];
    } else if (a == "--answer-log" && has_value) {
      answerLog = argv[++i];
    } else if (a == "--tls") {
      tls = true;
    } else {
      Usage();
      return a == "--help" || a == "-h" ? 0 : 2;
    }
  }

  // Block the stop signals before any thread starts so only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  qx::test::TestServer server(fixtures);
  if (!files.empty()) server.SetFilesDir(files);
  if (!ssoSecret.empty()) server.SetSsoSecret(ssoSecret);
  if (!answerLog.empty() && !server.SetAnswerLog(answerLog)) {
    std::fprintf(stderr, "testserver: cannot write %s\n", answerLog.c_str());
    return 1;
  }
  if (!(tls ? server.StartTls(port) : server.Start(port))) {
    std::fprintf(stderr, "testserver: %s\n", server.LastError().c_str());
    return 1;
  }
  std::printf("%d %s%s%s\n", server.Port(), server.BaseUrl().c_str(), tls ? " " : "",
              tls ? server.CaFile().c_str() : "");
  // Output to a pipe is fully buffered, so without the flush a waiting parent would see nothing
  // while this process sits in sigwait.
  std::fflush(stdout);

  int sig = 0;
  // A stop signal sent during startup stays pending while blocked, so this then returns at once.
  sigwait(&stop_signals, &sig);
  server.Stop();
  return 0;
}
