// CCompressCore, compressing side: the walk decides whether the document fits, the SXC form
// is written front to back into memory with the section table patched in at the end, and
// only a form that reads back reaches the output file.
#include "engine/xml/sxc/CCompressCore.h"

#include "engine/xml/sxc/CDataManager.h"
#include "engine/xml/sxc/CStructInformation.h"
#include "engine/xml/sxc/CXMLCompressSAX2Handler.h"
#include "engine/xml/sxc/CXMLWriter.h"
#include "engine/xml/sxc/SXCLibStream.h"
#include "engine/xml/sax/XMLEventTape.h"

#include <cstdio>
#include <memory>
#include <vector>
#include <cstring>

long CCompressCore::Init(const wchar_t* path, bool shared) {
  if (!path) return m_pSchema && m_pSchema->HasTable() ? 1 : 0;
  m_pSchema.reset(new CSchemaGraph);
  long rc = m_pSchema->OpenBinarySchema(path, shared);
  m_strError = m_pSchema->GetError();
  return rc;
}

long CCompressCore::Init(CSXCLibStream* stream, bool shared) {
  if (!stream) return m_pSchema && m_pSchema->HasTable() ? 1 : 0;
  m_pSchema.reset(new CSchemaGraph);
  long rc = m_pSchema->OpenBinarySchema(stream, shared);
  m_strError = m_pSchema->GetError();
  return rc;
}

long CCompressCore::InitFromChecksum(const unsigned char* digest) {
  m_pSchema.reset(new CSchemaGraph);
  bool ok = m_pSchema->OpenBinarySchemaFromChecksum(digest);
  m_strError = m_pSchema->GetError();
  return ok ? 1 : 0;
}

