// IEosXMLSAXWriter: the push-style writer every saved XML part goes through, and the record
// that chooses its encoding and forms. The caller emits document, elements, attributes and
// values in document order; the writer keeps no element stack and adds no white space.
#pragma once
#include "engine/xml/XMLResult.h"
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
