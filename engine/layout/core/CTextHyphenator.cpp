// Liang's method: every pattern that matches a substring of ".word." raises the gap values it
// covers; odd gaps allow a break. Patterns are kept sorted so that each candidate substring
// costs one bisection, and the search at a position stops when no pattern starts with it.
#include "engine/layout/core/CTextHyphenator.h"

#include "engine/layout/core/MPInitialize.h"
#include "engine/layout/core/MPResourceFile.h"

#include <algorithm>
#include <cstring>
#include <memory>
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

// StripHyphens(a) < StripHyphens(b), without making either.
bool KeyBefore(const std::wstring& a, const std::wstring& b) {
  size_t i = 0, k = 0;
  for (;;) {
    while (i < a.size() && a[i] == L'-') ++i;
    while (k < b.size() && b[k] == L'-') ++k;
    if (i == a.size() || k == b.size()) return i == a.size() && k < b.size();
    if (a[i] != b[k]) return std::char_traits<wchar_t>::lt(a[i], b[k]);
    ++i;
    ++k;
  }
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
  std::string bytes;
  if (!MPReadResourceBytes(path, &bytes)) return nullptr;
  // The shipped file, byte for byte, has its trie made already; a file changed in any way is
  // built from its text.
  std::shared_ptr<const PatternSet> set;
  for (size_t i = 0; i < kShippedHyphenTableCount && !set; ++i) {
    const CTextHyphenShippedTable& table = kShippedHyphenTables[i];
    if (bytes.size() == table.size && memcmp(bytes.data(), table.bytes, table.size) == 0)
      set = ShippedPatterns(table);
  }
  if (!set) set = BuildPatterns(MPDecodeResourceText(bytes));
  if (!set) return nullptr;
  loaded[path] = set;
  return set;
}

std::shared_ptr<const CTextHyphenator::PatternSet> CTextHyphenator::ShippedPatterns(
    const CTextHyphenShippedTable& table) {
  auto set = std::make_shared<PatternSet>();
  set->list = table.list;
  set->count = table.patterns;
  set->values = table.values;
  set->valueCount = table.valueCount;
  set->nodes = table.nodes;
  set->nodeCount = table.nodeCount;
  set->childLetter = table.childLetter;
  set->childNode = table.childNode;
  set->childCount = table.childCount;
  set->rootByLetter = table.rootByLetter;
  return set;
}

