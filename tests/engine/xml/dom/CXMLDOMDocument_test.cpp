// The DOM: paths found and made, the creation bound, escaping and unescaping, attributes,
// UTF-8 and UTF-16 saves that read back, and input refused before TinyXML sees it.
#include "engine/xml/dom/CXMLDOMDocument.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Answers null when the parser refuses the input. The explicit size lets the bytes contain zeros,
// which the UTF-16 cases rely on.
std::unique_ptr<CXMLDOMDocument> Open(const std::string& xml) {
  return std::unique_ptr<CXMLDOMDocument>(CEosXMLParser::OpenXMLForDocument(
      reinterpret_cast<const unsigned char*>(xml.data()), static_cast<long>(xml.size())));
}

// Mode 0 saves as UTF-8. The buffer belongs to the document class and must go back through
// ReleaseBuffer once its bytes are copied.
std::string SaveUTF8(const CXMLDOMDocument& doc) {
  unsigned char* buffer = nullptr;
  long length = 0;
  EXPECT_TRUE(doc.SaveXML(0, buffer, length));
  std::string out(reinterpret_cast<char*>(buffer), static_cast<size_t>(length));
  CXMLDOMDocument::ReleaseBuffer(buffer);
  return out;
}

class CXMLDOMDocumentTest : public testing::Test {
 protected:
  void SetUp() override { CEosXMLParser::Initialize(); }
};

