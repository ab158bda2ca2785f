// Width tables: the sequence forms, bad sequences, bounded ranges, renaming, and the
// writer's exact text read back by the table itself.
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Fills the table as raw text, leaving the width and vertical sequences to be read by the first
// call that needs them. A null argument leaves its member unset. The default vertical metrics are
// the exception: they are parsed into an array here and take effect in PostParse.
std::unique_ptr<CXPLFontWidthTable> Table(const wchar_t* widths, const wchar_t* vmetrics = nullptr,
                                          const wchar_t* defaultV = nullptr, int defaultWidth = 1000) {
  auto t = std::make_unique<CXPLFontWidthTable>();
  t->m_nDefaultWidth = defaultWidth;
  if (widths) t->m_pWidthsText = std::make_unique<CUnicodeString>(widths);
  if (vmetrics) t->m_pVMetricsText = std::make_unique<CUnicodeString>(vmetrics);
  if (defaultV) {
    t->m_pDefaultVMetrics = std::make_unique<DK_ARRAY>();
    t->m_pDefaultVMetrics->Parse(0, defaultV);
  }
  return t;
}

// A scale of 1000 returns the table's own units, so expectations can repeat the numbers in the
// text.
double H(CXPLFontWidthTable& t, unsigned long code) { return t.GetCharWidthH(code, 1000); }

/// What Write puts inside a "WidthTable" element.
std::string Written(CXPLFontWidthTable& table, long* rc = nullptr) {
  CEosDynamicMemoryStream* stream = new CEosDynamicMemoryStream();
  {
    // Scoped so that the writer is gone before the stream is opened for reading.
    std::unique_ptr<IEosXMLSAXWriter> writer(
        IEosXMLSAXWriter::CreateXMLSAXWriter(stream, L"/a.xml"));
    XMLSAXDocumentParam param;
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function that
    // returns void.
    EXPECT_EQ(0, writer->WriteStartDocument(&param));
    writer->WriteStartElement(L"WidthTable");
    long r = table.Write(writer.get(), 16, 0x102);
    if (rc) *rc = r;
    writer->WriteEndElement(L"WidthTable");
    writer->WriteEndDocument();
  }
  std::string out;
  // A stream that will not open yields an empty string, and the caller's text comparison then
  // fails.
  if (stream->Open(DK_OPENMODE_READ) == 0) {
    std::string buf(static_cast<size_t>(stream->GetLength()), '\0');
    long long got = 0;
    stream->GetData(reinterpret_cast<unsigned char*>(&buf[0]), buf.size(), got);
    // Cut to the bytes really delivered, so a short read leaves no trailing NULs in the result.
    out = buf.substr(0, static_cast<size_t>(got));
    stream->Close();
  }
  stream->Destroy();
  return out;
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  size_t a = text.find(open);
  if (a == std::string::npos) return "<none>";
  // Stepping past the marker matters when it ends in the closing text: for DefaultVMetrics=" the
  // search would otherwise stop at its own quote.
  a += open.size();
  size_t b = text.find(close, a);
  return b == std::string::npos ? "<none>" : text.substr(a, b - a);
}

}  // namespace

