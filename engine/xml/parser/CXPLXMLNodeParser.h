// The parser node framework: element, attribute and text-node parsers that mirror a part's
// schema, their three plug-ins (object factory, data writer, hook), and the parse-time steps
// the SAX driver calls at each start tag, attribute, text and end tag.
//
// Ownership: a node owns its factory, writers and hooks. Nodes are shared between elements
// by reference count; a root is destroyed by its owner. Every object a factory's Create gives
// receives exactly one Release (parsed) or CleanUp (failed).
#pragma once
#include "engine/xml/XMLResult.h"
#include "engine/xml/parser/CXPLParserLogger.h"
#include "engine/xml/sax/IEosXMLSAXReader.h"

#include <cstdint>
#include <memory>
#include <vector>

// Occurrence of a node: low 16 bits; bit 16 marks a deprecated node. Other values act as 2.
typedef int XPL_PARSER_OCCURENCE_TYPE;
enum : int {
  XPL_OCCUR_ONCE = 1,         // required, not repeating
  XPL_OCCUR_OPTIONAL = 2,     // at most once
  XPL_OCCUR_ANY = 3,          // any number
  XPL_OCCUR_ONEORMORE = 4,    // required, repeating
  XPL_OCCUR_DEPRECATED = 0x10000,
};

/// One bit per child or attribute of an open element, set when that node was parsed.
typedef uint32_t XPL_SEENSET;

/// Makes or finds the object a node fills. Create's result is a member inside the parent, a
/// new object or a temporary; Release follows a successful parse, CleanUp a failed one (it
/// frees what Create made and clears the pointer).
class CXPLObjectFactory {
 public:
  virtual ~CXPLObjectFactory() = default;
  virtual void* Create(void* parent) = 0;
  virtual void Release(void*& target) = 0;
  virtual void CleanUp(void*& target) = 0;
};

/// Converts a value into a target (value writer) or stores a finished object, given as a
/// type-0 value, in its parent (member writer). 0, 1 generic, 5 a value type not taken, or
/// another code.
class CXPLDataWriter {
 public:
  virtual ~CXPLDataWriter() = default;
  virtual long WriteData(void* target, __DK_VARIANT value) = 0;
};

/// A pre- or post-parse hook, called with the element's object and its parent's; 0 success.
class CXPLFuncPtr {
 public:
  virtual ~CXPLFuncPtr() = default;
  virtual long Execute(void* object, void* argument) = 0;
};

class CXPLXMLNodeParser {
 public:
  /// The name is borrowed (the trees use static constants) and compared exactly.
  CXPLXMLNodeParser(const wchar_t* name, int occurrence)
      : m_pName(name), m_nOccurrence(occurrence) {}
  virtual bool IsNull() const { return false; }
  virtual ~CXPLXMLNodeParser();
  CXPLXMLNodeParser(const CXPLXMLNodeParser&) = delete;
  CXPLXMLNodeParser& operator=(const CXPLXMLNodeParser&) = delete;

  /// For a root or a node kept outside any element.
  void AddRef() { ++m_nRef; }
  void SetDeprecated(bool deprecated);
  bool IsDeprecated() const { return (m_nOccurrence & XPL_OCCUR_DEPRECATED) != 0; }
  int Occurrence() const { return m_nOccurrence & 0xFFFF; }
  bool IsRequired() const { return Occurrence() == XPL_OCCUR_ONCE || Occurrence() == XPL_OCCUR_ONEORMORE; }
  const wchar_t* Name() const { return m_pName; }
  int Index() const { return m_nIndex; }
  int RefCount() const { return m_nRef; }

  // Each takes ownership, destroying what was set before.
  void SetFactory(CXPLObjectFactory* factory);
  void SetDataWriter(CXPLDataWriter* writer);
  void SetMemberWriter(CXPLDataWriter* writer);
  CXPLObjectFactory* Factory() const { return m_pFactory; }
  CXPLDataWriter* DataWriter() const { return m_pWriter; }
  CXPLDataWriter* MemberWriter() const { return m_pMemberWriter; }

  /// Drops one holder's reference; destroys the node when none is left.
  static void ReleaseRef(CXPLXMLNodeParser* node);

