// Encodings of plain-text books: the detection by byte-order mark and UTF-8 probe, and the
// decoding and measuring of byte runs through iconv, one converter per run. A run that holds
// bytes invalid in its encoding fails as a whole, so callers can fall back to line by line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

/// Detection results; what each selects is in QXKTXTEncoding::forResult.
enum QXKTXTCoding : int {
  QXKTXTCodingTiny = 0,       // shorter than 2 bytes
  QXKTXTCodingGB18030 = 1,    // no mark, not judged UTF-8
  QXKTXTCodingUTF16BE = 2,    // begins FE FF
  QXKTXTCodingUTF16LE = 3,    // begins FF FE
  QXKTXTCodingUTF8 = 4,       // no mark, judged UTF-8
  QXKTXTCodingUTF8Mark = 5,   // begins EF BB BF
};

/// The decoding a detection result selects.
enum QXKTXTStringEncoding : int {
  QXKTXTStringSingleByte = 0,  // Latin-1: every byte is a character
  QXKTXTStringGB18030 = 1,
  QXKTXTStringUTF16 = 2,       // byte order from a mark in front of the run
  QXKTXTStringUTF8 = 3,
};

namespace QXKTXTEncoding {

/// Size of the sample the UTF-8 tests look at.
constexpr int kProbeSize = 100;

/// The strict test: no byte out of place and at least one byte 0x80 or above.
bool isTextUTF8NoBom(const uint8_t* bytes, int n);
/// The share test: UTF-8 sequences make up enough of the non-ASCII bytes.
bool UTF8Probability(const uint8_t* bytes, int n);
/// 4 when the probe passes either test, else 1.
int getTextEncodingByAsciiChar(const uint8_t* bytes, int n);
/// The detection result for a file's first bytes (up to 100; `fileLength` may be larger).
int detect(const uint8_t* head, int headLength, long long fileLength);

/// The decoding and the offset of the first text byte for a detection result.
QXKTXTStringEncoding stringEncodingForResult(int result);
int fileStartPosForResult(int result);

/// Decodes the run as a whole into code points; false (and `out` empty) when any byte of it is
/// invalid. UTF-16 runs must begin with their mark.
bool decode(QXKTXTStringEncoding encoding, const char* bytes, size_t n, std::wstring* out);
/// The length of the run without a character cut short at its end: the run starts on a
/// character and was cut at an arbitrary byte. A run invalid before its end is left whole
/// (the caller's decoding deals with it). UTF-16 runs must begin with their mark.
size_t completeLength(QXKTXTStringEncoding encoding, const char* bytes, size_t n);
/// How many bytes the text takes in the encoding (UTF-16 without a mark); characters the
/// encoding cannot hold count as one byte each.
size_t encodedLength(QXKTXTStringEncoding encoding, const wchar_t* text, size_t n);

}  // namespace QXKTXTEncoding
