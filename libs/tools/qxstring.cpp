// QXString and the UTF-8 helpers. The codec is our own and strict (RFC 3629): overlong forms,
// surrogates and values above U+10FFFF are refused in both directions, so a string that
// converted once always converts back to the same bytes.
#include "libs/tools/qxstring.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 headers start results from a self-initialised "undefined" vector, which
// -Wmaybe-uninitialized reports in every caller.
#pragma GCC diagnostic push
#ifndef __clang__
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#pragma GCC diagnostic pop
#define QX_UTF8_AVX512 1
#endif

namespace {

static_assert(sizeof(wchar_t) == 4, "QXString stores UTF-32 in wchar_t");

bool IsScalar(unsigned long c) { return c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF); }

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// The bytes of a loaded word in memory order, first byte lowest.
inline uint64_t LittleEndian(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return __builtin_bswap64(word);
#else
  return word;
#endif
}

#ifdef QX_UTF8_AVX512
// The wide codec: AVX-512 with byte permutes and compression (VBMI, VBMI2), taken only when
// the processor has them; the scalar code below stays the codec everywhere else and for the
// last bytes or characters of every text. Mixed text spends its time in instructions, not in
// mispredictions (a predictor learns the patterns of repeated text), so the gain has to come
// from handling sixteen characters per step.
#define QX_WIDE_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512cd,avx512vbmi,avx512vbmi2,popcnt,bmi,bmi2")))

bool HasWideCodec() {
  __builtin_cpu_init();  // may run before the constructor that sets the CPU model up
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt") &&
         __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}
const bool g_hasWide = HasWideCodec();
bool g_wide = g_hasWide;

constexpr size_t kWideDecodeWindow = 65;  // 64 bytes and the one after them

// A 16-entry dword table for _mm512_permutexvar_epi32, indexed by the high nibble of a byte.
QX_WIDE_TARGET inline __m512i ByHighNibble(int ascii, int continuation, int two, int three,
                                           int four) {
  return _mm512_setr_epi32(ascii, ascii, ascii, ascii, ascii, ascii, ascii, ascii, continuation,
                           continuation, continuation, continuation, two, two, three, four);
}

// Bounds of the byte after a lead, indexed by the lead's low six bits (leads from C0 up).
struct AfterLead {
  alignas(64) unsigned char low[64];
  alignas(64) unsigned char high[64];
  constexpr AfterLead() : low(), high() {
    for (int i = 0; i < 64; ++i) {
      const int lead = 0xC0 + i;
      const bool none = lead < 0xC2 || lead > 0xF4;  // starts no form: low above high
      low[i] = none ? 0xFF : lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
      high[i] = none ? 0x00 : lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    }
  }
};
constexpr AfterLead kAfterLead;

QX_WIDE_TARGET inline __m512i Bytes(int v) { return _mm512_set1_epi8(static_cast<char>(v)); }

// Where a wide step stopped: the next input and output positions, or a null input for a
// refused text. A value, so that the portable loop's pointers stay in registers.
template <typename In, typename Out>
struct Stop {
  In in;
  Out out;
};

