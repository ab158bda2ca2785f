// One pass over a copy of the text, cutting names and values in place (a 0 written over the
// byte after each) and decoding entities over the bytes they came from, so a value costs one
// scan and TinyXML's own copy. Byte tables let runs of plain bytes go by in a tight loop.
//
// The form read is narrower than TinyXML's on purpose: where TinyXML has quirks (unknown
// entities lose their '&', numeric references, spaces around '=', unquoted values, text
// after the root, comments, CDATA, DOCTYPE, a byte-order mark anywhere, control bytes) the
// reader declines, so the slow path keeps deciding those exactly as before. Text is condensed
// as TinyXML condenses it by default: trimmed, each run of white space one space.
#include "libs/tools/qxxmlreader.h"

#include <tinyxml.h>

#include <cstring>
#include <string>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace qx {
namespace {

struct ByteTables {
  bool nameStart[256] = {};
  bool nameChar[256] = {};
  bool valueStop[256] = {};  // ends a run of plain bytes inside a quoted value
  bool textStop[256] = {};   // ends a run of plain bytes inside text
  bool declChar[256] = {};   // may stand in a declaration's value
};

constexpr ByteTables MakeTables() {
  ByteTables t;
  for (int c = 0; c < 256; ++c) {
    const bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    t.nameStart[c] = alpha || c == '_';
    t.nameChar[c] = alpha || digit || c == '_' || c == '-' || c == '.' || c == ':';
    t.declChar[c] = t.nameChar[c];
    // Tabs and newlines stay as they are in values; any other control byte declines.
    t.valueStop[c] = c == 0 || c == '&' || c == '<' || c == '"' || c == '\'' || c >= 0x80 ||
                     (c < 0x20 && c != '\t' && c != '\n');
    t.textStop[c] = c == '&' || c == '<' || c <= 0x20 || c >= 0x80;
  }
  return t;
}

constexpr ByteTables kBytes = MakeTables();

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
inline bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// The copy ends in this many 0 bytes, so a 16-byte load from any byte up to its 0 stays inside.
constexpr size_t kPadding = 16;
// A larger copy is given back after use: settings and replies are far smaller.
constexpr size_t kKeptCopy = 1 << 20;

#ifdef __SSE2__
// The first byte at or after p that is a quote, '&', '<', below space (0 too) or past ASCII
// (those read as negative): the value stops of the table, 16 bytes a step.
inline char* ValueRunEnd(char* p) {
  const __m128i dquote = _mm_set1_epi8('"'), squote = _mm_set1_epi8('\''),
                amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), space = _mm_set1_epi8(' ');
  for (;; p += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stop = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, dquote), _mm_cmpeq_epi8(x, squote)),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, amp), _mm_cmpeq_epi8(x, lt)), _mm_cmplt_epi8(x, space)));
    if (const int bits = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(bits));
  }
}
#else
inline char* ValueRunEnd(char* p) {
  while (!kBytes.valueStop[U(*p)]) ++p;
  return p;
}
#endif

