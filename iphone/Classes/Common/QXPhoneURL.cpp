// Blanks, "#" and parentheses are legal in a dialled number but not in an address, so the
// clean number is percent-encoded; digits, "+", "*" and "-" are left as they are.
#include "iphone/Classes/Common/QXPhoneURL.h"

#include <cstring>

namespace qx::phone {

namespace {
bool Allowed(char c) { return (c >= '0' && c <= '9') || std::strchr("+*#() -", c) != nullptr; }
bool Plain(char c) { return (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '-'; }
}  // namespace

std::string CleanNumber(const std::string& number) {
  size_t b = number.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  size_t e = number.find_last_not_of(' ');
  std::string out = number.substr(b, e - b + 1);
  for (char c : out)
    if (c == '\0' || !Allowed(c)) return "";
  return out;
}

std::string URLForNumber(const char* scheme, const std::string& number) {
  if (!scheme || (std::strcmp(scheme, "tel") != 0 && std::strcmp(scheme, "sms") != 0)) return "";
  const std::string clean = CleanNumber(number);
  if (clean.empty()) return "";
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = std::string(scheme) + "://";
  for (char c : clean) {
    if (Plain(c)) {
      url += c;
    } else {
      url += '%';
      url += kHex[static_cast<unsigned char>(c) >> 4];
      url += kHex[static_cast<unsigned char>(c) & 15];
    }
  }
  return url;
}

}  // namespace qx::phone
