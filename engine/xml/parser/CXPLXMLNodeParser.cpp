// Parser nodes. The per-parse state (object, seen-set) lives in the driver's element stack;
// nothing here changes a node while parsing, so one tree serves many parses at once.
#include "engine/xml/parser/CXPLXMLNodeParser.h"
#include "engine/base/DKResult.h"

#include <cwchar>
#include <unordered_set>

namespace {

// Most names an element's parser is asked about differ from a declared one in the first
// character: that test comes before the call.
bool SameName(const wchar_t* a, const wchar_t* b) {
  // Null names match nothing, which also covers text nodes, built with a null name. The null tests
  // must come first, since the first characters are read next.
  return a && b && a[0] == b[0] && std::wcscmp(a, b) == 0;
}

bool IsSeen(XPL_SEENSET seen, int index) {
  // The range test guards the shift: moving a 32-bit value by 32 or more, or by a negative count,
  // is undefined. With seen at binary 101, index 2 gives 1 and index 1 gives 0.
  return index >= 0 && index < CXPLXMLElementParser::kMaxNodes && (seen >> index) & 1u;
}

void MarkSeen(XPL_SEENSET& seen, int index) {
  if (index >= 0 && index < CXPLXMLElementParser::kMaxNodes) seen |= (1u << index);
}

}  // namespace

// ---- CXPLXMLNodeParser

CXPLXMLNodeParser::~CXPLXMLNodeParser() {
  delete m_pWriter;
  delete m_pFactory;
  delete m_pMemberWriter;
}

void CXPLXMLNodeParser::SetDeprecated(bool deprecated) {
  // Only bit 16 changes, so an optional node goes from 2 to 0x10002 while Occurrence() still
  // answers 2 and IsRequired() is unaffected.
  if (deprecated)
    m_nOccurrence |= XPL_OCCUR_DEPRECATED;
  else
    m_nOccurrence &= ~XPL_OCCUR_DEPRECATED;
}

void CXPLXMLNodeParser::SetFactory(CXPLObjectFactory* factory) {
  // Setting the same factory again must do nothing; otherwise the delete below would destroy the
  // object about to be kept. Null is allowed and just removes the old one.
  if (factory == m_pFactory) return;
  delete m_pFactory;
  m_pFactory = factory;
}

void CXPLXMLNodeParser::SetDataWriter(CXPLDataWriter* writer) {
  if (writer == m_pWriter) return;
  delete m_pWriter;
  m_pWriter = writer;
}

void CXPLXMLNodeParser::SetMemberWriter(CXPLDataWriter* writer) {
  if (writer == m_pMemberWriter) return;
  delete m_pMemberWriter;
  m_pMemberWriter = writer;
}

void CXPLXMLNodeParser::ReleaseRef(CXPLXMLNodeParser* node) {
  // A node nobody ever counted goes from 0 to -1 and is destroyed too, so this also disposes of a
  // node that was never added anywhere.
  if (node && --node->m_nRef <= 0) delete node;
}

// Common path for attribute and text values: create the target, convert the value into it, then
// attach it to the parent object. The three codes tell which step failed and for which kind of
// node.
long CXPLXMLNodeParser::ParseValue(__DK_VARIANT value, void* object, long noWriter,
                                   long writerFailed, long memberFailed) {
  if (!m_pFactory) return DKR_OK;  // accepted and dropped
  void* target = m_pFactory->Create(object);
  // Never write through null: with a parent, only a failed allocation gives none.
  if (!target) return object ? DKR_OUTOFMEMORY : DKR_INVALIDARG;
  long rc;
  // A factory without a value writer can make a target but not fill it, so the caller's code is
  // reported.
  if (!m_pWriter) {
    rc = noWriter;
  } else {
    // The value is written before the target is attached, so the member writer is handed a filled
    // object, and is not called at all when the conversion failed.
    rc = DKSiteCode(m_pWriter->WriteData(target, value), writerFailed);
    if (rc == 0 && m_pMemberWriter)
      rc = DKSiteCode(m_pMemberWriter->WriteData(object, __DK_VARIANT::Object(target)), memberFailed);
  }
  // Exactly one of Release and CleanUp runs for each target created. Returning early between
  // Create and this point would break that pairing.
  if (rc == 0)
    m_pFactory->Release(target);
  else
    m_pFactory->CleanUp(target);
  return rc;
}

long CXPLXMLAttributeParser::OnAttribute(__DK_VARIANT value, void* object) {
  return ParseValue(value, object, XPLR_ATTR_NOWRITER, XPLR_ATTR_WRITER, XPLR_ATTR_MEMBER);
}

long CXPLXMLTextNodeParser::OnText(__DK_VARIANT value, void* object) {
  return ParseValue(value, object, XPLR_TEXT_NOWRITER, XPLR_TEXT_WRITER, XPLR_TEXT_MEMBER);
}

