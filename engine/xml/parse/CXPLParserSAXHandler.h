// CXPLParserSAXHandler: drives one parser tree over the SAX events of one part, keeping the
// stack of open elements and the object built for each, and deciding which failures drop an
// element (parsing goes on) and which end the parse.
//
// A parse-ending failure is recorded (Failure(), FailureText()) and stops the reader by an
// exception of the handler's own type, which the reader catches in its own C++ frame (it never
// travels through expat's C frames) and reports as a failed Parse.
#pragma once
#include "engine/xml/XMLResult.h"
#include "engine/xml/parser/CXPLParserLogger.h"
#include "engine/xml/parser/CXPLXMLNodeParser.h"
#include "engine/xml/sax/IEosXMLSAXReader.h"

#include <exception>

/// Thrown from a handler call to stop the reader; carries the recorded failure.
class CXPLParseAbort : public std::exception {
 public:
  explicit CXPLParseAbort(const char* text) : m_pText(text) {}
  const char* what() const noexcept override { return m_pText; }

 private:
  const char* m_pText;
};

class CXPLParserSAXHandler : public CEosXMLSAXContentHandler, public CEosXMLSAXErrorHandler {
 public:
  /// Nesting past this depth is not followed: such an element is logged and skipped whole, so
  /// a recursive schema cannot be used to exhaust memory.
  static constexpr unsigned kMaxDepth = 256;
  static constexpr unsigned kInitialCapacity = 32;

  struct ParsingInfo {
    CXPLXMLElementParser* parser = nullptr;
    void* object = nullptr;
    XPL_SEENSET seen = 0;  // one bit per child or attribute met, by its index
  };

  /// Nothing is owned: the tree, the root object (filled in place) and the logger (may be null).
  /// Objects of elements still open at destruction (a failed parse) are disposed of by their
  /// factories.
  CXPLParserSAXHandler(CXPLXMLElementParser* rootParser, void* rootObject,
                       CXPLParserLogger* logger);
  ~CXPLParserSAXHandler() override;
  CXPLParserSAXHandler(const CXPLParserSAXHandler&) = delete;
  CXPLParserSAXHandler& operator=(const CXPLParserSAXHandler&) = delete;

  long StartDocument() override;
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override;
  long StartElement(const wchar_t* name) override;
  long TextNode(__DK_VARIANT value) override;
  long EndElement(const wchar_t* name) override;
  long EndDocument() override;

  /// Appends a record and makes it current; throws std::bad_alloc when the stack cannot grow.
  void PushParsingInfo(CXPLXMLElementParser* parser, void* object);
  /// Gives the logger's last entry the path of the open elements (only while logging is on).
  void UpdateLoggerXPath();
  /// Ends every open element as if its end tag had come (innermost first), then ignores every
  /// later event. Once only; always 0.
  long Finalize();

  /// 0, or the parse-ending code; FailureText says it in words (null when none).
  long Failure() const { return m_nFailure; }
  const char* FailureText() const { return m_pFailureText; }
  unsigned Depth() const { return m_nDepth; }
  unsigned Capacity() const { return m_nCapacity; }
  bool IsFinalized() const { return m_bFinalized; }

 private:
  // Records the failure and stops the reader.
  [[noreturn]] void Abort(long code, const char* text);
  [[noreturn]] void AbortOutOfMemory();
  long Fail(long code);  // UpdateLoggerXPath, then code
  void Pop();

  CXPLParserLogger* m_pLogger;
  ParsingInfo* m_pCurrent = nullptr;
  ParsingInfo* m_pStack = nullptr;
  unsigned m_nCapacity = 0;
  unsigned m_nDepth = 0;
  bool m_bFinalized = false;
  bool m_bFinalizing = false;
  CXPLXMLElementParser* m_pRootParser;
  void* m_pRootObject;
  long m_nFailure = 0;
  const char* m_pFailureText = nullptr;
};
