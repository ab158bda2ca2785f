/*
 * Turns text into line-wrapped Base64 or percent escapes and back, keeping no state between calls.
 * The encoders work on bytes and accept any input. Both decoders rebuild the raw bytes first and
 * then put them through one shared UTF-8 check, so a caller gets either whole valid text or
 * nothing, not a partial result.
 */
#include "iphone/Nuvra/Classes/Utility/PLOV_String.h"

#include "libs/tools/qxbase64.h"

namespace {

constexpr size_t kLineLength = 72;

bool IsUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    unsigned cp;
    if (c < 0x80) { ++i; continue; }
    if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
    else return false;
    // The last continuation byte sits at i + n, so that index must exist: a lone C3 gives 0 + 1 >=
    // 1 and fails before a read past the end.
    if (i + n >= s.size()) return false;
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms, surrogates and values above 0x10FFFF: E0 80 80 has well-formed bytes
    // but yields 0, below 0x800. Two-byte forms need no test because their lead starts at C2.
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (n == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string PLOV_String::base64Encode(const std::string& text) {
  const std::string plain = Base64::encode(text);
  std::string out;
  // Room for the breaks too: 55 bytes encode to 76 characters, written as 72, a break and 4, which
  // is 78.
  out.reserve(plain.size() + plain.size() / kLineLength * 2);
  for (size_t at = 0; at < plain.size(); at += kLineLength) {
    if (at > 0) out += "\r\n";
    out.append(plain, at, kLineLength);
  }
  return out;
}

std::optional<std::string> PLOV_String::base64Decode(const std::string& text) {
  std::string compact;
  compact.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n') compact += c;
  }
  std::string bytes;
  if (!Base64::decode(compact, &bytes) || !IsUtf8(bytes)) return std::nullopt;
  return bytes;
}

std::string PLOV_String::URLEncodedString(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> PLOV_String::URLDecodedString(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Checked on the whole result because one character may span several escapes, as %E4%B8%AD does.
  if (!IsUtf8(out)) return std::nullopt;
  return out;
}