std::shared_ptr<const CTextHyphenator::PatternSet> CTextHyphenator::BuildPatterns(
    const std::wstring& text) {
  // Read in file order into scratch arrays (as CTextHyphenationPattern reads one), sorted,
  // then laid out again in sorted order so that a search reads neighbouring memory.
  // A line of n characters gives at most n letters and n + 1 values: both arrays are sized
  // for the whole text up front, written by index, and cut to what was read.
  std::vector<uint32_t> letters(text.size());
  std::vector<uint8_t> values(text.size() + 1);
  size_t letterCount = 0, valueCount = 0;
  struct Read {
    uint32_t letters = 0, values = 0, length = 0;
  };
  std::vector<Read> read;
  MPForEachResourceLine(text, [&](const wchar_t* line, size_t length) {
    if (line[0] == L';') return;
    Read p;
    p.letters = static_cast<uint32_t>(letterCount);
    p.values = static_cast<uint32_t>(valueCount);
    values[valueCount++] = 0;
    for (size_t i = 0; i < length; ++i) {
      const wchar_t c = line[i];
      if (c >= L'0' && c <= L'9') {
        values[valueCount - 1] = static_cast<uint8_t>(c - L'0');
      } else {
        letters[letterCount++] = static_cast<uint32_t>(c);
        values[valueCount++] = 0;
        ++p.length;
      }
    }
    read.push_back(p);
  });
  letters.resize(letterCount);
  values.resize(valueCount);
  if (read.empty()) return nullptr;
  // Patterns of equal letters keep their file order (the first one found applies). Most
  // comparisons are decided by the first six letters packed ten bits each (letter + 1, 0 past
  // the end, so a shorter pattern sorts first). A letter too large for ten bits (the English
  // patterns hold the ligatures U+FB00-FB04) packs as 1023 and ends the head: two heads
  // equal that far go to the letters themselves.
  struct Sorted {
    uint64_t head;
    Read p;
  };
  std::vector<Sorted> order(read.size());
  for (size_t i = 0; i < read.size(); ++i) {
    uint64_t head = 0;
    bool packing = true;
    for (uint32_t k = 0; k < 6; ++k) {
      uint64_t packed = 0;
      if (packing && k < read[i].length) {
        const uint32_t c = letters[read[i].letters + k];
        packed = c < 1022 ? c + 1 : 1023;
        packing = c < 1022;
      }
      head = head << 10 | packed;
    }
    order[i] = {head, read[i]};
  }
  // The shipped files are written in this order: checking it costs one pass, where sorting
  // them again cost more than the rest of the load. A file in another order is sorted.
  auto before = [&letters](const Sorted& a, const Sorted& b) {
    if (a.head != b.head) return a.head < b.head;
    return CTextPatternComparator::Compare(letters.data() + a.p.letters, a.p.length,
                                           letters.data() + b.p.letters, b.p.length) < 0;
  };
  if (!std::is_sorted(order.begin(), order.end(), before))
    std::stable_sort(order.begin(), order.end(), before);
  for (size_t i = 0; i < read.size(); ++i) read[i] = order[i].p;
  auto set = std::make_shared<PatternSet>();
  set->ownList.reserve(read.size());
  set->ownValues.reserve(values.size());
  for (const Read& r : read) {
    set->ownList.push_back({static_cast<uint32_t>(set->ownValues.size()), r.length});
    set->ownValues.insert(set->ownValues.end(), values.begin() + r.values,
                          values.begin() + r.values + r.length + 1);
  }
  // Breadth first over the sorted patterns: the patterns below a node are a run [lo, hi)
  // sharing its depth letters, the one of exactly that length first, then one run a next
  // letter in order.
  struct Open {
    uint32_t node, lo, hi, depth;
  };
  auto letter = [&](uint32_t k, uint32_t depth) { return letters[read[k].letters + depth]; };
  std::vector<Node>& nodes = set->ownNodes;
  std::vector<uint32_t>& childLetter = set->ownChildLetter;
  std::vector<uint32_t>& childNode = set->ownChildNode;
  nodes.emplace_back();
  std::vector<Open> open{{0, 0, static_cast<uint32_t>(read.size()), 0}};
  for (size_t at = 0; at < open.size(); ++at) {
    const Open o = open[at];
    uint32_t k = o.lo;
    if (o.depth > 0 && read[k].length == o.depth) nodes[o.node].pattern = static_cast<int32_t>(k);
    while (k < o.hi && read[k].length == o.depth) ++k;
    nodes[o.node].first = static_cast<uint32_t>(childLetter.size());
    while (k < o.hi) {
      const uint32_t c = letter(k, o.depth);
      uint32_t end = k + 1;
      while (end < o.hi && letter(end, o.depth) == c) ++end;
      const uint32_t child = static_cast<uint32_t>(nodes.size());
      nodes.emplace_back();
      childLetter.push_back(c);
      childNode.push_back(child);
      ++nodes[o.node].count;
      open.push_back({child, k, end, o.depth + 1});
      k = end;
    }
  }
  set->ownRootByLetter.assign(kIndexed, 0);
  const Node& root = nodes[0];
  for (uint32_t i = root.first; i < root.first + root.count; ++i)
    if (childLetter[i] < kIndexed) set->ownRootByLetter[childLetter[i]] = childNode[i];
  set->list = set->ownList.data();
  set->count = set->ownList.size();
  set->values = set->ownValues.data();
  set->valueCount = set->ownValues.size();
  set->nodes = nodes.data();
  set->nodeCount = nodes.size();
  set->childLetter = childLetter.data();
  set->childNode = childNode.data();
  set->childCount = childLetter.size();
  set->rootByLetter = set->ownRootByLetter.data();
  return set;
}

