// The main entry trees (version pass and full pass) and the binary signature tree, fed small
// parts through the real expat reader for each version: the codes logged and what is kept.
#include "engine/model/document/CXPLDocInfo.h"
#include "engine/model/file/CXPLMainEntry.h"
#include "engine/model/signature/CXPLSignature.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "tests/engine/schema/schema_parse.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds small XML strings, runs each through the real reader with a chosen tree, and compares the
// logged codes and the filled model with a table row. The version pass works on a static tree and
// yields the two numbers, version and subset, by which the full-pass and signature trees are then
// looked up. The string helpers nest: a body is wrapped in the root element, and both take the
// piece that a row varies. Nothing is shared between rows, as each row parses into a new object.
const std::string kInfo =
    "<DocInfo><DocID>00ff</DocID><Title>T</Title>"
    "<CreatorInfo><Creator>c</Creator><CreationDate>d</CreationDate><Version>1</Version>"
    "</CreatorInfo>";

// The arguments are pasted in unescaped between single quotes, so a version or subset must not
// hold an apostrophe or markup. The model name is written in lower case on purpose, to exercise
// the comparison that ignores letter case.
std::string Main(const std::string& version, const std::string& subset,
                 const std::string& body) {
  return "<__main Version='" + version + "' PhysicalModel='zpr' SubsetType='" + subset + "'>" +
         body + "</__main>";
}

// kInfo leaves DocInfo open, so infoTail lands inside it as a further child after CreatorInfo, and
// the closing tag is added here. Text passed in must therefore not close DocInfo itself.
std::string Body(const std::string& infoTail) {
  return "<DocBody><DocRoot>Doc_0/Document.xml</DocRoot>" + kInfo + infoTail +
         "</DocInfo></DocBody>";
}

