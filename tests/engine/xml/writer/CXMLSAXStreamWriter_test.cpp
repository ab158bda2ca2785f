// The XML stream writer: byte-exact documents, escaping, sorted attributes, number forms under
// any locale, relative locations, failure codes, and output that an independent reader
// (xmlwf) accepts and our reader reads back to the same values.
#include "engine/xml/writer/CXMLSAXStreamWriter.h"

#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/base/DKValueText.h"
#include "engine/xml/sax/CExpatSAXReader.h"
#include "engine/xml/sax/XMLEventTape.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

std::string ReadAll(IEosStream& stream) {
  EXPECT_EQ(stream.Open(DK_OPENMODE_READ), 0);
  std::string out(static_cast<size_t>(stream.GetLength()), '\0');
  long long read = 0;
  if (!out.empty()) {
    EXPECT_EQ(stream.GetData(reinterpret_cast<unsigned char*>(&out[0]), out.size(), read), 0);
  }
  stream.Close();
  return out;
}

// Runs body between start and end of a document without byte-order mark and declaration
// (unless param says otherwise) and returns the bytes.
std::string Write(const std::function<void(IEosXMLSAXWriter&)>& body,
                  XMLSAXDocumentParam param = [] {
                    XMLSAXDocumentParam p;
                    p.noBOM = 1;
                    p.noDeclaration = 1;
                    return p;
                  }()) {
  CEosDynamicMemoryStream stream;
  {
    std::unique_ptr<IEosXMLSAXWriter> w(IEosXMLSAXWriter::CreateXMLSAXWriter(&stream, L"/Doc/Pages/Page1.xml"));
    EXPECT_EQ(w->WriteStartDocument(&param), 0);
    body(*w);
    EXPECT_EQ(w->WriteEndDocument(), 0);
  }
  return ReadAll(stream);
}

void Elem(IEosXMLSAXWriter& w, const wchar_t* name, const std::function<void()>& inner) {
  EXPECT_EQ(w.WriteStartElement(name), 0);
  inner();
  EXPECT_EQ(w.WriteEndElement(name), 0);
}

void Attr(IEosXMLSAXWriter& w, const wchar_t* name, const wchar_t* value) {
  EXPECT_EQ(w.WriteStartAttribute(name), 0);
  EXPECT_EQ(w.WriteValue(value, -1, false), 0);
  EXPECT_EQ(w.WriteEndAttribute(), 0);
}

XMLSAXDocumentParam Bare() {
  XMLSAXDocumentParam p;
  p.noBOM = 1;
  p.noDeclaration = 1;
  return p;
}

