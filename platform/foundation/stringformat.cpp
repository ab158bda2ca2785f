// One scanner serves both filling and counting, so what is counted is exactly what is filled.
#include "platform/foundation/stringformat.h"

#include <algorithm>

#include "platform/foundation/bundle.h"

namespace qx {

namespace {

bool IsConversion(char c) { return c == '@' || c == 'd' || c == 's'; }

// Calls literal(text) and slot(index from 0) in format order.
template <class Literal, class Slot>
void Scan(std::string_view f, Literal literal, Slot slot) {
  int next = 0;
  size_t i = 0;
  while (i < f.size()) {
    const size_t pct = f.find('%', i);
    if (pct == std::string_view::npos) {
      literal(f.substr(i));
      return;
    }
    literal(f.substr(i, pct - i));
    i = pct + 1;
    if (i >= f.size()) {
      literal("%");
      return;
    }
    if (f[i] == '%') {
      literal("%");
      ++i;
      continue;
    }
    if (IsConversion(f[i])) {
      slot(next++);
      ++i;
      continue;
    }
    // "%<digits>$<conversion>"; at most 3 digits, so a position stays small.
    size_t j = i;
    int pos = 0;
    while (j < f.size() && j - i < 3 && f[j] >= '0' && f[j] <= '9') pos = pos * 10 + (f[j++] - '0');
    if (j > i && pos > 0 && j + 1 < f.size() && f[j] == '$' && IsConversion(f[j + 1])) {
      slot(pos - 1);
      i = j + 2;
      continue;
    }
    literal("%");  // not a placeholder: kept as written
  }
}

}  // namespace

std::string FormatText(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  Scan(format, [&](std::string_view s) { out.append(s); },
       [&](int index) {
         if (index >= 0 && static_cast<size_t>(index) < args.size()) out += args[index];
       });
  return out;
}

int FormatArgumentCount(std::string_view format) {
  int count = 0;
  Scan(format, [](std::string_view) {}, [&](int index) { count = std::max(count, index + 1); });
  return count;
}

std::string LocalizedFormat(const std::string& key, const std::string& fallback,
                            const std::vector<std::string>& args) {
  std::string text = Bundle::Main().LocalizedString(key, "");
  if (text == key || FormatArgumentCount(text) != FormatArgumentCount(fallback)) text = fallback;
  return FormatText(text, args);
}

}  // namespace qx
