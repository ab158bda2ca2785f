// The application object: life-cycle calls to the delegate, the visible windows, and the
// record of URLs handed to other apps.
#include "platform/ui/application.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/foundation/runloop.h"
#include "platform/ui/screen.h"
#include "platform/ui/window.h"

namespace qx::ui {

// Holds the application's life-cycle state, its shown windows and the routing of URLs. Life-cycle
// methods set the state before telling the delegate, except terminate, which tells it first;
// without a delegate the state still moves. Windows report themselves through the window methods
// and are kept as plain pointers, so each must be reported hidden before it is destroyed. openURL
// filters and records a URL, then passes it to one of two hooks, while OpenInDesktopBrowser makes
// its own checks and starts the browser.
Application& Application::shared() {
  static Application app;
  return app;
}

bool Application::launch(const LaunchOptions& options) {
  state_ = State::Inactive;
  // The delegate's answer is only passed back to the caller; the application becomes active even
  // when it is false.
  bool ok = delegate_ ? delegate_->didFinishLaunching(*this, options) : true;
  state_ = State::Active;
  if (delegate_) delegate_->didBecomeActive(*this);
  return ok;
}

void Application::resignActive() {
  // Only an active application resigns, so a repeated call does not notify the delegate twice.
  if (state_ != State::Active) return;
  state_ = State::Inactive;
  if (delegate_) delegate_->willResignActive(*this);
}

void Application::enterBackground() {
  if (state_ == State::Background) return;
  // From Active the delegate hears willResignActive and then didEnterBackground; from Inactive
  // only the second.
  resignActive();
  state_ = State::Background;
  if (delegate_) delegate_->didEnterBackground(*this);
}

void Application::enterForeground() {
  if (state_ == State::Background) {
    state_ = State::Inactive;
    if (delegate_) delegate_->willEnterForeground(*this);
  }
  // The state is read again because the delegate may have changed it in willEnterForeground. An
  // application that was merely inactive starts here and hears didBecomeActive alone.
  if (state_ != State::Active) {
    state_ = State::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
  }
}

void Application::terminate() {
  if (delegate_) delegate_->willTerminate(*this);
  state_ = State::NotRunning;
}

void Application::memoryWarning() {
  if (delegate_) delegate_->didReceiveMemoryWarning(*this);
}

bool Application::deliverURL(const std::string& url) {
  return delegate_ ? delegate_->handleOpenURL(*this, url) : false;
}

void Application::deliverRemoteNotification(const std::map<std::string, std::string>& payload) {
  if (delegate_) delegate_->didReceiveRemoteNotification(*this, payload);
}

std::vector<Window*> Application::windows() const {
  std::vector<Window*> out = windows_;
  // Sorts a copy, lowest level first, and stably, so windows of one level keep their order in
  // windows_: A at level 0, B at 1 and C at 0 come out as A, C, B.
  std::stable_sort(out.begin(), out.end(),
                   [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
  return out;
}

void Application::windowShown(Window* w) {
  if (std::find(windows_.begin(), windows_.end(), w) == windows_.end()) windows_.push_back(w);
}

void Application::windowHidden(Window* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  // The key role passes to the last window in the list, whatever its level, or to none when the
  // list is empty.
  if (key_ == w) key_ = windows_.empty() ? nullptr : windows_.back();
}

// Moves the window to the end of the list, which puts it in front of others on its level; the key
// window does not change.
void Application::windowOrderedFront(Window* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  windows_.push_back(w);
}

void Application::windowMadeKey(Window* w) {
  // Adds the window if it is not listed yet, so the key window is in the list; an already listed
  // one keeps its place.
  windowShown(w);
  key_ = w;
}

namespace {
std::string SchemeOf(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  std::string s = url.substr(0, colon);
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!ok) return std::string();
  }
  return s;
}
}  // namespace

bool Application::canOpenURL(const std::string& url) const {
  std::string s = SchemeOf(url);
  if (s.empty()) return false;
  static const char* kKnown[] = {"http", "https", "tel", "sms", "mailto"};
  for (const char* k : kKnown)
    if (s == k) return true;
  // The scheme was lowered above, so an entry of schemes_ matches only if it is in lower case.
  return std::find(schemes_.begin(), schemes_.end(), s) != schemes_.end();
}

namespace {
// "tel://" and "sms://" followed by nothing but a dialled number as screens encode it.
bool IsDialURL(const std::string& url) {
  // Both prefixes are six characters long, which is where the number starts. The comparison is
  // case-sensitive.
  if (url.compare(0, 6, "tel://") != 0 && url.compare(0, 6, "sms://") != 0) return false;
  if (url.size() == 6) return false;
  for (size_t i = 6; i < url.size(); ++i) {
    const char c = url[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '+' || c == '*' || c == '-' ||
          c == '%'))
      return false;
  }
  return true;
}
// A plain-http page of this machine (a local deployment's own pages): "http://" followed by
// a loopback host, then a port, path, query or nothing. No user part, no look-alike host: a
// ':' behind the host must start a port of digits, or "127.0.0.1:1@evil.example" would pass.
bool IsLoopbackPage(const std::string& url) {
  if (url.compare(0, 7, "http://") != 0) return false;
  for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
    const size_t n = std::strlen(host);
    if (url.compare(7, n, host) != 0) continue;
    size_t at = 7 + n;
    if (at < url.size() && url[at] == ':') {
      const size_t digits = ++at;
      while (at < url.size() && url[at] >= '0' && url[at] <= '9') ++at;
      if (at == digits || at - digits > 5) return false;
    }
    // What follows the host must end it: "localhost.example" leaves a '.' here and is refused.
    const char next = at < url.size() ? url[at] : '\0';
    if (next == '\0' || next == '/' || next == '?' || next == '#') return true;
  }
  return false;
}
}  // namespace

