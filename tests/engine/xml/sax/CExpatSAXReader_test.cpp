// The expat reader: event order, skipped subtrees, joined text runs, chunking, malformed and
// empty input, characters beyond the BMP, and handlers that throw.
#include "engine/xml/sax/CExpatSAXReader.h"

#include "engine/base/CEosMemoryStream.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records every event as one line; refuses the elements named in skip and throws at throwAt.
class Recorder : public CEosXMLSAXContentHandler {
 public:
  std::vector<std::wstring> events;
  std::wstring skip;
  std::wstring throwAt;

  long StartDocument() override { events.push_back(L"doc"); return 0; }
  long EndDocument() override { events.push_back(L"/doc"); return 0; }
  long StartElement(const wchar_t* name) override {
    events.push_back(std::wstring(L"<") + name);
    if (throwAt == name) throw std::runtime_error("broken structure");
    return skip == name ? 1 : 0;
  }
  long EndElement(const wchar_t* name) override {
    events.push_back(std::wstring(L"</") + name);
    return 0;
  }
  long AttributeNode(const wchar_t* name, __DK_VARIANT value) override {
    EXPECT_EQ(value.type, __DK_VARIANT::TEXT);
    events.push_back(std::wstring(L"@") + name + L"=" + value.pText);
    return 0;
  }
  long TextNode(__DK_VARIANT value) override {
    EXPECT_EQ(value.type, __DK_VARIANT::TEXT);
    events.push_back(std::wstring(L"#") + value.pText);
    return 0;
  }
};

std::wstring Join(const std::vector<std::wstring>& v) {
  std::wstring out;
  for (const std::wstring& s : v) out += s + L"|";
  return out;
}

long ParseBytes(const std::string& xml, Recorder& rec) {
  CExpatSAXReader reader;
  reader.SetContentHandler(&rec);
  return reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()),
                      static_cast<unsigned>(xml.size()));
}

TEST(CExpatSAXReader, EventTables) {
  struct Case {
    const char* name;
    std::string xml;
    const wchar_t* skip;
    long expect;
    const wchar_t* events;
  };
  const Case kCases[] = {
      {"skipped subtree", "<a><b x='1'><c/>t</b><d/></a>", L"b", 0,
       L"doc|<a|<b|<d|</d|</a|/doc|"},
      {"nested skip keeps depth", "<a><b><b><c/></b></b><d/></a>", L"b", 0,
       L"doc|<a|<b|<d|</d|</a|/doc|"},
      {"mixed content", "<p>one<br/>two</p>", L"", 0,
       L"doc|<p|#one|<br|</br|#two|</p|/doc|"},
      {"entity and CDATA joined", "<p>a&amp;b<![CDATA[c]]>d</p>", L"", 0,
       L"doc|<p|#a&bcd|</p|/doc|"},
      {"attributes in order, normalised", "<r b='2' a=' x&#10;y '/>", L"", 0,
       L"doc|<r|@b=2|@a= x\ny |</r|/doc|"},
      {"white space between elements", "<r>\n  <e/>\n</r>", L"", 0,
       L"doc|<r|#\n  |<e|</e|#\n|</r|/doc|"},
      {"comments, PIs and declaration give nothing",
       "<?xml version='1.0'?><!-- c --><r><?pi x?></r>", L"", 0, L"doc|<r|</r|/doc|"},
      {"malformed after events", "<r><e>x</r>", L"", XMLR_SAX_MEMPARSE,
       L"doc|<r|<e|/doc|"},  // the run before the error never closed
      {"U+20000 in value and text", "<r v='\xF0\xA0\x80\x80'>\xF0\xA0\x80\x80z</r>", L"", 0,
       L"doc|<r|@v=\U00020000|#\U00020000z|</r|/doc|"},
      {"prefixed names and xmlns as written", "<p:r xmlns:p='u' p:a='1'/>", L"", 0,
       L"doc|<p:r|@xmlns:p=u|@p:a=1|</p:r|/doc|"},
      {"external entity not loaded",
       "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><r>&e;</r>", L"", 0,
       L"doc|<r|</r|/doc|"},
      {"UTF-16 with its mark", std::string("\xFF\xFE<\0r\0/\0>\0", 10), L"", 0,
       L"doc|<r|</r|/doc|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    rec.skip = c.skip;
    EXPECT_EQ(ParseBytes(c.xml, rec), c.expect);
    EXPECT_EQ(Join(rec.events), c.events);
  }
}

std::string Amplifying() {
  std::string xml = "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>";
  const char* prev = "a";
  const char* names[] = {"b", "c", "d", "e", "f", "g", "h", "i"};
  for (const char* n : names) {
    xml += std::string("<!ENTITY ") + n + " '";
    for (int i = 0; i < 10; ++i) xml += std::string("&") + prev + ";";
    xml += "'>";
    prev = n;
  }
  xml += "]><r>&i;</r>";
  return xml;
}

TEST(CExpatSAXReader, EntityAmplificationIsRefused) {
  Recorder rec;
  EXPECT_EQ(ParseBytes(Amplifying(), rec), XMLR_SAX_MEMPARSE);
}

// Readers on a thread take over the parser of the one before: whatever that one met, the next
// reads its document whole, with the same protections, and a reader inside a handler has a
// parser of its own.
TEST(CExpatSAXReader, ReadersAfterFailedOnesReadWhole) {
  class Nesting : public Recorder {
   public:
    long StartElement(const wchar_t* name) override {
      if (std::wstring(name) == L"inner") {
        Recorder inner;
        EXPECT_EQ(ParseBytes("<n a='1'>x</n>", inner), 0);
        events.push_back(L"[" + Join(inner.events) + L"]");
      }
      return Recorder::StartElement(name);
    }
  };
  const std::wstring whole = L"doc|<a|@k=v|#t|<b|</b|</a|/doc|";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Recorder thrown;
    thrown.throwAt = L"b";
    EXPECT_EQ(ParseBytes("<a><b/><c/></a>", thrown), XMLR_SAX_MEMPARSE);
    Recorder after;
    EXPECT_EQ(ParseBytes("<a k='v'>t<b/></a>", after), 0);
    EXPECT_EQ(Join(after.events), whole);
    Recorder broken;
    EXPECT_EQ(ParseBytes("<a><b></a>", broken), XMLR_SAX_MEMPARSE);
    Recorder amplified;
    EXPECT_EQ(ParseBytes(Amplifying(), amplified), XMLR_SAX_MEMPARSE);
    { CExpatSAXReader unused; }
    Nesting nesting;
    EXPECT_EQ(ParseBytes("<a><inner/></a>", nesting), 0);
    EXPECT_EQ(Join(nesting.events), L"doc|<a|[doc|<n|@a=1|#x|</n|/doc|]|<inner|</inner|</a|/doc|");
    Recorder last;
    EXPECT_EQ(ParseBytes("<a k='v'>t<b/></a>", last), 0);
    EXPECT_EQ(Join(last.events), whole);
  }
}

