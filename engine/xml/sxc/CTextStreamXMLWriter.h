// CTextStreamXMLWriter: XML text in UTF-8 on a codec stream: the declaration, then elements
// with no added white space, empty elements as a start tag and an end tag, values escaped.
#pragma once

#include "engine/xml/sxc/CXMLWriter.h"

#include <string>

class CSXCLibStream;

class CTextStreamXMLWriter : public CXMLWriter {
 public:
  /// The stream is borrowed; without one every call does nothing.
  explicit CTextStreamXMLWriter(CSXCLibStream* stream) : m_pStream(stream) {}
  ~CTextStreamXMLWriter() override;

  void WriteStartDocument() override;
  void WriteEndDocument() override;
  void WriteStartElement(const wchar_t* name) override;
  void WriteEndElement(const wchar_t* name) override;
  void WriteStartAttribute(const wchar_t* name) override;
  void WriteEndAttribute() override;
  void WriteValue(const wchar_t* text, int length) override;
  void WriteValue(const char* text, int length) override;
  void WriteValue(bool value) override;
  void WriteValue(int value) override;
  /// The shortest text that reads back as the same double.
  void WriteValue(double value) override;
  /// Whether every byte reached the stream.
  bool Failed() const { return m_bFailed; }

 private:
  void CloseStartTag();
  void Put(const char* text, size_t n);
  void Put(const std::string& text) { Put(text.data(), text.size()); }
  void PutName(const wchar_t* name);
  void PutEscaped(const wchar_t* text, size_t n);
  void Drain();
  CSXCLibStream* m_pStream;
  bool m_bStartTagOpen = false;
  bool m_bInAttribute = false;
  bool m_bFailed = false;
  std::string m_buffer;
};
