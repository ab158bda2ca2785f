// PreferredLanguages: the user's languages, most wanted first, as language tags ("ja",
// "zh-CN"), read from the process environment the way the C library picks messages.
#pragma once
#include <string>
#include <vector>

namespace qx {

/// LANGUAGE (a colon list) first, then LANG; the encoding and modifier are dropped and "_"
/// becomes "-" ("ja_JP.UTF-8" gives "ja-JP"). "C", "POSIX" and an empty environment give
/// {"en"}. Read afresh on every call, so tests may set the variables.
std::vector<std::string> PreferredLanguages();

/// The first of PreferredLanguages().
std::string FirstPreferredLanguage();

}  // namespace qx
