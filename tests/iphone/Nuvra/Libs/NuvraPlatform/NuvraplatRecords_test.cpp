// The reply builders on bytes alone: which replies parse, records from partial Records, the
// children dictionary, leading integers and which addresses count as web addresses.
#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraplatRecords.h"

#include <gtest/gtest.h>

#include "iphone/Nuvra/Libs/NuvraPlatform/NuvraXml.h"

namespace {

TEST(NuvraplatRecordsTest, WhichRepliesParse) {
  struct Case { const char* name; std::string bytes; bool parsed; };
  // The NUL case passes its length, 8, because a string built from the literal alone would end at
  // the NUL and leave just "<r>", which the unclosed case already covers. The bare document type
  // case shows that a DOCTYPE is refused even when it declares no entity.
  const Case kCases[] = {
      {"plain", "<r/>", true},
      {"declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?><r>中</r>", true},
      {"empty", "", false},
      {"not closed", "<r>", false},
      {"HTML", "<html><body><p>x</body></html>", false},
      {"internal entities", "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>", false},
      {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", false},
      {"document type only", "<!DOCTYPE r><r/>", false},
      {"nul inside", std::string("<r>\0</r>", 8), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.parsed, NuvraXmlDocument::Parse(c.bytes) != nullptr);
  }
}

TEST(NuvraplatRecordsTest, RecordsFromPartialElements) {
  auto doc = NuvraXmlDocument::Parse(
      "<Record><Title>a</Title><Title>b</Title><ISBN> 1 </ISBN><BookStatus>-3x</BookStatus>"
      "<Extra><Deep>d</Deep></Extra></Record>");
  ASSERT_TRUE(doc);
  NUvraplatBookItem item = NUvraplatBookItem::initWithXML(doc->root());
  EXPECT_EQ("a", item.title);  // the first child
  EXPECT_EQ(" 1 ", item.ISBN);
  // Reading stops at the x, so "-3x" gives -3 and is not rejected as a whole.
  EXPECT_EQ(-3, item.bookStatus);
  EXPECT_EQ("", item.identifier);
  // A null element gives a record with default fields, so a missing element needs no check before
  // this call.
  NUvraplatBookItem none = NUvraplatBookItem::initWithXML(nullptr);
  EXPECT_EQ(0, none.bookStatus);

  // Five child elements give four entries, because Title occurs twice and its last text wins, the
  // opposite of the record above. Extra has no text of its own; its value comes from the nested
  // Deep.
  std::map<std::string, std::string> dic = elementChildrenDic(doc->root());
  EXPECT_EQ("b", dic["Title"]);  // the later one
  EXPECT_EQ("d", dic["Extra"]);
  EXPECT_EQ(4u, dic.size());
  EXPECT_TRUE(elementChildrenDic(nullptr).empty());
}

TEST(NuvraplatRecordsTest, LeadingIntegers) {
  struct Case { const char* text; int value; };
  // Values beyond int are clamped to its ends and do not wrap. The lowest is written as
  // -2147483647 - 1 because 2147483648 does not fit an int.
  const Case kCases[] = {{"2a", 2}, {"", 0}, {"x1", 0}, {"  42", 42}, {"+7", 7}, {"-12", -12},
                         {"99999999999999", 2147483647}, {"-99999999999999", -2147483647 - 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.value, nuvraxml::LeadingInt(c.text));
  }
}

TEST(NuvraplatRecordsTest, WebAddresses) {
  struct Case { const char* url; bool web; };
  // The scheme matches in either case, but it must be http or https, a host must follow it, and a
  // space makes the address invalid.
  const Case kCases[] = {
      {"http://h/a.epub", true}, {"HTTPS://h:8/a?x=1", true}, {"ftp://h/a", false},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"http:///nohost", false},
      {"http://h/a b", false}, {"", false}, {"//h/a", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(c.web, NuvraIsWebAddress(c.url));
  }
}

TEST(NuvraplatRecordsTest, ListsNoteDownloadRecords) {
  auto doc = NuvraXmlDocument::Parse(
      "<r><TotalCount>9</TotalCount><Records>"
      "<Record><Identifier>A</Identifier><ContentURI>http://h/a.epub</ContentURI>"
      "<CoverUrl>http://h/a.jpg</CoverUrl></Record>"
      "<Record><Identifier>A</Identifier><ContentURI>http://h/a2.epub</ContentURI></Record>"
      "<Record><ContentURI>http://h/no-id.epub</ContentURI></Record>"
      "<NotRecord><Identifier>B</Identifier><ContentURI>http://h/b</ContentURI></NotRecord>"
      "</Records><Records><Record/></Records><TotalCount>1</TotalCount></r>");
  ASSERT_TRUE(doc);
  NuvraDownloadMap map;
  // The map is filled as a side effect of building the list.
  NuvraBookList list = nuvrabuild::BookList(doc->root(), &map);
  EXPECT_EQ("9", list.totalCount);  // the first TotalCount, the first Records
  // Both A records and the one without an Identifier are listed; NotRecord and the second Records
  // are passed over.
  EXPECT_EQ(3u, list.items.size());
  // The two A records share one key, and the record without an Identifier has no key to be noted
  // under.
  EXPECT_EQ(1u, map.size());
  auto a = map.Lookup("A");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ("http://h/a2.epub", a->contentURI);  // the later note replaces
  // The later note replaces the whole entry, so the cover address of the first A is not carried
  // over.
  EXPECT_EQ("", a->coverUrl);
  EXPECT_FALSE(map.Lookup("B").has_value());
}

}  // namespace
