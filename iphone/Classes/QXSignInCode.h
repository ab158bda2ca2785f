// The text of a sign-in QR code: "<anything>:signin:<id>", exactly three parts split at ":",
// whose id is a plain id (letters, digits and "_-.,", at most 64 bytes). The text comes from
// outside (whatever the camera read), so nothing else may name a sign-in.
#pragma once
#include <string>

namespace qxsignin {

/// True with the id for a sign-in code; false leaves `id` untouched.
bool ParseSignInCode(const std::string& text, std::string* id);

}  // namespace qxsignin
