// CXMLSAXStreamWriter. Every piece of text passes one output step that encodes it (UTF-8 or
// UTF-16 little-endian) and sends it to the stream, or, while the attributes of a start tag
// are being collected for sorting, into that attribute's cache entry.
#include "engine/xml/writer/CXMLSAXStreamWriter.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKValueText.h"
#include "engine/base/IEosStream.h"
#include "engine/xml/sax/XMLEventTape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Writes each 16-bit unit low byte first. A character above U+FFFF becomes a surrogate pair: for
// U+1F600, c drops to 0xF600, whose top bits give 0xD83D and low ten bits 0xDE00, so the bytes are
// 3D D8 00 DE. Out refuses surrogates and values past U+10FFFF before they get here.
void AppendUTF16(std::string& out, uint32_t c) {
  auto unit = [&out](uint32_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>((u >> 8) & 0xFF);
  };
  if (c >= 0x10000) {
    c -= 0x10000;
    unit(0xD800 | (c >> 10));
    unit(0xDC00 | (c & 0x3FF));
  } else {
    unit(c);
  }
}

// A name expat reads as itself without a second thought: ASCII letters, digits and _:.-
bool PlainName(const wchar_t* name, std::string& utf8) {
  // Counts and checks before writing, so a refused character leaves utf8 untouched. Digits, dot
  // and hyphen pass only after the first character: "a1" is plain, "1a" is not. An empty name
  // empties utf8 and returns false.
  size_t n = 0;
  for (; name[n]; ++n) {
    const wchar_t c = name[n];
    const bool letter = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'_' || c == L':';
    const bool more = (c >= L'0' && c <= L'9') || c == L'.' || c == L'-';
    if (!letter && !(more && n > 0)) return false;
  }
  utf8.resize(n);
  for (size_t i = 0; i < n; ++i) utf8[i] = static_cast<char>(name[i]);
  return n > 0;
}

// Compares without converting, which works because PlainName lets only ASCII into the noted name.
// The final length test catches a name that is a mere prefix: "ab" against "abc" ends the loop at
// 2, not 3.
bool SameNoted(const wchar_t* name, const std::string& noted) {
  size_t n = 0;
  for (; name[n]; ++n)
    if (n >= noted.size() || name[n] != static_cast<wchar_t>(static_cast<unsigned char>(noted[n])))
      return false;
  return n == noted.size();
}

}  // namespace

// ---- Event tape: what a reader of the text gets, noted as the text is written

void CXMLSAXStreamWriter::StopTape() {
  // Taping stays off until the next WriteStartDocument, since a tape with a gap is of no use. It
  // also ends the holding back of the text: from then on Pend sends it out at kPendingLimit.
  m_bTaping = false;
  m_strTape.clear();
}

// One character as a reader of the written text sees it: a carriage return would be folded
// into a line feed and an attribute's tab or line feed into a space, which the tape leaves
// to the parser (it stops).
void CXMLSAXStreamWriter::TapeChar(std::string& into, uint32_t c) {
  if (c == '\r') {
    StopTape();
    return;
  }
  if (m_bInAttribute && (c == '\t' || c == '\n')) c = ' ';
  DKAppendUTF8(into, c);
}

// Picks where a value is noted: the latest attribute's entry inside an attribute, otherwise a
// fresh text record on the tape. The caller must finish with EndTapeValue, which terminates that
// record. Null means there is nothing to note.
std::string* CXMLSAXStreamWriter::TapeValueTarget() {
  if (!m_bTaping) return nullptr;
  if (m_bInAttribute) {
    if (m_nTapeAttrs) return &m_vTapeAttrs[m_nTapeAttrs - 1].value;
    StopTape();
    return nullptr;
  }
  if (m_vOpen.empty()) {  // text outside the document element: the parser's to judge
    StopTape();
    return nullptr;
  }
  m_strTape += XMLEventTape::kText;
  return &m_strTape;
}

// Terminates text records only; an attribute value gets its terminator when TapeStartTag copies it
// to the tape. If taping stopped halfway, the tape is already cleared and must stay empty.
void CXMLSAXStreamWriter::EndTapeValue(std::string* into) {
  if (m_bTaping && into == &m_strTape) m_strTape += '\0';
}

