// The binary schema reader over outside bytes, as a package's embedded schema reaches it.
// The digest is set right first, so the fuzzer reaches the node records; a schema that loads
// then drives the decoder over a file with no sections, so the schema alone decides the walk
// and the walk must stay within its bounds.
#include "engine/storage/DKZPRUtil.h"
#include "engine/xml/sxc/CSXCSAXReader.h"
#include "engine/xml/sxc/CSchemaGraph.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

class MemStream : public CSXCLibStream {
 public:
  explicit MemStream(const std::string& b) : m_b(b) {}
  long Clear() override { return 1; }
  void Reset() override { m_pos = 0; }
  void Destroy() override { delete this; }
  long GetLength() override { return static_cast<long>(m_b.size()); }
  long CheckReachedEOF() const override { return m_pos >= m_b.size(); }
  long GetStreamType() const override { return 0; }
  long GetChar(unsigned char& c) override { long n; return GetData(&c, 1, n); }
  long PeekChar(unsigned char& c) override {
    if (m_pos >= m_b.size()) return 1;
    c = static_cast<unsigned char>(m_b[m_pos]);
    return 0;
  }
  long GetData(unsigned char* buffer, long size, long& count) override {
    size_t n = std::min(static_cast<size_t>(size), m_b.size() - m_pos);
    std::memcpy(buffer, m_b.data() + m_pos, n);
    m_pos += n;
    count = static_cast<long>(n);
    return n == static_cast<size_t>(size) ? 0 : 1;
  }
  long WriteChar(unsigned char) override { return 1; }
  long WriteData(const unsigned char*, long) override { return 1; }
  void Flush() override {}
  long GetPos() const override { return static_cast<long>(m_pos); }
  long SetPos(long offset, SXCLIB_STREAM_SEEKORIGIN) override {
    if (offset < 0 || static_cast<size_t>(offset) > m_b.size()) return 1;
    m_pos = static_cast<size_t>(offset);
    return 0;
  }
  long SkipChar() override { unsigned char c; return GetChar(c); }

 private:
  std::string m_b;
  size_t m_pos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.size() >= 38) {
    unsigned char d[16];
    DKMD5(reinterpret_cast<const unsigned char*>(bytes.data()) + 38, bytes.size() - 38, d);
    bytes.replace(22, 16, reinterpret_cast<const char*>(d), 16);
  }
  MemStream schema(bytes);
  CSXCSAXReader reader(static_cast<CSXCLibStream*>(&schema));
  if (!reader.HasSchema()) return 0;
  std::string file("??SXC\x01\0\0\0", 9);
  file.append(reinterpret_cast<const char*>(reader.GetSchemaChecksum()), 16);
  file.append("\0\0", 2);
  CEosXMLSAXContentHandler ignore;
  reader.SetContentHandler(&ignore);
  reader.Parse(reinterpret_cast<const unsigned char*>(file.data()), static_cast<unsigned>(file.size()));
  return 0;
}
