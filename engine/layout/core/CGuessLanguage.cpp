// Block counting first (any CJK block dominant means Chinese), then an n-gram rank distance
// (Cavnar and Trenkle) over the 20 most frequent trigrams of the text. Text is lower-cased
// under a fixed "C.UTF-8" locale object, never the process locale, so a guess does not
// change with whoever called setlocale.
#include "engine/layout/core/CGuessLanguage.h"

#include "engine/layout/core/CTextHyphenator.h"
#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/core/MPResourceFile.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <strings.h>

const char CGuessLanguage::DEFAULT_LANGUAGE[] = "zh";
std::vector<std::wstring> CGuessLanguage::s_vecBlock;
int CGuessLanguage::s_arrBlockNameIndex[4096];
std::map<std::string, CGuessLanguage::Model> CGuessLanguage::s_mapModel;
std::map<std::string, CGuessLanguage::LoadedModel> CGuessLanguage::s_mapKeyModel;
std::vector<std::string> CGuessLanguage::s_vecAllLatin;
std::vector<std::string> CGuessLanguage::s_vecExtendedLatin;

namespace {

locale_t LowerLocale() {
  static locale_t s_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return s_locale;
}

wchar_t Lower(wchar_t c) {
  // ASCII, most of what is guessed, lowers the same in every locale.
  if (static_cast<uint32_t>(c) < 0x80) return c >= L'A' && c <= L'Z' ? c + 32 : c;
  locale_t loc = LowerLocale();
  if (loc) return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), loc));
  return c >= L'A' && c <= L'Z' ? c + 32 : c;
}

bool Contains(const std::wstring& runs, const wchar_t* name) {
  return runs.find(name) != std::wstring::npos;
}

}  // namespace

int MP_Str2Int(const wchar_t* text) {
  // Unsigned arithmetic: an over-long or garbled number wraps instead of overflowing.
  unsigned value = 0;
  for (; text && *text; ++text) value = value * 10u + static_cast<unsigned>(*text - L'0');
  return static_cast<int>(value);
}

bool CGuessLanguage::LoadBlocks() {
  std::vector<std::wstring> lines;
  if (!MPReadResourceLines(MPResourcePath(L"Resource/GuessLanguage/Blocks.txt"), &lines))
    return false;
  for (const std::wstring& line : lines) {
    if (line[0] == L';' || line[0] == L'#' || line.size() <= 12) continue;
    unsigned first = MP_Parse4DigitHexValue(line.c_str());
    unsigned last = MP_Parse4DigitHexValue(line.c_str() + 6);
    int index = static_cast<int>(s_vecBlock.size());
    s_vecBlock.push_back(line.substr(12));
    unsigned end = std::min<unsigned>((last + 1) / 16, 4096);
    for (unsigned i = first / 16; i < end; ++i) s_arrBlockNameIndex[i] = index;
  }
  return true;
}