inline char* SkipSpace(char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// Length of the well-formed UTF-8 sequence at s, 0 when broken. The byte-order mark and the
// two sequences TinyXML treats like it are refused too: TinyXML skips them as white space.
int Utf8Length(const char* s) {
  const unsigned c = U(s[0]);
  const int n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
  for (int i = 1; i < n; ++i) {
    if ((U(s[i]) & 0xC0) != 0x80) return 0;
  }
  if (c == 0xEF && ((U(s[1]) == 0xBB && U(s[2]) == 0xBF) || (U(s[1]) == 0xBF && U(s[2]) >= 0xBE)))
    return 0;
  return n;
}

// The five named entities at p ('&'); the character, 0 for anything else. Each test stops at
// the first byte that differs, so it never reads past the text's 0.
inline char Entity(const char* p, int* length) {
  switch (p[1]) {
    case 'a':
      if (p[2] == 'm' && p[3] == 'p' && p[4] == ';') return *length = 5, '&';
      if (p[2] == 'p' && p[3] == 'o' && p[4] == 's' && p[5] == ';') return *length = 6, '\'';
      return 0;
    case 'l':
      return p[2] == 't' && p[3] == ';' ? (*length = 4, '<') : 0;
    case 'g':
      return p[2] == 't' && p[3] == ';' ? (*length = 4, '>') : 0;
    case 'q':
      return p[2] == 'u' && p[3] == 'o' && p[4] == 't' && p[5] == ';' ? (*length = 6, '"') : 0;
    default:
      return 0;
  }
}

class Reader {
 public:
  Reader(char* text, int maxDepth) : m_p(text), m_maxDepth(maxDepth) {}
  bool Read(TiXmlDocument* doc);

 private:
  bool Declaration(TiXmlDocument* doc);
  bool StartTag(TiXmlNode* parent);
  bool Attribute(TiXmlElement* e);
  bool Content();
  bool Text(TiXmlNode* parent);

  char* m_p;
  const int m_maxDepth;
  std::vector<TiXmlElement*> m_open;  // elements whose end tag is still ahead; borrowed
  std::string m_text;
};

bool Reader::Read(TiXmlDocument* doc) {
  m_p = SkipSpace(m_p);
  if (std::strncmp(m_p, "<?xml", 5) == 0 && IsSpace(m_p[5])) {
    if (!Declaration(doc)) return false;
    m_p = SkipSpace(m_p);
  }
  if (m_p[0] != '<' || !kBytes.nameStart[U(m_p[1])]) return false;
  m_open.reserve(16);
  if (!StartTag(doc)) return false;
  while (!m_open.empty()) {
    if (!Content()) return false;
    if (!m_open.empty() && !StartTag(m_open.back())) return false;
  }
  return *SkipSpace(m_p) == '\0';
}

// "<?xml" then any of version, encoding and standalone once each, with plain values.
bool Reader::Declaration(TiXmlDocument* doc) {
  static constexpr const char* kNames[] = {"version", "encoding", "standalone"};
  std::string values[3];
  bool seen[3] = {};
  m_p += 5;
  for (;;) {
    char* q = SkipSpace(m_p);
    if (q[0] == '?' && q[1] == '>') {
      m_p = q + 2;
      break;
    }
    if (q == m_p) return false;
    int which = 0;
    size_t length = 0;
    while (which < 3) {
      length = std::strlen(kNames[which]);
      if (std::strncmp(q, kNames[which], length) == 0 && q[length] == '=') break;
      ++which;
    }
    if (which == 3 || seen[which]) return false;
    seen[which] = true;
    q += length + 1;
    const char quote = *q++;
    if (quote != '"' && quote != '\'') return false;
    char* value = q;
    while (kBytes.declChar[U(*q)]) ++q;
    if (*q != quote) return false;
    values[which].assign(value, q);
    m_p = q + 1;
  }
  doc->LinkEndChild(new TiXmlDeclaration(values[0], values[1], values[2]));
  return true;
}

// At "<name": the element, linked under parent, its attributes, and "/>" or ">" (then it
// stays open).
bool Reader::StartTag(TiXmlNode* parent) {
  if (static_cast<int>(m_open.size()) >= m_maxDepth) return false;
  char* name = ++m_p;
  while (kBytes.nameChar[U(*m_p)]) ++m_p;
  char c = *m_p;
  *m_p = '\0';
  TiXmlElement* e = new TiXmlElement(name);
  parent->LinkEndChild(e);
  for (;;) {
    if (IsSpace(c)) {
      m_p = SkipSpace(m_p + 1);
      c = *m_p;
      if (kBytes.nameStart[U(c)]) {
        if (!Attribute(e)) return false;
        c = *m_p;
      }
      continue;
    }
    if (c == '>') {
      ++m_p;
      m_open.push_back(e);
      return true;
    }
    if (c == '/' && m_p[1] == '>') {
      m_p += 2;
      return true;
    }
    return false;
  }
}

// At an attribute's name: name="value" or name='value', then m_p on the byte after the quote.
bool Reader::Attribute(TiXmlElement* e) {
  char* name = m_p;
  while (kBytes.nameChar[U(*m_p)]) ++m_p;
  if (m_p[0] != '=' || (m_p[1] != '"' && m_p[1] != '\'')) return false;
  *m_p = '\0';
  const char quote = m_p[1];
  char* value = m_p + 2;
  char* r = value;  // read
  char* w = value;  // write: behind r once an entity has been decoded
  for (;;) {
    char* run = r;
    r = ValueRunEnd(r);
    if (w != run) std::memmove(w, run, static_cast<size_t>(r - run));
    w += r - run;
    const char c = *r;
    if (c == quote) break;
    if (c == '"' || c == '\'' || !kBytes.valueStop[U(c)]) {
      *w++ = *r++;
    } else if (c == '&') {
      int length = 0;
      if (!(*w++ = Entity(r, &length))) return false;
      r += length;
    } else if (const int n = U(c) >= 0x80 ? Utf8Length(r) : 0) {
      for (int i = 0; i < n; ++i) *w++ = *r++;
    } else {
      return false;
    }
  }
  *w = '\0';
  m_p = r + 1;
  if (!IsSpace(*m_p) && *m_p != '/' && *m_p != '>') return false;
  // A name already set is not added again: TinyXML refuses such an element.
  const TiXmlAttribute* last = e->LastAttribute();
  e->SetAttribute(name, value);
  return e->LastAttribute() != last;
}

// Inside the innermost open element: text and end tags up to the next start tag (m_p on it),
// or until the root has ended.
bool Reader::Content() {
  for (;;) {
    m_p = SkipSpace(m_p);
    if (m_p[0] == '<') {
      if (m_p[1] != '/') return kBytes.nameStart[U(m_p[1])];
      const std::string& name = m_open.back()->ValueStr();
      if (std::strncmp(m_p + 2, name.c_str(), name.size()) != 0 || m_p[2 + name.size()] != '>') return false;
      m_p += 3 + name.size();
      m_open.pop_back();
      if (m_open.empty()) return true;
    } else if (!Text(m_open.back())) {
      return false;
    }
  }
}

// At text's first byte that is not white space: the text up to '<', condensed.
bool Reader::Text(TiXmlNode* parent) {
  m_text.clear();
  for (;;) {
    char* run = m_p;
    while (!kBytes.textStop[U(*m_p)]) ++m_p;
    m_text.append(run, m_p);
    const char c = *m_p;
    if (c == '<') break;
    if (IsSpace(c)) {
      m_p = SkipSpace(m_p);
      if (*m_p == '<') break;
      m_text += ' ';
    } else if (c == '&') {
      int length = 0;
      const char decoded = Entity(m_p, &length);
      if (!decoded) return false;
      m_text += decoded;
      m_p += length;
    } else if (const int n = U(c) >= 0x80 ? Utf8Length(m_p) : 0) {
      m_text.append(m_p, static_cast<size_t>(n));
      m_p += n;
    } else {
      return false;
    }
  }
  parent->LinkEndChild(new TiXmlText(m_text));
  return true;
}

}  // namespace

bool ReadPlainXml(TiXmlDocument* doc, const char* text, int maxDepth) {
  if (!doc) return false;
  doc->Clear();
  doc->ClearError();
  if (!text) return false;
  // Kept per thread: a large block asked for right after a tree was freed makes the allocator
  // sort its free lists first, which costs more than the whole scan.
  thread_local std::string copy;
  const size_t length = std::strlen(text);
  copy.assign(length + kPadding, '\0');
  std::memcpy(&copy[0], text, length);
  Reader reader(&copy[0], maxDepth);
  const bool read = reader.Read(doc);
  if (copy.capacity() > kKeptCopy) std::string().swap(copy);
  if (!read) doc->Clear();
  return read;
}

}  // namespace qx
