// Whatever the compressor accepts comes back the same: corpus documents with elements
// dropped, doubled, swapped or moved into another parent are either refused or expand to
// a document with the very same SAX events.
#include "engine/base/DKCodeConvert.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "engine/xml/sxc/CSXCLib.h"
#include "sxc_corpus.h"
#include "sxc_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

using namespace sxctest;

namespace {

// The generator's documents as a tree: no comments, CDATA or processing instructions past
// the declaration, so a few lines read them.
struct Node {
  std::string name, attrs;  // attrs as written, with their leading space
  std::vector<std::unique_ptr<Node>> kids;
  std::vector<std::string> texts;  // texts[i] comes before kids[i]; one more at the end
};

// Needs `at` on the '<' of a start tag and leaves it just past the matching end tag, which lets
// the recursive call hand the position back. It knows no empty-element form, and a '>' inside an
// attribute value would end the tag early.
std::unique_ptr<Node> Read(const std::string& s, size_t& at) {
  std::unique_ptr<Node> n(new Node);
  size_t end = s.find('>', at);
  std::string tag = s.substr(at + 1, end - at - 1);
  size_t space = tag.find(' ');
  n->name = tag.substr(0, space);
  if (space != std::string::npos) n->attrs = tag.substr(space);
  at = end + 1;
  std::string text;
  for (;;) {
    size_t lt = s.find('<', at);
    text += s.substr(at, lt - at);
    at = lt;
    if (s[at + 1] == '/') {
      // Pushed even when empty, so texts stays one longer than kids; Write and Mutate index by
      // that rule.
      n->texts.push_back(text);
      at = s.find('>', at) + 1;
      return n;
    }
    n->texts.push_back(text);
    text.clear();
    n->kids.push_back(Read(s, at));
  }
}

void Write(const Node& n, std::string& out) {
  out += "<" + n.name + n.attrs + ">";
  for (size_t i = 0; i < n.kids.size(); ++i) {
    out += n.texts[i];
    Write(*n.kids[i], out);
  }
  out += n.texts.back() + "</" + n.name + ">";
}

// The list starts with the node itself and holds plain pointers, valid only until a node is
// destroyed.
void Collect(Node* n, std::vector<Node*>& all) {
  all.push_back(n);
  for (auto& k : n->kids) Collect(k.get(), all);
}

// Makes at most one edit, leaving the tree as it is when the pick doesn't apply. Only children are
// dropped or moved, so the root stays.
void Mutate(Node& root, std::mt19937& rng) {
  std::vector<Node*> all;
  Collect(&root, all);
  std::vector<Node*> parents;
  for (Node* n : all)
    if (!n->kids.empty()) parents.push_back(n);
  if (parents.empty()) return;
  Node* p = parents[rng() % parents.size()];
  size_t i = rng() % p->kids.size();
  switch (rng() % 5) {
    case 0:  // drop a child
      p->kids.erase(p->kids.begin() + static_cast<long>(i));
      // The texts around the lost child join: dropping child 0 from texts x, y, z leaves xy, z.
      p->texts[i] += p->texts[i + 1];
      p->texts.erase(p->texts.begin() + static_cast<long>(i) + 1);
      break;
    case 1: {  // double a child
      std::string copy;
      // Children are uniquely owned, so the copy is made by writing the subtree out and reading it
      // back.
      Write(*p->kids[i], copy);
      size_t at = 0;
      p->kids.insert(p->kids.begin() + static_cast<long>(i), Read(copy, at));
      // The empty text parts copy and original: x, y becomes x, empty, y.
      p->texts.insert(p->texts.begin() + static_cast<long>(i) + 1, std::string());
      break;
    }
    case 2:  // swap two neighbours
      if (i + 1 < p->kids.size()) std::swap(p->kids[i], p->kids[i + 1]);
      break;
    case 3: {  // move a child under another element
      Node* q = all[rng() % all.size()];
      if (q == p->kids[i].get()) break;
      std::vector<Node*> below;
      Collect(p->kids[i].get(), below);
      // Under its own descendant the subtree would be cut off from the root and own itself.
      if (std::find(below.begin(), below.end(), q) != below.end()) break;
      std::unique_ptr<Node> moved = std::move(p->kids[i]);
      p->kids.erase(p->kids.begin() + static_cast<long>(i));
      p->texts[i] += p->texts[i + 1];
      p->texts.erase(p->texts.begin() + static_cast<long>(i) + 1);
      // The target may be the old parent, in which case the child just moves to the end.
      q->kids.push_back(std::move(moved));
      q->texts.push_back(std::string());
      break;
    }
    default:  // drop the attributes of one element
      all[rng() % all.size()]->attrs.clear();
      break;
  }
}

// Takes each wchar_t as a whole code point; null gives an empty string.
std::string Narrow(const wchar_t* w) {
  std::string out;
  for (; w && *w; ++w) DKAppendUTF8(out, static_cast<uint32_t>(*w));
  return out;
}

// Attributes arrive after their element's start, so they wait in attrs until the next event and
// then go out sorted. Two documents that differ only in attribute order therefore give equal
// lists.
class Events : public CEosXMLSAXContentHandler {
 public:
  long StartElement(const wchar_t* n) override { Flush(); e.push_back("<" + Narrow(n)); return 0; }
  long EndElement(const wchar_t* n) override { Flush(); e.push_back("/" + Narrow(n)); return 0; }
  long AttributeNode(const wchar_t* n, __DK_VARIANT v) override {
    attrs.push_back(Narrow(n) + "=" + Narrow(v.pText));
    return 0;
  }
  long TextNode(__DK_VARIANT v) override {
    Flush();
    std::string t = Narrow(v.pText);
    // An empty run leaves no entry, so it can't make two lists differ.
    if (!t.empty()) e.push_back("t:" + t);
    return 0;
  }
  void Flush() {
    std::sort(attrs.begin(), attrs.end());
    for (auto& a : attrs) e.push_back("@" + a);
    attrs.clear();
  }
  std::vector<std::string> e, attrs;
};

std::vector<std::string> ExpatEvents(const std::string& xml) {
  CExpatSAXReader reader;
  Events ev;
  reader.SetContentHandler(&ev);
  EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                         static_cast<unsigned>(xml.size())), 0);
  ev.Flush();
  return ev.e;
}

}  // namespace