// Notes the value as it reads after entities are resolved, so it must follow the replacements in
// WriteValue for wide text step by step. "a<b" is written as a&lt;b but noted as a<b, while an
// escaped line feed is noted as the five characters \000A, just as written.
void CXMLSAXStreamWriter::TapeWide(const wchar_t* text, size_t n, bool escape) {
  std::string* into = TapeValueTarget();
  if (!into) return;
  char hex[8];
  // TapeChar can stop the tape in mid-value, and the target may be the tape itself, so the flag is
  // tested on each round to keep characters from landing in a cleared tape.
  for (size_t i = 0; i < n && m_bTaping; ++i) {
    const uint32_t c = static_cast<uint32_t>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '\\') {  // most of every text
      *into += static_cast<char>(c);
      continue;
    }
    if (escape && c == '\\') {
      *into += "\\\\";
    } else if (escape && c == '\n') {
      *into += "\\000A";
    } else if (escape && c == '\r') {
      *into += "\\000D";
    } else if (!IsXMLChar(static_cast<wchar_t>(c))) {
      if (escape && c <= 0xFFFF) {
        std::snprintf(hex, sizeof hex, "\\%04X", static_cast<unsigned>(c));
        *into += hex;
      } else {
        *into += ' ';
      }
    } else {
      TapeChar(*into, c);
    }
  }
  EndTapeValue(into);
}

// Takes the text before its entities are put in, since a reader gets it back that way. The leading
// run of printable ASCII is appended in one piece; the bytes after it are checked one by one.
void CXMLSAXStreamWriter::TapeNarrow(const char* text, size_t n) {
  std::string* into = TapeValueTarget();
  if (!into) return;
  size_t plain = 0;
  while (plain < n && static_cast<unsigned char>(text[plain]) >= 0x20 &&
         static_cast<unsigned char>(text[plain]) < 0x80)
    ++plain;
  into->append(text, plain);
  for (size_t i = plain; i < n && m_bTaping; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n')) {
      StopTape();  // a system code set or a byte XML refuses: the parser's to judge
      return;
    }
    TapeChar(*into, c);
  }
  EndTapeValue(into);
}

// Runs once the ">" is out, because only then are the attributes complete. Names and values are
// noted in the order they were written, each ended by a NUL.
void CXMLSAXStreamWriter::TapeStartTag() {
  if (!m_bTaping) return;
  m_strTape += XMLEventTape::kStart;
  m_strTape += m_vOpen.back();
  m_strTape += '\0';
  // m_vOrder holds places in the attribute cache, which match places in m_vTapeAttrs as long as
  // both counts agree.
  const bool sorted = m_pParam && m_pParam->sortAttributes && m_vOrder.size() == m_nTapeAttrs;
  for (size_t k = 0; k < m_nTapeAttrs; ++k) {
    const TapeAttr& a = m_vTapeAttrs[sorted ? m_vOrder[k] : k];
    // The bound is m_nTapeAttrs and not the vector's size: entries past it are left over from
    // earlier tags and kept for their buffers.
    for (size_t j = 0; j < m_nTapeAttrs; ++j)
      if (&m_vTapeAttrs[j] != &a && m_vTapeAttrs[j].name == a.name) {
        StopTape();  // an attribute twice is not XML
        return;
      }
    m_strTape += XMLEventTape::kAttribute;
    m_strTape += a.name;
    m_strTape += '\0';
    m_strTape += a.value;
    m_strTape += '\0';
  }
  m_nTapeAttrs = 0;
}

// The character range of XML 1.0: tab, line feed and carriage return are the only controls below
// 0x20, and surrogates, U+FFFE and U+FFFF are out. The unsigned cast turns a negative wchar_t into
// a huge value, which is refused too.
bool CXMLSAXStreamWriter::IsXMLChar(wchar_t ch) {
  uint32_t c = static_cast<uint32_t>(ch);
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c <= 0xFFFD) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

std::string CXMLSAXStreamWriter::FormatNumber(double value, int decimals) {
  // The shortest text that reads back as the value is the value rounded to the decimals
  // (zeros cut) whenever it has no more decimals than that and the value is small enough for
  // its spacing to be under the last decimal's unit; it costs a fraction of the rounding.
  if (std::fabs(value) < 1048576.0 && decimals >= 0 && decimals <= 9) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec == std::errc()) {
      const char* dot = static_cast<const char*>(std::memchr(buf, '.', static_cast<size_t>(r.ptr - buf)));
      if (!dot || r.ptr - dot - 1 <= decimals) return std::string(buf, r.ptr);
    }
  }
  std::string s = DKFixedText(value, decimals);
  // Zeros are cut only behind a decimal point; without this test "100" would shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  return s;
}