// Decodes 64-byte windows 48 bytes apart while 65 bytes remain; answers the first character
// after them and the code points written, or a null input for invalid UTF-8. Validity is settled on bit masks of the whole window, one bit a byte: the
// continuation bytes must be exactly those that the lead bytes before them announce, and the
// byte after each lead must lie within its bounds. Then each byte of a 16-byte block is
// decoded as if a character began there, and only the lanes of real leads are kept.
template <bool kWrite>
QX_WIDE_TARGET Stop<const unsigned char*, long> DecodeUtf8Wide(const unsigned char* s,
                                                               const unsigned char* end,
                                                               wchar_t* out, size_t room) {
  // Lane j of block k reads the bytes 16k + j .. 16k + j + 3.
  __m512i spread[3];
  for (int k = 0; k < 3; ++k) {
    spread[k] = _mm512_add_epi8(
        _mm512_set1_epi32(0x03020100 + 0x10101010 * k),
        _mm512_set_epi8(15, 15, 15, 15, 14, 14, 14, 14, 13, 13, 13, 13, 12, 12, 12, 12, 11, 11, 11,
                        11, 10, 10, 10, 10, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7, 6, 6, 6, 6, 5, 5,
                        5, 5, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0));
  }
  // The value bits of the lead and of three more bytes, and where the value then sits.
  const __m512i keep = ByHighNibble(0x3F3F3F7F, 0, 0x3F3F3F1F, 0x3F3F3F0F, 0x3F3F3F07);
  const __m512i shift = ByHighNibble(18, 0, 12, 6, 0);
  const __m512i pairs = _mm512_set1_epi16(0x0140);       // a lead or upper byte * 64 + the next
  const __m512i halves = _mm512_set1_epi32(0x00011000);  // upper 12 bits * 4096 + lower 12
  const __m512i least = _mm512_load_si512(kAfterLead.low);
  const __m512i most = _mm512_load_si512(kAfterLead.high);

  const unsigned char* b = s;
  long n = 0;
  uint64_t leads = 0;
  uint64_t checked = ~0ULL;  // the first window's first bytes have no lead before them
  // A window stores up to 48 characters from n (its last block all sixteen lanes): the
  // string's own buffer (a character per byte) always has that room, a caller's array of just
  // the text's size not near its end.
  for (; end - b >= static_cast<ptrdiff_t>(kWideDecodeWindow) &&
         (!kWrite || static_cast<size_t>(n) + 48 <= room);
       b += 48) {
    const __m512i w = _mm512_loadu_si512(b);
    const __m512i after = _mm512_loadu_si512(b + 1);
    const uint64_t cont = _mm512_cmplt_epi8_mask(w, Bytes(0xC0));  // 0x80..0xBF, signed
    const uint64_t two = _mm512_cmpge_epu8_mask(w, Bytes(0xC0));
    const uint64_t three = _mm512_cmpge_epu8_mask(w, Bytes(0xE0));
    const uint64_t four = _mm512_cmpge_epu8_mask(w, Bytes(0xF0));
    uint64_t bad = ((two << 1 | three << 2 | four << 3) ^ cont) & checked;
    // The bounds refuse overlong forms, surrogates, values above U+10FFFF and the leads
    // that start no form.
    bad |= _mm512_mask_cmplt_epu8_mask(two, after, _mm512_permutexvar_epi8(w, least));
    bad |= _mm512_mask_cmpgt_epu8_mask(two, after, _mm512_permutexvar_epi8(w, most));
    if (bad) return {nullptr, 0};
    checked = ~0ULL << 3;  // later windows begin with the last 16 bytes of the one before
    if (!(cont | two)) {
      if (kWrite) {
        for (int k = 0; k < 3; ++k) {
          const __m128i ascii = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * k));
          _mm512_storeu_si512(out + n + 16 * k, _mm512_cvtepu8_epi32(ascii));
        }
      }
      n += 48;
      leads = ~0ULL;
      continue;
    }
    leads = ~cont;
    for (int k = 0; k < 3; ++k) {
      const __mmask16 mine = static_cast<__mmask16>(leads >> (16 * k));
      if (kWrite) {
        const __m512i word = _mm512_permutexvar_epi8(spread[k], w);
        const __m512i nibble = _mm512_srli_epi32(word, 4);
        __m512i c = _mm512_and_si512(word, _mm512_permutexvar_epi32(nibble, keep));
        c = _mm512_madd_epi16(_mm512_maddubs_epi16(c, pairs), halves);
        c = _mm512_srlv_epi32(c, _mm512_permutexvar_epi32(nibble, shift));
        // Packed in a register and stored whole: a store that leaves lanes out costs more,
        // and packing straight into memory much more on some processors.
        _mm512_storeu_si512(out + n, _mm512_maskz_compress_epi32(mine, c));
      }
      n += __builtin_popcount(mine);
    }
  }
  // The lead after the last block, found in the window just used (b is 48 past it).
  return {b == s ? s : b + __builtin_ctzll((leads >> 48) | (1ULL << 15)), n};
}
#endif

