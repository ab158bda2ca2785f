// Annotations read from resource parts through the real reader: the checks of their end tag,
// the kind keyword, the flags, the signature id a stamp alone hands out, the texts (null when
// empty) and the attached part a unit refers to.
#include "engine/interactive/CXPLAnnotation.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/units/CXPLGraphicUnits.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Wraps one Annot element in the smallest resource part that can carry it, a Path with ID 1. Tests
// thus see the annotation as the reader attached it to its unit, not one filled in by hand.
struct ParsedAnnot {
  CXPLSingleResource resource;
  std::unique_ptr<SchemaParse> parse;

  explicit ParsedAnnot(const std::string& annot) {
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(KTVF_VERSION_12, KTVF_SUBSET_FULL);
    const std::string xml = "<Res BaseLoc='Res'><Paths><Path ID='1'><Start>0 0</Start>" + annot +
                            "</Path></Paths></Res>";
    parse = std::make_unique<SchemaParse>(trees->GetResourceParserTree(), &resource, xml,
                                          &resource);
  }
  // Path 1 is the sole unit, so it is unit 0 of the first collection. Null when the reader kept no
  // collection, which spares the index below from running past the end.
  CXPLGraphicUnit* Unit() {
    if (resource.m_pCollections.empty()) return nullptr;
    return dynamic_cast<CXPLGraphicUnit*>(resource.m_pCollections[0]->GetUnitByIndex(0));
  }
  // Null when the unit or its annotation is absent. The cast names the same interface as the id in
  // the query, and the two must be changed together.
  IXEKAnnotation* Annotation() {
    CXPLGraphicUnit* unit = Unit();
    CXPLAnnotation* annot = unit ? unit->GetAnnotationObj() : nullptr;
    return annot ? static_cast<IXEKAnnotation*>(
                       annot->QueryInterface(XEK_IID_IXEKAnnotation))
                 : nullptr;
  }
};

// Attributes are pasted in as they stand, so callers quote the values themselves, with single
// quotes.
std::string Annot(const std::string& attributes, const std::string& inner = "") {
  return "<Annot " + attributes + ">" + inner + "</Annot>";
}

}  // namespace

TEST(CXPLAnnotation, EndTagChecks) {
  struct Case {
    const char* name;
    const char* creator;
    const char* date;
    long expect;
  };
  // The first row lacks both texts and expects the creator's code, which fixes the order of the
  // checks: creator first, then date.
  const Case kCases[] = {
      {"no creator, no date", "", "", XPLR_ANNOT_NOCREATOR},
      {"no creator", "", "2020", XPLR_ANNOT_NOCREATOR},
      {"no date", "me", "", XPLR_ANNOT_NODATE},
      {"both", "me", "2020", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLAnnotation annot;
    annot.m_strCreator = CUnicodeString(c.creator, 1);
    annot.m_strLastModDate = CUnicodeString(c.date, 1);
    // PostParse is called directly on an annotation that no parser touched, so its return value
    // alone carries the verdict.
    EXPECT_EQ(c.expect, annot.PostParse());
  }
}

TEST(CXPLAnnotation, KindsFlagsAndSignatures) {
  const std::string kSigned = "<Galleries><Signature>7</Signature></Galleries>";
  struct Case {
    const char* name;
    std::string annot;
    int type;
    long signature;
    bool flags[5];  // invisible, print, no zoom, no rotate, read-only
  };
  // Flag is a set of bits in the order of the flags array: 18 is 2 + 16, so print and read-only
  // are set; 31 sets all five; 32 lies above them and sets none. The stamp and the text annotation
  // hold the same signature 7, yet the text annotation must answer 0. STAMP and Stamp both give
  // 10, so the case of the keyword does not matter.
  const Case kCases[] = {
      {"a stamp with signature 7, in capitals",
       Annot("Type='STAMP' Creator='a' Flag='0' LastModDate='d'", kSigned), 10, 7, {}},
      {"a text annotation holding the same", Annot("Type='Text' Creator='a' Flag='18' "
                                                   "LastModDate='d'", kSigned),
       1, 0, {false, true, false, false, true}},
      {"a stamp without galleries", Annot("Type='Stamp' Creator='a' Flag='31' LastModDate='d'"),
       10, 0, {true, true, true, true, true}},
      {"a stamp with signature 0", Annot("Type='Stamp' Creator='a' Flag='32' LastModDate='d'",
                                         "<Galleries><Signature>0</Signature></Galleries>"),
       10, 0, {}},
      {"a kind outside the table", Annot("Type='Sticker' Creator='a' Flag='1' LastModDate='d'"),
       0, 0, {true, false, false, false, false}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ParsedAnnot p(c.annot);
    // The expected outcome is the same for every row, the unknown kind included: Sticker becomes
    // type 0 and its annotation is kept.
    p.parse->ExpectOutcome({}, nullptr);
    IXEKAnnotation* a = p.Annotation();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(c.type, a->GetType());
    EXPECT_EQ(c.signature, a->GetSignatureID());
    const bool got[5] = {a->GetInvisible(), a->GetPrint(), a->GetNoZoom(), a->GetNoRotate(),
                         a->GetReadOnly()};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.flags[i], got[i]) << "flag " << i;
  }
}

TEST(CXPLAnnotation, TextsAndAttachment) {
  ParsedAnnot p(Annot("Type='Attachment' Creator='Ann' Flag='0' LastModDate='2020-01-02'",
                      "<Remark>see</Remark><Galleries><Attachment>note.bin</Attachment>"
                      "</Galleries>"));
  p.parse->ExpectOutcome({}, nullptr);
  IXEKAnnotation* a = p.Annotation();
  ASSERT_NE(nullptr, a);
  EXPECT_STREQ(L"Ann", a->GetCreator());
  EXPECT_STREQ(L"2020-01-02", a->GetLastModDate());
  EXPECT_STREQ(L"see", a->GetRemark());
  EXPECT_EQ(nullptr, a->GetAssociation());
  std::vector<CUnicodeString> locs;
  // The unit is asked, not the annotation: it must pass on the part named in its annotation's
  // galleries.
  p.Unit()->GetReferendedLocs(locs);
  ASSERT_EQ(1u, locs.size());
  EXPECT_EQ(locs[0], L"note.bin");

  struct Case {
    const char* name;
    std::string inner;
  };
  // Galleries that hold just a signature must add no location, the same as no galleries at all.
  const Case kNone[] = {
      {"no galleries", ""},
      {"galleries without an attachment", "<Galleries><Signature>3</Signature></Galleries>"},
  };
  for (const Case& c : kNone) {
    SCOPED_TRACE(c.name);
    ParsedAnnot q(Annot("Type='Note' Creator='a' Flag='0' LastModDate='d'", c.inner));
    ASSERT_NE(nullptr, q.Annotation());
    EXPECT_EQ(nullptr, q.Annotation()->GetRemark());
    std::vector<CUnicodeString> none;
    q.Unit()->GetReferendedLocs(none);
    EXPECT_TRUE(none.empty());
  }
}