bool CGuessLanguage::LoadModel(const wchar_t* file, const char* code) {
  std::vector<std::wstring> lines;
  if (!MPReadResourceLines(MPResourcePath(file), &lines)) return false;
  Model model;
  for (const std::wstring& line : lines) {
    if (line[0] == L';' || line[0] == L'#' || line.size() <= 4) continue;
    model.emplace_back(line.substr(0, 3), MP_Str2Int(line.c_str() + 4));
  }
  // Bisected later: keep it in order even when the file is not.
  std::stable_sort(model.begin(), model.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // The guesses look trigrams up by key: the first of equal trigrams, as a bisection of the
  // model finds it.
  KeyModel keyed;
  for (size_t i = 0; i < model.size(); ++i) {
    if (i > 0 && model[i].first == model[i - 1].first) continue;
    Key k{0, 0, 0};
    for (size_t c = 0; c < 3 && c < model[i].first.size(); ++c)
      k[c] = static_cast<int32_t>(model[i].first[c]);
    keyed.emplace_back(k, model[i].second);
  }
  std::sort(keyed.begin(), keyed.end());
  LoadedModel loaded;
  loaded.table = BuildTable(keyed);
  loaded.keyed = std::move(keyed);
  s_mapKeyModel[code] = std::move(loaded);
  s_mapModel[code] = std::move(model);
  return true;
}

CGuessLanguage::KeyTable CGuessLanguage::BuildTable(const KeyModel& model) {
  KeyTable table;
  size_t size = 16;
  while (size < 2 * model.size()) size *= 2;
  table.slots.assign(size, 0);
  table.values.assign(size, 0);
  table.shift = 64 - __builtin_ctzll(size);
  for (const auto& entry : model) {
    const uint64_t packed = PackKey(entry.first);
    if (packed == 0) return KeyTable{};  // a character past Unicode: the model is walked
    size_t slot = static_cast<size_t>((packed * 0x9E3779B97F4A7C15ull) >> table.shift);
    while (table.slots[slot] != 0) slot = (slot + 1) & (size - 1);
    table.slots[slot] = packed;
    table.values[slot] = entry.second;
  }
  table.usable = true;
  return table;
}

bool CGuessLanguage::Initialize() {
  if (!MPGetResourceDir()) return false;
  if (s_vecAllLatin.empty()) s_vecAllLatin = {"en", "de"};
  if (s_vecExtendedLatin.empty()) s_vecExtendedLatin = {"de"};
  if (s_vecBlock.empty()) {
    std::fill(std::begin(s_arrBlockNameIndex), std::end(s_arrBlockNameIndex), 0);
    if (!LoadBlocks()) return false;
  }
  if (!s_mapModel.empty()) return true;
  return LoadModel(L"Resource/GuessLanguage/en.txt", "en") &&
         LoadModel(L"Resource/GuessLanguage/de.txt", "de");
}

void CGuessLanguage::Destroy() {
  s_vecBlock.clear();
  std::fill(std::begin(s_arrBlockNameIndex), std::end(s_arrBlockNameIndex), 0);
  s_mapModel.clear();
  s_mapKeyModel.clear();
  s_vecAllLatin.clear();
  s_vecExtendedLatin.clear();
}

std::wstring CGuessLanguage::FindRuns(const std::wstring& text) const {
  std::wstring runs;
  if (text.empty() || s_vecBlock.empty()) return runs;
  std::vector<size_t> counts(s_vecBlock.size(), 0);
  for (wchar_t c : text) {
    unsigned cp = static_cast<unsigned>(c);
    if (cp < 0x10000) ++counts[s_arrBlockNameIndex[cp / 16]];
  }
  for (size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] == 0) continue;  // no share, and most blocks have none
    size_t percent = counts[i] * 100 / text.size();
    if (percent >= kDominantPercent ||
        (percent >= kBasicLatinPercent && s_vecBlock[i] == L"Basic Latin"))
      runs += s_vecBlock[i];
  }
  return runs;
}

