// The draw parameter and colour space editors' XML: what is left out as a default, join and
// cap as the reader swaps them back, the miter limit by version, the setters' clamps, and the
// colour space's refusals; the written parameter reads back through the part tree.
#include "engine/editing/CXPLDrawParamEditor.h"

#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/editing/editor_xml_testutil.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using edit_test::ElementXML;

namespace {

// Each call wraps the parameter in a new editor on the stack, so the text can only come from what
// the setters stored in dp itself. The lambda's result reaches the caller through rc, and the text
// is returned even when the write was refused.
std::string DrawParamXML(CXPLDrawParam& dp, KTVF_VERSION version, long* rc) {
  CXPLDrawParamEditor editor(&dp);
  return ElementXML(
      L"DrawParam", [&](IEosXMLSAXWriter* w) { return editor.Write(w, 16, version); }, rc);
}

// Each row runs one change on a fresh parameter and compares the whole element, so an extra
// attribute or child fails the row as surely as a missing one.
TEST(CXPLDrawParamEditor, WritesWhatDiffersFromTheDefaults) {
  struct Row {
    const char* name;
    std::function<void(CXPLDrawParamEditor&)> set;
    KTVF_VERSION version;
    std::string expected;
  };
  // The order is alpha, red, green, blue. Rows capture this value and the lengths by reference, so
  // both must be declared before the table.
  const __DK_ARGBCOLOR red{255, 255, 0, 0};
  const double lengths[] = {3, 1.5};
  const std::vector<Row> rows = {
      {"only a fill colour", [&](CXPLDrawParamEditor& e) { e.SetFillColor(red); }, 0x102,
       "<DrawParam ID=\"7\"><FillColor Value=\"[AR 255 255 0 0]\"/></DrawParam>"},
      {"channels clamped",
       [](CXPLDrawParamEditor& e) {
         // 300 and 256 come down to 255, -4 comes up to 0 and 12 stays, so the setter must see the
         // channels before they are narrowed to bytes.
         e.SetStrokeColor(__DK_ARGBCOLOR{300, -4, 12, 256});
       },
       0x102, "<DrawParam ID=\"7\"><StrokeColor Value=\"[AR 255 0 12 255]\"/></DrawParam>"},
      {"join 1 written 2", [](CXPLDrawParamEditor& e) { e.SetLineJoin(1); }, 0x102,
       "<DrawParam ID=\"7\"><Join>2</Join></DrawParam>"},
      {"join 2 written 1", [](CXPLDrawParamEditor& e) { e.SetLineJoin(2); }, 0x102,
       "<DrawParam ID=\"7\"><Join>1</Join></DrawParam>"},
      {"join 5 stored as 0", [](CXPLDrawParamEditor& e) { e.SetLineJoin(5); }, 0x102,
       "<DrawParam ID=\"7\"/>"},
      {"cap 1 written 2", [](CXPLDrawParamEditor& e) { e.SetLineCap(1); }, 0x102,
       "<DrawParam ID=\"7\"><Cap>2</Cap></DrawParam>"},
      {"width 0 left out", [](CXPLDrawParamEditor& e) { e.SetLineWidth(0); }, 0x102,
       "<DrawParam ID=\"7\"/>"},
      {"miter 10 left out", [](CXPLDrawParamEditor& e) { e.SetMiterLimit(10.00005); }, 0x102,
       "<DrawParam ID=\"7\"/>"},
      {"miter 4 at 1.2", [](CXPLDrawParamEditor& e) { e.SetMiterLimit(4); }, 0x102,
       "<DrawParam ID=\"7\"><MiterLimit>4</MiterLimit></DrawParam>"},
      {"miter 4 left out at 1.1", [](CXPLDrawParamEditor& e) { e.SetMiterLimit(4); }, 0x101,
       "<DrawParam ID=\"7\"/>"},
      {"dash and width in order",
       [&](CXPLDrawParamEditor& e) {
         // The calls run dash, width, join, while the expected text runs Width, Join, Dash: the
         // order of the children belongs to the writer. Dash numbers carry three decimals, so 0.5
         // becomes 0.500, but the width stays 0.25.
         e.SetLineDashStyle(0.5, lengths, 2);
         e.SetLineWidth(0.25);
         e.SetLineJoin(2);
       },
       0x102,
       "<DrawParam ID=\"7\"><Width>0.25</Width><Join>1</Join><Dash>[0.500 [3.000 "
       "1.500]]</Dash></DrawParam>"},
      {"dash without lengths left out",
       [](CXPLDrawParamEditor& e) { e.SetLineDashStyle(2, nullptr, 3); }, 0x102,
       "<DrawParam ID=\"7\"/>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLDrawParam dp;
    dp.SetID(7);
    CXPLDrawParamEditor editor(&dp);
    row.set(editor);
    // Starting at -1 keeps a write that never ran from passing as 0.
    long rc = -1;
    EXPECT_EQ(row.expected, DrawParamXML(dp, row.version, &rc));
    EXPECT_EQ(0, rc);
  }
}

// The link is written as the base's ID, here 3, and none of the base's own values are copied into
// the element.
TEST(CXPLDrawParamEditor, BaseParameterWrittenAsRelative) {
  CXPLDrawParam base, dp;
  base.SetID(3);
  dp.SetID(7);
  CXPLDrawParamEditor editor(&dp);
  ASSERT_EQ(0, editor.SetBaseDrawParam(&base));
  long rc = -1;
  EXPECT_EQ("<DrawParam ID=\"7\" Relative=\"3\"/>", DrawParamXML(dp, 0x102, &rc));
  // A link back would make the chain loop: refused, the base keeps its own values.
  CXPLDrawParamEditor baseEditor(&base);
  // Parameter 7 already rests on 3, so accepting this would give 7, 3, 7 and so on without end.
  EXPECT_EQ(DKR_INVALIDARG, baseEditor.SetBaseDrawParam(&dp));
  EXPECT_EQ(0, base.m_nRelative);
  // Null is a valid argument and clears the link, so the Relative attribute goes away again.
  ASSERT_EQ(0, editor.SetBaseDrawParam(nullptr));
  EXPECT_EQ("<DrawParam ID=\"7\"/>", DrawParamXML(dp, 0x102, &rc));
}

// What the editor writes, the reader takes back as the same values (join and cap included).
TEST(CXPLDrawParamEditor, ReadsBackThroughThePartTree) {
  CXPLDrawParam dp;
  dp.SetID(7);
  CXPLDrawParamEditor editor(&dp);
  // Join 1 is stored in the XML as 2. If only the writer or only the reader swapped, the value
  // would come back as 2 here.
  editor.SetLineJoin(1);
  editor.SetLineCap(2);
  // 4 is left out at 1.1 but written at 1.2, so at 0x102 the value read below really comes from
  // the XML.
  editor.SetMiterLimit(4);
  editor.SetLineWidth(1.5);
  const double lengths[] = {2, 1};
  editor.SetLineDashStyle(0, lengths, 2);
  long rc = -1;
  const std::string element = DrawParamXML(dp, 0x102, &rc);
  ASSERT_EQ(0, rc);
  // The tree has to be the one for the version the element was written in, since defaults such as
  // the miter limit depend on it.
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
  ASSERT_NE(nullptr, trees);
  auto res = std::make_unique<CXPLSingleResource>();
  SchemaParse p(trees->GetResourceParserTree(), res.get(),
                "<Res BaseLoc='Res'><DrawParams>" + element + "</DrawParams></Res>", res.get());
  ASSERT_TRUE(p.codes.empty()) << p.Dump();
  ASSERT_EQ(1u, res->m_pCollections.size());
  auto* read = dynamic_cast<CXPLDrawParam*>(res->m_pCollections.front()->GetUnitByIndex(0));
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(1, read->GetLineJoin(true));
  EXPECT_EQ(2, read->GetLineCap(true));
  EXPECT_EQ(4, read->GetMiterLimit(true));
  EXPECT_EQ(1.5, read->GetLineWidth(true));
  // These starting values differ from the expected ones, so a call that fills nothing in cannot
  // pass, not even for the offset of 0.
  double offset = -1;
  const double* readLengths = nullptr;
  int count = 0;
  read->GetLineDashStyle(offset, readLengths, count, true);
  EXPECT_EQ(0, offset);
  // The count is asserted before the array is indexed, as a failed read would leave the pointer
  // null.
  ASSERT_EQ(2, count);
  EXPECT_EQ(2, readLengths[0]);
  EXPECT_EQ(1, readLengths[1]);
}

// Units written by their editors read back through the resource tree and write again alike.
TEST(CXPLDrawParamEditor, ReadBackUnitsWriteAgainAlike) {
  CXPLColorSpace cs;
  cs.SetID(2);
  // Type 5 is written as CMYK without bits, so the bit count needs no value here.
  cs.m_nType = 5;
  CXPLDrawParam base, dp;
  base.SetID(3);
  dp.SetID(7);
  CXPLDrawParamEditor baseEditor(&base), editor(&dp);
  baseEditor.SetStrokeColor(__DK_ARGBCOLOR{128, 1, 2, 3});
  editor.SetBaseDrawParam(&base);
  editor.SetFillColor(__DK_ARGBCOLOR{255, 10, 20, 30});
  editor.SetLineWidth(0.353);
  editor.SetLineJoin(2);
  editor.SetLineCap(1);
  const double lengths[] = {4, 2, 1};
  editor.SetLineDashStyle(1.25, lengths, 3);
  editor.SetMiterLimit(3.5);
  // The parameter owns this number. It is the ID of the colour space above, not a pointer to it.
  dp.m_pColorSpace.reset(new long(2));
  // The editor is picked by the unit's real class. A null unit or one of another kind leaves rc at
  // -1, which fails the check and returns empty text.
  auto write = [](CXPLBaseUnit* unit, const wchar_t* name) {
    long rc = -1;
    std::string xml;
    if (auto* d = dynamic_cast<CXPLDrawParam*>(unit)) {
      CXPLDrawParamEditor e(d);
      xml = ElementXML(
          name, [&](IEosXMLSAXWriter* w) { return e.Write(w, 16, 0x102); }, &rc);
    } else if (auto* c = dynamic_cast<CXPLColorSpace*>(unit)) {
      CXPLColorSpaceEditor e(c);
      xml = ElementXML(
          name, [&](IEosXMLSAXWriter* w) { return e.Write(w, 16, 0x102); }, &rc);
    }
    EXPECT_EQ(0, rc);
    return xml;
  };
  // The order matters when reading back: the colour spaces become list 0 and the parameters list
  // 1, with the base before the parameter that refers to it.
  const std::string first = "<ColorSpaces>" + write(&cs, L"ColorSpace") + "</ColorSpaces>" +
                            "<DrawParams>" + write(&base, L"DrawParam") + write(&dp, L"DrawParam") +
                            "</DrawParams>";
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
  ASSERT_NE(nullptr, trees);
  auto res = std::make_unique<CXPLSingleResource>();
  SchemaParse p(trees->GetResourceParserTree(), res.get(), "<Res BaseLoc='Res'>" + first + "</Res>",
                res.get());
  ASSERT_TRUE(p.codes.empty()) << p.Dump() << first;
  ASSERT_EQ(2u, res->m_pCollections.size());
  CXPLBaseUnitCollection* spaces = res->m_pCollections[0].get();
  CXPLBaseUnitCollection* params = res->m_pCollections[1].get();
  ASSERT_EQ(1u, spaces->GetUnitCount());
  ASSERT_EQ(2u, params->GetUnitCount());
  const std::string second = "<ColorSpaces>" + write(spaces->GetUnitByIndex(0), L"ColorSpace") +
                             "</ColorSpaces>" + "<DrawParams>" +
                             write(params->GetUnitByIndex(0), L"DrawParam") +
                             write(params->GetUnitByIndex(1), L"DrawParam") + "</DrawParams>";
  // Comparing whole texts covers each written value without naming it. The exact wording is pinned
  // by the table tests.
  EXPECT_EQ(first, second);
}

TEST(CXPLColorSpaceEditor, TypesAndBits) {
  struct Row {
    const char* name;
    DK_COLORSPACE_TYPE type;
    unsigned bits;
    long rc;
    std::string expected;  // checked when rc is 0
  };
  // Bits are judged by type: 16 is refused for RGB but ignored for CMYK, which writes none. Types
  // 0 and 7 come with 8 bits, which RGB accepts, so only the type can be the cause of their
  // refusal.
  const std::vector<Row> rows = {
      {"RGB 8", 2, 8, 0, "<ColorSpace ID=\"4\" Type=\"RGB\" BitsPerComponent=\"8\"/>"},
      {"GRAY 1", 1, 1, 0, "<ColorSpace ID=\"4\" Type=\"GRAY\" BitsPerComponent=\"1\"/>"},
      {"RGB 16", 2, 16, XPLR_CSED_BADBITS, ""},
      {"ARGB 0", 3, 0, XPLR_CSED_BADBITS, ""},
      {"CMYK writes no bits", 5, 16, 0, "<ColorSpace ID=\"4\" Type=\"CMYK\"/>"},
      {"type 0", 0, 8, XPLR_CSED_WRITE_BADTYPE, ""},
      {"type 7", 7, 8, XPLR_CSED_WRITE_BADTYPE, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLColorSpace cs;
    cs.SetID(4);
    // The fields are set directly, so bad values do reach Write, and the refusal tested is its
    // own.
    cs.m_nType = row.type;
    cs.m_nBitsPerComponent = row.bits;
    CXPLColorSpaceEditor editor(&cs);
    long rc = -1;
    const std::string xml = ElementXML(
        L"ColorSpace", [&](IEosXMLSAXWriter* w) { return editor.Write(w, 16, 0x102); }, &rc);
    EXPECT_EQ(row.rc, rc);
    // After a refusal the text holds whatever was written up to then, so it is not compared.
    if (row.rc == 0) { EXPECT_EQ(row.expected, xml); }
  }
}

}  // namespace
