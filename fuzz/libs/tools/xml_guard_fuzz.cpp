// The guard in front of TinyXML: whatever it lets through, TinyXML must never nest deeper
// than the guard measured (TinyXML links each node before it checks the next, so the tree it
// leaves, even after an error, shows how deep its parser went).
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "libs/tools/qxxmlguard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A small limit lets short inputs reach it; the measure is the same at any limit.
  constexpr int kLimit = 16;
  const std::string text(reinterpret_cast<const char*>(data), size);
  int depth = qx::XmlNestingDepth(text.c_str(), kLimit);
  if (depth < 0 || depth > kLimit + 1) __builtin_trap();
  if (depth > kLimit) return 0;
  TiXmlDocument doc;
  doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (qx::ElementDepth(&doc) > depth) __builtin_trap();
  TiXmlDocument again;
  qx::ParseXml(&again, text.c_str());
  return 0;
}