IEosXMLSAXWriter* IEosXMLSAXWriter::CreateXMLSAXWriter(IEosStream* stream,
                                                       const CUnicodeString& location) {
  return stream ? new CXMLSAXStreamWriter(stream, location) : nullptr;
}

CXMLSAXStreamWriter::CXMLSAXStreamWriter(IEosStream* stream, const CUnicodeString& location)
    : m_pStream(stream) {
  // Only a stream this object opened itself is written and closed by it. If Open fails, the flag
  // stays false and WriteStartDocument returns XMLR_W_NOSTREAM.
  m_bOwnsOpenStream = m_pStream && m_pStream->Open(DK_OPENMODE_WRITE) == 0;
  if (!location.IsEmpty() && location[0] == L'/') {
    std::wstring loc(location.GetBuffer(), location.Length());
    // The leading slash tested above guarantees a match. The base keeps its closing slash:
    // "/Pages/P1/page.xml" gives "/Pages/P1/".
    size_t cut = loc.find_last_of(L"/\\");
    m_strBase = loc.substr(0, cut + 1);
  }
}

// Sends out what a document left without WriteEndDocument still holds. After WriteEndDocument the
// pending text is empty, so nothing is written twice.
CXMLSAXStreamWriter::~CXMLSAXStreamWriter() {
  if (m_bOwnsOpenStream) {
    FlushOut(0);
    m_pStream->Close();
  }
}

// Cuts the base off the front: with base "/Pages/P1/", "/Pages/P1/a.png" becomes "a.png". A
// location outside the base, or equal to it, is left alone. The base's closing slash keeps
// "/Pages/P10/a.png" from matching "/Pages/P1".
void CXMLSAXStreamWriter::AbsToRelLoc(CUnicodeString& location) {
  if (m_strBase.empty() || location.Length() <= m_strBase.size()) return;
  if (std::wcsncmp(location.GetBuffer(), m_strBase.c_str(), m_strBase.size()) != 0) return;
  location = CUnicodeString(location.GetBuffer() + m_strBase.size());
}

// An absolute location replaces the base and a relative one is added to it: "Pages" on "/Doc/"
// gives "/Doc/Pages/". A relative location with no base yet is ignored. The closing slash is
// restored because AbsToRelLoc depends on it.
void CXMLSAXStreamWriter::SetBaseLoc(const CUnicodeString& location) {
  std::wstring loc = location.IsEmpty() ? std::wstring()
                                        : std::wstring(location.GetBuffer(), location.Length());
  if (!loc.empty() && loc[0] == L'/')
    m_strBase = loc;
  else if (!m_strBase.empty())
    m_strBase += loc;
  if (!m_strBase.empty() && m_strBase.back() != L'/') m_strBase += L'/';
}

// ---- Output step

long CXMLSAXStreamWriter::OutBytes(const char* bytes, size_t count) {
  if (count == 0) return DKR_OK;
  // While attributes are collected, the encoded bytes go to the latest attribute's entry and reach
  // the pending text only when CloseStartTag has sorted them. Success here therefore does not mean
  // that the stream has the bytes.
  if (m_bCollecting) {
    if (m_nAttrs == 0) return XMLR_W_OUT_CACHE;
    m_vAttrCache[m_nAttrs - 1].bytes.append(bytes, count);
    return DKR_OK;
  }
  return Pend(bytes, count, XMLR_W_OUT_STREAM);
}

// Gathers small writes so that the stream gets few large ones. Past kTapeLimit a taped document is
// too long to hold: the tape is dropped and the text goes out in pieces from then on.
long CXMLSAXStreamWriter::Pend(const char* bytes, size_t count, long site) {
  m_strPending.append(bytes, count);
  if (m_strPending.size() < kPendingLimit) return DKR_OK;
  // While the events are noted the whole text stays, to go on the shelf with them.
  if (m_bTaping && m_strPending.size() < kTapeLimit) return DKR_OK;
  StopTape();
  return FlushOut(site);
}

long CXMLSAXStreamWriter::FlushOut(long site) {
  if (m_strPending.empty()) return DKR_OK;
  long rc = m_pStream->WriteData(reinterpret_cast<const unsigned char*>(m_strPending.data()),
                                 static_cast<long long>(m_strPending.size()));
  // Cleared even when the write failed, so a later flush never sends the same bytes again.
  m_strPending.clear();
  if (rc != 0) StopTape();
  return DKSiteCode(rc, site);
}

