// Screen and device facts, process-wide and settable by tests.
#include "platform/ui/screen.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ui/application.h"

namespace qx::ui {

namespace {
// Both Screen and Device read this one record on each call, so a setter shows at the next query.
// The initializers double as the state before any setter runs.
struct Facts {
  Size size{320, 568};
  double scale = 2;
  std::string version = "7.0";
  std::string identifier = "00000000-0000-4000-8000-000000000001";
  std::string name;  // empty: the host name
  std::string machine;  // empty: the system's machine name
};
// A function-local static is built on first use, so static initializers elsewhere can already call
// in.
Facts& F() {
  static Facts f;
  return f;
}
}  // namespace

Rect Screen::bounds() { return Rect(Point(), F().size); }
double Screen::scale() { return F().scale; }

Rect Screen::applicationFrame() {
  Rect b = bounds();
  if (Application::shared().isStatusBarHidden()) return b;
  return Rect(0, kStatusBarHeight, b.width(), b.height() - kStatusBarHeight);
}

// The comparison is false for NaN as well as for zero and negatives, so all of them fall back to
// 1.
void Screen::set(Size points, double scale) {
  F().size = points;
  F().scale = scale > 0 ? scale : 1;
}

void Screen::usePhone(bool tall, double scale) { set(Size(320, tall ? 568 : 480), scale); }
void Screen::useTablet(double scale) { set(Size(768, 1024), scale); }
void Screen::reset() { usePhone(true, 2); }

std::string Device::systemVersion() { return F().version; }

// Digits after the point gather in minor while div grows tenfold for each: "6.15" gives 6 + 15 /
// 100 = 6.15. "7." gives 7, and text without a leading digit gives 0.
double Device::systemVersionNumber() {
  const std::string& v = F().version;
  // Leading "major.minor" only: "7.0.4" reads as 7.0, not as a locale-dependent parse.
  double major = 0, minor = 0, div = 1;
  size_t i = 0;
  bool any = false;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) major = major * 10 + (v[i] - '0'), any = true;
  if (any && i < v.size() && v[i] == '.') {
    for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) minor = minor * 10 + (v[i] - '0'), div *= 10;
  }
  return any ? major + minor / div : 0;
}

void Device::setSystemVersion(const std::string& v) { F().version = v; }
std::string Device::model() { return isPad() ? "iPad" : "iPhone"; }
std::string Device::machine() {
  if (!F().machine.empty()) return F().machine;
  struct utsname u;
  return uname(&u) == 0 ? u.machine : "";
}
void Device::setMachine(const std::string& id) { F().machine = id; }
bool Device::isPad() { return F().size.width >= 700 && F().size.height >= 700; }
int Device::currentResolution() {
  if (isPad()) return 16;
  const double pixels = Screen::bounds().size.height * Screen::scale();
  // Tablets have already returned. A 480-point phone at scale 2 has 960 pixels and gives 2; a
  // 568-point one has 1136 and gives 4.
  return pixels <= 480 ? 1 : pixels > 960 ? 4 : 2;
}
std::string Device::identifier() { return F().identifier; }
void Device::setIdentifier(const std::string& id) { F().identifier = id; }

std::string Device::name() {
  if (!F().name.empty()) return F().name;
  // Zero-filled and passed one byte short, so a truncated name still ends in a terminator.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || !host[0]) return "localhost";
  return host;
}
void Device::setName(const std::string& name) { F().name = name; }

// Leaves the screen's size and scale alone, so isPad() and model() keep following the last size
// set.
void Device::reset() {
  F().version = "7.0";
  F().name.clear();
  F().machine.clear();
  F().identifier = Facts().identifier;
}

}  // namespace qx::ui
