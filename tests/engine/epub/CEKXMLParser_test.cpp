// The SAX reader base over memory streams: encodings, the transcoded re-read, early ends,
// stops the reader asks for, entities that must stay unread, and the name tests.
#include "engine/epub/CEKXMLParser.h"

#include "engine/base/IEosStream.h"
#include "engine/epub/EKResult.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Logs every event as "<name k=v>", text, "</name>"; marks events of a transcoded pass "*".
class LogReader : public CEKXMLParser {
 public:
  // Grows over passes and over documents, so a test that reuses a reader clears it by hand.
  std::wstring log;
  // Counts start tags over all passes, so an element reported in both passes would count twice.
  int starts = 0;
  const wchar_t* stopAfter = nullptr;  // RequestStop at the end of this element
  // Returned by IgnoreTagCase, which makes the reader's name tests ignore case.
  bool fold = false;

  long OnStartElement(const EK_XMLCHAR* name, const EK_XMLCHAR** atts) override {
    ++starts;
    log += IsTranscoded() ? L"*<" : L"<";
    log += name;
    // Names and values alternate and a null name ends the list, hence the step of two.
    for (const EK_XMLCHAR** a = atts; a[0]; a += 2) log += std::wstring(L" ") + a[0] + L"=" + a[1];
    log += L">";
    return 0;
  }
  long OnEndElement(const EK_XMLCHAR* name) override {
    log += std::wstring(L"</") + name + L">";
    // The end tag is logged before the stop is asked for, so the log still contains the element
    // that caused it.
    if (stopAfter && NameEqualTo(name, stopAfter)) RequestStop();
    return 0;
  }
  long OnCharacter(const EK_XMLCHAR* text, int length) override {
    // Goes by the length passed in and does not look for a terminator.
    log.append(text, static_cast<size_t>(length));
    return 0;
  }
  bool IgnoreTagCase() const override { return fold; }
};

long ParseBytes(CEKXMLParser& reader, const std::string& bytes) {
  // The stream parameters take a writable buffer, so the bytes are copied. The copy has to live
  // until the stream is destroyed; for an empty document &copy[0] is still a valid address, with
  // length 0.
  std::string copy = bytes;
  DK_MEMSTREAM_PARAM param;
  param.buffer = reinterpret_cast<unsigned char*>(&copy[0]);
  param.capacity = static_cast<long long>(copy.size());
  param.length = static_cast<long long>(copy.size());
  IEosStream* stream = nullptr;
  if (IEosStream::CreateEosStream(stream, DK_STREAM_MEMORY, &param, 0) != 0) return -1;
  const long rc = reader.ParseStream(stream);
  // Checked for failing documents too: ParseStream closes the stream whatever its result, and
  // destroying it stays with the caller.
  EXPECT_FALSE(stream->IsOpen());
  stream->Destroy();
  return rc;
}

