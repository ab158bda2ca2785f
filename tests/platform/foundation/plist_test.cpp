// Property lists: every text a string can hold comes back from the written file unchanged.
#include "platform/foundation/plist.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PlistTest, TextsSurviveWriteAndRead) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"markup", "a & b <c> ]]> &amp;"},
      {"carriage_return", "line\rnext"},
      {"crlf", "one\r\ntwo\r\n"},
      {"lone_lf_and_tab", "\tone\ntwo"},
      {"edge_spaces", "  both  "},
      {"cjk_and_astral", "第一章 \U0001D538"},
      {"empty", ""},
      {"c0_controls", std::string("\x01 bell\a\x1b[0m\x1f nul\0end", 20)},
      {"control_beside_its_stand_in", "\x02 \U000F0002 \U000F0042"},
  };
  for (const Case& c : cases) {
    qx::PlistValue root = qx::PlistValue::Dict();
    root.Set(c.text, qx::PlistValue::String(c.text));
    qx::PlistValue read;
    ASSERT_TRUE(qx::ParsePlist(qx::SerializePlist(root), &read)) << c.name;
    ASSERT_EQ(read.type, qx::PlistValue::kDict) << c.name;
    ASSERT_EQ(read.entries.size(), 1u) << c.name;
    EXPECT_EQ(read.entries[0].first, c.text) << c.name;
    EXPECT_EQ(read.entries[0].second.text, c.text) << c.name;
  }
}

// Files written by hand or by an older version: a reference to a control character reads as the
// character; text that only looks like one (in CDATA) stays as written.
TEST(PlistTest, ControlReferencesRead) {
  struct Case {
    const char* name;
    const char* body;
    std::string text;
  } cases[] = {
      {"decimal_and_hex", "a&#1;b&#x1F;&#x1f;c", "a\x01" "b\x1f\x1f" "c"},
      {"leading_zeros", "&#0001;&#x0007;", "\x01\x07"},
      {"cdata_kept", "<![CDATA[&#1;]]>&#1;", "&#1;\x01"},
      {"stand_in_by_reference", "&#983041;&#1;", "\U000F0001\x01"},
  };
  for (const Case& c : cases) {
    qx::PlistValue read;
    ASSERT_TRUE(qx::ParsePlist(std::string("<plist><string>") + c.body + "</string></plist>", &read))
        << c.name;
    EXPECT_EQ(read.text, c.text) << c.name;
  }
}

}  // namespace