TEST(CXMLSAXStreamWriter, DefaultDocumentStartsWithMarkAndDeclaration) {
  CEosDynamicMemoryStream stream;
  {
    CXMLSAXStreamWriter w(&stream, L"");
    ASSERT_EQ(w.WriteStartDocument(nullptr), 0);
    w.WriteStartElement(L"Data");
    w.WriteEndElement(L"Data");
    ASSERT_EQ(w.WriteEndDocument(), 0);
    EXPECT_EQ(w.WriteEndDocument(), XMLR_W_ENDDOC_NOTSTARTED);
  }
  EXPECT_EQ(ReadAll(stream),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?><Data/>");
}

TEST(CXMLSAXStreamWriter, ByteExactForms) {
  XMLSAXDocumentParam sorted = Bare();
  sorted.sortAttributes = 1;
  XMLSAXDocumentParam noEmpty = Bare();
  noEmpty.noStandaloneNoEmptyTag = 1;
  XMLSAXDocumentParam tight = Bare();
  tight.noSpaceBeforeAttribute = 1;
  XMLSAXDocumentParam raw = Bare();
  raw.noEscape = 1;
  XMLSAXDocumentParam twoDecimals = Bare();
  twoDecimals.decimals = 13;  // modulo 11

  struct Case {
    const char* name;
    XMLSAXDocumentParam param;
    std::function<void(IEosXMLSAXWriter&)> body;
    std::string expect;
  };
  const Case kCases[] = {
      {"empty element", Bare(), [](IEosXMLSAXWriter& w) { Elem(w, L"e", [] {}); }, "<e/>"},
      {"empty text gives an end tag", Bare(),
       [](IEosXMLSAXWriter& w) { Elem(w, L"e", [&] { w.WriteValue(L"", -1, false); }); },
       "<e></e>"},
      {"no empty-element tags", noEmpty, [](IEosXMLSAXWriter& w) { Elem(w, L"e", [] {}); },
       "<e></e>"},
      {"attributes as written", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] { Attr(w, L"b", L"2"); Attr(w, L"a", L"1"); });
       },
       "<e b=\"2\" a=\"1\"/>"},
      {"attributes sorted", sorted,
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] {
           Attr(w, L"b", L"2");
           Attr(w, L"a", L"1");
           Elem(w, L"c", [&] { Attr(w, L"z", L"9"); Attr(w, L"y", L"8"); });
         });
       },
       "<e a=\"1\" b=\"2\"><c y=\"8\" z=\"9\"/></e>"},
      {"no space before attribute", tight,
       [](IEosXMLSAXWriter& w) { Elem(w, L"e", [&] { Attr(w, L"a", L"1"); }); },
       "<ea=\"1\"/>"},
      {"markup escaped", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] { w.WriteValue(L"a<b&\"c\">'", -1, false); });
       },
       "<e>a&lt;b&amp;&quot;c&quot;&gt;&apos;</e>"},
      {"no escaping", raw,
       [](IEosXMLSAXWriter& w) { Elem(w, L"e", [&] { w.WriteValue(L"a<b", -1, false); }); },
       "<e>a<b</e>"},
      {"form feed, line feed, backslash", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] { w.WriteValue(L"a\fb\nc\\d\te", -1, false); });
       },
       "<e>a b\nc\\d\te</e>"},
      {"escape mode", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] { w.WriteValue(L"a\fb\nc\\d\re\uFFFE", -1, true); });
       },
       "<e>a\\000Cb\\000Ac\\\\d\\000De\\FFFE</e>"},
      {"beyond U+FFFF kept, non-characters replaced", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] {
           const wchar_t text[] = {0x20000, 0xFFFF, 0xD800, 0x41, 0};
           w.WriteValue(text, -1, false);
         });
       },
       "<e>\xF0\xA0\x80\x80  A</e>"},
      {"escape mode keeps U+20000 itself", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] { w.WriteValue(L"\U00020000", -1, true); });
       },
       "<e>\xF0\xA0\x80\x80</e>"},
      {"length limits the text", Bare(),
       [](IEosXMLSAXWriter& w) { Elem(w, L"e", [&] { w.WriteValue(L"abcdef", 3, false); }); },
       "<e>abc</e>"},
      {"narrow text", Bare(),
       [](IEosXMLSAXWriter& w) { Elem(w, L"e", [&] { w.WriteValue("x<\"y\"", -1); }); },
       "<e>x&lt;&quot;y&quot;</e>"},
      {"numbers", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] {
           const double values[] = {100, 1.23456, -0.5, 2.5, 0.0001};
           for (double v : values) {
             w.WriteValue(v);
             w.WriteRawData(",", 1);
           }
           w.WriteValue(true);
           w.WriteValue(false);
           w.WriteValue(-7);
           w.WriteValue(9000000000L);
         });
       },
       "<e>100,1.235,-0.5,2.5,0,truefalse-79000000000</e>"},
      {"decimals modulo 11", twoDecimals,
       [](IEosXMLSAXWriter& w) { Elem(w, L"e", [&] { w.WriteValue(1.23456); }); },
       "<e>1.23</e>"},
      {"matrix, box, point, colours", Bare(),
       [](IEosXMLSAXWriter& w) {
         Elem(w, L"e", [&] {
           __DK_MATRIX m;
           m.e = 10.5f;
           m.f = 20;
           w.WriteValue(m);
           __DK_BOX b;
           b.x0 = 10; b.y0 = 20; b.x1 = 110; b.y1 = 70;
           w.WriteRawData("|", 1);
           w.WriteValue(b);
           w.WriteRawData("|", 1);
           __DK_POS p;
           p.x = 1.5; p.y = -2;
           w.WriteValue(p);
           __DK_RGBQUAD q;
           q.red = 1; q.green = 2; q.blue = 3;
           w.WriteValue(q);
           __DK_RGBCOLOR c;
           c.red = 4; c.green = 5; c.blue = 6;
           w.WriteValue(c);
           __DK_ARGBCOLOR a;
           a.alpha = 7; a.red = 8; a.green = 9; a.blue = 10;
           w.WriteValue(a);
         });
       },
       "<e>[1 0 0 1 10.5 20]|10 20 100 50|1.5 -2[R 1 2 3][R 4 5 6][AR 7 8 9 10]</e>"},
      {"raw data closes the tag", Bare(),
       [](IEosXMLSAXWriter& w) { Elem(w, L"e", [&] { w.WriteRawData("<x/>", 4); }); },
       "<e><x/></e>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Write(c.body, c.param), c.expect);
  }
}

