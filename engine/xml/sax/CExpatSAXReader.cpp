// CExpatSAXReader. expat hands out UTF-8; pending text is kept as UTF-8 and widened once per
// run, so a character split across expat's calls (or a buffer border) still arrives whole.
// Handlers may throw (the tree driver does on a broken structure): no exception may unwind
// through expat's C frames, so each callback catches, stops the parser and marks the parse.
#include "engine/xml/sax/CExpatSAXReader.h"

#include "engine/xml/sax/XMLEventTape.h"

#include "engine/base/CEosMemoryStream.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/base/IEosStream.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

// A thread's idle parser, reset for the next reader: a new one allocated its 64 KiB buffer at
// the first chunk, a request that large making malloc sort its free lists, and a reader is
// made for every part read.
struct IdleParser {
  XML_Parser parser = nullptr;
  ~IdleParser();
};

// Trivially destroyed, so still readable when a reader goes after the thread's idle parser
// was freed (at exit, by a static's destructor).
thread_local bool t_idleGone = false;
thread_local IdleParser t_idle;

IdleParser::~IdleParser() {
  if (parser) XML_ParserFree(parser);
  parser = nullptr;
  t_idleGone = true;
}

XML_Parser TakeParser() {
  if (!t_idleGone && t_idle.parser) {
    XML_Parser parser = t_idle.parser;
    t_idle.parser = nullptr;
    if (XML_ParserReset(parser, nullptr)) return parser;
    XML_ParserFree(parser);
  }
  return XML_ParserCreate(nullptr);
}

void GiveBackParser(XML_Parser parser) {
  if (!parser) return;
  if (!t_idleGone && !t_idle.parser) {
    t_idle.parser = parser;
    return;
  }
  XML_ParserFree(parser);
}

}  // namespace

CExpatSAXReader::CExpatSAXReader() {
  m_pParser = TakeParser();  // a reset parser has no handlers
  if (!m_pParser) return;
  XML_SetUserData(m_pParser, this);
  XML_SetElementHandler(m_pParser, ExpatCBStartElement, ExpatCBEndElement);
  XML_SetCharacterDataHandler(m_pParser, ExpatCBCharacters);
  // No parameter entities, so no external DTD subset is ever asked for.
  XML_SetParamEntityParsing(m_pParser, XML_PARAM_ENTITY_PARSING_NEVER);
}

CExpatSAXReader::~CExpatSAXReader() {
  GiveBackParser(m_pParser);
}

// expat hands out well-formed UTF-8 only, so a direct decode is safe; the shared iconv
// converter (one lock per call) would cost more than the parse itself. A malformed sequence
// can only come from a bug, and reads as U+FFFD.
const wchar_t* CExpatSAXReader::Widen(const char* text, long length, std::wstring& into) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = length < 0 ? p + std::strlen(text) : p + length;
  // Never more characters than bytes: sized once, written through a pointer, cut at the end.
  into.resize(static_cast<size_t>(end - p));
  wchar_t* out = into.empty() ? nullptr : &into[0];
  size_t k = 0;
  while (p < end) {
    unsigned c = *p;
    if (c < 0x80) {
      out[k++] = static_cast<wchar_t>(c);
      ++p;
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (extra < 0 || end - p <= extra) {
      out[k++] = static_cast<wchar_t>(0xFFFD);
      ++p;
      continue;
    }
    unsigned code = c & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) code = (code << 6) | (p[i] & 0x3F);
    out[k++] = static_cast<wchar_t>(code);
    p += extra + 1;
  }
  into.resize(k);
  return into.c_str();
}

void CExpatSAXReader::Abort() {
  m_bAborted = true;
  XML_StopParser(m_pParser, XML_FALSE);
}

void CExpatSAXReader::FlushText() {
  if (m_strPending.empty()) return;
  Widen(m_strPending.data(), static_cast<long>(m_strPending.size()), m_strText);
  m_strPending.clear();
  m_pContent->TextNode(__DK_VARIANT::Text(m_strText.c_str()));
}

void XMLCALL CExpatSAXReader::ExpatCBStartElement(void* user, const XML_Char* name,
                                                  const XML_Char** attrs) {
  static_cast<CExpatSAXReader*>(user)->OnStart(name, attrs);
}

void XMLCALL CExpatSAXReader::ExpatCBEndElement(void* user, const XML_Char* name) {
  static_cast<CExpatSAXReader*>(user)->OnEnd(name);
}

void XMLCALL CExpatSAXReader::ExpatCBCharacters(void* user, const XML_Char* text, int length) {
  CExpatSAXReader* self = static_cast<CExpatSAXReader*>(user);
  if (!self->m_pContent || self->m_nSkipDepth > 0 || length < 0 || self->m_bAborted) return;
  self->m_strPending.append(text, static_cast<size_t>(length));
}

