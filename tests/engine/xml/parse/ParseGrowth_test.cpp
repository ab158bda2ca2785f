// Growth of a part's parse with the log on, as a verification reads a document: each part of
// tests/engine/xml/parse/hostile_xml.py at about 50 KB and 500 KB through the SAX handler,
// every logged entry then read out; and the well-formed part read through the parse context
// from a package. What the larger costs, in allocations, bytes and peak held, may be at most
// 15 times what the smaller does, and what it holds at once at most HeldBound of its size.
#include "engine/storage/CEosZPRContainer.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"
#include "engine/xml/parser/CXPLParserBindings.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "tests/engine/storage/growth_meter.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using growth_test::Cost;
using qx::test::ShellQuote;

namespace {

// Measures parse cost at two part sizes ten times apart, and fails when the cost grows much faster
// than the size or too much is held at once. Tree describes a Node element that may nest in
// itself, Part has a script write a document of a given kind and size, and ParseLogged parses it
// and reads the log out. The second test takes the same kind of document from a package through a
// parse context, whose log lasts over both sizes.
constexpr long kSmall = 50000, kLarge = 500000;
// Ten times the input costs about 10 times as much when linear and about 100 times when quadratic;
// 15 leaves room for buffers that grow in steps.
constexpr double kMaxGrowth = 15;

// The parse target. It owns whatever its pointers hold, and each stays null until the document
// supplies that member.
struct Node {
  long id = 0;
  CUnicodeString* name = nullptr;
  std::vector<CUnicodeString>* texts = nullptr;
  std::vector<Node*>* kids = nullptr;
  // Runs as the post-parse function; a negative ID gives 1, and a Node without one keeps id 0 and
  // passes.
  long Check() { return id < 0 ? 1 : 0; }
  ~Node() {
    // Deletes recursively, one destructor frame for each level of nesting, so a deep document also
    // needs stack here.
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
  // id is a plain long inside Node, so the factory is bound to the member itself; Name and Text go
  // to pointer members instead.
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

// Two parsers share the name Node: the root has no factory, as the caller supplies its object,
// while the nested one makes a new Node and appends it to the parent's kids.
struct Tree {
  CXPLXMLElementParser* root;
  Tree() {
    root = Build(new CXPLXMLElementParser(L"Node", XPL_OCCUR_ONCE));
    root->AddRef();
    auto* nested = Build(new CXPLXMLElementParser(L"Node", XPL_OCCUR_ANY));
    nested->SetFactory(new CXPLNewObjectFactory<Node>());
    nested->SetMemberWriter(new CXPLMemPtrVectorDataWriter<Node, Node*>(&Node::kids));
    // Being its own child lets this one parser accept Node at any depth.
    nested->AddChildElem(nested);
    root->AddChildElem(nested);
  }
  ~Tree() { CXPLXMLNodeParser::ReleaseRef(root); }
};

// Returns an empty string when the script fails. Kind and size are in the file name, so parts in
// one folder don't overwrite each other; -B keeps Python from writing bytecode into the source
// tree.
std::string Part(const char* kind, long bytes, const std::string& folder) {
  const std::string file = folder + "/" + kind + std::to_string(bytes) + ".xml";
  const std::string script = qx::test::SourceDir() + "/tests/engine/xml/parse/hostile_xml.py";
  if (qx::test::RunCommand("python3 -B " + ShellQuote(script) + " " + kind + " " +
                               std::to_string(bytes) + " " + ShellQuote(file),
                           nullptr) != 0)
    return std::string();
  return qx::test::ReadFile(file);
}

// Message texts are put together when an entry is read, so reading every entry brings that work
// into ParseLogged's cost.
void ReadLog(CXPLParserLogger& logger) {
  for (unsigned i = 0; i < logger.GetLogCount(); ++i) {
    __XEK_VERIFYRESULT r;
    logger.GetLog(i, r);
    CXPLParserLogger::FreeResult(r);
  }
}

void ParseLogged(const Tree& tree, const std::string& xml) {
  CXPLParserLogger logger;
  logger.SetEnabled(true);
  // Declared outside the block so that it outlives the handler that fills it; handler and reader
  // are gone before the log is read.
  Node top;
  {
    CXPLParserSAXHandler handler(tree.root, &top, &logger);
    CExpatSAXReader reader;
    reader.SetContentHandler(&handler);
    reader.SetErrorHandler(&handler);
    reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()), static_cast<unsigned>(xml.size()));
  }
  ReadLog(logger);
}

}  // namespace

