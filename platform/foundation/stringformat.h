// Positional formatting of display texts: a format from a strings table filled with texts that
// came from outside (names of people and rooms). An argument is only ever copied, never read as
// a format, so a name holding "%@" or "%n" stays what it is.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qx {

/// Fills the placeholders of `format` with `args`: "%@", "%d" and "%s" take the next argument
/// in order, "%1$@" (any of the three, positions from 1) the numbered one; "%%" is one percent
/// sign. A placeholder without its argument fills with nothing; any other "%" is kept.
std::string FormatText(std::string_view format, const std::vector<std::string>& args);

/// How many arguments `format` uses: the highest position it names, or its count of in-order
/// placeholders, whichever is larger.
int FormatArgumentCount(std::string_view format);

/// The localized text of `key` (the application's default table) filled with `args`. When the
/// table has no such key, or its text uses another number of arguments than `fallback` does
/// (a broken translation), `fallback` is filled instead.
std::string LocalizedFormat(const std::string& key, const std::string& fallback,
                            const std::vector<std::string>& args);

}  // namespace qx