void CExpatSAXReader::OnStart(const char* name, const char** attrs) {
  if (!m_pContent || m_bAborted) return;
  if (m_nSkipDepth > 0) {
    ++m_nSkipDepth;
    return;
  }
  try {
    FlushText();
    if (m_pContent->StartElement(Widen(name, -1, m_strName)) != 0) {
      m_nSkipDepth = 1;
      return;
    }
    for (const char** p = attrs; p && p[0] && p[1]; p += 2) {
      Widen(p[0], -1, m_strName);
      Widen(p[1], -1, m_strValue);
      m_pContent->AttributeNode(m_strName.c_str(), __DK_VARIANT::Text(m_strValue.c_str()));
    }
  } catch (...) {
    Abort();
  }
}

void CExpatSAXReader::OnEnd(const char* name) {
  if (!m_pContent || m_bAborted) return;
  if (m_nSkipDepth > 0) {
    --m_nSkipDepth;
    return;
  }
  try {
    FlushText();
    m_pContent->EndElement(Widen(name, -1, m_strName));
  } catch (...) {
    Abort();
  }
}

long CExpatSAXReader::Parse(IEosStream* stream) {
  if (!stream) return DKR_INVALIDARG;
  if (!m_pParser) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->StartDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  XML_Status status = XML_STATUS_OK;
  for (;;) {
    void* buffer = XML_GetBuffer(m_pParser, kChunkSize);
    if (!buffer) return m_bAborted ? 1 : 8;
    long long read = 0;
    long rc = stream->GetData(static_cast<unsigned char*>(buffer), kChunkSize, read);
    if (rc == DKR_FAILED) return XMLR_SAX_STREAMREAD;
    if (rc != 0) return rc;
    bool final = read < kChunkSize;
    status = XML_ParseBuffer(m_pParser, static_cast<int>(read), final);
    if (m_bAborted) return DKR_FAILED;
    if (status != XML_STATUS_OK || final) break;
  }
  try {
    if (m_pContent) m_pContent->EndDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  return status == XML_STATUS_OK ? DKR_OK : DKR_FAILED;
}

long CExpatSAXReader::ParseTape(const XMLEventTape& tape) {
  try {
    if (m_pContent) m_pContent->StartDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  bool known = true;
  if (!m_bAborted) {
    try {
      known = XMLWalkEventTape(
          tape, m_vAttrs,
          [this](const char* name, const char** attrs) {
            OnStart(name, attrs);
            return !m_bAborted;
          },
          [this](const char* text, int length) {
            ExpatCBCharacters(this, text, length);
            return !m_bAborted;
          },
          [this](const char* name) {
            OnEnd(name);
            return !m_bAborted;
          });
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
  }
  if (!known) return DKR_FAILED;
  if (m_bAborted) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->EndDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  return DKR_OK;
}

long CExpatSAXReader::Parse(const unsigned char* data, unsigned int size) {
  if (!data || size == 0) return DKR_INVALIDARG;
  std::unique_ptr<CEosMemoryStream> stream;
  try {
    stream.reset(new CEosMemoryStream(const_cast<unsigned char*>(data), size, size));
  } catch (...) {
    return DKR_OUTOFMEMORY;
  }
  long rc = stream->Open(DK_OPENMODE_READ);
  if (rc == DKR_FAILED) return XMLR_SAX_MEMOPEN;
  if (rc != 0) return rc;
  rc = Parse(static_cast<IEosStream*>(stream.get()));
  return rc == DKR_FAILED ? XMLR_SAX_MEMPARSE : rc;
}

long CExpatSAXReader::Parse(const wchar_t* text) {
  if (!m_pParser || !text) return DKR_FAILED;
  // expat reads an undeclared document as UTF-8, so the text is handed over as UTF-8
  // whatever the locale's code set is.
  char* utf8 = nullptr;
  long bytes = WCharToUTF8(utf8, text, -1);
  std::unique_ptr<char[]> hold(utf8);
  if (bytes < 0 || !utf8) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->StartDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  XML_Status status = XML_Parse(m_pParser, utf8, static_cast<int>(bytes), XML_TRUE);
  if (m_bAborted) return DKR_FAILED;
  try {
    if (m_pContent) m_pContent->EndDocument();
  } catch (...) {
    return DKR_FAILED;
  }
  return status == XML_STATUS_OK ? DKR_OK : DKR_FAILED;
}

long CExpatSAXReader::Parse(CSXCLibStream* stream) {
  (void)stream;
  return DKR_NOTSUPPORTED;
}