TEST(XPLMainEntryTrees, VersionPassSelectsTheTrees) {
  struct Row {
    const char* name;
    std::string version, subset;
    KTVF_VERSION expectVersion;
    KTVF_SUBSET expectSubset;
  };
  // The expected version holds the major number above the low byte and the minor number in it:
  // "1.2" gives 0x102. A subset name that is not known gives 0 without failing the pass, while a
  // version that cannot be read gives 0 and does fail it.
  const Row rows[] = {
      {"1.2 A",            "1.2", "KTVF_A",    0x102, 1},
      {"1.0 full",         "1.0", "KTVF_Full", 0x100, 16},
      {"1.1 M, any case",  "1.1", "ktvf_m",    0x101, 8},
      {"unknown subset",   "1.2", "KTVF_X",    0x102, 0},
      {"unreadable",       "x",   "KTVF_A",    0,     1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLMainEntry entry;
    // This tree comes from a static call with no version or subset, because those are what the
    // pass has to find out.
    SchemaParse p(CXPLParserTrees::GetMainEntryVersionParserTree(), &entry,
                  Main(row.version, row.subset, Body("")));
    EXPECT_EQ(row.expectVersion != 0, p.result == 0);  // an unreadable version fails the pass
    EXPECT_EQ(row.expectVersion, entry.m_nVersion);
    // Checked for the failed row too: with version "x" the subset is still expected to be stored
    // as 1.
    EXPECT_EQ(row.expectSubset, entry.m_nSubsetType);
    if (row.expectVersion) {
      EXPECT_EQ(1, entry.m_nPhysicalModel);  // "zpr" in any letter case
    }
    EXPECT_EQ(nullptr, entry.m_pDocBodies);  // the version pass skips the content
    // Trees are looked up only when both numbers are known, so the unknown subset and the
    // unreadable version stop short of this step.
    if (row.expectVersion && row.expectSubset) {
      CXPLParserTrees* trees =
          CXPLParserTreesMgr::GetParserTrees(entry.m_nVersion, entry.m_nSubsetType);
      ASSERT_NE(nullptr, trees);
      EXPECT_EQ(row.expectVersion, trees->Version());
      EXPECT_EQ(row.expectSubset, trees->Subset());
    }
  }
}

TEST(XPLMainEntryTrees, FullPass) {
  struct Row {
    const char* name;
    // Chooses the tree, while the Version attribute inside xml is only part of the input; a new
    // row should give the same version in both places.
    KTVF_VERSION version;
    std::string xml;
    // The first codes expected, in order. An empty list is stricter: nothing at all may be logged
    // and the result must be 0.
    std::vector<long> codes;
    // May be null for rows where the codes alone are the outcome.
    std::function<void(CXPLMainEntry&)> check;
  };
  const std::string kModifier =
      "<ModifierInfo><Modifier>m</Modifier><ModDate>d</ModDate><Version>2</Version>"
      "</ModifierInfo>";
  const std::string kCustom = "<CustomInfo ItemName='a' ItemValue='b'/>";
  const std::vector<Row> rows = {
      {"one document", 0x102, Main("1.2", "KTVF_Full", Body("")), {},
       [](CXPLMainEntry& e) {
         // A failed ASSERT returns from this lambda only, so the rows after it still run.
         ASSERT_NE(nullptr, e.m_pDocBodies);
         ASSERT_EQ(1u, e.m_pDocBodies->size());
         CXPLDocBody* body = e.m_pDocBodies->front();
         EXPECT_EQ(&e, body->GetParent());
         ASSERT_NE(nullptr, body->m_pDocInfo);
         EXPECT_STREQ(L"00ff", body->m_pDocInfo->m_strDocID.GetBuffer());
         ASSERT_NE(nullptr, body->m_pDocInfo->m_pCreatorInfo);
         EXPECT_STREQ(L"c", body->m_pDocInfo->m_pCreatorInfo->m_strCreator.GetBuffer());
       }},
      {"modifier in 1.2", 0x102, Main("1.2", "KTVF_Full", Body(kModifier)), {},
       [](CXPLMainEntry& e) {
         EXPECT_NE(nullptr, e.m_pDocBodies->front()->m_pDocInfo->m_pModifierInfo);
       }},
      {"modifier in 1.0 is unknown", 0x100, Main("1.0", "KTVF_Full", Body(kModifier)),
       {XPL_LOG_UNEXPECTEDELEM}, nullptr},
      {"custom info in 1.1", 0x101, Main("1.1", "KTVF_Full", Body(kCustom)), {},
       [](CXPLMainEntry& e) {
         const auto& items = e.m_pDocBodies->front()->m_pDocInfo->m_pCustomInfos;
         ASSERT_EQ(1u, items.size());
         EXPECT_STREQ(L"b", items.front().m_strValue.GetBuffer());
       }},
      {"custom info in 1.0 is unknown", 0x100, Main("1.0", "KTVF_Full", Body(kCustom)),
       {XPL_LOG_UNEXPECTEDELEM}, nullptr},
      {"no document body", 0x102, Main("1.2", "KTVF_Full", ""), {XPL_LOG_MISSINGELEM},
       nullptr},
      {"a body takes the track before it", 0x102,
       Main("1.2", "KTVF_Full",
            "<RevisionTrack><DocRevision PhysicalSeqNumber='3' RevisionNumber='2'/>"
            "</RevisionTrack>" + Body("") + Body("")),
       {},
       [](CXPLMainEntry& e) {
         ASSERT_EQ(2u, e.m_pDocBodies->size());
         // The track stands before both bodies in the input. The first body must own it, and the
         // numbers 3 and 2 differ so that swapped attributes would show.
         CXPLRevisionTrack* track = (*e.m_pDocBodies)[0]->m_pRevisionTrack.get();
         ASSERT_NE(nullptr, track);
         ASSERT_EQ(1u, track->m_pRevisions.size());
         EXPECT_EQ(3, track->m_pRevisions.front().m_nPhysicalSeqNumber);
         EXPECT_EQ(2, track->m_pRevisions.front().m_nRevisionNumber);
         // The track is handed over once: the second body gets none, rather than a share of the
         // first one's.
         EXPECT_EQ(nullptr, (*e.m_pDocBodies)[1]->m_pRevisionTrack.get());
       }},
      {"document info without id", 0x102,
       Main("1.2", "KTVF_Full",
            "<DocBody><DocRoot>d.xml</DocRoot><DocInfo><Title>t</Title></DocInfo></DocBody>"),
       {XPL_LOG_MISSINGELEM}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(row.version, KTVF_SUBSET_FULL);
    CXPLMainEntry entry;
    SchemaParse p(trees->GetMainEntryParserTree(), &entry, row.xml);
    // Compares only as many logged codes as the row lists, so follow-on codes after an expected
    // error are ignored. With one code expected and three logged, just the first counts; with none
    // logged, the shorter vector differs and the row fails. The min keeps the end iterator inside
    // p.codes.
    EXPECT_EQ(row.codes, std::vector<long>(p.codes.begin(),
                                           p.codes.begin() + std::min(p.codes.size(),
                                                                      row.codes.size())));
    // An empty expectation makes the comparison above empty against empty, which passes whatever
    // was logged, so clean rows need this check of their own.
    if (row.codes.empty()) {
      EXPECT_EQ(0, p.result);
      EXPECT_TRUE(p.codes.empty());
    }
    if (row.check) row.check(entry);
  }
}

TEST(XPLMainEntryTrees, BinarySignature) {
  // The element is left open so that each row can add its own children before the closing tag.
  const std::string kHead =
      "<BinarySignature ID='1'><DigestMethod>sha-256</DigestMethod><DigestValue>AA==</DigestValue>"
      "<SignatureMethod>RSA</SignatureMethod><SignatureValue>AQ==</SignatureValue>"
      "<CertificationType>X509</CertificationType><CertificationData>Ag==</CertificationData>";
  struct Row {
    const char* name;
    std::string xml;
    long firstCode;  // 0: nothing logged
    std::vector<long> pages;
    size_t anchors;
  };
  // The "no id" row cuts kHead at its first '>', which ends the opening tag (index 23). The rest
  // starts with that '>', so putting "<BinarySignature" before it gives the same element without
  // its ID attribute.
  const Row rows[] = {
      {"plain", kHead + "</BinarySignature>", 0, {}, 0},
      {"several pages and anchors are all kept",
       kHead + "<RelatedList><RelatedPage>4</RelatedPage><RelatedPage>9</RelatedPage>"
               "<RelatedAnchor>a</RelatedAnchor><RelatedAnchor>b</RelatedAnchor>"
               "</RelatedList><ExtData>x</ExtData></BinarySignature>",
       0, {4, 9}, 2},
      {"no id", "<BinarySignature" + kHead.substr(kHead.find('>')) + "</BinarySignature>",
       XPL_LOG_MISSINGATTR, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(0x102, KTVF_SUBSET_FULL);
    CXPLBinarySignData data;
    SchemaParse p(trees->GetBinSignatureParserTree(), &data, row.xml);
    if (row.firstCode == 0) {
      EXPECT_EQ(0, p.result);
      EXPECT_TRUE(p.codes.empty());
      EXPECT_EQ(XEK_ALGORITHM_SHA256, data.m_nDigestMethod);
      EXPECT_EQ(XEK_ALGORITHM_RSA, data.m_nSignatureMethod);
      EXPECT_EQ(1, data.m_nCertType);
    } else {
      // Stops before front() is called on an empty list, which would be undefined. Only the first
      // code is compared; later ones are left open.
      ASSERT_FALSE(p.codes.empty());
      EXPECT_EQ(row.firstCode, p.codes.front());
    }
    std::vector<long> pages;
    // The related list exists only when the element was present. A null list counts as no pages
    // and no anchors, so one comparison serves every row.
    if (data.m_pRelList) pages = data.m_pRelList->m_pPages;
    EXPECT_EQ(row.pages, pages);
    size_t anchors = data.m_pRelList ? data.m_pRelList->m_pAnchors.size() : 0;
    EXPECT_EQ(row.anchors, anchors);
  }
}

}  // namespace
