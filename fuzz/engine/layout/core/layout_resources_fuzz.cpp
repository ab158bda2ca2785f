// libFuzzer target: arbitrary bytes as one of the layout library's resource files (first
// byte: which), loaded by a library start and used the way a processor would: hyphenate
// words, guess a paragraph's language (engine/layout).
#include "engine/layout/core/CGuessLanguage.h"
#include "engine/layout/core/CTextHyphenator.h"
#include "engine/layout/core/MPInitialize.h"
#include "fuzz/support/fuzzsupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* const kFiles[] = {
    "Resource/Hyphen/en.pattern",         "Resource/Hyphen/en.pattern.exception",
    "Resource/Hyphen/de.pattern",         "Resource/GuessLanguage/Blocks.txt",
    "Resource/GuessLanguage/en.txt",      "Resource/GuessLanguage/de.txt",
};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string root = qx::fuzz::TempDir() + "/layout";
  qx::fuzz::Remove(root);
  const char* file = kFiles[data[0] % (sizeof kFiles / sizeof kFiles[0])];
  qx::fuzz::WriteFile(root + "/" + file, data + 1, size - 1);
  // The other files a guess needs, so that the fuzzed one is not the only thing missing.
  static const char kBlocks[] = "\xEF\xBB\xBF" "0000..007F; Basic Latin\n0080..00FF; Extended Latin\n";
  static const char kModel[] = "\xEF\xBB\xBF" " th\t1\nthe\t2\n";
  if (strcmp(file, "Resource/GuessLanguage/Blocks.txt") != 0)
    qx::fuzz::WriteFile(root + "/Resource/GuessLanguage/Blocks.txt",
                        reinterpret_cast<const uint8_t*>(kBlocks), sizeof kBlocks - 1);
  for (const char* model : {"Resource/GuessLanguage/en.txt", "Resource/GuessLanguage/de.txt"})
    if (strcmp(file, model) != 0)
      qx::fuzz::WriteFile(root + "/" + model, reinterpret_cast<const uint8_t*>(kModel),
                          sizeof kModel - 1);

  if (MP_Initialize(Wide(root).c_str()) != 1) __builtin_trap();  // an existing absolute folder
  {
    CTextHyphenator h;
    for (MP_HYPHENATION_LANGUAGE lang : {MP_HYPHENATION_ENGLISH, MP_HYPHENATION_GERMAN}) {
      h.Load(lang);
      for (const wchar_t* word : {L"hyphenation", L"well-known", L"Silbentrennung", L"x",
                                  L"\u00C4rger-\u00FCber", L"a'b^c"}) {
        std::wstring w(word);
        if (h.GetHyphenationInfo(w).size() != w.size() + 1) __builtin_trap();
      }
    }
    CGuessLanguage guess;
    const char* lang =
        guess.GetLanguage(L"the weather is fine today and the sun shines over the hills");
    if (!lang || strlen(lang) != 2) __builtin_trap();
  }
  if (MP_Destroy() != 1) __builtin_trap();
  return 0;
}
