// The application in its desktop window on a virtual X display (Xvfb), driven from outside
// the way a person drives it: xdotool moves the mouse, clicks and types through the intro (its
// page indicator shown) and the log-in to the main frame, pulls its list to refresh, opens its
// drawer menu; the window's pixels (captured with xwd) must be the renderer's picture of the
// same state; it writes to the demo colleague, whose chat keeps its layout; it downloads a
// Chinese and a Japanese book in the library and reads each from the local bookshelf (the
// first page, and the ones a click on its right edge and the page keys turn to, show text; a
// long press brings the edit menu, whose search item opens the in-book search); an idle window
// must not use the CPU; closing it must leave the defaults and settings written and a log of
// plain text. Then a second start at scale 1 must show the log-in screen's pictures as the
// first did at scale 2. Another window, on a 1280x1024 display, plays the demo course's video
// in the turned window and leaves it by the player's arrow and by Escape, the window alive.
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/image.h"
#include "platform/ui/renderer.h"
#include "platform/ui/ui.h"
#include "platform/ui/window/desktopscreen.h"
#include "tests/platform/ui/window/xclose.h"
#include "tests/support/testenv.h"
#include "tools/testserver/testserver.h"

extern char** environ;

namespace qx::ui::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string BinaryDir() {
  const char* b = std::getenv("QX_BINARY_DIR");
  return b ? b : QX_BINARY_DIR;
}