bool CTextHyphenator::ShippedTablesMatchTheirFiles() {
  if (kShippedHyphenTableCount == 0) return false;
  for (size_t i = 0; i < kShippedHyphenTableCount; ++i) {
    const CTextHyphenShippedTable& table = kShippedHyphenTables[i];
    const std::shared_ptr<const PatternSet> built =
        BuildPatterns(MPDecodeResourceText(std::string(table.bytes, table.size)));
    const std::shared_ptr<const PatternSet> made = ShippedPatterns(table);
    if (!built || built->count != made->count || built->valueCount != made->valueCount ||
        built->nodeCount != made->nodeCount || built->childCount != made->childCount)
      return false;
    auto samePattern = [](const Pattern& a, const Pattern& b) {
      return a.values == b.values && a.length == b.length;
    };
    auto sameNode = [](const Node& a, const Node& b) {
      return a.first == b.first && a.count == b.count && a.pattern == b.pattern;
    };
    if (!std::equal(built->list, built->list + built->count, made->list, samePattern) ||
        !std::equal(built->values, built->values + built->valueCount, made->values) ||
        !std::equal(built->nodes, built->nodes + built->nodeCount, made->nodes, sameNode) ||
        !std::equal(built->childLetter, built->childLetter + built->childCount, made->childLetter) ||
        !std::equal(built->childNode, built->childNode + built->childCount, made->childNode) ||
        !std::equal(built->rootByLetter, built->rootByLetter + kIndexed, made->rootByLetter))
      return false;
  }
  for (size_t i = 0; i < kShippedHyphenExceptionCount; ++i) {
    const CTextHyphenShippedExceptions& list = kShippedHyphenExceptions[i];
    const std::shared_ptr<const std::vector<std::wstring>> built =
        BuildEnExceptions(MPDecodeResourceText(std::string(list.bytes, list.size)));
    if (built->size() != list.count) return false;
    for (size_t k = 0; k < list.count; ++k)
      if ((*built)[k] != std::wstring(list.words + list.starts[k],
                                      list.starts[k + 1] - list.starts[k]))
        return false;
  }
  return true;
}

