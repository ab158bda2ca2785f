// CXMLDOMNode over TinyXML, which holds UTF-8. Texts are cleaned of characters XML cannot hold
// before they reach the tree, so a saved document always reads back.
#include "engine/xml/dom/CXMLDOMNode.h"

#include "engine/base/DKCodeConvert.h"
#include "engine/base/DKValueText.h"

#include <tinyxml.h>

#include <cstdint>
#include <cwchar>

// Carries out the operations of element handles over a TinyXML tree, turning wide names and texts
// into UTF-8 on the way in and back on the way out. Lookups walk TinyXML's child, sibling or
// attribute lists and point the caller's handle at what they find; when nothing matches, that
// handle keeps its old node. The character test declared first is shared: XMLDOMToUTF8 uses it to
// replace characters, EscapeString and SetText to find those that need a code. Operations that
// return a result code test for a missing node first, so XMLDOM_NONODE comes before any complaint
// about arguments.
bool XMLDOMIsXMLChar(wchar_t ch) {
  uint32_t c = static_cast<uint32_t>(ch);
  if (c < 0x20) return c == 0x9 || c == 0xA || c == 0xD;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c <= 0xFFFD) return true;
  return c >= 0x10000 && c <= 0x10FFFF;
}

std::string XMLDOMToUTF8(const wchar_t* text) {
  std::string out;
  if (!text) return out;
  for (const wchar_t* p = text; *p; ++p) {
    // Each wchar_t is taken as a whole code point: U+1F600 held in one unit is kept, while a lone
    // 0xD800 becomes a space. A replacement takes the place of its character, so the number of
    // characters stays the same.
    DKAppendUTF8(out, XMLDOMIsXMLChar(*p) ? static_cast<uint32_t>(*p) : 0x20);
  }
  return out;
}

CUnicodeString XMLDOMFromUTF8(const char* text) {
  CUnicodeString out;
  if (text && *text) out.AssignUTF8(text);
  return out;
}

namespace {

TiXmlElement* AsElement(TiXmlNode* node) { return node ? node->ToElement() : nullptr; }

std::string Utf8(const CUnicodeString& s) {
  return XMLDOMToUTF8(s.IsEmpty() ? L"" : s.GetBuffer());
}

}  // namespace

long CXMLDOMNode::GetName(CUnicodeString& name) const {
  if (!m_pNode) return XMLDOM_NONODE;
  name = XMLDOMFromUTF8(m_pNode->Value());
  return name.IsEmpty() ? DKR_FAILED : DKR_OK;
}

long CXMLDOMNode::GetText(CUnicodeString& text, bool unescape) const {
  if (!m_pNode) return XMLDOM_NONODE;
  TiXmlElement* e = AsElement(m_pNode);
  if (!e) return DKR_FAILED;
  // TinyXML gives null when the first child is not a text, and the conversion makes that an empty
  // string. The caller's text is therefore already overwritten with an empty one when DKR_FAILED
  // follows.
  text = XMLDOMFromUTF8(e->GetText());
  if (text.IsEmpty()) return DKR_FAILED;
  if (unescape) UnescapeXmlString(text);
  return DKR_OK;
}

long CXMLDOMNode::GetFirstElementChild(CXMLDOMNode* out) const {
  if (!m_pNode) return XMLDOM_NONODE;
  if (!out) return DKR_INVALIDARG;
  TiXmlElement* child = m_pNode->FirstChildElement();
  if (!child) return DKR_FAILED;
  out->SetNodeInDOMTree(child);
  return DKR_OK;
}

long CXMLDOMNode::GetElementChildByName(const CUnicodeString& name, CXMLDOMNode* out,
                                        int index) const {
  if (!m_pNode) return XMLDOM_NONODE;
  if (!out || name.IsEmpty() || index < 1) return DKR_INVALIDARG;
  std::string wanted = Utf8(name);
  for (TiXmlElement* child = m_pNode->FirstChildElement(wanted.c_str()); child;
       child = child->NextSiblingElement(wanted.c_str())) {
    // Index counts down over matching children only: with 2, the first match leaves 1 and the
    // second reaches 0 and is returned.
    if (--index == 0) {
      out->SetNodeInDOMTree(child);
      return DKR_OK;
    }
  }
  return DKR_FAILED;
}

long CXMLDOMNode::GetNextElementSibling(CXMLDOMNode* out) const {
  if (!m_pNode) return XMLDOM_NONODE;
  if (!out) return DKR_INVALIDARG;
  TiXmlElement* next = m_pNode->NextSiblingElement();
  if (!next) return DKR_FAILED;
  out->SetNodeInDOMTree(next);
  return DKR_OK;
}

int CXMLDOMNode::GetAttributeCount() const {
  if (!m_pNode) return -1;
  TiXmlElement* e = AsElement(m_pNode);
  if (!e) return 0;
  int n = 0;
  for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) ++n;
  return n;
}

