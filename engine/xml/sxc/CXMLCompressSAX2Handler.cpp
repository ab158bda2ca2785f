// The compressor's walk. A start tag is looked for among the children of the open contexts
// from their current positions onwards, entering groups tentatively on the way; a context
// that cannot take it is closed and the search goes on in the one below. Choices keep one
// alternative per occurrence: another alternative closes the choice so that the parent may
// open a new occurrence. The structure accumulator checks each closed node, so the walk only
// has to find the path; it need not prove the document valid.
#include "engine/xml/sxc/CXMLCompressSAX2Handler.h"

#include "engine/xml/sax/XMLEventTape.h"

#include <cstdio>
#include <cstring>
#include <vector>

// Follows parse events through the schema and passes structure and values to two accumulators.
// CXMLExpatCompressor sends the events, from expat or an event tape, to CXMLCompressSAX2Handler.
// Its m_contexts stack has an entry for the document level and one per open element or group;
// PushContext and PopContext keep CStructInformation in step with it. MatchSchemaNode places a
// start tag; an end tag closes open groups, then the element, and SynContext moves the parent's
// position on. IsValidated must be asked after a parse, whose own result speaks only of the XML.
void SXCWiden(const char* text, size_t length, std::wstring& out) {
  // Never more characters than bytes: sized once, written through a pointer, cut at the end.
  out.resize(length);
  wchar_t* to = out.empty() ? nullptr : &out[0];
  size_t k = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + length;
  while (p < end) {
    unsigned c = *p;
    int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    // A stray continuation byte, or a lead byte with too few bytes after it, costs one U+FFFD and
    // one byte, so decoding picks up again at the next byte.
    if (extra < 0 || end - p <= extra) {
      to[k++] = static_cast<wchar_t>(0xFFFD);
      ++p;
      continue;
    }
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for one, two or three further
    // bytes. For E2 82 AC, extra is 2, the lead gives 2, then 0x82, then 0x20AC.
    unsigned code = extra ? c & (0x3F >> extra) : c;
    for (int i = 1; i <= extra; ++i) code = (code << 6) | (p[i] & 0x3F);
    to[k++] = static_cast<wchar_t>(code);
    p += extra + 1;
  }
  out.resize(k);
}

