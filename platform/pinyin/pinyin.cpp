// One transliterator serves the process: building it parses ICU's rule tables, which costs far
// more than a name. It is not safe to share between threads, so it runs under a lock; the kept
// results sit under another so that cached look-ups never wait for a transliteration.
#include "platform/pinyin/pinyin.h"

#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/text.h"

namespace qx::pinyin {
namespace {

struct Entry {
  std::string full;
  std::string initials;
};

constexpr size_t kMaxKept = 50000;  // names of a large directory; past it the table starts over

std::mutex g_translitLock;
std::unique_ptr<icu::Transliterator> g_translit;  // guarded by g_translitLock
bool g_translitFailed = false;

std::mutex g_cacheLock;
std::unordered_map<std::string, Entry> g_cache;  // guarded by g_cacheLock

Entry Build(const std::string& text) {
  Entry e;
  std::string syllables = Transliterate(text);
  bool start = true;
  bool taking = false;  // inside a syllable's first character
  for (char c : syllables) {
    if (c == ' ') {
      start = true;
      continue;
    }
    e.full += c;
    // A syllable's first character, whole: continuation bytes follow their lead byte.
    const bool continuation = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
    taking = start || (continuation && taking);
    if (taking) e.initials += c;
    start = false;
  }
  return e;
}

Entry Lookup(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    auto it = g_cache.find(text);
    if (it != g_cache.end()) return it->second;
  }
  Entry e = Build(text);
  std::lock_guard<std::mutex> lock(g_cacheLock);
  if (g_cache.size() >= kMaxKept) g_cache.clear();
  g_cache.emplace(text, e);
  return e;
}

}  // namespace

bool ContainsChinese(const std::string& text) {
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t len = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(s, i, len, c);
    if (c < 0x2E80) continue;  // nothing Han below the CJK radicals
    UErrorCode err = U_ZERO_ERROR;
    if (uscript_getScript(c, &err) == USCRIPT_HAN && U_SUCCESS(err)) return true;
  }
  return false;
}

std::string Transliterate(const std::string& text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  {
    std::lock_guard<std::mutex> lock(g_translitLock);
    if (!g_translit && !g_translitFailed) {
      UErrorCode err = U_ZERO_ERROR;
      g_translit.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, err));
      if (U_FAILURE(err)) g_translit.reset();
      g_translitFailed = !g_translit;
    }
    if (!g_translit) return AsciiLower(text);
    g_translit->transliterate(u);
  }
  std::string out;
  u.toUTF8String(out);
  return AsciiLower(out);
}

std::string FullPinyin(const std::string& text) { return Lookup(text).full; }

std::string Initials(const std::string& text) { return Lookup(text).initials; }

bool ContainsIgnoringCase(const std::string& text, const std::string& keyword) {
  if (keyword.empty()) return true;
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  for (char c : keyword) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return AsciiLower(text).find(AsciiLower(keyword)) != std::string::npos;
  icu::UnicodeString t = icu::UnicodeString::fromUTF8(text).foldCase();
  icu::UnicodeString k = icu::UnicodeString::fromUTF8(keyword).foldCase();
  return t.indexOf(k) >= 0;
}

void ClearCache() {
  std::lock_guard<std::mutex> lock(g_cacheLock);
  g_cache.clear();
}

}  // namespace qx::pinyin
