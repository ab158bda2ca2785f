// ReadingData XML as a downloaded book carries it: whatever loads must write back to bytes
// that load again and write back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NuvraKit/Source/Model/AnnotationParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto loaded = AnnotationParser::loadAnnotation(bytes);
  if (!loaded) return 0;
  std::string once = AnnotationParser::saveAnnotation(*loaded);
  auto again = AnnotationParser::loadAnnotation(once);
  if (!again || again->getAnnotationCount() != loaded->getAnnotationCount()) __builtin_trap();
  if (AnnotationParser::saveAnnotation(*again) != once) __builtin_trap();
  return 0;
}
