// CXMLSAXStreamWriter: the XML writer over an IEosStream. Characters beyond U+FFFF are written
// as themselves (UTF-8, or a surrogate pair in UTF-16); only characters XML cannot hold become
// a space, or \XXXX in escape mode. Numbers never depend on the locale.
#pragma once
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <memory>
#include <string>
#include <vector>

class CXMLSAXStreamWriter : public IEosXMLSAXWriter {
 public:
  CXMLSAXStreamWriter(IEosStream* stream, const CUnicodeString& location);
  ~CXMLSAXStreamWriter() override;
  CXMLSAXStreamWriter(const CXMLSAXStreamWriter&) = delete;
  CXMLSAXStreamWriter& operator=(const CXMLSAXStreamWriter&) = delete;

  void AbsToRelLoc(CUnicodeString& location) override;
  void SetBaseLoc(const CUnicodeString& location) override;
  long WriteStartDocument(const XMLSAXDocumentParam* param) override;
  long WriteEndDocument() override;
  long WriteStartElement(const wchar_t* name) override;
  long WriteEndElement(const wchar_t* name) override;
  long WriteValue(const wchar_t* text, int length, bool escape) override;
  long WriteValue(const char* text, int length) override;
  long WriteValue(const CUnicodeString& text) override;
  long WriteValue(bool value) override;
  long WriteValue(int value) override;
  long WriteValue(double value) override;
  long WriteValue(long value) override;
  long WriteValue(const __DK_POS& value) override;
  long WriteValue(const __DK_MATRIX& value) override;
  long WriteValue(const __DK_BOX& value) override;
  long WriteValue(const __DK_RGBQUAD& value) override;
  long WriteValue(const __DK_RGBCOLOR& value) override;
  long WriteValue(const __DK_ARGBCOLOR& value) override;
  long WriteRawData(const char* data, int length) override;
  long WriteRawData(IEosStream* source) override;
  long WriteStartAttribute(const wchar_t* name) override;
  long WriteEndAttribute() override;

  /// The number as written: "%.Nf" without the locale's separator, trailing zeros and a
  /// bare point dropped.
  static std::string FormatNumber(double value, int decimals);
  /// Whether XML 1.0 can hold the character at all.
  static bool IsXMLChar(wchar_t ch);

 private:
  struct AttrData {
    std::wstring name;
    std::string bytes;  // the attribute as it will appear in the output
  };

  long CloseStartTag(bool emptyElement);
  // Writes an ASCII or wide piece through the encoding; into the attribute cache while
  // attributes are collected.
  long Out(const wchar_t* text, size_t count);
  long OutAscii(const char* text);
  long OutBytes(const char* bytes, size_t count);
  // A value of a non-text kind: the not-started code, closing the tag, content flag.
  long WriteFormatted(const std::string& text, long notStarted);

  IEosStream* m_pStream;
  bool m_bInAttribute = false;
  bool m_bStartTagOpen = false;
  bool m_bOwnsOpenStream = false;
  bool m_bStarted = false;
  bool m_bAttributesPending = false;
  bool m_bHasContent = false;
  bool m_bCollecting = false;  // sorted attributes of the open tag go to the cache
  std::unique_ptr<XMLSAXDocumentParam> m_pParam;
  std::vector<AttrData> m_vAttrCache;
  std::string m_strOut;  // Out's encoded bytes, kept between calls
  std::wstring m_strBase;
};