// Writes the low byte first, so U+4E01 becomes 01 4E. It makes no surrogate pairs, so the text
// must stay at or below U+FFFF.
std::string Utf16Le(const std::wstring& text, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (wchar_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

}  // namespace

TEST(CEKXMLParser, Documents) {
  struct Case {
    const char* name;
    std::string bytes;
    long expect;
    std::wstring log;
  };
  // A leading "*" in the expected log means that the events came from the transcoded pass and none
  // from the first. In UTF-16LE, U+0A01 is stored as 01 0A and U+4E1F as 1F 4E; these bytes must
  // survive, although 01 and 1F in 8-bit text turn into spaces. The literal in that 8-bit row is
  // split after \x1F because a following b would be read as another hex digit.
  const Case kCases[] = {
      {"plain", "<r a='1'>x<b/></r>", EKR_OK, L"<r a=1>x<b></b></r>"},
      {"GBK re-read in a second pass",
       "<?xml version=\"1.0\" encoding=\"GBK\"?><r a=\"\xD6\xD0\">\xCE\xC4</r>", EKR_OK,
       L"*<r a=\u4E2D>\u6587</r>"},
      {"gb2312 any case", "<?xml version='1.0' encoding='GB2312'?><r>\xD6\xD0</r>", EKR_OK,
       L"*<r>\u4E2D</r>"},
      {"Big5", "<?xml version='1.0' encoding='big5'?><r>\xA4\xA4</r>", EKR_OK,
       L"*<r>\u4E2D</r>"},
      {"unknown encoding fails", "<?xml version='1.0' encoding='x-nothing'?><r/>",
       EKR_XML_PARSE, L""},
      {"UTF-16LE bytes that look like controls stay",
       Utf16Le(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"\u4E01\">\u0A01\u4E1F</r>",
               true),
       EKR_OK, L"<r a=\u4E01>\u0A01\u4E1F</r>"},
      {"UTF-16LE without mark", Utf16Le(L"<r>\u4E01</r>", false), EKR_OK, L"<r>\u4E01</r>"},
      {"astral character is one unit", "<r>a\xF0\xA0\x80\x80z</r>", EKR_OK,
       L"<r>a\U00020000z</r>"},
      {"controls in 8-bit text become spaces", "<r>a\x01\x1F" "b</r>", EKR_OK, L"<r>a  b</r>"},
      {"cut mid-element", "<r><a>x</a>", EKR_XML_PARSE, L"<r><a>x</a>"},
      {"cut in text", "<r>abc", EKR_XML_PARSE, L"<r>abc"},
      {"malformed", "<r></s>", EKR_XML_PARSE, L"<r>"},
      {"empty", "", EKR_XML_PARSE, L""},
      {"external entity stays unread",
       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r>[&x;]</r>", EKR_OK,
       L"<r>[]</r>"},
      {"external parameter entity stays unread",
       "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><r>k</r>", EKR_OK,
       L"<r>k</r>"},
      {"entity amplification refused",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
       "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
       "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
       "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]><r>&f;</r>",
       EKR_XML_PARSE, L"<r>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LogReader reader;
    EXPECT_EQ(c.expect, ParseBytes(reader, c.bytes));
    // A failing document is compared only if the row expects some events; with an empty expected
    // log just the result code is checked.
    if (c.expect == EKR_OK || !c.log.empty()) {
      // a failed amplification may have delivered text before it stopped
      if (std::string(c.name) == "entity amplification refused") {
        // Finding the text at position 0 makes this a prefix test. Each entity from b to f refers
        // 16 times to the one before it, so &f; would stand for 16^5, about a million, copies of
        // a.
        EXPECT_EQ(0u, reader.log.find(c.log));
      } else {
        EXPECT_EQ(c.log, reader.log);
      }
    }
  }
}

TEST(CEKXMLParser, GbkFirstPassStopsAtTheDeclaration) {
  LogReader reader;
  EXPECT_EQ(EKR_OK, ParseBytes(reader, "<?xml version='1.0' encoding='gbk'?><r><a/></r>"));
  // The document has two elements, r and a; a count of 4 would mean that both passes reported
  // them.
  EXPECT_EQ(2, reader.starts);  // each element once: nothing came from the first pass
  // The mark holds only while a document is being parsed and is gone once ParseStream returns.
  EXPECT_FALSE(reader.IsTranscoded());
}

TEST(CEKXMLParser, StopAskedForIsSuccess) {
  struct Case {
    const char* name;
    std::string bytes;
    long expect;
  };
  std::string longTail(5000, 'x');
  // The first two documents are malformed after the stop, which must not matter any more. In the
  // third no a element ever closes, so no stop is asked for and the unclosed r is an error as
  // usual.
  const Case kCases[] = {
      {"garbage after the stop", "<r><a/>junk<<<&", EKR_OK},
      {"stop beyond the first chunk", "<r>" + longTail + "<a/>" + longTail + "<<", EKR_OK},
      {"document ends before the stop", "<r><b/>", EKR_XML_PARSE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LogReader reader;
    reader.stopAfter = L"a";
    EXPECT_EQ(c.expect, ParseBytes(reader, c.bytes));
    EXPECT_EQ(std::wstring::npos, reader.log.find(L"junk"));
  }
}

TEST(CEKXMLParser, ReReadAboveTheCeilingIsRefused) {
  // The limit is static and shared by all readers, so it is put back below. The checks in between
  // are EXPECT and not ASSERT, since an early return would leave the limit of 100 in force for
  // later tests.
  const long long saved = CEKXMLParser::GetMaxDocumentSize();
  const std::string doc = "<?xml version='1.0' encoding='gbk'?><r>" + std::string(200, 'x') + "</r>";
  CEKXMLParser::SetMaxDocumentSize(100);
  LogReader small;
  EXPECT_EQ(EKR_OUTOFMEMORY, ParseBytes(small, doc));
  // The refusal comes before any event: the document has over 200 bytes against a limit of 100,
  // and nothing of it is reported.
  EXPECT_EQ(L"", small.log);
  CEKXMLParser::SetMaxDocumentSize(saved);
  LogReader whole;
  // The same document passes under the restored limit, so the size alone caused the refusal.
  EXPECT_EQ(EKR_OK, ParseBytes(whole, doc));
}

TEST(CEKXMLParser, ReusedForSeveralStreams) {
  // One reader goes through a failed document, a transcoded one and a plain one. The last log has
  // no "*", so neither the error nor the transcoded state carries over.
  LogReader reader;
  EXPECT_EQ(EKR_XML_PARSE, ParseBytes(reader, "<r>"));
  reader.log.clear();
  EXPECT_EQ(EKR_OK, ParseBytes(reader, "<?xml version='1.0' encoding='gbk'?><s/>"));
  reader.log.clear();
  EXPECT_EQ(EKR_OK, ParseBytes(reader, "<t/>"));
  EXPECT_EQ(L"<t></t>", reader.log);
  EXPECT_EQ(EKR_INVALIDARG, reader.ParseStream(nullptr));
}

TEST(CEKXMLParser, NameTests) {
  struct Case {
    const char* name;
    bool fold;
    const wchar_t* a;
    const wchar_t* b;
    bool equal, equalWithoutNS, withNS;
    // What NameWithNS leaves behind: the part after the colon when the prefix matches, otherwise
    // the whole name.
    const wchar_t* rest;
  };
  // The colon decides in both directions. "opf:item" equals "item" without its prefix but "xitem"
  // does not, and "dc:title" has the prefix "dc" but "dctitle" does not.
  const Case kCases[] = {
      {"exact", false, L"item", L"item", true, true, false, L"item"},
      {"case differs", false, L"Item", L"item", false, false, false, L"Item"},
      {"case folded", true, L"Item", L"item", true, true, false, L"Item"},
      {"prefixed", false, L"opf:item", L"item", false, true, false, L"opf:item"},
      {"suffix without colon", false, L"xitem", L"item", false, false, false, L"xitem"},
      {"prefix test", false, L"dc:title", L"dc", false, false, true, L"title"},
      {"prefix test folded", true, L"DC:title", L"dc", false, false, true, L"title"},
      {"prefix without colon", false, L"dctitle", L"dc", false, false, false, L"dctitle"},
      {"null", false, nullptr, L"x", false, false, false, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LogReader reader;
    reader.fold = c.fold;
    EXPECT_EQ(c.equal, reader.NameEqualTo(c.a, c.b));
    EXPECT_EQ(c.equalWithoutNS, reader.NameEqualWithoutNS(c.a, c.b));
    // Starts as null, so the row with a null name also shows that no pointer is made up for it.
    const EK_XMLCHAR* rest = nullptr;
    EXPECT_EQ(c.withNS, reader.NameWithNS(c.a, c.b, rest));
    if (c.rest) {
      EXPECT_STREQ(c.rest, rest);
    } else {
      EXPECT_EQ(nullptr, rest);
    }
  }
  LogReader reader;
  // Two attributes that differ only in case: without folding each lookup must find its own value,
  // whichever comes first.
  const EK_XMLCHAR* atts[] = {L"id", L"1", L"ID", L"2", nullptr, nullptr};
  EXPECT_STREQ(L"1", reader.AttrValue(atts, L"id"));
  EXPECT_STREQ(L"2", reader.AttrValue(atts, L"ID"));
  EXPECT_EQ(nullptr, reader.AttrValue(atts, L"href"));
}

TEST(CEKXMLParser, DeclaredPrefix) {
  const wchar_t* kNs = L"http://www.idpf.org/2007/opf";
  struct Case {
    const char* name;
    std::vector<const EK_XMLCHAR*> atts;  // name, value pairs
    const wchar_t* expect;
  };
  // The namespace name is compared without regard to case but over its full length, so one with
  // "/x" added and one cut short both fail. With several matching declarations the last wins, here
  // b over a.
  const Case kCases[] = {
      {"declared", {L"xmlns:opf", kNs}, L"opf"},
      {"namespace name in another case", {L"xmlns:o", L"HTTP://www.IDPF.org/2007/OPF"}, L"o"},
      {"the last declaration wins", {L"xmlns:a", kNs, L"id", L"x", L"xmlns:b", kNs}, L"b"},
      {"default namespace has no prefix", {L"xmlns", kNs}, nullptr},
      {"empty prefix", {L"xmlns:", kNs}, nullptr},
      {"other namespace", {L"xmlns:dc", L"http://purl.org/dc/elements/1.1/"}, nullptr},
      {"namespace name longer", {L"xmlns:opf", L"http://www.idpf.org/2007/opf/x"}, nullptr},
      {"namespace name shorter", {L"xmlns:opf", L"http://www.idpf.org/2007/op"}, nullptr},
      {"no attributes", {}, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The rows leave out the terminator, so a copy gets one: a null name and a null value. The row
    // without attributes then becomes a valid empty list, which differs from the null list tested
    // at the end.
    std::vector<const EK_XMLCHAR*> atts = c.atts;
    atts.push_back(nullptr);
    atts.push_back(nullptr);
    LogReader reader;
    const EK_XMLCHAR* got = reader.DeclaredPrefix(atts.data(), kNs);
    if (c.expect) {
      EXPECT_STREQ(c.expect, got);
    } else {
      EXPECT_EQ(nullptr, got);
    }
  }
  LogReader reader;
  EXPECT_EQ(nullptr, reader.DeclaredPrefix(nullptr, kNs));
}
