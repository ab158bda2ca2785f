// Liang's method: every pattern that matches a substring of ".word." raises the gap values it
// covers; odd gaps allow a break. Patterns are kept sorted so that each candidate substring
// costs one bisection, and the search at a position stops when no pattern starts with it.
#include "engine/layout/core/CTextHyphenator.h"

#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/core/MPResourceFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace {

// A character of a word for the break rules: ASCII and German letters, ' and ^.
bool IsWordLetter(wchar_t c) {
  return c == L'\'' || c == L'^' || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') ||
         c == 0xC4 || c == 0xD6 || c == 0xDC || c == 0xDF || c == 0xE4 || c == 0xF6 || c == 0xFC;
}

wchar_t LowerLetter(wchar_t c) {
  if (c >= L'A' && c <= L'Z') return c + 32;
  if (c == 0xC4 || c == 0xD6 || c == 0xDC) return c + 32;  // Ä Ö Ü
  return c;
}

std::wstring StripHyphens(const std::wstring& s) {
  std::wstring out;
  for (wchar_t c : s)
    if (c != L'-') out.push_back(c);
  return out;
}

}  // namespace

CTextHyphenationPattern::CTextHyphenationPattern(const wchar_t* text, size_t length) {
  std::vector<uint8_t> values(1, 0);
  for (size_t i = 0; i < length; ++i) {
    wchar_t c = text[i];
    if (c >= L'0' && c <= L'9') {
      values.back() = static_cast<uint8_t>(c - L'0');
    } else {
      pLetters.push_back(static_cast<uint32_t>(c));
      values.push_back(0);
    }
  }
  nLength = static_cast<int>(pLetters.size());
  pValues = std::move(values);
}

int CTextPatternComparator::Compare(const uint32_t* a, size_t na, const uint32_t* b,
                                    size_t nb) {
  size_t n = std::min(na, nb);
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return na == nb ? 0 : na < nb ? -1 : 1;
}

bool CTextPatternComparator::operator()(const CTextHyphenationPattern& a,
                                        const CTextHyphenationPattern& b) const {
  return Compare(a.pLetters.data(), a.pLetters.size(), b.pLetters.data(), b.pLetters.size()) < 0;
}

const wchar_t* CTextHyphenator::PatternFile(MP_HYPHENATION_LANGUAGE language) {
  switch (language) {
    case MP_HYPHENATION_ENGLISH: return L"Resource/Hyphen/en.pattern";
    case MP_HYPHENATION_GERMAN: return L"Resource/Hyphen/de.pattern";
    case MP_HYPHENATION_GERMAN_TRADITIONAL: return L"Resource/Hyphen/de-traditional.pattern";
  }
  return nullptr;
}

bool CTextHyphenator::Load(const char* code) {
  if (!code) return false;
  if (strcasecmp(code, "en") == 0) return Load(MP_HYPHENATION_ENGLISH);
  if (strcasecmp(code, "de") == 0) return Load(MP_HYPHENATION_GERMAN);
  return false;
}

std::shared_ptr<const CTextHyphenator::PatternSet> CTextHyphenator::SharedPatterns(
    MP_HYPHENATION_LANGUAGE language) {
  const wchar_t* file = PatternFile(language);
  if (!file) return nullptr;
  const std::wstring path = MPResourcePath(file);
  static std::mutex lock;
  static std::map<std::wstring, std::shared_ptr<const PatternSet>> loaded;  // by file path
  std::lock_guard<std::mutex> guard(lock);
  auto known = loaded.find(path);
  if (known != loaded.end()) return known->second;
  std::vector<std::wstring> lines;
  if (!MPReadResourceLines(path, &lines)) return nullptr;
  auto set = std::make_shared<PatternSet>();
  PatternList& list = set->list;
  for (const std::wstring& line : lines) {
    if (line[0] == L';') continue;
    list.emplace_back(line.data(), line.size());
  }
  if (list.empty()) return nullptr;
  std::sort(list.begin(), list.end(), CTextPatternComparator());
  set->byFirst.assign(kIndexed, {0, 0});
  for (size_t i = 0; i < list.size(); ++i) {
    const std::vector<uint32_t>& letters = list[i].pLetters;
    if (letters.empty() || letters[0] >= kIndexed) continue;
    auto& run = set->byFirst[letters[0]];
    if (run.first == run.second) run.first = static_cast<uint32_t>(i);
    run.second = static_cast<uint32_t>(i + 1);
  }
  loaded[path] = set;
  return set;
}

