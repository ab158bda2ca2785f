/*
 * Works byte by byte with no state of its own, so calls on different threads do not affect each
 * other. One pair of small tests fixes what counts as a letter or a blank for lower-casing,
 * comparing and trimming. Both percent-escapers run one shared loop and differ only in the
 * punctuation they let through.
 */
#include "platform/foundation/text.h"

namespace qx {
namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Fold(c);
  return out;
}

// The result points into the caller's buffer, which must outlive it; text of blanks alone gives an
// empty view.
std::string_view AsciiTrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsSpace(s[b])) ++b;
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool AsciiEqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

namespace {

// Letters and digits stay, as do the bytes of `plain`; every other byte is "%" and two
// upper-case hex digits.
std::string PercentEscaped(std::string_view text, std::string_view plain) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // Unsigned, so that a byte above 0x7F shifts to an index of 0 to 15: 0xC3 becomes "%C3".
  for (unsigned char c : text) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      (c != 0 && plain.find(static_cast<char>(c)) != std::string_view::npos);
    if (kept) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

std::string SqliteUriPath(std::string_view path) { return PercentEscaped(path, "/.-_"); }

std::string UrlQueryEscaped(std::string_view text) { return PercentEscaped(text, "-_.~"); }

std::string XmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass over the input, so the "&" of an entity just written is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace qx
