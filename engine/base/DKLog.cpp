// The sink is read once per line so a sink swapped by another thread is never torn.
#include "engine/base/DKLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<DK_LOG_SINK> g_sink{nullptr};
}  // namespace

DK_LOG_SINK DKSetLogSink(DK_LOG_SINK sink) { return g_sink.exchange(sink); }

void DKLogError(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  DK_LOG_SINK sink = g_sink.load();
  if (sink) sink(line);
  else std::fprintf(stderr, "engine: %s\n", line);
}