// A child process with its output in a file; killed and reaped on destruction.
class Child {
 public:
  ~Child() { Stop(); }
  // Standard output and error into `outFile`, or error alone into `errFile` when one is named.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const std::string& outFile, int keepFd = -1, const std::string& errFile = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    for (const std::string& x : extraEnv) env.push_back(x);
    std::vector<char*> a, en;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const std::string& s : env) en.push_back(const_cast<char*>(s.c_str()));
    en.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errFile.empty()) posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)keepFd;  // inherited: the caller's pipe is not close-on-exec
    int rc = posix_spawnp(&pid_, a[0], &fa, nullptr, a.data(), en.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) pid_ = -1;
    return pid_ > 0;
  }
  /// Waits for the exit; the status (as from waitpid) or -1 on time-out.
  int Wait(double seconds) {
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (pid_ > 0) {
      int status = 0;
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      if (Clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// User plus system CPU seconds a process has used, from /proc/<pid>/stat.
double CpuSeconds(pid_t pid) {
  std::string stat = qx::test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream in(stat.substr(paren + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {  // fields 14 and 15 are utime and stime
    if (i == 14) utime = std::atoll(field.c_str());
    if (i == 15) stime = std::atoll(field.c_str());
  }
  return static_cast<double>(utime + stime) / sysconf(_SC_CLK_TCK);
}

// One shown view of a screenshot's tree: "  Class (x,y,w,h) "text"". Texts are matched by
// their start, leading spaces aside.
struct Node {
  std::string cls, text;
  double x = 0, y = 0, w = 0, h = 0;
  double cx() const { return x + w / 2; }
  double cy() const { return y + h / 2; }
};

std::vector<Node> ParseTree(const std::string& dump) {
  std::vector<Node> out;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    Node n;
    size_t start = line.find_first_not_of(' ');
    size_t open = line.find(" (", start);
    if (start == std::string::npos || open == std::string::npos) continue;
    n.cls = line.substr(start, open - start);
    if (std::sscanf(line.c_str() + open, " (%lf,%lf,%lf,%lf)", &n.x, &n.y, &n.w, &n.h) != 4) continue;
    size_t q = line.find(" \"", open);
    if (q != std::string::npos && line.size() > q + 2) n.text = line.substr(q + 2, line.size() - q - 3);
    out.push_back(n);
  }
  return out;
}

const Node* FindNode(const std::vector<Node>& tree, const std::string& cls, const std::string& text = "",
                     int nth = 0) {
  for (const Node& n : tree)
    if (n.cls == cls && (text.empty() || (!n.text.empty() && n.text.find_first_not_of(' ') == n.text.find(text))) &&
        nth-- == 0)
      return &n;
  return nullptr;
}

// An X window dump (xwd, ZPixmap at 24 or 32 bits per pixel) as an opaque image.
ImagePtr ReadXwd(const std::string& bytes, double scale, std::string* error) {
  auto u32 = [&](size_t off) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + off;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  };
  if (bytes.size() < 100) return *error = "short xwd header", nullptr;
  uint32_t headerSize = u32(0), format = u32(8), width = u32(16), height = u32(20);
  uint32_t byteOrder = u32(28), bpp = u32(44), bytesPerLine = u32(48);
  uint32_t redMask = u32(56), greenMask = u32(60), blueMask = u32(64), ncolors = u32(76);
  if (format != 2 || (bpp != 32 && bpp != 24) || width == 0 || height == 0 || width > 8192 ||
      height > 8192)
    return *error = "unsupported xwd layout", nullptr;
  size_t data = size_t(headerSize) + size_t(ncolors) * 12;
  if (bytes.size() < data + size_t(bytesPerLine) * height || bytesPerLine < width * (bpp / 8))
    return *error = "truncated xwd pixels", nullptr;
  auto shiftOf = [](uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  };
  int rs = shiftOf(redMask), gs = shiftOf(greenMask), bs = shiftOf(blueMask);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height));
  unsigned char* dst = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  const auto* src = reinterpret_cast<const unsigned char*>(bytes.data()) + data;
  int bytesPer = int(bpp / 8);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = src + size_t(y) * bytesPerLine + size_t(x) * bytesPer;
      uint32_t v = 0;
      for (int i = 0; i < bytesPer; ++i)
        v |= uint32_t(p[i]) << (8 * (byteOrder == 0 ? i : bytesPer - 1 - i));
      uint32_t r = (v & redMask) >> rs, g = (v & greenMask) >> gs, b = (v & blueMask) >> bs;
      reinterpret_cast<uint32_t*>(dst + size_t(y) * stride)[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  return Image::adoptSurface(s, scale);
}

// Dark pixels in the middle of a screenshot, where a reading page shows its text.
int InkInPage(const std::string& png) {
  ImagePtr img = Image::fromFile(png, 2);
  if (!img) return -1;
  int ink = 0;
  const int w = img->pixelWidth(), h = img->pixelHeight();
  for (int y = h / 6; y < h * 5 / 6; ++y)
    for (int x = w / 10; x < w * 9 / 10; ++x) {
      const Color c = img->pixelAt(x, y);
      ink += c.r() + c.g() + c.b() < 1.2;
    }
  return ink;
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  // Starts Xvfb on a display it picks itself; false (and why) when it cannot.
  bool StartDisplay(std::string* why, const std::string& size = "1280x1280") {
    int fds[2];
    if (pipe(fds) != 0) return *why = "no pipe", false;
    bool started = xvfb_.Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                size + "x24", "-nolisten", "tcp", "-noreset"},
                               {}, dir_ / "xvfb.log", fds[1]);
    close(fds[1]);
    std::string number;
    if (started) {
      pollfd p{fds[0], POLLIN, 0};
      char buf[32];
      while (poll(&p, 1, 10000) > 0) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, static_cast<size_t>(n));
        if (number.find('\n') != std::string::npos) break;
      }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number.empty()) {
      *why = started ? "Xvfb did not report a display (" + qx::test::ReadFile(dir_ / "xvfb.log") + ")"
                     : "Xvfb is not installed";
      return false;
    }
    display_ = ":" + number;
    return true;
  }

  int X(const std::string& args, std::string* out = nullptr) {
    return qx::test::RunCommand("DISPLAY=" + display_ + " " + args, out);
  }
  // Window pixels of a point.
  std::string Px(double points) const { return std::to_string(int(points * scale_)); }
  void Click(double px, double py) {
    ASSERT_EQ(X("xdotool mousemove --window " + std::to_string(window_) + " " + Px(px) + " " + Px(py) +
                " click 1"),
              0);
  }
  // Held down a second in place: a long press.
  void LongPress(double px, double py) {
    std::string w = std::to_string(window_);
    ASSERT_EQ(X("xdotool mousemove --window " + w + " " + Px(px) + " " + Px(py) +
                " mousedown 1 sleep 1.2 mouseup 1"),
              0);
  }
  void Key(const std::string& name) {
    ASSERT_EQ(X("xdotool key --window " + std::to_string(window_) + " " + name), 0);
  }
  void Click(const Node* n) {
    ASSERT_NE(n, nullptr);
    Click(n->cx(), n->cy());
  }
  void Type(const std::string& text) {
    ASSERT_EQ(X("xdotool type --delay 30 --window " + std::to_string(window_) + " '" + text + "'"), 0);
  }
  // A quick leftward flick across the middle of the screen.
  void SwipeLeft() {
    std::string w = std::to_string(window_);
    std::string cmd = "xdotool mousemove --window " + w + " " + Px(260) + " " + Px(300) + " mousedown 1";
    for (int x = 230; x >= 110; x -= 30) cmd += " sleep 0.02 mousemove --window " + w + " " + Px(x) + " " + Px(300);
    cmd += " mouseup 1";
    ASSERT_EQ(X(cmd), 0);
  }

  // A slow vertical drag of `dy` points from (x, y), held a moment before the release.
  void Drag(double x, double y, double dy) {
    std::string w = std::to_string(window_);
    std::string cmd = "xdotool mousemove --window " + w + " " + Px(x) + " " + Px(y) + " mousedown 1";
    for (int i = 1; i <= 15; ++i)
      cmd += " sleep 0.03 mousemove --window " + w + " " + Px(x) + " " + Px(y + dy * i / 15);
    cmd += " sleep 0.2 mouseup 1";
    ASSERT_EQ(X(cmd), 0);
  }

  // F12, then the tree and picture it wrote.
  struct Shot {
    std::string png;
    std::vector<Node> tree;
    std::string dump;
  };
  bool TakeShot(Shot* s, double seconds = 30) {
    // A key sent before the window listens for keys is lost, so F12 is sent again now and
    // then; the newest picture is the answer.
    auto path = [this](int n, const char* ext) {
      char name[32];
      std::snprintf(name, sizeof name, "/screen-%04d.%s", n, ext);
      return shotDir_ + name;
    };
    int seen = shots_;
    auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (auto resend = Clock::now(); Clock::now() < end;) {
      if (Clock::now() >= resend) {
        X("xdotool key --window " + std::to_string(window_) + " F12");
        resend = Clock::now() + std::chrono::seconds(3);
      }
      while (access(path(shots_ + 1, "png").c_str(), F_OK) == 0) ++shots_;
      if (shots_ > seen) {
        s->png = path(shots_, "png");
        s->dump = qx::test::ReadFile(path(shots_, "txt"));
        s->tree = ParseTree(s->dump);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Takes shots until `done` holds for one, or `seconds` pass.
  bool WaitFor(const std::function<bool(const std::vector<Node>&)>& done, double seconds,
               Shot* last) {
    for (auto end = Clock::now() + std::chrono::duration<double>(seconds); Clock::now() < end;) {
      if (!TakeShot(last)) return false;
      if (done(last->tree)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return false;
  }

  // The program in its window at `scale` (0: the window's own choice, read back from its
  // width) over the servers, its screenshots into `shots`; its log (standard error) into
  // appLog_, and what it says to the person at the terminal (standard output) into appOut_.
  void StartApp(const std::string& data, const std::string& shots, double scale,
                const std::vector<std::string>& env) {
    shotDir_ = shots;
    shots_ = 0;
    scale_ = scale;
    std::vector<std::string> e = {"DISPLAY=" + display_, "LC_ALL=C.UTF-8",
                                  "QX_KIT_RESOURCE_DIR=" + BinaryDir() + "/NuvraKitResources.bundle"};
    e.insert(e.end(), env.begin(), env.end());
    std::vector<std::string> args = {BinaryDir() + "/iphone/App/quorbel", "--window", "--center", center_,
                                     "--data-root", data, "--screenshot-dir", shots, "--library", library_,
                                     "--cms-port", std::to_string(cmsPort_)};
    if (scale > 0) {
      char text[16];
      std::snprintf(text, sizeof text, "%g", scale);
      args.insert(args.begin() + 2, {"--scale", text});
    }
    ASSERT_TRUE(app_.Start(args, e, appOut_ = data + ".out", -1, appLog_ = data + ".log"));
    std::string id;
    ASSERT_EQ(X("timeout 60 xdotool search --sync --name '^quorbel$' | tail -n 1", &id), 0)
        << qx::test::ReadFile(appLog_);
    window_ = std::strtoul(id.c_str(), nullptr, 10);
    ASSERT_NE(window_, 0u);
    if (scale <= 0) scale_ = WindowSize().first / 320.0;
  }

  // The window's size in pixels, as the X server has it.
  std::pair<int, int> WindowSize() {
    std::string out;
    if (X("xdotool getwindowgeometry --shell " + std::to_string(window_), &out) != 0) return {0, 0};
    int w = 0, h = 0;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
      if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
    }
    return {w, h};
  }

  // The demo's data set, its books and covers made as scripts/run makes them; the library's
  // content-management endpoint is a second server beside the platform's; its XMPP server
  // and colleague as scripts/run starts them, named in a copy of the log-in reply. The
  // application's environment comes back in *env.
  void StartDemo(std::vector<std::string>* env) {
    const std::string files = dir_ / "files";
    ASSERT_EQ(qx::test::RunCommand(BinaryDir() + "/tools/demo/demo_files " + files + " >/dev/null",
                                   nullptr),
              0);
    ASSERT_TRUE(xmpp_.Start({BinaryDir() + "/tools/demo/demo_xmpp"}, {}, dir_ / "demo_xmpp.out"));
    std::string xmppHost, xmppCa;
    for (int i = 0; i < 600 && xmppCa.empty(); ++i) {
      std::istringstream first(qx::test::ReadFile(dir_ / "demo_xmpp.out"));
      first >> xmppHost >> xmppCa;
      if (xmppCa.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(xmppCa.empty()) << qx::test::ReadFile(dir_ / "demo_xmpp.out");
    const std::string fixtures = dir_ / "fixtures";
    ASSERT_EQ(qx::test::RunCommand("cp -r " + qx::test::SourceDir() + "/tools/demo/fixtures " + fixtures +
                                       " && sed -i 's|@XMPP_HOST@|" + xmppHost + "|' " + fixtures + "/100.xml",
                                   nullptr),
              0);
    server_ = std::make_unique<qx::test::TestServer>(fixtures);
    server_->SetFilesDir(files);
    ASSERT_TRUE(server_->Start()) << server_->LastError();
    cms_ = std::make_unique<qx::test::TestServer>(fixtures);
    cms_->SetFilesDir(files);
    ASSERT_TRUE(cms_->Start()) << cms_->LastError();
    center_ = server_->Url("/center/api");
    library_ = server_->BaseUrl();
    cmsPort_ = cms_->Port();
    *env = {"QX_XMPP_CA_FILE=" + xmppCa};
  }

  // The log-in screen filled in as a person does (user, password, an SMS code, auto log-in),
  // then the main frame at rest with its home tab.
  void LogIn(Shot* shot) {
    ASSERT_TRUE(TakeShot(shot));
    Click(FindNode(shot->tree, "UICusTextField", "", 0));
    Type("demo");
    Click(FindNode(shot->tree, "UICusTextField", "", 1));
    Type("demo123");
    Click(FindNode(shot->tree, "Button", "获取验证码"));
    ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "Button", "获取验证码(") != nullptr; },
                        10, shot))
        << shot->dump;
    Click(FindNode(shot->tree, "TextField"));
    Type("246810");
    Click(FindNode(shot->tree, "CheckBoxButton", "自动登录"));
    Click(FindNode(shot->tree, "Button", "登录"));
    ASSERT_TRUE(WaitFor(MainFrame, 60, shot)) << shot->dump << qx::test::ReadFile(appLog_);
  }

  // The main frame's bar at rest (not sliding in, and not another tab's, which lies aside),
  // its tab bar and home tab.
  static bool BarAtRest(const Node& bar) { return bar.cls == "NavigationBar" && std::fabs(bar.x) < 0.5; }
  static bool MainFrame(const std::vector<Node>& t) {
    bool barInPlace = false;
    for (const Node& n : t) barInPlace = barInPlace || BarAtRest(n);
    return barInPlace && FindNode(t, "TabBar") && FindNode(t, "Label", "首页");
  }

  // The intro, with its page indicator, flicked to its last page and clicked away.
  void PassTheIntro(Shot* shot) {
    ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "IntroView") != nullptr; },
                        30, shot))
        << shot->dump;
    EXPECT_NE(FindNode(shot->tree, "PageControl"), nullptr) << "where one is in the intro";
    auto onLastPage = [](const std::vector<Node>& t) {
      const Node* last = FindNode(t, "Label", "问卷调查");
      return last && last->x >= 0 && last->x < 320;
    };
    for (int i = 0; i < 10 && !onLastPage(shot->tree); ++i) {
      SwipeLeft();
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      ASSERT_TRUE(TakeShot(shot));
    }
    ASSERT_TRUE(onLastPage(shot->tree)) << shot->dump;
    Click(160, 400);
    ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return !FindNode(t, "IntroView"); }, 10, shot))
        << shot->dump;
  }

  qx::test::TempDir dir_;
  std::string display_, shotDir_, center_, library_, appLog_, appOut_;
  int cmsPort_ = 0;
  unsigned long window_ = 0;
  int shots_ = 0;
  double scale_ = 2;
  Child xvfb_, xmpp_, app_;
  std::unique_ptr<qx::test::TestServer> server_, cms_;
};