std::shared_ptr<const std::vector<std::wstring>> CTextHyphenator::BuildEnExceptions(
    const std::wstring& text) {
  std::vector<std::wstring> lines;
  MPForEachResourceLine(text, [&lines](const wchar_t* line, size_t length) {
    if (line[0] == L';') return;
    lines.emplace_back(line, length);
    for (wchar_t& c : lines.back()) c = LowerLetter(c);
  });
  // The lookup bisects; a file out of order must not hide its words. A file in order (the
  // shipped one) is checked in place and not sorted at all; another has each entry's key taken
  // apart once.
  auto words = std::make_shared<std::vector<std::wstring>>();
  if (std::is_sorted(lines.begin(), lines.end(), KeyBefore)) {
    *words = std::move(lines);
  } else {
    std::vector<std::wstring> keys;
    keys.reserve(lines.size());
    for (const std::wstring& line : lines) keys.push_back(StripHyphens(line));
    std::vector<size_t> order(lines.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
    words->reserve(lines.size());
    for (size_t i : order) words->push_back(std::move(lines[i]));
  }
  return words;
}

std::shared_ptr<const std::vector<std::wstring>> CTextHyphenator::SharedEnExceptions() {
  const std::wstring path = MPResourcePath(L"Resource/Hyphen/en.pattern.exception");
  static std::mutex lock;
  // Kept to the process's end, not destroyed at exit: freeing the list's two thousand words
  // one by one cost a reader's exit more than the rest of its clean-up.
  static auto& loaded =
      *new std::map<std::wstring, std::shared_ptr<const std::vector<std::wstring>>>();
  std::lock_guard<std::mutex> guard(lock);
  auto known = loaded.find(path);
  if (known != loaded.end()) return known->second;
  std::string bytes;
  if (!MPReadResourceBytes(path, &bytes)) return nullptr;
  for (size_t i = 0; i < kShippedHyphenExceptionCount; ++i) {
    const CTextHyphenShippedExceptions& list = kShippedHyphenExceptions[i];
    if (bytes.size() != list.size || memcmp(bytes.data(), list.bytes, list.size) != 0) continue;
    // The shipped list, byte for byte: its words are already lowered and in order.
    auto words = std::make_shared<std::vector<std::wstring>>();
    words->reserve(list.count);
    for (size_t k = 0; k < list.count; ++k)
      words->emplace_back(list.words + list.starts[k], list.starts[k + 1] - list.starts[k]);
    loaded[path] = words;
    return words;
  }
  std::shared_ptr<const std::vector<std::wstring>> words =
      BuildEnExceptions(MPDecodeResourceText(bytes));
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

uint32_t CTextHyphenator::Child(const PatternSet& set, uint32_t node, uint32_t letter) {
  if (node == 0 && letter < kIndexed) return set.rootByLetter[letter];
  const Node& n = set.nodes[node];
  const uint32_t* first = set.childLetter + n.first;
  const uint32_t* last = first + n.count;
  if (n.count <= 8) {
    for (const uint32_t* c = first; c != last; ++c)
      if (*c == letter) return set.childNode[static_cast<size_t>(c - set.childLetter)];
    return 0;
  }
  const uint32_t* c = std::lower_bound(first, last, letter);
  return c != last && *c == letter ? set.childNode[static_cast<size_t>(c - set.childLetter)] : 0;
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
  const PatternSet& set = *m_current;
  for (size_t i = 0; i + 3 <= n; ++i) {
    uint32_t node = 0;
    for (size_t d = 1; d <= n - i; ++d) {
      node = Child(set, node, static_cast<uint32_t>(dotted[i + d - 1]));
      if (node == 0) break;  // no pattern starts with these letters, nor with any longer ones
      const int32_t k = set.nodes[node].pattern;
      if (k < 0) continue;
      const Pattern& q = set.list[static_cast<size_t>(k)];
      const uint8_t* gaps = set.values + q.values;
      for (size_t m = 0; m <= q.length && i + m <= n; ++m) v[i + m] = std::max(v[i + m], gaps[m]);
    }
  }
  for (size_t k = 0; k + 1 < n; ++k) result[k] = v[k + 1] % 2;
}

CTextHyphenator::Memo& CTextHyphenator::ThreadMemo() const {
  struct Keyed {
    const PatternSet* patterns;
    const std::vector<std::wstring>* exceptions;
    MP_HYPHENATION_LANGUAGE language;
    Memo words;
  };
  // A few languages at most; the shared sets outlive every thread that read them.
  thread_local std::vector<std::unique_ptr<Keyed>> memos;
  const std::vector<std::wstring>* exceptions =
      m_language == MP_HYPHENATION_ENGLISH ? m_exceptions.get() : nullptr;
  for (const std::unique_ptr<Keyed>& m : memos)
    if (m->patterns == m_current && m->exceptions == exceptions && m->language == m_language)
      return m->words;
  memos.push_back(std::make_unique<Keyed>(Keyed{m_current, exceptions, m_language, {}}));
  return memos.back()->words;
}

std::vector<uint8_t> CTextHyphenator::GetHyphenationInfo(const std::wstring& word) const {
  Memo& memo = ThreadMemo();
  auto known = memo.find(word);
  if (known != memo.end()) return known->second;
  std::vector<uint8_t> result = Compute(word);
  if (memo.size() >= kMemoWords) memo.clear();
  memo.emplace(word, result);
  return result;
}

std::vector<uint8_t> CTextHyphenator::Compute(const std::wstring& word) const {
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
  return CompareEnException(word.data(), word.size(), entry);
}

int CTextHyphenator::CompareEnException(const wchar_t* word, size_t length,
                                        const std::wstring& entry) {
  size_t e = 0;
  for (size_t w = 0; w < length; ++w, ++e) {
    if (e < entry.size() && entry[e] == L'-') ++e;
    if (e >= entry.size()) return 1;  // the word sorts after (an order)
    if (word[w] != entry[e]) return static_cast<uint32_t>(entry[e]) < static_cast<uint32_t>(word[w]) ? 1 : -1;
  }
  return e >= entry.size() ? 0 : -1;
}

bool CTextHyphenator::GetEnExceptionInfo(const std::wstring& word,
                                         std::vector<uint8_t>& result) const {
  if (!m_exceptions || m_exceptions->empty()) return false;
  // Every word at a line's end is looked up here: lowered into scratch, not a new string.
  wchar_t lowerSmall[kScratch];
  std::vector<wchar_t> lowerLarge;
  wchar_t* lower = lowerSmall;
  if (word.size() > kScratch) {
    lowerLarge.resize(word.size());
    lower = lowerLarge.data();
  }
  for (size_t i = 0; i < word.size(); ++i) {
    const wchar_t c = word[i];
    if (!((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'))) return false;
    lower[i] = LowerLetter(c);
  }
  const std::vector<std::wstring>& exceptions = *m_exceptions;
  size_t lo = 0, hi = exceptions.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int c = CompareEnException(lower, word.size(), exceptions[mid]);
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