std::shared_ptr<const std::vector<std::wstring>> CTextHyphenator::SharedEnExceptions() {
  const std::wstring path = MPResourcePath(L"Resource/Hyphen/en.pattern.exception");
  static std::mutex lock;
  static std::map<std::wstring, std::shared_ptr<const std::vector<std::wstring>>> loaded;
  std::lock_guard<std::mutex> guard(lock);
  auto known = loaded.find(path);
  if (known != loaded.end()) return known->second;
  std::vector<std::wstring> lines;
  if (!MPReadResourceLines(path, &lines)) return nullptr;
  auto words = std::make_shared<std::vector<std::wstring>>();
  for (std::wstring& line : lines) {
    if (line[0] == L';') continue;
    for (wchar_t& c : line) c = LowerLetter(c);
    words->push_back(std::move(line));
  }
  // The lookup bisects; a file out of order must not hide its words.
  std::stable_sort(words->begin(), words->end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     return StripHyphens(a) < StripHyphens(b);
                   });
  loaded[path] = words;
  return words;
}

bool CTextHyphenator::Load(MP_HYPHENATION_LANGUAGE language) {
  if (!MPGetResourceDir() || language == MP_HYPHENATION_NONE) return false;
  if (language == m_language && m_current) return !m_current->empty();
  m_language = language;
  m_current = nullptr;
  auto cached = m_cache.find(language);
  if (cached != m_cache.end()) {
    m_current = cached->second.get();
    return true;
  }
  if (language == MP_HYPHENATION_ENGLISH) m_exceptions = SharedEnExceptions();
  std::shared_ptr<const PatternSet> set = SharedPatterns(language);
  if (!set) return false;
  m_current = set.get();
  m_cache[language] = std::move(set);
  return true;
}

void CTextHyphenator::Destroy() {
  m_current = nullptr;
  m_cache.clear();
  m_exceptions.reset();
  m_language = MP_HYPHENATION_NONE;
}

void CTextHyphenator::Hyphenate(const std::wstring& dotted, std::vector<uint8_t>& result,
                                size_t n) const {
  if (!m_current || m_current->empty() || n < 2 || dotted.size() < n) return;
  if (result.size() < n - 1) result.resize(n - 1, 0);
  MarkGaps(dotted.data(), n, result.data());
}

void CTextHyphenator::MarkGaps(const wchar_t* dotted, size_t n, uint8_t* result) const {
  uint8_t small[kScratch];
  std::vector<uint8_t> large;
  uint8_t* v = small;
  if (n + 1 > kScratch) {
    large.resize(n + 1);
    v = large.data();
  }
  std::fill(v, v + n + 1, 0);
  const PatternList& list = m_current->list;
  for (size_t i = 0; i + 3 <= n; ++i) {
    // Patterns in [lo, hi) start with the d - 1 characters at i; being sorted, those with
    // character c next form one run, the pattern that ends there (if any) first.
    auto lo = list.begin(), hi = list.end();
    size_t d = 1;
    const uint32_t first = static_cast<uint32_t>(dotted[i]);
    if (first < kIndexed) {
      // Patterns of one letter sort before the longer ones of that letter, so the run
      // recorded at load is exactly the range the first search would find.
      const auto& run = m_current->byFirst[first];
      if (run.first == run.second) continue;
      lo = list.begin() + run.first;
      hi = list.begin() + run.second;
      if (lo->pLetters.size() == 1)
        for (int m = 0; m <= lo->nLength && i + m <= n; ++m) v[i + m] = std::max(v[i + m], lo->pValues[m]);
      d = 2;
    }
    for (; d <= n - i; ++d) {
      const size_t p = d - 1;
      const uint32_t c = static_cast<uint32_t>(dotted[i + p]);
      lo = std::lower_bound(lo, hi, c, [p](const CTextHyphenationPattern& q, uint32_t ch) {
        return q.pLetters.size() <= p || q.pLetters[p] < ch;
      });
      hi = std::upper_bound(lo, hi, c, [p](uint32_t ch, const CTextHyphenationPattern& q) {
        return ch < q.pLetters[p];
      });
      if (lo == hi) break;  // no pattern starts with this key, nor with any longer one
      if (lo->pLetters.size() != d) continue;
      for (int m = 0; m <= lo->nLength && i + m <= n; ++m) v[i + m] = std::max(v[i + m], lo->pValues[m]);
    }
  }
  for (size_t k = 0; k + 1 < n; ++k) result[k] = v[k + 1] % 2;
}