TEST(ParseGrowth, CostFollowsThePart) {
  Tree tree;
  qx::test::TempDir dir;
  for (const char* kind : {"deep-leaves", "deep-errors", "plain"}) {
    SCOPED_TRACE(kind);
    const std::string small = Part(kind, kSmall, dir.path());
    const std::string large = Part(kind, kLarge, dir.path());
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(large.empty());
    // Both documents are made before measuring, so neither the script nor the file reading counts.
    const Cost a = growth_test::Measure([&] { ParseLogged(tree, small); });
    const Cost b = growth_test::Measure([&] { ParseLogged(tree, large); });
    const double growth = growth_test::WorstRatio(a, b);
    std::printf("%-12s x%.1f  %s | %s\n", kind, growth, growth_test::Describe(a).c_str(),
                growth_test::Describe(b).c_str());
    EXPECT_LE(growth, kMaxGrowth) << growth_test::Describe(a) << "\n" << growth_test::Describe(b);
    // Growth alone would pass a parse that is linear but holds far too much, so the larger peak
    // also has a limit of its own.
    EXPECT_LE(b.peak, growth_test::HeldBound(large.size())) << growth_test::Describe(b);
  }
}

// The part stored zlib-coded in a package and read through the context, twice over.
TEST(ParseGrowth, PartsReadThroughTheContext) {
  Tree tree;
  qx::test::TempDir dir;
  const std::wstring temp = CUnicodeString(dir.path().c_str(), DK_MULTIBYTE_UTF8).GetBuffer();
  CEosZPRContainer container(temp.c_str(), temp.c_str(), 3, false, false);
  ASSERT_EQ(0, container.Create(nullptr, 16, 0x102, 4, 0));
  __DKDECORATIONINFO steps[2];
  steps[0].code = DK_DECORATION_ZLIB;
  for (long size : {kSmall, kLarge}) {
    const std::string xml = Part("deep-errors", size, dir.path());
    const std::wstring loc = L"/part" + std::to_wstring(size) + L".xml";
    ASSERT_EQ(0, container.InsertFile(loc.c_str(), reinterpret_cast<const unsigned char*>(xml.data()),
                                      static_cast<long long>(xml.size()), steps, 2, false));
  }
  ASSERT_EQ(0, container.Save(true, false));
  // One context serves both sizes, so the small part's entries are still in the log while the
  // large part is measured.
  CXPLParserContext context(L"/res");
  context.SetSourceContainer(&container);
  context.Logger().SetEnabled(true);
  Cost cost[2];
  int i = 0;
  for (long size : {kSmall, kLarge}) {
    const std::wstring loc = L"/part" + std::to_wstring(size) + L".xml";
    cost[i++] = growth_test::Measure([&] {
      for (int pass = 0; pass < 2; ++pass) {
        CXPLParserLogger& logger = context.Logger();
        // A fresh root for each pass, freed within the measured code.
        Node top;
        {
          CXPLParserSAXHandler handler(tree.root, &top, &logger);
          context.ParseXMLFile(loc.c_str(), &handler, &handler);
        }
      }
    });
  }
  // Outside the measurement, unlike in ParseLogged, so message building is not in these costs.
  ReadLog(context.Logger());
  const double growth = growth_test::WorstRatio(cost[0], cost[1]);
  std::printf("context      x%.1f  %s | %s\n", growth, growth_test::Describe(cost[0]).c_str(),
              growth_test::Describe(cost[1]).c_str());
  EXPECT_LE(growth, kMaxGrowth);
  EXPECT_LE(cost[1].peak, growth_test::HeldBound(kLarge)) << growth_test::Describe(cost[1]);
}
