// Real time comes from steady_clock and time(); virtual time is a number that only moves when
// told to, guarded by one mutex because worker threads read it too.
#include "platform/foundation/clock.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace qx {
namespace {
std::mutex g_clockMu;
bool g_virtual = false;
double g_virtualNow = 0;   // monotonic reading while virtual
double g_advanced = 0;     // total virtual advance, added to the frozen wall reading
int64_t g_wallBase = 0;    // time() when virtual time began

}  // namespace

double Clock::RealNow() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return duration<double>(steady_clock::now() - start).count();
}

double Clock::Now() {
  std::lock_guard<std::mutex> lock(g_clockMu);
  return g_virtual ? g_virtualNow : RealNow();
}

int64_t Clock::WallSeconds() {
  std::lock_guard<std::mutex> lock(g_clockMu);
  // Frozen too: a real second ticking between two stamps would break rules written on exact gaps.
  if (g_virtual) return g_wallBase + static_cast<int64_t>(g_advanced);
  return static_cast<int64_t>(std::time(nullptr));
}

void Clock::SetVirtual(bool on) {
  std::lock_guard<std::mutex> lock(g_clockMu);
  if (on && !g_virtual) {
    g_virtualNow = RealNow();
    g_advanced = 0;
    g_wallBase = static_cast<int64_t>(std::time(nullptr));
  }
  g_virtual = on;
}

bool Clock::IsVirtual() {
  std::lock_guard<std::mutex> lock(g_clockMu);
  return g_virtual;
}

void Clock::Advance(double seconds) {
  std::lock_guard<std::mutex> lock(g_clockMu);
  if (!g_virtual || seconds <= 0) return;
  g_virtualNow += seconds;
  g_advanced += seconds;
}

}  // namespace qx
