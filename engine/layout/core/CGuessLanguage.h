// Guesses a paragraph's language for line breaking and hyphenation: by the Unicode blocks
// its characters fall in and, for Latin text, by its character trigrams against models of
// English and German. "zh" whenever the text is Chinese-like or nothing better can be said.
// The tables are loaded by the library's start and are read-only until its stop, so guesses
// may run on several threads.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CGuessLanguage {
 public:
  using Trigram = std::wstring;
  using Model = std::vector<std::pair<Trigram, int>>;

  /// Loads the block table and the models; false when the resource folder is unset or a
  /// file is missing (the guesses then answer "zh" or use what did load).
  static bool Initialize();
  static void Destroy();

  /// A two-letter code owned by the tables; keep it only while the library runs.
  const char* GetLanguage(const std::wstring& text) const;
  const char* GetLanguage(const wchar_t* text, size_t length) const;
  /// The names of the text's dominant blocks, concatenated.
  std::wstring FindRuns(const std::wstring& text) const;
  static void CreateOrderedModel(const std::wstring& text, Model& model);
  static int Distance(const Model& sample, const Model& language);
  /// The candidate whose model is nearest the text; "zh" when none is loaded.
  const char* Check(const std::wstring& text, const std::vector<std::string>& candidates) const;

  static const char DEFAULT_LANGUAGE[];

 private:
  // A trigram as three characters taken as signed 32-bit numbers, compared in that order.
  using Key = std::array<int32_t, 3>;
  struct Counted {
    Key key;
    int count;
  };
  using KeyModel = std::vector<std::pair<Key, int>>;  // sorted by key, one entry a trigram
  // A model as an open hash table of packed keys (PackKey), for a lookup a trigram; usable
  // only when every key of the model packs.
  struct KeyTable {
    std::vector<uint64_t> slots;  // 0 is empty
    std::vector<int> values;
    int shift = 64;
    bool usable = false;
  };
  struct LoadedModel {
    KeyModel keyed;
    KeyTable table;
  };

  /// The text's model as CreateOrderedModel makes it, without strings. With headOnly only
  /// the entries KeyDistance reads, in no particular order: the first kModelHead trigrams of
  /// the ordered model that it does not skip. all is every character of the text or-ed.
  static void OrderedCounts(const wchar_t* text, size_t size, uint32_t all,
                            std::vector<Counted>& out, bool headOnly);
  /// Three characters of 21 bits as one number plus one (never 0); 0 when one is wider.
  static uint64_t PackKey(const Key& k) {
    const uint32_t a = static_cast<uint32_t>(k[0]), b = static_cast<uint32_t>(k[1]),
                   c = static_cast<uint32_t>(k[2]);
    if ((a | b | c) >= (1u << 21)) return 0;
    return ((static_cast<uint64_t>(a) << 42) | (static_cast<uint64_t>(b) << 21) | c) + 1;
  }
  static KeyTable BuildTable(const KeyModel& model);
  const char* CheckText(const wchar_t* text, size_t size, uint32_t all,
                        const std::vector<std::string>& candidates) const;
  /// A trigram of two spaces in a row, which the distance passes over.
  static bool Skipped(const Key& k) {
    return (k[0] == L' ' && k[1] == L' ') || (k[1] == L' ' && k[2] == L' ');
  }
  /// Distance over keys, answering what Distance answers for the same models.
  static int KeyDistance(const std::vector<Counted>& sample, const LoadedModel& language);
  static bool LoadBlocks();
  static bool LoadModel(const wchar_t* file, const char* code);

  // Share of the text (percent) that makes a block dominant. Basic Latin needs less: Latin
  // text with accents spreads over several blocks.
  static constexpr int kDominantPercent = 40;
  static constexpr int kBasicLatinPercent = 15;
  static constexpr size_t kMinLength = 20;
  static constexpr size_t kModelHead = 20;
  static constexpr size_t kKeptText = 1 << 16;  // characters of scratch kept between guesses

  static std::vector<std::wstring> s_vecBlock;
  static int s_arrBlockNameIndex[4096];
  static std::map<std::string, Model> s_mapModel;
  static std::map<std::string, LoadedModel> s_mapKeyModel;  // the same models by key
  static std::vector<std::string> s_vecAllLatin;
  static std::vector<std::string> s_vecExtendedLatin;
};

/// Decimal digits, the first most significant; no sign, no check for other characters.
int MP_Str2Int(const wchar_t* text);
