// The handler keeps no schema knowledge: each event goes to the innermost open element's
// parser with the object built for it; the handler only keeps the stack in step with the
// reader (a refused element is never pushed, or is popped at once) and picks the codes.
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/base/DKResult.h"

#include <cwchar>
#include <new>
#include <string>

namespace {

const char kInvalidFormat[] = "Invalid XML format. Parsing can't be continued.";
const char kRootFailed[] = "Failed to parse root element.";
const char kNoMemory[] = "Out of memory. Parsing can't be continued.";

bool IsBlank(const wchar_t* text) {
  for (; *text; ++text)
    if (*text != 9 && *text != 10 && *text != 13 && *text != 32) return false;
  return true;
}

}  // namespace

CXPLParserSAXHandler::CXPLParserSAXHandler(CXPLXMLElementParser* rootParser, void* rootObject,
                                           CXPLParserLogger* logger)
    : m_pLogger(logger), m_pRootParser(rootParser), m_pRootObject(rootObject) {
  m_pStack = new (std::nothrow) ParsingInfo[kInitialCapacity];
  if (m_pStack) m_nCapacity = kInitialCapacity;
}

// Objects still open when a parse failed were never linked to a parent, so nobody else can
// free them; the root object is the caller's.
CXPLParserSAXHandler::~CXPLParserSAXHandler() {
  for (unsigned i = m_nDepth; i > 1; --i)
    if (m_pStack[i - 1].parser) m_pStack[i - 1].parser->OnCleanUpResult(m_pStack[i - 1].object);
  delete[] m_pStack;
}

void CXPLParserSAXHandler::Abort(long code, const char* text) {
  m_nFailure = code;
  m_pFailureText = text;
  throw CXPLParseAbort(text);
}

// An element dropped for want of memory is not an element the part lacks: the whole part fails,
// before anything can look up what was dropped.
void CXPLParserSAXHandler::AbortOutOfMemory() {
  UpdateLoggerXPath();
  Abort(DKR_OUTOFMEMORY, kNoMemory);
}

long CXPLParserSAXHandler::Fail(long code) {
  UpdateLoggerXPath();
  return code;
}

void CXPLParserSAXHandler::PushParsingInfo(CXPLXMLElementParser* parser, void* object) {
  if (m_nDepth >= m_nCapacity) {
    unsigned capacity = m_nCapacity ? m_nCapacity * 2 : kInitialCapacity;
    ParsingInfo* grown = new (std::nothrow) ParsingInfo[capacity];
    if (!grown) throw std::bad_alloc();
    for (unsigned i = 0; i < m_nDepth; ++i) grown[i] = m_pStack[i];
    delete[] m_pStack;
    m_pStack = grown;
    m_nCapacity = capacity;
  }
  ParsingInfo& info = m_pStack[m_nDepth++];
  info.parser = parser;
  info.object = object;
  info.seen = 0;
  m_pCurrent = &info;
}

void CXPLParserSAXHandler::Pop() {
  if (m_nDepth == 0) return;
  --m_nDepth;
  m_pCurrent = m_nDepth ? &m_pStack[m_nDepth - 1] : nullptr;
}

void CXPLParserSAXHandler::UpdateLoggerXPath() {
  // Made only for an entry that has no path yet (most calls find it given), and of the names
  // the logger keeps: a cost bounded whatever the depth.
  if (!m_pLogger || !m_pLogger->IsEnabled() || !m_pLogger->NeedsPreviousXPath()) return;
  const wchar_t* names[kMaxDepth];
  size_t count = 0;
  for (unsigned i = 0; i < m_nDepth && count < kMaxDepth; ++i)
    if (const CXPLXMLElementParser* parser = m_pStack[i].parser) names[count++] = parser->Name();
  m_pLogger->SetPreviousXPath(names, count);
}

long CXPLParserSAXHandler::StartDocument() {
  if (m_bFinalized) return DKR_OK;
  if (!m_pStack) {
    m_pStack = new (std::nothrow) ParsingInfo[kInitialCapacity];
    if (!m_pStack) return DKR_OUTOFMEMORY;
    m_nCapacity = kInitialCapacity;
  }
  return DKR_OK;
}

long CXPLParserSAXHandler::EndDocument() { return DKR_OK; }

long CXPLParserSAXHandler::StartElement(const wchar_t* name) {
  if (m_bFinalized) return DKR_OK;
  void* parentObject = nullptr;
  if (!m_pCurrent) {
    const wchar_t* rootName = m_pRootParser ? m_pRootParser->Name() : nullptr;
    if (!name || !rootName || std::wcscmp(name, rootName) != 0) {
      if (m_pLogger) m_pLogger->AddFatal(XPL_LOG_INVALIDROOT, name);
      UpdateLoggerXPath();
      Abort(XPLR_SAX_BADROOT, kInvalidFormat);
    }
    PushParsingInfo(m_pRootParser, m_pRootObject);
  } else {
    if (m_nDepth >= kMaxDepth) {
      if (m_pLogger) m_pLogger->AddError(XPL_LOG_BADELEM, name);
      return Fail(XPLR_SAX_TOODEEP);
    }
    CXPLXMLElementParser* childParser = nullptr;
    void* childObject = nullptr;
    long rc = m_pCurrent->parser->OnStartElement(name, m_pCurrent->object, childParser,
                                                 childObject, m_pCurrent->seen, m_pLogger);
    if (rc == DKR_OUTOFMEMORY) AbortOutOfMemory();
    if (rc != 0) return Fail(DKSiteCode(rc, XPLR_SAX_CHILD));
    if (!childParser) return Fail(XPLR_SAX_REFUSED);
    parentObject = m_pCurrent->object;
    PushParsingInfo(childParser, childObject);
  }
  long rc = m_pCurrent->parser->OnPreParse(parentObject, m_pCurrent->object, m_pLogger);
  if (m_bFinalized || rc == 0) return DKR_OK;
  m_pCurrent->parser->OnCleanUpResult(m_pCurrent->object);
  // The reader skips the element, end tag included: its record must not outlive this call.
  long code = Fail(XPLR_SAX_PREPARSE);
  Pop();
  if (rc == DKR_OUTOFMEMORY) AbortOutOfMemory();
  return code;
}

