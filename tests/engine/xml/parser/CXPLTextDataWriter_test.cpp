// Value writers: every keyword table (case, leading space, default), version and subset texts,
// the typed-value matrix of the numeric writers, structured texts, id lists and layer types;
// all the same under C.UTF-8, zh_CN.UTF-8 and de_DE.UTF-8 (a comma-decimal locale).
#include "engine/xml/parser/CXPLTextDataWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <functional>
#include <string>

namespace {

const char* const kLocales[] = {"C.UTF-8", "zh_CN.UTF-8", "de_DE.UTF-8"};

// Runs body once per locale; skips (after running the others) when one is missing.
void InEveryLocale(const std::function<void()>& body) {
  std::string before = std::setlocale(LC_ALL, nullptr);
  std::string missing;
  for (const char* name : kLocales) {
    if (!std::setlocale(LC_ALL, name)) {
      missing += std::string(" ") + name;
      continue;
    }
    SCOPED_TRACE(name);
    body();
  }
  std::setlocale(LC_ALL, before.c_str());
  if (!missing.empty()) GTEST_SKIP() << "locales missing (scripts/setup makes them):" << missing;
}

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
        const Row rows[] = {
            {"as written", kw, table.keywords[i].value},
            {"upper case", Upper(kw), table.keywords[i].value},
            {"lower case", Lower(kw), table.keywords[i].value},
            {"leading space", L" " + kw, table.defaultValue},
            {"trailing space", kw + L" ", table.defaultValue},
        };
        for (const Row& r : rows) {
          SCOPED_TRACE(r.name);
          int out = -99;
          EXPECT_EQ(writer.WriteData(&out, __DK_VARIANT::Text(r.text.c_str())), 0);
          EXPECT_EQ(out, r.expect);
        }
      }
      int out = -99;
      EXPECT_EQ(writer.WriteData(&out, __DK_VARIANT::Text(L"NoSuchKeyword")), 0);
      EXPECT_EQ(out, table.defaultValue);
      out = -99;
      EXPECT_EQ(writer.WriteData(&out, __DK_VARIANT::Int(1)), 5);
      EXPECT_EQ(out, -99);
    }
    EXPECT_EQ(tables, 47);
  });
}

TEST(CXPLTextDataWriter, KeywordDefaultsThatDiffer) {
  struct Case {
    const char* name;
    const XPLKeywordTable& table;
    const wchar_t* text;
    int expect;
  };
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
      KTVF_VERSION v = 77;
      EXPECT_EQ(writer.WriteData(&v, __DK_VARIANT::Text(c.text)), c.rc);
      EXPECT_EQ(v, c.expect);
    }
    KTVF_VERSION v = 77;
    EXPECT_EQ(writer.WriteData(&v, __DK_VARIANT::Int(1)), 5);
    EXPECT_EQ(v, 0u);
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
  auto as = [](auto writer, auto zero) {
    return [writer, zero](__DK_VARIANT v, double& out) mutable {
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
      double stored = -1;
      EXPECT_EQ(c.write(c.value, stored), c.rc);
      EXPECT_EQ(stored, c.stored);
    }
  });
}

TEST(CXPLTextDataWriter, StructuredTextsAndLists) {
  InEveryLocale([] {
    __DK_BOX box;
    EXPECT_EQ(CXPLTextDataWriter<__DK_BOX>().WriteData(&box, __DK_VARIANT::Text(L"10 20 100 50")), 0);
    EXPECT_EQ(box.x1, 110);
    EXPECT_EQ(box.y1, 70);
    EXPECT_EQ(CXPLTextDataWriter<__DK_BOX>().WriteData(&box, __DK_VARIANT::Text(L"1 2 3")), 1);
    EXPECT_EQ(CXPLTextDataWriter<__DK_BOX>().WriteData(&box, __DK_VARIANT::Int(1)), 5);
    __DK_POS pos;
    EXPECT_EQ(CXPLTextDataWriter<__DK_POS>().WriteData(&pos, __DK_VARIANT::Text(L"1.5 -2")), 0);
    EXPECT_EQ(pos.x, 1.5);
    __DK_MATRIX m;
    EXPECT_EQ(CXPLTextDataWriter<__DK_MATRIX>().WriteData(&m, __DK_VARIANT::Text(L"[1 0 0 1 10.5 20]")), 0);
    EXPECT_EQ(m.e, 10.5f);
    __DK_COLOR color;
    EXPECT_EQ(CXPLTextDataWriter<__DK_COLOR>().WriteData(&color, __DK_VARIANT::Text(L"[R 255 0 0]")), 0);
    EXPECT_EQ(color.quad.red, 255);
    CUnicodeString text;
    EXPECT_EQ(CXPLTextDataWriter<CUnicodeString>().WriteData(&text, __DK_VARIANT::Text(L"\U00020000")), 0);
    EXPECT_STREQ(text.GetBuffer(), L"\U00020000");

    std::vector<long> ids = {9};
    CXPLTextDataWriter<std::vector<long>> idWriter;
    EXPECT_EQ(idWriter.WriteData(&ids, __DK_VARIANT::Int(4)), 0);
    EXPECT_EQ(ids, (std::vector<long>{9, 4}));
    EXPECT_EQ(idWriter.WriteData(&ids, __DK_VARIANT::Text(L"[1 2 3]")), 0);
    EXPECT_EQ(ids, (std::vector<long>{1, 2, 3}));
    EXPECT_EQ(idWriter.WriteData(&ids, __DK_VARIANT::Double(1)), 1);

    struct Record {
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
