// Property lists: a recursive walk over libxml2's tree, bounded by kPlistMaxDepth so a crafted
// file cannot exhaust the stack; the writer escapes text itself and never emits a DOCTYPE body
// a reader would need to fetch.
#include "platform/foundation/plist.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/foundation/fileio.h"

namespace qx {

// The type is left at its default, kString; ParseNode builds dates this way too and then
// overwrites the type.
PlistValue PlistValue::String(std::string s) {
  PlistValue v;
  v.text = std::move(s);
  return v;
}

PlistValue PlistValue::Integer(long long n) {
  PlistValue v;
  v.type = kInteger;
  v.integer = n;
  return v;
}

// A linear scan. The pointer leads into entries, so a later Set that appends a key may reallocate
// the vector and leave it dangling.
const PlistValue* PlistValue::Find(const std::string& key) const {
  for (const auto& e : entries)
    if (e.first == key) return &e.second;
  return nullptr;
}

// Keeps keys unique: a repeated key takes the new value at its old position, so a=1, b=2, a=3 ends
// as a=3, b=2.
void PlistValue::Set(const std::string& key, PlistValue value) {
  for (auto& e : entries)
    if (e.first == key) {
      e.second = std::move(value);
      return;
    }
  entries.emplace_back(key, std::move(value));
}

namespace {

bool Named(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// libxml2 refuses a reference to a C0 control character (XML 1.0 has no way to hold one), yet a
// string may carry one: a bookmark's title comes from the book's text. The writer references
// them anyway; the reader hands libxml2 an instruction <?qx-control N?> in place of each, which
// TextOf turns back into the character.
constexpr char kControlTarget[] = "qx-control";

// Tab, LF and CR are left out because XML 1.0 can hold them. RefAt's -1 fails the first test, so
// "no reference" is not taken for a control.
bool IsControl(long v) { return v >= 0 && v < 0x20 && v != '\t' && v != '\n' && v != '\r'; }

// The value of the character reference at bytes[i] ("&#...;"), its length in *len; -1 if none.
long RefAt(const std::string& bytes, size_t i, size_t* len) {
  if (bytes.compare(i, 2, "&#") != 0) return -1;
  size_t j = i + 2;
  const bool hex = j < bytes.size() && bytes[j] == 'x';
  if (hex) ++j;
  long v = 0;
  const size_t first = j;
  // At most eight digits are read, which bounds v; with a ninth, the semicolon test below fails
  // and the answer is -1.
  for (; j < bytes.size() && j - first < 8; ++j) {
    const char c = bytes[j];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else break;
    v = v * (hex ? 16 : 10) + d;
  }
  if (j == first || j >= bytes.size() || bytes[j] != ';') return -1;
  *len = j + 1 - i;
  // For "&#x1F;" v is 1 * 16 + 15 = 31 and *len is 6, counting the semicolon.
  return v;
}

// The bytes with each control reference outside comments and CDATA sections made an
// instruction.
std::string MarkControls(const std::string& bytes) {
  std::string out;
  size_t copied = 0;
  for (size_t i = bytes.find_first_of("&<"); i != std::string::npos;
       i = bytes.find_first_of("&<", i)) {
    // Inside a comment or CDATA section "&#1;" is literal text, and an inserted instruction would
    // be too, so both are skipped whole.
    const char* close = bytes.compare(i, 4, "<!--") == 0        ? "-->"
                        : bytes.compare(i, 9, "<![CDATA[") == 0 ? "]]>"
                                                                : nullptr;
    if (close) {
      // Starting four bytes on keeps the dashes of "<!--" from serving as part of its own "-->".
      const size_t end = bytes.find(close, i + 4);
      // With no closer, the rest is copied unmarked by the final append.
      if (end == std::string::npos) break;
      i = end + 3;
      continue;
    }
    size_t len = 0;
    const long v = bytes[i] == '&' ? RefAt(bytes, i, &len) : -1;
    if (!IsControl(v)) {
      ++i;
      continue;
    }
    // For "a&#1;b", i is 1 and len is 4: "a" and the instruction are appended, copied becomes 5,
    // and the final append adds "b".
    out.append(bytes, copied, i - copied);
    out += std::string("<?") + kControlTarget + " " + std::to_string(v) + "?>";
    i = copied = i + len;
  }
  return out.append(bytes, copied, std::string::npos);
}

std::string TextOf(const xmlNode* n) {
  std::string s;
  for (const xmlNode* c = n->children; c; c = c->next) {
    if (c->type == XML_PI_NODE) {
      // Missing content gives -1, which IsControl refuses, so such an instruction adds nothing.
      const long v = c->content ? std::atol(reinterpret_cast<const char*>(c->content)) : -1;
      if (std::strcmp(reinterpret_cast<const char*>(c->name), kControlTarget) == 0 && IsControl(v))
        s += static_cast<char>(v);
    } else if (c->type != XML_COMMENT_NODE) {
      // libxml2 returns an allocated copy here, which the caller must release with xmlFree.
      xmlChar* t = xmlNodeGetContent(c);
      if (t) s += reinterpret_cast<const char*>(t);
      xmlFree(t);
    }
  }
  return s;
}

// Skips the whitespace text and comments between tags. An element is returned as it is, so callers
// pass c->next to move on.
const xmlNode* NextElement(const xmlNode* n) {
  while (n && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

// Recurses once per nesting level, starting from depth 1 in ParsePlist. One bad descendant fails
// the whole parse, and *out may then hold the items read before it.
bool ParseNode(const xmlNode* n, int depth, PlistValue* out) {
  if (depth > kPlistMaxDepth) return false;
  if (Named(n, "string")) {
    *out = PlistValue::String(TextOf(n));
  } else if (Named(n, "date")) {
    *out = PlistValue::String(TextOf(n));
    out->type = PlistValue::kDate;
  } else if (Named(n, "integer")) {
    std::string t = TextOf(n);
    // strtoll would give 0 for empty text with *end at the terminator, so the check below would
    // accept it.
    if (t.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(t.c_str(), &end, 10);
    if (errno != 0 || *end != '\0') return false;
    *out = PlistValue::Integer(v);
  } else if (Named(n, "true") || Named(n, "false")) {
    *out = PlistValue::Integer(Named(n, "true") ? 1 : 0);
    out->type = PlistValue::kBool;
  } else if (Named(n, "array")) {
    *out = PlistValue::Array();
    for (const xmlNode* c = NextElement(n->children); c; c = NextElement(c->next)) {
      PlistValue item;
      if (!ParseNode(c, depth + 1, &item)) return false;
      out->items.push_back(std::move(item));
    }
  } else if (Named(n, "dict")) {
    *out = PlistValue::Dict();
    for (const xmlNode* c = NextElement(n->children); c; c = NextElement(c->next)) {
      if (!Named(c, "key")) return false;
      std::string key = TextOf(c);
      // Keys and values must alternate; a last key without a value fails the dict.
      const xmlNode* v = NextElement(c->next);
      if (!v) return false;
      PlistValue value;
      if (!ParseNode(v, depth + 1, &value)) return false;
      out->Set(key, std::move(value));
      // Moves on to the value, so that the loop's step from c->next lands on the following key.
      c = v;
    }
  } else {
    return false;
  }
  return true;
}

// UTF-8 bytes above 0x7F pass through unchanged. A control such as 0x01 becomes "&#1;", the form
// MarkControls recognises on reading.
void Escape(const std::string& s, std::string* out) {
  for (char c : s) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '\r': *out += "&#13;"; break;  // a reader turns a raw CR into LF
      default:
        // Raw, any other control character would make the whole file unreadable.
        if (IsControl(static_cast<unsigned char>(c)))
          *out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ";";
        else
          *out += c;
    }
  }
}

// Each call writes whole lines at its own indent. Nesting has no limit here, but ParsePlist
// refuses output deeper than kPlistMaxDepth.
void Write(const PlistValue& v, int indent, std::string* out) {
  std::string pad(static_cast<size_t>(indent), '\t');
  *out += pad;
  switch (v.type) {
    case PlistValue::kString:
      *out += "<string>";
      // No padding or newline goes between the tags, since TextOf would read it back as part of
      // the string.
      Escape(v.text, out);
      *out += "</string>\n";
      break;
    case PlistValue::kDate:
      *out += "<date>";
      Escape(v.text, out);
      *out += "</date>\n";
      break;
    case PlistValue::kInteger:
      *out += "<integer>" + std::to_string(v.integer) + "</integer>\n";
      break;
    case PlistValue::kBool:
      *out += v.integer ? "<true/>\n" : "<false/>\n";
      break;
    case PlistValue::kArray:
      *out += "<array>\n";
      for (const auto& i : v.items) Write(i, indent + 1, out);
      *out += pad + "</array>\n";
      break;
    case PlistValue::kDict:
      *out += "<dict>\n";
      for (const auto& e : v.entries) {
        *out += pad + "\t<key>";
        Escape(e.first, out);
        *out += "</key>\n";
        Write(e.second, indent + 1, out);
      }
      *out += pad + "</dict>\n";
      break;
  }
}

}  // namespace

bool ParsePlist(const std::string& bytes, PlistValue* out) {
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
  // Files without "&#" skip the copy; an empty marked then means that bytes is parsed directly.
  const std::string marked = bytes.find("&#") == std::string::npos ? std::string() : MarkControls(bytes);
  const std::string& text = marked.empty() ? bytes : marked;
  // Checked again because marking lengthens the text: the 4 bytes of "&#1;" become the 16 of
  // "<?qx-control 1?>". xmlReadMemory takes the size as an int.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return false;
  // No network, no entity substitution, no DTD loading: the file is data, nothing more.
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  bool ok = false;
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root && Named(root, "plist")) {
    const xmlNode* first = NextElement(root->children);
    // Exactly one value may sit under the root; none or two leave ok false.
    if (first && !NextElement(first->next)) ok = ParseNode(first, 1, out);
  }
  // The tree can go now because ParseNode copied the text into strings.
  xmlFreeDoc(doc);
  return ok;
}

bool ReadPlistFile(const std::string& path, PlistValue* out, size_t limit) {
  std::string bytes;
  if (!ReadWholeFile(path, &bytes, limit)) return false;
  return ParsePlist(bytes, out);
}

std::string SerializePlist(const PlistValue& root) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  Write(root, 0, &out);
  out += "</plist>\n";
  return out;
}

bool WritePlistFile(const std::string& path, const PlistValue& root, bool durable) {
  if (durable) return WriteFileAtomically(path, SerializePlist(root), 0644);
  const std::string bytes = SerializePlist(root);
  // The temporary sits in the target's directory, so the rename stays on one file system and
  // replaces the old file in one step.
  const std::string temp = path + ".new";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that it runs even after a short write; it also flushes the buffer, where
  // a full disk may first show. On failure the old file is left as it was.
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace qx
