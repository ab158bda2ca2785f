// The ".bsg" writer used by tests and tools, and its small text form. The first 22 bytes are
// a marker of ours; the digest is the MD5 of everything after it.
#include "engine/storage/DKZPRUtil.h"
#include "engine/xml/sxc/CSchemaGraph.h"
#include "engine/xml/sxc/SXCLibStream.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Appends v lowest byte first, whatever the host's byte order; the cast to unsigned gives a
// negative number its two's complement, so -1 becomes FF FF FF FF.
void PutI32(std::string& out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Writes the count of UTF-16 units, then each unit low byte first, with no terminator. The count
// is of units, not characters: U+1F600 becomes D83D DE00 and counts as 2.
void PutName(std::string& out, const std::wstring& name) {
  std::vector<uint16_t> units;
  for (wchar_t c : name) {
    uint32_t u = static_cast<uint32_t>(c);
    if (u >= 0x10000) {
      u -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 + (u >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 + (u & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(u));
    }
  }
  PutI32(out, static_cast<int32_t>(units.size()));
  for (uint16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
}

}  // namespace

// The number returned is the node's index in m_nodes, which is also its position in the written
// file; attribute, child and root lists refer to nodes by it, so nodes must keep their order.
int CBinarySchemaWriter::AddAttribute(const std::wstring& name, int dataType, bool required) {
  Node n;
  n.kind = SXC_ATTRIBUTE;
  n.name = name;
  n.dataType = dataType;
  n.required = required;
  m_nodes.push_back(n);
  return static_cast<int>(m_nodes.size() - 1);
}

int CBinarySchemaWriter::AddElement(const std::wstring& name, int dataType, int minOccurs,
                                    int maxOccurs, bool mixed) {
  Node n;
  n.kind = SXC_ELEMENT;
  n.name = name;
  n.dataType = dataType;
  n.minOccurs = minOccurs;
  n.maxOccurs = maxOccurs;
  n.mixed = mixed;
  m_nodes.push_back(n);
  return static_cast<int>(m_nodes.size() - 1);
}

// A group has no name or data type; Write stores those two for attributes and elements alone.
int CBinarySchemaWriter::AddGroup(int kind, int minOccurs, int maxOccurs) {
  Node n;
  n.kind = kind;
  n.minOccurs = minOccurs;
  n.maxOccurs = maxOccurs;
  m_nodes.push_back(n);
  return static_cast<int>(m_nodes.size() - 1);
}

// An element number outside m_nodes makes at() throw std::out_of_range; a negative one does too,
// as the cast turns it into a huge index.
void CBinarySchemaWriter::AddAttributeTo(int element, int attribute) {
  m_nodes.at(static_cast<size_t>(element)).attributes.push_back(attribute);
}

void CBinarySchemaWriter::AddChildTo(int parent, int child) {
  m_nodes.at(static_cast<size_t>(parent)).children.push_back(child);
}

void CBinarySchemaWriter::AddDocumentElement(int element) { m_roots.push_back(element); }

// Builds the body first because the digest in front of it is taken over the finished body: a node
// count, the node records in index order, then the document elements. Each list starts with its
// count, written even when zero.
std::string CBinarySchemaWriter::Write() const {
  std::string body;
  PutI32(body, static_cast<int32_t>(m_nodes.size()));
  for (const Node& n : m_nodes) {
    body += static_cast<char>(n.kind);
    if (n.kind == SXC_ATTRIBUTE || n.kind == SXC_ELEMENT) {
      PutName(body, n.name);
      body += static_cast<char>(n.dataType);
    }
    if (n.kind == SXC_ATTRIBUTE) {
      body += static_cast<char>(n.required ? 1 : 0);
      continue;
    }
    PutI32(body, n.minOccurs);
    PutI32(body, n.maxOccurs);
    if (n.kind == SXC_ELEMENT) {
      body += static_cast<char>(n.mixed ? 1 : 0);
      PutI32(body, static_cast<int32_t>(n.attributes.size()));
      for (int a : n.attributes) PutI32(body, a);
    }
    PutI32(body, static_cast<int32_t>(n.children.size()));
    for (int c : n.children) PutI32(body, c);
  }
  PutI32(body, static_cast<int32_t>(m_roots.size()));
  for (int r : m_roots) PutI32(body, r);
  std::string out("QXBSG1");
  // Pads the marker with zero bytes so that the digest starts at kDigestOffset.
  out.resize(CSchemaGraph::kDigestOffset, '\0');
  unsigned char digest[16];
  DKMD5(reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest);
  out.append(reinterpret_cast<const char*>(digest), 16);
  return out + body;
}

bool CBinarySchemaWriter::WriteFile(const wchar_t* path) const {
  FILE* f = XCOpenFile(path, XC_WB);
  if (!f) return false;
  std::string bytes = Write();
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // too, since buffered bytes may only be written then.
  return std::fclose(f) == 0 && ok;
}

// std::stoi in ParseText throws on a word that is no number or does not fit an int; that ends here
// as "bad number", without a line number. After a failure, out keeps the nodes added before it.
bool CBinarySchemaWriter::FromText(const std::string& text, CBinarySchemaWriter& out,
                                   std::string& error) {
  try {
    return ParseText(text, out, error);
  } catch (const std::exception&) {
    error = "bad number";
    return false;
  }
}

bool CBinarySchemaWriter::ParseText(const std::string& text, CBinarySchemaWriter& out,
                                    std::string& error) {
  // Labels live only during the parse and map to node numbers. A label must be defined before a
  // line uses it, but lists are attached by later lines, so a node can end up inside its own
  // subtree.
  std::map<std::string, int> labels;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  // Takes a type name or a decimal number from 0 to 255, the range of the single byte Write
  // stores.
  auto type = [](const std::string& t, int& v) {
    if (t == "bool") v = SXC_BOOL;
    else if (t == "int") v = SXC_INT;
    else if (t == "double") v = SXC_DOUBLE;
    else if (t == "text") v = SXC_TEXT;
    else {
      char* end = nullptr;
      long n = std::strtol(t.c_str(), &end, 10);
      if (t.empty() || *end || n < 0 || n > 255) return false;
      v = static_cast<int>(n);
    }
    return true;
  };
  auto wide = [](const std::string& s) { return std::wstring(s.begin(), s.end()); };
  while (std::getline(lines, line)) {
    ++lineNo;
    // A '#' ends the line wherever it stands, even inside a word. Blank lines are skipped only
    // after being counted, so error numbers match the text.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const std::string& verb = w[0];
    if (verb == "attr") {
      int t;
      if (w.size() != 5 || !type(w[3], t) || (w[4] != "required" && w[4] != "optional"))
        return fail("attr LABEL NAME TYPE required|optional");
      // Checked before the node is added, so a repeated label leaves no stray node behind.
      if (labels.count(w[1])) return fail("label used twice");
      labels[w[1]] = out.AddAttribute(wide(w[2]), t, w[4] == "required");
    } else if (verb == "elem") {
      int t;
      if ((w.size() != 6 && w.size() != 7) || !type(w[3], t) || (w.size() == 7 && w[6] != "mixed"))
        return fail("elem LABEL NAME TYPE MIN MAX [mixed]");
      if (labels.count(w[1])) return fail("label used twice");
      labels[w[1]] = out.AddElement(wide(w[2]), t, std::stoi(w[4]), std::stoi(w[5]), w.size() == 7);
    } else if (verb == "seq" || verb == "choice" || verb == "all") {
      if (w.size() != 4) return fail(verb + " LABEL MIN MAX");
      if (labels.count(w[1])) return fail("label used twice");
      int kind = verb == "seq" ? SXC_SEQUENCE : verb == "choice" ? SXC_CHOICE : SXC_ALL;
      labels[w[1]] = out.AddGroup(kind, std::stoi(w[2]), std::stoi(w[3]));
    } else if (verb == "attrs" || verb == "children" || verb == "root") {
      // Index of the first listed label: in "attrs E A B", E is the parent and the list starts at
      // word 2, while "root E" has no parent and starts at 1.
      size_t first = verb == "root" ? 1 : 2;
      if (w.size() < first) return fail(verb + " needs labels");
      int parent = -1;
      if (verb != "root") {
        if (!labels.count(w[1])) return fail("unknown label " + w[1]);
        parent = labels[w[1]];
      }
      for (size_t i = first; i < w.size(); ++i) {
        if (!labels.count(w[i])) return fail("unknown label " + w[i]);
        if (verb == "attrs") out.AddAttributeTo(parent, labels[w[i]]);
        else if (verb == "children") out.AddChildTo(parent, labels[w[i]]);
        else out.AddDocumentElement(labels[w[i]]);
      }
    } else {
      return fail("unknown statement " + verb);
    }
  }
  return true;
}
