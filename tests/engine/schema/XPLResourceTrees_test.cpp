// The resource part's tree per version and subset, fed small resource parts through the real
// expat reader: codes logged, the collections in document order and the units they keep.
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Wraps resource collections in a root element, parses them with the tree for the row's version
// and subset, and checks the leading codes and the collections kept. Several rows pair one
// fragment with different versions or subsets to pin down what each requires. The resource is both
// filled and checked within a row, then destroyed ahead of the parse that filled it.
std::string Res(const std::string& inner) {
  return "<Res BaseLoc='Res'>" + inner + "</Res>";
}

// BaseRef 4 matches the cluster with ID 4 that the row declares ahead of the font.
const std::string kEmbedded =
    "<EmbeddedFont><Base FontName='Sans'/><FontFileEx BaseRef='4' Index='1'/></EmbeddedFont>";

TEST(XPLResourceTrees, Outcomes) {
  struct Row {
    const char* name;
    KTVF_VERSION version;
    KTVF_SUBSET subset;
    std::string xml;
    std::vector<long> codes;
    std::function<void(CXPLSingleResource&)> check;
  };
  // The first and third rows use the same font, which is an error in subset A and accepted in the
  // full one: embedded data is required only by the former.
  const std::vector<Row> rows = {
      {"font in A without embedded data", 0x102, KTVF_SUBSET_A,
       Res("<Fonts><Font ID='1' FontName='Sans'/></Fonts>"), {XPL_LOG_MISSINGELEM}, nullptr},
      {"font in A with embedded data", 0x102, KTVF_SUBSET_A,
       Res("<Fonts><EmbeddedFontCluster ID='4' BaseLoc='f.efc'/><Font ID='1' FontName='Sans'>" +
           kEmbedded + "</Font></Fonts>"),
       {},
       [](CXPLSingleResource& r) {
         CXPLBaseUnitCollection* fonts = r.m_pCollections.front().get();
         // The cluster and the font share one collection in document order, so the font is at
         // index 1.
         ASSERT_EQ(2u, fonts->GetUnitCount());
         auto* font = dynamic_cast<CXPLFont*>(fonts->GetUnitByIndex(1));
         ASSERT_NE(nullptr, font);
         ASSERT_NE(nullptr, font->m_pEmbeddedFont);
         EXPECT_EQ(4, font->m_pEmbeddedFont->m_fileEx.m_nBaseRef);
         // The embedded data must point back to the font that holds it.
         EXPECT_EQ(font, font->m_pEmbeddedFont->m_pFont);
         EXPECT_STREQ(L"Sans", font->m_pEmbeddedFont->m_base.m_strFontName.GetBuffer());
         // The font must also be found by its id in the registry, not just in its collection.
         EXPECT_EQ(1u, r.GetUnitRegistry()->AllUnits().count(1));
       }},
      {"font without embedded data outside A", 0x102, KTVF_SUBSET_FULL,
       Res("<Fonts><Font ID='1' FontName='Sans'/></Fonts>"), {}, nullptr},
      {"two font collections are both kept", 0x101, KTVF_SUBSET_FULL,
       Res("<Fonts><Font ID='1' FontName='a'/></Fonts><DrawParams><DrawParam ID='3'/>"
           "</DrawParams><Fonts><Font ID='2' FontName='b'/></Fonts>"),
       {},
       [](CXPLSingleResource& r) {
         // Collections of the same kind are neither merged nor replaced. The ids read 1, 3, 2,
         // which shows that document order is kept across kinds.
         ASSERT_EQ(3u, r.m_pCollections.size());
         EXPECT_EQ(1, r.m_pCollections[0]->GetUnitByIndex(0)->GetID());
         EXPECT_EQ(3, r.m_pCollections[1]->GetUnitByIndex(0)->GetID());
         EXPECT_EQ(2, r.m_pCollections[2]->GetUnitByIndex(0)->GetID());
         EXPECT_EQ(&r, r.m_pCollections[2]->GetParent());
       }},
      {"fonts in 1.0 need a font", 0x100, KTVF_SUBSET_FULL,
       Res("<Fonts><EmbeddedFontCluster ID='4' BaseLoc='f.efc'/></Fonts>"),
       {XPL_LOG_MISSINGELEM}, nullptr},
      {"fonts in 1.1 may hold only clusters", 0x101, KTVF_SUBSET_FULL,
       Res("<Fonts><EmbeddedFontCluster ID='4' BaseLoc='f.efc'/></Fonts>"), {}, nullptr},
      {"tables unknown in 1.0", 0x100, KTVF_SUBSET_FULL, Res("<Tables/>"),
       {XPL_LOG_UNEXPECTEDELEM}, nullptr},
      {"scripts unknown in 1.1", 0x101, KTVF_SUBSET_FULL, Res("<Scripts/>"),
       {XPL_LOG_UNEXPECTEDELEM}, nullptr},
      {"a draw parameter with only an id", 0x102, KTVF_SUBSET_FULL,
       Res("<DrawParams><DrawParam ID='3'/></DrawParams>"), {}, nullptr},
      {"draw parameter values", 0x102, KTVF_SUBSET_FULL,
       Res("<DrawParams><DrawParam ID='3' Relative='2'><ColorSpace>5</ColorSpace>"
           "<FillColor Value='1 2 3'/><Width>0.5</Width><Join>1</Join><MiterLimit>4"
           "</MiterLimit></DrawParam></DrawParams>"),
       {},
       [](CXPLSingleResource& r) {
         auto* dp = dynamic_cast<CXPLDrawParam*>(r.m_pCollections.front()->GetUnitByIndex(0));
         ASSERT_NE(nullptr, dp);
         EXPECT_EQ(2, dp->m_nRelative);
         // Optional values are held by pointer, so null means the element was absent; each is
         // tested before it is read.
         ASSERT_NE(nullptr, dp->m_pColorSpace);
         EXPECT_EQ(5, *dp->m_pColorSpace);
         EXPECT_EQ(nullptr, dp->m_pFillColor);  // became the fill colour
         EXPECT_NE(nullptr, dp->GetPFillColor());
         ASSERT_NE(nullptr, dp->m_pWidth);
         EXPECT_EQ(0.5, *dp->m_pWidth);
         ASSERT_NE(nullptr, dp->m_pMiterLimit);
       }},
      {"colour spaces need a colour space", 0x102, KTVF_SUBSET_FULL, Res("<ColorSpaces/>"),
       {XPL_LOG_MISSINGELEM}, nullptr},
      {"a unit without id is not kept", 0x102, KTVF_SUBSET_FULL,
       Res("<Fonts><Font FontName='a'/><Font ID='2' FontName='b'/></Fonts>"),
       {XPL_LOG_MISSINGATTR},
       [](CXPLSingleResource& r) {
         // The faulty font is dropped but parsing goes on, so the next one becomes index 0 with ID
         // 2.
         ASSERT_EQ(1u, r.m_pCollections.front()->GetUnitCount());
         EXPECT_EQ(2, r.m_pCollections.front()->GetUnitByIndex(0)->GetID());
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, row.subset);
    ASSERT_NE(nullptr, trees);
    // Held on the heap so that it can be destroyed by hand. As a plain local declared before p it
    // would outlive p, since locals are destroyed in reverse order.
    auto resource = std::make_unique<CXPLSingleResource>();
    SchemaParse p(trees->GetResourceParserTree(), resource.get(), row.xml, resource.get());
    p.ExpectLeadingCodes(row.codes);
    // Has to run before the reset below, as it reads the resource.
    if (row.check) row.check(*resource);
    // Fonts unregister from the parse's font engine as they go, so they go before the parse.
    resource.reset();
  }
}

}  // namespace
