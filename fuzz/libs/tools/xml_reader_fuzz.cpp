// The quick XML reader against TinyXML: ParseXml must answer as the depth check and TinyXML's
// own parse answer and print the same tree; and whatever the reader takes on its own, TinyXML
// takes too and reads as the same tree.
#include <tinyxml.h>

#include <cstdint>
#include <string>

#include "libs/tools/qxxmlguard.h"
#include "libs/tools/qxxmlreader.h"

namespace {

std::string Printed(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TiXmlDocument quick, slow;
  const bool read = qx::ParseXml(&quick, text.c_str());
  if (read != qx::ParseXmlByTinyXml(&slow, text.c_str())) __builtin_trap();
  if (read && Printed(quick) != Printed(slow)) __builtin_trap();
  // A small limit lets short inputs reach it.
  constexpr int kLimit = 8;
  TiXmlDocument plain;
  if (qx::ReadPlainXml(&plain, text.c_str(), kLimit)) {
    if (!read || Printed(plain) != Printed(slow) || qx::ElementDepth(&plain) > kLimit) __builtin_trap();
  } else if (plain.FirstChild()) {
    __builtin_trap();  // a declined text leaves nothing behind
  }
  return 0;
}
