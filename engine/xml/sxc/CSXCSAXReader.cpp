/*
 * Turns the SXC decoder's output into SAX events and lets engine streams serve as codec streams.
 * Parsing from memory opens a memory stream over the bytes, an engine stream is wrapped in
 * CEosStream2SXCLibStream, and that wrapper goes to the codec stream overload; a path goes to the
 * core directly. Both of these last run CCompressCore::Decompress with a CSAXEventXMLWriter that
 * calls the handlers. The maker functions at the end give out a reader only when its schema table
 * is loaded.
 */
#include "engine/xml/sxc/CSXCSAXReader.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"

#include <cwchar>
#include <new>
#include <stdexcept>

void CSAXEventXMLWriter::WriteStartDocument() {
  if (m_pContent) m_pContent->StartDocument();
}

void CSAXEventXMLWriter::WriteEndDocument() {
  if (m_pContent) m_pContent->EndDocument();
}

void CSAXEventXMLWriter::WriteStartElement(const wchar_t* name) {
  if (!m_pContent) return;
  // Counts the open elements inside a refused one, itself included. A refused element with one
  // child goes 1, 2, then back to 1 and 0 at the two ends, and neither end reaches the handler.
  if (m_nSkipDepth > 0) {
    ++m_nSkipDepth;
    return;
  }
  if (m_pContent->StartElement(name) != 0) m_nSkipDepth = 1;
}

void CSAXEventXMLWriter::WriteEndElement(const wchar_t* name) {
  if (!m_pContent) return;
  if (m_nSkipDepth > 0) {
    --m_nSkipDepth;
    return;
  }
  m_pContent->EndElement(name);
}

void CSAXEventXMLWriter::WriteStartAttribute(const wchar_t* name) {
  if (!m_pContent || m_nSkipDepth > 0) return;
  // The event has to wait, since AttributeNode takes name and value in one call.
  m_pAttributeName = name;
  m_bAttributePending = true;
}

void CSAXEventXMLWriter::WriteEndAttribute() {
  if (!m_pContent || m_nSkipDepth > 0) return;
  // Still pending means that no value was delivered, so the attribute is reported with an empty
  // text instead of being lost.
  if (m_bAttributePending) m_pContent->AttributeNode(m_pAttributeName, __DK_VARIANT::Text(L""));
  m_bAttributePending = false;
}

void CSAXEventXMLWriter::Deliver(__DK_VARIANT value) {
  if (!m_pContent || m_nSkipDepth > 0) return;
  if (m_bAttributePending) {
    m_bAttributePending = false;
    m_pContent->AttributeNode(m_pAttributeName, value);
  } else {
    m_pContent->TextNode(value);
  }
}

void CSAXEventXMLWriter::WriteValue(const wchar_t* text, int length) {
  if (!text) return;
  // A length that cuts the text short needs a copy that ends there: L"abcdef" with 3 is delivered
  // as "abc". A negative length, or one of 6 or more, passes the caller's text whole.
  if (length == 0) {
    Deliver(__DK_VARIANT::Text(L""));
  } else if (length > 0 && static_cast<size_t>(length) < std::wcslen(text)) {
    m_strCopy.assign(text, static_cast<size_t>(length));
    Deliver(__DK_VARIANT::Text(m_strCopy.c_str()));
  } else {
    Deliver(__DK_VARIANT::Text(text));
  }
}

void CSAXEventXMLWriter::WriteValue(const char* text, int length) {
  // Unlike in the wide overload, a negative length here means an empty text, not the whole one.
  if (!text || length < 1) {
    Deliver(__DK_VARIANT::Text(L""));
    return;
  }
  wchar_t* wide = nullptr;
  // Only noted here, as this call returns nothing. Parse reads the flag once decoding ends.
  if (UTF8ToWChar(wide, text, length) == DK_UTF8_NOMEMORY) m_bNoMemory = true;
  if (!wide) return;
  m_strCopy = wide;
  delete[] wide;
  Deliver(__DK_VARIANT::Text(m_strCopy.c_str()));
}

void CSAXEventXMLWriter::WriteValue(bool value) { Deliver(__DK_VARIANT::Bool(value)); }
void CSAXEventXMLWriter::WriteValue(int value) { Deliver(__DK_VARIANT::Int(value)); }
void CSAXEventXMLWriter::WriteValue(double value) { Deliver(__DK_VARIANT::Double(value)); }

