// ASCII text helpers shared by the platform layer, the business layer and the tools: header
// names, hosts, schemes and keywords are ASCII, so folding never depends on the process locale.
#pragma once
#include <string>
#include <string_view>

namespace qx {

/// Lower-cases A-Z only; every other byte (UTF-8 included) is kept as it is.
std::string AsciiLower(std::string_view s);

/// Drops spaces, tabs, carriage returns and line feeds at both ends.
std::string_view AsciiTrimView(std::string_view s);
inline std::string AsciiTrim(std::string_view s) { return std::string(AsciiTrimView(s)); }

/// Compares two strings with A-Z folded to a-z.
bool AsciiEqualsNoCase(std::string_view a, std::string_view b);

/// A file path as the path of an SQLite "file:" URI: bytes other than letters, digits and
/// "/.-_" are percent-escaped, so "?" and "#" in a folder name never start the query.
std::string SqliteUriPath(std::string_view path);

/// Text as XML character data or an attribute value in double quotes: "&", "<", ">" and '"'
/// escaped, every other byte kept.
std::string XmlEscaped(std::string_view text);

/// Text as one value of a URL's query: bytes other than letters, digits and "-_.~" are
/// percent-escaped (upper-case hex), so "&", "=" and "#" never end the value.
std::string UrlQueryEscaped(std::string_view text);

}  // namespace qx