// ---- CXPLXMLElementParser: building

CXPLXMLElementParser::~CXPLXMLElementParser() {
  // A self link was never counted, so releasing it here would delete this element a second time.
  // The required lists repeat pointers from the main lists without counting them and need no
  // release.
  for (CXPLXMLElementParser* child : m_vChildren)
    if (child != this) ReleaseRef(child);
  for (CXPLXMLAttributeParser* attribute : m_vAttributes) ReleaseRef(attribute);
  ReleaseRef(m_pTextNode);
  delete m_pPreParse;
  delete m_pPostParse;
}

// Must run before the caller changes anything: when it throws, the element's lists, indexes and
// counts are as they were. The 32nd node is still accepted, as the count is then 31; the 33rd is
// refused.
void CXPLXMLElementParser::CheckRoom(CXPLXMLNodeParser* node) {
  if (NodeCount() < kMaxNodes) return;
  // A node already held elsewhere stays with its holders, and a self link must not delete the
  // element being built.
  if (node != this && node->m_nRef == 0) delete node;
  throw static_cast<long>(XPLR_NODE_TOOMANY);
}

CXPLXMLElementParser* CXPLXMLElementParser::AddChildElem(CXPLXMLElementParser* child) {
  if (!child || child->IsNull()) return this;
  CheckRoom(child);
  // Taken before the push, so the index equals the number of nodes already present. Children and
  // attributes share one sequence: after two children and one attribute the next node gets 3, and
  // that is its bit in the seen-set.
  child->m_nIndex = NodeCount();
  if (child != this) ++child->m_nRef;  // a self link is not counted
  m_vChildren.push_back(child);
  // The required lists are filled once, here and in AddAttribute, so the end checks need not walk
  // optional nodes.
  if (child->IsRequired()) m_vRequiredChildren.push_back(child);
  return this;
}

CXPLXMLElementParser* CXPLXMLElementParser::AddAttribute(CXPLXMLAttributeParser* attribute) {
  if (!attribute || attribute->IsNull()) return this;
  CheckRoom(attribute);
  attribute->m_nIndex = NodeCount();
  ++attribute->m_nRef;
  m_vAttributes.push_back(attribute);
  if (attribute->IsRequired()) m_vRequiredAttributes.push_back(attribute);
  return this;
}

CXPLXMLElementParser* CXPLXMLElementParser::AddTextNode(CXPLXMLTextNodeParser* textNode) {
  if (!textNode || textNode->IsNull()) return this;
  // Offering the text node already in place leaves its count alone, so it is not counted twice for
  // one holder.
  if (m_pTextNode != textNode) {
    // The previous text node is destroyed outright, as the element was its only holder.
    if (m_pTextNode && --m_pTextNode->m_nRef <= 0) delete m_pTextNode;
    m_pTextNode = textNode;
    ++textNode->m_nRef;
  }
  // OnTextNode asks the text node first, so a value writer on the element itself would no longer
  // be reached.
  SetDataWriter(nullptr);
  return this;
}

void CXPLXMLElementParser::SetPreParseFunc(CXPLFuncPtr* hook) {
  if (hook == m_pPreParse) return;
  delete m_pPreParse;
  m_pPreParse = hook;
}

void CXPLXMLElementParser::SetPostParseFunc(CXPLFuncPtr* hook) {
  if (hook == m_pPostParse) return;
  delete m_pPostParse;
  m_pPostParse = hook;
}

// ---- CXPLXMLElementParser: parse time

long CXPLXMLElementParser::OnStartElement(const wchar_t* name, void* parentObject,
                                          CXPLXMLElementParser*& childParser, void*& childObject,
                                          XPL_SEENSET& seen, CXPLParserLogger* logger) {
  childParser = nullptr;
  // An element that declares no children skips them without logging; the unexpected-element error
  // is raised only where some children are declared.
  if (m_vChildren.empty()) return DKR_OK;
  CXPLXMLElementParser* found = nullptr;
  for (CXPLXMLElementParser* child : m_vChildren)
    if (SameName(child->m_pName, name)) found = child;  // the later of two namesakes wins
  if (!found) {
    if (logger) logger->AddError(XPL_LOG_UNEXPECTEDELEM, name);
    return DKR_OK;
  }
  if (found->IsDeprecated() && logger) logger->AddWarning(XPL_LOG_DEPRECATEDELEM, name);
  // Seen bits are set in OnEndElement, after a child was attached, so a child that failed earlier
  // does not count as a duplicate here. Occurrences 3 and 4 may repeat; any other value is limited
  // to one.
  int occurrence = found->Occurrence();
  if (occurrence != XPL_OCCUR_ANY && occurrence != XPL_OCCUR_ONEORMORE &&
      IsSeen(seen, found->m_nIndex)) {
    if (logger) logger->AddError(XPL_LOG_DUPLICATEDELEM, name);
    return DKR_OK;
  }
  // Without a factory the child is still parsed, with a null object; its own text writer then
  // refuses text with DKR_INVALIDARG.
  childObject = found->m_pFactory ? found->m_pFactory->Create(parentObject) : nullptr;
  // With a parent, a factory answers null only when its allocation failed; the element's
  // text and children must not be written through it.
  if (found->m_pFactory && parentObject && !childObject) return DKR_OUTOFMEMORY;
  childParser = found;
  return DKR_OK;
}

