// CXMLDOMNode: a light handle on one element of a TinyXML tree, with name, text, attribute
// and child operations over wide text. A handle never owns its node; it stays valid while
// its document and node exist.
#pragma once
#include "engine/xml/XMLResult.h"
#include "engine/base/CUnicodeString.h"

#include <string>

class TiXmlNode;

class CXMLDOMNode {
 public:
  CXMLDOMNode() = default;
  CXMLDOMNode(const CXMLDOMNode& other) = default;
  CXMLDOMNode& operator=(const CXMLDOMNode& other) = default;
  virtual ~CXMLDOMNode() = default;

  void SetNodeInDOMTree(TiXmlNode* node) {
    m_pNode = node;
    m_bInTree = true;
  }
  TiXmlNode* Node() const { return m_pNode; }
  bool IsEmpty() const { return m_pNode == nullptr; }

  long GetName(CUnicodeString& name) const;
  /// The text of the element's first child when it is a text; with unescape, \XXXX forms
  /// are turned back into their characters. 1 for an empty text.
  long GetText(CUnicodeString& text, bool unescape) const;
  long GetFirstElementChild(CXMLDOMNode* out) const;
  /// The index-th (from 1) child element of exactly that name.
  long GetElementChildByName(const CUnicodeString& name, CXMLDOMNode* out, int index) const;
  long GetNextElementSibling(CXMLDOMNode* out) const;
  /// -1 without node, 0 for a node that is not an element.
  int GetAttributeCount() const;
  long GetAttributeByName(const CUnicodeString& name, CUnicodeString& value) const;
  /// The name of the attribute at that position, from 0, in document order.
  long GetAttributeByIndex(int index, CUnicodeString& name) const;
  /// A new handle on the new last child (the caller deletes it); null on failure.
  CXMLDOMNode* AppendNewElementChild(const CUnicodeString& name);
  long DeleteChild(CXMLDOMNode* child);
  /// Replaces all children with one text. Characters XML cannot hold become spaces, or with
  /// escape mode the whole text is escaped (EscapeString) when it holds any of them, a line
  /// feed, a carriage return or a backslash.
  long SetText(const CUnicodeString& text, bool escape);
  /// Characters XML cannot hold become spaces; a null value counts as empty; 5 for an empty
  /// name.
  long SetAttribute(const CUnicodeString& name, const wchar_t* value);

  /// Backslash doubled; line feed, carriage return and characters XML cannot hold as
  /// \XXXX; tab and characters beyond U+FFFF kept.
  static void EscapeString(const CUnicodeString& text, CUnicodeString& result);

 private:
  TiXmlNode* m_pNode = nullptr;
  bool m_bInTree = false;
};

// Wide text to and from the UTF-8 TinyXML holds. Characters XML cannot hold become spaces.
std::string XMLDOMToUTF8(const wchar_t* text);
CUnicodeString XMLDOMFromUTF8(const char* text);
/// Whether XML 1.0 can hold the character (U+FFFE, U+FFFF and surrogates cannot).
bool XMLDOMIsXMLChar(wchar_t ch);