// Encodes the whole text before passing any of it on, so a character that cannot be encoded leaves
// nothing of this text in the output. m_strOut is shared by all calls; OutBytes copies from it
// before the next call reuses it.
long CXMLSAXStreamWriter::Out(const wchar_t* text, size_t count) {
  if (count == 0) return DKR_OK;
  // One buffer for the writer's life: a part is written a name or a value at a time.
  std::string& bytes = m_strOut;
  bytes.clear();
  bytes.reserve(count * 2);
  bool utf16 = m_pParam && m_pParam->encoding == 1;
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c < 0x80 && !utf16) {
      bytes.push_back(static_cast<char>(c));
      continue;
    }
    // WriteValue replaces such characters in wide text unless noEscape is set, so they arrive
    // mainly in names and in unescaped text.
    if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
      StopTape();
      return utf16 ? XMLR_W_OUT_UTF16 : XMLR_W_OUT_UTF8;  // cannot be encoded at all
    }
    if (utf16)
      AppendUTF16(bytes, c);
    else
      DKAppendUTF8(bytes, c);
  }
  return OutBytes(bytes.data(), bytes.size());
}

// For text known to be ASCII: in a UTF-8 document its bytes are already right and skip the
// encoding, while UTF-16 needs each one widened.
long CXMLSAXStreamWriter::OutAscii(const char* text) {
  size_t n = std::strlen(text);
  if (!m_pParam || m_pParam->encoding != 1) return OutBytes(text, n);
  std::wstring wide(text, text + n);
  return Out(wide.data(), wide.size());
}

// ---- Structure

long CXMLSAXStreamWriter::CloseStartTag(bool emptyElement) {
  // The end of a start tag is held back because only the next call shows whether attributes,
  // content or the element's end follow. Each call that adds content or another element comes
  // through here first. With no tag open, only the attribute state is reset.
  if (m_bStartTagOpen) {
    bool sorting = m_pParam && m_pParam->sortAttributes;
    if (sorting && m_bAttributesPending) {
      // Must be off before the closing ">" is written, or OutBytes would put it into the last
      // attribute's cache entry.
      m_bCollecting = false;
      // A stable insertion sort of the entries' places: a tag holds a handful of attributes,
      // and the entries keep their buffers for the next tag.
      m_vOrder.resize(m_nAttrs);
      for (size_t i = 0; i < m_nAttrs; ++i) {
        size_t j = i;
        // Names compare by character value, and the strict "less than" keeps equal names in their
        // written order. For b, a, c the places become 0, then 1 0, then 1 0 2, which writes a, b,
        // c.
        while (j > 0 && std::wcscmp(m_vAttrCache[i].name.c_str(),
                                    m_vAttrCache[m_vOrder[j - 1]].name.c_str()) < 0) {
          m_vOrder[j] = m_vOrder[j - 1];
          --j;
        }
        m_vOrder[j] = i;
      }
      for (size_t i : m_vOrder) {
        const std::string& bytes = m_vAttrCache[i].bytes;
        long rc = Pend(bytes.data(), bytes.size(), XMLR_W_SORTEDATTRS);
        if (rc != 0) return rc;
      }
    }
    m_bCollecting = false;
    long rc = OutAscii(emptyElement ? "/>" : ">");
    if (rc != 0) return rc;
    // Has to come before m_vOrder and the counts are reset, since it reads both.
    TapeStartTag();
    m_vOrder.clear();
  }
  m_nAttrs = 0;
  m_nTapeAttrs = 0;
  m_bCollecting = false;
  m_bStartTagOpen = false;
  m_bAttributesPending = false;
  return DKR_OK;
}

