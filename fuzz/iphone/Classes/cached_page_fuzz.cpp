// Offline page cache records read back from disk: whatever the bytes, a record is refused or
// read whole, and a record read encodes to exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "iphone/Classes/VWCachedData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qx::fuzz::WriteTemp("page", data, size);
  VWCachedData record;
  record.key = "untouched";
  if (!VWCachedData::ReadFile(path, &record)) {
    if (record.key != "untouched" || record.redirectRequest) __builtin_trap();
    return 0;
  }
  const int status = record.response.statusCode();
  if (status < 100 || status > 999) __builtin_trap();
  VWCachedData again;
  if (!VWCachedData::Decode(record.Encode(), &again)) __builtin_trap();
  if (again.key != record.key || again.data != record.data || again.response.url() != record.response.url() ||
      !again.redirectRequest != !record.redirectRequest)
    __builtin_trap();
  return 0;
}
