// Directory numbers from the server into "tel://" and "sms://" addresses: whatever the bytes,
// an address is either refused or carries only a plain encoded number.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iphone/Classes/Common/QXPhoneURL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string number(reinterpret_cast<const char*>(data), size);
  for (const char* scheme : {"tel", "sms"}) {
    const std::string url = qx::phone::URLForNumber(scheme, number);
    const std::string clean = qx::phone::CleanNumber(number);
    if (url.empty() != clean.empty()) __builtin_trap();
    if (url.empty()) continue;
    if (url.compare(0, 6, std::string(scheme) + "://") != 0) __builtin_trap();
    for (size_t i = 6; i < url.size(); ++i) {
      const char c = url[i];
      const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '+' || c == '*' ||
                      c == '-' || c == '%';
      if (!ok) __builtin_trap();
    }
  }
  return 0;
}
