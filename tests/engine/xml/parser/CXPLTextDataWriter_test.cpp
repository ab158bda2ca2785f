// Value writers: every keyword table (case, leading space, default), version and subset texts,
// the typed-value matrix of the numeric writers, structured texts, id lists and layer types;
// all the same under C.UTF-8, zh_CN.UTF-8 and de_DE.UTF-8 (a comma-decimal locale); the
// writers of model values (file references, path data, text runs), alone and through the
// bindings, a failed text leaving nothing behind.
#include "engine/model/base/XPLModelDataWriters.h"

#include "engine/xml/parser/CXPLParserBindings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <functional>
#include <string>

namespace {

// Feeds texts and typed values to the value writers and checks both the return code and what
// reaches the target: 0 for a value taken, 1 for a text that doesn't convert, and as a rule 5 for
// a kind of value the writer doesn't take. Targets are often preloaded with a marker, so that
// untouched can be told from written as zero. The first tests call the writers directly, many of
// them under several locales. The last ones put writers behind element, text and attribute nodes,
// where a refused value must not leave an object in the parent.
const char* const kLocales[] = {"C.UTF-8", "zh_CN.UTF-8", "de_DE.UTF-8"};

// Runs body once per locale; skips (after running the others) when one is missing.
void InEveryLocale(const std::function<void()>& body) {
  // setlocale returns a pointer into storage that later calls may overwrite, so the name is copied
  // before the loop changes the locale.
  std::string before = std::setlocale(LC_ALL, nullptr);
  std::string missing;
  for (const char* name : kLocales) {
    // A failed call leaves the locale as it was, so body is not run under the wrong name; the gap
    // is reported after the other locales have run.
    if (!std::setlocale(LC_ALL, name)) {
      missing += std::string(" ") + name;
      continue;
    }
    SCOPED_TRACE(name);
    body();
  }
  // The locale belongs to the whole process. It has to be put back before GTEST_SKIP, which
  // returns from this function, or later tests would run in the last one set.
  std::setlocale(LC_ALL, before.c_str());
  if (!missing.empty()) GTEST_SKIP() << "locales missing (scripts/setup makes them):" << missing;
}

// Changes ASCII letters only, so the expected text does not vary with the locale's case rules for
// other characters.
std::wstring Upper(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out) if (c < 128) c = static_cast<wchar_t>(std::towupper(c));
  return out;
}
std::wstring Lower(const std::wstring& s) {
  std::wstring out = s;
  for (wchar_t& c : out) if (c < 128) c = static_cast<wchar_t>(std::towlower(c));
  return out;
}

TEST(CXPLTextDataWriter, EveryKeywordTable) {
  InEveryLocale([] {
    int tables = 0;
    // The list of tables ends with a null pointer.
    for (const XPLKeywordTable* const* t = XPLAllKeywordTables; *t; ++t) {
      const XPLKeywordTable& table = **t;
      SCOPED_TRACE(table.typeName);
      ++tables;
      CXPLKeywordDataWriter<int> writer(table);
      for (int i = 0; i < table.count; ++i) {
        std::wstring kw = table.keywords[i].keyword;
        // The first row with a keyword wins; later rows repeat no keyword in these tables.
        struct Row {
          const char* name;
          std::wstring text;
          int expect;
        };
        // Case is ignored but spaces are not: a keyword with a space before or after it counts as
        // unknown and gives the table's default.
        const Row rows[] = {
            {"as written", kw, table.keywords[i].value},
            {"upper case", Upper(kw), table.keywords[i].value},
            {"lower case", Lower(kw), table.keywords[i].value},
            {"leading space", L" " + kw, table.defaultValue},
            {"trailing space", kw + L" ", table.defaultValue},
        };
        for (const Row& r : rows) {
          SCOPED_TRACE(r.name);
          // A marker set anew for each row, so a value left by the row before can't pass for a
          // fresh write.
          int out = -99;
          EXPECT_EQ(writer.WriteData(&out, __DK_VARIANT::Text(r.text.c_str())), 0);
          EXPECT_EQ(out, r.expect);
        }
      }
      int out = -99;
      // An unknown keyword is no error: the writer returns 0 and stores the default, so the return
      // code can't tell a caller that the text was wrong.
      EXPECT_EQ(writer.WriteData(&out, __DK_VARIANT::Text(L"NoSuchKeyword")), 0);
      EXPECT_EQ(out, table.defaultValue);
      out = -99;
      // A value that is not text is refused, and the target keeps its marker instead of taking the
      // default.
      EXPECT_EQ(writer.WriteData(&out, __DK_VARIANT::Int(1)), 5);
      EXPECT_EQ(out, -99);
    }
    // Pins the length of the list, so a table added or dropped shows up here and this number must
    // change with it.
    EXPECT_EQ(tables, 48);
  });
}