 protected:
  friend class CXPLXMLElementParser;
  friend class CXPLNullXMLElementParser;
  // Factory, value writer and member writer with the given codes for a generic failure.
  long ParseValue(__DK_VARIANT value, void* object, long noWriter, long writerFailed,
                  long memberFailed);

  int m_nRef = 0;
  int m_nIndex = 0;
  const wchar_t* m_pName;
  int m_nOccurrence;
  CXPLObjectFactory* m_pFactory = nullptr;
  CXPLDataWriter* m_pWriter = nullptr;
  CXPLDataWriter* m_pMemberWriter = nullptr;
};

class CXPLXMLAttributeParser : public CXPLXMLNodeParser {
 public:
  CXPLXMLAttributeParser(const wchar_t* name, int occurrence)
      : CXPLXMLNodeParser(name, occurrence) {}
  long OnAttribute(__DK_VARIANT value, void* object);
  /// An optional value held by pointer, raw or owning (defined with the bindings,
  /// CXPLParserBindings.h).
  template <typename P, typename T>
  CXPLXMLAttributeParser* ParseAs(T* P::*member);
  template <typename P, typename T>
  CXPLXMLAttributeParser* ParseAs(std::unique_ptr<T> P::*member);
};

class CXPLXMLTextNodeParser : public CXPLXMLNodeParser {
 public:
  CXPLXMLTextNodeParser() : CXPLXMLNodeParser(nullptr, XPL_OCCUR_OPTIONAL) {}
  long OnText(__DK_VARIANT value, void* object);
  /// Each run of text a new T in the element's list of its base B (CXPLParserBindings.h).
  template <typename T, typename B, typename P>
  CXPLXMLTextNodeParser* ParseAsVector(std::vector<B*>* P::*member);
  template <typename T, typename B, typename P>
  CXPLXMLTextNodeParser* ParseAsVector(std::vector<std::unique_ptr<B>> P::*member);
};

class CXPLXMLElementParser : public CXPLXMLNodeParser {
 public:
  /// The most children and attributes one element may hold together: one seen-set bit each.
  static constexpr int kMaxNodes = 32;

  CXPLXMLElementParser(const wchar_t* name, int occurrence)
      : CXPLXMLNodeParser(name, occurrence) {}
  ~CXPLXMLElementParser() override;

  // Building. Each returns this for chaining and ignores a null pointer or a null parser.
  // Adding a node beyond kMaxNodes throws XPLR_NODE_TOOMANY (as a long), after destroying the
  // node when nothing else holds it: such a tree could not record what it has seen.
  virtual CXPLXMLElementParser* AddChildElem(CXPLXMLElementParser* child);
  virtual CXPLXMLElementParser* AddAttribute(CXPLXMLAttributeParser* attribute);
  virtual CXPLXMLElementParser* AddTextNode(CXPLXMLTextNodeParser* textNode);
  // Binding shortcuts, defined with the bindings (CXPLParserBindings.h): the element's text
  // as an optional value held by pointer, or appended to a list of values or of new objects.
  // Each list comes held through a pointer (made at the first item) or as a plain vector.
  template <typename P, typename T>
  CXPLXMLElementParser* ParseTextAs(T* P::*member);
  template <typename P, typename T>
  CXPLXMLElementParser* ParseTextAs(std::unique_ptr<T> P::*member);
  template <typename T, typename P>
  CXPLXMLElementParser* ParseTextAsVector(std::vector<T>* P::*member);
  template <typename T, typename P>
  CXPLXMLElementParser* ParseTextAsVector(std::vector<T> P::*member);
  template <typename T, typename B, typename P>
  CXPLXMLElementParser* ParseTextAsVector(std::vector<B*>* P::*member);
  template <typename T, typename B, typename P>
  CXPLXMLElementParser* ParseTextAsVector(std::vector<std::unique_ptr<B>> P::*member);
  void SetPreParseFunc(CXPLFuncPtr* hook);
  void SetPostParseFunc(CXPLFuncPtr* hook);
  bool HasTextNode() const { return m_pTextNode != nullptr || m_pWriter != nullptr; }
  int NodeCount() const {
    return static_cast<int>(m_vChildren.size() + m_vAttributes.size());
  }
  const std::vector<CXPLXMLElementParser*>& Children() const { return m_vChildren; }
  const std::vector<CXPLXMLAttributeParser*>& Attributes() const { return m_vAttributes; }
  CXPLXMLTextNodeParser* TextNode() const { return m_pTextNode; }

