// The handler over small trees with plain structs, read by the real expat reader: what is
// kept, what is dropped and logged with its path, what ends the parse, the depth bound, the
// early stop, and no object leaked or freed twice (the sanitizer build checks the latter).
#include "engine/xml/parse/CXPLParserSAXHandler.h"

#include "engine/xml/parser/CXPLParserBindings.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The post-parse hook runs on the finished object, after its attributes and children, so it can
// judge the number. A nonzero result makes the handler drop the chapter instead of linking it to
// the book.
struct Chapter {
  long number = 0;
  std::vector<CUnicodeString>* paras = nullptr;
  long Check() { return number < 0 ? 1 : 0; }  // post-parse: a negative number fails
  ~Chapter() { delete paras; }
};

struct Book {
  CUnicodeString title;
  // Null until the first chapter is linked. The book owns what is in the vector; a chapter that
  // was dropped never gets here, so the handler has to free that one.
  std::vector<Chapter*>* chapters = nullptr;
  ~Book() {
    if (chapters)
      for (Chapter* c : *chapters) delete c;
    delete chapters;
  }
};

// Book(Title attr required){ Chapter(N attr required){ Para 1..n } 0..n, Cover 0..1 }
struct BookTree {
  // The schema shows the two kinds of binding. For an attribute the factory finds a member of the
  // current object and the data writer converts text into it; for a Chapter the factory makes a
  // new object and the member writer links it into the parent's vector. The root has no factory,
  // since the caller supplies the Book.
  CXPLXMLElementParser* root;
  BookTree() {
    root = new CXPLXMLElementParser(L"Book", XPL_OCCUR_ONCE);
    root->AddRef();
    auto* title = new CXPLXMLAttributeParser(L"Title", XPL_OCCUR_ONCE);
    title->SetFactory(new CXPLMemberVarFactory<Book, CUnicodeString>(&Book::title));
    title->SetDataWriter(new CXPLTextDataWriter<CUnicodeString>());
    root->AddAttribute(title);

    auto* chapter = new CXPLXMLElementParser(L"Chapter", XPL_OCCUR_ANY);
    chapter->SetFactory(new CXPLNewObjectFactory<Chapter>());
    chapter->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Book, Chapter*>(&Book::chapters));
    chapter->SetPostParseFunc(new CXPLMemberFuncPtr<Chapter, void>(&Chapter::Check));
    auto* number = new CXPLXMLAttributeParser(L"N", XPL_OCCUR_ONCE);
    number->SetFactory(new CXPLMemberVarFactory<Chapter, long>(&Chapter::number));
    number->SetDataWriter(new CXPLTextDataWriter<long>());
    chapter->AddAttribute(number);
    auto* para = new CXPLXMLElementParser(L"Para", XPL_OCCUR_ONEORMORE);
    chapter->AddChildElem(para->ParseTextAsVector(&Chapter::paras));
    root->AddChildElem(chapter);
    // Cover has neither factory nor writer, so nothing is stored for it and the schema only limits
    // how often it may occur.
    root->AddChildElem(new CXPLXMLElementParser(L"Cover", XPL_OCCUR_OPTIONAL));
  }
  ~BookTree() { CXPLXMLNodeParser::ReleaseRef(root); }
};

// The two codes are kept apart because they can differ: result comes from the reader, failure from
// the handler. Malformed XML gives a nonzero result with failure still 0, as the handler ended
// nothing itself.
struct Outcome {
  long result = 0;
  long failure = 0;
  std::vector<long> codes;
  std::vector<std::wstring> messages;
};

// Runs one document through a new logger, handler and reader, and copies the findings out before
// these go away. The logger is declared first, so it outlives the handler that points to it.
Outcome Parse(CXPLXMLElementParser* root, void* object, const std::string& xml,
              bool logging = true) {
  CXPLParserLogger logger;
  logger.SetEnabled(logging);
  CXPLParserSAXHandler handler(root, object, &logger);
  CExpatSAXReader reader;
  reader.SetContentHandler(&handler);
  reader.SetErrorHandler(&handler);
  Outcome out;
  out.result = reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                            static_cast<unsigned>(xml.size()));
  out.failure = handler.Failure();
  for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    logger.GetLog(i, r);
    // Code and message are copied before FreeResult, which releases what GetLog filled in. A null
    // message is stored as an empty string, since building a wstring from null is undefined.
    out.codes.push_back(r.code);
    out.messages.push_back(r.message ? r.message : L"");
    CXPLParserLogger::FreeResult(r);
  }
  return out;
}

