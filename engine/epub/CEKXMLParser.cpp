// The SAX reader base. Design note: expat here is the 8-bit library (the 16-bit one exports the
// same symbols and would break other users in the process), so every name and text is decoded
// from UTF-8 to one wide unit per code point before a reader sees it.
//
// Control characters that XML forbids are turned into spaces so that careless books still
// read; that is only done to 8-bit input, where those bytes are characters of their own:
// inside a UTF-16 document they are halves of code units. A document that ends early is an
// error (expat gets its final call), unless the reader itself asked to stop.
#include "engine/epub/CEKXMLParser.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKResult.h"
#include "engine/base/IEosStream.h"
#include "engine/epub/EKResult.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace {

constexpr long kChunkBytes = 1024;
std::atomic<long long> g_maxDocumentBytes{64LL * 1024 * 1024};  // a setting; any thread reads it

inline bool IsFilteredControl(unsigned c) {
  return (c >= 0x01 && c <= 0x08) || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F);
}

void FilterControls(unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (IsFilteredControl(p[i])) p[i] = ' ';
  }
}

// A UTF-16 document starts with a byte-order mark or with "<" as a 16-bit unit.
bool LooksSixteenBit(const unsigned char* p, long n) {
  if (n < 2) return false;
  return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF) ||
         (p[0] == '<' && p[1] == 0) || (p[0] == 0 && p[1] == '<');
}

inline wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + 32 : c; }

}  // namespace

CEKXMLParser::~CEKXMLParser() {
  if (m_parser) XML_ParserFree(m_parser);
}

long CEKXMLParser::OnStartElement(const EK_XMLCHAR*, const EK_XMLCHAR**) { return 0; }
long CEKXMLParser::OnEndElement(const EK_XMLCHAR*) { return 0; }
long CEKXMLParser::OnCharacter(const EK_XMLCHAR*, int) { return 0; }

const EK_XMLCHAR* CEKXMLParser::AttrValue(const EK_XMLCHAR** attributes,
                                          const EK_XMLCHAR* name) {
  if (!attributes) return nullptr;
  for (const EK_XMLCHAR** a = attributes; a[0] && a[1]; a += 2) {
    if (NameEqualTo(a[0], name)) return a[1];
  }
  return nullptr;
}

void CEKXMLParser::SetMaxDocumentSize(long long bytes) { g_maxDocumentBytes = bytes; }
long long CEKXMLParser::GetMaxDocumentSize() { return g_maxDocumentBytes; }

bool CEKXMLParser::Reset() {
  if (m_parser) {
    if (!XML_ParserReset(m_parser, nullptr)) return false;
  } else {
    m_parser = XML_ParserCreate(nullptr);
    if (!m_parser) return false;
  }
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, CEKExpatXMLParser::StartElement,
                        CEKExpatXMLParser::EndElement);
  XML_SetCharacterDataHandler(m_parser, CEKExpatXMLParser::Characters);
  XML_SetUnknownEncodingHandler(m_parser, CEKExpatXMLParser::UnknownEncoding, this);
  // Documents from downloaded books: external entities stay unread, and internal ones may
  // not turn a few hundred bytes into gigabytes of text (a reset restores expat's defaults).
  XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(m_parser, kExpansionThreshold);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(m_parser, kMaxAmplification);
  return true;
}

long CEKXMLParser::SetRestartWithTranscoding(DK_MULTIBYTE_TYPE codePage) {
  m_nCodePage = codePage;
  m_bStopped = true;
  if (m_parser) XML_StopParser(m_parser, XML_TRUE);
  return EKR_XML_RESTART;
}

void CEKXMLParser::RequestStop() {
  if (m_bStopRequested) return;
  m_bStopRequested = true;
  if (m_parser) XML_StopParser(m_parser, XML_FALSE);
}

long CEKXMLParser::ParseStream(IEosStream* stream) {
  if (!stream) return EKR_INVALIDARG;
  const long opened = stream->Open(1);
  if (opened != 0) return DKOrOutOfMemory(opened, EKR_XML_OPEN);
  m_nCodePage = 0;
  m_bStopped = false;
  m_bStopRequested = false;
  m_bOutOfMemory = false;
  m_bExpansionRefused = false;
  long result = EKR_OK;
  if (m_buffer.size() != kChunkBytes) m_buffer.assign(kChunkBytes, 0);
  if (!Reset()) {
    result = EKR_OUTOFMEMORY;
  } else {
    result = ParseChunks(stream);
    if (result == EKR_XML_PARSE && m_nCodePage != 0 && !m_bStopRequested) {
      if (!Reset()) {
        result = EKR_OUTOFMEMORY;
      } else {
        result = ParseStreamWithTranscoding(stream);
        if (result == 1) result = EKR_XML_TRANSCODE;
      }
    }
  }
  m_bStopped = false;
  stream->Close();
  m_nCodePage = 0;
  m_wide.clear();
  return result;
}

