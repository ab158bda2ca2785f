// Base64 (RFC 4648, section 4). The decoding table is a constant, so decoding works from any
// thread and during static initialisation alike.
#include "libs/tools/qxbase64.h"

namespace {
// Packs 3 bytes into 4 six-bit values and back. Encoding indexes kAlphabet, and decoding reads
// kTable, the inverse built from that same string at compile time, so the two stay in step. The
// string overloads pass on to the pointer ones, which do the work.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every character outside the alphabet maps to 0.
struct DecodeTable {
  unsigned char value[128] = {};
  constexpr DecodeTable() {
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
};
constexpr DecodeTable kTable;

// The cast keeps a signed char from becoming a negative index, and the range test keeps bytes of
// 128 and above from reading past the table.
unsigned Value(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 128 ? kTable.value[u] : 0;
}
}  // namespace

std::string Base64::encode(const std::string& bytes) {
  return encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::string Base64::encode(const unsigned char* data, size_t length) {
  std::string out;
  if (!data) return out;
  out.reserve(4 * ((length + 2) / 3));
  for (size_t i = 0; i < length; i += 3) {
    unsigned v = static_cast<unsigned>(data[i]) << 16;
    size_t real = length - i >= 3 ? 3 : length - i;
    if (real > 1) v |= static_cast<unsigned>(data[i + 1]) << 8;
    if (real > 2) v |= data[i + 2];
    // Absent bytes stay 0 in v: "Ma" gives 0x4D6100, which comes out as "TWE" and one "=".
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(real > 1 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back(real > 2 ? kAlphabet[v & 63] : '=');
  }
  return out;
}

bool Base64::decode(const std::string& text, std::string* out) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 128) {
      if (out) out->clear();
      return false;
    }
  }
  return decode(text.data(), text.size(), out);
}

bool Base64::decode(const char* text, size_t length, std::string* out) {
  if (!out) return false;
  out->clear();
  if (!text || length % 4 != 0) return false;
  size_t n = length;
  while (n > 0 && text[n - 1] == '=') --n;
  // "TWE=" leaves n = 3 and so 2 bytes. With n = 5 the size is 3, which the first group fills, so
  // the loop ends before the lone fifth character.
  const size_t size = n * 3 / 4;
  std::string bytes(size, '\0');
  size_t at = 0;
  for (size_t i = 0; i < n && at < size; i += 4) {
    unsigned v[4];
    for (size_t k = 0; k < 4; ++k) v[k] = i + k < n ? Value(text[i + k]) : 0;
    bytes[at++] = static_cast<char>(v[0] << 2 | v[1] >> 4);
    if (at < size) bytes[at++] = static_cast<char>((v[1] & 15) << 4 | v[2] >> 2);
    if (at < size) bytes[at++] = static_cast<char>((v[2] & 3) << 6 | v[3]);
  }
  out->swap(bytes);
  return true;
}
