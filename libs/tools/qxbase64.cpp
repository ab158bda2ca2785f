// Base64 (RFC 4648, section 4).
#include "libs/tools/qxbase64.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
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
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(real > 1 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back(real > 2 ? kAlphabet[v & 63] : '=');
  }
  return out;
}

bool Base64::decode(const std::string& text, std::string* out) {
  return decode(text.data(), text.size(), out);
}

bool Base64::decode(const char* text, size_t length, std::string* out) {
  if (!out) return false;
  out->clear();
  if (!text || length % 4 != 0) return false;
  size_t pad = 0;
  if (length > 0 && text[length - 1] == '=') pad = (length > 1 && text[length - 2] == '=') ? 2 : 1;
  std::string bytes;
  bytes.reserve(length / 4 * 3);
  for (size_t i = 0; i < length; i += 4) {
    bool last = i + 4 == length;
    int v[4];
    for (int k = 0; k < 4; ++k) {
      unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (last && k >= 4 - static_cast<int>(pad)) {
        v[k] = 0;  // padding, checked above to be '='
        continue;
      }
      v[k] = Value(c);
      if (v[k] < 0) return false;
    }
    if (last && pad == 2 && (v[1] & 15)) return false;  // bits under the padding must be 0
    if (last && pad == 1 && (v[2] & 3)) return false;
    unsigned w = static_cast<unsigned>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
    bytes.push_back(static_cast<char>(w >> 16));
    if (!last || pad < 2) bytes.push_back(static_cast<char>((w >> 8) & 0xFF));
    if (!last || pad < 1) bytes.push_back(static_cast<char>(w & 0xFF));
  }
  out->swap(bytes);
  return true;
}
