// Hyphenation by Liang's patterns (the TeX method) over the pattern files of the resource
// folder, with an exception list for English. Each paragraph processor owns one hyphenator;
// a language's patterns are read once per process and shared, read-only, by every hyphenator
// (a reader makes a processor per page, and reading the English patterns costs more than
// laying the page out).
#pragma once
#include "engine/layout/core/CTextHyphenatorTables.h"
#include "engine/layout/core/MPLayoutDefine.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// One pattern: its letters ("." marks a word boundary) and the gap values around them.
class CTextHyphenationPattern {
 public:
  /// Digits set the value of the gap where they stand; every other character is a letter.
  CTextHyphenationPattern(const wchar_t* text, size_t length);
  int nLength = 0;
  std::vector<uint32_t> pLetters;
  std::vector<uint8_t> pValues;  // nLength + 1 gaps: before each letter, then after the last
};

/// Letters compared as 32-bit numbers; on an equal common part the shorter comes first.
class CTextPatternComparator {
 public:
  bool operator()(const CTextHyphenationPattern& a, const CTextHyphenationPattern& b) const;
  static int Compare(const uint32_t* a, size_t na, const uint32_t* b, size_t nb);
};

class CTextHyphenator {
 public:
  CTextHyphenator() = default;
  ~CTextHyphenator() { Destroy(); }
  CTextHyphenator(const CTextHyphenator&) = delete;
  CTextHyphenator& operator=(const CTextHyphenator&) = delete;

  /// Makes the language current, loading it if needed; true when it has a pattern. Needs a
  /// running library (its resource folder).
  bool Load(MP_HYPHENATION_LANGUAGE language);
  /// "en" or "de" in any case; other codes give false and change nothing.
  bool Load(const char* code);
  /// One entry per gap of the word, word.size() + 1: 1 where the word may break before that
  /// character (the part before ends with a hyphen). Two characters stay on each side.
  /// A word asked again (line ends repeat their words) is answered from a memo of the
  /// current language's last answers.
  std::vector<uint8_t> GetHyphenationInfo(const std::wstring& word) const;
  /// The pattern pass over a dotted word of n characters; result[k] for k < n - 1.
  void Hyphenate(const std::wstring& dotted, std::vector<uint8_t>& result, size_t n) const;
  /// The breaks of a listed English word; false when it is not listed (or holds other than
  /// A-Z, a-z).
  bool GetEnExceptionInfo(const std::wstring& word, std::vector<uint8_t>& result) const;
  /// Order of a word against an exception entry (whose hyphens are skipped): -1, 0 or 1.
  static int CompareEnException(const std::wstring& word, const std::wstring& entry);
  static int CompareEnException(const wchar_t* word, size_t length, const std::wstring& entry);
  void Destroy();

  /// Whether each shipped pattern file's table (and the exception list), made at build time,
  /// is the one a load of the file's bytes builds (a check for the tests).
  static bool ShippedTablesMatchTheirFiles();

  MP_HYPHENATION_LANGUAGE CurrentLanguage() const { return m_language; }
  size_t PatternCount() const { return m_current ? m_current->size() : 0; }
  size_t ExceptionCount() const { return m_exceptions ? m_exceptions->size() : 0; }

 private:
  // A language's patterns as a trie of their letters: a node for every prefix some pattern
  // starts with, holding the pattern of exactly those letters (the first in file order when
  // several are equal), its children in a run of the child arrays sorted by letter. Walking
  // it from each position of a word finds every pattern there in one step a letter. Letters
  // below kIndexed find the root's children through a table. A shipped file's trie is made
  // at build time (CTextHyphenatorTables.h); another file's is built at load into the set's
  // own arrays. Either way the set reads it through the views.
  using Pattern = CTextHyphenPatternRef;
  using Node = CTextHyphenNode;
  struct PatternSet {
    const Pattern* list = nullptr;
    size_t count = 0;
    const uint8_t* values = nullptr;
    const Node* nodes = nullptr;  // nodes[0] is the root
    const uint32_t *childLetter = nullptr, *childNode = nullptr;
    const uint32_t* rootByLetter = nullptr;  // kIndexed entries: child node, 0 for none
    size_t valueCount = 0, nodeCount = 0, childCount = 0;
    std::vector<Pattern> ownList;
    std::vector<uint8_t> ownValues;
    std::vector<Node> ownNodes;
    std::vector<uint32_t> ownChildLetter, ownChildNode, ownRootByLetter;
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
  };
  static constexpr uint32_t kIndexed = kHyphenRootIndexed;
  // The trie of a pattern file's text, nullptr when it holds no pattern.
  static std::shared_ptr<const PatternSet> BuildPatterns(const std::wstring& text);
  static std::shared_ptr<const PatternSet> ShippedPatterns(const CTextHyphenShippedTable& table);
  // The child of node for a letter, 0 for none.
  static uint32_t Child(const PatternSet& set, uint32_t node, uint32_t letter);
  static const wchar_t* PatternFile(MP_HYPHENATION_LANGUAGE language);
  // The pattern pass proper; the current list is set and not empty, result holds n - 1.
  void MarkGaps(const wchar_t* dotted, size_t n, uint8_t* result) const;

  // Words up to this long are hyphenated without allocating scratch space.
  static constexpr size_t kScratch = 128;

  static std::shared_ptr<const PatternSet> SharedPatterns(MP_HYPHENATION_LANGUAGE language);
  static std::shared_ptr<const std::vector<std::wstring>> SharedEnExceptions();
  // The exception list of a file's text: lowered, in the order the lookup bisects.
  static std::shared_ptr<const std::vector<std::wstring>> BuildEnExceptions(
      const std::wstring& text);

  const PatternSet* m_current = nullptr;
  std::map<MP_HYPHENATION_LANGUAGE, std::shared_ptr<const PatternSet>> m_cache;
  std::shared_ptr<const std::vector<std::wstring>> m_exceptions;
  MP_HYPHENATION_LANGUAGE m_language = MP_HYPHENATION_NONE;
  // Answers by word, kept per thread for each pattern set (and exception list) that gave them:
  // the sets are loaded once and never change, so every hyphenator of a thread, one per block
  // processor, shares what the others computed. A memo holding kMemoWords is emptied.
  static constexpr size_t kMemoWords = 8192;
  using Memo = std::unordered_map<std::wstring, std::vector<uint8_t>>;
  Memo& ThreadMemo() const;
  std::vector<uint8_t> Compute(const std::wstring& word) const;
};

/// The first four characters as hexadecimal digits, the first most significant; any other
/// character counts 0.
unsigned MP_Parse4DigitHexValue(const wchar_t* text);
