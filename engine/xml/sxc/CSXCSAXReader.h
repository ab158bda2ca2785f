// The SAX reader over SXC: the engine's SAX events from a schema-compressed part, typed
// (bool, integer, double as well as text), attributes in schema order, and one text before
// the children of every element that may have text.
#pragma once
#include "engine/xml/XMLResult.h"
#include "engine/xml/sax/IEosXMLSAXReader.h"
#include "engine/xml/sxc/CCompressCore.h"
#include "engine/xml/sxc/CXMLWriter.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <memory>
#include <string>

class IEosStream;

/// Turns the decompressor's calls into a content handler's events. A non-zero StartElement
/// drops that element with all it holds. A text whose wide copy could not be allocated is
/// not delivered; NoMemory() tells, and the parse answers DKR_OUTOFMEMORY.
class CSAXEventXMLWriter : public CXMLWriter {
 public:
  void SetContentHandler(CEosXMLSAXContentHandler* handler) { m_pContent = handler; }
  void SetErrorHandler(CEosXMLSAXErrorHandler* handler) { m_pError = handler; }
  CEosXMLSAXContentHandler* GetContentHandler() const { return m_pContent; }
  CEosXMLSAXErrorHandler* GetErrorHandler() const { return m_pError; }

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
  void WriteValue(double value) override;
  bool NoMemory() const { return m_bNoMemory; }

 private:
  void Deliver(__DK_VARIANT value);
  CEosXMLSAXContentHandler* m_pContent = nullptr;
  CEosXMLSAXErrorHandler* m_pError = nullptr;
  bool m_bAttributePending = false;
  const wchar_t* m_pAttributeName = nullptr;  // the schema's, outlives the call
  int m_nSkipDepth = 0;
  bool m_bNoMemory = false;
  std::wstring m_strCopy;
};

/// A codec stream over an engine stream it does not own.
class CEosStream2SXCLibStream : public CSXCLibStream {
 public:
  explicit CEosStream2SXCLibStream(IEosStream* stream) : m_pStream(stream) {}
  long Clear() override;
  void Reset() override;
  void Destroy() override { delete this; }
  long GetLength() override;
  long CheckReachedEOF() const override;
  long GetStreamType() const override { return 0; }
  long GetChar(unsigned char& ch) override;
  long PeekChar(unsigned char& ch) override;
  long GetData(unsigned char* buffer, long size, long& count) override;
  long WriteChar(unsigned char ch) override { return WriteData(&ch, 1); }
  long WriteData(const unsigned char* data, long size) override;
  void Flush() override;
  long GetPos() const override;
  long SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN origin) override;
  long SkipChar() override;

 private:
  IEosStream* m_pStream;
};

class CSXCSAXReader : public IEosXMLSAXReader {
 public:
  /// A resource schema file (through the shared cache). Throws "CFileStream -- Cannot open
  /// file!" when it cannot be opened.
  explicit CSXCSAXReader(const wchar_t* schemaPath);
  /// A package's schema, read whole from the stream's start and kept by this reader alone.
  explicit CSXCSAXReader(CSXCLibStream* schema);
  /// A schema already in the shared cache.
  explicit CSXCSAXReader(const unsigned char* digest);

  void SetContentHandler(CEosXMLSAXContentHandler* handler) override { m_pContent = handler; }
  void SetErrorHandler(CEosXMLSAXErrorHandler* handler) override { m_pError = handler; }
  CEosXMLSAXContentHandler* GetContentHandler() const override { return m_pContent; }
  CEosXMLSAXErrorHandler* GetErrorHandler() const override { return m_pError; }
  /// 16 bytes; null when no schema was named.
  const unsigned char* GetSchemaChecksum() const;
  /// What the digest constructor takes to reuse this reader's schema (16 bytes).
  const unsigned char* GetSchemaKey() const { return m_pCore ? m_pCore->GetSchemaKey() : nullptr; }
  bool HasSchema() const;
  const std::string& GetError() const { return m_pCore->GetError(); }

  /// 0, DKR_FAILED for a file refused or damaged, DKR_OUTOFMEMORY when memory ran out while
  /// decoding or in the handlers' calls. The text is the path of an SXC file.
  long Parse(const wchar_t* path) override;
  long Parse(IEosStream* stream) override;
  long Parse(CSXCLibStream* stream) override;
  long Parse(const unsigned char* data, unsigned int size) override;

 private:
  CEosXMLSAXContentHandler* m_pContent = nullptr;
  CEosXMLSAXErrorHandler* m_pError = nullptr;
  std::unique_ptr<CCompressCore> m_pCore;
};

/// Makers for the parser context (it keeps them in its own record of function pointers). Each
/// gives a new reader or throws when the schema cannot be opened or is refused.
IEosXMLSAXReader* SXCNewReaderFromChecksum(const unsigned char* digest);
/// A package's schema stream, open for reading; read whole, checked, kept by the reader.
IEosXMLSAXReader* SXCNewReaderFromSchemaStream(IEosStream* schema);
IEosXMLSAXReader* SXCNewReaderFromSchemaPath(const wchar_t* path);
/// The key that SXCNewReaderFromChecksum takes for a reader's schema (16 bytes): the digest
/// of a resource schema, a strong key of a package's.
const unsigned char* SXCReaderChecksum(IEosXMLSAXReader* reader);