  // Parse time; logger may be null.
  /// Always 0; childParser is null when the element is refused (the reader then skips it).
  long OnStartElement(const wchar_t* name, void* parentObject, CXPLXMLElementParser*& childParser,
                      void*& childObject, XPL_SEENSET& seen, CXPLParserLogger* logger);
  long OnAttribute(const wchar_t* name, __DK_VARIANT value, void* object, XPL_SEENSET& seen,
                   CXPLParserLogger* logger);
  long OnTextNode(__DK_VARIANT value, void* object, CXPLParserLogger* logger);
  long OnPreParse(void* parentObject, void* object, CXPLParserLogger* logger);
  long OnPostParse(void* parentObject, void* object, CXPLParserLogger* logger);
  long OnCheckAttributes(void* object, XPL_SEENSET seen, CXPLParserLogger* logger);
  long OnCheckElements(void* object, XPL_SEENSET seen, CXPLParserLogger* logger);
  /// On the parent when a child ends: attaches the child's object and marks it seen, or
  /// disposes of it (CleanUp) when the member writer refuses it.
  long OnEndElement(const wchar_t* name, void* parentObject, CXPLXMLElementParser* childParser,
                    void*& childObject, XPL_SEENSET& seen, CXPLParserLogger* logger);
  void OnCleanUpResult(void*& object);

 protected:
  void CheckRoom(CXPLXMLNodeParser* node);

  std::vector<CXPLXMLElementParser*> m_vChildren;
  std::vector<CXPLXMLAttributeParser*> m_vAttributes;
  std::vector<CXPLXMLElementParser*> m_vRequiredChildren;
  std::vector<CXPLXMLAttributeParser*> m_vRequiredAttributes;
  CXPLXMLTextNodeParser* m_pTextNode = nullptr;
  CXPLFuncPtr* m_pPreParse = nullptr;
  CXPLFuncPtr* m_pPostParse = nullptr;
};

// Stand-ins for nodes a tree's version leaves out; adding to them frees a fresh subtree.
class CXPLNullXMLAttributeParser : public CXPLXMLAttributeParser {
 public:
  CXPLNullXMLAttributeParser() : CXPLXMLAttributeParser(L"", XPL_OCCUR_ONCE) { m_nRef = 1; }
  bool IsNull() const override { return true; }
};
class CXPLNullXMLTextNodeParser : public CXPLXMLTextNodeParser {
 public:
  CXPLNullXMLTextNodeParser() { m_nRef = 1; }
  bool IsNull() const override { return true; }
};
class CXPLNullXMLElementParser : public CXPLXMLElementParser {
 public:
  CXPLNullXMLElementParser() : CXPLXMLElementParser(L"", XPL_OCCUR_ONCE) { m_nRef = 1; }
  bool IsNull() const override { return true; }
  CXPLXMLElementParser* AddChildElem(CXPLXMLElementParser* child) override;
  CXPLXMLElementParser* AddAttribute(CXPLXMLAttributeParser* attribute) override;
  CXPLXMLElementParser* AddTextNode(CXPLXMLTextNodeParser* textNode) override;
};

/// Walks a tree once (shared and self-referencing nodes included): 0, or XPLR_NODE_TOOMANY
/// when an element holds more children and attributes than its seen-set has bits.
long XPLCheckParserTree(const CXPLXMLElementParser* root);

/// The shared null parsers and the "__main" element of the main entry's version tree; they
/// live for the whole program.
CXPLNullXMLAttributeParser* XPLNullAttributeParser();
CXPLNullXMLElementParser* XPLNullElementParser();
CXPLNullXMLTextNodeParser* XPLNullTextNodeParser();
CXPLXMLElementParser* XPLMainVersionElementParser();
