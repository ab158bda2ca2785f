// DKLog: the engine's one line of diagnostics for faults a caller cannot see in a result code
// (a lock call that failed, a refused lock upgrade). The engine knows nothing of the app's
// logger; the app installs a sink, and until then lines go to stderr.
#pragma once

typedef void (*DK_LOG_SINK)(const char* line);

/// Replaces the sink (null restores stderr); returns the previous one. Any thread.
DK_LOG_SINK DKSetLogSink(DK_LOG_SINK sink);
/// printf-style; the line never carries document text or secrets, only what failed and why.
void DKLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
