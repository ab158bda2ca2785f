// CXMLDOMDocument: a small XML document in memory over TinyXML (form data, extension parts),
// addressed by a simple absolute path (/Root/Child[2]/Leaf) and saved as UTF-8 or UTF-16.
// CEosXMLParser makes one from bytes, refusing input too large or too deeply nested for
// TinyXML's recursive parser.
#pragma once
#include "engine/xml/dom/CXMLDOMNode.h"

class TiXmlDocument;

class CXMLDOMDocument {
 public:
  /// GetNodeOfXPath never makes more elements than this in one call: an index of 10^8 in a
  /// path must not build 10^8 elements.
  static constexpr int kMaxCreatedElements = 1000;

  CXMLDOMDocument() = default;
  /// Takes ownership of a parsed document.
  explicit CXMLDOMDocument(TiXmlDocument* document) : m_pDoc(document), m_bOwned(true) {}
  virtual ~CXMLDOMDocument();
  CXMLDOMDocument(const CXMLDOMDocument&) = delete;
  CXMLDOMDocument& operator=(const CXMLDOMDocument&) = delete;

  /// Only on a document that has none yet: a new handle on the new root (caller deletes it).
  CXMLDOMNode* CreateRootNode(const CUnicodeString& name);
  long GetRootElement(CXMLDOMNode* out) const;
  /// Finds the node of an absolute path; without findOnly, makes missing elements (the root
  /// of an empty document, and children "until the index-th exists", at most
  /// kMaxCreatedElements). DKR_FAILED for a bad path, a missing node or too many to make; elements made
  /// before a later step failed are kept.
  long GetNodeOfXPath(const CUnicodeString& path, CXMLDOMNode* out, bool findOnly);
  long GetTextOfXPath(const CUnicodeString& path, CUnicodeString& text);
  long SetTextOfXPath(const CUnicodeString& path, const CUnicodeString& text);
  /// Encoding 0 UTF-8 (no declaration added), 1 UTF-16LE with FF FE, a declaration and a zero
  /// unit not counted in length. Free the buffer with ReleaseBuffer.
  bool SaveXML(int encoding, unsigned char*& buffer, long& length) const;
  static void ReleaseBuffer(unsigned char* buffer);

  TiXmlDocument* Document() const { return m_pDoc; }

 private:
  TiXmlDocument* m_pDoc = nullptr;
  bool m_bOwned = false;
};

class CEosXMLParser {
 public:
  /// Bounds checked before TinyXML sees the bytes: it recurses once per nesting level.
  static constexpr long kMaxBytes = 16 * 1024 * 1024;
  static constexpr int kMaxDepth = 256;

  /// White space kept as it is in every later parse; returns 1 (ready; a flag, not a code).
  static int Initialize();
  static void Terminate() {}
  /// A new document owning the parsed tree, or null (bad, too large, too deep, UTF-32).
  static CXMLDOMDocument* OpenXMLForDocument(const unsigned char* data, long size);
  /// The deepest element nesting of a document, by a scan that over-counts rather than
  /// under-counts; -1 when it passes limit.
  static int NestingDepth(const char* data, size_t size, int limit);
};