TEST(CXPLTextDataWriter, KeywordDefaultsThatDiffer) {
  struct Case {
    const char* name;
    const XPLKeywordTable& table;
    const wchar_t* text;
    int expect;
  };
  // Defaults belong to the table, not to the kind of setting: the text "x" gives 3 as a radio mark
  // but 0 as a check-box mark, and 0 as a radio shape but 1 as a check-box shape. Nor is the
  // default always 0 or the lowest value, so adding or reordering keywords must leave it alone.
  const Case kCases[] = {
      {"bold", XPLKeywords_XEK_PIECESTYLE_FONTWEIGHT, L"bold", 1},
      {"BOLD", XPLKeywords_XEK_PIECESTYLE_FONTWEIGHT, L"BOLD", 1},
      {"space before Bold", XPLKeywords_XEK_PIECESTYLE_FONTWEIGHT, L" Bold", 0},
      {"unknown radio mark", XPLKeywords_DK_RADIO_MARK_TYPE, L"x", 3},
      {"unknown check-box mark", XPLKeywords_DK_CHECKBOX_MARK_TYPE, L"x", 0},
      {"unknown radio shape", XPLKeywords_DK_RADIO_SHAPE_TYPE, L"x", 0},
      {"unknown check-box shape", XPLKeywords_DK_CHECKBOX_SHAPE_TYPE, L"x", 1},
      {"unknown page-block layout", XPLKeywords_XEK_PAGEBLOCKLAYOUT_TYPE, L"x", 2},
      {"unknown fill rule", XPLKeywords_DK_FILLRULE_TYPE, L"x", 1},
      {"unknown submit type", XPLKeywords_DK_ACTION_SUBMIT_TYPE, L"x", 1},
      {"Even-Odd", XPLKeywords_DK_FILLRULE_TYPE, L"even-odd", 2},
      {"Repeat before Reflect order", XPLKeywords_DK_SHADINGMAP_TYPE, L"Repeat", 1},
      {"subset Full", XPLKeywords_KTVF_SUBSET, L"ktvf_full", 16},
      {"subset A-1", XPLKeywords_KTVF_SUBSET, L"KTVF_A-1", 1},
      {"subset unknown", XPLKeywords_KTVF_SUBSET, L"KTVF_X", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table.Lookup(c.text), c.expect);
  }
}

TEST(CXPLTextDataWriter, VersionTexts) {
  struct Case {
    const wchar_t* text;
    long rc;
    KTVF_VERSION expect;
  };
  // The version is major * 256 + minor, so "1.3" is 0x103 and "255.255" is 0xFFFF; 256 fits in
  // neither half and is rejected. Both numbers must be there with no space in front, while leading
  // zeros are accepted and whatever follows the second number is ignored, so "1.2.3" and "1.2b"
  // both read as 0x102.
  const Case kCases[] = {
      {L"1.3", 0, 0x103},   {L"01.03", 0, 0x103}, {L"1.256", 1, 0},   {L"1.2.3", 0, 0x102},
      {L"1.2b", 0, 0x102},  {L"256.0", 1, 0},     {L"", 1, 0},        {L"1", 1, 0},
      {L"1.", 1, 0},        {L".2", 1, 0},        {L" 1.2", 1, 0},    {L"255.255", 0, 0xFFFF},
      {L"99999999999999999999.1", 1, 0},
  };
  InEveryLocale([&] {
    CXPLVersionDataWriter writer;
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
      // The marker shows that a failed conversion still writes: the target becomes 0 and does not
      // keep 77.
      KTVF_VERSION v = 77;
      EXPECT_EQ(writer.WriteData(&v, __DK_VARIANT::Text(c.text)), c.rc);
      EXPECT_EQ(v, c.expect);
    }
    KTVF_VERSION v = 77;
    EXPECT_EQ(writer.WriteData(&v, __DK_VARIANT::Int(1)), 5);
    // A refused kind clears the target as well, unlike the keyword writers, which leave theirs
    // alone.
    EXPECT_EQ(v, 0u);
    // Null text counts as the wrong kind of value (5), while an empty text is one that doesn't
    // convert (1).
    EXPECT_EQ(writer.WriteData(&v, __DK_VARIANT::Text(nullptr)), 5);
  });
}

