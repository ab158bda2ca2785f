// Built on its own as well (the fuzz target): it needs nothing but the plain-id rule.
#include "iphone/Classes/QXSignInCode.h"

#include <vector>

#include "libs/business_model/qxpushid.h"

namespace qxsignin {

bool ParseSignInCode(const std::string& text, std::string* id) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(':', from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos || parts.size() > 3) break;
    from = at + 1;
  }
  if (parts.size() != 3 || parts[1] != "signin" || !qxpush::IsPlainPushId(parts[2])) return false;
  if (id) *id = parts[2];
  return true;
}

}  // namespace qxsignin