// A picture averaged over squares of `block` pixels: text drawn at one scale or the other
// evens out, a picture present in one and missing in the other does not.
std::vector<double> Blocks(const Image& img, int block) {
  std::vector<double> out;
  for (int by = 0; by + block <= img.pixelHeight(); by += block)
    for (int bx = 0; bx + block <= img.pixelWidth(); bx += block) {
      double sum = 0;
      for (int y = by; y < by + block; ++y)
        for (int x = bx; x < bx + block; ++x) {
          const Color c = img.pixelAt(x, y);
          sum += (c.r() + c.g() + c.b()) / 3;
        }
      out.push_back(sum / (block * block));
    }
  return out;
}

TEST_F(DesktopWindowTest, LogInByMouseAndKeysThenTheWindowShowsWhatTheRendererPaints) {
  std::string why;
  if (!StartDisplay(&why))
    GTEST_SKIP() << "no virtual X display, so the desktop window is not tried: " << why
                 << " (scripts/setup installs xvfb)";
  std::vector<std::string> env;
  StartDemo(&env);
  if (HasFatalFailure()) return;
  qx::test::TestServer& server = *server_;
  std::string data = dir_ / "data-root";
  StartApp(data, dir_ / "shots", 2, env);
  if (HasFatalFailure()) return;

  // The intro: flick to its last page, then tap it away.
  Shot shot;
  PassTheIntro(&shot);
  if (HasFatalFailure()) return;

  // The log-in screen at rest: nothing moves, so the window must sleep.
  double cpu0 = CpuSeconds(app_.pid());
  auto wall0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  double cpu = CpuSeconds(app_.pid()) - cpu0;
  double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
  ASSERT_GE(cpu0, 0);
  EXPECT_LT(cpu / wall, 0.02) << cpu << " s of CPU in " << wall << " s idle";

  ASSERT_TRUE(TakeShot(&shot));
  const std::string loginAtTwo = shot.png;  // against the same screen at scale 1, below
  // The main frame, then its drawer menu from the bar's left button.
  LogIn(&shot);
  if (HasFatalFailure()) return;
  auto atRest = BarAtRest;
  auto mainFrame = MainFrame;

  // Pulling the home list down past the threshold and letting go reloads it from the server.
  std::this_thread::sleep_for(std::chrono::seconds(1));  // its first load settles
  size_t requests = server.RequestCount();
  Drag(160, 200, 150);
  EXPECT_TRUE(server.WaitForRequests(requests + 1, std::chrono::seconds(15)))
      << "no reload after the pull";
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the header closes again
  ASSERT_TRUE(TakeShot(&shot));
  const Node* menu = nullptr;  // the left button of a shown navigation bar
  for (const Node& b : shot.tree) {
    if (!atRest(b)) continue;
    for (const Node& n : shot.tree)
      if (!menu && n.cls == "Button" && n.x < b.x + 60 && n.y >= b.y && n.y + n.h <= b.y + b.h) menu = &n;
  }
  ASSERT_NE(menu, nullptr) << shot.dump;
  Node menuButton = *menu;
  // Touches are ignored while the main frame slides in, so a click then may go unheard.
  auto drawerOpen = [](const std::vector<Node>& t) { return FindNode(t, "Label", "退出登录") != nullptr; };
  bool opened = false;
  for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
    Click(&menuButton);
    opened = WaitFor(drawerOpen, 4, &shot);
  }
  ASSERT_TRUE(opened) << "clicked (" << menuButton.cx() << "," << menuButton.cy() << ")\n" << shot.dump
                      << qx::test::ReadFile(appLog_);
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the drawer's slide ends

  // The window's pixels against the renderer's picture. The home tab's banner turns now and
  // then, so a capture counts only when the pictures taken just before and after agree.
  bool compared = false;
  for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
    Shot before, after;
    ASSERT_TRUE(TakeShot(&before));
    std::string xwd = dir_ / "window.xwd";
    ASSERT_EQ(X("xwd -silent -id " + std::to_string(window_) + " -out " + xwd), 0);
    ASSERT_TRUE(TakeShot(&after));
    if (!ComparePng(before.png, after.png, 0).ok()) continue;
    std::string error;
    ImagePtr window = ReadXwd(qx::test::ReadFile(xwd), 2, &error);
    ASSERT_TRUE(window) << error;
    ImagePtr painted = Image::fromFile(before.png, 2);
    ASSERT_TRUE(painted);
    PngDiff d = CompareImages(*window, *painted, 40);
    EXPECT_TRUE(d.ok(0.005)) << d.error << " differing=" << d.differing << " of " << d.total;
    compared = true;
  }
  EXPECT_TRUE(compared) << "the screen never held still for a capture";

  // The library by clicks: a Chinese and the Japanese book downloaded from its recommended
  // list, then each opened from the local bookshelf: its first page shows text, and a click on
  // the page's right edge turns to a page that shows text too.
  // The main frame's strip left showing beside the open drawer closes it (the menu stays
  // drawn beneath the frame, so the frame's bar coming back to rest tells).
  for (int attempt = 0; attempt < 3 && !mainFrame(shot.tree); ++attempt) {
    Click(312, 300);
    WaitFor(mainFrame, 4, &shot);
  }
  ASSERT_TRUE(mainFrame(shot.tree)) << shot.dump;
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // The colleague's chat: typing into it with the desktop's keyboard keeps the bar at the
  // bottom and the list where it was, through a send and the colleague's answer.
  ASSERT_TRUE(TakeShot(&shot));
  Click(FindNode(shot.tree, "TabBarButton", "互动"));
  ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "Label", "林老师") != nullptr; }, 60,
                      &shot))
      << shot.dump << qx::test::ReadFile(dir_ / "demo_xmpp.out");
  Click(FindNode(shot.tree, "Label", "林老师"));
  auto inChat = [](const std::vector<Node>& t) { return FindNode(t, "FLXFluidTextView") != nullptr; };
  ASSERT_TRUE(WaitFor(inChat, 10, &shot)) << shot.dump;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(TakeShot(&shot));
  // The chat's list: the table that ends where the bar begins.
  auto listOf = [](const std::vector<Node>& t) -> const Node* {
    const Node* field = FindNode(t, "FLXFluidTextView");
    const Node* best = nullptr;
    for (const Node& n : t)
      if (field && n.cls == "TableView" && n.y + n.h <= field->y + 1 && (!best || n.y + n.h > best->y + best->h))
        best = &n;
    return best;
  };
  const Node input = *FindNode(shot.tree, "FLXFluidTextView");
  ASSERT_NE(listOf(shot.tree), nullptr) << shot.dump;
  const Node list = *listOf(shot.tree);
  Click(&input);
  Type("hello");
  auto keepsItsLayout = [&](const char* step) {
    SCOPED_TRACE(step);
    Shot now;
    ASSERT_TRUE(TakeShot(&now));
    const Node* field = FindNode(now.tree, "FLXFluidTextView");
    const Node* table = listOf(now.tree);
    ASSERT_TRUE(field && table) << now.dump;
    EXPECT_NEAR(field->y, input.y, 1) << "the bar stays at the bottom";
    EXPECT_NEAR(table->y, list.y, 1) << "the list stays under the bar";
  };
  keepsItsLayout("typing");
  Click(FindNode(shot.tree, "Button", "发送"));
  ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "MessageView", "收到") != nullptr; }, 30,
                      &shot))
      << shot.dump;
  keepsItsLayout("sent and answered");
  // Enter sends too, as desktop chats do.
  Click(&input);
  Type("again");
  Key("Return");
  ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "MessageView", "again") != nullptr; }, 30,
                      &shot))
      << shot.dump;
  keepsItsLayout("sent by Enter");
  Key("Escape");
  ASSERT_TRUE(WaitFor([&](const std::vector<Node>& t) { return !inChat(t) && FindNode(t, "TabBar"); }, 10, &shot))
      << shot.dump;
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the pop's slide ends

  ASSERT_TRUE(TakeShot(&shot));
  Click(FindNode(shot.tree, "TabBarButton", "图书馆"));
  // The library's five segments: bookshelf, textbooks, recommended, store, notices.
  auto segment = [](const std::vector<Node>& t, int index) -> std::pair<double, double> {
    const Node* s = FindNode(t, "SegmentedControl");
    return s ? std::make_pair(s->x + s->w * (index + 0.5) / 5, s->cy()) : std::make_pair(-1.0, -1.0);
  };
  ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "SegmentedControl") != nullptr; },
                      20, &shot))
      << shot.dump;
  Click(segment(shot.tree, 2).first, segment(shot.tree, 2).second);
  const char* const kBooks[] = {"高效能团队", "春の海"};
  // The download button on the row of a book title; null once it is downloaded.
  auto downloadOf = [](const std::vector<Node>& t, const char* title) -> const Node* {
    const Node* label = FindNode(t, "Label", title);
    if (!label) return nullptr;
    for (const Node& n : t)
      if (n.cls.find("Button") != std::string::npos && n.text.find("下载") != std::string::npos &&
          n.y > label->y - 10 &&
          n.y < label->y + 120)
        return &n;
    return nullptr;
  };
  for (const char* title : kBooks) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(WaitFor([&](const std::vector<Node>& t) { return downloadOf(t, title) != nullptr; }, 20,
                        &shot))
        << shot.dump;
    Click(downloadOf(shot.tree, title));
    ASSERT_TRUE(WaitFor([&](const std::vector<Node>& t) {
      return FindNode(t, "Label", title) && !downloadOf(t, title);
    }, 30, &shot))
        << shot.dump << qx::test::ReadFile(appLog_);
  }
  for (const char* title : kBooks) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(TakeShot(&shot));
    if (!FindNode(shot.tree, "LocalCollectionListCell"))
      Click(segment(shot.tree, 0).first, segment(shot.tree, 0).second);
    ASSERT_TRUE(WaitFor([&](const std::vector<Node>& t) {
      return FindNode(t, "LocalCollectionListCell") && FindNode(t, "Label", title);
    }, 20, &shot))
        << shot.dump;
    // The shelf cell whose own title label (inside its frame) names the book.
    const Node* cell = nullptr;
    for (const Node& c : shot.tree) {
      if (c.cls != "LocalCollectionListCell") continue;
      for (const Node& l : shot.tree)
        if (l.cls == "Label" && l.text == title && l.cx() > c.x && l.cx() < c.x + c.w &&
            l.cy() > c.y && l.cy() < c.y + c.h)
          cell = &c;
    }
    Click(cell);
    auto reading = [](const std::vector<Node>& t) { return FindNode(t, "QXKDocPageView") != nullptr; };
    ASSERT_TRUE(WaitFor(reading, 30, &shot)) << shot.dump << qx::test::ReadFile(appLog_);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the page and its neighbours drawn
    Shot first;
    ASSERT_TRUE(TakeShot(&first));
    // A turn shows in the shots taken after it (a busy machine draws late), then settles.
    auto turnsFrom = [&](const std::string& before, Shot* after) {
      bool changed = false;
      for (auto end = Clock::now() + std::chrono::seconds(10); !changed && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (!TakeShot(after)) return false;
        changed = !ComparePng(before, after->png, 0).ok();
      }
      std::this_thread::sleep_for(std::chrono::seconds(1));
      return changed && TakeShot(after);
    };
    Click(310, 300);
    Shot turned;
    EXPECT_TRUE(turnsFrom(first.png, &turned)) << "a click on the right edge turns";
    EXPECT_GT(InkInPage(first.png), 2000) << first.png;
    EXPECT_GT(InkInPage(turned.png), 2000) << turned.png;
    // The page keys turn too.
    for (const char* key : {"Right", "Next"}) {
      SCOPED_TRACE(key);
      const std::string before = turned.png;
      Key(key);
      EXPECT_TRUE(turnsFrom(before, &turned)) << key << " turns the page";
    }
    // A long press on the text selects it and shows the edit menu, whose search item (the
    // kit's "搜索") opens the in-book search.
    LongPress(160, 250);
    ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "EditMenuView") != nullptr; }, 10,
                        &shot))
        << shot.dump;
    Click(FindNode(shot.tree, "Button", "搜索"));
    ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "SearchResultLabel") != nullptr; },
                        30, &shot))
        << shot.dump;
    // Closed by the left button of its bar, the last bar drawn, once it has slid in (the
    // first book), or by Escape, the window's back button (the second).
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(TakeShot(&shot));
    const Node* bar = nullptr;
    for (const Node& n : shot.tree)
      if (n.cls == "NavigationBar") bar = &n;
    ASSERT_NE(bar, nullptr) << shot.dump;
    const Node* close = nullptr;
    for (const Node& n : shot.tree)
      if (n.cls.find("Button") != std::string::npos && n.cy() > bar->y && n.cy() < bar->y + bar->h &&
          n.cx() < bar->x + bar->w / 2 && (!close || n.x < close->x))
        close = &n;
    if (title == kBooks[0]) Click(close);
    else Key("Escape");
    ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return !FindNode(t, "SearchResultLabel"); }, 10,
                        &shot))
        << shot.dump;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_TRUE(TakeShot(&turned));
    // Back to the shelf by the reading screen's back button, the leftmost of its bar.
    const Node* back = nullptr;
    for (const Node& n : turned.tree)
      if (n.cls.find("Button") != std::string::npos && n.y < 64 && (!back || n.x < back->x))
        back = &n;
    Click(back);
    ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return !FindNode(t, "QXKDocPageView"); }, 10,
                        &shot))
        << shot.dump;
  }

  // Closing the window: the application leaves as on the phone, and exits cleanly.
  std::string defaultsPath = data + "/Preferences/defaults.txt";
  std::string defaultsBefore = qx::test::ReadFile(defaultsPath);
  ASSERT_TRUE(AskWindowToClose(display_, window_));
  int status = app_.Wait(30);
  ASSERT_NE(status, -1) << "still running after the close";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << status << "\n" << qx::test::ReadFile(appLog_);
  std::string defaults = qx::test::ReadFile(defaultsPath);
  EXPECT_NE(defaults.find("PullToRefreshView_LastRefresh"), std::string::npos)
      << "a default set in the session and never synchronised by the application";
  EXPECT_EQ(defaultsBefore.find("PullToRefreshView_LastRefresh"), std::string::npos);
  std::string settings = qx::test::ReadFile(data + "/Documents/rvq/quorbel.cfg");
  EXPECT_NE(settings.find("demo"), std::string::npos) << settings;
  EXPECT_EQ(qx::test::ReadFile(appLog_).find('\033'), std::string::npos)
      << "the log file holds plain text";

  // A small display's window at scale 1 shows the same pictures: the log-in screen of a
  // fresh start against the one above, both in squares of 8 points.
  StartApp(dir_ / "data-root-1", dir_ / "shots-1", 1, env);
  if (HasFatalFailure()) return;
  PassTheIntro(&shot);
  if (HasFatalFailure()) return;
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(TakeShot(&shot));
  ImagePtr one = Image::fromFile(shot.png, 1), two = Image::fromFile(loginAtTwo, 1);
  ASSERT_TRUE(one && two);
  ASSERT_EQ(one->pixelWidth() * 2, two->pixelWidth());
  const std::vector<double> a = Blocks(*one, 8), b = Blocks(*two, 16);
  ASSERT_EQ(a.size(), b.size());
  int differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += std::fabs(a[i] - b[i]) > 0.1;
  EXPECT_LT(differing, static_cast<int>(a.size() / 200))
      << differing << " of " << a.size() << " squares differ: " << shot.png << " against " << loginAtTwo;
  ASSERT_TRUE(AskWindowToClose(display_, window_));
  EXPECT_NE(app_.Wait(30), -1);
}

