// The depth scan follows TinyXML's own tokenising step by step (its parser in UTF-8 mode),
// because a scan that ends a comment, a quoted value or a text run earlier than TinyXML does
// could count an end tag TinyXML never sees and let a deep document through. Where TinyXML
// would stop with an error the scan stops too: nothing after that point is ever parsed.
// TinyXML steps over text and quoted values a whole UTF-8 sequence at a time, trusting the
// lead byte, and over a character reference up to its ';' checking only the last digits: a
// broken sequence or reference would swallow a '<', a quote or even the terminator after it.
// Valid XML never puts those inside either, so such text is refused outright and the scan
// can then go byte by byte.
#include "libs/tools/qxxmlguard.h"

#include <tinyxml.h>

#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "libs/tools/qxxmlreader.h"

namespace qx {
namespace {

bool EntityChar(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == 'x' || c == '#'; }

// A lead byte with a byte TinyXML must see as itself inside the sequence it starts (taken at
// the longest TinyXML could take it), or a character reference "&#...;" holding anything but
// digits: TinyXML checks only the digits after the last 'x' or '#' and steps over the rest.
bool SwallowsMarkup(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (p[0] == '&' && p[1] == '#') {
      const char* end = std::strchr(p + 2, ';');
      for (const char* q = p + 2; end && q < end; ++q)
        if (!EntityChar(*q)) return true;
      continue;
    }
    unsigned char lead = static_cast<unsigned char>(*p);
    if (lead < 0xC0) continue;
    int length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (int i = 1; i < length; ++i) {
      char c = p[i];
      if (c == '\0' || c == '<' || c == '>' || c == '\'' || c == '"') return true;
    }
  }
  return false;
}

bool NameStart(unsigned char c) { return c >= 127 || std::isalpha(c) || c == '_'; }
bool NameChar(unsigned char c) {
  return c >= 127 || std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ':';
}
bool Space(unsigned char c) { return std::isspace(c) != 0; }

bool StartsWith(const char* p, const char* s, bool ignoreCase) {
  for (; *s; ++p, ++s) {
    if (!*p) return false;
    if (ignoreCase ? std::tolower(static_cast<unsigned char>(*p)) != *s : *p != *s) return false;
  }
  return true;
}

// Whitespace and the three byte-order-mark sequences TinyXML skips with it.
const char* SkipSpace(const char* p) {
  for (;;) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] == 0xEF && ((u[1] == 0xBB && u[2] == 0xBF) || (u[1] == 0xBF && (u[2] == 0xBE || u[2] == 0xBF)))) {
      p += 3;
    } else if (*p && Space(*u)) {
      ++p;
    } else {
      return p;
    }
  }
}

// Up to and past the first occurrence of end; null when there is none.
const char* Past(const char* p, const char* end) {
  const char* q = std::strstr(p, end);
  return q ? q + std::strlen(end) : nullptr;
}

// One attribute "name = value" as TinyXML reads it; null where TinyXML fails.
const char* Attribute(const char* p) {
  p = SkipSpace(p);
  if (!*p || !NameStart(static_cast<unsigned char>(*p))) return nullptr;
  while (*p && NameChar(static_cast<unsigned char>(*p))) ++p;
  p = SkipSpace(p);
  if (*p != '=') return nullptr;
  p = SkipSpace(p + 1);
  if (!*p) return nullptr;
  if (*p == '\'' || *p == '"') {
    const char quote = *p++;
    while (*p && *p != quote) ++p;
    if (!*p) return nullptr;
    return p + 1;
  }
  while (*p && !Space(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>') {
    if (*p == '\'' || *p == '"') return nullptr;
    ++p;
  }
  return *p ? p : nullptr;
}

// "<?xml ... >": only version, encoding and standalone have their values read as attributes.
const char* Declaration(const char* p) {
  p += 5;
  while (p && *p) {
    if (*p == '>') return p + 1;
    p = SkipSpace(p);
    if (StartsWith(p, "version", true) || StartsWith(p, "encoding", true) ||
        StartsWith(p, "standalone", true)) {
      p = Attribute(p);
    } else {
      while (*p && *p != '>' && !Space(static_cast<unsigned char>(*p))) ++p;
    }
  }
  return nullptr;
}

}  // namespace

int XmlNestingDepth(const char* text, int limit) {
  if (!text) return 0;
  if (SwallowsMarkup(text)) return limit + 1;
  int depth = 0, deepest = 0;
  const char* p = SkipSpace(text);
  while (p && *p) {
    if (*p != '<') {
      if (depth == 0) break;  // text outside the root ends TinyXML's document
      while (*p && *p != '<') ++p;
      if (!*p) break;
    } else if (depth > 0 && p[1] == '/') {
      // Either it closes the open element or TinyXML stops with an error here.
      --depth;
      p += 2;
      while (*p && NameChar(static_cast<unsigned char>(*p))) ++p;
      p = SkipSpace(p);
      if (*p != '>') break;
      ++p;
    } else if (StartsWith(p, "<?xml", true)) {
      p = Declaration(p);
    } else if (StartsWith(p, "<!--", false)) {
      p = Past(p + 4, "-->");
    } else if (StartsWith(p, "<![CDATA[", false)) {
      p = Past(p + 9, "]]>");
    } else if (NameStart(static_cast<unsigned char>(p[1])) && p[1] != '!') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return limit + 1;
      // TinyXML reads the name after white space and byte-order marks, as it does everywhere.
      p = SkipSpace(p + 1);
      if (!NameStart(static_cast<unsigned char>(*p))) return deepest;
      while (*p && NameChar(static_cast<unsigned char>(*p))) ++p;
      for (;;) {
        p = SkipSpace(p);
        if (!*p) return deepest;
        if (*p == '/') {
          if (p[1] != '>') return deepest;
          --depth;
          p += 2;
          break;
        }
        if (*p == '>') {
          ++p;
          break;
        }
        p = Attribute(p);
        if (!p) return deepest;
      }
    } else {
      // "<!...>" and anything else TinyXML keeps as an unknown node, up to the first '>'.
      p = Past(p + 1, ">");
    }
    if (p) p = SkipSpace(p);
  }
  return deepest;
}

bool ParseXml(TiXmlDocument* doc, const char* text) {
  if (!doc || !text) return false;
  return ReadPlainXml(doc, text, kMaxXmlDepth) || ParseXmlByTinyXml(doc, text);
}

bool ParseXmlByTinyXml(TiXmlDocument* doc, const char* text) {
  if (!doc || !text) return false;
  doc->Clear();
  if (XmlNestingDepth(text) > kMaxXmlDepth) return false;
  doc->Parse(text, nullptr, TIXML_ENCODING_UTF8);
  return !doc->Error() && doc->RootElement() != nullptr;
}

int ElementDepth(const TiXmlNode* top) {
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> todo;
  for (const TiXmlNode* n = top->FirstChild(); n; n = n->NextSibling()) todo.push_back({n, 1});
  while (!todo.empty()) {
    auto [n, d] = todo.back();
    todo.pop_back();
    if (!n->ToElement()) continue;
    if (d > deepest) deepest = d;
    for (const TiXmlNode* c = n->FirstChild(); c; c = c->NextSibling()) todo.push_back({c, d + 1});
  }
  return deepest;
}

}  // namespace qx
