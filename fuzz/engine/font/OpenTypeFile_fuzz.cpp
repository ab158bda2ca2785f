// libFuzzer target: arbitrary bytes as a font for the TrueType subsetter.
#include "fuzz/engine/font/OpenTypeFile_fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  font_fuzz::SubsetOneInput(data, size);
  return 0;
}