// Decodes len bytes in one pass; answers the number of code points, or -1 for invalid UTF-8
// (RFC 3629: no overlong forms, surrogates or values above U+10FFFF). The time goes into
// instructions, not mispredictions (text repeats its patterns), so each form is recognised
// from one word with one mask and compare: the bytes before the next high bit of eight ASCII
// ones go in one step (most of a path, URL or header), then a three-byte form (CJK) is tried
// before the two- and four-byte ones. With kWrite false it only validates and counts; with
// it, out has room for room characters, at least the text's, and those past the text's may be
// overwritten. An embedded 0 byte is decoded as U+0000.
template <bool kWrite>
long DecodeUtf8(const unsigned char* s, size_t len, wchar_t* out, size_t room) {
  const unsigned char* p = s;
  const unsigned char* const end = s + len;
  const unsigned char* const safe = len >= 8 ? end - 7 : s;  // eight bytes readable before it
  long n = 0;
#ifdef QX_UTF8_AVX512
  if (len >= kWideDecodeWindow && g_wide) {
    const Stop<const unsigned char*, long> stop = DecodeUtf8Wide<kWrite>(s, end, out, room);
    if (!stop.in) return -1;
    p = stop.in;
    n = stop.out;
  }
#else
  (void)room;
#endif
  while (p < safe) {
    uint64_t word;
    memcpy(&word, p, 8);
    word = LittleEndian(word);
    if (!(word & 0x80)) {
      if (!(word & kHighBits)) {
        if (kWrite) {
#ifdef __SSE2__
          const __m128i zero = _mm_setzero_si128();
          const __m128i wide = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), _mm_unpacklo_epi16(wide, zero));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 4), _mm_unpackhi_epi16(wide, zero));
#else
          for (int k = 0; k < 8; ++k) out[n + k] = p[k];
#endif
        }
        p += 8;
        n += 8;
        continue;
      }
      // A short run ends within these eight. Byte by byte: a step counted from the word
      // would make every step wait for the load.
      do {
        if (kWrite) out[n] = *p;
        ++n;
        ++p;
      } while (!(*p & 0x80));
      continue;
    }
    const uint32_t x = static_cast<uint32_t>(word);
    uint32_t v;
    if ((x & 0xC0C0F0) == 0x8080E0) {
      v = (x & 0x0F) << 12 | (x & 0x3F00) >> 2 | ((x >> 16) & 0x3F);
      if ((v < 0x800) | ((v & 0xF800) == 0xD800)) return -1;
      p += 3;
    } else if ((x & 0xC0E0) == 0x80C0) {
      v = (x & 0x1F) << 6 | ((x >> 8) & 0x3F);
      if (v < 0x80) return -1;
      p += 2;
    } else if ((x & 0xC0C0C0F8) == 0x808080F0) {
      v = (x & 0x07) << 18 | (x & 0x3F00) << 4 | ((x >> 10) & 0xFC0) | ((x >> 24) & 0x3F);
      if (v - 0x10000 >= 0x100000) return -1;
      p += 4;
    } else {
      return -1;
    }
    if (kWrite) out[n] = static_cast<wchar_t>(v);
    ++n;
  }
  // The last bytes, where a sequence may run past the end.
  while (p < end) {
    unsigned long c = *p;
    unsigned l = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
    if (l == 0 || static_cast<size_t>(end - p) < l) return -1;
    if (l > 1) c &= 0x7Fu >> l;
    for (unsigned k = 1; k < l; ++k) {
      if ((p[k] & 0xC0) != 0x80) return -1;
      c = (c << 6) | (p[k] & 0x3F);
    }
    static const unsigned long kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[l] || !IsScalar(c)) return -1;
    if (kWrite) out[n] = static_cast<wchar_t>(c);
    p += l;
    ++n;
  }
  return n;
}

// Bytes of the UTF-8 form of NUL-terminated wide text, or -1 when a code point is not a scalar.
long Utf8Size(const wchar_t* text) {
  long size = 0;
  for (const wchar_t* p = text; *p; ++p) {
    unsigned long c = static_cast<unsigned long>(*p);
    if (c < 0x80) {
      ++size;
      continue;
    }
    if (!IsScalar(c)) return -1;
    size += c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return size;
}

// Writes the four bytes of w, lowest first.
inline void Store4(char* out, uint32_t w) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  w = __builtin_bswap32(w);
#endif
  memcpy(out, &w, 4);
}

#ifdef QX_UTF8_AVX512
// A 32-entry dword table for _mm512_permutex2var_epi32, indexed by a code point's leading
// zero bits (32 wraps to 0): the entry for its UTF-8 length, 1 to 4. Past 21 bits the value
// is refused anyway.
struct ByLeadingZeros {
  __m512i low, high;
};
QX_WIDE_TARGET inline ByLeadingZeros ForLength(int l1, int l2, int l3, int l4) {
  return {_mm512_setr_epi32(l1, l4, l4, l4, l4, l4, l4, l4, l4, l4, l4, l4, l4, l4, l4, l4),
          _mm512_setr_epi32(l3, l3, l3, l3, l3, l2, l2, l2, l2, l1, l1, l1, l1, l1, l1, l1)};
}