long CXMLDOMNode::GetAttributeByName(const CUnicodeString& name, CUnicodeString& value) const {
  if (!m_pNode) return XMLDOM_NONODE;
  if (name.IsEmpty()) return DKR_INVALIDARG;
  TiXmlElement* e = AsElement(m_pNode);
  if (!e) return DKR_FAILED;
  const char* v = e->Attribute(Utf8(name).c_str());
  // Only a missing attribute fails. One that is present but empty gives DKR_OK with an empty
  // value, unlike GetText, which fails on an empty text.
  if (!v) return DKR_FAILED;
  value = XMLDOMFromUTF8(v);
  return DKR_OK;
}

long CXMLDOMNode::GetAttributeByIndex(int index, CUnicodeString& name) const {
  if (!m_pNode) return XMLDOM_NONODE;
  if (index < 0) return DKR_INVALIDARG;
  TiXmlElement* e = AsElement(m_pNode);
  if (!e) return DKR_FAILED;
  for (TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
    // Tested before the decrement because positions start at 0 here, while GetElementChildByName
    // starts at 1 and decrements first.
    if (index-- == 0) {
      name = XMLDOMFromUTF8(a->Name());
      return DKR_OK;
    }
  }
  return DKR_FAILED;
}

CXMLDOMNode* CXMLDOMNode::AppendNewElementChild(const CUnicodeString& name) {
  if (!m_pNode || name.IsEmpty()) return nullptr;
  // The tree takes over the new element; only the handle made below belongs to the caller.
  TiXmlNode* added = m_pNode->LinkEndChild(new TiXmlElement(Utf8(name).c_str()));
  if (!added) return nullptr;
  CXMLDOMNode* handle = new CXMLDOMNode;
  handle->SetNodeInDOMTree(added);
  return handle;
}

long CXMLDOMNode::DeleteChild(CXMLDOMNode* child) {
  if (!m_pNode) return XMLDOM_NONODE;
  if (!child || !child->m_pNode) return DKR_INVALIDARG;
  if (child->m_pNode->Parent() != m_pNode) return DKR_FAILED;
  // TinyXML deletes the removed node with its whole subtree. The handle passed in is cleared
  // afterwards, but any other handle into that subtree must not be used again.
  if (!m_pNode->RemoveChild(child->m_pNode)) return DKR_FAILED;
  child->m_pNode = nullptr;
  return DKR_OK;
}

void CXMLDOMNode::EscapeString(const CUnicodeString& text, CUnicodeString& result) {
  std::wstring out;
  for (unsigned i = 0; i < text.Length(); ++i) {
    wchar_t c = text[i];
    uint32_t code = static_cast<uint32_t>(c);
    if (c == L'\\') {
      out += L"\\\\";
    } else if (c == L'\n' || c == L'\r' || !XMLDOMIsXMLChar(c)) {
      if (code > 0xFFFF) {
        out += L' ';  // beyond Unicode: no code to write
      } else {
        // Codes up to FFFF take a backslash, four digits and the terminator, six units in all. A
        // line feed comes out as \000A.
        wchar_t buf[8];
        std::swprintf(buf, 8, L"\\%04X", static_cast<unsigned>(code));
        out += buf;
      }
    } else {
      out += c;
    }
  }
  result = CUnicodeString(out.c_str());
}

long CXMLDOMNode::SetText(const CUnicodeString& text, bool escape) {
  if (!m_pNode) return XMLDOM_NONODE;
  TiXmlElement* e = AsElement(m_pNode);
  if (!e) return DKR_FAILED;
  CUnicodeString value = text;
  if (escape) {
    bool needs = false;
    for (unsigned i = 0; i < text.Length() && !needs; ++i) {
      wchar_t c = text[i];
      // These tests must match those in EscapeString: a backslash missed here would be stored
      // undoubled, and GetText with unescape could read it as the start of a code.
      needs = c == L'\n' || c == L'\r' || c == L'\\' || !XMLDOMIsXMLChar(c);
    }
    if (needs) EscapeString(text, value);
  }
  // Removes the children but leaves the attributes. An empty text still gets a text node below,
  // and GetText then reports DKR_FAILED for it.
  e->Clear();
  TiXmlText* node = new TiXmlText(Utf8(value).c_str());
  if (!e->LinkEndChild(node)) return DKR_FAILED;
  return DKR_OK;
}

long CXMLDOMNode::SetAttribute(const CUnicodeString& name, const wchar_t* value) {
  if (!m_pNode) return XMLDOM_NONODE;
  if (name.IsEmpty()) return DKR_INVALIDARG;  // would save as a document nobody can read
  TiXmlElement* e = AsElement(m_pNode);
  if (!e) return DKR_FAILED;
  e->SetAttribute(Utf8(name).c_str(), XMLDOMToUTF8(value ? value : L"").c_str());
  return DKR_OK;
}