namespace {

bool IsAscii(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  return true;
}

bool SameAsciiName(const std::wstring& name, const char* text, size_t length) {
  if (name.size() != length) return false;
  for (size_t i = 0; i < length; ++i)
    if (name[i] != static_cast<wchar_t>(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

}  // namespace

CXMLCompressSAX2Handler::CXMLCompressSAX2Handler(const CSchemaGraph* schema,
                                                 CStructInformation* structure, CDataManager* data)
    : m_pSchema(schema), m_pStruct(structure), m_pData(data) {}

// The parse is not stopped by a refusal, so more events arrive afterwards. The first reason is
// kept, and m_bFinished makes later tags end here again at once.
void CXMLCompressSAX2Handler::Refuse(const std::string& why) {
  if (!m_bFailed) m_strError = why;
  m_bFailed = true;
  m_bFinished = true;
  m_bValid = false;
}

void CXMLCompressSAX2Handler::startDocument() {
  m_contexts.clear();
  m_strPending.clear();
  m_bFinished = m_bValid = m_bFailed = false;
  if (!m_pSchema || !m_pSchema->HasTable() || !m_pStruct || !m_pData) {
    Refuse("no schema");
    return;
  }
  // The bottom entry has no node and stands for the document level. A null node elsewhere in the
  // walk means this entry has been reached.
  m_contexts.push_back(Context());
}

bool CXMLCompressSAX2Handler::TakesText(const CSchemaNode* owner) const {
  return owner && owner->kind == SXC_ELEMENT && owner->CanHaveText();
}

// Called even when no text is pending, so an empty value is recorded too. In a mixed element, one
// value is added before each child's start tag.
bool CXMLCompressSAX2Handler::EndValue(const CSchemaNode* owner) {
  bool ok = m_pData->AddValue(owner, m_strPending);
  m_strPending.clear();
  if (!ok) Refuse("value not of its type in " + std::string(owner->name.begin(), owner->name.end()));
  return ok;
}

bool CXMLCompressSAX2Handler::PushContext(const CSchemaNode* node, int pos) {
  // The size includes the document entry: a push is allowed at 1024 entries and refused at 1025,
  // which leaves room for kMaxDepth schema nodes.
  if (static_cast<int>(m_contexts.size()) > kMaxDepth) {
    Refuse("document nests too deep");
    return false;
  }
  Context c;
  c.node = node;
  const CSchemaNode* below = m_contexts.back().owner;
  // A group inside a mixed element passes on that element as owner, through nested groups as well,
  // so text between children still reaches the element. An element owns its own text.
  c.owner = below && below->mixed && node->kind != SXC_ELEMENT ? below : node;
  if (node->kind == SXC_ALL) c.seen.assign(node->children.size(), false);
  m_contexts.push_back(std::move(c));
  m_pStruct->AddChild(node, pos);
  return true;
}

bool CXMLCompressSAX2Handler::PopContext(bool remove) {
  // The context goes first, then the matching structure node. With remove set, the node is dropped
  // instead of encoded; a node that cannot be encoded refuses the document.
  m_contexts.pop_back();
  if (m_pStruct->MoveToParent(remove)) return true;
  Refuse(m_pStruct->GetError());
  return false;
}

// Searches children start to end - 1 of context ctx, depth first through groups. On success the
// matched element is on top of the stack with its enclosing groups below it. Contexts are
// addressed by index throughout, because a push may move the vector's storage and leave a
// reference dangling.
bool CXMLCompressSAX2Handler::GetMatchedChildAndIndex(size_t ctx, const std::wstring& name, int start, int end,
                                        int depth) {
  const CSchemaNode* parent = m_contexts[ctx].node;
  for (int i = start; i < end; ++i) {
    const CSchemaNode* c = parent->children[static_cast<size_t>(i)];
    if (c->kind == SXC_ELEMENT) {
      if (c->name != name) continue;
      // A match at the same position is another occurrence and keeps the count; a match further on
      // starts counting from 0.
      if (m_contexts[ctx].index != i) {
        m_contexts[ctx].count = 0;
        m_contexts[ctx].index = i;
      }
      return PushContext(c, i);
    }
    if (depth > 64) continue;  // groups inside groups this deep name no real document
    if (!PushContext(c, i)) return false;
    // The group was just opened, so its children are searched from the first one. Its position in
    // ctx is recorded only after something inside has matched.
    if (GetMatchedChildAndIndex(m_contexts.size() - 1, name, 0, static_cast<int>(c->children.size()), depth + 1)) {
      if (m_contexts[ctx].index != i) {
        m_contexts[ctx].count = 0;
        m_contexts[ctx].index = i;
      }
      return true;
    }
    // After a refusal the stacks are left as they are; unwinding them serves no purpose.
    if (m_bFailed) return false;
    // The tentative group and whatever it opened are dropped together.
    while (m_contexts.size() > ctx + 1)
      if (!PopContext(true)) return false;
  }
  return false;
}

bool CXMLCompressSAX2Handler::MatchSchemaNode(const std::wstring& name) {
  // At the document level the only candidates are the schema's root elements.
  if (!m_contexts.back().node) {
    const CSchemaNode* root = m_pSchema->GetDocumentRootNode(name.c_str());
    return root && PushContext(root, 0);
  }
  for (;;) {
    size_t top = m_contexts.size() - 1;
    const CSchemaNode* node = m_contexts[top].node;  // the stack may grow under the search
    if (!node) return false;
    int n = static_cast<int>(node->children.size());
    int start = 0, end = n;
    // Elements and sequences search from the current position, so earlier children cannot come
    // back. An all group, like a choice with nothing taken yet, searches all its children.
    if (node->kind == SXC_ELEMENT || node->kind == SXC_SEQUENCE) {
      start = m_contexts[top].index;
    } else if (node->kind == SXC_CHOICE && m_contexts[top].count > 0) {
      start = m_contexts[top].index;  // an occurrence goes on only with the alternative taken
      end = start + 1;
    }
    if (n > 0 && GetMatchedChildAndIndex(top, name, start, end, 0)) return true;
    if (m_bFailed) return false;
    // A start tag can leave groups but not the element around them, so the search ends at the
    // nearest open element.
    if (node->kind == SXC_ELEMENT) return false;
    // The group has no place for this name, so it is closed and its parent is tried. With a
    // repeatable choice of a or b, b after a closes the first choice and opens a second one from
    // the same position in the parent.
    if (!PopContext(false)) return false;
  }
}

void CXMLCompressSAX2Handler::startElement(const char* name, const char** attrs) {
  // Tested before m_contexts is touched, because a document refused in startDocument has an empty
  // stack.
  if (m_bFinished) {
    Refuse("element after the end of the document");
    return;
  }
  const CSchemaNode* owner = m_contexts.back().owner;
  // In mixed content the text before this child is a value of its own and must be added before the
  // child's values.
  if (owner && owner->mixed && !EndValue(owner)) return;
  std::wstring& wname = m_strName;
  SXCWiden(name, std::strlen(name), wname);
  if (!MatchSchemaNode(wname)) {
    Refuse("element not allowed here: " + std::string(name));
    return;
  }
  const CSchemaNode* e = m_contexts.back().node;
  std::vector<bool>& present = m_vPresent;
  present.assign(e->attributes.size(), false);
  std::wstring& wattr = m_strAttr;
  // expat passes names and values in turn, ended by a null name.
  for (const char** a = attrs; a && a[0] && a[1]; a += 2) {
    const size_t length = std::strlen(a[0]);
    size_t i = 0;
    if (IsAscii(a[0], length)) {
      // The schema's names are compared with the bytes as they stand: an ASCII name widens
      // to the same characters.
      while (i < e->attributes.size() && !SameAsciiName(e->attributes[i]->name, a[0], length)) ++i;
    } else {
      SXCWiden(a[0], length, wattr);
      while (i < e->attributes.size() && e->attributes[i]->name != wattr) ++i;
    }
    if (i == e->attributes.size()) {
      Refuse("undeclared attribute " + std::string(a[0]) + " on " + name);
      return;
    }
    if (present[i]) continue;  // a second reference to the same declaration takes no value
    present[i] = true;
    m_pStruct->SetAttributePresent(static_cast<int>(i));
    if (!m_pData->AddValue(e->attributes[i], a[1])) {
      Refuse("attribute value not of its type: " + std::string(a[0]));
      return;
    }
  }
  // Can be checked only after the whole tag has been read, since attributes may come in any order.
  for (size_t i = 0; i < e->attributes.size(); ++i)
    if (e->attributes[i]->IsReuired() && !present[i]) {
      const std::wstring& n = e->attributes[i]->name;
      Refuse("required attribute missing: " + std::string(n.begin(), n.end()));
      return;
    }
}

void CXMLCompressSAX2Handler::endElement(const char* name) {
  if (m_bFinished || !m_contexts.back().node) {
    Refuse("end tag outside the document");
    return;
  }
  const CSchemaNode* owner = m_contexts.back().owner;
  // The owner is read while groups are still open; in mixed content it is the element itself,
  // reached through its groups.
  if (TakesText(owner) && !EndValue(owner)) return;
  std::wstring& wname = m_strName;
  SXCWiden(name, std::strlen(name), wname);
  for (;;) {
    const CSchemaNode* node = m_contexts.back().node;
    if (!node) {
      Refuse("end tag outside the document");
      return;
    }
    // Groups have no end tags, so those still open inside the element are closed here. The
    // structure accumulator decides whether each could end at this point.
    if (node->kind != SXC_ELEMENT) {
      if (!PopContext(false)) return;
      continue;
    }
    if (node->name != wname) {
      Refuse("end tag does not match: " + std::string(name));
      return;
    }
    if (!PopContext(false)) return;
    // node points into the schema, not the stack, so it is still usable after the pop.
    SynContext(node);
    if (!m_bFailed && !m_contexts.back().node) {
      m_bFinished = true;
      m_bValid = true;
    }
    return;
  }
}

// Records one finished occurrence of ended in the context on top. If that completes a group, the
// group is closed and counts as an occurrence in its own parent, and so on until a context stays
// open. After b in a sequence of a and b, each allowed once, index becomes 2, the sequence closes,
// and its parent moves on too.
void CXMLCompressSAX2Handler::SynContext(const CSchemaNode* ended) {
  for (;;) {
    Context& t = m_contexts.back();
    if (!t.node) return;
    ++t.count;
    switch (t.node->kind) {
      case SXC_ELEMENT:
        // -1 means no upper limit. With maxOccurs 2, the first end leaves count at 1 and the
        // position unchanged; the second resets count and moves index on.
        if (ended->maxOccurs != -1 && ended->maxOccurs <= t.count) {
          t.count = 0;
          ++t.index;
        }
        return;
      case SXC_ALL: {
        size_t at = static_cast<size_t>(t.index);
        // MatchSchemaNode lets any member of an all group match again; a repeat is caught here,
        // when it ends.
        if (at >= t.seen.size() || t.seen[at]) {
          Refuse("all group member twice");
          return;
        }
        t.seen[at] = true;
        size_t met = 0;
        for (bool b : t.seen) met += b ? 1 : 0;
        if (met < t.seen.size()) return;
        break;
      }
      case SXC_CHOICE:
        // A choice stays open while the alternative taken may repeat, and closes as soon as its
        // limit is met.
        if (ended->maxOccurs == -1 || ended->maxOccurs > t.count) return;
        break;
      case SXC_SEQUENCE:
        if (ended->maxOccurs != -1 && ended->maxOccurs <= t.count) {
          t.count = 0;
          ++t.index;
        }
        if (t.index < static_cast<int>(t.node->children.size())) return;
        break;
      default: return;
    }
    // Popping destroys the context t refers to, so the node is copied out first.
    const CSchemaNode* group = t.node;
    if (!PopContext(false)) return;
    ended = group;
  }
}

void CXMLCompressSAX2Handler::characters(const char* text, int length) {
  if (m_bFailed || length <= 0) return;
  const CSchemaNode* owner = m_contexts.empty() ? nullptr : m_contexts.back().owner;
  // Before, after and between elements that take no text, only XML white space is let through.
  if (m_bFinished || !m_contexts.back().node || !TakesText(owner)) {
    for (int i = 0; i < length; ++i) {
      char c = text[i];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
        Refuse("text where the schema allows none");
        return;
      }
    }
    return;  // white space between children is layout, not content
  }
  // expat may deliver one text in several calls, so pieces are joined until the next tag.
  m_strPending.append(text, static_cast<size_t>(length));
}

// ---------------------------------------------------------------------------------------------

CXMLExpatCompressor::CXMLExpatCompressor(CXMLCompressSAX2Handler* handler) : m_pHandler(handler) {
  // Null leaves the encoding to the document. If creation fails, m_parser stays null and both
  // Parse calls return 0.
  m_parser = XML_ParserCreate(nullptr);
  if (!m_parser) return;
  XML_SetUserData(m_parser, this);
  XML_SetElementHandler(m_parser, XMLCExpatCBStartElement, XMLCExpatCBEndElement);
  XML_SetCharacterDataHandler(m_parser, XMLCExpatCBCharacters);
  XML_SetParamEntityParsing(m_parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

CXMLExpatCompressor::~CXMLExpatCompressor() {
  if (m_parser) XML_ParserFree(m_parser);
}

void XMLCALL CXMLExpatCompressor::XMLCExpatCBStartElement(void* user, const XML_Char* name,
                                                          const XML_Char** attrs) {
  static_cast<CXMLExpatCompressor*>(user)->m_pHandler->startElement(name, attrs);
}

void XMLCALL CXMLExpatCompressor::XMLCExpatCBEndElement(void* user, const XML_Char* name) {
  static_cast<CXMLExpatCompressor*>(user)->m_pHandler->endElement(name);
}

void XMLCALL CXMLExpatCompressor::XMLCExpatCBCharacters(void* user, const XML_Char* text, int length) {
  static_cast<CXMLExpatCompressor*>(user)->m_pHandler->characters(text, length);
}

// A result of 1 says the XML was well formed, not that it fitted the schema. The parser is never
// reset and expat takes nothing after a final piece, so an object parses one document.
int CXMLExpatCompressor::Parse(const char* path) {
  if (!m_parser || !m_pHandler) return 0;
  m_pHandler->startDocument();
  FILE* f = path ? std::fopen(path, "rb") : nullptr;
  if (!f) return -1;
  const int kChunk = 65536;
  for (;;) {
    // Reading straight into expat's own buffer saves a copy.
    void* buffer = XML_GetBuffer(m_parser, kChunk);
    if (!buffer) {
      std::fclose(f);
      return -1;
    }
    size_t got = std::fread(buffer, 1, kChunk, f);
    // A short read marks the last piece. A file of exactly 131072 bytes gives two full reads, then
    // an empty one that ends the parse.
    bool last = got < static_cast<size_t>(kChunk);
    if (last && std::ferror(f)) {
      std::fclose(f);
      return -1;
    }
    if (XML_ParseBuffer(m_parser, static_cast<int>(got), last) != XML_STATUS_OK) {
      std::fclose(f);
      return 0;
    }
    if (last) break;
  }
  std::fclose(f);
  m_pHandler->endDocument();
  return 1;  // parsed to the end (a flag, not a result code)
}

int CXMLExpatCompressor::Parse(const SXCTextPiece* pieces, size_t count) {
  if (!m_parser || !m_pHandler) return 0;
  m_pHandler->startDocument();
  constexpr size_t kRun = 1u << 30;  // expat counts in int
  for (size_t i = 0; i < count; ++i) {
    const char* at = reinterpret_cast<const char*>(pieces[i].data);
    // Pieces may break anywhere, even inside a tag or character, since expat keeps an unfinished
    // token for the next call. Empty pieces are passed over.
    for (size_t left = pieces[i].size; left > 0;) {
      const size_t n = left < kRun ? left : kRun;
      if (XML_Parse(m_parser, at, static_cast<int>(n), false) != XML_STATUS_OK) return 0;
      at += n;
      left -= n;
    }
  }
  // The end is announced separately, so it is reported even when there are no pieces; an unclosed
  // element shows up as an error here.
  if (XML_Parse(m_parser, nullptr, 0, true) != XML_STATUS_OK) return 0;
  m_pHandler->endDocument();
  return 1;
}

// Uses the handler only, so it works without a parser and can follow an earlier Parse.
int CXMLExpatCompressor::Replay(const XMLEventTape& tape) {
  if (!m_pHandler) return 0;
  m_pHandler->startDocument();
  std::vector<const char*> attrs;
  const bool known = XMLWalkEventTape(
      tape, attrs,
      [this](const char* name, const char** list) {
        m_pHandler->startElement(name, list);
        return true;
      },
      [this](const char* text, int length) {
        m_pHandler->characters(text, length);
        return true;
      },
      [this](const char* name) {
        m_pHandler->endElement(name);
        return true;
      });
  if (!known) return 0;
  m_pHandler->endDocument();
  return 1;
}