// A book without chapters has a null vector, which counts as 0 here.
size_t ChapterCount(const Book& b) { return b.chapters ? b.chapters->size() : 0; }

TEST(CXPLParserSAXHandler, Outcomes) {
  struct Row {
    const char* name;
    std::string xml;
    bool fails;           // the reader reports a failed parse
    long failure;         // the handler's recorded parse-ending code
    std::vector<long> codes;
    size_t chapters;
  };
  // Codes are compared as a whole list, so an extra entry fails a row as surely as a missing one.
  // In the row with a missing required child, chapter 1 has no Para and is dropped with one entry
  // while chapter 2 is kept, giving a count of 1. Attribute Z isn't declared on Chapter, so it is
  // logged and the chapter stays.
  const std::vector<Row> rows = {
      {"clean", "<Book Title='T'><Chapter N='1'><Para>a</Para><Para>b</Para></Chapter></Book>",
       0, 0, {}, 1},
      {"root name differs", "<Novel Title='T'/>", 1, XPLR_SAX_BADROOT, {XPL_LOG_INVALIDROOT}, 0},
      {"white space between elements ignored",
       "<Book Title='T'>\n\t <Chapter N='1'>\r\n <Para>a</Para> </Chapter>\n</Book>", 0, 0, {}, 1},
      {"stray text logged, parse goes on",
       "<Book Title='T'>x<Chapter N='1'><Para>a</Para></Chapter></Book>", 0, 0,
       {XPL_LOG_UNEXPECTEDTEXT}, 1},
      {"unexpected child skipped whole, siblings read",
       "<Book Title='T'><Shelf><Chapter N='9'><Para>z</Para></Chapter></Shelf>"
       "<Chapter N='1'><Para>a</Para></Chapter></Book>",
       0, 0, {XPL_LOG_UNEXPECTEDELEM}, 1},
      {"repeated optional child refused",
       "<Book Title='T'><Cover/><Cover/></Book>", 0, 0, {XPL_LOG_DUPLICATEDELEM}, 0},
      {"missing required child drops the parent",
       "<Book Title='T'><Chapter N='1'/><Chapter N='2'><Para>a</Para></Chapter></Book>", 0, 0,
       {XPL_LOG_MISSINGELEM}, 1},
      {"failing post-parse hook drops the object",
       "<Book Title='T'><Chapter N='-1'><Para>a</Para></Chapter></Book>", 0, 0,
       {XPL_LOG_BADELEM}, 0},
      {"bad attribute value dropped, element kept",
       "<Book Title='T'><Chapter N='1' Z='q'><Para>a</Para></Chapter></Book>", 0, 0,
       {XPL_LOG_UNEXPECTEDATTR}, 1},
      {"missing required attribute at the root fails the parse", "<Book/>", 1,
       XPLR_SAX_ROOTFAILED, {XPL_LOG_MISSINGATTR}, 0},
      {"missing required child at the root is fine when none is required",
       "<Book Title='T'/>", 0, 0, {}, 0},
      {"not well formed", "<Book Title='T'><Chapter N='1'></Book>", 1, 0, {}, 0},
  };
  // One tree serves all the rows, which works only because counts such as "Cover seen once" belong
  // to a parse and not to the schema.
  BookTree tree;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new Book for each row keeps chapters linked by one row out of the next row's count.
    Book book;
    Outcome out = Parse(tree.root, &book, row.xml);
    EXPECT_EQ(out.result != 0, row.fails);
    EXPECT_EQ(out.failure, row.failure);
    EXPECT_EQ(out.codes, row.codes);
    EXPECT_EQ(ChapterCount(book), row.chapters);
  }
}