long CXPLXMLElementParser::OnAttribute(const wchar_t* name, __DK_VARIANT value, void* object,
                                       XPL_SEENSET& seen, CXPLParserLogger* logger) {
  if (m_vAttributes.empty()) return DKR_OK;
  CXPLXMLAttributeParser* found = nullptr;
  for (CXPLXMLAttributeParser* attribute : m_vAttributes) {
    if (SameName(attribute->m_pName, name)) {
      found = attribute;
      // The first of two attributes with the same name wins, unlike child elements, where the last
      // one does.
      break;
    }
  }
  if (!found) {
    if (logger) logger->AddError(XPL_LOG_UNEXPECTEDATTR, name);
    return DKR_OK;
  }
  if (found->IsDeprecated() && logger) logger->AddWarning(XPL_LOG_DEPRECATEDATTR, name);
  // Occurrence is not consulted: an attribute may not repeat, whatever it was declared with.
  if (IsSeen(seen, found->m_nIndex)) {
    if (logger) logger->AddError(XPL_LOG_DUPLICATEDATTR, name);
    return DKR_OK;
  }
  long rc = found->OnAttribute(value, object);
  if (rc != 0) {
    if (logger) logger->AddError(XPL_LOG_BADATTR, name);
    return DKSiteCode(rc, XPLR_ELEM_ATTRIBUTE);
  }
  // Marked only after the value was stored, so a required attribute with a bad value is also
  // absent from the set that OnCheckAttributes reads.
  MarkSeen(seen, found->m_nIndex);
  return DKR_OK;
}

long CXPLXMLElementParser::OnTextNode(__DK_VARIANT value, void* object, CXPLParserLogger* logger) {
  if (m_pTextNode) {
    long rc = m_pTextNode->OnText(value, object);
    if (rc == 0) return DKR_OK;
    if (logger) logger->AddError(XPL_LOG_BADTEXT, m_pName);
    return DKSiteCode(rc, XPLR_ELEM_TEXTNODE);
  }
  // This path has no factory: the text goes straight into the element's own object, whereas a text
  // node creates its own target through ParseValue.
  if (m_pWriter) {
    if (!object) return DKR_INVALIDARG;  // nothing to fill: never write through null
    long rc = m_pWriter->WriteData(object, value);
    if (rc == 0) return DKR_OK;
    if (logger) logger->AddError(XPL_LOG_BADTEXT, m_pName);
    return DKSiteCode(rc, XPLR_ELEM_OWNTEXT);
  }
  // Stray text is logged but does not fail the parse.
  if (logger) logger->AddError(XPL_LOG_UNEXPECTEDTEXT, m_pName);
  return DKR_OK;
}

long CXPLXMLElementParser::OnPreParse(void* parentObject, void* object, CXPLParserLogger* logger) {
  if (!m_pPreParse) return DKR_OK;
  // The hook takes the element's object first and the parent's second, the reverse of this
  // method's own parameter order.
  long rc = m_pPreParse->Execute(object, parentObject);
  if (rc == 0) return DKR_OK;
  if (logger) logger->AddError(XPL_LOG_BADELEM, m_pName);
  return DKSiteCode(rc, XPLR_ELEM_PREPARSE);
}

long CXPLXMLElementParser::OnPostParse(void* parentObject, void* object,
                                       CXPLParserLogger* logger) {
  if (!m_pPostParse) return DKR_OK;
  long rc = m_pPostParse->Execute(object, parentObject);
  if (rc == 0) return DKR_OK;
  if (logger) logger->AddError(XPL_LOG_BADELEM, m_pName);
  return DKSiteCode(rc, XPLR_ELEM_POSTPARSE);
}

long CXPLXMLElementParser::OnCheckAttributes(void* object, XPL_SEENSET seen,
                                             CXPLParserLogger* logger) {
  (void)object;
  long rc = 0;
  // The loop does not stop at the first gap, so each missing attribute gets its own log entry. The
  // result is the log code itself.
  for (CXPLXMLAttributeParser* attribute : m_vRequiredAttributes) {
    if (IsSeen(seen, attribute->m_nIndex)) continue;
    if (logger) logger->AddError(XPL_LOG_MISSINGATTR, attribute->m_pName);
    rc = XPL_LOG_MISSINGATTR;
  }
  return rc;
}