// One row per (target type, value type): the result and the stored value as a double.
TEST(CXPLTextDataWriter, TypedValueMatrix) {
  struct Case {
    const char* name;
    std::function<long(__DK_VARIANT, double&)> write;
    __DK_VARIANT value;
    long rc;
    double stored;
  };
  // Wraps a writer and a target of its type into one signature, so writers for different types fit
  // in one table. The lambda is mutable because the captured writer would otherwise be const when
  // WriteData is called on it.
  auto as = [](auto writer, auto zero) {
    return [writer, zero](__DK_VARIANT v, double& out) mutable {
      // The target starts at zero, so in this table a refused value and a stored zero look the
      // same in the last column; only the return code separates them.
      auto target = zero;
      long rc = writer.WriteData(&target, v);
      out = static_cast<double>(target);
      return rc;
    };
  };
  auto dbl = as(CXPLTextDataWriter<double>(), 0.0);
  auto flt = as(CXPLTextDataWriter<float>(), 0.0f);
  auto lng = as(CXPLTextDataWriter<long>(), 0L);
  auto in = as(CXPLTextDataWriter<int>(), 0);
  auto uns = as(CXPLTextDataWriter<unsigned>(), 0u);
  auto bln = as(CXPLTextDataWriter<bool>(), false);
  auto dir = as(CXPLDirectionDataWriter<int>(), 0);
  auto cap = as(CXPLLineStyleDataWriter<int>(), 0);
  auto ext = as(CXPLIntEnumDataWriter<int>(), 0);
  // Number texts are read up to the first character that doesn't fit: "1,5" gives 1 even under
  // de_DE, and "abc" gives 0 without an error. A negative integer becomes 0 in an unsigned target
  // instead of wrapping. The direction writer keeps 270 but turns 45 into 0, and the line cap
  // writer swaps 1 and 2 and makes 3 a 0. The float row expects 0.1f widened to double, since 0.1
  // changes when narrowed.
  const Case kCases[] = {
      {"double from double", dbl, __DK_VARIANT::Double(2.5), 0, 2.5},
      {"double from int", dbl, __DK_VARIANT::Int(-3), 0, -3},
      {"double from bool", dbl, __DK_VARIANT::Bool(true), 5, 0},
      {"double from text", dbl, __DK_VARIANT::Text(L"1.5"), 0, 1.5},
      {"double from comma text", dbl, __DK_VARIANT::Text(L"1,5"), 0, 1},
      {"double from junk", dbl, __DK_VARIANT::Text(L"abc"), 0, 0},
      {"float narrowed", flt, __DK_VARIANT::Double(0.1), 0, static_cast<double>(0.1f)},
      {"float from text", flt, __DK_VARIANT::Text(L"0.25"), 0, 0.25},
      {"long from double", lng, __DK_VARIANT::Double(1), 5, 0},
      {"long from int", lng, __DK_VARIANT::Int(7), 0, 7},
      {"long from text", lng, __DK_VARIANT::Text(L"123456"), 0, 123456},
      {"int from double", in, __DK_VARIANT::Double(1), 5, 0},
      {"int from bool", in, __DK_VARIANT::Bool(true), 5, 0},
      {"int from text", in, __DK_VARIANT::Text(L"-42"), 0, -42},
      {"int from junk", in, __DK_VARIANT::Text(L"x"), 0, 0},
      {"unsigned from -5", uns, __DK_VARIANT::Int(-5), 0, 0},
      {"unsigned from 5", uns, __DK_VARIANT::Int(5), 0, 5},
      {"unsigned from text", uns, __DK_VARIANT::Text(L"9"), 0, 9},
      {"bool from bool", bln, __DK_VARIANT::Bool(true), 0, 1},
      {"bool from int", bln, __DK_VARIANT::Int(2), 0, 1},
      {"bool from double", bln, __DK_VARIANT::Double(1), 5, 0},
      {"bool from true", bln, __DK_VARIANT::Text(L"  true"), 0, 1},
      {"bool from False", bln, __DK_VARIANT::Text(L"False"), 0, 0},
      {"direction 270 kept", dir, __DK_VARIANT::Text(L"270"), 0, 270},
      {"direction 45 dropped", dir, __DK_VARIANT::Int(45), 0, 0},
      {"direction from double", dir, __DK_VARIANT::Double(90), 5, 0},
      {"line cap 1 is 2", cap, __DK_VARIANT::Text(L"1"), 0, 2},
      {"line cap 2 is 1", cap, __DK_VARIANT::Int(2), 0, 1},
      {"line cap 3 is 0", cap, __DK_VARIANT::Int(3), 0, 0},
      {"shading extend any", ext, __DK_VARIANT::Text(L"77"), 0, 77},
  };
  InEveryLocale([&] {
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      // Replaced on each call, refused or not, as the wrapper copies the target out every time.
      double stored = -1;
      EXPECT_EQ(c.write(c.value, stored), c.rc);
      // Exact comparison holds because each expected value is either exact in binary or made by
      // the same narrowing to float.
      EXPECT_EQ(stored, c.stored);
    }
  });
}

