// CXMLWriter: what the decompressor calls for every start, attribute, value and end. A
// length below 0 means the whole NUL-terminated text. A writer may throw to stop a decoding.
#pragma once

class CXMLWriter {
 public:
  virtual ~CXMLWriter() = default;
  virtual void WriteStartDocument() = 0;
  virtual void WriteEndDocument() = 0;
  virtual void WriteStartElement(const wchar_t* name) = 0;
  virtual void WriteEndElement(const wchar_t* name) = 0;
  virtual void WriteStartAttribute(const wchar_t* name) = 0;
  virtual void WriteEndAttribute() = 0;
  virtual void WriteValue(const wchar_t* text, int length) = 0;
  /// UTF-8 bytes.
  virtual void WriteValue(const char* text, int length) = 0;
  virtual void WriteValue(bool value) = 0;
  virtual void WriteValue(int value) = 0;
  virtual void WriteValue(double value) = 0;
};
