/*
 * Turns reply bytes into an owned libxml2 tree and reads text, attributes and numbers out of it.
 * Parse is the only way in: it returns either a document with a root or null. The look-ups take
 * plain node pointers that stay valid only while that document lives, but they return copied
 * strings, which may outlive it. They accept null nodes, so calls can be chained without a check
 * at each step.
 */
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraXml.h"

#include <libxml/parser.h>

#include <climits>
#include <cstring>
#include <mutex>

std::unique_ptr<NuvraXmlDocument> NuvraXmlDocument::Parse(const std::string& bytes) {
  static std::once_flag once;
  // Parses may start on several threads at once; call_once makes the others wait until the library
  // is set up.
  std::call_once(once, [] { xmlInitParser(); });
  // The parser takes its length as an int, so a larger size must be refused before the cast below.
  if (bytes.empty() || bytes.size() > INT_MAX) return nullptr;
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) return nullptr;
  // No NOENT (entities stay references), no DTD loading or validation, no network.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  xmlDoc* doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                  nullptr, options);
  // The finished tree does not belong to the context, so the context can go first, whether or not
  // parsing succeeded.
  xmlFreeParserCtxt(ctxt);
  if (!doc) return nullptr;
  // The tree has no owner yet at this point, so a refused one must be freed by hand.
  if (doc->intSubset || doc->extSubset || !xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return std::unique_ptr<NuvraXmlDocument>(new NuvraXmlDocument(doc));
}

NuvraXmlDocument::NuvraXmlDocument(xmlDoc* doc) : doc_(doc), root_(xmlDocGetRootElement(doc)) {}

NuvraXmlDocument::~NuvraXmlDocument() { xmlFreeDoc(doc_); }

namespace nuvraxml {

const xmlNode* FirstChild(const xmlNode* element, const char* name) {
  if (!element) return nullptr;
  for (const xmlNode* c = element->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE && strcmp(reinterpret_cast<const char*>(c->name), name) == 0)
      return c;
  }
  return nullptr;
}

std::string Text(const xmlNode* node) {
  if (!node) return std::string();
  // libxml2 returns a fresh copy here, which has to be released with xmlFree once the string holds
  // the text.
  xmlChar* content = xmlNodeGetContent(node);
  std::string text = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return text;
}

std::string ChildText(const xmlNode* element, const char* name) {
  return Text(FirstChild(element, name));
}

// The flag tells an attribute written as "" from a missing one, since both return an empty string.
std::string Attribute(const xmlNode* element, const char* name, bool* present) {
  if (present) *present = false;
  if (!element || element->type != XML_ELEMENT_NODE) return std::string();
  xmlChar* value = xmlGetProp(element, reinterpret_cast<const xmlChar*>(name));
  if (!value) return std::string();
  if (present) *present = true;
  std::string text = reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

// Stops at the first non-digit: "-12x" reads the sign, reaches 12, stops at x and gives -12.
int LeadingInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    // Clamping after each digit keeps long input from overflowing. The limit is one above INT_MAX
    // so that "-2147483648" still comes out exactly, while "2147483648" is cut to INT_MAX below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

}  // namespace nuvraxml

std::map<std::string, std::string> elementChildrenDic(const xmlNode* element) {
  std::map<std::string, std::string> dic;
  if (!element) return dic;
  for (const xmlNode* c = element->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // Only direct children become keys; deeper markup is flattened into the value, so
    // <a>x<b>y</b></a> is stored as "xy" under "a".
    dic[reinterpret_cast<const char*>(c->name)] = nuvraxml::Text(c);
  }
  return dic;
}
