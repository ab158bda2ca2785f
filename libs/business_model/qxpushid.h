// The one rule for ids that come from outside the server's replies (a push notice's keys, a
// scanned QR code) before they may name anything in a request.
#pragma once
#include <cstddef>
#include <string>

namespace qxpush {

constexpr size_t kMaxIdBytes = 64;

/// Letters, digits and "_-.,", 1 to kMaxIdBytes bytes; anything else is refused.
bool IsPlainPushId(const std::string& id);

}  // namespace qxpush
