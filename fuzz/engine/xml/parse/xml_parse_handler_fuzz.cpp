// The SAX handler over a small tree with a recursive element, fed outside bytes through the
// expat reader as the parser context does: whatever the input, no object leaks or is freed
// twice, the stack is empty after a parse that succeeded, and a failure the handler recorded
// always fails the parse.
#include <cstdint>
#include <vector>

#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parser/CXPLParserBindings.h"
#include "engine/xml/sax/CExpatSAXReader.h"

namespace {

struct Node {
  long id = 0;
  CUnicodeString* name = nullptr;
  std::vector<CUnicodeString>* texts = nullptr;
  std::vector<Node*>* kids = nullptr;
  long Check() { return id < 0 ? 1 : 0; }
  ~Node() {
    if (kids)
      for (Node* k : *kids) delete k;
    delete kids;
    delete texts;
    delete name;
  }
};

// Node(ID required, Name optional){ Node 0..n, Text 0..n, Leaf 0..1 }
CXPLXMLElementParser* Build(CXPLXMLElementParser* element) {
  auto* id = new CXPLXMLAttributeParser(L"ID", XPL_OCCUR_ONCE);
  id->SetFactory(new CXPLMemberVarFactory<Node, long>(&Node::id));
  id->SetDataWriter(new CXPLTextDataWriter<long>());
  element->AddAttribute(id);
  auto* name = new CXPLXMLAttributeParser(L"Name", XPL_OCCUR_OPTIONAL);
  element->AddAttribute(name->ParseAs(&Node::name));
  element->AddChildElem(
      (new CXPLXMLElementParser(L"Text", XPL_OCCUR_ANY))->ParseTextAsVector(&Node::texts));
  element->AddChildElem(new CXPLXMLElementParser(L"Leaf", XPL_OCCUR_OPTIONAL));
  element->SetPostParseFunc(new CXPLMemberFuncPtr<Node, void>(&Node::Check));
  return element;
}

CXPLXMLElementParser* Tree() {
  static CXPLXMLElementParser* root = [] {
    auto* r = Build(new CXPLXMLElementParser(L"Node", XPL_OCCUR_ONCE));
    r->AddRef();
    auto* nested = Build(new CXPLXMLElementParser(L"Node", XPL_OCCUR_ANY));
    nested->SetFactory(new CXPLNewObjectFactory<Node>());
    nested->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Node, Node*>(&Node::kids));
    nested->AddChildElem(nested);
    r->AddChildElem(nested);
    return r;
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  CXPLParserLogger logger;
  logger.SetEnabled(size % 2 == 0);
  Node top;
  long rc;
  unsigned depth;
  long failure;
  {
    CXPLParserSAXHandler handler(Tree(), &top, &logger);
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    rc = reader.Parse(data, static_cast<unsigned>(size));
    depth = handler.Depth();
    failure = handler.Failure();
  }
  if (rc == 0 && depth != 0) __builtin_trap();
  if (failure != 0 && rc == 0) __builtin_trap();
  for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    logger.GetLog(i, r);
    CXPLParserLogger::FreeResult(r);
  }
  return 0;
}
