// The XML writer driven by outside bytes, a call per byte (elements, attributes, values of
// every kind, raw markup, in any order), with document options from the first byte. When the
// writer notes the events of its text, a parse of the text must succeed and deliver exactly
// the noted events.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "engine/xml/sax/XMLEventTape.h"
#include "engine/xml/writer/CXMLSAXStreamWriter.h"

namespace {

// Flattens an event stream into one string, so two runs can be checked with a single compare. Each
// kind of event has its own prefix and ends in "|": an element a holding the text x gives
// "<a|#x|</a|".
class Lines : public CEosXMLSAXContentHandler {
 public:
  std::wstring text;
  long StartDocument() override { text += L"d|"; return 0; }
  long EndDocument() override { text += L"/d|"; return 0; }
  long StartElement(const wchar_t* name) override {
    text += std::wstring(L"<") + name + L"|";
    return 0;
  }
  long EndElement(const wchar_t* name) override {
    text += std::wstring(L"</") + name + L"|";
    return 0;
  }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    // A null text pointer is written as an empty value, because appending a null pointer to a
    // wstring is undefined.
    text += std::wstring(L"@") + name + L"=" + (value.pText ? value.pText : L"") + L"|";
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    text += std::wstring(L"#") + (value.pText ? value.pText : L"") + L"|";
    return 0;
  }
};

// The cases below index this with arg % 7, so the count and that modulus must change together.
const wchar_t* const kNames[] = {L"a", L"b", L"Res", L"x.y-1", L"\u00c4", L"_:q", L"a"};
// Sixteen entries, matching the % 16 in case 4. Besides markup characters and whitespace it holds
// values XML 1.0 does not allow: 0x01, 0xFFFE and the lone surrogate 0xD800.
const wchar_t kChars[] = {L'a', L'<',    L'&',    L'"',     L'\'',   L'>',     L'\\', L'\n',
                          L'\r', L'\t',  0x01,    0xFFFE,   0xD800,  0x1F600,  0xE9,  L' '};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  XMLSAXDocumentParam param;
  param.sortAttributes = data[0] & 1;
  param.noBOM = (data[0] >> 1) & 1;
  param.noDeclaration = (data[0] >> 2) & 1;
  param.noStandaloneNoEmptyTag = (data[0] >> 3) & 1;
  param.noEscape = (data[0] & 0x70) == 0x70;
  // The two top bits are shared by three options: 0xC0 selects encoding 1, 0x40 alone drops the
  // space before attributes, so those two never combine. A first byte of 0x70 gives noEscape with
  // noSpaceBeforeAttribute, 0xF0 gives noEscape with encoding 1.
  param.encoding = (data[0] & 0x80) && (data[0] & 0x40) ? 1 : 0;
  param.noSpaceBeforeAttribute = (data[0] & 0xC0) == 0x40;
  CEosDynamicMemoryStream stream;
  {
    // The enclosing block destroys the writer before the stream is reopened for reading.
    std::unique_ptr<IEosXMLSAXWriter> w(IEosXMLSAXWriter::CreateXMLSAXWriter(&stream, L"/d/p.xml"));
    if (!w || w->WriteStartDocument(&param) != 0) return 0;
    std::vector<const wchar_t*> open;
    for (size_t i = 1; i < size; ++i) {
      // arg only peeks at the next byte, or is 0 at the end of the input. A case that uses it must
      // step i past it; otherwise that byte becomes the next operation.
      const uint8_t op = data[i] % 12, arg = i + 1 < size ? data[i + 1] : 0;
      switch (op) {
        case 0:
          open.push_back(kNames[arg % 7]);
          w->WriteStartElement(open.back());
          ++i;
          break;
        case 1:
          // The high bit ends an arbitrary name and leaves the open list alone, so mismatched and
          // surplus end calls reach the writer too.
          if (arg & 0x80) {
            w->WriteEndElement(kNames[arg % 7]);
          } else if (!open.empty()) {
            w->WriteEndElement(open.back());
            open.pop_back();
          }
          ++i;
          break;
        case 2:
          w->WriteStartAttribute(kNames[arg % 7]);
          ++i;
          break;
        case 3: w->WriteEndAttribute(); break;
        case 4: {
          std::wstring text;
          size_t n = arg % 8;
          for (size_t k = 0; k < n && i + 2 + k < size; ++k) text += kChars[data[i + 2 + k] % 16];
          w->WriteValue(text.c_str(), static_cast<int>(text.size()), (arg & 0x80) != 0);
          // Skips arg and the n text bytes; the loop's own ++i skips the operation. With i = 1 and
          // n = 3 the text comes from bytes 3 to 5, and the next operation is byte 6.
          i += 1 + n;
          break;
        }
        case 5: {
          std::string text;
          size_t n = arg % 8;
          // Zero bytes become 'z', so the text never holds an embedded terminator; other bytes
          // pass unchanged, valid UTF-8 or not.
          for (size_t k = 0; k < n && i + 2 + k < size; ++k)
            text += static_cast<char>(data[i + 2 + k] ? data[i + 2 + k] : 'z');
          w->WriteValue(text.c_str(), static_cast<int>(text.size()));
          i += 1 + n;
          break;
        }
        case 6: w->WriteValue(static_cast<int>(arg) - 128); ++i; break;
        case 7: w->WriteValue(static_cast<double>(arg) / 7.0 - 9.0); ++i; break;
        case 8: w->WriteValue((arg & 1) != 0); ++i; break;
        case 9: w->WriteRawData("<z/>", 4); break;
        case 10: {
          const __DK_POS pos{arg / 3.0, -arg / 5.0};
          w->WriteValue(pos);
          ++i;
          break;
        }
        default: break;
      }
    }
    // Elements may still be open here, since nothing above forces the calls to balance.
    w->WriteEndDocument();
  }
  if (stream.Open(DK_OPENMODE_READ) != 0) return 0;
  std::string bytes(static_cast<size_t>(stream.GetLength()), '\0');
  long long read = 0;
  if (!bytes.empty()) stream.GetData(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size(), read);
  stream.Close();
  const XMLTextPiece whole{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  std::unique_ptr<XMLEventTape> tape = XMLTakeEventTape(&whole, 1);
  // Without noted events there is nothing to compare, so the input ends here.
  if (!tape) return 0;
  Lines parsed, replayed;
  CExpatSAXReader parser, player;
  parser.SetContentHandler(&parsed);
  player.SetContentHandler(&replayed);
  if (parser.Parse(reinterpret_cast<const unsigned char*>(bytes.data()),
                   static_cast<unsigned>(bytes.size())) != 0)
    __builtin_trap();  // noted events for a text that does not parse
  if (player.ParseTape(*tape) != 0 || parsed.text != replayed.text) __builtin_trap();
  return 0;
}