// Resets all state left from an earlier document, so one writer can write several in turn, each
// replacing the stream's content. On failure m_bStarted stays false or is set back, and the later
// writing calls then return their own "not started" codes.
long CXMLSAXStreamWriter::WriteStartDocument(const XMLSAXDocumentParam* param) {
  m_bInAttribute = m_bStartTagOpen = m_bStarted = m_bAttributesPending = false;
  m_bHasContent = m_bCollecting = false;
  if (!m_bOwnsOpenStream) return XMLR_W_NOSTREAM;
  m_strPending.clear();
  m_strPending.reserve(kPendingLimit);
  long rc = m_pStream->Clear();
  if (rc != 0) return DKSiteCode(rc, XMLR_W_CLEAR);
  m_pParam.reset(new XMLSAXDocumentParam(param ? *param : XMLSAXDocumentParam()));
  // Wraps any number of decimals into 0 to 10: 11 becomes 0, 12 becomes 1 and -1 becomes 10.
  m_pParam->decimals = ((m_pParam->decimals % 11) + 11) % 11;
  m_nAttrs = 0;
  m_bStarted = true;
  m_strTape.clear();
  m_vOpen.clear();
  m_nTapeAttrs = 0;
  m_vOrder.clear();
  m_bRootDone = false;
  // Only a text a parser reads as written is noted: attributes run into their element's
  // name make one no parser takes.
  m_bTaping = m_pParam->encoding == 0 && !m_pParam->noEscape && !m_pParam->noSpaceBeforeAttribute;
  if (m_pParam->encoding == 0) {
    if (!m_pParam->noBOM) rc = DKSiteCode(OutBytes("\xEF\xBB\xBF", 3), XMLR_W_BOM8);
  } else if (m_pParam->encoding == 1) {
    if (!m_pParam->noBOM) rc = DKSiteCode(OutBytes("\xFF\xFE", 2), XMLR_W_BOM16);
  } else {
    rc = 3;
  }
  // noStandaloneNoEmptyTag has two effects: it leaves out standalone="no" here and makes
  // WriteEndElement write a full end tag even for an element without content.
  if (rc == 0 && !m_pParam->noDeclaration) {
    rc = OutAscii("<?xml version=\"1.0\" encoding=\"");
    if (rc == 0) rc = OutAscii(m_pParam->encoding == 0 ? "UTF-8" : "UTF-16");
    if (rc == 0)
      rc = OutAscii(m_pParam->noStandaloneNoEmptyTag ? "\"?>" : "\" standalone=\"no\"?>");
  }
  if (rc != 0) m_bStarted = false;
  return rc;
}

long CXMLSAXStreamWriter::WriteEndDocument() {
  long rc = XMLR_W_ENDDOC_NOTSTARTED;
  // The tape is offered only for a complete document: one root, closed, with no tag or attribute
  // open. As Pend never flushes while taping, m_strPending then holds the whole text from its
  // first byte.
  if (m_bStarted && m_bTaping && m_vOpen.empty() && m_bRootDone && !m_bStartTagOpen &&
      !m_bInAttribute) {
    // Written directly and not through FlushOut, which would clear the text that is handed over
    // with the tape.
    rc = DKSiteCode(m_pStream->WriteData(reinterpret_cast<const unsigned char*>(m_strPending.data()),
                                         static_cast<long long>(m_strPending.size())),
                    XMLR_W_OUT_STREAM);
    if (rc == 0) XMLOfferEventTape(std::move(m_strPending), std::move(m_strTape));
    // Leaves a known empty string after the move, and after a failed write keeps the destructor
    // from sending the text again.
    m_strPending = std::string();
    StopTape();
  } else if (m_bStarted) {
    rc = FlushOut(XMLR_W_OUT_STREAM);
  }
  // The stream is flushed even after a failed write, but the first error is the one returned.
  if (m_bStarted) {
    const long flushed = DKSiteCode(m_pStream->Flush(), XMLR_W_FLUSH);
    if (rc == 0) rc = flushed;
  }
  m_pParam.reset();
  m_nAttrs = 0;
  m_bStarted = m_bStartTagOpen = m_bInAttribute = m_bAttributesPending = false;
  m_bHasContent = m_bCollecting = false;
  return rc;
}

long CXMLSAXStreamWriter::WriteStartElement(const wchar_t* name) {
  if (!m_bStarted || !name || !*name) return XMLR_W_STARTELEM;
  // The element is still written; only the tape is given up, as a second root or an element inside
  // an attribute is not well-formed.
  if (m_bInAttribute || (m_vOpen.empty() && m_bRootDone)) StopTape();
  long rc = CloseStartTag(false);
  if (rc == 0) rc = OutAscii("<");
  if (rc == 0) rc = Out(name, std::wcslen(name));
  if (rc != 0) return rc;
  // Open names are kept only while taping. Otherwise the writer has no record of them, and
  // matching start and end names is up to the caller.
  if (m_bTaping) {
    std::string utf8;
    if (PlainName(name, utf8))
      m_vOpen.push_back(std::move(utf8));
    else
      StopTape();
  }
  // Stays false until a value, raw data or a child's end sets it, and so decides between "/>" and
  // a full end tag in WriteEndElement.
  m_bHasContent = false;
  m_bStartTagOpen = true;
  return DKR_OK;
}

