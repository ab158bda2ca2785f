// The expat SAX reader over outside bytes, as the parser context feeds it a part: a handler
// that refuses some elements (so subtrees are skipped) and copies every name and text. A
// parse that reports success must have delivered balanced start and end events.
#include <cstdint>
#include <string>

#include "engine/xml/sax/CExpatSAXReader.h"

namespace {

class Checker : public CEosXMLSAXContentHandler {
 public:
  explicit Checker(uint8_t refuseEvery) : m_refuseEvery(refuseEvery) {}
  long StartElement(const wchar_t* name) override {
    m_last = name;
    ++m_starts;
    ++m_seen;
    bool refuse = m_refuseEvery > 1 && m_seen % m_refuseEvery == 0;
    if (refuse) --m_starts;  // a refused element ends unseen
    return refuse ? 1 : 0;
  }
  long EndElement(const wchar_t* name) override {
    m_last = name;
    ++m_ends;
    return 0;
  }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    m_last = name;
    if (value.type != __DK_VARIANT::TEXT) __builtin_trap();
    m_last += value.pText;
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    if (value.type != __DK_VARIANT::TEXT) __builtin_trap();
    m_last = value.pText;
    return 0;
  }
  bool Balanced() const { return m_starts == m_ends; }

 private:
  uint8_t m_refuseEvery;
  long m_starts = 0, m_ends = 0, m_seen = 0;
  std::wstring m_last;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Checker checker(data[0] % 5);
  CExpatSAXReader reader;
  reader.SetContentHandler(&checker);
  long rc = reader.Parse(data + 1, static_cast<unsigned>(size - 1));
  if (rc == 0 && !checker.Balanced()) __builtin_trap();
  if (rc != 0 && rc != 5 && rc != XMLR_SAX_MEMPARSE) __builtin_trap();
  return 0;
}
