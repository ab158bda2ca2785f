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
  // The output goes to the stream in pieces of some kilobytes, not a name or a quote at a
  // time; a failure is told with the site of the call that wrote it out.
  long Pend(const char* bytes, size_t count, long site);
  long FlushOut(long site);
  static constexpr size_t kPendingLimit = 16384;
  // The events a reader of the text will get, noted while the text is plain enough for that
  // to be certain; anything else stops the notes and leaves the text to the parser.
  static constexpr size_t kTapeLimit = size_t{4} << 20;
  void StopTape();
  void TapeChar(std::string& into, uint32_t c);
  std::string* TapeValueTarget();
  void EndTapeValue(std::string* into);
  void TapeWide(const wchar_t* text, size_t n, bool escape);
  void TapeNarrow(const char* text, size_t n);
  void TapeStartTag();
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
  std::vector<AttrData> m_vAttrCache;  // the first m_nAttrs are the open tag's; all keep buffers
  size_t m_nAttrs = 0;
  std::vector<size_t> m_vOrder;
  std::string m_strOut;  // Out's encoded bytes, kept between calls
  std::string m_strPending;  // written, not yet handed to the stream
  struct TapeAttr {
    std::string name, value;
  };
  bool m_bTaping = false;
  bool m_bRootDone = false;
  std::string m_strTape;
  std::vector<std::string> m_vOpen;  // the open elements' names
  std::vector<TapeAttr> m_vTapeAttrs;  // the first m_nTapeAttrs are the open tag's
  size_t m_nTapeAttrs = 0;
  std::wstring m_strBase;
};
