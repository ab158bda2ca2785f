// Pinyin of Chinese text for keyword filters: whether a text holds Chinese characters, its
// full pinyin and its pinyin initials, over ICU's "Han-Latin; Latin-ASCII" transliteration with
// the tones removed, in lower case. Each text's pinyin is kept, since a filter asks again on
// every keystroke. Thread-safe.
#pragma once
#include <string>

namespace qx::pinyin {

/// Whether the UTF-8 text holds a character of the Han script.
bool ContainsChinese(const std::string& text);
/// The syllables of the text as the transliteration gives them, separated by single spaces,
/// lower case ("学习群" -> "xue xi qun"). Not cached.
std::string Transliterate(const std::string& text);
/// The syllables run together ("xuexiqun").
std::string FullPinyin(const std::string& text);
/// The first letter of each syllable ("xxq").
std::string Initials(const std::string& text);
/// Whether text contains keyword, ignoring case (full Unicode case folding).
bool ContainsIgnoringCase(const std::string& text, const std::string& keyword);
/// Forgets every kept pinyin (benchmarks measure an uncached pass).
void ClearCache();

}  // namespace qx::pinyin