// Encodes sixteen characters per step while sixteen remain and 64 bytes of room do; answers
// where it stopped in text and out, or a null input when a code point is not a scalar value. Each character
// becomes a word of its bytes, lead first (its bits moved up to the top of a four-byte form,
// then six-bit groups picked out by a multishift), and the used bytes are packed together.
QX_WIDE_TARGET Stop<const wchar_t*, char*> EncodeUtf8Wide(const wchar_t* in, const wchar_t* end,
                                                          char* w, const char* outEnd) {
  const ByLeadingZeros shift = ForLength(18, 12, 6, 0);
  const ByLeadingZeros marks = ForLength(0, 0x80C0, 0x8080E0, static_cast<int>(0x808080F0u));
  const ByLeadingZeros used = ForLength(0x80, 0x8080, 0x808080, static_cast<int>(0x80808080u));
  const __m512i groups = _mm512_set1_epi64(0x20262C3200060C12);  // bits 18, 12, 6, 0 of a dword
  const __m512i value = _mm512_set1_epi32(0x3F3F3F7F);
  const __m512i highest = _mm512_set1_epi32(0x10FFFF);
  const __m512i surrogateMask = _mm512_set1_epi32(static_cast<int>(0xFFFFF800u));
  const __m512i surrogate = _mm512_set1_epi32(0xD800);
  while (end - in >= 16 && outEnd - w >= 64) {
    const __m512i c = _mm512_loadu_si512(in);
    if (_mm512_cmpgt_epu32_mask(c, highest) |
        _mm512_cmpeq_epi32_mask(_mm512_and_si512(c, surrogateMask), surrogate)) {
      return {nullptr, nullptr};
    }
    const __m512i zeros = _mm512_lzcnt_epi32(c);
    const __m512i top =
        _mm512_sllv_epi32(c, _mm512_permutex2var_epi32(shift.low, zeros, shift.high));
    const __m512i bytes = _mm512_ternarylogic_epi32(
        _mm512_multishift_epi64_epi8(groups, top), value,
        _mm512_permutex2var_epi32(marks.low, zeros, marks.high), 0xEA);  // (a & b) | c
    const __mmask64 keep =
        _mm512_movepi8_mask(_mm512_permutex2var_epi32(used.low, zeros, used.high));
    _mm512_storeu_si512(w, _mm512_maskz_compress_epi8(keep, bytes));
    w += __builtin_popcountll(keep);
    in += 16;
  }
  return {in, w};
}
#endif

// Encodes len characters into out, which has room for cap bytes, at least their whole UTF-8
// form; answers the bytes written, or -1 when a code point is not a scalar value. While four
// bytes of room remain, a multi-byte character is stored as one word of which only its
// length counts; the three-byte form (CJK) is tried first.
long EncodeUtf8(const wchar_t* text, size_t len, char* out, size_t cap) {
  char* o = out;
  const wchar_t* p = text;
  const wchar_t* const end = text + len;
#ifdef QX_UTF8_AVX512
  if (len >= 16 && g_wide) {
    const Stop<const wchar_t*, char*> stop = EncodeUtf8Wide(p, end, o, out + cap);
    if (!stop.in) return -1;
    p = stop.in;
    o = stop.out;
  }
#endif
  // With four bytes a character of room (the view's buffer) the room needs no check: each
  // character written so far took at most four.
  const wchar_t* const fastStop = text + std::min(len, cap / 4);
  while (p < fastStop) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
#ifdef __SSE2__
      if (fastStop - p >= 8) {
        // Eight ASCII characters go in one step: all eight are narrowed and stored (they fit
        // the room). A shorter run ends within them and goes character by character: a step
        // counted from the mask would make every step wait for the loads.
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
        const __m128i zero = _mm_setzero_si128();
        const __m128i high = _mm_or_si128(_mm_srli_epi32(lo, 7), _mm_srli_epi32(hi, 7));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(high, zero)) == 0xFFFF) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(o),
                           _mm_packus_epi16(_mm_packs_epi32(lo, hi), zero));
          o += 8;
          p += 8;
          continue;
        }
        do {
          *o++ = static_cast<char>(*p++);
        } while (static_cast<uint32_t>(*p) < 0x80);
        continue;
      }
