// The quick way into a TinyXML tree: the plain XML replies are made of (a declaration,
// elements, quoted attributes, the five named entities, text) read in one pass straight into
// TinyXML's nodes. Whatever it is not sure of, it declines, and the caller parses with TinyXML.
#pragma once

class TiXmlDocument;

namespace qx {

/// Builds in doc (emptied first) the tree TinyXML's own parse (UTF-8, condensed white space)
/// would build from the 0-terminated text: the same nodes, values, attributes in the same
/// order. Nests at most maxDepth elements. False, with doc emptied, when the text holds
/// anything outside that plain form or looks broken; it then says nothing about the text.
bool ReadPlainXml(TiXmlDocument* doc, const char* text, int maxDepth);

}  // namespace qx