// The player's suite: a case of its own beside the long log-in one.
class DesktopPlayerWindowTest : public DesktopWindowTest {
 protected:
  // Seconds of an "m:ss" label; -1 for other text.
  static int Seconds(const std::string& text) {
    int m = 0, sec = 0;
    char rest = 0;
    return std::sscanf(text.c_str(), "%d:%d%c", &m, &sec, &rest) == 2 ? m * 60 + sec : -1;
  }
  // The player's two time labels, left to right: where it is, and the length.
  static std::vector<const Node*> Times(const std::vector<Node>& t) {
    std::vector<const Node*> out;
    for (const Node& n : t)
      if (n.cls == "Label" && Seconds(n.text) >= 0) out.push_back(&n);
    std::sort(out.begin(), out.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
    return out;
  }
  // Pixels of the node's area that differ between two screenshots (window pixels).
  int Differing(const std::string& pngA, const std::string& pngB, const Node& area) {
    return Differing(Image::fromFile(pngA, 1), Image::fromFile(pngB, 1), area);
  }
  // Whether a label's text differs: its near-white pixels, whatever the picture behind the
  // bar does.
  bool TextDiffers(const ImagePtr& a, const ImagePtr& b, const Node& label) {
    const int x0 = std::max(0, int(label.x * scale_)), y0 = std::max(0, int(label.y * scale_));
    const int x1 = std::min(a->pixelWidth(), int((label.x + label.w) * scale_));
    const int y1 = std::min(a->pixelHeight(), int((label.y + label.h) * scale_));
    auto white = [](const Color& c) { return c.r() > 0.85 && c.g() > 0.85 && c.b() > 0.85; };
    int differing = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) differing += white(a->pixelAt(x, y)) != white(b->pixelAt(x, y));
    return differing > 4;
  }
  // Pixels outside the `skip` nodes' areas only (they are grown by a point on each side).
  int Differing(const ImagePtr& a, const ImagePtr& b, const Node& area, const std::vector<Node>& skip = {}) {
    if (!a || !b || a->pixelWidth() != b->pixelWidth() || a->pixelHeight() != b->pixelHeight()) return -1;
    int differing = 0;
    const int x0 = std::max(0, int(area.x * scale_)), y0 = std::max(0, int(area.y * scale_));
    const int x1 = std::min(a->pixelWidth(), int((area.x + area.w) * scale_));
    const int y1 = std::min(a->pixelHeight(), int((area.y + area.h) * scale_));
    auto skipped = [&](int x, int y) {
      for (const Node& n : skip)
        if (x >= (n.x - 1) * scale_ && x < (n.x + n.w + 1) * scale_ && y >= (n.y - 1) * scale_ &&
            y < (n.y + n.h + 1) * scale_)
          return true;
      return false;
    };
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        if (!skip.empty() && skipped(x, y)) continue;
        const Color p = a->pixelAt(x, y), q = b->pixelAt(x, y);
        differing += std::fabs(p.r() - q.r()) + std::fabs(p.g() - q.g()) + std::fabs(p.b() - q.b()) > 0.1;
      }
    return differing;
  }

  // From the course's detail, its first courseware (the video) in the player: the window
  // turns; a click on the picture shows the bars (the player starts with them hidden); the
  // time label runs and the picture changes between two screenshots.
  void PlayTheLecture(Shot* shot) {
    Click(FindNode(shot->tree, "Label", "第一讲 倾听"));
    auto turned = [&](const std::vector<Node>& t) {
      const Node* window = FindNode(t, "Window");
      return FindNode(t, "EAGLView") && window && window->w > window->h;
    };
    ASSERT_TRUE(WaitFor(turned, 30, shot)) << shot->dump << qx::test::ReadFile(appLog_);
    EXPECT_EQ(std::make_pair(upright_.second, upright_.first), WindowSize()) << "the window turned";
    const Node movie = *FindNode(shot->tree, "EAGLView");
    EXPECT_GT(movie.w, movie.h) << "the picture stands upright in the turned window";
    if (Times(shot->tree).size() != 2) Click(&movie);
    auto bars = [](const std::vector<Node>& t) { return Times(t).size() == 2; };
    ASSERT_TRUE(WaitFor(bars, 10, shot)) << shot->dump;
    const Shot first = *shot;
    const int from = Seconds(Times(first.tree)[0]->text);
    EXPECT_EQ(12, Seconds(Times(first.tree)[1]->text)) << "the demo video's length";
    auto later = [&](const std::vector<Node>& t) {
      std::vector<const Node*> times = Times(t);
      return times.size() == 2 && Seconds(times[0]->text) > from;
    };
    EXPECT_TRUE(WaitFor(later, 8, shot)) << "the time label runs from " << from << "\n" << shot->dump;
    EXPECT_GT(Differing(first.png, shot->png, movie), 100) << "the picture changes: " << first.png << " "
                                                           << shot->png;
    if (followsTheVideo) {
      std::vector<Node> labels;
      for (const Node* n : Times(shot->tree)) labels.push_back(*n);
      WindowFollowsTheVideo(movie, labels);
    }
  }
  // The window's own pixels, taken from outside while nothing is clicked (F12 would paint
  // before it saves), held against the video's own clock rather than the wall's: its time
  // label moves once a second of video, and between two of its moves the picture must still
  // change from one capture to the next (the demo video shows a new one every 40 ms, and the
  // captures are at least 50 ms apart). A window that paints only when the run loop has other
  // work shows its new pictures with the label, a few at most in between. Half the captures
  // between moves may repeat, for a machine too loaded to decode every frame.
  void WindowFollowsTheVideo(const Node& movie, const std::vector<Node>& labels) {
    constexpr int kTicks = 3;  // label moves to span
    const std::string xwd = dir_ / "video.xwd";
    ImagePtr last;
    int ticks = 0, between = 0, changed = 0, captures = 0;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(20);  // the video is 12 s long
    while (ticks <= kTicks && Clock::now() < end) {
      const Clock::time_point next = Clock::now() + std::chrono::milliseconds(50);
      ASSERT_EQ(X("xwd -silent -id " + std::to_string(window_) + " -out " + xwd), 0);
      std::string error;
      ImagePtr picture = ReadXwd(qx::test::ReadFile(xwd), 1, &error);
      ASSERT_TRUE(picture) << error;
      ++captures;
      if (last) {
        bool tick = false;
        for (const Node& l : labels) tick = tick || TextDiffers(last, picture, l);
        if (tick) {
          ++ticks;
        } else if (ticks > 0) {  // counted from the first move on: the label's phase is unknown before
          ++between;
          changed += Differing(last, picture, movie, labels) > 100;
        }
      }
      last = std::move(picture);
      std::this_thread::sleep_until(next);
    }
    ASSERT_GT(ticks, kTicks) << "the time label moves while the video plays (" << captures << " captures)";
    ASSERT_GT(between, 0) << "captures between the label's moves: the machine is too slow to tell";
    EXPECT_GE(changed * 2, between) << changed << " new pictures in " << between << " captures between " << ticks
                                    << " moves of the time label";
  }
  bool followsTheVideo = false;  // PlayTheLecture also checks the window's rate
  // Back on the course's detail, the window upright and still there.
  void BackOnTheDetail(Shot* shot, const char* how) {
    auto detail = [&](const std::vector<Node>& t) {
      const Node* window = FindNode(t, "Window");
      return !FindNode(t, "QXPlayerUI") && FindNode(t, "Label", "第一讲 倾听") && window && window->w < window->h;
    };
    ASSERT_TRUE(WaitFor(detail, 15, shot)) << how << "\n" << shot->dump << qx::test::ReadFile(appLog_);
    EXPECT_EQ(upright_, WindowSize()) << how << ": the window stands upright again";
    EXPECT_EQ(-1, app_.Wait(0)) << how << ": the application still runs";
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the pop's slide ends
    ASSERT_TRUE(TakeShot(shot));
  }

  std::pair<int, int> upright_;
};

