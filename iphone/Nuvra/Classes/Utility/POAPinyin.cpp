// The table is written as UTF-8 rows by tools/pinyin/make_pinyin_table.py; a character's
// first row is found through an index made once, so a long title costs one look-up per
// character instead of a walk over the rows.
#include "iphone/Nuvra/Classes/Utility/POAPinyin.h"

#include <cstdint>
#include <unordered_map>

#include "platform/foundation/utf8.h"

namespace {

struct Row {
  const char* syllable;
  const char* characters;
};

const Row kRows[] = {
#include "iphone/Nuvra/Classes/Utility/POAPinyinTable.inc"
};

// Decodes one UTF-8 character at s[*i]; false (and *i past the bad byte) for invalid input.
bool NextCodePoint(const std::string& s, size_t* i, uint32_t* cp) {
  unsigned char c = static_cast<unsigned char>(s[*i]);
  size_t n;
  uint32_t v;
  if (c < 0x80) { *cp = c; ++*i; return true; }
  if (c >= 0xC2 && c <= 0xDF) { n = 1; v = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 2; v = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 3; v = c & 0x07; }
  else { ++*i; return false; }
  if (*i + n >= s.size()) { ++*i; return false; }
  for (size_t k = 1; k <= n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[*i + k]);
    if ((d & 0xC0) != 0x80) { ++*i; return false; }
    v = (v << 6) | (d & 0x3F);
  }
  if ((n == 2 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) ||
      (n == 3 && (v < 0x10000 || v > 0x10FFFF))) {
    ++*i;
    return false;
  }
  *i += n + 1;
  *cp = v;
  return true;
}

const std::unordered_map<uint32_t, const char*>& Index() {
  static const auto* index = [] {
    auto* m = new std::unordered_map<uint32_t, const char*>;
    m->reserve(8192);
    for (const Row& row : kRows) {
      const std::string chars = row.characters;
      size_t i = 0;
      uint32_t cp;
      while (i < chars.size()) {
        if (NextCodePoint(chars, &i, &cp)) m->emplace(cp, row.syllable);  // first row wins
      }
    }
    return m;
  }();
  return *index;
}

}  // namespace

std::string POAPinyin::Convert(const std::string& text) {
  const auto& index = Index();
  std::string out;
  out.reserve(text.size() * 2);
  size_t i = 0;
  uint32_t cp;
  while (i < text.size()) {
    if (!NextCodePoint(text, &i, &cp)) continue;
    auto it = cp >= 0x80 ? index.find(cp) : index.end();
    if (it != index.end()) {
      out += it->second;
    } else {
      qx::AppendUtf8(&out, cp);
    }
  }
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}