TEST(CXMLSAXStreamWriter, RawDataFromAStream) {
  CEosDynamicMemoryStream source;
  ASSERT_EQ(source.Open(DK_OPENMODE_WRITE), 0);
  ASSERT_EQ(source.WriteData(reinterpret_cast<const unsigned char*>("<x/>"), 4), 0);
  source.Close();
  EXPECT_EQ(Write([&](IEosXMLSAXWriter& w) {
              Elem(w, L"e", [&] { EXPECT_EQ(w.WriteRawData(&source), 0); });
            }),
            "<e><x/></e>");
  EXPECT_FALSE(source.IsOpen());
}

TEST(CXMLSAXStreamWriter, UTF16Output) {
  XMLSAXDocumentParam p;
  p.encoding = 1;
  std::string out = Write(
      [](IEosXMLSAXWriter& w) {
        Elem(w, L"e", [&] { w.WriteValue(L"\U00020000", -1, false); });
      },
      p);
  std::string expect = "\xFF\xFE";
  const char* decl = "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"no\"?><e>";
  for (const char* c = decl; *c; ++c) expect += std::string(1, *c) + '\0';
  expect += std::string("\x40\xD8\x00\xDC", 4);  // surrogate pair of U+20000
  for (const char* c = "</e>"; *c; ++c) expect += std::string(1, *c) + '\0';
  EXPECT_EQ(out, expect);
}

TEST(CXMLSAXStreamWriter, NumbersIgnoreTheLocale) {
  const char* locales[] = {"C.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8"};
  std::string before = std::setlocale(LC_ALL, nullptr);
  int ran = 0;
  for (const char* name : locales) {
    SCOPED_TRACE(name);
    if (!std::setlocale(LC_ALL, name)) continue;
    ++ran;
    EXPECT_EQ(Write([](IEosXMLSAXWriter& w) {
                Elem(w, L"e", [&] {
                  w.WriteValue(1.23456);
                  __DK_POS p;
                  p.x = 0.5;
                  w.WriteValue(p);
                });
              }),
              "<e>1.2350.5 0</e>");
  }
  std::setlocale(LC_ALL, before.c_str());
  if (ran < 3) GTEST_SKIP() << "a comma-decimal locale is missing (scripts/setup makes de_DE.UTF-8)";
}

