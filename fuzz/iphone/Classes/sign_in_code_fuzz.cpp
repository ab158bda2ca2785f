// Texts read from QR codes checked as sign-in codes: whatever the bytes, a code is refused or
// names a plain id that is exactly its third part, so nothing else can reach a request.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iphone/Classes/QXSignInCode.h"
#include "libs/business_model/qxpushid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string id = "unchanged";
  if (!qxsignin::ParseSignInCode(text, &id)) {
    if (id != "unchanged") __builtin_trap();
    return 0;
  }
  if (!qxpush::IsPlainPushId(id) || id.size() > qxpush::kMaxIdBytes) __builtin_trap();
  const size_t first = text.find(':');
  if (first == std::string::npos || text.compare(first, 8, ":signin:") != 0) __builtin_trap();
  if (text.substr(first + 8) != id) __builtin_trap();
  return 0;
}