// The course player in the window, driven as a person drives it on a 1280x1024 display,
// where the window chooses its scale: the demo course's video plays (its picture changes,
// its time label runs) with the window turned for the sideways screen; the title bar's
// arrow, then Escape, leave it with the window upright and alive, and it plays again each
// time; the window then closes cleanly.
TEST_F(DesktopPlayerWindowTest, TheCourseVideoPlaysAndLeavingKeepsTheWindow) {
  std::string why;
  if (!StartDisplay(&why, "1280x1024"))
    GTEST_SKIP() << "no virtual X display, so the desktop window is not tried: " << why
                 << " (scripts/setup installs xvfb)";
  std::vector<std::string> env;
  StartDemo(&env);
  if (HasFatalFailure()) return;
  env.push_back("SDL_AUDIODRIVER=dummy");  // nobody listens; the sound still keeps the clock
  StartApp(dir_ / "data-root", dir_ / "shots", 0, env);
  if (HasFatalFailure()) return;
  upright_ = WindowSize();
  EXPECT_EQ(std::make_pair(560, 994), upright_) << "the largest quarter step (1.75) that fits 1024 pixels";
  Shot shot;
  PassTheIntro(&shot);
  if (HasFatalFailure()) return;
  LogIn(&shot);
  if (HasFatalFailure()) return;
  std::this_thread::sleep_for(std::chrono::seconds(1));  // the main frame's slide ends
  ASSERT_TRUE(TakeShot(&shot));
  Click(FindNode(shot.tree, "Label", "领导力基础"));
  ASSERT_TRUE(WaitFor([](const std::vector<Node>& t) { return FindNode(t, "Label", "第一讲 倾听") != nullptr; },
                      30, &shot))
      << shot.dump;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(TakeShot(&shot));

  followsTheVideo = true;
  PlayTheLecture(&shot);
  followsTheVideo = false;
  if (HasFatalFailure()) return;
  // The arrow at the left of the player's own title bar.
  const Node* bar = FindNode(shot.tree, "PlayNavigationBar");
  ASSERT_NE(bar, nullptr) << shot.dump;
  const Node* arrow = nullptr;
  for (const Node& n : shot.tree)
    if (n.cls == "Button" && n.cy() > bar->y && n.cy() < bar->y + bar->h && (!arrow || n.x < arrow->x)) arrow = &n;
  Click(arrow);
  BackOnTheDetail(&shot, "the arrow");
  if (HasFatalFailure()) return;

  PlayTheLecture(&shot);
  if (HasFatalFailure()) return;
  Key("Escape");
  BackOnTheDetail(&shot, "Escape");
  if (HasFatalFailure()) return;

  PlayTheLecture(&shot);
  if (HasFatalFailure()) return;
  Key("Escape");
  BackOnTheDetail(&shot, "Escape again");
  if (HasFatalFailure()) return;
  EXPECT_NE(server_->RequestCount(), 0u);
  ASSERT_TRUE(AskWindowToClose(display_, window_));
  int status = app_.Wait(30);
  ASSERT_NE(status, -1) << "still running after the close";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << qx::test::ReadFile(appLog_);
  // The terminal (scripts/run sends the log elsewhere) names each F12 picture, and hears
  // nothing else.
  std::string said;
  int pictures = 0;
  for (char name[32];; ++pictures) {
    std::snprintf(name, sizeof name, "/screen-%04d.png", pictures + 1);
    if (access((shotDir_ + name).c_str(), F_OK) != 0) break;
    said += "screenshot: " + shotDir_ + name + "\n";
  }
  EXPECT_GE(pictures, shots_);
  EXPECT_EQ(said, qx::test::ReadFile(appOut_));
}

