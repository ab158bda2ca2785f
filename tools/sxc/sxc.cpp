// sxc: the engine's SXC binary XML codec from the command line.
//   sxc schema TEXT OUT.bsg        compile a text schema description (see CBinarySchemaWriter)
//   sxc compress SCHEMA IN.xml OUT.sxc
//   sxc expand SCHEMA IN.sxc OUT.xml
//   sxc dump SCHEMA IN.sxc [OUT]   the SAX events the engine's SXC reader gives, one a line
// Exit status: 0 done, 1 refused (the reason on standard error), 2 usage or file errors.
#include "engine/base/DKCodeConvert.h"
#include "engine/xml/sxc/CDataManager.h"
#include "engine/xml/sxc/CSXCLib.h"
#include "engine/xml/sxc/CSXCSAXReader.h"
#include "engine/xml/sxc/CSchemaGraph.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Turns one verb and its file names into a single call on the engine's codec, and the result into
// an exit status. main matches the verb together with the exact argument count, passes the names
// through Wide, which gives an empty string when conversion fails, and lets the schema writer,
// codec or reader do the work. For a dump the reader calls Printer, whose values pass through
// ValueText and Escaped before Line writes them to the chosen stream.
std::wstring Wide(const char* s) {
  wchar_t* w = nullptr;
  if (UTF8ToWChar(w, s, -1) < 0 || !w) return std::wstring();
  std::wstring out(w);
  delete[] w;
  return out;
}

// Values as UTF-8 with \n, \r, \t, \\ and \xNN escapes, so one event stays on one line.
std::string Escaped(const wchar_t* text) {
  std::string out;
  // A null pointer gives an empty string, so callers need no check of their own.
  for (const wchar_t* p = text; p && *p; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    // The backslash is escaped too, so a value holding a backslash and an n prints as \\n and
    // stays distinct from a real line feed, printed as \n.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      DKAppendUTF8(out, c);
    }
  }
  return out;
}

std::string ValueText(const __DK_VARIANT& v) {
  // The tag decides which member is read; a tag outside the four gives empty text, so an attribute
  // line then ends at the equals sign.
  switch (v.type) {
    case __DK_VARIANT::TEXT: return Escaped(v.pText);
    case __DK_VARIANT::BOOL: return v.bValue ? "true" : "false";
    case __DK_VARIANT::INT: return std::to_string(v.nValue);
    case __DK_VARIANT::DOUBLE: return SXCFormatDouble(v.dValue);
    default: return std::string();
  }
}

// Each callback becomes one line on a borrowed stream, which main must keep open until Parse has
// returned.
class Printer : public CEosXMLSAXContentHandler {
 public:
  explicit Printer(FILE* out) : m_out(out) {}
  long StartDocument() override { return Line("StartDocument"); }
  long EndDocument() override { return Line("EndDocument"); }
  long StartElement(const wchar_t* name) override { return Line("StartElement " + Escaped(name)); }
  long EndElement(const wchar_t* name) override { return Line("EndElement " + Escaped(name)); }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    return Line("Attribute " + Escaped(name) + "=" + ValueText(value));
  }
  long TextNode(__DK_VARIANT value) override { return Line("Text " + ValueText(value)); }

 private:
  long Line(const std::string& s) {
    std::fputs(s.c_str(), m_out);
    std::fputc('\n', m_out);
    return 0;
  }
  FILE* m_out;
};

int Usage() {
  std::fprintf(stderr,
               "usage: sxc schema TEXT OUT.bsg\n"
               "       sxc compress SCHEMA IN.xml OUT.sxc\n"
               "       sxc expand SCHEMA IN.sxc OUT.xml\n"
               "       sxc dump SCHEMA IN.sxc [OUT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  std::string verb = argv[1];
  try {
    if (verb == "schema" && argc == 4) {
      std::ifstream in(argv[2], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "sxc: cannot read %s\n", argv[2]);
        return 2;
      }
      std::stringstream text;
      // An empty file inserts nothing and sets the fail bit on text, but str() still returns an
      // empty string, which FromText then judges.
      text << in.rdbuf();
      CBinarySchemaWriter writer;
      std::string error;
      if (!CBinarySchemaWriter::FromText(text.str(), writer, error)) {
        std::fprintf(stderr, "sxc: %s: %s\n", argv[2], error.c_str());
        return 1;
      }
      if (!writer.WriteFile(Wide(argv[3]).c_str())) {
        std::fprintf(stderr, "sxc: cannot write %s\n", argv[3]);
        return 2;
      }
      return 0;
    }
    if ((verb == "compress" || verb == "expand") && argc == 5) {
      CSXCLib lib(Wide(argv[2]).c_str());
      std::wstring in = Wide(argv[3]), out = Wide(argv[4]);
      long rc = verb == "compress" ? lib.Compress(in.c_str(), out.c_str())
                                   : lib.Decompress(in.c_str(), out.c_str());
      // Success is 1 here, whereas Parse in the dump branch reports it as 0.
      if (rc != 1) {
        std::fprintf(stderr, "sxc: %s refused: %s\n", argv[3], lib.GetError().c_str());
        return 1;
      }
      return 0;
    }
    if (verb == "dump" && (argc == 4 || argc == 5)) {
      CSXCSAXReader reader(Wide(argv[2]).c_str());
      // Checked before the output is opened, because mode wb empties an existing file; a refused
      // schema leaves that file as it was.
      if (!reader.HasSchema()) {
        std::fprintf(stderr, "sxc: schema refused: %s\n", reader.GetError().c_str());
        return 1;
      }
      FILE* out = argc == 5 ? std::fopen(argv[4], "wb") : stdout;
      if (!out) {
        std::fprintf(stderr, "sxc: cannot write %s\n", argv[4]);
        return 2;
      }
      Printer printer(out);
      reader.SetContentHandler(&printer);
      long rc = reader.Parse(Wide(argv[3]).c_str());
      // Closed before rc is tested, so a refusal closes it as well; lines printed before the
      // refusal remain in the file.
      if (out != stdout) std::fclose(out);
      if (rc != 0) {
        std::fprintf(stderr, "sxc: %s refused: %s\n", argv[3], reader.GetError().c_str());
        return 1;
      }
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sxc: %s\n", e.what());
    return 2;
  }
  return Usage();
}
