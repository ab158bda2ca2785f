// The plain-id rule: a short ASCII set that cannot carry a parameter, a path or markup.
#include "libs/business_model/qxpushid.h"

#include <algorithm>

namespace qxpush {

bool IsPlainPushId(const std::string& id) {
  if (id.empty() || id.size() > kMaxIdBytes) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.' || c == ',';
  });
}

}  // namespace qxpush