TEST(CXPLTextDataWriter, StructuredTextsAndLists) {
  InEveryLocale([] {
    __DK_BOX box;
    // The text gives a corner and a size, but the box holds two corners: x1 = 10 + 100 = 110 and
    // y1 = 20 + 50 = 70.
    EXPECT_EQ(CXPLTextDataWriter<__DK_BOX>().WriteData(&box, __DK_VARIANT::Text(L"10 20 100 50")), 0);
    EXPECT_EQ(box.x1, 110);
    EXPECT_EQ(box.y1, 70);
    // Too few numbers is a text that doesn't convert (1); an integer is the wrong kind of value
    // (5).
    EXPECT_EQ(CXPLTextDataWriter<__DK_BOX>().WriteData(&box, __DK_VARIANT::Text(L"1 2 3")), 1);
    EXPECT_EQ(CXPLTextDataWriter<__DK_BOX>().WriteData(&box, __DK_VARIANT::Int(1)), 5);
    __DK_POS pos;
    EXPECT_EQ(CXPLTextDataWriter<__DK_POS>().WriteData(&pos, __DK_VARIANT::Text(L"1.5 -2")), 0);
    EXPECT_EQ(pos.x, 1.5);
    __DK_MATRIX m;
    // The square brackets are accepted around the six numbers, and e takes the fifth, 10.5.
    EXPECT_EQ(CXPLTextDataWriter<__DK_MATRIX>().WriteData(&m, __DK_VARIANT::Text(L"[1 0 0 1 10.5 20]")), 0);
    EXPECT_EQ(m.e, 10.5f);
    __DK_COLOR color;
    EXPECT_EQ(CXPLTextDataWriter<__DK_COLOR>().WriteData(&color, __DK_VARIANT::Text(L"[R 255 0 0]")), 0);
    EXPECT_EQ(color.quad.red, 255);
    CUnicodeString text;
    EXPECT_EQ(CXPLTextDataWriter<CUnicodeString>().WriteData(&text, __DK_VARIANT::Text(L"\U00020000")), 0);
    EXPECT_STREQ(text.GetBuffer(), L"\U00020000");

    // Starts with an id already in the list, to show whether a write adds or replaces.
    std::vector<long> ids = {9};
    CXPLTextDataWriter<std::vector<long>> idWriter;
    // An integer is appended, giving {9, 4}, whereas the text below replaces the whole list.
    EXPECT_EQ(idWriter.WriteData(&ids, __DK_VARIANT::Int(4)), 0);
    EXPECT_EQ(ids, (std::vector<long>{9, 4}));
    EXPECT_EQ(idWriter.WriteData(&ids, __DK_VARIANT::Text(L"[1 2 3]")), 0);
    EXPECT_EQ(ids, (std::vector<long>{1, 2, 3}));
    // This writer answers 1 for a real number, not the 5 that other writers give for a refused
    // kind.
    EXPECT_EQ(idWriter.WriteData(&ids, __DK_VARIANT::Double(1)), 1);

    struct Record {
      // Starts null, so the list found afterwards was allocated by the writer; the record has no
      // destructor, and the test deletes the list.
      std::vector<long>* ids = nullptr;
    } record;
    EXPECT_EQ(CXPLIDListRecordDataWriter().WriteData(&record, __DK_VARIANT::Text(L"5 6")), 0);
    ASSERT_NE(record.ids, nullptr);
    EXPECT_EQ(*record.ids, (std::vector<long>{5, 6}));
    delete record.ids;

    struct LayerCase {
      const wchar_t* text;
      int kind;
      const wchar_t* custom;
    };
    // Known names match in any case and leave customName null. An unknown one is not an error: it
    // gets kind 3 and its text is kept as customName.
    const LayerCase layers[] = {{L"body", 4, nullptr}, {L"Annotation", 0, nullptr},
                                {L"Background", 5, nullptr}, {L"Watermarks", 3, L"Watermarks"}};
    for (const LayerCase& l : layers) {
      __XPL_LAYERTYPETAG tag;
      EXPECT_EQ(CXPLLayerTypeDataWriter().WriteData(&tag, __DK_VARIANT::Text(l.text)), 0);
      EXPECT_EQ(tag.kind, l.kind);
      if (l.custom) {
        ASSERT_NE(tag.customName, nullptr);
        EXPECT_STREQ(tag.customName->GetBuffer(), l.custom);
      } else {
        EXPECT_EQ(tag.customName, nullptr);
      }
    }
    // Starts at -1, which neither text gives, so both results are seen to be written: "ZPR" gives
    // 1 and "zip" gives 0.
    int model = -1;
    EXPECT_EQ(CXPLPhysicalModelDataWriter().WriteData(&model, __DK_VARIANT::Text(L"ZPR")), 0);
    EXPECT_EQ(model, 1);
    EXPECT_EQ(CXPLPhysicalModelDataWriter().WriteData(&model, __DK_VARIANT::Text(L"zip")), 0);
    EXPECT_EQ(model, 0);
    KTVF_SUBSET subset = -1;
    EXPECT_EQ(CXPLSubsetDataWriter().WriteData(&subset, __DK_VARIANT::Text(L"KTVF_P")), 0);
    EXPECT_EQ(subset, 2);
  });
}

}  // namespace