bool Application::openURL(const std::string& url) {
  if (!canOpenURL(url)) return false;
  // Recorded before routing, so opened_ also holds URLs that go to unopened_, such as a plain http
  // page of another host. True means the URL was accepted, not that a page appeared.
  opened_.push_back(url);
  if (SchemeOf(url) == "https" || IsDialURL(url) || IsLoopbackPage(url)) {
    if (handOff_) handOff_(url);
  } else if (unopened_) {
    unopened_(url);
  }
  return true;
}

bool Application::OpenInDesktopBrowser(const std::string& url, std::function<void()> onFailed) {
  // The scheme check also keeps the URL from reading as an option of xdg-open.
  if (url.compare(0, 8, "https://") != 0 && !IsDialURL(url) && !IsLoopbackPage(url)) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  // argv needs writable characters, hence the copy. The URL travels as one argument with no shell
  // in between, so its special characters are not interpreted.
  std::string arg = url;
  char* argv[] = {const_cast<char*>("xdg-open"), arg.data(), nullptr};
  pid_t pid = 0;
  // When the process cannot be started the caller learns it from the false result alone; onFailed
  // is kept for failures after the start.
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
  // The wait collects the child's exit status, without which it would stay a zombie, and having
  // its own thread keeps the caller from blocking.
  std::thread([pid, onFailed = std::move(onFailed)] {
    int status = 0;
    const bool opened = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // Posted because this is the waiting thread, while the callback belongs on the main loop.
    if (!opened && onFailed) qx::RunLoop::Main().Post(onFailed);
  }).detach();
  return true;
}

Rect Application::statusBarFrame() const {
  if (statusBarHidden_) return Rect();
  return Rect(0, 0, Screen::bounds().width(), kStatusBarHeight);
}

// Forgets everything without calling the delegate or touching the windows themselves.
void Application::reset() {
  delegate_ = nullptr;
  state_ = State::NotRunning;
  windows_.clear();
  key_ = nullptr;
  opened_.clear();
  schemes_.clear();
  handOff_ = nullptr;
  unopened_ = nullptr;
  badge_ = 0;
  statusBarStyle_ = 0;
  ignoring_ = 0;
  networkIndicator_ = idleTimerDisabled_ = statusBarHidden_ = registeredForRemote_ = false;
}

}  // namespace qx::ui