// The counts and their order are those of a map of the text's trigrams: every trigram among
// the first kModelHead in trigram order and every one seen twice or more, by count
// (descending), equal counts in trigram order. Characters of 21 bits (all of Unicode) pack
// three to a 64-bit number whose order is the trigrams' order; those are counted in an open
// hash table whose slots belong to a call by its stamp, so no call clears it (a paragraph's
// trigrams are mostly distinct, and sorting them all cost more than the rest of the guess). A
// text with other characters sorts the keys. With headOnly, only the entries a distance reads
// are kept, and not ordered.
void CGuessLanguage::OrderedCounts(const wchar_t* text, size_t size, uint32_t all,
                                   std::vector<Counted>& out, bool headOnly) {
  out.clear();
  if (size < 3) return;
  const size_t n = size - 2;
  auto order = [](const Counted& a, const Counted& b) {
    return a.count != b.count ? a.count > b.count : a.key < b.key;
  };
  // Counted trigrams as (key, count), the key packing the three characters in order.
  thread_local std::vector<std::pair<uint64_t, uint32_t>> seen;
  seen.clear();
  // Scratch the size of a giant paragraph is not kept for the next one.
  struct Release {
    ~Release() {
      if (seen.capacity() > kKeptText) std::vector<std::pair<uint64_t, uint32_t>>().swap(seen);
    }
  } release;
  int bits = 0;  // of a character in a key
  if (all < (1u << 16) && n < 0xFFFF) {
    // Characters of the basic plane pack into 48 bits and the count into the 16 below, one
    // word a slot; the table is kept half empty or more, and emptied again through the slots
    // it used, so a paragraph touches a few kilobytes.
    bits = 16;
    thread_local std::vector<uint64_t> table;
    thread_local std::vector<uint32_t> used;
    size_t slots = 64;
    while (slots < n + n / 2) slots *= 2;
    if (table.size() < slots) table.assign(slots, 0);
    const int shift = 64 - __builtin_ctzll(slots);
    uint64_t* t = table.data();
    // At most one new slot a trigram: the list of used slots is written by index.
    if (used.size() < n) used.resize(n);
    uint32_t* usedAt = used.data();
    size_t usedCount = 0;
    uint64_t window = (static_cast<uint64_t>(text[0]) << 16) | static_cast<uint64_t>(text[1]);
    for (size_t i = 0; i < n; ++i) {
      window = (window << 16 | static_cast<uint64_t>(text[i + 2])) & ((1ull << 48) - 1);
      size_t slot = static_cast<size_t>((window * 0x9E3779B97F4A7C15ull) >> shift);
      for (;;) {
        const uint64_t v = t[slot];
        if (v == 0) {
          t[slot] = window << 16 | 1;
          usedAt[usedCount++] = static_cast<uint32_t>(slot);
          break;
        }
        if (v >> 16 == window) {
          t[slot] = v + 1;
          break;
        }
        slot = (slot + 1) & (slots - 1);
      }
    }
    seen.reserve(usedCount);
    if (headOnly) {
      // Trigrams seen twice or more first: when those the distance reads fill its head, it
      // reads none seen once (most of a paragraph's).
      size_t readable = 0;
      for (size_t u = 0; u < usedCount; ++u) {
        const uint64_t v = t[usedAt[u]];
        if ((v & 0xFFFF) < 2) continue;
        seen.emplace_back(v >> 16, static_cast<uint32_t>(v & 0xFFFF));
        const uint64_t key = v >> 16;
        const uint64_t a = key >> 32, b = (key >> 16) & 0xFFFF, c = key & 0xFFFF;
        readable += !((a == L' ' && b == L' ') || (b == L' ' && c == L' '));
      }
      if (readable < kModelHead) {
        for (size_t u = 0; u < usedCount; ++u) {
          const uint64_t v = t[usedAt[u]];
          if ((v & 0xFFFF) < 2) seen.emplace_back(v >> 16, static_cast<uint32_t>(v & 0xFFFF));
        }
      }
      for (size_t u = 0; u < usedCount; ++u) t[usedAt[u]] = 0;
    } else {
      for (size_t u = 0; u < usedCount; ++u) {
        const size_t slot = usedAt[u];
        seen.emplace_back(t[slot] >> 16, static_cast<uint32_t>(t[slot] & 0xFFFF));
        t[slot] = 0;
      }
    }
  } else if (all < (1u << 21)) {
    // Any character of Unicode: 63-bit keys, slots a call claims by its stamp.
    bits = 21;
    struct Slot {
      uint64_t key;
      uint32_t count, stamp;
    };
    thread_local std::vector<Slot> table;
    thread_local uint32_t stamp = 0;
    thread_local std::vector<uint32_t> used;
    size_t slots = 64;
    while (slots < 2 * n) slots *= 2;
    if (table.size() < slots) {
      table.assign(slots, Slot{0, 0, 0});
      stamp = 0;
    }
    if (++stamp == 0) {
      std::fill(table.begin(), table.end(), Slot{0, 0, 0});
      stamp = 1;
    }
    const int shift = 64 - __builtin_ctzll(slots);
    const uint32_t now = stamp;
    Slot* t = table.data();
    if (used.size() < n) used.resize(n);
    uint32_t* usedAt = used.data();
    size_t usedCount = 0;
    uint64_t window = (static_cast<uint64_t>(text[0]) << 21) | static_cast<uint64_t>(text[1]);
    for (size_t i = 0; i < n; ++i) {
      window = (window << 21 | static_cast<uint64_t>(text[i + 2])) & ((1ull << 63) - 1);
      size_t slot = static_cast<size_t>((window * 0x9E3779B97F4A7C15ull) >> shift);
      for (;;) {
        Slot& s = t[slot];
        if (s.stamp != now) {
          s = Slot{window, 1, now};
          usedAt[usedCount++] = static_cast<uint32_t>(slot);
          break;
        }
        if (s.key == window) {
          ++s.count;
          break;
        }
        slot = (slot + 1) & (slots - 1);
      }
    }
    seen.reserve(usedCount);
    for (size_t u = 0; u < usedCount; ++u) seen.emplace_back(t[usedAt[u]].key, t[usedAt[u]].count);
    if (table.size() > 2 * kKeptText) {
      std::vector<Slot>().swap(table);
      std::vector<uint32_t>().swap(used);
    }
  }
  if (bits > 0) {
    const uint64_t mask = (1ull << bits) - 1;
    auto unpack = [mask, bits](uint64_t v, int count) {
      return Counted{{static_cast<int32_t>(v >> (2 * bits)),
                      static_cast<int32_t>((v >> bits) & mask), static_cast<int32_t>(v & mask)},
                     count};
    };
    if (headOnly) {
      // The distance reads the first kModelHead of the order it does not skip, and adds up
      // what it reads in any order: only which ones they are matters. Trigrams seen twice or
      // more come first in the order; when those it reads fill the head, none seen once is.
      for (const auto& e : seen) {
        const int count = static_cast<int>(e.second);
        if (count < 2) continue;
        const Counted c = unpack(e.first, count);
        if (!Skipped(c.key)) out.push_back(c);
      }
      if (out.size() < kModelHead) {
        // Then the first kModelHead trigrams in trigram order, kept whatever their count.
        if (seen.size() > kModelHead)
          std::nth_element(seen.begin(), seen.begin() + kModelHead, seen.end(),
                           [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < seen.size() && i < kModelHead; ++i) {
          const int count = static_cast<int>(seen[i].second);
          if (count >= 2) continue;
          const Counted c = unpack(seen[i].first, count);
          if (!Skipped(c.key)) out.push_back(c);
        }
      }
      if (out.size() > kModelHead) {
        std::nth_element(out.begin(), out.begin() + (kModelHead - 1), out.end(), order);
        out.resize(kModelHead);
      }
      return;
    }
    for (const auto& e : seen) {
      const int count = static_cast<int>(e.second);
      if (count >= 2) out.push_back(unpack(e.first, count));
    }
    // The first kModelHead trigrams in order are kept whatever their count.
    if (seen.size() > kModelHead)
      std::nth_element(seen.begin(), seen.begin() + kModelHead, seen.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < seen.size() && i < kModelHead; ++i) {
      const int count = static_cast<int>(seen[i].second);
      if (count < 2) out.push_back(unpack(seen[i].first, count));
    }
    // Keys are distinct and order as their characters do: one order, the stable one's.
    std::sort(out.begin(), out.end(), order);
    return;
  }
  auto keep = [&out](const Key& key, int count) {
    if (out.size() < kModelHead || count >= 2) out.push_back({key, count});
  };
  std::vector<Key> keys(n);
  for (size_t i = 0; i < n; ++i)
    keys[i] = {static_cast<int32_t>(text[i]), static_cast<int32_t>(text[i + 1]),
               static_cast<int32_t>(text[i + 2])};
  std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < n;) {
    size_t j = i + 1;
    while (j < n && keys[j] == keys[i]) ++j;
    keep(keys[i], static_cast<int>(j - i));
    i = j;
  }
  // Equal counts keep trigram order, so the same text always gives the same head.
  std::stable_sort(out.begin(), out.end(),
                   [](const Counted& a, const Counted& b) { return a.count > b.count; });
}

