// NuvraXml: the e-book platform's replies as libxml2 documents, parsed with no network access,
// no entity expansion and no document type, plus the small element look-ups the builders use.
#pragma once
#include <libxml/tree.h>

#include <map>
#include <memory>
#include <string>

/// One parsed reply; owns its libxml2 document. Any thread; not shared between threads.
class NuvraXmlDocument {
 public:
  /// Null for bytes that are not well-formed XML, have no root, or carry a document type
  /// declaration (a reply never needs one; refusing it rules out entity expansion).
  static std::unique_ptr<NuvraXmlDocument> Parse(const std::string& bytes);
  ~NuvraXmlDocument();
  NuvraXmlDocument(const NuvraXmlDocument&) = delete;
  NuvraXmlDocument& operator=(const NuvraXmlDocument&) = delete;

  /// The root element; never null.
  const xmlNode* root() const { return root_; }

 private:
  explicit NuvraXmlDocument(xmlDoc* doc);
  xmlDoc* doc_;
  const xmlNode* root_;
};

namespace nuvraxml {

/// The element's first direct child element named `name`, or null.
const xmlNode* FirstChild(const xmlNode* element, const char* name);
/// The text content of a node (its descendants' text joined); "" for null.
std::string Text(const xmlNode* node);
/// The text of the first direct child named `name`, or "" when there is none.
std::string ChildText(const xmlNode* element, const char* name);
/// The value of the attribute, or "" when absent; *present says which.
std::string Attribute(const xmlNode* element, const char* name, bool* present = nullptr);
/// The leading decimal digits of a text as an integer ("2a" gives 2, "" gives 0), clamped to
/// the 32-bit range; an optional sign is read.
int LeadingInt(const std::string& text);

}  // namespace nuvraxml

/// `elementChildrenDic`: each child element's text content under its name, in document order,
/// a later child of the same name replacing an earlier one. Text between the elements is the
/// reply's formatting and takes no part. Null gives an empty dictionary.
std::map<std::string, std::string> elementChildrenDic(const xmlNode* element);