// Runs GetNodeOfXPath over one small document and checks both the answer and what the call did to
// the tree, since a path may create the elements it names.
TEST_F(CXMLDOMDocumentTest, XPathTable) {
  struct Case {
    const char* name;
    const wchar_t* path;
    bool findOnly;
    long expect;
    // Null skips the comparison, as for the case that makes a thousand elements.
    const char* after;  // the saved document afterwards
  };
  const char* kStart = "<Form><Field>a</Field><Other/></Form>";
  const char* kSame = "<Form><Field>a</Field><Other /></Form>";  // as TinyXML prints it
  // Missing elements are appended after the existing children: Field[3] with one Field present
  // adds two behind Other. Other[1001] has one and needs 1000 more, which is still allowed. In
  // /Form/New/X[5000] the step for New succeeds and is not undone when the step for X is refused.
  // A[2]/B makes two A elements and puts B in the second.
  const Case kCases[] = {
      {"make the third Field", L"/Form/Field[3]", false, 0,
       "<Form><Field>a</Field><Other /><Field /><Field /></Form>"},
      {"find only: missing", L"/Form/Field[3]", true, 1, kSame},
      {"find existing", L"/Form/Field", true, 0, kSame},
      {"find the root", L"/Form", true, 0, kSame},
      {"no leading slash", L"Form/Field", false, 1, kSame},
      {"trailing slash", L"/Form/Field/", false, 1, kSame},
      {"two slashes", L"/Form//Field", false, 1, kSame},
      {"open bracket", L"/Form/Field[2", false, 1, kSame},
      {"close bracket only", L"/Form/Field]2", false, 1, kSame},
      {"index 0", L"/Form/Field[0]", false, 1, kSame},
      {"another root", L"/Page/Field", false, 1, kSame},
      {"beyond the creation bound", L"/Form/Field[100000000]", false, 1, kSame},
      {"at the creation bound", L"/Form/Other[1001]", false, 0, nullptr},
      {"made, then a later step fails", L"/Form/New/X[5000]", false, 1,
       "<Form><Field>a</Field><Other /><New /></Form>"},
      {"nested creation", L"/Form/A[2]/B", false, 0,
       "<Form><Field>a</Field><Other /><A /><A><B /></A></Form>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh document, because a successful path can change it.
    auto doc = Open(kStart);
    ASSERT_TRUE(doc);
    CXMLDOMNode node;
    EXPECT_EQ(doc->GetNodeOfXPath(c.path, &node, c.findOnly), c.expect);
    if (c.after) {
      // Compared for refused paths too: apart from the half-made one, they must leave the document
      // as it was.
      EXPECT_EQ(SaveUTF8(*doc), c.after);
    }
    if (c.expect == 0) {
      EXPECT_FALSE(node.IsEmpty());
    }
  }
  auto doc = Open(kStart);
  EXPECT_EQ(doc->GetNodeOfXPath(L"/Form", nullptr, true), DKR_INVALIDARG);
}

// Checks what SetText stores with and without escaping, what GetText makes of it, and that the
// stored form survives a save and a reopening.
TEST_F(CXMLDOMDocumentTest, TextsAndEscaping) {
  CXMLDOMDocument doc;
  // The caller owns the returned node object, but the element itself stays in the document.
  std::unique_ptr<CXMLDOMNode> root(doc.CreateRootNode(L"Data"));
  ASSERT_TRUE(root);
  // A document takes one root: the second request answers null and, as the save shows, changes
  // nothing.
  EXPECT_EQ(doc.CreateRootNode(L"Again"), nullptr);
  EXPECT_EQ(SaveUTF8(doc), "<Data />");

  struct Case {
    const char* name;
    const wchar_t* text;
    bool escape;
    const wchar_t* stored;     // GetText without unescape
    const wchar_t* readBack;   // GetText with unescape
  };
  // With escaping, a character XML cannot hold becomes a backslash and four hex digits, so a form
  // feed is stored as \000C; a backslash is doubled to keep the two apart when read back. Without
  // escaping such a character turns into a space and cannot be recovered. U+20000 is valid and
  // stays as it is in both modes.
  const Case kCases[] = {
      {"form feed off", L"a\fb", false, L"a b", L"a b"},
      {"form feed on", L"a\fb", true, L"a\\000Cb", L"a\fb"},
      {"line feed on", L"a\nb\\c", true, L"a\\000Ab\\\\c", L"a\nb\\c"},
      {"plain on", L"plain", true, L"plain", L"plain"},
      {"beyond the BMP kept", L"\U00020000x", false, L"\U00020000x", L"\U00020000x"},
      {"non-characters off", L"a\uFFFEb", false, L"a b", L"a b"},
      {"non-characters on", L"a\uFFFEb\U00020000", true, L"a\\FFFEb\U00020000", L"a\uFFFEb\U00020000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(root->SetText(c.text, c.escape), 0);
    CUnicodeString raw, back;
    EXPECT_EQ(root->GetText(raw, false), 0);
    EXPECT_STREQ(raw.GetBuffer(), c.stored);
    EXPECT_EQ(root->GetText(back, true), 0);
    EXPECT_STREQ(back.GetBuffer(), c.readBack);
    // The saved form reads back to the same stored text.
    auto again = Open(SaveUTF8(doc));
    ASSERT_TRUE(again);
    CUnicodeString reread;
    EXPECT_EQ(again->GetTextOfXPath(L"/Data", reread), 0);
    // The comparison is with the stored form, not the original text: escapes travel through the
    // file as ordinary characters.
    EXPECT_STREQ(reread.GetBuffer(), c.stored);
  }

  // SetText replaces child elements as well as text.
  delete root->AppendNewElementChild(L"Child");
  root->SetText(L"only", false);
  EXPECT_EQ(SaveUTF8(doc), "<Data>only</Data>");
  // There is no Item yet, so two are made and only the second gets the text. The earlier text of
  // Data stays in front, and the markup characters are saved as entities.
  EXPECT_EQ(doc.SetTextOfXPath(L"/Data/Item[2]", L"x<&"), 0);
  EXPECT_EQ(SaveUTF8(doc), "<Data>only<Item /><Item>x&lt;&amp;</Item></Data>");
}

// Walks attributes and element children, and keeps apart the answers for a bad argument, for
// something not found and for an empty node.
TEST_F(CXMLDOMDocumentTest, AttributesAndChildren) {
  auto doc = Open("<r a='1' b='2'><c/><!-- note --><d/></r>");
  ASSERT_TRUE(doc);
  CXMLDOMNode root;
  ASSERT_EQ(doc->GetRootElement(&root), 0);
  EXPECT_EQ(root.GetAttributeCount(), 2);
  CUnicodeString name, value;
  EXPECT_EQ(root.GetAttributeByIndex(0, name), 0);
  EXPECT_STREQ(name.GetBuffer(), L"a");
  // An index past the end is a failed lookup, while a negative one is an invalid argument.
  EXPECT_EQ(root.GetAttributeByIndex(2, name), DKR_FAILED);
  EXPECT_EQ(root.GetAttributeByIndex(-1, name), DKR_INVALIDARG);
  EXPECT_EQ(root.GetAttributeByName(L"b", value), 0);
  EXPECT_STREQ(value.GetBuffer(), L"2");
  EXPECT_EQ(root.GetAttributeByName(L"z", value), DKR_FAILED);
  // Replaces the existing b in place. Attribute values are cleaned like unescaped text: the form
  // feed becomes a space.
  EXPECT_EQ(root.SetAttribute(L"b", L"x\fy\U00020000"), 0);
  EXPECT_EQ(root.GetAttributeByName(L"b", value), 0);
  EXPECT_STREQ(value.GetBuffer(), L"x y\U00020000");
  EXPECT_EQ(root.SetAttribute(L"", L"v"), DKR_INVALIDARG);

  CXMLDOMNode c, d, none;
  ASSERT_EQ(root.GetFirstElementChild(&c), 0);
  ASSERT_EQ(c.GetNextElementSibling(&d), 0);  // the comment is skipped
  EXPECT_EQ(d.GetName(name), 0);
  EXPECT_STREQ(name.GetBuffer(), L"d");
  EXPECT_EQ(d.GetNextElementSibling(&none), DKR_FAILED);
  // The failed sibling call left this node empty, and an empty node answers with its own code, or
  // -1 for a count, instead of crashing.
  EXPECT_EQ(none.GetName(name), XMLDOM_NONODE);
  EXPECT_EQ(none.GetAttributeCount(), -1);
  // The empty name is refused although the index is good, and in the next call index 0 is refused
  // although a child c exists.
  EXPECT_EQ(root.GetElementChildByName(L"", &c, 1), DKR_INVALIDARG);
  EXPECT_EQ(root.GetElementChildByName(L"c", &c, 0), DKR_INVALIDARG);
  EXPECT_EQ(root.DeleteChild(&root), DKR_FAILED);  // not its own child
  EXPECT_EQ(root.DeleteChild(&d), 0);
  // The save puts attributes in double quotes, writes U+20000 as its four UTF-8 bytes and keeps
  // the comment node that the element walk passed over.
  EXPECT_EQ(SaveUTF8(*doc), "<r a=\"1\" b=\"x y\xF0\xA0\x80\x80\"><c /><!-- note --></r>");
}

// Builds inputs in several encodings and depths and checks which of them open.
TEST_F(CXMLDOMDocumentTest, OpeningInput) {
  std::string utf16 = "\xFF\xFE";
  const wchar_t* text = L"<r v='\U00020000'/>";
  // Encodes the text as little-endian UTF-16 by hand. For U+20000, subtracting 0x10000 leaves
  // 0x10000; its upper ten bits are 0x40 and its lower ten are 0, giving the pair D840 DC00.
  for (const wchar_t* p = text; *p; ++p) {
    uint32_t c = static_cast<uint32_t>(*p);
    if (c >= 0x10000) {
      c -= 0x10000;
      uint32_t hi = 0xD800 | (c >> 10), lo = 0xDC00 | (c & 0x3FF);
      utf16 += static_cast<char>(hi & 0xFF);
      utf16 += static_cast<char>(hi >> 8);
      utf16 += static_cast<char>(lo & 0xFF);
      utf16 += static_cast<char>(lo >> 8);
    } else {
      utf16 += static_cast<char>(c);
      utf16 += '\0';
    }
  }
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  std::string justDeep, tooDeep;
  // The quoted /> must not be taken for the end of an empty element: a depth count that ignored
  // quotes would see no nesting here. The outer b added below then takes the same text one level
  // past the bound.
  for (int i = 0; i < CEosXMLParser::kMaxDepth; ++i) justDeep += "<a x='/>'>";
  for (int i = 0; i < CEosXMLParser::kMaxDepth; ++i) justDeep += "</a>";
  tooDeep = "<b>" + justDeep + "</b>";
  struct Case {
    const char* name;
    std::string bytes;
    bool opens;
  };
  // The first case is well formed and refused for its length alone. The UTF-32 mark starts with
  // the same two bytes as the UTF-16 one, so the zeros after it must tell them apart; its explicit
  // length of 8 keeps those zeros in the string. EE opens a three-byte UTF-8 sequence that the two
  // truncated cases never complete.
  const Case kCases[] = {
      {"four bytes", "<r/>", false},
      {"plain", "<r>t</r>", true},
      {"UTF-8 mark", "\xEF\xBB\xBF<r/>", true},
      {"UTF-16 mark", utf16, true},
      {"UTF-32 mark", std::string("\xFF\xFE\0\0<\0\0\0", 8), false},
      {"malformed", "<r><x></r>", false},
      {"truncated UTF-8 at the end", "<r>a</r>\xEE\xEE", false},
      {"truncated UTF-8 before an entity", "<r>\xEE&#x</r>", false},
      {"200,000 nested elements", deep, false},
      {"at the depth bound, quotes hiding />", justDeep, true},
      {"one past the depth bound", tooDeep, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<bool>(Open(c.bytes)), c.opens);
  }
  auto doc = Open(utf16);
  ASSERT_TRUE(doc);
  CXMLDOMNode root;
  ASSERT_EQ(doc->GetRootElement(&root), 0);
  CUnicodeString v;
  EXPECT_EQ(root.GetAttributeByName(L"v", v), 0);
  // The surrogate pair arrives as one character again.
  EXPECT_STREQ(v.GetBuffer(), L"\U00020000");
}

// Debian's TinyXML keeps the white space of a text but never a text of white space alone.
TEST_F(CXMLDOMDocumentTest, WhiteSpaceInsideTextsIsKept) {
  auto doc = Open("<r>\n  <a> x  y </a>\n</r>");
  ASSERT_TRUE(doc);
  EXPECT_EQ(SaveUTF8(*doc), "<r><a> x  y </a></r>");
}

// Compares a UTF-16 save byte by byte: the mark, a declaration the source did not have, the
// content and a final zero unit.
TEST_F(CXMLDOMDocumentTest, UTF16Save) {
  auto doc = Open("<r>\xF0\xA0\x80\x80</r>");
  ASSERT_TRUE(doc);
  unsigned char* buffer = nullptr;
  long length = 0;
  ASSERT_TRUE(doc->SaveXML(1, buffer, length));
  // The reported length leaves out the closing zero unit, so two more bytes are copied to check
  // it.
  std::string bytes(reinterpret_cast<char*>(buffer), static_cast<size_t>(length) + 2);
  CXMLDOMDocument::ReleaseBuffer(buffer);
  std::string expect = "\xFF\xFE";
  for (const char* c = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><r>"; *c; ++c)
    expect += std::string(1, *c) + '\0';
  // U+20000 as the surrogates D840 and DC00, low byte first.
  expect += std::string("\x40\xD8\x00\xDC", 4);
  for (const char* c = "</r>"; *c; ++c) expect += std::string(1, *c) + '\0';
  expect += std::string(2, '\0');  // the zero unit after the counted length
  EXPECT_EQ(bytes, expect);
  // An unknown encoding number is refused, and so is a document without a root.
  EXPECT_FALSE(doc->SaveXML(2, buffer, length));
  CXMLDOMDocument empty;
  EXPECT_FALSE(empty.SaveXML(0, buffer, length));

  // The UTF-16 save opens again.
  ASSERT_TRUE(doc->SaveXML(1, buffer, length));
  std::unique_ptr<CXMLDOMDocument> again(CEosXMLParser::OpenXMLForDocument(buffer, length));
  // Released before the new document is read, so the parser must have kept its own copy of the
  // input.
  CXMLDOMDocument::ReleaseBuffer(buffer);
  ASSERT_TRUE(again);
  CUnicodeString text;
  EXPECT_EQ(again->GetTextOfXPath(L"/r", text), 0);
  EXPECT_STREQ(text.GetBuffer(), L"\U00020000");
}

}  // namespace
