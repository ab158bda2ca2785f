// Detection thresholds follow the reader's long-standing behaviour: a short probe that is valid
// UTF-8 is UTF-8; a full probe is UTF-8 when nearly all of its non-ASCII bytes form two- and
// three-byte sequences. Everything else is read as GB 18030, which decodes ASCII alike.
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTEncoding.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace QXKTXTEncoding {

// Walks the bytes as a small state machine, where `expected` is the number of continuation bytes
// the current sequence still owes. Pure ASCII returns false, since it gives no evidence for UTF-8.
// A sequence cut off by the end of the probe is not held against it.
bool isTextUTF8NoBom(const uint8_t* bytes, int n) {
  if (n < 1) return false;
  int expected = 0;
  bool wide = false;
  for (int i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (expected == 0) {
      if (c < 0x80) continue;
      wide = true;
      int ones = 0;
      // Counts the leading one bits, which give the sequence's length: 0xE4 is 11100100, so `ones`
      // is 3 and two continuation bytes must follow. Testing `m` ends the loop for 0xFF, where
      // every bit is set.
      for (uint8_t m = 0x80; m && (c & m); m >>= 1) ++ones;
      if (ones == 1) return false;  // a continuation byte out of place
      expected = ones - 1;
    } else {
      if ((c & 0xC0) != 0x80) return false;
      --expected;
    }
  }
  return wide;
}

// Bytes outside a whole two- or three-byte sequence count in neither total but stay in the
// divisor, so stray bytes, four-byte sequences and a character cut at the end all lower the share.
bool UTF8Probability(const uint8_t* bytes, int n) {
  int ascii = 0, utf8 = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t c = bytes[i];
    if (c < 0x80) {
      ++ascii;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < n && (bytes[i + 1] & 0xC0) == 0x80) {
      utf8 += 2;
      i += 1;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < n && (bytes[i + 1] & 0xC0) == 0x80 &&
               (bytes[i + 2] & 0xC0) == 0x80) {
      utf8 += 3;
      i += 2;
    }
  }
  // Also keeps the division below from a zero divisor, an empty probe included.
  if (ascii == n) return false;
  const int share = static_cast<int>(100.0f * static_cast<float>(utf8) /
                                     static_cast<float>(n - ascii));
  // The share is already truncated to a whole percent. A full probe with 2 ASCII bytes, 32
  // three-byte characters and 2 bytes of a cut one gives 96 of 98, or 97: it passes only because
  // 96 bytes exceed 30.
  return share > 98 || (share > 95 && utf8 > 30);
}

int getTextEncodingByAsciiChar(const uint8_t* bytes, int n) {
  // A short probe that fails here still gets the share test; one holding only four-byte sequences
  // can pass only here.
  if (n < kProbeSize && isTextUTF8NoBom(bytes, n)) return QXKTXTCodingUTF8;
  if (UTF8Probability(bytes, n)) return QXKTXTCodingUTF8;
  return QXKTXTCodingGB18030;
}

int detect(const uint8_t* head, int headLength, long long fileLength) {
  // Guards the reads of head[0] and head[1] below.
  if (fileLength < 2 || headLength < 2) return QXKTXTCodingTiny;
  if (head[0] == 0xFF && head[1] == 0xFE) return QXKTXTCodingUTF16LE;
  if (head[0] == 0xFE && head[1] == 0xFF) return QXKTXTCodingUTF16BE;
  // EF BB without BF is settled as GB 18030 at once, with no probe.
  if (head[0] == 0xEF && head[1] == 0xBB)
    return headLength >= 3 && head[2] == 0xBF ? QXKTXTCodingUTF8Mark : QXKTXTCodingGB18030;
  const int n = headLength < kProbeSize ? headLength : kProbeSize;
  return getTextEncodingByAsciiChar(head, n);
}

QXKTXTStringEncoding stringEncodingForResult(int result) {
  switch (result) {
    case QXKTXTCodingUTF16BE:
    case QXKTXTCodingUTF16LE: return QXKTXTStringUTF16;
    case QXKTXTCodingUTF8:
    case QXKTXTCodingUTF8Mark: return QXKTXTStringUTF8;
    case QXKTXTCodingGB18030: return QXKTXTStringGB18030;
    default: return QXKTXTStringSingleByte;  // a file of one byte shows that byte
  }
}