// ---- Document model values: accepted kinds, texts that convert and texts that don't,
// targets untouched on refusal; then behind the bindings the part trees use.

namespace {

// The answer to a kind of value the writer doesn't take, as opposed to 1 for a text it can't
// convert.
const long kRefused = 5;

TEST(CXPLTextDataWriter, ContainerFileLocation) {
  struct Case {
    const char* name;
    __DK_VARIANT value;
    long rc;
    const wchar_t* location;
  };
  // A location is stored exactly as written, with spaces and non-ASCII characters kept. Empty and
  // null texts succeed and clear the old location, whereas refused kinds leave it in place.
  const Case kCases[] = {
      {"relative location", __DK_VARIANT::Text(L"Res/image_3.png"), 0, L"Res/image_3.png"},
      {"absolute location", __DK_VARIANT::Text(L"/Doc_0/Res/a.ttf"), 0, L"/Doc_0/Res/a.ttf"},
      {"kept as written", __DK_VARIANT::Text(L" a b "), 0, L" a b "},
      {"non-ASCII kept", __DK_VARIANT::Text(L"\u56fe/\U00020000.jpg"), 0, L"\u56fe/\U00020000.jpg"},
      {"empty text clears", __DK_VARIANT::Text(L""), 0, L""},
      {"null text clears", __DK_VARIANT::Text(nullptr), 0, L""},
      {"integer refused", __DK_VARIANT::Int(3), kRefused, L"old"},
      {"bool refused", __DK_VARIANT::Bool(true), kRefused, L"old"},
      {"double refused", __DK_VARIANT::Double(1.5), kRefused, L"old"},
      {"object refused", __DK_VARIANT::Object(nullptr), kRefused, L"old"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLContainerFile file;
    // Preloaded so that a cleared location, which is empty, differs from an untouched one.
    file = L"old";
    EXPECT_EQ(CXPLTextDataWriter<CXPLContainerFile>().WriteData(&file, c.value), c.rc);
    EXPECT_EQ(std::wstring(file.GetLocation().GetBuffer()), c.location);
  }
}

TEST(CXPLTextDataWriter, AbbreviatedPathData) {
  struct Case {
    const char* name;
    __DK_VARIANT value;
    long rc;
    const char* bytes;  // null: empty
  };
  // For example, U+0141 has the low byte 0x41, the letter A, so plain truncation would make a
  // command letter of it. U+00E9 would fit in one byte but is not ASCII, so it too becomes 0x7f.
  const Case kCases[] = {
      {"path text", __DK_VARIANT::Text(L"M 10 10 L 20 20 C 1 2 3 4 5 6 B Z"), 0,
       "M 10 10 L 20 20 C 1 2 3 4 5 6 B Z"},
      // The syntax is ASCII: a wider character is kept as a byte no command accepts, so it
      // cannot pass as the letter its low byte would make.
      {"wide characters cannot pass as letters", __DK_VARIANT::Text(L"M\u0141 \u00e9"), 0,
       "M\x7f \x7f"},
      {"empty text leaves it empty", __DK_VARIANT::Text(L""), 0, nullptr},
      {"null text leaves it empty", __DK_VARIANT::Text(nullptr), 0, nullptr},
      {"integer refused", __DK_VARIANT::Int(1), kRefused, "old"},
      {"double refused", __DK_VARIANT::Double(1), kRefused, "old"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPath::AnsiString text;
    text = L"old";
    EXPECT_EQ(CXPLTextDataWriter<CXPLPath::AnsiString>().WriteData(&text, c.value), c.rc);
    // After an empty or null text GetText returns null, not "", so code that reads path data has
    // to allow for a null pointer.
    if (c.bytes) {
      ASSERT_NE(text.GetText(), nullptr);
      EXPECT_STREQ(text.GetText(), c.bytes);
    } else {
      EXPECT_TRUE(text.IsEmpty());
      EXPECT_EQ(text.GetText(), nullptr);
    }
  }
}

TEST(CXPLTextDataWriter, PathStartPoint) {
  struct Case {
    const char* name;
    __DK_VARIANT value;
    long rc;
    double x, y;
  };
  // The point starts at (7, 8); a text that is not a point keeps it.
  const Case kCases[] = {
      {"point", __DK_VARIANT::Text(L"10.5 -20"), 0, 10.5, -20},
      {"spaces around", __DK_VARIANT::Text(L"  1 2  "), 0, 1, 2},
      {"one number", __DK_VARIANT::Text(L"1"), 1, 7, 8},
      {"empty", __DK_VARIANT::Text(L""), 1, 7, 8},
      {"words", __DK_VARIANT::Text(L"x y"), 1, 7, 8},
      {"integer refused", __DK_VARIANT::Int(1), kRefused, 7, 8},
      {"double refused", __DK_VARIANT::Double(1), kRefused, 7, 8},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPathStartData start;
    start.SetStartPoint(__DK_POS{7, 8});
    // A single number must not change x alone: the point is replaced as a whole or not at all,
    // with 1 for a bad text and 5 for a refused kind.
    EXPECT_EQ(CXPLTextDataWriter<CXPLPathStartData>().WriteData(&start, c.value), c.rc);
    EXPECT_EQ(start.GetStartPoint().x, c.x);
    EXPECT_EQ(start.GetStartPoint().y, c.y);
  }
}

TEST(CXPLTextDataWriter, TextRunPieces) {
  struct TextCase {
    const char* name;
    __DK_VARIANT value;
    long rc;
    const wchar_t* text;
  };
  // Spaces are content in a text run, so they are not trimmed as a number's might be.
  const TextCase kTexts[] = {
      {"characters", __DK_VARIANT::Text(L"Hello, \u4e16\u754c"), 0, L"Hello, \u4e16\u754c"},
      {"spaces kept", __DK_VARIANT::Text(L"  a  "), 0, L"  a  "},
      {"beyond the BMP", __DK_VARIANT::Text(L"\U0001F600"), 0, L"\U0001F600"},
      {"integer refused", __DK_VARIANT::Int(5), kRefused, L"old"},
      {"bool refused", __DK_VARIANT::Bool(false), kRefused, L"old"},
  };
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(c.name);
    XPL_TEXTCODE::TextContent piece;
    // Refused values must leave this text standing.
    piece.m_strText = L"old";
    EXPECT_EQ(CXPLTextDataWriter<XPL_TEXTCODE::TextContent>().WriteData(&piece, c.value), c.rc);
    EXPECT_STREQ(piece.m_strText.GetBuffer(), c.text);
  }

  struct KerningCase {
    const char* name;
    __DK_VARIANT value;
    long rc;
    int kerning;
  };
  // Starts at 99; kerning texts never fail (no digits read 0).
  const KerningCase kKernings[] = {
      {"negative text", __DK_VARIANT::Text(L"-120"), 0, -120},
      {"positive text", __DK_VARIANT::Text(L"+35"), 0, 35},
      {"not a number", __DK_VARIANT::Text(L"wide"), 0, 0},
      {"integer", __DK_VARIANT::Int(-7), 0, -7},
      {"double refused", __DK_VARIANT::Double(2.5), kRefused, 99},
      {"bool refused", __DK_VARIANT::Bool(true), kRefused, 99},
  };
  for (const KerningCase& c : kKernings) {
    SCOPED_TRACE(c.name);
    XPL_TEXTCODE::KerningContent piece;
    // Only a refusal leaves 99 behind. A text without digits stores 0 and returns 0, exactly as a
    // real kerning of 0 would.
    piece.m_nKerning = 99;
    EXPECT_EQ(CXPLTextDataWriter<XPL_TEXTCODE::KerningContent>().WriteData(&piece, c.value), c.rc);
    EXPECT_EQ(piece.m_nKerning, c.kerning);
    // Holds even after a refusal, as the kind belongs to the piece's type and not to its value.
    EXPECT_TRUE(piece.IsKerning());
  }
}

// ---- Behind the bindings: each piece is made by the node's factory, filled by the writer
// and handed to the parent through its base, as a document's trees do.

// One element with its own parser, started, given text and ended under parent.
long ParseChild(CXPLXMLElementParser* parent, void* parentObject, const wchar_t* name,
                __DK_VARIANT text, XPL_SEENSET& seen) {
  CXPLXMLElementParser* child = nullptr;
  void* object = nullptr;
  // Fills in child, the parser for the named element, and object, the item its factory made.
  parent->OnStartElement(name, parentObject, child, object, seen, nullptr);
  // The parent gave no parser for this name; -1 is none of the codes the writers return in these
  // tests.
  if (!child) return -1;
  long rc = child->OnTextNode(text, object, nullptr);
  if (rc != 0) {
    // The object exists from the start of the element, before its text is known to be good. On
    // failure it has to be cleaned up here, because OnEndElement, which hands it to the parent, is
    // not reached.
    child->OnCleanUpResult(object);
    return rc;
  }
  // Only now does the parent receive the filled object.
  return parent->OnEndElement(name, parentObject, child, object, seen, nullptr);
}

// Holds one reference to the root for the length of a test, so the tree is released even when an
// ASSERT returns early.
struct TreeHolder {
  explicit TreeHolder(CXPLXMLElementParser* root) : root(root) { root->AddRef(); }
  ~TreeHolder() { CXPLXMLNodeParser::ReleaseRef(root); }
  CXPLXMLElementParser* root;
};

TEST(CXPLTextDataWriter, TextCodeKeepsTextAndKerningInOrder) {
  TreeHolder tree(new CXPLXMLElementParser(L"TextCode", XPL_OCCUR_ANY));
  auto* text = new CXPLXMLTextNodeParser;
  // The first type is the piece made for each text, the second the base type that the vector
  // holds. The Kerning element below writes to the same vector, which is what keeps text and
  // kerning in document order.
  text->ParseAsVector<XPL_TEXTCODE::TextContent, XPL_TEXTCODE::MixedContent>(
      &XPL_TEXTCODE::m_pContents);
  auto* kerning = new CXPLXMLElementParser(L"Kerning", XPL_OCCUR_ANY);
  kerning->ParseTextAsVector<XPL_TEXTCODE::KerningContent, XPL_TEXTCODE::MixedContent>(
      &XPL_TEXTCODE::m_pContents);
  tree.root->AddTextNode(text)->AddChildElem(kerning);

  XPL_TEXTCODE code;
  // Shared by the child elements parsed under this one parent, and starts with nothing seen.
  XPL_SEENSET seen = 0;
  // Text directly inside TextCode goes to the root's own text node; only Kerning needs the start
  // and end steps of ParseChild.
  ASSERT_EQ(tree.root->OnTextNode(__DK_VARIANT::Text(L"AV"), &code, nullptr), 0);
  ASSERT_EQ(ParseChild(tree.root, &code, L"Kerning", __DK_VARIANT::Text(L"-80"), seen), 0);
  // A schema-compressed part may carry the kerning as an integer.
  ASSERT_EQ(ParseChild(tree.root, &code, L"Kerning", __DK_VARIANT::Int(15), seen), 0);
  ASSERT_EQ(tree.root->OnTextNode(__DK_VARIANT::Text(L"A"), &code, nullptr), 0);
  // A kerning given as a real number is refused and leaves nothing in the run.
  EXPECT_NE(ParseChild(tree.root, &code, L"Kerning", __DK_VARIANT::Double(1.5), seen), 0);

  const auto& pieces = code.m_pContents;
  // Five values were sent, but the refused 1.5 left no piece behind, so four remain.
  ASSERT_EQ(pieces.size(), 4u);
  struct Expect {
    bool kerning;
    const wchar_t* text;
    int value;
  };
  const Expect kOrder[] = {{false, L"AV", 0}, {true, nullptr, -80}, {true, nullptr, 15},
                           {false, L"A", 0}};
  for (size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    // Has to stop the test on a mismatch: the static_cast below is valid only when the piece
    // really is of that kind.
    ASSERT_EQ(pieces[i]->IsKerning(), kOrder[i].kerning);
    if (kOrder[i].kerning)
      EXPECT_EQ(static_cast<XPL_TEXTCODE::KerningContent*>(pieces[i].get())->m_nKerning, kOrder[i].value);
    else
      EXPECT_STREQ(static_cast<XPL_TEXTCODE::TextContent*>(pieces[i].get())->m_strText.GetBuffer(),
                   kOrder[i].text);
  }
}

TEST(CXPLTextDataWriter, PathElementsAndAbbreviatedData) {
  TreeHolder tree(new CXPLXMLElementParser(L"Path", XPL_OCCUR_ANY));
  auto* start = new CXPLXMLElementParser(L"Start", XPL_OCCUR_ANY);
  // Each Start adds one CXPLPathStartData to the path's list, held as its base type CXPLPathData.
  start->ParseTextAsVector<CXPLPathStartData, CXPLPathData>(&CXPLPath::m_pPathData);
  auto* data = new CXPLXMLElementParser(L"AbbreviatedData", XPL_OCCUR_OPTIONAL);
  // Unlike Start, this fills a single pointer member, so abbreviated data stays apart from the
  // list of path pieces.
  data->ParseTextAs(&CXPLPath::m_pAbbreviatedData);
  tree.root->AddChildElem(start)->AddChildElem(data);

  struct Case {
    const char* name;
    const wchar_t* startText;
    bool stored;
    double x, y;
  };
  const Case kCases[] = {
      {"point", L"3 4", true, 3, 4},
      {"not a point: dropped, not half-built", L"3", false, 0, 0},
      {"negative point", L"-1.25 0", true, -1.25, 0},
  };
  CXPLPath path;
  XPL_SEENSET seen = 0;
  // Counts the points that should be in the path, which is kept over all rows: 1 after the first,
  // still 1 after the bad text, and 2 at the end. A piece left behind by the bad text would show
  // as 3 in the last row.
  size_t expected = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    long rc = ParseChild(tree.root, &path, L"Start", __DK_VARIANT::Text(c.startText), seen);
    EXPECT_EQ(rc == 0, c.stored);
    if (!c.stored) continue;
    ++expected;
    ASSERT_EQ(path.m_pPathData.size(), expected);
    CXPLPathData* last = path.m_pPathData.back().get();
    // Checked before the casts below, which rely on the last piece being a start point.
    ASSERT_EQ(last->GetType(), CXPLPathStartData::kCommand);
    EXPECT_EQ(static_cast<CXPLPathStartData*>(last)->GetStartPoint().x, c.x);
    EXPECT_EQ(static_cast<CXPLPathStartData*>(last)->GetStartPoint().y, c.y);
  }

  ASSERT_EQ(ParseChild(tree.root, &path, L"AbbreviatedData", __DK_VARIANT::Text(L"M 0 0 L 1 1"),
                       seen),
            0);
  ASSERT_NE(path.m_pAbbreviatedData, nullptr);
  EXPECT_STREQ(path.m_pAbbreviatedData->GetText(), "M 0 0 L 1 1");
}

// A minimal owner for the attribute's target: profile stays null until a value is stored, and the
// destructor frees it.
struct ColorSpace {
  CXPLContainerFile* profile = nullptr;
  ~ColorSpace() { delete profile; }
};

TEST(CXPLTextDataWriter, FileReferenceAttribute) {
  struct Case {
    const char* name;
    __DK_VARIANT value;
    bool stored;
  };
  const Case kCases[] = {
      {"text", __DK_VARIANT::Text(L"Res/icc.icm"), true},
      {"integer from a compressed part", __DK_VARIANT::Int(4), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TreeHolder tree(new CXPLXMLElementParser(L"ColorSpace", XPL_OCCUR_ANY));
    auto* profile = new CXPLXMLAttributeParser(L"Profile", XPL_OCCUR_OPTIONAL);
    profile->ParseAs(&ColorSpace::profile);
    tree.root->AddAttribute(profile);

    ColorSpace space;
    XPL_SEENSET seen = 0;
    // An attribute arrives whole, so a single call makes the file reference, fills it and stores
    // it in the parent, with no start and end steps as for an element.
    long rc = tree.root->OnAttribute(L"Profile", c.value, &space, seen, nullptr);
    EXPECT_EQ(rc == 0, c.stored);
    if (c.stored) {
      ASSERT_NE(space.profile, nullptr);
      EXPECT_STREQ(space.profile->GetLocation().GetBuffer(), L"Res/icc.icm");
    } else {
      // A refused value must leave the pointer null, not pointing at an empty file reference that
      // would read as a profile being present.
      EXPECT_EQ(space.profile, nullptr);
    }
  }
}

}  // namespace
