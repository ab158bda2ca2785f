// The text writer gathers output in a 64 KiB buffer so the stream sees few, large writes.
// Attribute values also escape tab, line feed and carriage return as character references,
// and texts the carriage return, since a parser would otherwise normalise them away.
#include "engine/xml/sxc/CTextStreamXMLWriter.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/xml/sxc/CDataManager.h"
#include "engine/xml/sxc/CXMLCompressSAX2Handler.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <cstring>

// Turns start, attribute, value and end calls into UTF-8 text, gathered in m_buffer and handed to
// the borrowed stream by Drain. A start tag stays open until CloseStartTag ends it just before the
// next tag or content, since attributes may still follow. m_bInAttribute tells the value methods
// that they are between quotes, where the tag must not be closed. A failed write only sets
// m_bFailed, so Failed gives its final answer after WriteEndDocument has drained the buffer.
// Destruction drains what is left, so the stream must outlive the writer.
CTextStreamXMLWriter::~CTextStreamXMLWriter() { Drain(); }

void CTextStreamXMLWriter::Drain() {
  // An empty buffer is skipped because the file and memory streams fail a write of size 0, which
  // would set m_bFailed with nothing lost.
  if (!m_pStream || m_buffer.empty()) return;
  if (m_pStream->WriteData(reinterpret_cast<const unsigned char*>(m_buffer.data()),
                           static_cast<long>(m_buffer.size())) != 0)
    m_bFailed = true;
  // The bytes go even when the write failed; m_bFailed stays set and records the gap.
  m_buffer.clear();
}

void CTextStreamXMLWriter::Put(const char* text, size_t n) {
  if (!m_pStream) return;
  m_buffer.append(text, n);
  if (m_buffer.size() >= 65536) Drain();
}

void CTextStreamXMLWriter::PutName(const wchar_t* name) {
  // Appends without looking at the buffer's size; the next Put makes that check.
  for (const wchar_t* p = name; *p; ++p) DKAppendUTF8(m_buffer, static_cast<uint32_t>(*p));
}

void CTextStreamXMLWriter::CloseStartTag() {
  if (!m_bStartTagOpen) return;
  Put(">", 1);
  m_bStartTagOpen = false;
}

void CTextStreamXMLWriter::WriteStartDocument() {
  if (!m_pStream) return;
  // Drops undrained text and empties the stream, so a second document replaces the first.
  m_buffer.clear();
  if (m_pStream->Clear() != 0) m_bFailed = true;
  Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 38);
}

void CTextStreamXMLWriter::WriteEndDocument() {
  if (!m_pStream) return;
  Drain();
  m_pStream->Flush();
}

void CTextStreamXMLWriter::WriteStartElement(const wchar_t* name) {
  if (!m_pStream || !name) return;
  CloseStartTag();
  Put("<", 1);
  PutName(name);
  m_bStartTagOpen = true;
}

void CTextStreamXMLWriter::WriteEndElement(const wchar_t* name) {
  if (!m_pStream || !name) return;
  // An element without content still has its start tag open here.
  CloseStartTag();
  Put("</", 2);
  PutName(name);
  Put(">", 1);
}

void CTextStreamXMLWriter::WriteStartAttribute(const wchar_t* name) {
  if (!m_pStream || !name) return;
  Put(" ", 1);
  PutName(name);
  Put("=\"", 2);
  m_bInAttribute = true;
}

void CTextStreamXMLWriter::WriteEndAttribute() {
  if (!m_pStream) return;
  Put("\"", 1);
  m_bInAttribute = false;
}

void CTextStreamXMLWriter::PutEscaped(const wchar_t* text, size_t n) {
  // Stops after n characters or at a NUL, whichever comes first.
  for (size_t i = 0; i < n && text[i]; ++i) {
    wchar_t c = text[i];
    switch (c) {
      case L'"': Put("&quot;", 6); break;
      case L'&': Put("&amp;", 5); break;
      case L'\'': Put("&apos;", 6); break;
      case L'<': Put("&lt;", 4); break;
      case L'>': Put("&gt;", 4); break;
      case L'\r': Put("&#13;", 5); break;
      case L'\t':
        if (m_bInAttribute) Put("&#9;", 4);
        else Put("\t", 1);
        break;
      case L'\n':
        if (m_bInAttribute) Put("&#10;", 5);
        else Put("\n", 1);
        break;
      default:
        if (static_cast<uint32_t>(c) < 0x80) {
          char b = static_cast<char>(c);
          Put(&b, 1);
        } else {
          DKAppendUTF8(m_buffer, static_cast<uint32_t>(c));
        }
    }
  }
  // The non-ASCII branch adds to m_buffer directly, so a text without ASCII characters meets the
  // size check only here.
  if (m_buffer.size() >= 65536) Drain();
}

void CTextStreamXMLWriter::WriteValue(const wchar_t* text, int length) {
  if (!m_pStream || !text) return;
  if (!m_bInAttribute) CloseStartTag();
  PutEscaped(text, length < 0 ? std::wcslen(text) : static_cast<size_t>(length));
}

void CTextStreamXMLWriter::WriteValue(const char* text, int length) {
  if (!m_pStream || !text) return;
  std::wstring wide;
  // Stray or cut-off UTF-8 bytes become U+FFFD on the way.
  SXCWiden(text, length < 0 ? std::strlen(text) : static_cast<size_t>(length), wide);
  WriteValue(wide.c_str(), static_cast<int>(wide.size()));
}

void CTextStreamXMLWriter::WriteValue(bool value) {
  if (!m_pStream) return;
  if (!m_bInAttribute) CloseStartTag();
  Put(value ? "true" : "false", value ? 4 : 5);
}

void CTextStreamXMLWriter::WriteValue(int value) {
  if (!m_pStream) return;
  if (!m_bInAttribute) CloseStartTag();
  char buf[64];
  xc_itoa_s(value, buf, sizeof buf, 10);
  Put(buf, std::strlen(buf));
}

void CTextStreamXMLWriter::WriteValue(double value) {
  if (!m_pStream) return;
  if (!m_bInAttribute) CloseStartTag();
  Put(SXCFormatDouble(value));
}