long CEKXMLParser::ParseChunks(IEosStream* stream) {
  bool first = true, sixteenBit = false;
  for (;;) {
    long long got = 0;
    const long read = stream->GetData(m_buffer.data(), kChunkBytes, got);
    if (read != 0) return DKOrOutOfMemory(read, EKR_XML_READ);
    const bool final = got <= 0;
    if (first && !final) sixteenBit = LooksSixteenBit(m_buffer.data(), static_cast<long>(got));
    first = false;
    if (!final && !sixteenBit) FilterControls(m_buffer.data(), static_cast<size_t>(got));
    XML_Status st = XML_Parse(m_parser, reinterpret_cast<const char*>(m_buffer.data()),
                              final ? 0 : static_cast<int>(got), final ? XML_TRUE : XML_FALSE);
    if (m_bOutOfMemory) return EKR_OUTOFMEMORY;
    if (m_bStopRequested) return EKR_OK;
    if (st != XML_STATUS_OK) return ParseFailure();  // suspended for a re-read, or malformed
    if (final) return EKR_OK;
  }
}

long CEKXMLParser::ParseStreamWithTranscoding(IEosStream* stream) {
  const long rewound = stream->Reset();
  if (rewound != 0) return DKOrOutOfMemory(rewound, EKR_XML_REWIND);
  const long long length = stream->GetLength();
  if (length < 1) return EKR_XML_EMPTY;
  if (length > g_maxDocumentBytes) return EKR_OUTOFMEMORY;
  std::unique_ptr<char[]> raw(new (std::nothrow) char[length + 1]);
  if (!raw) return EKR_OUTOFMEMORY;
  long long have = 0;
  while (have < length) {
    long long got = 0;
    const long read =
        stream->GetData(reinterpret_cast<unsigned char*>(raw.get()) + have, length - have, got);
    if (read != 0) return DKOrOutOfMemory(read, EKR_XML_REREAD);
    if (got <= 0) break;
    have += got;
  }
  // Exactly the bytes read, embedded zeros included.
  std::unique_ptr<wchar_t[]> wide(new (std::nothrow) wchar_t[have + 1]);
  if (!wide) return EKR_OUTOFMEMORY;
  char* in = raw.get();
  char* out = reinterpret_cast<char*>(wide.get());
  unsigned long inLeft = static_cast<unsigned long>(have);
  unsigned long outLeft = static_cast<unsigned long>(have) * sizeof(wchar_t);
  if (dk::CodeConvert(MulToWCharTConvertType(m_nCodePage, true), &in, &inLeft, &out,
                      &outLeft) == -1) {
    return EKR_XML_TRANSCODE;
  }
  const long chars = static_cast<long>((reinterpret_cast<wchar_t*>(out) - wide.get()));
  char* utf8 = nullptr;
  const long bytes = WCharToUTF8(utf8, wide.get(), chars);
  if (bytes == DK_UTF8_NOMEMORY) return EKR_OUTOFMEMORY;
  if (bytes < 0 || !utf8) return EKR_XML_TRANSCODE;
  std::unique_ptr<char[]> text(utf8);
  FilterControls(reinterpret_cast<unsigned char*>(text.get()), static_cast<size_t>(bytes));
  if (XML_SetEncoding(m_parser, "utf-8") != XML_STATUS_OK) return EKR_XML_TRANSCODE;
  m_bStopped = false;  // the code page stays recorded: IsTranscoded() during this pass
  XML_Status st = XML_Parse(m_parser, text.get(), static_cast<int>(bytes), XML_TRUE);
  if (m_bOutOfMemory) return EKR_OUTOFMEMORY;
  if (m_bStopRequested) return EKR_OK;
  return st == XML_STATUS_OK ? EKR_OK : ParseFailure();
}

long CEKXMLParser::ParseFailure() {
  if (XML_GetErrorCode(m_parser) == XML_ERROR_AMPLIFICATION_LIMIT_BREACH) m_bExpansionRefused = true;
  return EKR_XML_PARSE;
}

bool CEKXMLParser::NameEqualTo(const EK_XMLCHAR* a, const EK_XMLCHAR* b) const {
  if (a == b) return true;
  if (!a || !b) return false;
  const bool fold = IgnoreTagCase();
  for (;; ++a, ++b) {
    EK_XMLCHAR x = *a, y = *b;
    if (fold) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return false;
    if (!x) return true;
  }
}

bool CEKXMLParser::NameEqualWithoutNS(const EK_XMLCHAR* fullName,
                                      const EK_XMLCHAR* localName) const {
  if (fullName == localName) return true;
  if (!fullName || !localName) return false;
  const unsigned long n = EKXMLStrLen(fullName), m = EKXMLStrLen(localName);
  if (m > n) return false;
  if (!NameEqualTo(fullName + (n - m), localName)) return false;
  return n == m || fullName[n - m - 1] == L':';
}