long CXMLSAXStreamWriter::WriteEndElement(const wchar_t* name) {
  if (!m_bStarted || !name || !*name) return XMLR_W_ENDELEM;
  // The open name was plain when noted: an end tag of the very same characters is plain too.
  if (m_bTaping && (m_bInAttribute || m_vOpen.empty() || !SameNoted(name, m_vOpen.back())))
    StopTape();
  long rc;
  // A start directly followed by its end gives <a/>. A value in between, even an empty one, gives
  // <a></a>.
  if (m_bHasContent || m_pParam->noStandaloneNoEmptyTag) {
    rc = CloseStartTag(false);
    if (rc == 0) rc = OutAscii("</");
    if (rc == 0) rc = Out(name, std::wcslen(name));
    if (rc == 0) rc = OutAscii(">");
  } else {
    rc = CloseStartTag(true);
  }
  m_bHasContent = true;  // the parent now has content
  // Tested again because CloseStartTag may have stopped the tape. It has also noted the start tag
  // by now, so the end record follows its start even for an empty element.
  if (m_bTaping && rc == 0) {
    m_strTape += XMLEventTape::kEnd;
    m_strTape += m_vOpen.back();
    m_strTape += '\0';
    m_vOpen.pop_back();
    if (m_vOpen.empty()) m_bRootDone = true;
  } else if (rc != 0) {
    StopTape();
  }
  return rc;
}

long CXMLSAXStreamWriter::WriteStartAttribute(const wchar_t* name) {
  if (!m_bStarted || !name || !*name) return XMLR_W_STARTATTR;
  if (m_bTaping) {
    if (!m_bStartTagOpen || m_bInAttribute) StopTape();
  }
  if (m_bTaping) {
    // Entries are reused from tag to tag to keep their buffers, hence the clearing of the old
    // value.
    if (m_nTapeAttrs == m_vTapeAttrs.size()) m_vTapeAttrs.emplace_back();
    TapeAttr& a = m_vTapeAttrs[m_nTapeAttrs++];
    a.value.clear();
    if (!PlainName(name, a.name)) StopTape();
  }
  m_bInAttribute = true;
  m_bAttributesPending = true;
  if (m_pParam->sortAttributes) {
    try {
      if (m_nAttrs == m_vAttrCache.size()) m_vAttrCache.emplace_back();
      AttrData& entry = m_vAttrCache[m_nAttrs];
      // The name is kept apart from the bytes for sorting, since the bytes begin with the space
      // and are already encoded. m_nAttrs goes up last, so an entry that ran out of memory is not
      // counted.
      entry.name.assign(name);
      entry.bytes.clear();
      ++m_nAttrs;
    } catch (...) {
      return XMLR_W_ATTRCACHE;
    }
    m_bCollecting = true;
  }
  long rc = m_pParam->noSpaceBeforeAttribute ? 0 : OutAscii(" ");
  if (rc == 0) rc = Out(name, std::wcslen(name));
  if (rc == 0) rc = OutAscii("=\"");
  return rc;
}

long CXMLSAXStreamWriter::WriteEndAttribute() {
  if (!m_bStarted) {
    m_bInAttribute = false;
    return XMLR_W_ENDATTR;
  }
  if (!m_bInAttribute) StopTape();
  // When sorting, the quote still goes into the attribute's entry: collecting stays on until
  // CloseStartTag.
  long rc = OutAscii("\"");
  m_bInAttribute = false;
  return rc;
}

// ---- Values

