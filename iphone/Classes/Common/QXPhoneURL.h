// QXPhoneURL: the one way a directory number from the server becomes a "tel://" or "sms://"
// address. Only digits, "+", "*", "#", parentheses, blanks and "-" pass (after trimming
// blanks); anything else, or nothing left, is refused, so a number can never carry another
// scheme, a path or a shell word to the desktop's handler.
#pragma once
#include <string>

namespace qx::phone {

/// The trimmed number when every character is allowed; "" when refused or empty.
std::string CleanNumber(const std::string& number);
/// `scheme` ("tel" or "sms") + "://" + the percent-encoded clean number; "" when refused.
std::string URLForNumber(const char* scheme, const std::string& number);

}  // namespace qx::phone
