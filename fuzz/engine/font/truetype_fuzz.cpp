// libFuzzer target: arbitrary bytes as a font for the TrueType subsetter (engine/font).
#include "fuzz/engine/font/truetype_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (font_fuzz::SubsetOneInput(data, size) & font_fuzz::kBrokenSubset) __builtin_trap();
  return 0;
}