void CGuessLanguage::CreateOrderedModel(const std::wstring& text, Model& model) {
  model.clear();
  std::vector<Counted> counted;
  uint32_t all = 0;
  for (wchar_t c : text) all |= static_cast<uint32_t>(c);
  OrderedCounts(text.data(), text.size(), all, counted, false);
  model.reserve(counted.size());
  for (const Counted& c : counted)
    model.emplace_back(Trigram{static_cast<wchar_t>(c.key[0]), static_cast<wchar_t>(c.key[1]),
                               static_cast<wchar_t>(c.key[2])},
                       c.count);
}

int CGuessLanguage::Distance(const Model& sample, const Model& language) {
  long long sum = 0;  // model numbers come from a file: keep the sum from overflowing
  size_t counted = 0;
  for (const auto& entry : sample) {
    if (counted >= kModelHead) break;
    const Trigram& t = entry.first;
    if (t.find(L"  ") != Trigram::npos) continue;
    ++counted;
    auto it = std::lower_bound(language.begin(), language.end(), t,
                               [](const auto& e, const Trigram& key) { return e.first < key; });
    if (it != language.end() && it->first == t)
      sum += std::llabs(static_cast<long long>(entry.second) - it->second);
    else
      sum += 300;  // a trigram the language does not know costs more than any rank
  }
  return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

int CGuessLanguage::KeyDistance(const std::vector<Counted>& sample, const LoadedModel& model) {
  // The trigrams counted are the first kModelHead not skipped; their sum does not depend on
  // their order.
  Counted counted[kModelHead];
  size_t k = 0;
  for (const Counted& entry : sample) {
    if (k >= kModelHead) break;
    if (Skipped(entry.key)) continue;
    counted[k++] = entry;
  }
  long long sum = 0;
  const KeyTable& table = model.table;
  if (table.usable) {
    const size_t mask = table.slots.size() - 1;
    for (size_t i = 0; i < k; ++i) {
      // Every key of the model packs: one that does not is not among them.
      const uint64_t packed = PackKey(counted[i].key);
      bool found = false;
      if (packed != 0) {
        size_t slot = static_cast<size_t>((packed * 0x9E3779B97F4A7C15ull) >> table.shift);
        for (; table.slots[slot] != 0; slot = (slot + 1) & mask) {
          if (table.slots[slot] != packed) continue;
          sum += std::llabs(static_cast<long long>(counted[i].count) - table.values[slot]);
          found = true;
          break;
        }
      }
      if (!found) sum += 300;  // a trigram the language does not know costs more than any rank
    }
    return static_cast<int>(std::min<long long>(sum, INT_MAX));
  }
  // Taken in key order, the model is read once from its start.
  const KeyModel& language = model.keyed;
  std::sort(counted, counted + k, [](const Counted& a, const Counted& b) { return a.key < b.key; });
  auto it = language.begin();
  for (size_t i = 0; i < k; ++i) {
    while (it != language.end() && it->first < counted[i].key) ++it;
    if (it != language.end() && it->first == counted[i].key)
      sum += std::llabs(static_cast<long long>(counted[i].count) - it->second);
    else
      sum += 300;  // a trigram the language does not know costs more than any rank
  }
  return static_cast<int>(std::min<long long>(sum, INT_MAX));
}

const char* CGuessLanguage::Check(const std::wstring& text,
                                  const std::vector<std::string>& candidates) const {
  uint32_t all = 0;
  for (wchar_t c : text) all |= static_cast<uint32_t>(c);
  return CheckText(text.data(), text.size(), all, candidates);
}

const char* CGuessLanguage::CheckText(const wchar_t* text, size_t size, uint32_t all,
                                      const std::vector<std::string>& candidates) const {
  // A guess a paragraph: the scratch stays with the thread.
  thread_local std::vector<Counted> sample;
  // Scratch the size of a giant paragraph is not kept for the next one.
  struct Release {
    ~Release() {
      if (sample.capacity() > kKeptText) std::vector<Counted>().swap(sample);
    }
  } release;
  OrderedCounts(text, size, all, sample, true);
  const char* best = DEFAULT_LANGUAGE;
  int bestDistance = 0;
  bool any = false;
  for (const std::string& code : candidates) {
    for (const auto& model : s_mapKeyModel) {
      if (strcasecmp(model.first.c_str(), code.c_str()) != 0) continue;
      int d = KeyDistance(sample, model.second);
      if (!any || d < bestDistance) {
        any = true;
        bestDistance = d;
        best = code.c_str();
      }
      break;
    }
  }
  return best;
}

const char* CGuessLanguage::GetLanguage(const std::wstring& text) const {
  return GetLanguage(text.data(), text.size());
}

// FindRuns over the lowered text, in the same pass that lowers it: a paragraph's characters
// fall in a few blocks, and only those are looked at again.
const char* CGuessLanguage::GetLanguage(const wchar_t* text, size_t length) const {
  if (s_vecBlock.empty() || s_mapModel.empty()) return DEFAULT_LANGUAGE;
  if (length < kMinLength) return DEFAULT_LANGUAGE;
  thread_local std::wstring lower;
  thread_local std::vector<size_t> counts;
  thread_local std::vector<int> touched;
  thread_local std::wstring runs;
  // A paragraph's copy stays for the next one, unless it is one no book's paragraph is.
  struct Keep {
    ~Keep() {
      if (lower.capacity() > kKeptText) std::wstring().swap(lower);
    }
  } keep;
  lower.resize(length);
  if (counts.size() != s_vecBlock.size()) counts.assign(s_vecBlock.size(), 0);
  touched.clear();
  uint32_t all = 0;
  // Most of what is guessed is ASCII, whose characters share one block in any usual table.
  const int ascii = s_arrBlockNameIndex[0];
  bool oneAscii = true;
  for (int i = 1; i < 8; ++i) oneAscii = oneAscii && s_arrBlockNameIndex[i] == ascii;
  size_t asciiCount = 0;
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = text[i];
    if (oneAscii && static_cast<uint32_t>(c) < 0x80) {
      if (c >= L'A' && c <= L'Z') c += 32;
      lower[i] = c;
      all |= static_cast<uint32_t>(c);
      ++asciiCount;
      continue;
    }
    c = Lower(c);
    lower[i] = c;
    const unsigned cp = static_cast<unsigned>(c);
    all |= cp;
    if (cp < 0x10000) {
      const int block = s_arrBlockNameIndex[cp / 16];
      if (counts[static_cast<size_t>(block)]++ == 0) touched.push_back(block);
    }
  }
  if (asciiCount > 0) {
    if (counts[static_cast<size_t>(ascii)] == 0) touched.push_back(ascii);
    counts[static_cast<size_t>(ascii)] += asciiCount;
  }
  std::sort(touched.begin(), touched.end());
  runs.clear();
  for (int block : touched) {
    const size_t i = static_cast<size_t>(block);
    const size_t percent = counts[i] * 100 / length;
    counts[i] = 0;
    if (percent >= kDominantPercent ||
        (percent >= kBasicLatinPercent && s_vecBlock[i] == L"Basic Latin"))
      runs += s_vecBlock[i];
  }
  if (Contains(runs, L"CJK Unified Ideographs") || Contains(runs, L"Bopomofo") ||
      Contains(runs, L"KangXi Radicals"))
    return DEFAULT_LANGUAGE;
  if (Contains(runs, L"Extended Latin"))
    return CheckText(lower.data(), length, all, s_vecExtendedLatin);
  if (Contains(runs, L"Basic Latin")) return CheckText(lower.data(), length, all, s_vecAllLatin);
  return DEFAULT_LANGUAGE;
}
