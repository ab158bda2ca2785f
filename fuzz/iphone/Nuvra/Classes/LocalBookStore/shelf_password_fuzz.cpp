// A category's stored password text, as the shelf reads it from the book database: only a
// well-formed hash can ever match, decoding it again gives the same record, and the text
// form of the record decodes to it once more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iphone/Nuvra/Classes/LocalBookStore/LocalPasswordViewController.h"
#include "platform/keychain/passwordhash.h"

namespace {
// Verify's cost follows the stored count; a larger one only makes inputs slow, not different.
constexpr int kMaxFuzzIterations = 20000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stored(reinterpret_cast<const char*>(data), size);
  qx::SaltedHash record;
  const bool decoded = qx::PasswordHash::Decode(stored, &record);
  if (!decoded) {
    if (LocalPasswordViewController::passwordMatches(stored, "123456")) __builtin_trap();
    return 0;
  }
  qx::SaltedHash again;
  if (!qx::PasswordHash::Decode(qx::PasswordHash::Encode(record), &again)) __builtin_trap();
  if (again.salt != record.salt || again.hash != record.hash || again.iterations != record.iterations)
    __builtin_trap();
  if (record.iterations > kMaxFuzzIterations) return 0;
  const bool matches = LocalPasswordViewController::passwordMatches(stored, "123456");
  if (matches != qx::PasswordHash::Verify("123456", record)) __builtin_trap();
  return 0;
}
