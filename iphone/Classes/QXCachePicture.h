// Pictures the user takes or draws, kept as new files in the caches folder until they are sent.
#pragma once
#include <string>

/// Writes `bytes` to a new owner-only file in the caches folder named after `pattern`, whose
/// "XXXXXX" is replaced by a unique run (e.g. "answer-XXXXXX.jpg"). Answers the path, or ""
/// when the file cannot be made or written completely (nothing is left behind then).
std::string QXWriteNewCachePicture(const std::string& pattern, const std::string& bytes);
