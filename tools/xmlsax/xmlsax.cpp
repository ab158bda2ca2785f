// xmlsax FILE: prints the SAX event stream the engine's expat reader makes of an XML file,
// one event a line, and exits with the reader's result (0 well formed, 1 malformed, 2 for
// any other failure). Values are printed as UTF-8 with \n, \r, \t, \\ and \xNN escapes so
// one event stays on one line.
#include "engine/base/CEosFileStream.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/xml/sax/CExpatSAXReader.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

void PutEscaped(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; p && *p; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
      out += buf;
    } else {
      DKAppendUTF8(out, c);
    }
  }
  std::fputs(out.c_str(), stdout);
}

class Printer : public CEosXMLSAXContentHandler {
 public:
  long StartDocument() override { std::puts("StartDocument"); return 0; }
  long EndDocument() override { std::puts("EndDocument"); return 0; }
  long StartElement(const wchar_t* name) override { Line("StartElement ", name); return 0; }
  long EndElement(const wchar_t* name) override { Line("EndElement ", name); return 0; }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    std::fputs("Attribute ", stdout);
    PutEscaped(name);
    std::fputs("=", stdout);
    PutEscaped(value.type == __DK_VARIANT::TEXT ? value.pText : L"");
    std::fputs("\n", stdout);
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    Line("Text ", value.type == __DK_VARIANT::TEXT ? value.pText : L"");
    return 0;
  }

 private:
  static void Line(const char* what, const wchar_t* text) {
    std::fputs(what, stdout);
    PutEscaped(text);
    std::fputs("\n", stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xmlsax FILE\n");
    return 2;
  }
  std::wstring path(argv[1], argv[1] + std::char_traits<char>::length(argv[1]));
  try {
    CEosFileStream stream(path.c_str(), true);
    if (stream.Open(DK_OPENMODE_READ) != 0) {
      std::fprintf(stderr, "xmlsax: cannot read %s\n", argv[1]);
      return 2;
    }
    Printer printer;
    CExpatSAXReader reader;
    reader.SetContentHandler(&printer);
    long rc = reader.Parse(static_cast<IEosStream*>(&stream));
    stream.Close();
    std::fflush(stdout);
    if (rc != 0) std::fprintf(stderr, "xmlsax: %s: result %ld\n", argv[1], rc);
    return rc == 0 ? 0 : rc == 1 ? 1 : 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "xmlsax: %s\n", e.what());
    return 2;
  }
}