long CXPLParserSAXHandler::AttributeNode(const wchar_t* name, __DK_VARIANT value) {
  if (m_bFinalized) return DKR_OK;
  if (!m_pCurrent) {
    if (m_pLogger) m_pLogger->AddFatal(XPL_LOG_NOTWELLFORMED, name);
    Abort(XPLR_SAX_NOELEMENT, kInvalidFormat);
  }
  long rc = m_pCurrent->parser->OnAttribute(name, value, m_pCurrent->object, m_pCurrent->seen,
                                            m_pLogger);
  if (rc == DKR_OUTOFMEMORY) AbortOutOfMemory();
  return rc == 0 ? 0 : Fail(DKSiteCode(rc, XPLR_SAX_ATTRIBUTE));
}

long CXPLParserSAXHandler::TextNode(__DK_VARIANT value) {
  if (m_bFinalized) return DKR_OK;
  if (!m_pCurrent) {
    // Text outside the root (white space after it) is no content of the part.
    if (value.type == __DK_VARIANT::TEXT && (!value.pText || IsBlank(value.pText))) return DKR_OK;
    if (m_pLogger) m_pLogger->AddFatal(XPL_LOG_NOTWELLFORMED, nullptr);
    Abort(XPLR_SAX_NOELEMENT, kInvalidFormat);
  }
  if (!m_pCurrent->parser->HasTextNode() && value.type == __DK_VARIANT::TEXT &&
      (!value.pText || IsBlank(value.pText)))
    return DKR_OK;
  long rc = m_pCurrent->parser->OnTextNode(value, m_pCurrent->object, m_pLogger);
  if (rc == DKR_OUTOFMEMORY) AbortOutOfMemory();
  return rc == 0 ? 0 : Fail(DKSiteCode(rc, XPLR_SAX_TEXT));
}

long CXPLParserSAXHandler::EndElement(const wchar_t* name) {
  if (m_bFinalized) return DKR_OK;
  if (!m_pCurrent) {
    if (m_pLogger) m_pLogger->AddFatal(XPL_LOG_NOTWELLFORMED, name);
    Abort(XPLR_SAX_NOELEMENT, kInvalidFormat);
  }
  ParsingInfo& current = *m_pCurrent;
  long rc = current.parser->OnCheckAttributes(current.object, current.seen, m_pLogger);
  if (rc == 0) rc = current.parser->OnCheckElements(current.object, current.seen, m_pLogger);
  ParsingInfo* parent = m_nDepth > 1 ? &m_pStack[m_nDepth - 2] : nullptr;
  void* parentObject = parent ? parent->object : nullptr;
  if (rc == 0) rc = current.parser->OnPostParse(parentObject, current.object, m_pLogger);
  if (m_bFinalized) return DKR_OK;
  long code = 0;
  if (rc != 0) {
    if (!parent) {
      UpdateLoggerXPath();
      if (rc == DKR_OUTOFMEMORY) AbortOutOfMemory();
      Abort(XPLR_SAX_ROOTFAILED, kRootFailed);
    }
    current.parser->OnCleanUpResult(current.object);
    code = Fail(XPLR_SAX_CHECK);
  } else if (parent) {
    rc = parent->parser->OnEndElement(name, parent->object, current.parser, current.object,
                                      parent->seen, m_pLogger);
    // A refused object may already be disposed of (CleanUp clears it); this frees the rest.
    if (rc != 0) {
      current.parser->OnCleanUpResult(current.object);
      code = Fail(XPLR_SAX_LINK);
    }
  }
  Pop();
  if (rc == DKR_OUTOFMEMORY) AbortOutOfMemory();
  return code;
}

long CXPLParserSAXHandler::Finalize() {
  // A hook that stops the parse runs again when its own element is closed here: that inner
  // call must not start over.
  if (m_bFinalized || m_bFinalizing) return DKR_OK;
  m_bFinalizing = true;
  while (m_pCurrent) {
    unsigned depth = m_nDepth;
    const wchar_t* name = m_pCurrent->parser ? m_pCurrent->parser->Name() : nullptr;
    EndElement(name);
    if (m_nDepth == depth) Pop();  // never loop on a record that did not close
  }
  EndDocument();
  m_bFinalized = true;
  m_bFinalizing = false;
  return DKR_OK;
}