long CXMLSAXStreamWriter::WriteValue(const wchar_t* text, int length, bool escape) {
  if (!m_bStarted) return XMLR_W_WIDETEXT;
  // Inside an attribute the tag has to stay open. Elsewhere the value ends it, and this happens
  // before the null and empty checks, so even no text counts as content.
  if (!m_bInAttribute) {
    long rc = CloseStartTag(false);
    if (rc != 0) return rc;
    m_bHasContent = true;
  }
  if (!text) return DKR_OK;
  size_t n = length < 0 ? std::wcslen(text) : static_cast<size_t>(length);
  if (n == 0) return DKR_OK;
  if (m_pParam->noEscape) return Out(text, n);
  TapeWide(text, n, escape);

  // Start of the stretch not yet written; unchanged characters go out in one piece. For "a<b", "a"
  // and "&lt;" are written at i = 1, run becomes 2, and the last line writes "b".
  size_t run = 0;
  wchar_t hex[8];
  for (size_t i = 0; i < n; ++i) {
    wchar_t c = text[i];
    const wchar_t* replacement = nullptr;
    switch (c) {
      case L'"': replacement = L"&quot;"; break;
      case L'&': replacement = L"&amp;"; break;
      case L'\'': replacement = L"&apos;"; break;
      case L'<': replacement = L"&lt;"; break;
      case L'>': replacement = L"&gt;"; break;
      // Doubling the backslash keeps a literal \000A in the text distinct from an escaped line
      // feed.
      case L'\\': if (escape) replacement = L"\\\\"; break;
      case L'\n': if (escape) replacement = L"\\000A"; break;
      case L'\r': if (escape) replacement = L"\\000D"; break;
      default:
        if (!IsXMLChar(c)) {
          uint32_t code = static_cast<uint32_t>(c);
          // Four hex digits reach only to U+FFFF. With escape, U+0001 becomes \0001; without it,
          // or above that range, a refused character becomes a space.
          if (escape && code <= 0xFFFF) {
            std::swprintf(hex, 8, L"\\%04X", static_cast<unsigned>(code));
            replacement = hex;
          } else {
            replacement = L" ";
          }
        }
    }
    if (!replacement) continue;
    long rc = Out(text + run, i - run);
    if (rc == 0) rc = Out(replacement, std::wcslen(replacement));
    if (rc != 0) return rc;
    run = i + 1;
  }
  return Out(text + run, n - run);
}

// The length of -1 makes the text end at its first NUL.
long CXMLSAXStreamWriter::WriteValue(const CUnicodeString& text) {
  return WriteValue(text.IsEmpty() ? L"" : text.GetBuffer(), -1, false);
}

