// The guard in front of TinyXML: whatever it lets through, TinyXML must never nest deeper
// than the guard measured (TinyXML links each node before it checks the next, so the tree it
// leaves, even after an error, shows how deep its parser went).
#include <tinyxml.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "libs/tools/qxxmlguard.h"

namespace {

int TreeDepth(const TiXmlNode* top) {
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> todo;
  for (const TiXmlNode* n = top->FirstChild(); n; n = n->NextSibling()) todo.push_back({n, 1});
  while (!todo.empty()) {
    auto [n, d] = todo.back();
    todo.pop_back();
    if (!n->ToElement()) continue;
    if (d > deepest) deepest = d;
    for (const TiXmlNode* c = n->FirstChild(); c; c = c->NextSibling()) todo.push_back({c, d + 1});
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small limit lets short inputs reach it; the measure is the same at any limit.
  constexpr int kLimit = 16;
  const std::string text(reinterpret_cast<const char*>(data), size);
  int depth = qx::XmlNestingDepth(text.c_str(), kLimit);
  if (depth < 0 || depth > kLimit + 1) __builtin_trap();
  if (depth > kLimit) return 0;
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (TreeDepth(&doc) > depth) __builtin_trap();
  TiXmlDocument again;
  qx::ParseXml(&again, text.c_str());
  return 0;
}
