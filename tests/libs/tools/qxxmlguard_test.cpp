// The guard in front of TinyXML: the nesting it measures, never less than the depth TinyXML
// builds, and deep or broken documents refused before TinyXML sees them.
#include "libs/tools/qxxmlguard.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Builds start tags that are never closed, so the text can be far deeper than a parser should
// follow while staying short to write: Open(3) gives "<a><a><a>".
std::string Open(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "<a>";
  return s;
}

// Closes what Open leaves open: Nest(2) gives "<a><a></a></a>", a well-formed document whose depth
// is exactly the argument, which the cases at and just past a limit depend on.
std::string Nest(int levels) {
  std::string s = Open(levels);
  for (int i = 0; i < levels; ++i) s += "</a>";
  return s;
}

TEST(XmlGuard, MeasuresAsTinyXmlReads) {
  // The measured depth stops one past this limit, so 9 means "refuse" here whatever the real
  // depth: 50,000 open tags give 9. Text in which a broken sequence or reference could swallow
  // markup gives 9 as well, although few tags are visible in it.
  constexpr int kLimit = 8;
  struct Case { const char* name; std::string text; int depth; };
  const Case kCases[] = {
      {"empty", "", 0},
      {"one element", "<a/>", 1},
      {"nested", "<a><b><c/></b></a>", 3},
      {"siblings do not add", "<a><b/><b></b><b x='1'/></a>", 2},
      {"comment hides tags", "<a><!-- <b><b><b> --></a>", 1},
      {"CDATA hides tags", "<a><![CDATA[<b><b><b>]]></a>", 1},
      {"quoted value hides an end tag", "<a x='</a><b>'><c/></a>", 2},
      {"unknown node ends at its first >", "<a><!DOCTYPE x '>'<b><b/></b></a>", 3},
      {"declaration value may hold >", "<?xml version='>'?><a><b/></a>", 2},
      {"end tag outside the root is skipped", "</a><a><b/></a>", 2},
      {"text outside the root ends it", "x<a><b/></a>", 0},
      {"valid UTF-8 text", "<a>\xE4\xB8\xAD<b/></a>", 2},
      {"exactly the limit", Nest(kLimit), kLimit},
      {"one past the limit", Nest(kLimit + 1), kLimit + 1},
      {"unclosed and deep", Open(50000), kLimit + 1},
      {"lead byte swallowing an end tag", "<a>\xF0</a><a><a></a></a>", kLimit + 1},
      {"lead byte swallowing a quote", "<a x='\xE9'><b/>'></a>", kLimit + 1},
      {"text ending inside a sequence", "<a>\xE4", kLimit + 1},
      {"reference swallowing a start tag", "<r>&#x<x;<u><o", kLimit + 1},
      {"decimal reference swallowing an end tag", "<r>&#</r>#;<u/></r>", kLimit + 1},
      {"character references", "<a x='&#x4E2D;&#65;'>&#x41;&#66;<b/></a>", 2},
      {"space and byte-order mark before a name", "<\xEF\xBB\xBF\r\xBB><o", 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    int depth = qx::XmlNestingDepth(c.text.c_str(), kLimit);
    EXPECT_EQ(depth, c.depth);
    // Only texts within the limit reach TinyXML. The guard may count more levels than TinyXML
    // builds but not fewer, hence "less or equal" and not equality.
    if (depth <= kLimit) {
      TiXmlDocument doc;
      doc.Parse(c.text.c_str(), nullptr, TIXML_ENCODING_UTF8);
      EXPECT_LE(qx::ElementDepth(&doc), depth);
    }
  }
}

TEST(XmlGuard, ParseRefusesWhatTinyXmlCannotTake) {
  // Named variable, because the table below keeps only its c_str() pointer, which must stay valid
  // through the loop.
  std::string deep = "<root no='1' errno='0'>" + Open(50000);
  struct Case { const char* name; const char* text; bool ok; };
  const Case kCases[] = {
      {"reply", "<root no='1' errno='0'><a/></root>", true},
      {"deepest allowed", nullptr, true},
      {"50,000 levels", deep.c_str(), false},
      {"bad XML", "<root", false},
      {"no root", "<!-- nothing -->", false},
      {"null", nullptr, false},
  };
  std::string allowed = Nest(qx::kMaxXmlDepth);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Two rows hold a null text, so the name decides: "deepest allowed" gets the generated
    // document, while "null" really passes a null pointer.
    const char* text = std::string(c.name) == "deepest allowed" ? allowed.c_str() : c.text;
    TiXmlDocument doc;
    EXPECT_EQ(qx::ParseXml(&doc, text), c.ok);
    if (c.ok) {
      EXPECT_NE(doc.RootElement(), nullptr);
    }
  }
}

}  // namespace