#endif
      *o++ = static_cast<char>(c);
    } else if (c - 0x800 < 0xF800) {
      if ((c & 0xF800) == 0xD800) return -1;
      Store4(o, (0xE0 | c >> 12) | (0x80 | ((c >> 6) & 0x3F)) << 8 | (0x80 | (c & 0x3F)) << 16);
      o += 3;
    } else if (c < 0x800) {
      Store4(o, (0xC0 | c >> 6) | (0x80 | (c & 0x3F)) << 8);
      o += 2;
    } else {
      if (c > 0x10FFFF) return -1;
      Store4(o, (0xF0 | c >> 18) | (0x80 | ((c >> 12) & 0x3F)) << 8 |
                    (0x80 | ((c >> 6) & 0x3F)) << 16 | (0x80u | (c & 0x3F)) << 24);
      o += 4;
    }
    ++p;
  }
  // The last characters, written exactly.
  for (; p < end; ++p) {
    const uint32_t c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      o[0] = static_cast<char>(0xC0 | (c >> 6));
      o[1] = static_cast<char>(0x80 | (c & 0x3F));
      o += 2;
    } else if (c < 0x10000) {
      if ((c - 0xD800) < 0x800) return -1;
      o[0] = static_cast<char>(0xE0 | (c >> 12));
      o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      o[2] = static_cast<char>(0x80 | (c & 0x3F));
      o += 3;
    } else {
      if (c > 0x10FFFF) return -1;
      o[0] = static_cast<char>(0xF0 | (c >> 18));
      o[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      o[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      o[3] = static_cast<char>(0x80 | (c & 0x3F));
      o += 4;
    }
  }
  return o - out;
}

int WideLen(const wchar_t* text) { return text ? static_cast<int>(wcslen(text)) : 0; }

// Every empty string shares this terminator instead of a block of its own: most strings of a
// request or header map start empty and many stay so. Never written, never freed.
wchar_t g_empty[1] = {0};

// Room for len characters and the terminator, which is set; the rest is the caller's to fill.
wchar_t* AllocChars(int len) {
  if (len == 0) return g_empty;
  wchar_t* p = static_cast<wchar_t*>(malloc((static_cast<size_t>(len) + 1) * sizeof(wchar_t)));
  if (!p) abort();  // strings are small; running out here is not recoverable
  p[len] = 0;
  return p;
}

void FreeChars(wchar_t* p) {
  if (p != g_empty) free(p);
}

// Lead-byte sequence lengths, including the obsolete 5- and 6-byte forms, so that a field copy
// never splits whatever the bytes are.
const unsigned char utf8_skip_data[256] = {
#define R16(v) v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v
    R16(1), R16(1), R16(1), R16(1), R16(1), R16(1), R16(1), R16(1),
    R16(1), R16(1), R16(1), R16(1), R16(2), R16(2), R16(3),
    4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 1, 1,
#undef R16
};

}  // namespace

QXString::QXString() : m_pData(AllocChars(0)), m_nLength(0), m_pUtf8(nullptr) {}

QXString::QXString(const char* text) : QXString() {
  if (text) AssignUtf8(text, strlen(text));
}

QXString::QXString(const char* text, unsigned int n) : QXString() {
  if (!text || n == 0 || strnlen(text, n) < n) return;
  AssignUtf8(text, n);
}

void QXString::AssignUtf8(const char* text, size_t n) {
  if (n == 0 || n >= static_cast<size_t>(INT_MAX)) return;
  // UTF-8 never has fewer bytes than characters: decode once into room for n, then give the
  // unused tail back (a shrink in place).
  wchar_t* data = AllocChars(static_cast<int>(n));
  long count = DecodeUtf8<true>(reinterpret_cast<const unsigned char*>(text), n, data, n);
  if (count <= 0) {
    FreeChars(data);
    return;
  }
  if (static_cast<size_t>(count) < n) {
    void* fit = realloc(data, (static_cast<size_t>(count) + 1) * sizeof(wchar_t));
    if (fit) data = static_cast<wchar_t*>(fit);
  }
  data[count] = 0;
  FreeChars(m_pData);
  m_pData = data;
  m_nLength = static_cast<int>(count);
}

QXString::QXString(const wchar_t* text) : QXString() { Assign(text, WideLen(text)); }

QXString::QXString(const QXString& other) : QXString() { Assign(other.m_pData, other.m_nLength); }

