// The SXC decoder over outside bytes, as a package part reaches it. The first byte picks the
// reader: the SAX reader (a success must have balanced starts and ends and end the document),
// or the expansion to XML text, whose output, when it compresses again, must expand to the
// very same text. The expansion and compression without files must answer as those through
// files, byte for byte.
#include "engine/xml/sxc/CSXCLib.h"
#include "engine/xml/sxc/CSXCSAXReader.h"
#include "fuzz/support/fuzzsupport.h"
#include "tests/engine/xml/sxc/sxc_corpus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class Checker : public CEosXMLSAXContentHandler {
 public:
  long StartDocument() override { ++docs; return 0; }
  long EndDocument() override { ++ends; return 0; }
  long StartElement(const wchar_t* name) override {
    ++depth;
    last = name;
    return 0;
  }
  long EndElement(const wchar_t*) override {
    --depth;
    return 0;
  }
  long AttributeNode(const wchar_t* name, __DK_VARIANT v) override {
    last = name;
    if (v.type == __DK_VARIANT::TEXT) last += v.pText;
    return 0;
  }
  long TextNode(__DK_VARIANT v) override {
    if (v.type == __DK_VARIANT::TEXT) last = v.pText;
    return 0;
  }
  long depth = 0, docs = 0, ends = 0;
  std::wstring last;
};

const std::string& SchemaPath() {
  static const std::string path = [] {
    std::string bytes = sxctest::SchemaBytes();
    return qx::fuzz::WriteTemp("corpus.bsg",
                               reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }();
  return path;
}

std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::wstring schema = W(SchemaPath());
  if (data[0] & 1) {
    CSXCSAXReader reader(schema.c_str());
    Checker checker;
    reader.SetContentHandler(&checker);
    long rc = reader.Parse(data + 1, static_cast<unsigned>(size - 1));
    if (rc == 0 && (checker.depth != 0 || checker.docs != 1 || checker.ends != 1)) __builtin_trap();
    return 0;
  }
  CSXCLib lib(schema.c_str());
  std::string in = qx::fuzz::WriteTemp("in.sxc", data + 1, size - 1);
  std::string xml = qx::fuzz::TempDir() + "/out.xml", again = qx::fuzz::TempDir() + "/again.sxc",
              back = qx::fuzz::TempDir() + "/back.xml";
  std::vector<unsigned char> text;
  const long inMemory = lib.Decompress(std::vector<unsigned char>(data + 1, data + size), text);
  if (lib.Decompress(W(in).c_str(), W(xml).c_str()) != 1) {
    if (!qx::fuzz::ReadFile(xml).empty()) __builtin_trap();  // no half document left behind
    if (inMemory != 0 || !text.empty()) __builtin_trap();
    return 0;
  }
  const std::string expanded = qx::fuzz::ReadFile(xml);
  if (inMemory != 1 || std::string(text.begin(), text.end()) != expanded) __builtin_trap();
  const SXCTextPiece piece = {text.data(), text.size()};
  std::vector<unsigned char> sxc;
  const long compressed = lib.Compress(&piece, 1, sxc);
  if (lib.Compress(W(xml).c_str(), W(again).c_str()) == 1) {
    if (lib.Decompress(W(again).c_str(), W(back).c_str()) != 1) __builtin_trap();
    if (qx::fuzz::ReadFile(back) != expanded) __builtin_trap();
    if (compressed != 1 || std::string(sxc.begin(), sxc.end()) != qx::fuzz::ReadFile(again))
      __builtin_trap();
  } else if (compressed != 0) {
    __builtin_trap();
  }
  qx::fuzz::Remove(xml);
  qx::fuzz::Remove(again);
  qx::fuzz::Remove(back);
  return 0;
}
