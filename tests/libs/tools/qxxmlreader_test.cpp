// The quick XML reader: every text it takes builds TinyXML's own tree, every text it declines
// is left to TinyXML, and ParseXml answers as the depth check and TinyXML always answered.
#include "libs/tools/qxxmlreader.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>

#include "libs/tools/qxxmlguard.h"

namespace {

// Walks the tree with TinyXML's printing visitor, which turns comparing two trees into comparing
// two strings and shows the difference when a test fails.
std::string Printed(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  doc.Accept(&printer);
  return printer.Str();
}

// Every level carries an attribute and the innermost holds the text, so NestWithText(2) gives "<a
// x='1'><a x='1'>t</a></a>". At kMaxXmlDepth levels the quick reader must still take it, and one
// level more must be declined.
std::string NestWithText(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<a x='1'>";
  s += "t";
  for (int i = 0; i < levels; ++i) s += "</a>";
  return s;
}

// Runs each text through the quick reader, TinyXML alone and ParseXml, and compares the outcomes.
// A row states only whether the quick reader takes the text; what a declined text should give is
// not listed, because TinyXML's own result is the reference for it.
TEST(XmlReader, BuildsTinyXmlsTreeOrDeclines) {
  struct Case { const char* name; std::string text; bool quick; };
  const Case kCases[] = {
      {"reply", "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"210\" errno=\"0\">"
                "<item id=\"c1\" title=\"\xE8\xAF\xBE &amp; more\"/><item id='c2'></item></root>", true},
      {"declaration in any order", "<?xml standalone='yes' encoding=\"GBK\" version='1.0' ?>\n<r/>", true},
      {"declaration with empty value", "<?xml version=\"\"?><r/>", true},
      {"the five entities", "<r a=\"&amp;&lt;&gt;&quot;&apos;\">&amp;&lt;&gt;&quot;&apos;</r>", true},
      {"other quote inside a value", "<r a=\"it's\" b='say \"x\"'/>", true},
      {"tabs and newlines kept in a value", "<r a=\" p  q\tr\ns \"/>", true},
      {"'>' in a value and in text", "<r a='1>2'>a>b</r>", true},
      {"text condensed", "<r>\n  x  y\tz\r\n w  </r>", true},
      {"entities among spaces", "<r>x &amp;  y</r>", true},
      {"blank text dropped", "<r>  <a/> \n <b/>\t</r>", true},
      {"mixed text and elements", "<r>t<a/>u <b>v</b> w</r>", true},
      {"UTF-8 of every length", "<r a='\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80'>\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80</r>", true},
      {"empty value", "<r a=\"\"/>", true},
      {"space before the tag's end", "<r a='1' \n/>", true},
      {"trailing white space", "  <r/>\r\n\t ", true},
      {"names with dots, dashes, colons", "<x:r a.b-c='1' _d='2'><_e/></x:r>", true},
      {"at the depth limit", NestWithText(qx::kMaxXmlDepth), true},
      // Left to TinyXML: its answers, whatever they are, stand.
      {"past the depth limit", NestWithText(qx::kMaxXmlDepth + 1), false},
      {"unknown entity", "<r>&foo;&</r>", false},
      {"unknown entity in a value", "<r a='&foo;&'/>", false},
      {"numeric reference", "<r a='&#65;'>&#x42;</r>", false},
      {"comment", "<r>t<!--c-->u</r>", false},
      {"CDATA", "<r><![CDATA[<x>]]></r>", false},
      {"DOCTYPE", "<!DOCTYPE r><r/>", false},
      {"processing instruction", "<?xml-stylesheet href='a'?><r/>", false},
      {"upper-case declaration", "<?XML version='1.0'?><r/>", false},
      {"unknown declaration field", "<?xml version='1.0' foo='bar'?><r/>", false},
      {"declaration field twice", "<?xml version='1.0' version='1.1'?><r/>", false},
      {"byte-order mark", "\xEF\xBB\xBF<r/>", false},
      {"byte-order mark in text", "<r>a\xEF\xBB\xBF b</r>", false},
      {"spaces around =", "<r a = \"1\"/>", false},
      {"unquoted value", "<r a=1/>", false},
      {"duplicate attribute", "<r a='1' a='2'/>", false},
      {"attributes without space", "<r a='1'b='2'/>", false},
      {"'<' in a value", "<r a='<'/>", false},
      {"carriage return in a value", "<r a='x\ry'/>", false},
      {"vertical tab in text", "<r>x\vy</r>", false},
      {"control byte in text", "<r>x\x01y</r>", false},
      {"broken UTF-8", "<r>\xE4\xB8</r>", false},
      {"lone continuation byte", "<r a='\x80'/>", false},
      {"non-ASCII name", "<r\xC3\xA9/>", false},
      {"end tag with a space", "<r></r >", false},
      {"mismatched end tag", "<a><b></a></b>", false},
      {"end tag longer than the name", "<a></ab>", false},
      {"unclosed", "<r><a>", false},
      {"unterminated value", "<r a='1/>", false},
      {"two roots", "<a/><b/>", false},
      {"text after the root", "<a/>text", false},
      {"text before the root", "x<a/>", false},
      {"empty", "", false},
      {"only space", " \n", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // One document for each route, so that no parse can see nodes or an error state left by
    // another.
    TiXmlDocument quick, ours, slow;
    EXPECT_EQ(qx::ReadPlainXml(&quick, c.text.c_str(), qx::kMaxXmlDepth), c.quick);
    // The reference answer. ParseXml must agree with it for declined texts too, whether that
    // answer is true or false.
    const bool answer = qx::ParseXmlByTinyXml(&slow, c.text.c_str());
    EXPECT_EQ(qx::ParseXml(&ours, c.text.c_str()), answer);
    if (c.quick) {
      // A text the quick reader takes must be one TinyXML accepts as well; otherwise the short cut
      // would let through documents that used to fail.
      EXPECT_TRUE(answer);
      EXPECT_EQ(Printed(quick), Printed(slow));
    } else {
      // Declining may come late: in "<a><b></a></b>" the mismatch shows only after two start tags.
      // Whatever was built by then must be gone, since a leftover node would mix with the tree of
      // the parser that runs next.
      EXPECT_EQ(quick.FirstChild(), nullptr);
    }
    // Trees are compared only for accepted texts; after a refusal the content of the documents is
    // left open.
    if (answer) {
      EXPECT_EQ(Printed(ours), Printed(slow));
    }
  }
}

// Checks the decoded strings themselves, not just agreement between two parsers. In the text, the
// spaces at both ends go, the newline and the space after it become one space, and the entities
// turn into characters, so "  p &lt;q&gt;\n r " arrives as "p <q> r".
TEST(XmlReader, ValuesArriveDecoded) {
  TiXmlDocument doc;
  ASSERT_TRUE(qx::ParseXml(&doc, "<r a='x &amp; &quot;y&quot;'>  p &lt;q&gt;\n r </r>"));
  EXPECT_STREQ(doc.RootElement()->Attribute("a"), "x & \"y\"");
  EXPECT_STREQ(doc.RootElement()->GetText(), "p <q> r");
}

// The first parse fails on a mismatched end tag and could leave an error flag or nodes behind. The
// second must clear both: the flag is off, the root is "c", and no sibling stands after it.
TEST(XmlReader, ReusedDocumentHoldsOnlyTheNewTree) {
  TiXmlDocument doc;
  ASSERT_FALSE(qx::ParseXml(&doc, "<a><b></a>"));
  ASSERT_TRUE(qx::ParseXml(&doc, "<c/>"));
  EXPECT_FALSE(doc.Error());
  EXPECT_STREQ(doc.RootElement()->Value(), "c");
  EXPECT_EQ(doc.RootElement()->NextSibling(), nullptr);
}

}  // namespace