TEST(CXPLParserSAXHandler, LogCarriesTheElementPath) {
  BookTree tree;
  Book book;
  Outcome out = Parse(tree.root, &book,
                      "<Book Title='T'><Chapter N='1'><Para>a</Para><Index/></Chapter></Book>");
  ASSERT_EQ(out.codes, (std::vector<long>{XPL_LOG_UNEXPECTEDELEM}));
  // The path names the open parent and not the refused Index element. The closing quote in the
  // searched text proves that the path ends at Chapter.
  EXPECT_NE(out.messages[0].find(L"XPath: \"/Book/Chapter\""), std::wstring::npos)
      << std::string(out.messages[0].begin(), out.messages[0].end());
}

// expat allows no '%' in a name, but the binary reader's names are not checked that way.
TEST(CXPLParserSAXHandler, DocumentTextNeverActsAsAFormat) {
  BookTree tree;
  Book book;
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  CXPLParserSAXHandler handler(tree.root, &book, &logger);
  ASSERT_EQ(handler.StartElement(L"Book"), 0);
  // Events are sent to the handler directly, since expat would reject this name first. If the name
  // were used as a format, its % sequences would be interpreted and the literal text looked for
  // below would be gone.
  EXPECT_EQ(handler.StartElement(L"a%n%s%d"), XPLR_SAX_REFUSED);
  ASSERT_EQ(logger.GetLogCount(), 1u);
  __XEK_VERIFYRESULT r;
  logger.GetLog(0, r);
  EXPECT_EQ(r.code, XPL_LOG_UNEXPECTEDELEM);
  EXPECT_NE(std::wstring(r.message).find(L"a%n%s%d"), std::wstring::npos);
  CXPLParserLogger::FreeResult(r);
}

TEST(CXPLParserSAXHandler, WithoutLoggerCodesStillComeBack) {
  BookTree tree;
  Book book;
  // A null logger is allowed and changes only the reporting: refusals, writer codes and the abort
  // come out as they would with one.
  CXPLParserSAXHandler handler(tree.root, &book, nullptr);
  ASSERT_EQ(handler.StartDocument(), 0);
  ASSERT_EQ(handler.StartElement(L"Book"), 0);
  EXPECT_EQ(handler.StartElement(L"Shelf"), XPLR_SAX_REFUSED);
  // A text member refuses an integer: the writer's own code comes back unchanged.
  EXPECT_EQ(handler.AttributeNode(L"Title", __DK_VARIANT::Int(3)), 5);
  // The refused integer left Title unset, so the attribute counts as missing when Book closes. For
  // an inner element that would mean dropping it; at the root there is no parent to go on with, so
  // the handler throws and keeps the code for Failure.
  EXPECT_THROW(handler.EndElement(L"Book"), CXPLParseAbort);  // the root lacks its title
  EXPECT_EQ(handler.Failure(), XPLR_SAX_ROOTFAILED);
}

// A recursive schema: Nest holds any number of Nest.
struct Node {
  std::vector<Node*>* kids = nullptr;
  ~Node() {
    if (kids)
      for (Node* k : *kids) delete k;
    delete kids;
  }
  // Counts the node itself, so a node without children has depth 1. The object given for the root
  // element is the first level, which makes the result comparable with the number of nested tags.
  unsigned Depth() const {
    unsigned d = 0;
    if (kids)
      for (Node* k : *kids) d = std::max(d, k->Depth());
    return d + 1;
  }
};

// Two parsers share the name Nest. The outer one occurs once and fills the object supplied by the
// caller; the inner one makes a Node for each element and links it to its parent.
struct NestTree {
  CXPLXMLElementParser* root;
  NestTree() {
    root = new CXPLXMLElementParser(L"Nest", XPL_OCCUR_ONCE);
    root->AddRef();
    auto* nest = new CXPLXMLElementParser(L"Nest", XPL_OCCUR_ANY);
    nest->SetFactory(new CXPLNewObjectFactory<Node>());
    nest->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Node, Node*>(&Node::kids));
    // The parser is its own child, so the schema is a cycle and gives no limit on depth. Code that
    // walks the tree by following children would not end here, and the limit has to come from the
    // handler.
    nest->AddChildElem(nest);
    root->AddChildElem(nest);
  }
  ~NestTree() { CXPLXMLNodeParser::ReleaseRef(root); }
};