TEST(DesktopWindowNoDisplayTest, SaysSoAndPointsToTheHeadlessRun) {
  qx::test::TempDir dir;
  std::string out;
  int status = qx::test::RunCommand(
      "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + BinaryDir() +
          "/iphone/App/quorbel --window --data-root " + dir.path() + " 2>&1",
      &out);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("quorbel: no display to open a window on"), std::string::npos) << out;
  EXPECT_NE(out.find("headless"), std::string::npos) << out;
  EXPECT_NE(out.find("scripts/run"), std::string::npos) << out;
}

// The devices the window plays, the first iPad among them; another name is the usage.
TEST(DesktopWindowNoDisplayTest, TheWindowsDevicesAreNamed) {
  struct Case {
    const char* device;
    int status;  // 1: accepted, then no display; 2: the usage
  };
  const Case kCases[] = {{"iphone5", 1}, {"iphone4", 1}, {"ipad", 1}, {"ipad1", 1}, {"ipad9", 2}, {"iPad", 2}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.device);
    qx::test::TempDir dir;
    std::string out;
    const int status = qx::test::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + BinaryDir() +
                                                "/iphone/App/quorbel --window --device " + c.device + " --data-root " +
                                                dir.path() + " 2>&1",
                                            &out);
    EXPECT_EQ(status, c.status) << out;
    EXPECT_EQ(c.status == 2, out.find("iphone5|iphone4|ipad|ipad1") != std::string::npos) << out;
  }
}