TEST(CXMLSAXStreamWriter, Locations) {
  CEosDynamicMemoryStream stream;
  CXMLSAXStreamWriter w(&stream, L"/Doc/Pages/Page1.xml");
  struct Case {
    const char* name;
    const wchar_t* in;
    const wchar_t* out;
  };
  const Case kCases[] = {
      {"inside the base", L"/Doc/Pages/Page1.xml", L"Page1.xml"},
      {"outside the base", L"/Doc/Res.xml", L"/Doc/Res.xml"},
      {"the base itself", L"/Doc/Pages/", L"/Doc/Pages/"},
      {"case differs", L"/doc/pages/P.xml", L"/doc/pages/P.xml"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CUnicodeString loc(c.in);
    w.AbsToRelLoc(loc);
    EXPECT_STREQ(loc.GetBuffer(), c.out);
  }
  w.SetBaseLoc(L"/Doc");
  w.SetBaseLoc(L"Fonts");
  CUnicodeString font(L"/Doc/Fonts/f.ttf");
  w.AbsToRelLoc(font);
  EXPECT_STREQ(font.GetBuffer(), L"f.ttf");

  CXMLSAXStreamWriter none(&stream, L"relative.xml");  // no base: nothing changes
  none.SetBaseLoc(L"Fonts");
  CUnicodeString loc(L"/Fonts/a");
  none.AbsToRelLoc(loc);
  EXPECT_STREQ(loc.GetBuffer(), L"/Fonts/a");
}

TEST(CXMLSAXStreamWriter, FailureCodes) {
  CEosDynamicMemoryStream stream;
  CXMLSAXStreamWriter w(&stream, L"");
  __DK_POS pos;
  __DK_MATRIX m;
  __DK_BOX box;
  __DK_RGBQUAD q;
  __DK_RGBCOLOR rgb;
  __DK_ARGBCOLOR argb;
  struct Case {
    const char* name;
    std::function<long()> call;
    long expect;
  };
  const Case kCases[] = {
      {"end document", [&] { return w.WriteEndDocument(); }, XMLR_W_ENDDOC_NOTSTARTED},
      {"start element", [&] { return w.WriteStartElement(L"e"); }, XMLR_W_STARTELEM},
      {"end element", [&] { return w.WriteEndElement(L"e"); }, XMLR_W_ENDELEM},
      {"start attribute", [&] { return w.WriteStartAttribute(L"a"); }, XMLR_W_STARTATTR},
      {"end attribute", [&] { return w.WriteEndAttribute(); }, XMLR_W_ENDATTR},
      {"wide", [&] { return w.WriteValue(L"x", -1, false); }, XMLR_W_WIDETEXT},
      {"narrow", [&] { return w.WriteValue("x", -1); }, XMLR_W_NARROWTEXT},
      {"bool", [&] { return w.WriteValue(true); }, XMLR_W_BOOL},
      {"int", [&] { return w.WriteValue(1); }, XMLR_W_INT},
      {"long", [&] { return w.WriteValue(1L); }, XMLR_W_LONG},
      {"double", [&] { return w.WriteValue(1.0); }, XMLR_W_DOUBLE},
      {"pos", [&] { return w.WriteValue(pos); }, XMLR_W_POS},
      {"matrix", [&] { return w.WriteValue(m); }, XMLR_W_MATRIX},
      {"box", [&] { return w.WriteValue(box); }, XMLR_W_BOX},
      {"quad", [&] { return w.WriteValue(q); }, XMLR_W_RGBQUAD},
      {"rgb", [&] { return w.WriteValue(rgb); }, XMLR_W_RGBCOLOR},
      {"argb", [&] { return w.WriteValue(argb); }, XMLR_W_ARGBCOLOR},
      {"raw bytes", [&] { return w.WriteRawData("x", 1); }, XMLR_W_RAWBYTES},
      {"raw stream", [&] { return w.WriteRawData(&stream); }, XMLR_W_RAWSTREAM},
      {"null raw stream", [&] { return w.WriteRawData(static_cast<IEosStream*>(nullptr)); }, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.expect);
  }
  XMLSAXDocumentParam bad;
  bad.encoding = 2;
  EXPECT_EQ(w.WriteStartDocument(&bad), 3);
  EXPECT_EQ(w.WriteStartElement(L"e"), XMLR_W_STARTELEM);  // a refused start is no start
  ASSERT_EQ(w.WriteStartDocument(nullptr), 0);
  EXPECT_EQ(w.WriteStartElement(L""), XMLR_W_STARTELEM);
  EXPECT_EQ(w.WriteStartElement(nullptr), XMLR_W_STARTELEM);
  EXPECT_EQ(w.WriteEndElement(L""), XMLR_W_ENDELEM);
  EXPECT_EQ(w.WriteStartAttribute(L""), XMLR_W_STARTATTR);
  EXPECT_EQ(IEosXMLSAXWriter::CreateXMLSAXWriter(nullptr, L"/a.xml"), nullptr);

  // A stream the writer could not open.
  class Unopenable : public CEosDynamicMemoryStream {
   public:
    long Open(DK_STREAM_OPENMODE_TYPE) override { return 1; }
  } unopenable;
  CXMLSAXStreamWriter closed(&unopenable, L"");
  EXPECT_EQ(closed.WriteStartDocument(nullptr), XMLR_W_NOSTREAM);
}

// Reads attribute "v" and the text of the root back, unescaped.
class ValueReader : public CEosXMLSAXContentHandler {
 public:
  std::wstring attribute, text;
  long AttributeNode(const wchar_t*, __DK_VARIANT value) override {
    attribute = value.pText;
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    text += value.pText;
    return 0;
  }
};

TEST(CXMLSAXStreamWriter, EscapedOutputPassesXmlwfAndReadsBack) {
  const std::wstring value = L"a\fb\U00020000c\nd\\e\r<&>\"'";
  CEosDynamicMemoryStream stream;
  {
    CXMLSAXStreamWriter w(&stream, L"");
    ASSERT_EQ(w.WriteStartDocument(nullptr), 0);
    w.WriteStartElement(L"r");
    w.WriteStartAttribute(L"v");
    w.WriteValue(value.c_str(), -1, true);
    w.WriteEndAttribute();
    w.WriteValue(value.c_str(), -1, true);
    w.WriteEndElement(L"r");
    ASSERT_EQ(w.WriteEndDocument(), 0);
  }
  std::string bytes = ReadAll(stream);

  char path[] = "/tmp/qx_xmlwriter_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  std::string cmd = std::string("xmlwf ") + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string complaint;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) complaint += buf;
  int status = pclose(p);
  unlink(path);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(complaint, "");  // xmlwf names only documents that are not well formed

  ValueReader reader;
  CExpatSAXReader sax;
  sax.SetContentHandler(&reader);
  ASSERT_EQ(sax.Parse(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), 0);
  CUnicodeString a(reader.attribute.c_str()), t(reader.text.c_str());
  UnescapeXmlString(a);
  UnescapeXmlString(t);
  EXPECT_EQ(std::wstring(a.GetBuffer()), value);
  EXPECT_EQ(std::wstring(t.GetBuffer()), value);
}

}  // namespace