// ---------------------------------------------------------------------------------------------

long CEosStream2SXCLibStream::Clear() {
  if (!m_pStream) return DKR_FAILED;
  return m_pStream->Clear() != 0 ? 1 : 0;
}

void CEosStream2SXCLibStream::Reset() {
  if (m_pStream) m_pStream->Reset();
}

long CEosStream2SXCLibStream::GetLength() {
  return m_pStream ? static_cast<long>(m_pStream->GetLength()) : -1;
}

long CEosStream2SXCLibStream::CheckReachedEOF() const {
  return !m_pStream || m_pStream->CheckReachedEOF() ? 1 : 0;
}

long CEosStream2SXCLibStream::GetChar(unsigned char& ch) {
  // Starting at -1 makes a stream that answers 0 without giving a character count as a failure,
  // while a zero byte still passes.
  int c = -1;
  if (!m_pStream || m_pStream->GetChar(c) != 0 || c < 0) return DKR_FAILED;
  ch = static_cast<unsigned char>(c);
  return DKR_OK;
}

long CEosStream2SXCLibStream::PeekChar(unsigned char& ch) {
  int c = -1;
  if (!m_pStream || m_pStream->PeekChar(c) != 0 || c < 0) return DKR_FAILED;
  ch = static_cast<unsigned char>(c);
  return DKR_OK;
}

long CEosStream2SXCLibStream::GetData(unsigned char* buffer, long size, long& count) {
  count = 0;
  if (!m_pStream || !buffer || size < 0) return DKR_FAILED;
  long long got = 0;
  long rc = m_pStream->GetData(buffer, size, got);
  count = static_cast<long>(got);
  // A short read also answers 1, but count stays usable: asking for 100 bytes with 40 left gives a
  // count of 40.
  return rc != 0 || got != size ? 1 : 0;
}

long CEosStream2SXCLibStream::WriteData(const unsigned char* data, long size) {
  if (!m_pStream || !data) return DKR_FAILED;
  return m_pStream->WriteData(data, size) != 0 ? 1 : 0;
}

void CEosStream2SXCLibStream::Flush() {
  if (m_pStream) m_pStream->Flush();
}

long CEosStream2SXCLibStream::GetPos() const {
  return m_pStream ? static_cast<long>(m_pStream->GetPos()) : -1;
}

long CEosStream2SXCLibStream::SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN origin) {
  if (!m_pStream) return DKR_FAILED;
  // Any origin other than current or end is taken as the beginning.
  DK_STREAM_SEEKORIGIN_TYPE o = origin == SXCLIB_SEEK_CURRENT ? DK_SEEK_CURRENT
                                : origin == SXCLIB_SEEK_END   ? DK_SEEK_END
                                                              : DK_SEEK_BEGIN;
  return m_pStream->SetPos(offset, o) != 0 ? 1 : 0;
}

