// The one door outside XML goes through on its way to TinyXML. TinyXML recurses once per
// nesting level while parsing, and again while freeing the tree, so a small reply made of
// tens of thousands of nested elements would overflow the stack: the depth is measured first.
#pragma once
#include <cstddef>

class TiXmlDocument;
class TiXmlNode;

namespace qx {

/// Deepest element nesting handed to TinyXML. Replies and settings nest a handful of levels.
constexpr int kMaxXmlDepth = 256;

/// The deepest element nesting TinyXML would reach on the 0-terminated text, counting as
/// TinyXML tokenises (comments, CDATA, declarations and other "<!"/"<?" nodes skipped the way
/// it skips them). Stops counting once past limit and answers limit + 1; so it answers too
/// for a broken UTF-8 sequence or character reference that would hide a '<', a quote or the
/// end from TinyXML.
int XmlNestingDepth(const char* text, int limit = kMaxXmlDepth);

/// Parses 0-terminated UTF-8 text into doc: plain replies through ReadPlainXml, anything
/// else through TinyXML after the depth check; both build the same tree. False when text is
/// null, fails the depth check (nothing parsed), TinyXML reports an error, or there is no
/// root element; doc then holds nothing useful.
bool ParseXml(TiXmlDocument* doc, const char* text);

/// ParseXml without the quick reader: the depth check and TinyXML's own parse. The reference
/// the quick reader is checked against.
bool ParseXmlByTinyXml(TiXmlDocument* doc, const char* text);

/// The deepest element nesting below top in a parsed tree (top's children are level 1); walks
/// without recursion, so it checks any tree, even one the parser should have refused.
int ElementDepth(const TiXmlNode* top);

}  // namespace qx