TEST(CXPLFontWidthTable, HorizontalSequences) {
  struct Case {
    const char* name;
    const wchar_t* text;
    std::vector<std::pair<unsigned long, double>> widths;  // code, width (default 1000)
  };
  // A lone code at the end is skipped and earlier entries stay, while a malformed range or a
  // negative code empties the table. In the nested case 10 gets 100, the inner list uses up 11,
  // and 300 lands on 12. Where entries overlap the earlier one holds: 5 keeps 7 and the range 5 to
  // 9 gives 8 to the codes 6 through 9.
  const Case kCases[] = {
      {"list and range", L"[32 [250 300] 40 42 500 ]",
       {{32, 250}, {33, 300}, {34, 1000}, {40, 500}, {41, 500}, {42, 500}, {43, 1000}}},
      {"trailing code ignored", L"[32 [250] 40]", {{32, 250}, {40, 1000}}},
      {"range without width drops all", L"[40 42]", {{40, 1000}, {41, 1000}}},
      {"c2 below c1 drops all", L"[42 40 500]", {{40, 1000}, {42, 1000}}},
      {"nested list skips its code", L"[10 [100 [1 2] 300]]", {{10, 100}, {11, 1000}, {12, 300}}},
      {"first width wins", L"[5 [7] 5 9 8]", {{5, 7}, {6, 8}, {9, 8}}},
      {"negative code drops all", L"[-1 [5]]", {{0, 1000}}},
      {"decimal widths truncate", L"[65 [278.5]]", {{65, 278}}},
      {"empty list", L"[]", {{65, 1000}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto t = Table(c.text);
    for (const auto& w : c.widths) EXPECT_DOUBLE_EQ(w.second, H(*t, w.first)) << w.first;
  }
}

TEST(CXPLFontWidthTable, VerticalSequences) {
  // Each entry is a triple of advance, origin x and origin y. The list gives 12 and 13 one triple
  // each, and 20 to 21 share the one after the range.
  auto t = Table(nullptr, L"[12 [1000 500 -880 900 450 -800] 20 21 700 350 -600]");
  double a = 0, x = 0, y = 0;
  t->GetCharWidthV(12, 1000, a, x, y);
  EXPECT_EQ(1000, a);
  EXPECT_EQ(500, x);
  EXPECT_EQ(-880, y);
  t->GetCharWidthV(13, 1000, a, x, y);
  EXPECT_EQ(900, a);
  EXPECT_EQ(450, x);
  EXPECT_EQ(-800, y);
  t->GetCharWidthV(21, 1000, a, x, y);
  EXPECT_EQ(700, a);
  EXPECT_EQ(350, x);
  EXPECT_EQ(-600, y);
  // No entry covers 14, so the built-in 1000, 500 and -880 answer, doubled by the scale of 2000.
  t->GetCharWidthV(14, 2000, a, x, y);
  EXPECT_EQ(2000, a);
  EXPECT_EQ(1000, x);
  EXPECT_EQ(-1760, y);
  auto bad = Table(nullptr, L"[12 [1000 [1] -880]]");
  bad->GetCharWidthV(12, 1000, a, x, y);
  EXPECT_EQ(1000, a);
}

TEST(CXPLFontWidthTable, HugeRangeIsBounded) {
  // One range over every code: stored as one run, so it parses and writes at once.
  auto t = Table(L"[0 2147483647 500]");
  // The upper end is cut to 0x10FFFF, the last Unicode code point, so 0x110000 already falls back
  // to the default width.
  EXPECT_DOUBLE_EQ(500, H(*t, 0));
  EXPECT_DOUBLE_EQ(500, H(*t, 0x10FFFF));
  EXPECT_DOUBLE_EQ(1000, H(*t, 0x110000));
  // Read after the lookups, which turn the text into runs. A single run shows that the range was
  // not expanded code by code.
  EXPECT_EQ(1u, t->m_pWidths->byFirst.size());
  EXPECT_EQ("[0 1114111 500 ]", Between(Written(*t), "<Widths>", "</Widths>"));
  auto v = Table(nullptr, L"[5 2147483647 10 20 30]");
  double a = 0, x = 0, y = 0;
  v->GetCharWidthV(0x10FFFF, 1000, a, x, y);
  EXPECT_EQ(10, a);
}

TEST(CXPLFontWidthTable, WriterText) {
  auto t = Table(L"[32 [250 300 300 300 500] 40 [600]]");
  long rc = -1;
  const std::string out = Written(*t, &rc);
  EXPECT_EQ(0, rc);
  // Equal neighbours are joined into a range, here 33 to 35 at 300. The others stay in lists, and
  // 36 and 40 need separate ones because their codes are not consecutive.
  EXPECT_EQ("[32 [250] 33 35 300 36 [500] 40 [600] ]", Between(out, "<Widths>", "</Widths>"));
  EXPECT_EQ(std::string::npos, out.find("DefaultWidth"));
  // The search also matches DefaultVMetrics, so this rules out both the element and the attribute.
  EXPECT_EQ(std::string::npos, out.find("VMetrics"));

  auto v = Table(nullptr, L"[1 [10 5 -8 10 5 -8 7 3 -2]]", nullptr, 800);
  const std::string vout = Written(*v);
  // Codes 1 and 2 have the same triple and become a range with one triple; 3 differs and is
  // written as a list.
  EXPECT_EQ("[1 2 10 5 -8 3 [7 3 -2] ]", Between(vout, "<VMetrics>", "</VMetrics>"));
  EXPECT_NE(std::string::npos, vout.find("DefaultWidth=\"800\""));
  EXPECT_EQ(DKR_INVALIDARG, t->Write(nullptr, 16, 0x102));
}

TEST(CXPLFontWidthTable, DefaultVMetricsSurviveParseWriteParse) {
  auto t = Table(nullptr, nullptr, L"[-900 1100]", 800);
  ASSERT_EQ(0, t->PostParse());
  // PostParse moves the array into three numbers and drops it, so Write has to rebuild the
  // attribute from those numbers. The first element is origin y and the second the advance; origin
  // x is half the default width, 800 / 2.
  EXPECT_EQ(nullptr, t->m_pDefaultVMetrics);
  EXPECT_EQ(-900, t->m_nDefaultVOriginY);
  EXPECT_EQ(400, t->m_nDefaultVOriginX);
  EXPECT_EQ(1100, t->m_nDefaultVAdvance);
  const std::string out = Written(*t);
  const std::string attr = Between(out, "DefaultVMetrics=\"", "\"");
  EXPECT_EQ("[-900 1100]", attr);
  // Widening char by char is enough because the attribute is plain ASCII.
  auto again = Table(nullptr, nullptr, std::wstring(attr.begin(), attr.end()).c_str(), 800);
  ASSERT_EQ(0, again->PostParse());
  EXPECT_EQ(-900, again->m_nDefaultVOriginY);
  EXPECT_EQ(1100, again->m_nDefaultVAdvance);
  // The built-in values are not written.
  auto plain = Table(nullptr);
  ASSERT_EQ(0, plain->PostParse());
  EXPECT_EQ(std::string::npos, Written(*plain).find("DefaultVMetrics"));
}

TEST(CXPLFontWidthTable, PostParseRejectsBadDefaults) {
  struct Case {
    const char* name;
    int defaultWidth;
    const wchar_t* defaultV;
    long expect;
  };
  // Zero is refused for the width and for the advance. An array with one element is not an error:
  // it is passed over and the defaults stay.
  const Case kCases[] = {
      {"zero default width", 0, nullptr, XPL_LOG_FONTSIZE},
      {"zero vertical advance", 1000, L"[-880 0]", XPL_LOG_FONTSIZE},
      {"one element keeps defaults", 1000, L"[-700]", 0},
      {"good", 1000, L"[-700 900]", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto t = Table(nullptr, nullptr, c.defaultV, c.defaultWidth);
    EXPECT_EQ(c.expect, t->PostParse());
  }
}

TEST(CXPLFontWidthTable, ReplaceCharCode) {
  // Horizontally 65 is 500, 66 is 600 and 70 to 80 are 700; vertically 65 alone has an entry.
  auto t = Table(L"[65 [500 600] 70 80 700]", L"[65 [1 2 3]]");
  EXPECT_TRUE(t->ReplaceCharCode(65, 66));  // 66 already has a width: it keeps it
  EXPECT_DOUBLE_EQ(1000, H(*t, 65));
  EXPECT_DOUBLE_EQ(600, H(*t, 66));
  double a = 0, x = 0, y = 0;
  // The vertical table had nothing for 66, so there the entry of 65 does move; each direction is
  // decided separately.
  t->GetCharWidthV(66, 1000, a, x, y);
  EXPECT_EQ(1, a);
  // The range splits around 75: 70 to 74 and 76 to 80 keep 700, and 90 takes the width that 75
  // had.
  EXPECT_TRUE(t->ReplaceCharCode(75, 90));  // out of the middle of a range
  EXPECT_DOUBLE_EQ(700, H(*t, 74));
  EXPECT_DOUBLE_EQ(1000, H(*t, 75));
  EXPECT_DOUBLE_EQ(700, H(*t, 76));
  EXPECT_DOUBLE_EQ(700, H(*t, 90));
  // False means that neither direction had an entry for the old code.
  EXPECT_FALSE(t->ReplaceCharCode(1000, 1001));
}
