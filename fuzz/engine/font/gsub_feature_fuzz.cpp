// libFuzzer target: arbitrary bytes as a GSUB table for the font engine's feature reader
// (engine/font COTFeature), asked for vertical forms the way the engine asks.
#include "engine/font/COTFeature.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  COTFeature feature;
  if (feature.LoadGSUBTable(data, size) != 0) return 0;
  const char* const kAsks[][3] = {{"kana", "JAN", "vert"}, {"hani", "CHN", "vert"},
                                  {"DFLT", nullptr, "vrt2"}};
  for (const auto& ask : kAsks) {
    if (feature.ParseLookUpTable(ask[0], ask[1], ask[2]) != 0) continue;
    for (const auto& sub : feature.SubTables()) {
      // A single substitution pairs every covered glyph with one substitute.
      if (!sub || sub->format != 1 || sub->coverage.size() != sub->substitutes.size())
        __builtin_trap();
    }
  }
  return 0;
}
