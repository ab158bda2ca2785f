// The compressor's walk: expat's events followed through the schema with a stack of
// contexts, feeding the structure and data accumulators. A document that does not fit the
// schema exactly (an undeclared attribute, a required one missing, text where none may be,
// a value not of its type, children out of order) is refused: the caller keeps the XML.
#pragma once

#include "engine/xml/sxc/CDataManager.h"
#include "engine/xml/sxc/CSchemaGraph.h"
#include "engine/xml/sxc/CStructInformation.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <expat.h>

#include <string>
#include <vector>

class CXMLCompressSAX2Handler {
 public:
  static constexpr int kMaxDepth = 1024;  // contexts, groups included

  CXMLCompressSAX2Handler(const CSchemaGraph* schema, CStructInformation* structure,
                          CDataManager* data);

  void startDocument();
  void startElement(const char* name, const char** attributes);
  void endElement(const char* name);
  void characters(const char* text, int length);
  void endDocument() {}

  /// The document element was closed and nothing went wrong.
  bool IsValidated() const { return m_bFinished && m_bValid && !m_bFailed; }
  /// Why the document was refused ("" when it was not).
  const std::string& GetError() const { return m_strError; }

 private:
  struct Context {
    const CSchemaNode* node = nullptr;
    const CSchemaNode* owner = nullptr;  // whose value takes text read here
    int count = 0;
    int index = 0;
    std::vector<bool> seen;  // all groups: positions met
  };
  void Refuse(const std::string& why);
  bool TakesText(const CSchemaNode* owner) const;
  bool EndValue(const CSchemaNode* owner);
  bool MatchSchemaNode(const std::wstring& name);
  bool GetMatchedChildAndIndex(size_t ctx, const std::wstring& name, int start, int end, int depth);
  bool PushContext(const CSchemaNode* node, int pos);
  bool PopContext(bool remove);
  void SynContext(const CSchemaNode* ended);

  const CSchemaGraph* m_pSchema;
  CStructInformation* m_pStruct;
  CDataManager* m_pData;
  std::vector<Context> m_contexts;
  std::string m_strPending;  // UTF-8 text since the last tag
  std::wstring m_strName, m_strAttr;  // a tag's names, widened into kept buffers
  std::vector<bool> m_vPresent;  // the open tag's declared attributes met so far
  bool m_bFinished = false;
  bool m_bValid = false;
  bool m_bFailed = false;
  std::string m_strError;
};

/// Drives expat (8-bit, no namespaces, no external entities) over a file in 64 KiB pieces,
/// or over a text in memory.
struct XMLEventTape;

class CXMLExpatCompressor {
 public:
  explicit CXMLExpatCompressor(CXMLCompressSAX2Handler* handler);
  ~CXMLExpatCompressor();
  CXMLExpatCompressor(const CXMLExpatCompressor&) = delete;
  CXMLExpatCompressor& operator=(const CXMLExpatCompressor&) = delete;
  /// 1 after a parse to the end; 0 for an XML error; -1 when the file cannot be read.
  int Parse(const char* path);
  /// The text given in pieces, one after another: 1 after a parse to the end; 0 for an XML
  /// error.
  int Parse(const SXCTextPiece* pieces, size_t count);
  /// The events a writer noted for its text, given to the walk as a parse of that text
  /// would give them: 1 (a noted text is well formed).
  int Replay(const XMLEventTape& tape);

 private:
  static void XMLCALL XMLCExpatCBStartElement(void* user, const XML_Char* name, const XML_Char** attrs);
  static void XMLCALL XMLCExpatCBEndElement(void* user, const XML_Char* name);
  static void XMLCALL XMLCExpatCBCharacters(void* user, const XML_Char* text, int length);
  XML_Parser m_parser;
  CXMLCompressSAX2Handler* m_pHandler;
};

/// UTF-8 (as expat gives it) to wide characters.
void SXCWiden(const char* text, size_t length, std::wstring& out);
