// Resource files are data shipped beside the program and may be edited by hand: a missing
// byte order mark or a stray byte must not cost a pattern.
#include "engine/layout/core/MPResourceFile.h"

#include "engine/layout/core/MPCodeConvert.h"
#include "engine/layout/core/MPInitialize.h"

#include <cstdio>
#include <memory>

std::wstring MPResourcePath(const wchar_t* relative) {
  const wchar_t* dir = MPGetResourceDir();
  if (!dir || !relative) return std::wstring();
  return std::wstring(dir) + relative;
}

std::wstring MPDecodeUTF8Lenient(const char* data, size_t size) {
  static const unsigned kMin[] = {0, 0x80, 0x800, 0x10000};
  // Every character takes at least one byte, a malformed byte exactly one: the text is never
  // longer than the bytes, and is written in place then cut to its length.
  std::wstring out(size, L'\0');
  wchar_t* w = &out[0];
  const unsigned char* p = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    unsigned c = p[i];
    if (c < 0x80) {
      *w++ = static_cast<wchar_t>(c);
      ++i;
      continue;
    }
    size_t extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    unsigned cp = extra < 4 ? (c & (0x7F >> (extra + 1))) : 0;
    bool ok = extra < 4 && size - i > extra;
    for (size_t k = 1; ok && k <= extra; ++k) {
      ok = (p[i + k] & 0xC0) == 0x80;
      cp = cp << 6 | (p[i + k] & 0x3F);
    }
    ok = ok && cp >= kMin[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      *w++ = 0xFFFD;
      ++i;
      continue;
    }
    *w++ = static_cast<wchar_t>(cp);
    i += extra + 1;
  }
  out.resize(static_cast<size_t>(w - out.data()));
  return out;
}

bool MPReadResourceText(const std::wstring& path, std::wstring* text) {
  text->clear();
  std::string bytes;
  if (!MPReadResourceBytes(path, &bytes)) return false;
  *text = MPDecodeResourceText(bytes);
  return true;
}

std::wstring MPDecodeResourceText(const std::string& bytes) {
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  return MPDecodeUTF8Lenient(bytes.data() + start, bytes.size() - start);
}

bool MPReadResourceBytes(const std::wstring& path, std::string* out) {
  out->clear();
  if (path.empty()) return false;
  std::unique_ptr<char[]> narrow(WCharToChar(path.c_str(), MP_MULTIBYTE_SYSTEM));
  if (!narrow) return false;
  FILE* f = fopen(narrow.get(), "rb");
  if (!f) return false;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  bool readError = ferror(f) != 0;
  fclose(f);
  if (readError || bytes.size() < 4) return false;
  *out = std::move(bytes);
  return true;
}

bool MPReadResourceLines(const std::wstring& path, std::vector<std::wstring>* lines) {
  lines->clear();
  std::wstring text;
  if (!MPReadResourceText(path, &text)) return false;
  MPForEachResourceLine(text, [lines](const wchar_t* line, size_t length) {
    lines->emplace_back(line, length);
  });
  return true;
}
