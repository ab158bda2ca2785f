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

const PlistValue* PlistValue::Find(const std::string& key) const {
  for (const auto& e : entries)
    if (e.first == key) return &e.second;
  return nullptr;
}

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

std::string TextOf(const xmlNode* n) {
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

const xmlNode* NextElement(const xmlNode* n) {
  while (n && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

bool ParseNode(const xmlNode* n, int depth, PlistValue* out) {
  if (depth > kPlistMaxDepth) return false;
  if (Named(n, "string")) {
    *out = PlistValue::String(TextOf(n));
  } else if (Named(n, "date")) {
    *out = PlistValue::String(TextOf(n));
    out->type = PlistValue::kDate;
  } else if (Named(n, "integer")) {
    std::string t = TextOf(n);
    if (t.empty()) return false;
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
      const xmlNode* v = NextElement(c->next);
      if (!v) return false;
      PlistValue value;
      if (!ParseNode(v, depth + 1, &value)) return false;
      out->Set(key, std::move(value));
      c = v;
    }
  } else {
    return false;
  }
  return true;
}

void Escape(const std::string& s, std::string* out) {
  for (char c : s) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      default: *out += c;
    }
  }
}

void Write(const PlistValue& v, int indent, std::string* out) {
  std::string pad(static_cast<size_t>(indent), '\t');
  *out += pad;
  switch (v.type) {
    case PlistValue::kString:
      *out += "<string>";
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
  // No network, no entity substitution, no DTD loading: the file is data, nothing more.
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  bool ok = false;
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root && Named(root, "plist")) {
    const xmlNode* first = NextElement(root->children);
    if (first && !NextElement(first->next)) ok = ParseNode(first, 1, out);
  }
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
  const std::string temp = path + ".new";
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace qx