namespace {

// Every event of a read as one line.
class EventLines : public CEosXMLSAXContentHandler {
 public:
  std::wstring lines;
  long StartDocument() override { lines += L"doc|"; return 0; }
  long EndDocument() override { lines += L"/doc|"; return 0; }
  long StartElement(const wchar_t* name) override {
    lines += std::wstring(L"<") + name + L"|";
    return 0;
  }
  long EndElement(const wchar_t* name) override {
    lines += std::wstring(L"</") + name + L"|";
    return 0;
  }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    lines += std::wstring(L"@") + name + L"=" + (value.pText ? value.pText : L"(null)") + L"|";
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    lines += std::wstring(L"#") + (value.pText ? value.pText : L"(null)") + L"|";
    return 0;
  }
};

// Writes body as a whole document into a stream and returns the bytes; the writer has put
// its notes (if any) on the shelf.
std::string WriteDocument(const std::function<void(IEosXMLSAXWriter&)>& body,
                          const XMLSAXDocumentParam& param) {
  CEosDynamicMemoryStream stream;
  {
    std::unique_ptr<IEosXMLSAXWriter> w(
        IEosXMLSAXWriter::CreateXMLSAXWriter(&stream, L"/Doc/Pages/Page1.xml"));
    EXPECT_EQ(w->WriteStartDocument(&param), 0);
    body(*w);
    w->WriteEndDocument();
  }
  return ReadAll(stream);
}