long CEosStream2SXCLibStream::SkipChar() {
  return !m_pStream || m_pStream->SkipChar() != 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

CSXCSAXReader::CSXCSAXReader(const wchar_t* schemaPath) : m_pCore(new CCompressCore) {
  // The answer of Init is not looked at in the constructors. Checked asks HasSchema afterwards and
  // throws with the core's error text.
  m_pCore->Init(schemaPath, true);
}

CSXCSAXReader::CSXCSAXReader(CSXCLibStream* schema) : m_pCore(new CCompressCore) {
  m_pCore->Init(schema, false);
}

CSXCSAXReader::CSXCSAXReader(const unsigned char* digest) : m_pCore(new CCompressCore) {
  m_pCore->InitFromChecksum(digest);
}

const unsigned char* CSXCSAXReader::GetSchemaChecksum() const {
  return m_pCore ? m_pCore->GetSchemaChecksum() : nullptr;
}

bool CSXCSAXReader::HasSchema() const {
  return m_pCore && m_pCore->GetSchema() && m_pCore->GetSchema()->HasTable();
}

long CSXCSAXReader::Parse(const wchar_t* path) {
  if (!m_pCore) return DKR_FAILED;
  try {
    // A new writer for each parse, so no skip depth or pending attribute carries over from a parse
    // that broke off.
    CSAXEventXMLWriter writer;
    writer.SetContentHandler(m_pContent);
    writer.SetErrorHandler(m_pError);
    const bool done = m_pCore->Decompress(path, &writer) == 1;
    // Asked before done, because a text dropped for lack of memory is only noted by the writer and
    // decoding may still answer 1.
    if (writer.NoMemory() || m_pCore->NoMemory()) return DKR_OUTOFMEMORY;
    return done ? DKR_OK : DKR_FAILED;
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  } catch (...) {
    return DKR_FAILED;
  }
}

long CSXCSAXReader::Parse(CSXCLibStream* stream) {
  if (!m_pCore) return DKR_FAILED;
  try {
    CSAXEventXMLWriter writer;
    writer.SetContentHandler(m_pContent);
    writer.SetErrorHandler(m_pError);
    const bool done = m_pCore->Decompress(stream, &writer) == 1;
    if (writer.NoMemory() || m_pCore->NoMemory()) return DKR_OUTOFMEMORY;
    return done ? DKR_OK : DKR_FAILED;
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  } catch (...) {
    return DKR_FAILED;
  }
}

long CSXCSAXReader::Parse(IEosStream* stream) {
  if (!stream) return DKR_INVALIDARG;
  CEosStream2SXCLibStream wrapped(stream);
  return Parse(static_cast<CSXCLibStream*>(&wrapped));
}

long CSXCSAXReader::Parse(const unsigned char* data, unsigned int size) {
  if (!data || size == 0) return DKR_INVALIDARG;
  DK_MEMSTREAM_PARAM p;
  p.buffer = const_cast<unsigned char*>(data);
  p.capacity = size;
  p.length = size;
  IEosStream* mem = nullptr;
  long rc = IEosStream::CreateEosStream(mem, DK_STREAM_MEMORY, &p, DK_OPENMODE_NONE);
  // Creating, opening and parsing each report a site code of their own, so the caller can tell
  // which step failed.
  if (rc != 0) return DKSiteCode(rc, SXCR_MEM_CREATE);
  if (!mem) return DKR_OUTOFMEMORY;
  std::unique_ptr<IEosStream> owned(mem);
  rc = mem->Open(DK_OPENMODE_READ);
  if (rc != 0) return DKSiteCode(rc, SXCR_MEM_OPEN);
  rc = Parse(mem);
  mem->Close();
  // Only the plain failure is replaced; DKR_OUTOFMEMORY goes through unchanged.
  return rc == DKR_FAILED ? static_cast<long>(SXCR_MEM_PARSE) : rc;
}

// ---------------------------------------------------------------------------------------------

namespace {

IEosXMLSAXReader* Checked(CSXCSAXReader* reader) {
  // Owns the reader until the check has passed, so the throw below frees it.
  std::unique_ptr<CSXCSAXReader> owned(reader);
  if (!owned->HasSchema()) throw std::runtime_error("CSXCSAXReader -- " + owned->GetError());
  return owned.release();
}

}  // namespace

IEosXMLSAXReader* SXCNewReaderFromChecksum(const unsigned char* digest) {
  return Checked(new CSXCSAXReader(digest));
}

IEosXMLSAXReader* SXCNewReaderFromSchemaStream(IEosStream* schema) {
  if (!schema) throw std::runtime_error("CSXCSAXReader -- no schema stream");
  // The wrapper ends with this call, so the constructor must have read the whole schema by then.
  CEosStream2SXCLibStream wrapped(schema);
  return Checked(new CSXCSAXReader(static_cast<CSXCLibStream*>(&wrapped)));
}

IEosXMLSAXReader* SXCNewReaderFromSchemaPath(const wchar_t* path) {
  if (!path || !*path) throw std::runtime_error("CSXCSAXReader -- no schema path");
  return Checked(new CSXCSAXReader(path));
}

const unsigned char* SXCReaderChecksum(IEosXMLSAXReader* reader) {
  // A reader of another kind, or a null one, gives null. The answer is the schema key, not what
  // GetSchemaChecksum returns.
  CSXCSAXReader* sxc = dynamic_cast<CSXCSAXReader*>(reader);
  return sxc ? sxc->GetSchemaKey() : nullptr;
}