QXString::QXString(QXString&& other) noexcept
    : m_pData(other.m_pData), m_nLength(other.m_nLength), m_pUtf8(other.m_pUtf8) {
  other.m_pData = g_empty;
  other.m_nLength = 0;
  other.m_pUtf8 = nullptr;
}

QXString::~QXString() {
  FreeChars(m_pData);
  free(m_pUtf8);
}

void QXString::Assign(const wchar_t* text, int len) {
  wchar_t* data = AllocChars(len);
  if (len > 0) memcpy(data, text, sizeof(wchar_t) * static_cast<size_t>(len));
  FreeChars(m_pData);
  m_pData = data;
  m_nLength = len;
}

QXString::operator const char*() {
  free(m_pUtf8);
  // Four bytes a character at most: text beyond U+FFFF (emoji in chat) must convert in full.
  // Encoded once into that room, then the tail is given back.
  const size_t room = static_cast<size_t>(m_nLength) * 4 + 1;
  m_pUtf8 = static_cast<char*>(malloc(room));
  if (!m_pUtf8) abort();
  long size = EncodeUtf8(m_pData, static_cast<size_t>(m_nLength), m_pUtf8, room);
  if (size < 0) size = 0;
  if (static_cast<size_t>(size) + 1 < room) {
    void* fit = realloc(m_pUtf8, static_cast<size_t>(size) + 1);
    if (fit) m_pUtf8 = static_cast<char*>(fit);
  }
  m_pUtf8[size] = 0;
  return m_pUtf8;
}

std::string QXString::Utf8() const {
  long size = Utf8Size(m_pData);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  EncodeUtf8(m_pData, static_cast<size_t>(m_nLength), &out[0], out.size());
  return out;
}

QXString& QXString::operator=(const QXString& other) {
  if (this != &other) Assign(other.m_pData, other.m_nLength);
  return *this;
}

QXString& QXString::operator=(QXString&& other) noexcept {
  if (this != &other) {
    FreeChars(m_pData);
    free(m_pUtf8);
    m_pData = other.m_pData;
    m_nLength = other.m_nLength;
    m_pUtf8 = other.m_pUtf8;
    other.m_pData = g_empty;
    other.m_nLength = 0;
    other.m_pUtf8 = nullptr;
  }
  return *this;
}

QXString& QXString::operator=(const wchar_t* text) {
  Assign(text, WideLen(text));
  return *this;
}

QXString QXString::operator+(const QXString& other) const {
  QXString r(*this);
  r += other;
  return r;
}

QXString QXString::operator+(const wchar_t* text) const {
  QXString r(*this);
  r += text;
  return r;
}

QXString& QXString::operator+=(const QXString& other) {
  if (other.m_nLength == 0) return *this;
  int len = m_nLength + other.m_nLength;
  wchar_t* data = AllocChars(len);
  memcpy(data, m_pData, sizeof(wchar_t) * static_cast<size_t>(m_nLength));
  memcpy(data + m_nLength, other.m_pData, sizeof(wchar_t) * static_cast<size_t>(other.m_nLength));
  FreeChars(m_pData);
  m_pData = data;
  m_nLength = len;
  return *this;
}

QXString& QXString::operator+=(const wchar_t* text) {
  if (!text || !*text) return *this;
  return *this += QXString(text);  // the copy also makes text == m_pData safe
}

void QXString::Empty() { Assign(nullptr, 0); }

int QXString::Find(const wchar_t* text, int start) const {
  if (!text || !*text) return -1;
  if (start < 0) start = 0;
  if (start > m_nLength) return -1;
  const wchar_t* p = wcsstr(m_pData + start, text);
  return p ? static_cast<int>(p - m_pData) : -1;
}

int QXString::ReverseFind(const wchar_t* text) const {
  if (!text || !*text) return -1;
  int n = WideLen(text);
  for (int i = m_nLength - n; i >= 0; --i) {
    if (wmemcmp(m_pData + i, text, static_cast<size_t>(n)) == 0) return i;
  }
  return -1;
}

QXString QXString::Left(int n) const {
  QXString r;
  if (n >= m_nLength) r.Assign(m_pData, m_nLength);
  else if (n > 0) r.Assign(m_pData, n);
  return r;
}

QXString QXString::Right(int n) const {
  QXString r;
  if (n >= m_nLength) r.Assign(m_pData, m_nLength);
  else if (n > 0) r.Assign(m_pData + (m_nLength - n), n);
  return r;
}

