// IEosXMLSAXWriter: the push-style writer every saved XML part goes through, and the record
// that chooses its encoding and forms. The caller emits document, elements, attributes and
// values in document order; the writer keeps no element stack and adds no white space.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKColor.h"

#include <cstdint>

class IEosStream;

/// Given to WriteStartDocument and copied; null means every field 0 and 3 decimals: UTF-8
/// with a byte-order mark, a declaration with standalone="no", empty-element tags.
struct XMLSAXDocumentParam {
  int32_t encoding = 0;             // 0 UTF-8, 1 UTF-16 little-endian; others are refused
  uint8_t noBOM = 0;
  uint8_t noDeclaration = 0;
  uint8_t noSpaceBeforeAttribute = 0;
  uint8_t noEscape = 0;             // values written as they stand
  uint8_t sortAttributes = 0;       // each element's attributes sorted by name
  uint8_t noStandaloneNoEmptyTag = 0;  // no standalone part; <e></e> for an empty element
  uint8_t reserved[2] = {0, 0};
  int32_t decimals = 3;             // of floating-point numbers, taken modulo 11
};
static_assert(sizeof(XMLSAXDocumentParam) == 16, "the record is 16 bytes");

// Result codes of the writer (module 999): each operation's "not started" code also covers a
// null or empty name; a stream's own code other than 1 passes unchanged.
enum : long {
  XMLR_W_SORTEDATTRS = 9990162,
  XMLR_W_NOSTREAM = 9990253,
  XMLR_W_CLEAR = 9990254,
  XMLR_W_BOM8 = 9990276,
  XMLR_W_BOM16 = 9990287,
  XMLR_W_ENDDOC_NOTSTARTED = 9990316,
  XMLR_W_FLUSH = 9990319,
  XMLR_W_STARTELEM = 9990341,
  XMLR_W_ENDELEM = 9990365,
  XMLR_W_STARTATTR = 9990393,
  XMLR_W_ATTRCACHE = 9990402,
  XMLR_W_ENDATTR = 9990421,
  XMLR_W_WIDETEXT = 9990489,
  XMLR_W_NARROWTEXT = 9990566,
  XMLR_W_BOOL = 9990635,
  XMLR_W_INT = 9990665,
  XMLR_W_LONG = 9990693,
  XMLR_W_DOUBLE = 9990721,
  XMLR_W_POS = 9990760,
  XMLR_W_MATRIX = 9990808,
  XMLR_W_BOX = 9990859,
  XMLR_W_RGBQUAD = 9990904,
  XMLR_W_RGBCOLOR = 9990932,
  XMLR_W_ARGBCOLOR = 9990960,
  XMLR_W_RAWBYTES = 9990989,
  XMLR_W_RAWBYTES_WRITE = 9991000,
  XMLR_W_RAWSTREAM = 9991018,
  XMLR_W_RAWSTREAM_OPEN = 9991023,
  XMLR_W_RAWSTREAM_COPY = 9991024,
  XMLR_W_OUT_CACHE = 9991039,
  XMLR_W_OUT_STREAM = 9991041,
  XMLR_W_OUT_UTF8 = 9991072,
  XMLR_W_OUT_UTF16 = 9991079,
  XMLR_W_OUT_NARROW = 9991163,
};

class IEosXMLSAXWriter {
 public:
  virtual ~IEosXMLSAXWriter() = default;
  /// Makes an absolute location relative to the folder of the part being written, when it
  /// lies inside it.
  virtual void AbsToRelLoc(CUnicodeString& location) = 0;
  virtual void SetBaseLoc(const CUnicodeString& location) = 0;
  virtual long WriteStartDocument(const XMLSAXDocumentParam* param) = 0;
  virtual long WriteEndDocument() = 0;
  virtual long WriteStartElement(const wchar_t* name) = 0;
  virtual long WriteEndElement(const wchar_t* name) = 0;
  /// length < 0: to the terminating NUL. Escape mode writes disallowed characters, backslash,
  /// line feed and carriage return as \XXXX so they survive a reader's normalisation.
  virtual long WriteValue(const wchar_t* text, int length, bool escape) = 0;
  /// A text in the system code set.
  virtual long WriteValue(const char* text, int length) = 0;
  virtual long WriteValue(const CUnicodeString& text) = 0;
  virtual long WriteValue(bool value) = 0;
  virtual long WriteValue(int value) = 0;
  virtual long WriteValue(double value) = 0;
  virtual long WriteValue(long value) = 0;
  virtual long WriteValue(const __DK_POS& value) = 0;
  virtual long WriteValue(const __DK_MATRIX& value) = 0;
  virtual long WriteValue(const __DK_BOX& value) = 0;
  virtual long WriteValue(const __DK_RGBQUAD& value) = 0;
  virtual long WriteValue(const __DK_RGBCOLOR& value) = 0;
  virtual long WriteValue(const __DK_ARGBCOLOR& value) = 0;
  /// Bytes straight to the stream, never converted.
  virtual long WriteRawData(const char* data, int length) = 0;
  /// Opens the source for reading, copies all of it, closes it.
  virtual long WriteRawData(IEosStream* source) = 0;
  virtual long WriteStartAttribute(const wchar_t* name) = 0;
  virtual long WriteEndAttribute() = 0;

  /// A new writer over a stream that is not yet open (the writer opens it and closes it when
  /// destroyed); null for a null stream. The caller deletes it.
  static IEosXMLSAXWriter* CreateXMLSAXWriter(IEosStream* stream, const CUnicodeString& location);
};
