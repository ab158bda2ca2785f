// ktvfschema: the binary schema (".bsg") of the part schemas of one format version and subset,
// for reading parts stored as binary XML. Every element of the parser trees becomes a schema
// element whose children may come in any order and number, every attribute an optional text
// attribute, so the schema accepts whatever the parsers accept.
//
//   ktvfschema VERSION SUBSET OUT.bsg     VERSION 1.0, 1.1 or 1.2; SUBSET A, P, I, M or Full
//
// Exit status: 0 written, 1 refused, 2 usage.
#include "engine/base/CUnicodeString.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/sxc/CSchemaGraph.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

class SchemaBuilder {
 public:
  explicit SchemaBuilder(CBinarySchemaWriter& writer) : m_writer(writer) {}

  /// The schema element of a parser element, made once however often the trees share it.
  int Element(const CXPLXMLElementParser* parser) {
    auto known = m_elements.find(parser);
    if (known != m_elements.end()) return known->second;
    const bool hasChildren = !parser->Children().empty();
    const int element = m_writer.AddElement(parser->Name(), SXC_TEXT, 0, -1,
                                            hasChildren && parser->HasTextNode());
    m_elements[parser] = element;
    for (const CXPLXMLAttributeParser* attribute : parser->Attributes()) {
      if (attribute->IsNull() || !attribute->Name()) continue;
      m_writer.AddAttributeTo(element, m_writer.AddAttribute(attribute->Name(), SXC_TEXT, false));
    }
    if (hasChildren) {
      const int any = m_writer.AddGroup(SXC_CHOICE, 0, -1);
      m_writer.AddChildTo(element, any);
      for (const CXPLXMLElementParser* child : parser->Children()) {
        if (child->IsNull() || !child->Name() || !*child->Name()) continue;
        m_writer.AddChildTo(any, Element(child));
      }
    }
    return element;
  }

 private:
  CBinarySchemaWriter& m_writer;
  std::map<const CXPLXMLElementParser*, int> m_elements;
};

int Usage() {
  std::fprintf(stderr, "usage: ktvfschema VERSION SUBSET OUT.bsg\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Usage();
  KTVF_VERSION version = 0;
  if (std::strcmp(argv[1], "1.0") == 0) version = KTVF_VERSION_10;
  else if (std::strcmp(argv[1], "1.1") == 0) version = KTVF_VERSION_11;
  else if (std::strcmp(argv[1], "1.2") == 0) version = KTVF_VERSION_12;
  const std::map<std::string, KTVF_SUBSET> subsets = {
      {"A", KTVF_SUBSET_A}, {"P", KTVF_SUBSET_P}, {"I", KTVF_SUBSET_I},
      {"M", KTVF_SUBSET_M}, {"Full", KTVF_SUBSET_FULL}};
  auto subset = subsets.find(argv[2]);
  if (!version || subset == subsets.end()) return Usage();

  XPLRegisterSchemaTrees();
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(version, subset->second);
  if (!trees) {
    std::fprintf(stderr, "ktvfschema: no parser trees\n");
    return 1;
  }
  CBinarySchemaWriter writer;
  SchemaBuilder builder(writer);
  for (int type = 0; type < XPL_TREE_COUNT; ++type) {
    CXPLXMLElementParser* root = trees->GetParserTree(static_cast<XPL_PARSER_TREE_TYPE>(type));
    if (!root || root->IsNull() || !root->Name() || !*root->Name()) continue;
    writer.AddDocumentElement(builder.Element(root));
  }
  CUnicodeString out(argv[3], DK_MULTIBYTE_UTF8);
  if (!writer.WriteFile(out.GetBuffer())) {
    std::fprintf(stderr, "ktvfschema: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