namespace {

// Takes the decoder's calls and keeps nothing: the check that a written file reads back.
class CNullXMLWriter : public CXMLWriter {
 public:
  void WriteStartDocument() override {}
  void WriteEndDocument() override {}
  void WriteStartElement(const wchar_t*) override {}
  void WriteEndElement(const wchar_t*) override {}
  void WriteStartAttribute(const wchar_t*) override {}
  void WriteEndAttribute() override {}
  void WriteValue(const wchar_t*, int) override {}
  void WriteValue(const char*, int) override {}
  void WriteValue(bool) override {}
  void WriteValue(int) override {}
  void WriteValue(double) override {}
};

void PutI32(unsigned char* p, long v) {
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

}  // namespace

long CCompressCore::Compress(const wchar_t* xmlPath, const wchar_t* sxcPath) {
  m_strError.clear();
  if (!m_pSchema || !m_pSchema->HasTable()) {
    m_strError = "no schema";
    return 0;
  }
  std::string in = XCPathToChar(xmlPath);
  if (in.empty() || !sxcPath) {
    m_strError = "no path";
    return 0;
  }
  std::vector<unsigned char> sxc;
  if (Encode([&in](CXMLExpatCompressor& driver) { return driver.Parse(in.c_str()); }, sxc) != 1)
    return 0;
  bool written = false;
  {
    CFileStream out(sxcPath, false);
    written = out.Clear() == 0 &&
              out.WriteData(sxc.data(), static_cast<long>(sxc.size())) == DKR_OK;
    out.Flush();
  }
  if (!written) {
    std::string target = XCPathToChar(sxcPath);
    if (!target.empty()) std::remove(target.c_str());
    m_strError = "writing the SXC file failed";
    return 0;
  }
  return 1;  // done (the codec's success flag, not a result code)
}

long CCompressCore::Compress(const SXCTextPiece* pieces, size_t count,
                             std::vector<unsigned char>& sxc) {
  m_strError.clear();
  sxc.clear();
  if (!m_pSchema || !m_pSchema->HasTable()) {
    m_strError = "no schema";
    return 0;
  }
  if (!pieces && count) {
    m_strError = "no text";
    return 0;
  }
  // A text the writer has just made comes with its events: the walk takes them without
  // parsing the text again.
  std::unique_ptr<XMLEventTape> tape;
  {
    std::vector<XMLTextPiece> text;
    try {
      text.reserve(count);
      for (size_t i = 0; i < count; ++i) text.push_back({pieces[i].data, pieces[i].size});
      tape = XMLTakeEventTape(text.data(), text.size());
    } catch (...) {
      tape.reset();
    }
  }
  if (tape)
    return Encode([&tape](CXMLExpatCompressor& driver) { return driver.Replay(*tape); }, sxc);
  return Encode(
      [pieces, count](CXMLExpatCompressor& driver) { return driver.Parse(pieces, count); }, sxc);
}

template <typename Parse>
long CCompressCore::Encode(Parse parse, std::vector<unsigned char>& sxc) {
  CStructInformation structure;
  CDataManager data;
  CXMLCompressSAX2Handler handler(m_pSchema.get(), &structure, &data);
  CXMLExpatCompressor driver(&handler);
  int parsed = parse(driver);
  if (parsed < 0) {
    m_strError = "cannot read the XML file";
    return 0;
  }
  if (!handler.IsValidated()) {
    m_strError = handler.GetError().empty() ? "XML not well formed" : handler.GetError();
    return 0;
  }
  if (parsed != 1) {
    m_strError = "XML not well formed after the document element";
    return 0;
  }
  bool hasStruct = structure.HasStruct(m_pSchema.get());
  std::string structBytes;
  if (hasStruct && !structure.WriteStructInformation(m_pSchema.get(), structBytes)) {
    m_strError = structure.GetError();
    return 0;
  }
  bool hasData = data.HasData();
  unsigned char flags = static_cast<unsigned char>((hasStruct ? 2 : 0) | (hasData ? 1 : 0));
  CMemoryStream form;
  CZipFileStream out;
  if (!out.OpenMemory(&form)) {
    m_strError = "no memory for the SXC form";
    return 0;
  }
  unsigned char head[27] = {'?', '?', 'S', 'X', 'C'};
  PutI32(head + 5, 1);
  std::memcpy(head + 9, m_pSchema->GetMD5Checksum(), 16);
  head[25] = 0;
  head[26] = flags;
  out.WriteData(head, sizeof head);
  unsigned char table[24] = {};
  size_t tableSize = (hasStruct ? 8 : 0) + (hasData ? 16 : 0);
  if (tableSize) out.WriteData(table, static_cast<long>(tableSize));
  size_t at = 0;
  if (hasStruct) {
    long start = out.GetPosition();
    out.BeginZipWrite();
    out.WriteData(reinterpret_cast<const unsigned char*>(structBytes.data()), static_cast<long>(structBytes.size()));
    out.EndZipWrite();
    PutI32(table + at, start);
    PutI32(table + at + 4, out.GetPosition() - start);
    at += 8;
  }
  if (hasData) {
    long start = out.GetPosition();
    long len1 = 0, off2 = 0, len2 = 0;
    data.WriteAllDataToFileStream(&out, len1, off2, len2);
    PutI32(table + at, start);
    PutI32(table + at + 4, len1);
    PutI32(table + at + 8, off2);
    PutI32(table + at + 12, len2);
  }
  if (tableSize) {
    out.SetPosition(27);
    out.WriteData(table, static_cast<long>(tableSize));
  }
  bool failed = out.Failed();
  if (out.Close() != 0 || failed) {
    m_strError = "writing the SXC form failed";
    return 0;
  }
  // The reader's limits (depth, events per byte) can refuse a document the walk accepted,
  // such as millions of empty elements that cost no bytes: a form is only kept when it reads
  // back, so no part is ever stored in a form that cannot be opened.
  CNullXMLWriter null;
  long readBack = 0;
  form.Reset();
  try {
    readBack = Decompress(&form, &null);
  } catch (...) {
    readBack = 0;
  }
  if (readBack != 1) {
    m_strError = "the SXC file would not read back: " + m_strError;
    return 0;
  }
  m_strError.clear();
  sxc = form.Release();
  return 1;
}
