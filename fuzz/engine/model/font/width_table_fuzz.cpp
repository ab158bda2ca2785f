// libFuzzer target: arbitrary text as the "Widths", "VMetrics" and "DefaultVMetrics" of a
// font's width table (engine/model/font), parsed, looked up, renamed and written back; what
// is written must read back to the same widths.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// Each byte becomes one character from 0 to 255 and NULs are kept, because the caller splits on
// them.
std::wstring Text(const uint8_t* data, size_t size) {
  std::wstring out;
  for (size_t i = 0; i < size; ++i) out += static_cast<wchar_t>(data[i]);
  return out;
}

// The inner scope destroys the writer before the stream is opened for reading, and Destroy
// releases the stream only after its bytes are copied out. If Open fails, the result is empty.
std::string Written(CXPLFontWidthTable& table) {
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  {
    std::unique_ptr<IEosXMLSAXWriter> writer(IEosXMLSAXWriter::CreateXMLSAXWriter(stream, L"/a.xml"));
    XMLSAXDocumentParam param;
    writer->WriteStartDocument(&param);
    writer->WriteStartElement(L"WidthTable");
    table.Write(writer.get(), 16, 0x102);
    writer->WriteEndElement(L"WidthTable");
    writer->WriteEndDocument();
  }
  std::string out;
  if (stream->Open(DK_OPENMODE_READ) == 0) {
    out.resize(static_cast<size_t>(stream->GetLength()));
    long long got = 0;
    stream->GetData(reinterpret_cast<unsigned char*>(&out[0]), static_cast<long long>(out.size()), got);
    // Trim to what GetData reported, so a short read leaves no zero padding in the text.
    out.resize(static_cast<size_t>(got));
    stream->Close();
  }
  stream->Destroy();
  return out;
}

// Takes the text between the first open tag and the next close tag. A missing tag and an empty
// element both give an empty string.
std::wstring Between(const std::string& text, const std::string& open, const std::string& close) {
  size_t a = text.find(open);
  if (a == std::string::npos) return std::wstring();
  a += open.size();
  size_t b = text.find(close, a);
  return b == std::string::npos ? std::wstring() : std::wstring(text.begin() + a, text.begin() + b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input splits at its first two NULs into widths, vertical metrics, default metrics.
  std::wstring all = Text(data, size);
  std::wstring parts[3];
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    // The last part takes the rest, later NULs included. With fewer than two NULs the loop breaks
    // early and the remaining parts stay empty.
    size_t end = k < 2 ? all.find(L'\0', at) : std::wstring::npos;
    parts[k] = all.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    if (end == std::wstring::npos) break;
    at = end + 1;
  }
  CXPLFontWidthTable table;
  table.m_pWidthsText = std::make_unique<CUnicodeString>(parts[0].c_str());
  table.m_pVMetricsText = std::make_unique<CUnicodeString>(parts[1].c_str());
  if (!parts[2].empty()) {
    table.m_pDefaultVMetrics = std::make_unique<DK_ARRAY>();
    table.m_pDefaultVMetrics->Parse(0, parts[2].c_str());
  }
  if (table.PostParse() != 0) return 0;
  // Both edges are probed: code 0, and 0x110000, one past the last Unicode code point.
  const unsigned long probes[] = {0, 32, 65, 0x4E00, 0x10FFFF, 0x110000};
  double before[6];
  for (int i = 0; i < 6; ++i) before[i] = table.GetCharWidthH(probes[i], 1000);
  double a = 0, x = 0, y = 0;
  table.GetCharWidthV(65, 1000, a, x, y);

  const std::string out = Written(table);
  CXPLFontWidthTable again;
  const std::wstring widths = Between(out, "<Widths>", "</Widths>");
  // With no widths written, the second table keeps a null text, and PostParse must accept that
  // too.
  if (!widths.empty()) again.m_pWidthsText = std::make_unique<CUnicodeString>(widths.c_str());
  if (again.PostParse() != 0) __builtin_trap();
  for (int i = 0; i < 6; ++i) {
    // Widths are written as unsigned numbers: only those that fit read back equal.
    if (before[i] >= 0 && before[i] <= 2147483647.0 && again.GetCharWidthH(probes[i], 1000) != before[i])
      __builtin_trap();
  }
  // The rename comes last because 65 is one of the probes; done earlier, it could change the
  // widths being compared.
  table.ReplaceCharCode(65, 66);
  return 0;
}
