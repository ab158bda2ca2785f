// The xmlsax tool run as a program: its event lines, escapes and exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
  int exit;
  std::string out;
};

// A shell runs the command, so `args` is split into words there, and stderr is dropped so that
// only the event lines are compared. The exit code stays -1 when the pipe cannot be opened or the
// tool is ended by a signal.
ToolRun RunTool(const std::string& args) {
  std::string cmd = std::string(XMLSAX_PATH) + " " + args + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ToolRun r{-1, ""};
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Answers the path of a new file that the caller must unlink, or an empty string on failure.
std::string TempFile(const std::string& content) {
  char path[] = "/tmp/qx_xmlsax_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    close(fd);
    return "";
  }
  close(fd);
  return path;
}

TEST(xmlsax, EventsAndExitCodes) {
  struct Case {
    const char* name;
    std::string xml;
    int exit;
    std::string out;
  };
  const Case kCases[] = {
      {"events", "<a x='1'>t\n<b/>\xF0\xA0\x80\x80</a>", 0,
       "StartDocument\nStartElement a\nAttribute x=1\nText t\\n\nStartElement b\n"
       "EndElement b\nText \xF0\xA0\x80\x80\nEndElement a\nEndDocument\n"},
      {"malformed", "<a><b></a>", 1, "StartDocument\nStartElement a\nStartElement b\nEndDocument\n"},
      {"empty", "", 1, "StartDocument\nEndDocument\n"},
  };
  // The malformed case expects the events before the error to be printed, then EndDocument, with
  // no EndElement for the two open elements.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = TempFile(c.xml);
    ASSERT_FALSE(path.empty());
    ToolRun r = RunTool(path);
    unlink(path.c_str());
    EXPECT_EQ(r.exit, c.exit);
    EXPECT_EQ(r.out, c.out);
  }
  // An unreadable path and a missing argument share exit code 2, apart from the 1 of bad XML.
  EXPECT_EQ(RunTool("/nonexistent/file.xml").exit, 2);
  EXPECT_EQ(RunTool("").exit, 2);
}

}  // namespace