// The level count includes the root: 3 gives three start tags followed by three end tags.
std::string Nested(unsigned levels) {
  std::string xml;
  for (unsigned i = 0; i < levels; ++i) xml += "<Nest>";
  for (unsigned i = 0; i < levels; ++i) xml += "</Nest>";
  return xml;
}

TEST(CXPLParserSAXHandler, Depth) {
  struct Row {
    const char* name;
    unsigned levels;
    unsigned kept;
    size_t logged;
  };
  // At 300 levels the first element past the bound is refused and logged, and everything inside it
  // is skipped without further entries, hence one entry and not one per extra level. The parse
  // itself still succeeds.
  const Row rows[] = {
      {"past the first stack", 33, 33, 0},
      {"at the bound", CXPLParserSAXHandler::kMaxDepth, CXPLParserSAXHandler::kMaxDepth, 0},
      {"beyond the bound the rest is skipped", 300, CXPLParserSAXHandler::kMaxDepth, 1},
  };
  NestTree tree;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Node top;
    Outcome out = Parse(tree.root, &top, Nested(row.levels));
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(top.Depth(), row.kept);
    EXPECT_EQ(out.codes.size(), row.logged);
  }
}

TEST(CXPLParserSAXHandler, StackGrowsPast32) {
  NestTree tree;
  Node top;
  CXPLParserSAXHandler handler(tree.root, &top, nullptr);
  handler.StartDocument();
  for (int i = 0; i < 33; ++i) ASSERT_EQ(handler.StartElement(L"Nest"), 0);
  // The 33rd open element makes the stack grow to 64 records. The capacity is read while the
  // elements are still open, and the depth checked after closing them shows that the records kept
  // their links through the move.
  EXPECT_EQ(handler.Capacity(), 64u);
  for (int i = 0; i < 33; ++i) ASSERT_EQ(handler.EndElement(L"Nest"), 0);
  EXPECT_EQ(top.Depth(), 33u);
}

TEST(CXPLParserSAXHandler, FinalizeClosesOpenElementsThenIgnoresEvents) {
  NestTree tree;
  Node top;
  CXPLParserSAXHandler handler(tree.root, &top, nullptr);
  handler.StartDocument();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(handler.StartElement(L"Nest"), 0);
  EXPECT_EQ(handler.Finalize(), 0);
  EXPECT_EQ(handler.Depth(), 0u);
  EXPECT_EQ(top.Depth(), 3u);  // each was linked to its parent as if its end tag had come
  // After finalizing, events are accepted with 0 and have no effect. A reader that is still
  // running can therefore play out the rest of its document without seeing an error, and a second
  // Finalize links nothing again.
  EXPECT_EQ(handler.StartElement(L"Nest"), 0);
  EXPECT_EQ(handler.EndElement(L"Nest"), 0);
  EXPECT_EQ(handler.Depth(), 0u);
  EXPECT_EQ(handler.Finalize(), 0);
  EXPECT_EQ(top.Depth(), 3u);
}

// The structure thread stops a parse from inside a binding: here the post-parse hook of a
// "Stop" element, which is itself closed again by the stop.
CXPLParserSAXHandler* g_stopping = nullptr;
struct Stop {
  // Finalize closes the very element whose hook is running, so the handler must cope with being
  // entered again and must neither rerun this hook nor link the object a second time.
  long Post() { return g_stopping ? g_stopping->Finalize() : 0; }
};
struct Flow {
  std::vector<Stop*>* stops = nullptr;
  std::vector<Node*>* nests = nullptr;
  ~Flow() {
    if (stops)
      for (Stop* s : *stops) delete s;
    if (nests)
      for (Node* n : *nests) delete n;
    delete stops;
    delete nests;
  }
};