QXString QXString::Mid(int i) const {
  if (i <= 0) return *this;
  return Right(m_nLength - i);
}

QXString QXString::Mid(int i, int n) const { return Mid(i).Left(n); }

QXString& QXString::MakeLower() {
  for (int i = 0; i < m_nLength; ++i) {
    if (m_pData[i] >= 65 && m_pData[i] <= 91) m_pData[i] += 32;
  }
  return *this;
}

QXString& QXString::TrimLeft(wchar_t c) {
  int i = 0;
  while (i < m_nLength && m_pData[i] == c) ++i;
  if (i > 0) Assign(m_pData + i, m_nLength - i);
  return *this;
}

QXString& QXString::TrimRight(wchar_t c) {
  int n = m_nLength;
  while (n > 0 && m_pData[n - 1] == c) --n;
  if (n < m_nLength) Assign(m_pData, n);
  return *this;
}

QXString& QXString::Trim(wchar_t c) { return TrimLeft(c).TrimRight(c); }

bool QXString::operator==(const QXString& other) const {
  return m_nLength == other.m_nLength &&
         wmemcmp(m_pData, other.m_pData, static_cast<size_t>(m_nLength)) == 0;
}

bool QXString::operator==(const wchar_t* text) const {
  if (!text) return m_nLength == 0;
  return wcscmp(m_pData, text) == 0 && WideLen(text) == m_nLength;
}

bool QXString::operator<(const QXString& other) const {
  int n = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
  for (int i = 0; i < n; ++i) {
    // Compare as unsigned code points, not as signed wchar_t.
    unsigned a = static_cast<unsigned>(m_pData[i]), b = static_cast<unsigned>(other.m_pData[i]);
    if (a != b) return a < b;
  }
  return m_nLength < other.m_nLength;
}

int ConvertUtf8ToUnicode(const char* text, wchar_t* out, int count) {
  return ConvertUtf8ToUnicode(text, text ? static_cast<int>(strlen(text)) : 0, out, count);
}

int ConvertUtf8ToUnicode(const char* text, int len, wchar_t* out, int count) {
  if (!out || count <= 0) return 0;
  memset(out, 0, sizeof(wchar_t) * static_cast<size_t>(count));
  if (!text || len < 0) return 0;
  size_t n = strnlen(text, static_cast<size_t>(len));  // stop at a terminator inside len
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  long chars = DecodeUtf8<false>(s, n, nullptr, 0);
  if (chars < 0 || chars >= count) return 0;
  DecodeUtf8<true>(s, n, out, static_cast<size_t>(count));
  return 1;
}

int ConvertUnicodeToUtf8(const wchar_t* text, char* out, int size) {
  if (!text || !out || size <= 0) return 0;
  long need = Utf8Size(text);
  if (need < 0 || need >= size) return 0;
  EncodeUtf8(text, wcslen(text), out, static_cast<size_t>(need));
  return 1;
}

int ConvertUnicodeToAnsi(const wchar_t* text, char* out, int size) {
  return ConvertUnicodeToUtf8(text, out, size);
}

int _mwtoi(const wchar_t* text) {
  if (!text) return 0;
  while (*text == L' ' || (*text >= L'\t' && *text <= L'\r')) ++text;
  bool neg = false;
  if (*text == L'+' || *text == L'-') neg = *text++ == L'-';
  long long v = 0;
  while (*text >= L'0' && *text <= L'9') {
    v = v * 10 + (*text++ - L'0');
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (neg) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  return static_cast<int>(v);
}

void utf8ncpy(char* dst, const char* src, unsigned long len) {
  if (!src || !dst || len == 0) return;
  while (*src) {
    unsigned n = utf8_skip_data[static_cast<unsigned char>(*src)];
    if (n > len) break;
    unsigned k = 1;
    while (k < n && src[k]) ++k;
    if (k < n) break;  // the terminator cuts the sequence short
    memcpy(dst, src, n);
    dst += n;
    src += n;
    len -= n;
  }
  *dst = 0;
}

bool IsValidUtf8(const char* text, size_t len) {
  if (!text) return len == 0;
  return DecodeUtf8<false>(reinterpret_cast<const unsigned char*>(text), len, nullptr, 0) >= 0;
}

bool UseWideUtf8Codec(bool on) {
#ifdef QX_UTF8_AVX512
  g_wide = on && g_hasWide;
  return g_wide;
#else
  (void)on;
  return false;
#endif
}