// The offset equals the mark's length, so text reading starts just past it.
int fileStartPosForResult(int result) {
  switch (result) {
    case QXKTXTCodingUTF16BE:
    case QXKTXTCodingUTF16LE: return 2;
    case QXKTXTCodingUTF8Mark: return 3;
    default: return 0;
  }
}

namespace {

const char* IconvName(QXKTXTStringEncoding e) {
  switch (e) {
    case QXKTXTStringGB18030: return "GB18030";
    case QXKTXTStringUTF16: return "UTF-16";
    case QXKTXTStringUTF8: return "UTF-8";
    default: return "ISO-8859-1";
  }
}

/// One converter for the life of one run.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor twice.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

}  // namespace

bool decode(QXKTXTStringEncoding encoding, const char* bytes, size_t n, std::wstring* out) {
  out->clear();
  if (n == 0) return true;
  Converter cv("WCHAR_T", IconvName(encoding));
  if (!cv.ok()) return false;
  // No encoding here yields more characters than bytes.
  std::vector<wchar_t> buffer(n + 1);
  char* in = const_cast<char*>(bytes);
  size_t inLeft = n;
  char* dst = reinterpret_cast<char*>(buffer.data());
  size_t outLeft = buffer.size() * sizeof(wchar_t);
  // iconv also reports -1 for a character cut at the end, so a run must finish on a whole
  // character: E4 BD alone fails.
  if (iconv(cv.get(), &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
    return false;
  out->assign(buffer.data(), (buffer.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t));
  return true;
}

// Converts only to see where iconv stops; the characters are thrown away. Seven UTF-8 bytes, two
// three-byte characters and a lone E4, leave one byte unread and give 6. For UTF-16 the result
// includes the mark.
size_t completeLength(QXKTXTStringEncoding encoding, const char* bytes, size_t n) {
  if (n == 0 || encoding == QXKTXTStringSingleByte) return n;
  Converter cv("WCHAR_T", IconvName(encoding));
  if (!cv.ok()) return n;
  char* in = const_cast<char*>(bytes);
  size_t inLeft = n;
  wchar_t out[1024];
  while (inLeft > 0) {
    char* dst = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof(out);
    if (iconv(cv.get(), &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1)) break;
    // The scratch buffer is full, not the input bad: `in` and `inLeft` have moved on, and the same
    // converter keeps its state for the next round.
    if (errno == E2BIG) continue;
    // EINVAL: the bytes left begin a character the run does not finish.
    return errno == EINVAL ? n - inLeft : n;
  }
  return n;
}

// Page layout uses this to turn the number of characters laid out into a distance in the file, so
// a wrong count would shift where the next page starts.
size_t encodedLength(QXKTXTStringEncoding encoding, const wchar_t* text, size_t n) {
  size_t bytes = 0;
  switch (encoding) {
    case QXKTXTStringSingleByte: return n;
    case QXKTXTStringUTF16:
      for (size_t i = 0; i < n; ++i) bytes += static_cast<uint32_t>(text[i]) > 0xFFFF ? 4 : 2;
      return bytes;
    case QXKTXTStringUTF8:
      for (size_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(text[i]);
        bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      }
      return bytes;
    case QXKTXTStringGB18030: break;
  }
  // ASCII takes one byte each in GB 18030, so the leading stretch is counted directly and text of
  // nothing else needs no converter.
  size_t i = 0;
  while (i < n && static_cast<uint32_t>(text[i]) < 0x80) ++i, ++bytes;
  if (i == n) return bytes;
  Converter cv(IconvName(encoding), "WCHAR_T");
  // Without a converter the rest is estimated at two bytes a character.
  if (!cv.ok()) return bytes + (n - i) * 2;
  char out[4096];
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text + i));
  size_t inLeft = (n - i) * sizeof(wchar_t);
  while (inLeft > 0) {
    char* dst = out;
    size_t outLeft = sizeof(out);
    const size_t rc = iconv(cv.get(), &in, &inLeft, &dst, &outLeft);
    // Added before the error check, because output written ahead of a failing character still
    // counts.
    bytes += sizeof(out) - outLeft;
    if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
      // A character GB 18030 cannot hold (a lone surrogate): count it and step over it.
      ++bytes;
      in += sizeof(wchar_t);
      inLeft -= sizeof(wchar_t);
    }
  }
  return bytes;
}

}  // namespace QXKTXTEncoding