TEST(CXPLParserSAXHandler, FinalizeFromInsideABinding) {
  CXPLXMLElementParser* root = new CXPLXMLElementParser(L"Flow", XPL_OCCUR_ONCE);
  root->AddRef();
  auto* stop = new CXPLXMLElementParser(L"Stop", XPL_OCCUR_ANY);
  stop->SetFactory(new CXPLNewObjectFactory<Stop>());
  stop->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Flow, Stop*>(&Flow::stops));
  stop->SetPostParseFunc(new CXPLMemberFuncPtr<Stop, void>(&Stop::Post));
  auto* nest = new CXPLXMLElementParser(L"Nest", XPL_OCCUR_ANY);
  nest->SetFactory(new CXPLNewObjectFactory<Node>());
  nest->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Flow, Node*>(&Flow::nests));
  root->AddChildElem(stop);
  root->AddChildElem(nest);
  Flow flow;
  {
    CXPLParserSAXHandler handler(root, &flow, nullptr);
    g_stopping = &handler;
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    // The first Nest is linked normally, then the first Stop finalizes the parse from its hook.
    // The second Nest and the second Stop arrive after that and are ignored, so one of each
    // remains. The reader still returns 0, as an early stop is not a failure.
    const std::string xml = "<Flow><Nest/><Stop/><Nest/><Stop/></Flow>";
    EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                           static_cast<unsigned>(xml.size())),
              0);
    // Cleared before the handler goes out of scope, so the global never points at a destroyed
    // object.
    g_stopping = nullptr;
    EXPECT_TRUE(handler.IsFinalized());
    EXPECT_EQ(handler.Depth(), 0u);
  }
  ASSERT_NE(flow.stops, nullptr);
  EXPECT_EQ(flow.stops->size(), 1u);  // linked once, though closed from inside its own hook
  ASSERT_NE(flow.nests, nullptr);
  EXPECT_EQ(flow.nests->size(), 1u);  // nothing after the stop was read
  // The tree is released after the inner block has ended the handler, which holds a pointer to the
  // root while it lives.
  CXPLXMLNodeParser::ReleaseRef(root);
}

// A pre-parse hook that refuses: the record must be gone before the next event.
struct Gate {
  // Any nonzero result refuses the element. The 7 itself isn't passed on: the handler answers with
  // its own XPLR_SAX_PREPARSE.
  long Open() { return 7; }
};
struct Hall {
  std::vector<Gate*>* gates = nullptr;
  ~Hall() {
    if (gates)
      for (Gate* g : *gates) delete g;
    delete gates;
  }
};

TEST(CXPLParserSAXHandler, RefusedPreParseIsPoppedAtOnce) {
  CXPLXMLElementParser* root = new CXPLXMLElementParser(L"Hall", XPL_OCCUR_ONCE);
  root->AddRef();
  auto* gate = new CXPLXMLElementParser(L"Gate", XPL_OCCUR_ANY);
  gate->SetFactory(new CXPLNewObjectFactory<Gate>());
  gate->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Hall, Gate*>(&Hall::gates));
  gate->SetPreParseFunc(new CXPLMemberFuncPtr<Gate, void>(&Gate::Open));
  root->AddChildElem(gate);
  {
    Hall hall;
    // Both gates are refused, with one entry each. Inner adds none because it is skipped along
    // with its parent, and the vector stays null because no gate ever reached the member writer.
    // Refusing a child doesn't end the parse, so result and failure are 0.
    Outcome out = Parse(root, &hall, "<Hall><Gate><Inner/></Gate><Gate/></Hall>");
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.failure, 0);
    EXPECT_EQ(out.codes, (std::vector<long>{XPL_LOG_BADELEM, XPL_LOG_BADELEM}));
    EXPECT_EQ(hall.gates, nullptr);
  }
  {
    Hall hall;
    CXPLParserSAXHandler handler(root, &hall, nullptr);
    handler.StartDocument();
    ASSERT_EQ(handler.StartElement(L"Hall"), 0);
    EXPECT_EQ(handler.StartElement(L"Gate"), XPLR_SAX_PREPARSE);
    // Only Hall is still open, though no end event came for Gate. A caller gets a refusal code and
    // must not send the matching end, so a record left behind here would be closed in place of
    // Hall by the next call.
    EXPECT_EQ(handler.Depth(), 1u);
    EXPECT_EQ(handler.EndElement(L"Hall"), 0);
  }
  CXPLXMLNodeParser::ReleaseRef(root);
}