long CXMLSAXStreamWriter::WriteValue(const char* text, int length) {
  if (!m_bStarted) return XMLR_W_NARROWTEXT;
  if (!m_bInAttribute) {
    long rc = CloseStartTag(false);
    if (rc != 0) return rc;
    m_bHasContent = true;
  }
  if (!text) return DKR_OK;
  size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  if (n == 0) return DKR_OK;
  TapeNarrow(text, n);
  std::string escaped;
  for (size_t i = 0; i < n; ++i) {
    switch (text[i]) {
      case '"': escaped += "&quot;"; break;
      case '&': escaped += "&amp;"; break;
      case '\'': escaped += "&apos;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      default: escaped += text[i];
    }
  }
  bool ascii = std::all_of(escaped.begin(), escaped.end(),
                           [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  bool sysIsUTF8 = std::strcmp(GetSysLocaleCode(), "UTF-8") == 0;
  // The bytes can go out as they are only when they are already UTF-8, which plain ASCII also is.
  // Anything else is read in the system code set and encoded again by Out.
  if (m_pParam->encoding == 0 && (ascii || sysIsUTF8))
    return OutBytes(escaped.data(), escaped.size());
  size_t chars = 0;
  wchar_t* wide = DKConvertMultiToWide(escaped.data(), escaped.size(), DK_MULTIBYTE_SYSTEM,
                                       false, &chars);
  if (!wide) return XMLR_W_OUT_NARROW;
  long rc = Out(wide, chars);
  delete[] wide;
  return rc;
}

// Common end of the number, bool and structure values. The text must be ASCII and free of
// characters that need an entity, as none are replaced here. notStarted lets each type report its
// own code.
long CXMLSAXStreamWriter::WriteFormatted(const std::string& text, long notStarted) {
  if (!m_bStarted) return notStarted;
  if (!m_bInAttribute) {
    long rc = CloseStartTag(false);
    if (rc != 0) return rc;
    m_bHasContent = true;
  }
  TapeNarrow(text.data(), text.size());
  return OutAscii(text.c_str());
}

long CXMLSAXStreamWriter::WriteValue(bool value) {
  return WriteFormatted(value ? "true" : "false", XMLR_W_BOOL);
}

long CXMLSAXStreamWriter::WriteValue(int value) {
  return WriteFormatted(std::to_string(value), XMLR_W_INT);
}

long CXMLSAXStreamWriter::WriteValue(long value) {
  return WriteFormatted(std::to_string(value), XMLR_W_LONG);
}

long CXMLSAXStreamWriter::WriteValue(double value) {
  // Tested here as well as in WriteFormatted because m_pParam exists only while a document is
  // started.
  if (!m_bStarted) return XMLR_W_DOUBLE;
  return WriteFormatted(FormatNumber(value, m_pParam->decimals), XMLR_W_DOUBLE);
}

long CXMLSAXStreamWriter::WriteValue(const __DK_POS& value) {
  if (!m_bStarted) return XMLR_W_POS;
  int d = m_pParam->decimals;
  return WriteFormatted(FormatNumber(value.x, d) + " " + FormatNumber(value.y, d), XMLR_W_POS);
}

long CXMLSAXStreamWriter::WriteValue(const __DK_MATRIX& value) {
  if (!m_bStarted) return XMLR_W_MATRIX;
  int d = m_pParam->decimals;
  // Floats widen to double, which brings out digits past their precision: 0.1f becomes
  // 0.10000000149..., so FormatNumber usually has to round such values to the decimals.
  const float parts[6] = {value.a, value.b, value.c, value.d, value.e, value.f};
  std::string s = "[";
  for (int i = 0; i < 6; ++i) {
    if (i) s += ' ';
    s += FormatNumber(parts[i], d);
  }
  s += ']';
  return WriteFormatted(s, XMLR_W_MATRIX);
}

long CXMLSAXStreamWriter::WriteValue(const __DK_BOX& value) {
  if (!m_bStarted) return XMLR_W_BOX;
  int d = m_pParam->decimals;
  // The box is stored as two corners but written as corner and size: (10, 20) to (110, 70) gives
  // "10 20 100 50".
  std::string s = FormatNumber(value.x0, d) + " " + FormatNumber(value.y0, d) + " " +
                  FormatNumber(value.x1 - value.x0, d) + " " +
                  FormatNumber(value.y1 - value.y0, d);
  return WriteFormatted(s, XMLR_W_BOX);
}

long CXMLSAXStreamWriter::WriteValue(const __DK_RGBQUAD& value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[R %d %d %d]", value.red, value.green, value.blue);
  return WriteFormatted(buf, XMLR_W_RGBQUAD);
}

long CXMLSAXStreamWriter::WriteValue(const __DK_RGBCOLOR& value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "[R %d %d %d]", value.red, value.green, value.blue);
  return WriteFormatted(buf, XMLR_W_RGBCOLOR);
}

long CXMLSAXStreamWriter::WriteValue(const __DK_ARGBCOLOR& value) {
  char buf[80];
  std::snprintf(buf, sizeof buf, "[AR %d %d %d %d]", value.alpha, value.red, value.green,
                value.blue);
  return WriteFormatted(buf, XMLR_W_ARGBCOLOR);
}

long CXMLSAXStreamWriter::WriteRawData(const char* data, int length) {
  if (!m_bStarted) return XMLR_W_RAWBYTES;
  StopTape();  // markup of the caller's own: the parser's to read
  if (!m_bInAttribute) {
    long rc = CloseStartTag(false);
    if (rc != 0) return rc;
    m_bHasContent = true;  // else the element's end tag would be lost after its ">"
  }
  if (!data || length <= 0) return DKR_OK;
  // The bytes are copied unchanged, neither escaped nor converted to the document's encoding.
  return Pend(data, static_cast<size_t>(length), XMLR_W_RAWBYTES_WRITE);
}

long CXMLSAXStreamWriter::WriteRawData(IEosStream* source) {
  if (!source) return DKR_INVALIDARG;
  if (!m_bStarted) return XMLR_W_RAWSTREAM;
  StopTape();
  long rc = 0;
  if (!m_bInAttribute) {
    rc = CloseStartTag(false);
    m_bHasContent = true;
  }
  // The copy below writes straight to the stream, so the text still pending must go out first or
  // it would land behind the copied data.
  if (rc == 0) rc = FlushOut(XMLR_W_RAWSTREAM_COPY);
  if (rc == 0) rc = DKSiteCode(source->Open(DK_OPENMODE_READ), XMLR_W_RAWSTREAM_OPEN);
  if (rc == 0)
    rc = DKSiteCode(IEosStream::CopyStreamData(m_pStream, source, nullptr, DK_SEEK_CURRENT,
                                         DK_SEEK_BEGIN, 0, 0),
              XMLR_W_RAWSTREAM_COPY);
  // Runs after a failure too, and also closes a source that was already open when it was passed
  // in.
  if (source->IsOpen()) source->Close();
  return rc;
}