void TapedAttr(IEosXMLSAXWriter& w, const wchar_t* name, const wchar_t* value, bool escape = false) {
  w.WriteStartAttribute(name);
  w.WriteValue(value, -1, escape);
  w.WriteEndAttribute();
}

}  // namespace

// What the writer notes of a text is what a parse of the text delivers, event for event; a
// text it cannot be sure of (markup of the caller's own, a carriage return, UTF-16, bytes
// that are not XML) gets no notes and is left to the parser.
TEST(CXMLSAXStreamWriter, NotedEventsAreTheParsedOnes) {
  XMLSAXDocumentParam plain;
  XMLSAXDocumentParam sorted;
  sorted.sortAttributes = 1;
  XMLSAXDocumentParam bare;
  bare.noBOM = 1;
  bare.noDeclaration = 1;
  bare.noStandaloneNoEmptyTag = 1;
  XMLSAXDocumentParam raw;
  raw.noEscape = 1;
  XMLSAXDocumentParam utf16;
  utf16.encoding = 1;
  XMLSAXDocumentParam runTogether;
  runTogether.noSpaceBeforeAttribute = 1;
  const __DK_POS pos{1.5, -2.25};
  __DK_MATRIX matrix;
  __DK_BOX box;
  box.x0 = 1;
  box.y0 = 2;
  box.x1 = 10.125;
  box.y1 = 20;
  __DK_RGBQUAD quad;
  __DK_ARGBCOLOR argb;
  struct Row {
    const char* name;
    XMLSAXDocumentParam param;
    std::function<void(IEosXMLSAXWriter&)> body;
    bool noted;
  };
  const Row rows[] = {
      {"elements, values of every kind", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"Res");
         TapedAttr(w, L"Name", L"x & y < \"z\" 'q' > w");
         w.WriteStartAttribute(L"N");
         w.WriteValue(42);
         w.WriteEndAttribute();
         w.WriteStartAttribute(L"D");
         w.WriteValue(3.14159);
         w.WriteEndAttribute();
         w.WriteStartAttribute(L"B");
         w.WriteValue(true);
         w.WriteEndAttribute();
         w.WriteStartAttribute(L"L");
         w.WriteValue(-7L);
         w.WriteEndAttribute();
         for (int k = 0; k < 6; ++k) {
           w.WriteStartAttribute((std::wstring(L"V") + wchar_t(L'a' + k)).c_str());
           if (k == 0) w.WriteValue(pos);
           if (k == 1) w.WriteValue(matrix);
           if (k == 2) w.WriteValue(box);
           if (k == 3) w.WriteValue(quad);
           if (k == 4) w.WriteValue(argb);
           if (k == 5) w.WriteValue(CUnicodeString(L"unicode"));
           w.WriteEndAttribute();
         }
         w.WriteStartElement(L"P");
         w.WriteValue(L"text < & > more", -1, false);
         w.WriteEndElement(L"P");
         w.WriteStartElement(L"Q");
         w.WriteEndElement(L"Q");
         w.WriteStartElement(L"R.x-1");
         w.WriteValue(2.5);
         w.WriteEndElement(L"R.x-1");
         w.WriteEndElement(L"Res");
       },
       true},
      {"sorted attributes, empty ones, runs of text", sorted,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         TapedAttr(w, L"zeta", L"1");
         TapedAttr(w, L"alpha", L"2");
         w.WriteStartAttribute(L"empty");
         w.WriteEndAttribute();
         w.WriteStartAttribute(L"mid");
         w.WriteValue(L"in ", -1, false);
         w.WriteValue("pieces", -1);
         w.WriteEndAttribute();
         w.WriteValue(L"one ", -1, false);
         w.WriteValue(L"two", -1, false);
         w.WriteStartElement(L"B");
         TapedAttr(w, L"b", L"x");
         TapedAttr(w, L"a", L"y");
         w.WriteEndElement(L"B");
         w.WriteValue("three", 3);
         w.WriteEndElement(L"A");
       },
       true},
      {"escape mode", bare,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         TapedAttr(w, L"v", L"a\\b\nc\rd\x01" L"e\xFFFE" L"f", true);
         w.WriteValue(L"a\\b\nc\rd\x01" L"e", -1, true);
         w.WriteEndElement(L"A");
       },
       true},
      {"characters XML cannot hold, tabs and line feeds", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         TapedAttr(w, L"v", L"a\x01" L"b\tc\nd\xD800" L"e");
         w.WriteValue(L"a\x02" L"b\tc\nd", -1, false);
         w.WriteValue("x\ty\nz", -1);
         w.WriteEndElement(L"A");
       },
       true},
      {"beyond ASCII", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         TapedAttr(w, L"v", L"\u00e9\u4e2d\U0001F600");
         w.WriteValue(L"\u00fc \U0001F600 \u20ac", -1, false);
         w.WriteEndElement(L"A");
       },
       true},
      {"carriage return in text", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteValue(L"a\r\nb", -1, false);
         w.WriteEndElement(L"A");
       },
       false},
      {"raw markup", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteRawData("<B/>", 4);
         w.WriteEndElement(L"A");
       },
       false},
      {"values written as they stand", raw,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteValue(L"x", -1, false);
         w.WriteEndElement(L"A");
       },
       false},
      {"an attribute twice", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         TapedAttr(w, L"v", L"1");
         TapedAttr(w, L"v", L"2");
         w.WriteEndElement(L"A");
       },
       false},
      {"UTF-16", utf16,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteEndElement(L"A");
       },
       false},
      {"attributes run into the name (a text no parser takes)", runTogether,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"a");
         TapedAttr(w, L"b", L"1");
         TapedAttr(w, L"c", L"2");
         w.WriteEndElement(L"a");
       },
       false},
      {"an end tag of another name", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteEndElement(L"B");
       },
       false},
      {"an end tag that extends the open name", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteEndElement(L"AB");
       },
       false},
      {"an end tag that is a prefix of the open name", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"AB");
         w.WriteEndElement(L"A");
       },
       false},
      {"an end tag whose character has the open name's low byte", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteEndElement(L"\u0141");
       },
       false},
      {"an element left open", plain,
       [&](IEosXMLSAXWriter& w) { w.WriteStartElement(L"A"); }, false},
      {"a second document element", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteEndElement(L"A");
         w.WriteStartElement(L"B");
         w.WriteEndElement(L"B");
       },
       false},
      {"text after the document element", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteEndElement(L"A");
         w.WriteValue(L"x", -1, false);
       },
       false},
      {"bytes of the system code set", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"A");
         w.WriteValue("\xC3\xA9", -1);
         w.WriteEndElement(L"A");
       },
       false},
      {"a name that is not plain", plain,
       [&](IEosXMLSAXWriter& w) {
         w.WriteStartElement(L"\u00c4");
         w.WriteEndElement(L"\u00c4");
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string bytes = WriteDocument(row.body, row.param);
    const XMLTextPiece whole{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    EXPECT_EQ(row.noted, XMLEventTapeOfLength(static_cast<long long>(bytes.size())));
    EXPECT_FALSE(XMLEventTapeOfLength(-1));
    std::unique_ptr<XMLEventTape> tape = XMLTakeEventTape(&whole, 1);
    ASSERT_EQ(row.noted, tape != nullptr);
    if (!tape) continue;
    EXPECT_EQ(tape->text, bytes);
    EXPECT_EQ(XMLTakeEventTape(&whole, 1), nullptr);  // taken once
    EXPECT_FALSE(XMLEventTapeOfLength(static_cast<long long>(bytes.size())));
    EventLines parsed, replayed;
    CExpatSAXReader parser, player;
    parser.SetContentHandler(&parsed);
    player.SetContentHandler(&replayed);
    ASSERT_EQ(parser.Parse(reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<unsigned>(bytes.size())),
              0);
    ASSERT_EQ(player.ParseTape(*tape), 0);
    EXPECT_EQ(parsed.lines, replayed.lines);
    EXPECT_NE(parsed.lines.find(L"</"), std::wstring::npos);
  }
  // Other bytes, in pieces or not, never take a tape.
  const std::string bytes = WriteDocument(rows[0].body, rows[0].param);
  std::string other = bytes;
  other[other.size() / 2] ^= 1;
  const XMLTextPiece changed{reinterpret_cast<const unsigned char*>(other.data()), other.size()};
  EXPECT_EQ(XMLTakeEventTape(&changed, 1), nullptr);
  const size_t half = bytes.size() / 2;
  const XMLTextPiece halves[] = {
      {reinterpret_cast<const unsigned char*>(bytes.data()), half},
      {reinterpret_cast<const unsigned char*>(bytes.data()) + half, bytes.size() - half}};
  EXPECT_NE(XMLTakeEventTape(halves, 2), nullptr);
}

// Output is handed to the stream in pieces: a stream that refuses bytes fails the document
// (at the latest at its end), and a text too big to note is still written whole, without
// notes.
TEST(CXMLSAXStreamWriter, PiecesReachTheStreamOrFailTheDocument) {
  class Refusing : public CEosDynamicMemoryStream {
   public:
    long WriteData(const unsigned char*, long long) override { return 1; }
  };
  for (bool plainText : {true, false}) {
    SCOPED_TRACE(plainText ? "noted text" : "text with raw markup");
    Refusing refusing;
    CXMLSAXStreamWriter w(&refusing, L"");
    ASSERT_EQ(w.WriteStartDocument(nullptr), 0);
    long rc = w.WriteStartElement(L"A");
    if (!plainText && rc == 0) rc = w.WriteRawData("<B/>", 4);
    if (rc == 0) rc = w.WriteEndElement(L"A");
    if (rc == 0) rc = w.WriteEndDocument();
    EXPECT_NE(rc, 0);
  }
  // Some megabytes of text in one document.
  XMLSAXDocumentParam param;
  const std::wstring chunk(1000, L'x');
  const std::string bytes = WriteDocument(
      [&](IEosXMLSAXWriter& w) {
        w.WriteStartElement(L"A");
        for (int i = 0; i < 6000; ++i) {
          w.WriteStartElement(L"B");
          w.WriteValue(chunk.c_str(), static_cast<int>(chunk.size()), false);
          w.WriteEndElement(L"B");
        }
        w.WriteEndElement(L"A");
      },
      param);
  EXPECT_GT(bytes.size(), 6000u * 1000u);
  const XMLTextPiece whole{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  EXPECT_EQ(XMLTakeEventTape(&whole, 1), nullptr);
  EventLines parsed;
  CExpatSAXReader parser;
  parser.SetContentHandler(&parsed);
  ASSERT_EQ(parser.Parse(reinterpret_cast<const unsigned char*>(bytes.data()),
                         static_cast<unsigned>(bytes.size())),
            0);
  EXPECT_EQ(parsed.lines.size(), 4u + 3u + 6000u * (3u + 1002u + 4u) + 4u + 5u);
}

// Numbers: the text is the value rounded to the decimals with the zeros cut, for values of
// every size and decimals of every count (the rounding itself is the reference here).
TEST(CXMLSAXStreamWriter, NumbersAreTheRoundedValue) {
  auto reference = [](double value, int decimals) {
    std::string s = DKFixedText(value, decimals);
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
  };
  uint64_t state = 0x9E3779B97F4A7C15ull;  // a fixed seed
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.0005, 2.675, 1e-12, -1e-12, 1048575.9999999,
                                1048576.0, 0.1 + 0.2, 123.456, 1e300, -1e300};
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = next();
    switch (i % 4) {
      case 0: values.push_back(static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 1000.0); break;
      case 1: values.push_back(static_cast<double>(bits % 100000000) / 8192.0 - 6000.0); break;
      case 2: values.push_back((static_cast<double>(bits >> 11) / 9007199254740992.0 - 0.5) * 2.5e6); break;
      default: {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
      }
    }
  }
  for (double v : values)
    for (int decimals = 0; decimals <= 10; ++decimals)
      ASSERT_EQ(CXMLSAXStreamWriter::FormatNumber(v, decimals), reference(v, decimals))
          << v << " at " << decimals;
}