TEST(CXPLParserSAXHandler, EventsWithNoElementOpenFailWithoutEscaping) {
  BookTree tree;
  Book book;
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  CXPLParserSAXHandler handler(tree.root, &book, &logger);
  // With no open element there is no object to write to, so the handler records the code, logs one
  // entry and throws. Code and text can still be read from the handler after the exception.
  EXPECT_THROW(handler.AttributeNode(L"Title", __DK_VARIANT::Text(L"T")), CXPLParseAbort);
  EXPECT_EQ(handler.Failure(), XPLR_SAX_NOELEMENT);
  EXPECT_STREQ(handler.FailureText(), "Invalid XML format. Parsing can't be continued.");
  EXPECT_EQ(logger.GetLogCount(), 1u);
}

}  // namespace

namespace {
// Node(){ Node 0..n, Leaf 0..1 }: any depth, one leaf per node.
struct LeafNest {
  // Each node owns its children, so deleting the top one frees the whole chain by recursion.
  std::vector<LeafNest*>* kids = nullptr;
  ~LeafNest() {
    if (kids)
      for (LeafNest* k : *kids) delete k;
    delete kids;
  }
};
struct LeafTree {
  CXPLXMLElementParser* root;
  LeafTree() {
    root = new CXPLXMLElementParser(L"Node", XPL_OCCUR_ONCE);
    root->AddRef();
    auto* nested = new CXPLXMLElementParser(L"Node", XPL_OCCUR_ANY);
    nested->SetFactory(new CXPLNewObjectFactory<LeafNest>());
    nested->SetMemberWriter(new CXPLMemPtrVectorDataWriter<LeafNest, LeafNest*>(&LeafNest::kids));
    // As with Nest, the inner parser is its own child and allows unlimited depth. Leaf is added to
    // this inner parser and not to the root, so a leaf directly under the outermost Node would be
    // unexpected instead of repeated.
    nested->AddChildElem(nested);
    nested->AddChildElem(new CXPLXMLElementParser(L"Leaf", XPL_OCCUR_OPTIONAL));
    root->AddChildElem(nested);
  }
  ~LeafTree() { CXPLXMLNodeParser::ReleaseRef(root); }
};
}  // namespace

// A part of elements 250 deep with 20,000 leaves where one is allowed logs an error per leaf:
// what the log keeps and the time its paths take stay bounded, whatever the depth.
TEST(CXPLParserSAXHandler, DeepRepeatedErrorsKeepTheLogBounded) {
  std::string xml;
  // The 250 levels and the leaf below them have to fit within kMaxDepth. Otherwise the leaves
  // would be refused for their depth and the code checked at the end would differ.
  for (int i = 0; i < 250; ++i) xml += "<Node>";
  for (int i = 0; i < 20000; ++i) xml += "<Leaf/>";
  for (int i = 0; i < 250; ++i) xml += "</Node>";
  LeafTree tree;
  LeafNest top;
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  {
    CXPLParserSAXHandler handler(tree.root, &top, &logger);
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    ASSERT_EQ(0, reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                              static_cast<unsigned>(xml.size())));
  }
  ASSERT_EQ(CXPLParserLogger::kMaxEntries, logger.GetLogCount());
  __XEK_VERIFYRESULT r;
  // The last entry kept is an ordinary one, with the same code and a full message, not a special
  // mark saying that more were cut off.
  logger.GetLog(CXPLParserLogger::kMaxEntries - 1, r);
  ASSERT_NE(nullptr, r.message);
  const std::wstring message(r.message);
  CXPLParserLogger::FreeResult(r);
  EXPECT_EQ(XPL_LOG_DUPLICATEDELEM, r.code);
  // A long path is shortened in the middle: the outermost name stays, dots stand for the gap, and
  // the innermost names follow, where the error is.
  EXPECT_NE(std::wstring::npos, message.find(L"XPath: \"/Node/.../Node/Node"));
  // The path is limited to kMaxPathChars, and the extra 64 characters leave room for the wording
  // around it.
  EXPECT_LT(message.size(), CXPLParserLogger::kMaxPathChars + 64);
}