TEST(CExpatSAXReader, StreamOfExactlyOneChunkIsReadInTwoSteps) {
  // Counts the reads the stream serves, so the final empty chunk is seen.
  class CountingStream : public CEosMemoryStream {
   public:
    using CEosMemoryStream::CEosMemoryStream;
    int reads = 0;
    long GetData(unsigned char* buffer, long long size, long long& read) override {
      ++reads;
      return CEosMemoryStream::GetData(buffer, size, read);
    }
  };
  std::string xml = "<r>";
  xml += std::string(CExpatSAXReader::kChunkSize - 7, 'x');
  xml += "</r>";
  ASSERT_EQ(xml.size(), static_cast<size_t>(CExpatSAXReader::kChunkSize));
  CountingStream stream(reinterpret_cast<unsigned char*>(&xml[0]), xml.size(), xml.size());
  ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
  Recorder rec;
  CExpatSAXReader reader;
  reader.SetContentHandler(&rec);
  EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(&stream)), 0);
  EXPECT_EQ(stream.reads, 2);
  ASSERT_EQ(rec.events.size(), 5u);
  EXPECT_EQ(rec.events[2].size(), 1u + CExpatSAXReader::kChunkSize - 7);  // one joined run
}

TEST(CExpatSAXReader, EmptyStreamGivesBothDocumentEventsAndFails) {
  unsigned char byte = 0;
  CEosMemoryStream stream(&byte, 1, 0);
  ASSERT_EQ(stream.Open(DK_OPENMODE_READ), 0);
  Recorder rec;
  CExpatSAXReader reader;
  reader.SetContentHandler(&rec);
  EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(&stream)), DKR_FAILED);
  EXPECT_EQ(Join(rec.events), L"doc|/doc|");
}

TEST(CExpatSAXReader, BadArguments) {
  CExpatSAXReader reader;
  Recorder rec;
  reader.SetContentHandler(&rec);
  unsigned char byte = '<';
  EXPECT_EQ(reader.Parse(static_cast<IEosStream*>(nullptr)), DKR_INVALIDARG);
  EXPECT_EQ(reader.Parse(static_cast<const unsigned char*>(nullptr), 4), DKR_INVALIDARG);
  EXPECT_EQ(reader.Parse(&byte, 0), DKR_INVALIDARG);
  EXPECT_EQ(reader.Parse(static_cast<CSXCLibStream*>(nullptr)), DKR_NOTSUPPORTED);
  EXPECT_TRUE(rec.events.empty());
}

TEST(CExpatSAXReader, NoHandlerStillParses) {
  CExpatSAXReader reader;
  const std::string xml = "<r><e a='1'>t</e></r>";
  EXPECT_EQ(reader.Parse(reinterpret_cast<const unsigned char*>(xml.data()), xml.size()), 0);
}

TEST(CExpatSAXReader, ThrowingHandlerEndsTheParse) {
  Recorder rec;
  rec.throwAt = L"b";
  EXPECT_EQ(ParseBytes("<a><b/><c/></a>", rec), XMLR_SAX_MEMPARSE);
  EXPECT_EQ(Join(rec.events), L"doc|<a|<b|");
}

TEST(CExpatSAXReader, WideTextIsReadAsUTF8) {
  struct Case {
    const char* name;
    const wchar_t* text;
    long expect;
    const wchar_t* events;
  };
  const Case kCases[] = {
      {"CJK and beyond the BMP", L"<r v='\u4E2D'>\U00020000</r>", 0,
       L"doc|<r|@v=\u4E2D|#\U00020000|</r|/doc|"},
      {"malformed", L"<r>", 1, L"doc|<r|/doc|"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Recorder rec;
    CExpatSAXReader reader;
    reader.SetContentHandler(&rec);
    EXPECT_EQ(reader.Parse(c.text), c.expect);
    EXPECT_EQ(Join(rec.events), c.events);
  }
}

}  // namespace