// The tree written beside each screenshot is what the window test (and a person filing a
// bug) reads to find things: frames on the screen, scrolled content moved, hidden views left out.
class DesktopScreenDumpTest : public qx::test::LoopTest {};

TEST_F(DesktopScreenDumpTest, FramesAreInScreenPointsAndOnlyShownViewsAppear) {
  Application::shared().reset();
  auto w = View::make<Window>(Rect(0, 0, 320, 568));
  w->makeKeyAndVisible();
  auto list = View::make<ScrollView>(Rect(0, 64, 320, 400));
  list->setContentSize(Size(320, 1000));
  w->addSubview(list);
  auto row = View::make<Label>(Rect(10, 150, 300, 20));
  row->setText("two\nlines");
  list->addSubview(row);
  auto hidden = View::make<Label>(Rect(0, 0, 10, 10));
  hidden->setText("hidden");
  hidden->setHidden(true);
  w->addSubview(hidden);
  auto clear = View::make<Label>(Rect(0, 0, 10, 10));
  clear->setText("clear");
  clear->setAlpha(0);
  w->addSubview(clear);
  list->setContentOffset(Point(0, 100));

  std::vector<Node> tree = ParseTree(DesktopScreen::DumpScreen());
  ASSERT_EQ(tree.size(), 3u) << DesktopScreen::DumpScreen();
  struct Case {
    const char* name;
    size_t index;
    const char* cls;
    double x, y, w, h;
    const char* text;
  };
  const Case kCases[] = {
      {"the window", 0, "Window", 0, 0, 320, 568, ""},
      {"the list where it stands", 1, "ScrollView", 0, 64, 320, 400, ""},
      {"a row moved up by the scrolling", 2, "Label", 10, 114, 300, 20, "two lines"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Node& n = tree[c.index];
    EXPECT_EQ(n.cls, c.cls);
    EXPECT_DOUBLE_EQ(n.x, c.x);
    EXPECT_DOUBLE_EQ(n.y, c.y);
    EXPECT_DOUBLE_EQ(n.w, c.w);
    EXPECT_DOUBLE_EQ(n.h, c.h);
    EXPECT_EQ(n.text, c.text);
  }
  // Turned for a sideways screen, the frames are where the turned window shows them.
  std::vector<Node> turned = ParseTree(DesktopScreen::DumpScreen(ScreenTurn::Left, Size(320, 568)));
  ASSERT_EQ(turned.size(), 3u);
  EXPECT_EQ(Rect(0, 0, 568, 320), Rect(turned[0].x, turned[0].y, turned[0].w, turned[0].h));
  EXPECT_EQ(Rect(114, 10, 20, 300), Rect(turned[2].x, turned[2].y, turned[2].w, turned[2].h));
  w.reset();
  Application::shared().reset();
}

// The window's own choice of scale: the largest quarter step at which the phone's screen fits
// the display's usable area upright and turned (the player turns the window).
TEST(DesktopScreenScaleTest, LargestQuarterStepThatFitsUprightAndTurned) {
  struct Case {
    const char* name;
    Size points, usable;
    double scale;
  };
  const Case kCases[] = {
      {"1280x1024: 994 pixels high", Size(320, 568), Size(1280, 1024), 1.75},
      {"full HD", Size(320, 568), Size(1920, 1080), 1.75},
      {"a laptop's 1366x768", Size(320, 568), Size(1366, 768), 1.25},
      {"1440p", Size(320, 568), Size(2560, 1440), 2.5},
      {"an exact fit", Size(320, 568), Size(1280, 1136), 2},
      {"a display standing upright: the turned window's width counts", Size(320, 568), Size(1080, 1920), 1.75},
      {"800x600", Size(320, 568), Size(800, 600), 1},
      {"640x480: below one", Size(320, 568), Size(640, 480), 0.75},
      {"tiny: the least", Size(320, 568), Size(200, 200), DesktopScreen::kMinScale},
      {"8K: the most", Size(320, 568), Size(7680, 4320), DesktopScreen::kMaxScale},
      {"a tablet on 1280x1024", Size(768, 1024), Size(1280, 1024), 1},
      {"the 3.5-inch phone on 1280x1024", Size(320, 480), Size(1280, 1024), 2},
      {"display unknown", Size(320, 568), Size(0, 0), 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(c.scale, DesktopScreen::FitScale(c.points, c.usable));
  }
}

// A run told its centre server on a disk that refuses the settings file's new bytes says so
// and keeps the file it had: the next start still finds a server. The file is the bundle's,
// put in place as the first start does; the new address makes it longer than the limit.
TEST(QuorbelCentreSetting, ARefusedWriteIsReportedAndTheOldFileKept) {
  qx::test::TempDir data;
  const std::string dir = data.path() + "/Documents/rvq";
  ASSERT_EQ(qx::test::RunCommand("mkdir -p " + qx::test::ShellQuote(dir), nullptr), 0);
  const std::string settings = dir + "/quorbel.cfg";
  const std::string before = qx::test::ReadFile(qx::test::SourceDir() + "/iphone/Resources/quorbel.cfg");
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(qx::test::WriteFile(settings, before));
  const std::string centre = "http://127.0.0.1:9/" + std::string(4096, 'c');
  const std::string err = data.path() + "/err.txt";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0 || dup2(fd, 1) < 0) _exit(120);
    signal(SIGXFSZ, SIG_IGN);  // a refused write fails instead of ending the program
    const rlimit limit = {before.size() + 1024, before.size() + 1024};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
    const std::string bin = BinaryDir() + "/iphone/App/quorbel", out = data.path() + "/out";
    execl(bin.c_str(), bin.c_str(), "--out", out.c_str(), "--center", centre.c_str(), "--data-root",
          data.path().c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string said = qx::test::ReadFile(err);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), 1) << said;
  EXPECT_NE(said.find("cannot point the settings at"), std::string::npos) << said;
  EXPECT_EQ(qx::test::ReadFile(settings), before) << "the settings file was cut";
  EXPECT_EQ(qx::test::FilesHolding(dir, "centerserverurl").size(), 1u) << "a partial copy was left beside";
}

}  // namespace
}  // namespace qx::ui::test