long CXPLXMLElementParser::OnCheckElements(void* object, XPL_SEENSET seen,
                                           CXPLParserLogger* logger) {
  (void)object;
  long rc = 0;
  for (CXPLXMLElementParser* child : m_vRequiredChildren) {
    if (IsSeen(seen, child->m_nIndex)) continue;
    if (logger) logger->AddError(XPL_LOG_MISSINGELEM, child->m_pName);
    rc = XPL_LOG_MISSINGELEM;
  }
  return rc;
}

long CXPLXMLElementParser::OnEndElement(const wchar_t* name, void* parentObject,
                                        CXPLXMLElementParser* childParser, void*& childObject,
                                        XPL_SEENSET& seen, CXPLParserLogger* logger) {
  (void)parentObject;
  // The end tag must name the child that was opened; a mismatch is the one case here logged as
  // fatal.
  if (!childParser || !SameName(childParser->m_pName, name)) {
    if (logger) logger->AddFatal(XPL_LOG_NOTWELLFORMED, m_pName);
    return XPL_LOG_NOTWELLFORMED;
  }
  // Order matters: the member writer needs the object before Release lets go of it, and the child
  // is marked seen only once attached. A refused child stays unmarked, so OnCheckElements still
  // reports it if required.
  if (childParser->m_pMemberWriter) {
    long rc = childParser->m_pMemberWriter->WriteData(parentObject,
                                                      __DK_VARIANT::Object(childObject));
    if (rc != 0) {
      if (logger) logger->AddError(XPL_LOG_BADELEM, name);
      if (childParser->m_pFactory) childParser->m_pFactory->CleanUp(childObject);
      return DKSiteCode(rc, XPLR_CHILD_MEMBER);
    }
  }
  MarkSeen(seen, childParser->m_nIndex);
  if (childParser->m_pFactory) childParser->m_pFactory->Release(childObject);
  return DKR_OK;
}

void CXPLXMLElementParser::OnCleanUpResult(void*& object) {
  // Uses this element's own factory, so it must be called on the element whose object is being
  // dropped, not on its parent.
  if (m_pFactory) m_pFactory->CleanUp(object);
}

// ---- Null parsers

namespace {
// A fresh node offered to an excluded element belongs to nobody else: free it (and so the
// subtree built under it); a node something already holds is left alone.
void DropIfFresh(CXPLXMLNodeParser* node, CXPLXMLNodeParser* self) {
  // The shared null parsers start with a count of 1 and answer true to IsNull, so these statics
  // are never deleted here.
  if (node && node != self && !node->IsNull() && node->RefCount() == 0) delete node;
}
}  // namespace

CXPLXMLElementParser* CXPLNullXMLElementParser::AddChildElem(CXPLXMLElementParser* child) {
  DropIfFresh(child, this);
  // Returning the null parser keeps a chain of Add calls on it, so whatever is added next is
  // dropped as well.
  return this;
}

CXPLXMLElementParser* CXPLNullXMLElementParser::AddAttribute(CXPLXMLAttributeParser* attribute) {
  DropIfFresh(attribute, this);
  return this;
}

CXPLXMLElementParser* CXPLNullXMLElementParser::AddTextNode(CXPLXMLTextNodeParser* textNode) {
  DropIfFresh(textNode, this);
  return this;
}

CXPLNullXMLAttributeParser* XPLNullAttributeParser() {
  static CXPLNullXMLAttributeParser parser;
  return &parser;
}

CXPLNullXMLElementParser* XPLNullElementParser() {
  static CXPLNullXMLElementParser parser;
  return &parser;
}

CXPLNullXMLTextNodeParser* XPLNullTextNodeParser() {
  static CXPLNullXMLTextNodeParser parser;
  return &parser;
}

CXPLXMLElementParser* XPLMainVersionElementParser() {
  // Unlike the null parsers this is a real element, and one instance serves the whole process:
  // what is added to it stays for later callers.
  static CXPLXMLElementParser parser(L"__main", XPL_OCCUR_ONCE);
  return &parser;
}

long XPLCheckParserTree(const CXPLXMLElementParser* root) {
  std::unordered_set<const CXPLXMLElementParser*> seen;
  std::vector<const CXPLXMLElementParser*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const CXPLXMLElementParser* e = pending.back();
    pending.pop_back();
    // A node can be pending several times when shared, or lead back to itself; the failed insert
    // drops the repeat and ends cycles.
    if (!seen.insert(e).second) continue;
    // Exactly 32 passes, since indexes 0 to 31 each have a bit.
    if (e->NodeCount() > CXPLXMLElementParser::kMaxNodes) return XPLR_NODE_TOOMANY;
    for (const CXPLXMLElementParser* child : e->Children()) pending.push_back(child);
  }
  return DKR_OK;
}
