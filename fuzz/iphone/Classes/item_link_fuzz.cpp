// Item links from content pages: whatever the bytes, a link is refused or names a known kind
// and an id of plain characters only, which is all the openers put into a request.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iphone/Classes/QXItemLink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string scheme = qx::itemlink::SchemeOf(url);
  if (scheme.size() >= url.size() && !scheme.empty()) __builtin_trap();
  std::string kind, id;
  if (!qx::itemlink::Parse(url, &kind, &id)) return 0;
  if (kind.compare(0, 4, "goto") != 0 || id.empty()) __builtin_trap();
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.' || c == ',';
    if (!ok) __builtin_trap();
  }
  if (url.find(id) == std::string::npos) __builtin_trap();
  return 0;
}