bool CEKXMLParser::NameWithNS(const EK_XMLCHAR* name, const EK_XMLCHAR* prefix,
                              const EK_XMLCHAR*& rest) const {
  rest = name;
  if (!name || !prefix) return false;
  const bool fold = IgnoreTagCase();
  const EK_XMLCHAR* p = name;
  for (; *prefix; ++p, ++prefix) {
    EK_XMLCHAR x = *p, y = *prefix;
    if (fold) {
      x = FoldAscii(x);
      y = FoldAscii(y);
    }
    if (x != y) return false;
  }
  if (*p != L':') return false;
  rest = p + 1;
  return true;
}

const EK_XMLCHAR* CEKXMLParser::DeclaredPrefix(const EK_XMLCHAR** attributes,
                                               const EK_XMLCHAR* uri) const {
  const EK_XMLCHAR* found = nullptr;
  for (const EK_XMLCHAR** a = attributes; a && a[0] && a[1]; a += 2) {
    const EK_XMLCHAR* prefix = nullptr;
    if (!NameWithNS(a[0], EK_XMLSTR_XMLNSBEGIN, prefix) || !*prefix) continue;
    const EK_XMLCHAR *x = a[1], *y = uri;
    while (*x && FoldAscii(*x) == FoldAscii(*y)) ++x, ++y;
    if (FoldAscii(*x) == FoldAscii(*y)) found = prefix;
  }
  return found;
}

const EK_XMLCHAR* CEKXMLParser::Widen(const char* text, long bytes) {
  wchar_t* w = nullptr;
  const long n = UTF8ToWChar(w, text, bytes);
  if (n == DK_UTF8_NOMEMORY && !m_bOutOfMemory) {
    // The reader would see a name or text that is not the document's: the read ends here.
    m_bOutOfMemory = true;
    if (m_parser) XML_StopParser(m_parser, XML_FALSE);
  }
  if (n < 0 || !w) {
    // expat hands out well-formed UTF-8 only; an empty text keeps the callback safe anyway
    w = new wchar_t[1];
    w[0] = 0;
  }
  m_wide.emplace_back(w);
  return w;
}

void XMLCALL CEKExpatXMLParser::StartElement(void* data, const XML_Char* name,
                                             const XML_Char** atts) {
  CEKXMLParser* r = static_cast<CEKXMLParser*>(data);
  if (r->m_bStopped || r->m_bStopRequested || r->m_bOutOfMemory) return;
  r->m_wide.clear();
  r->m_attrs.clear();
  const EK_XMLCHAR* wname = r->Widen(name, -1);
  for (const XML_Char** a = atts; a && *a; ++a) r->m_attrs.push_back(r->Widen(*a, -1));
  if (r->m_attrs.size() % 2) r->m_attrs.pop_back();
  r->m_attrs.push_back(nullptr);
  r->m_attrs.push_back(nullptr);
  if (r->m_bOutOfMemory) return;
  r->OnStartElement(wname, r->m_attrs.data());
}

void XMLCALL CEKExpatXMLParser::EndElement(void* data, const XML_Char* name) {
  CEKXMLParser* r = static_cast<CEKXMLParser*>(data);
  if (r->m_bStopped || r->m_bStopRequested || r->m_bOutOfMemory) return;
  r->m_wide.clear();
  const EK_XMLCHAR* wname = r->Widen(name, -1);
  if (r->m_bOutOfMemory) return;
  r->OnEndElement(wname);
}

void XMLCALL CEKExpatXMLParser::Characters(void* data, const XML_Char* text, int len) {
  CEKXMLParser* r = static_cast<CEKXMLParser*>(data);
  if (r->m_bStopped || r->m_bStopRequested || r->m_bOutOfMemory || len <= 0) return;
  r->m_wide.clear();
  const EK_XMLCHAR* w = r->Widen(text, len);
  if (r->m_bOutOfMemory) return;
  r->OnCharacter(w, static_cast<int>(EKXMLStrLen(w)));
}

int XMLCALL CEKExpatXMLParser::UnknownEncoding(void* data, const XML_Char* name,
                                               XML_Encoding*) {
  static const struct {
    const char* name;
    DK_MULTIBYTE_TYPE codePage;
  } kKnown[] = {{"gb2312", DK_MULTIBYTE_GBK},   {"gb-2312", DK_MULTIBYTE_GBK},
                {"gb18030", DK_MULTIBYTE_GBK},  {"gb-18030", DK_MULTIBYTE_GBK},
                {"gbk", DK_MULTIBYTE_GBK},      {"big5", DK_MULTIBYTE_BIG5}};
  CEKXMLParser* r = static_cast<CEKXMLParser*>(data);
  if (!name) return XML_STATUS_ERROR;
  for (const auto& k : kKnown) {
    if (strcasecmp(name, k.name) == 0) {
      r->m_nCodePage = k.codePage;
      r->m_bStopped = true;
      break;
    }
  }
  // Not describing the encoding makes expat end the first pass; the re-read follows.
  return XML_STATUS_ERROR;
}