std::vector<uint8_t> CTextHyphenator::GetHyphenationInfo(const std::wstring& word) const {
  const size_t L = word.size();
  std::vector<uint8_t> result(L + 1, 0);
  if (m_language == MP_HYPHENATION_ENGLISH && GetEnExceptionInfo(word, result)) return result;
  if (L < 4) return result;  // two characters must stay on each side of a break
  // Scratch of this call only: the dotted word, its letter flags and the pattern marks.
  wchar_t dottedSmall[kScratch];
  uint8_t flagsSmall[kScratch], marksSmall[kScratch];
  std::vector<wchar_t> dottedLarge;
  std::vector<uint8_t> flagsLarge, marksLarge;
  wchar_t* dotted = dottedSmall;
  uint8_t* letter = flagsSmall;
  uint8_t* marks = marksSmall;
  if (L + 2 > kScratch) {
    dottedLarge.resize(L + 2);
    flagsLarge.resize(L + 2);
    marksLarge.resize(L + 2);
    dotted = dottedLarge.data();
    letter = flagsLarge.data();
    marks = marksLarge.data();
  }
  dotted[0] = dotted[L + 1] = L'.';
  for (size_t i = 0; i < L; ++i) {
    letter[i] = IsWordLetter(word[i]);
    dotted[i + 1] = letter[i] ? LowerLetter(word[i]) : L'.';
  }
  std::fill(marks, marks + L + 1, 0);
  // Without patterns only the breaks after the word's own hyphens remain.
  if (m_current && !m_current->empty()) MarkGaps(dotted, L + 2, marks);
  auto letterOrHyphen = [&](size_t i) { return letter[i] || word[i] == L'-'; };
  for (size_t k = 2; k + 2 <= L; ++k) {
    if (word[k - 1] == L'-') {
      result[k] = k >= 3 && letterOrHyphen(k - 3) && letterOrHyphen(k - 2) &&
                  letterOrHyphen(k) && letterOrHyphen(k + 1);
    } else {
      result[k] = marks[k] && letter[k - 2] && letter[k - 1] && letter[k] && letter[k + 1];
    }
  }
  return result;
}

int CTextHyphenator::CompareEnException(const std::wstring& word, const std::wstring& entry) {
  size_t e = 0;
  for (size_t w = 0; w < word.size(); ++w, ++e) {
    if (e < entry.size() && entry[e] == L'-') ++e;
    if (e >= entry.size()) return 1;  // the word sorts after (an order)
    if (word[w] != entry[e]) return static_cast<uint32_t>(entry[e]) < static_cast<uint32_t>(word[w]) ? 1 : -1;
  }
  return e >= entry.size() ? 0 : -1;
}

bool CTextHyphenator::GetEnExceptionInfo(const std::wstring& word,
                                         std::vector<uint8_t>& result) const {
  if (!m_exceptions || m_exceptions->empty()) return false;
  std::wstring lower(word);
  for (wchar_t& c : lower) {
    if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'))) return false;
    c = LowerLetter(c);
  }
  const std::vector<std::wstring>& exceptions = *m_exceptions;
  size_t lo = 0, hi = exceptions.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = CompareEnException(lower, exceptions[mid]);
    if (c == 0) {
      const std::wstring& entry = exceptions[mid];
      if (result.size() < word.size() + 1) result.resize(word.size() + 1, 0);
      size_t passed = 0;
      for (size_t i = 0; i < entry.size(); ++i) {
        if (entry[i] >= L'a' && entry[i] <= L'z') continue;
        ++passed;
        size_t at = i + 1 - passed;
        if (at < result.size()) result[at] = 1;
      }
      return true;
    }
    if (c > 0) lo = mid + 1;
    else hi = mid;
  }
  return false;
}

unsigned MP_Parse4DigitHexValue(const wchar_t* text) {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    wchar_t c = text ? text[i] : 0;
    unsigned d = 0;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    value = value * 16 + d;
    if (!c) {  // a short text: the missing digits count 0
      for (int k = i + 1; k < 4; ++k) value *= 16;
      break;
    }
  }
  return value;
}