TEST(CCompressCore, AcceptedMutantsComeBackTheSame) {
  qx::test::TempDir dir;
  std::string schema = dir / "s.bsg";
  qx::test::WriteFile(schema, SchemaBytes());
  CSXCLib lib(W(schema).c_str());
  std::mt19937 rng(5150);
  int rounds = qx::test::PropertyRounds(600, 150), accepted = 0;
  const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  for (int r = 0; r < rounds; ++r) {
    std::string doc = MakeDocument(static_cast<uint32_t>(9000 + r), 600);
    // Starts at the declaration's closing '>', so the next '<' found is the root's; this relies on
    // the document opening with a declaration of this length.
    size_t at = doc.find('<', decl.size() - 1);
    std::unique_ptr<Node> root = Read(doc, at);
    int mutations = 1 + static_cast<int>(rng() % 3);
    for (int m = 0; m < mutations; ++m) Mutate(*root, rng);
    std::string xml = decl;
    Write(*root, xml);
    SCOPED_TRACE(xml);
    std::string sxc = Compress(lib, dir, xml);
    // An empty result counts as a refusal, which is allowed for a mutant.
    if (sxc.empty()) continue;
    ++accepted;
    std::string back = Expand(lib, dir, sxc);
    ASSERT_FALSE(back.empty());
    ASSERT_EQ(ExpatEvents(back), ExpatEvents(xml));
  }
  // Without this floor, a compressor that refused everything would pass; 600 rounds need more than
  // 60 accepted.
  EXPECT_GT(accepted, rounds / 10);
}
