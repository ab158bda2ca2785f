// The page tree: XML read and written back byte for byte per format version, positions, ids
// and template lists through inserts and removals (the count moving with them), write
// failures by site, a nest far deeper than any walk could recurse, and on a real package the
// templates pages inherit from their sets and the page provider's fetches.
#include "engine/base/CDKRWLock.h"
#include "engine/base/CEosDynamicMemoryStream.h"
#include "engine/model/document/CXPLDocument.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/file/CXPLKTVFFile.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/units/CXPLPages.h"
#include "engine/schema/XPLSchemaTrees.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"
#include "tests/engine/page/units/unitsfixtures.h"
#include "tests/engine/schema/schema_parse.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The part of the document that stands in front of the pages in each text that Read builds. It
// never shows up in a comparison, because Write puts out the "Pages" element alone.
const std::string kCommon =
    "<CommonData><MaxUnitID>99</MaxUnitID><PageArea><PhysicalBox>0 0 210 297</PhysicalBox>"
    "<ApplicationBox>0 0 210 297</ApplicationBox><ContentBox>0 0 210 297</ContentBox>"
    "</PageArea></CommonData>";

/// Reads a "Pages" element through the document tree of a version; null when it fails.
std::unique_ptr<CXPLDocument> Read(const std::string& pages, KTVF_VERSION version) {
  // Runs again on each Read, ahead of the lookup that depends on it. A version without trees ends
  // the read with null here, before a document is made.
  XPLRegisterSchemaTrees();
  CXPLParserTrees* trees = CXPLParserTreesMgr::GetParserTrees(version, KTVF_SUBSET_FULL);
  if (!trees) return nullptr;
  auto doc = std::make_unique<CXPLDocument>();
  // Parsing happens in this constructor and fills the document through the raw pointer, so the
  // result and the logged codes can be looked at straight after. A logged code fails the test but
  // still hands the document back; only a nonzero result or missing pages give null.
  SchemaParse p(trees->GetDocumentParserTree(), doc.get(),
                "<Document>" + kCommon + pages + "</Document>");
  EXPECT_TRUE(p.codes.empty()) << p.Dump();
  if (p.result != 0 || !doc->m_pPages) return nullptr;
  return doc;
}

// Sizes the string from the stream's length and reads straight into it. An empty stream skips the
// read and gives an empty string.
std::string ReadAll(IEosStream& stream) {
  EXPECT_EQ(0, stream.Open(DK_OPENMODE_READ));
  std::string out(static_cast<size_t>(stream.GetLength()), '\0');
  long long read = 0;
  if (!out.empty()) stream.GetData(reinterpret_cast<unsigned char*>(&out[0]), out.size(), read);
  stream.Close();
  return out;
}

/// The tree written inside "Pages" as the document part at /Doc_0/Document.xml would; the
/// write's code goes to rc.
std::string Write(CXPLPages& pages, KTVF_SUBSET subset, KTVF_VERSION version, long* rc) {
  // Declared outside the inner block so that the writer, which holds a pointer to it, is destroyed
  // first. The bytes are read back only after that, when the writer can add nothing more.
  CEosDynamicMemoryStream stream;
  {
    // The part name sets the folder that locations are written against: a page kept as
    // /Doc_0/Pages/n.xml comes out as Pages/n.xml.
    std::unique_ptr<IEosXMLSAXWriter> w(
        IEosXMLSAXWriter::CreateXMLSAXWriter(&stream, L"/Doc_0/Document.xml"));
    XMLSAXDocumentParam param;
    // With neither a byte order mark nor a declaration the text begins at "<Pages>", so it can be
    // compared with the literals as a whole.
    param.noBOM = 1;
    param.noDeclaration = 1;
    EXPECT_EQ(0, w->WriteStartDocument(&param));
    // The tree writes only what stands inside this element, so both tags are written here. The end
    // tag and the end of the document follow whatever code the tree gave, which lets the failing
    // cases run through the same steps.
    w->WriteStartElement(L"Pages");
    *rc = pages.Write(w.get(), subset, version);
    w->WriteEndElement(L"Pages");
    w->WriteEndDocument();
  }
  return ReadAll(stream);
}

// Page numbers run from 1 to the count inclusive, so the result lists the ids in page order.
std::vector<long> Ids(const CXPLPages& pages) {
  std::vector<long> ids;
  for (unsigned n = 1; n <= pages.GetPageCount(); ++n) ids.push_back(pages.GetPageIDByNum(n));
  return ids;
}

// A null list, as for page 0 or a page past the end, becomes an empty vector, so the tables can
// write {} for it.
std::vector<long> Templates(const CXPLPages& pages, unsigned n) {
  const std::vector<long>* t = pages.GetTemplateVecByPageNum(n);
  return t ? *t : std::vector<long>();
}

/// Every index agrees with the tree: positions, ids both ways, the root's count.
void ExpectIndexed(const CXPLPages& pages) {
  // A failed ASSERT leaves only this helper; the calling test goes on with its next step.
  ASSERT_NE(nullptr, pages.m_pPageSet);
  // The root's count is the number that gets written as its "Count", while GetPageCount is what
  // the lookups go by. An edit has to move both.
  EXPECT_EQ(pages.m_pPageSet->m_nCount, pages.GetPageCount());
  for (unsigned n = 1; n <= pages.GetPageCount(); ++n) {
    SCOPED_TRACE(n);
    ASSERT_NE(nullptr, pages.GetPageLeaf(n));
    EXPECT_EQ(n, pages.GetPageLeaf(n)->m_nPosition);
    // This round trip holds only while ids are unique. With the ids 5, 6, 5 page 1 has id 5, which
    // leads to page 3, so a tree with duplicates can't be checked with this helper.
    EXPECT_EQ(n, pages.GetPageNumByID(pages.GetPageIDByNum(n)));
  }
  // One past the end must be null, which would catch a leaf left behind in the index after a
  // removal.
  EXPECT_EQ(nullptr, pages.GetPageLeaf(pages.GetPageCount() + 1));
}

// Root (template 1): a set of two pages (templates 3 7), a set of three, a page.
const char kTree12[] =
    "<Pages><PageSections><PageSection Title=\"Front\" PageSeqBegin=\"1\" PageSeqEnd=\"2\" "
    "NumberStyle=\"LowercaseChineseNumeral\"/><PageSection Title=\"Body\" PageSeqBegin=\"3\" "
    "PageSeqEnd=\"6\" PageNumBegin=\"5\" NumberStyle=\"UppercaseRomanNumeral\" Prefix=\"p\" "
    "Suffix=\"s\"/></PageSections>"
    "<PageSet Count=\"6\" Template=\"[1]\"><PageSet Count=\"2\" Template=\"[3 7]\">"
    "<Page ID=\"1\" BaseLoc=\"Pages/1.xml\"/><Page ID=\"2\" BaseLoc=\"Pages/2.xml\"/></PageSet>"
    "<PageSet Count=\"3\"><Page ID=\"3\" BaseLoc=\"Pages/3.xml\"/>"
    "<Page ID=\"4\" BaseLoc=\"Pages/4.xml\"/><Page ID=\"5\" BaseLoc=\"Pages/5.xml\"/></PageSet>"
    "<Page ID=\"6\" BaseLoc=\"Pages/6.xml\"/></PageSet></Pages>";

// The expected texts for 1.1 and 1.0 are derived from the 1.2 text step by step, so a change to
// kTree12 carries over to all of them. Each replacement touches the first match only, which is
// enough because each of the replaced strings occurs once.
TEST(CXPLPages, TreeReadsAndWritesBackPerVersion) {
  std::string tree11 = kTree12;
  for (auto [from, to] : {std::pair<std::string, std::string>{"\"[1]\"", "\"1\""},
                          {"\"[3 7]\"", "\"3\""},
                          {"LowercaseChineseNumeral", "SimpleChineseNumeral"}})
    tree11.replace(tree11.find(from), from.size(), to);
  // Starts from the 1.1 text, since the template attributes erased below are in its unbracketed
  // form. The cut runs from the section list to the root set; "<PageSet" can't match
  // "<PageSection", which differs at the letter after "Se".
  std::string tree10 = tree11;
  tree10.erase(tree10.find("<PageSections>"),
               tree10.find("<PageSet") - tree10.find("<PageSections>"));
  for (const char* t : {" Template=\"1\"", " Template=\"3\""})
    tree10.erase(tree10.find(t), std::string(t).size());
  // The version read and the version written are separate so that one row can convert: read as 1.2
  // with "[3 7]" and written as 1.1, the set keeps 3 and loses 7.
  struct Case {
    const char* name;
    KTVF_VERSION readAs, version;
    std::string in, out;
  };
  const Case kCases[] = {
      {"1.2: id lists in brackets", KTVF_VERSION_12, KTVF_VERSION_12, kTree12, kTree12},
      {"1.1: first template only, old style names", KTVF_VERSION_11, KTVF_VERSION_11, tree11,
       tree11},
      {"1.2 written as 1.1: only the first id", KTVF_VERSION_12, KTVF_VERSION_11, kTree12,
       tree11},
      {"1.0: no templates, no sections", KTVF_VERSION_10, KTVF_VERSION_10, tree10, tree10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CXPLDocument> doc = Read(c.in, c.readAs);
    ASSERT_NE(nullptr, doc);
    CXPLPages& pages = *doc->m_pPages;
    // Two pages in the first set, three in the second and one directly under the root.
    EXPECT_EQ(6u, pages.GetPageCount());
    // Located against the document's folder, written relative to it again.
    std::vector<CUnicodeString> locs;
    // The list is indexed by page number with slot 0 unused, so locs[4] below is page 4 and not
    // page 5.
    ASSERT_EQ(0, pages.GetAllPageLoc(locs, CUnicodeString(L"/Doc_0/")));
    EXPECT_STREQ(L"/Doc_0/Pages/4.xml", locs[4].GetBuffer());
    long rc = -1;
    const std::string written = Write(pages, KTVF_SUBSET_FULL, c.version, &rc);
    EXPECT_EQ(0, rc);
    EXPECT_EQ(c.out, written);
    // And what was written reads back to the same bytes.
    std::unique_ptr<CXPLDocument> again = Read(written, c.version);
    // Read with the version it was written in, not the one the input had. The comparison is with
    // the written text too, as the converting row has already lost an id against its input.
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(written, Write(*again->m_pPages, KTVF_SUBSET_FULL, c.version, &rc));
  }
}

// What is written depends on the subset as well as the version: subset A drops the sections, yet
// at 1.2 it still writes template lists in brackets.
TEST(CXPLPages, SectionsAreLeftOutWhereTheFormatHasNone) {
  std::unique_ptr<CXPLDocument> doc = Read(kTree12, KTVF_VERSION_12);
  ASSERT_NE(nullptr, doc);
  long rc = -1;
  const std::string a = Write(*doc->m_pPages, KTVF_SUBSET_A, KTVF_VERSION_12, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(std::string::npos, a.find("PageSection"));
  EXPECT_NE(std::string::npos, a.find("Template=\"[3 7]\""));
  CXPLPageSections* sections = doc->m_pPages->GetSections();
  ASSERT_NE(nullptr, sections);
  // Without a writer the section list gives 5 and writes nothing.
  EXPECT_EQ(5, sections->Write(nullptr, KTVF_SUBSET_FULL, KTVF_VERSION_12));
}

// Styles 1 and 4 share a name, and so do 2 and 3, so the text alone can't tell which number it
// came from. Numbers without a name, here 0 and 9, give an empty string; the string comparison
// would fail on null.
TEST(CXPLPages, NumberStylesPerVersion) {
  struct Case {
    int style;
    const wchar_t* before12;
    const wchar_t* from12;
  };
  const Case kCases[] = {
      {0, L"", L""},
      {1, L"SimpleChineseNumeral", L"LowercaseChineseNumeral"},
      {2, L"TraditionalChineseNumeral", L"UppercaseChineseNumeral"},
      {3, L"TraditionalChineseNumeral", L"UppercaseChineseNumeral"},
      {4, L"SimpleChineseNumeral", L"LowercaseChineseNumeral"},
      {5, L"UppercaseRomanNumeral", L"UppercaseRomanNumeral"},
      {8, L"LowercaseLetter", L"LowercaseLetter"},
      {9, L"", L""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    // Version 1.1 stands for the formats before 1.2; the change of names lies between these two.
    EXPECT_STREQ(c.before12, XPLNumberStyleText(c.style, KTVF_VERSION_11));
    EXPECT_STREQ(c.from12, XPLNumberStyleText(c.style, KTVF_VERSION_12));
  }
}

TEST(CXPLPages, LookupsOnANestedTree) {
  std::unique_ptr<CXPLDocument> doc = Read(kTree12, KTVF_VERSION_12);
  ASSERT_NE(nullptr, doc);
  const CXPLPages& pages = *doc->m_pPages;
  ExpectIndexed(pages);
  // Page 4 is the second leaf of the second set.
  const auto* second = dynamic_cast<CXPLPageSet*>(pages.m_pPageSet->m_pNodes[1].get());
  ASSERT_NE(nullptr, second);
  // Compares addresses: the index points at the leaf inside the tree, not at a copy. Pages 1 and 2
  // fill the first set, so page 4 is at index 1 of the next one.
  EXPECT_EQ(pages.GetPageLeaf(4), second->m_pNodes[1].get());
  struct Case {
    const char* name;
    unsigned n;
    long id;
    std::vector<long> templates;
  };
  // A set's own list replaces the one above it and is not added to it: page 1 gets {3, 7} without
  // the root's 1. Page numbers outside 1 to 6 give id 0 and no list.
  const Case kCases[] = {
      {"number 0", 0, 0, {}},
      {"the set's own list", 1, 1, {3, 7}},
      {"a set without a list inherits", 4, 4, {1}},
      {"a page of the root", 6, 6, {1}},
      {"beyond the last page", 7, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.id, pages.GetPageIDByNum(c.n));
    EXPECT_EQ(c.templates, Templates(pages, c.n));
  }
  // 0 means not found, which is unambiguous because page numbers start at 1.
  EXPECT_EQ(0u, pages.GetPageNumByID(99));
  EXPECT_EQ(5u, pages.GetPageNumByID(5));
}

TEST(CXPLPages, LocationsAboveThePackageRootAreRefused) {
  // Locations are resolved against /Doc_0/, one level below the package root. In "a/../b.xml" the
  // climb only undoes "a" and ends at /Doc_0/b.xml, while the three climbs of page 2 go past the
  // root.
  std::unique_ptr<CXPLDocument> doc = Read(
      "<Pages><PageSet Count=\"3\"><Page ID=\"1\" BaseLoc=\"a/../b.xml\"/>"
      "<Page ID=\"2\" BaseLoc=\"../../../etc/passwd\"/><Page ID=\"3\" BaseLoc=\"c.xml\"/>"
      "</PageSet></Pages>",
      KTVF_VERSION_12);
  ASSERT_NE(nullptr, doc);
  std::vector<CUnicodeString> locs;
  ASSERT_EQ(0, doc->m_pPages->GetAllPageLoc(locs, CUnicodeString(L"/Doc_0/")));
  // Three pages and the unused slot 0.
  ASSERT_EQ(4u, locs.size());
  EXPECT_STREQ(L"/Doc_0/b.xml", locs[1].GetBuffer());
  EXPECT_TRUE(locs[2].IsEmpty());  // the page stays, without a part to read
  EXPECT_STREQ(L"/Doc_0/c.xml", locs[3].GetBuffer());
  // The refused page keeps its number and id, so the page after it does not move up.
  EXPECT_EQ(2, doc->m_pPages->GetPageIDByNum(2));
  // Its text is kept as read, so writing it back loses nothing.
  EXPECT_STREQ(L"../../../etc/passwd", doc->m_pPages->GetPageLeaf(2)->m_strBaseLoc.GetBuffer());
}

// An id can stand on several pages, and the lookup by id then gives the last of them. Removals
// have to bring the others back into view.
TEST(CXPLPages, DuplicateIdsIndexTheLaterPage) {
  std::unique_ptr<CXPLDocument> doc = Read(
      "<Pages><PageSet Count=\"3\"><Page ID=\"5\" BaseLoc=\"a.xml\"/>"
      "<Page ID=\"6\" BaseLoc=\"b.xml\"/><Page ID=\"5\" BaseLoc=\"c.xml\"/>"
      "</PageSet></Pages>",
      KTVF_VERSION_12);
  ASSERT_NE(nullptr, doc);
  CXPLPages& pages = *doc->m_pPages;
  EXPECT_EQ(3u, pages.GetPageNumByID(5));
  // Dropping the id's entry together with its page would not do: the id 5 still stands on page 1
  // and has to lead there afterwards.
  ASSERT_EQ(0, pages.RemovePage(3));
  EXPECT_EQ(1u, pages.GetPageNumByID(5));  // the earlier one is found again
  // Now the id is gone for good, and id 6 has moved from page 2 to page 1.
  ASSERT_EQ(0, pages.RemovePage(1));
  EXPECT_EQ(0u, pages.GetPageNumByID(5));
  EXPECT_EQ(1u, pages.GetPageNumByID(6));
}

TEST(CXPLPages, ATreeNeverIndexedIsIndexedBeforeAnEdit) {
  // Built by hand, with no reading and no PostParse, so nothing has numbered its page yet.
  CXPLPages pages;
  pages.m_pPageSet = std::make_unique<CXPLPageSet>();
  auto leaf = std::make_unique<CXPLPageLeaf>();
  leaf->m_nID = 3;
  leaf->m_strBaseLoc = L"/Doc_0/a.xml";
  pages.m_pPageSet->m_pNodes.push_back(std::move(leaf));
  pages.m_pPageSet->m_nCount = 1;
  // Number 2 is allowed only if the existing page has been counted: with a count of 0 it would be
  // count + 2, which an insert refuses.
  ASSERT_EQ(0, pages.InsertPage(2, 4, CUnicodeString(L"/Doc_0/b.xml")));
  EXPECT_EQ(std::vector<long>({3, 4}), Ids(pages));
  ExpectIndexed(pages);
}

TEST(CXPLPages, InsertAndRemoveKeepTemplatesAndCount) {
  std::unique_ptr<CXPLDocument> doc = Read(kTree12, KTVF_VERSION_12);
  ASSERT_NE(nullptr, doc);
  CXPLPages& pages = *doc->m_pPages;
  // A refused step lists the ids it found, as it must leave the tree as it was.
  struct Step {
    const char* name;
    bool insert;
    unsigned n;
    long id;  // of the inserted page
    long rc;
    std::vector<long> ids;        // all pages afterwards
    std::vector<long> templates;  // of page n afterwards (when rc is 0)
  };
  // The steps share one tree, so each row starts from the ids the row above left. Moving or
  // dropping a row changes what the later ones must expect.
  const Step kSteps[] = {
      {"append at count + 1", true, 7, 20, 0, {1, 2, 3, 4, 5, 6, 20}, {1}},
      {"count + 2 is refused", true, 9, 21, 1, {1, 2, 3, 4, 5, 6, 20}, {}},
      {"number 0 is refused", true, 0, 21, 1, {1, 2, 3, 4, 5, 6, 20}, {}},
      {"at 1 into the first set", true, 1, 22, 0, {22, 1, 2, 3, 4, 5, 6, 20}, {3, 7}},
      {"into a set without a list", true, 5, 23, 0, {22, 1, 2, 3, 23, 4, 5, 6, 20}, {1}},
      {"between two sets: the second's first", true, 4, 24, 0,
       {22, 1, 2, 24, 3, 23, 4, 5, 6, 20}, {1}},
      {"remove number 0", false, 0, 0, 1, {22, 1, 2, 24, 3, 23, 4, 5, 6, 20}, {}},
      {"remove beyond the end", false, 11, 0, 1, {22, 1, 2, 24, 3, 23, 4, 5, 6, 20}, {}},
      {"remove from a nested set", false, 2, 0, 0, {22, 2, 24, 3, 23, 4, 5, 6, 20}, {3, 7}},
      {"remove the last", false, 9, 0, 0, {22, 2, 24, 3, 23, 4, 5, 6}, {}},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    const long rc = s.insert ? pages.InsertPage(s.n, s.id, CUnicodeString(L"/Doc_0/Pages/n.xml"))
                             : pages.RemovePage(s.n);
    EXPECT_EQ(s.rc, rc);
    EXPECT_EQ(s.ids, Ids(pages));
    // Checked after refused steps as well, where a half done edit would show.
    ExpectIndexed(pages);
    // After a removal, page n is the one that moved up into the gap: removing page 2 brings the
    // page with id 2 there, still in the set with {3, 7}. The last step removes page 9 of 9, so
    // there is no page n left to ask.
    if (s.rc == 0 && s.n <= pages.GetPageCount()) {
      EXPECT_EQ(s.templates, Templates(pages, s.n));
    }
  }
  // It went in between the sets at number 4 and joined the second one, so it has the root's list
  // and not {3, 7} from the set before it. Two removals later it stands third or lower, here at 3.
  EXPECT_EQ(std::vector<long>({1}), Templates(pages, 3));  // page 24
  EXPECT_EQ(0u, pages.GetPageNumByID(1));
  EXPECT_EQ(0u, pages.GetPageNumByID(20));
  // The counts written are the counts after the edits.
  long rc = -1;
  // Six pages, four accepted inserts and two removals make 8. The first set gained 22 and lost 1,
  // so it still has 2; the second gained 23 and 24 and has 5; page 6 is left directly under the
  // root.
  const std::string out = Write(pages, KTVF_SUBSET_FULL, KTVF_VERSION_12, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, out.find("<PageSet Count=\"8\" Template=\"[1]\">"
                                        "<PageSet Count=\"2\" Template=\"[3 7]\">"
                                        "<Page ID=\"22\" BaseLoc=\"Pages/n.xml\"/>"))
      << out;
  EXPECT_NE(std::string::npos, out.find("<PageSet Count=\"5\"><Page ID=\"24\""));
}

TEST(CXPLPages, AnEmptySetGivesItsTemplatesToItsFirstPage) {
  struct Case {
    const char* name;
    std::string set;
    std::vector<long> templates;
  };
  // In the second row the list is on the outer set and the inner one has none, so the new page
  // gets 7 whichever of the two it lands in.
  const Case kCases[] = {
      {"no children", "<PageSet Count=\"0\" Template=\"[7]\"/>", {7}},
      {"nested empty set", "<PageSet Count=\"0\" Template=\"[7]\"><PageSet Count=\"0\"/></PageSet>",
       {7}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CXPLDocument> doc = Read("<Pages>" + c.set + "</Pages>", KTVF_VERSION_12);
    ASSERT_NE(nullptr, doc);
    CXPLPages& pages = *doc->m_pPages;
    EXPECT_EQ(0u, pages.GetPageCount());
    // With no page in the tree there is no neighbour whose set could take the new one, so an empty
    // tree has to find a place by its sets alone. Number 1 is count + 1 here.
    ASSERT_EQ(0, pages.InsertPage(1, 5, CUnicodeString(L"/Doc_0/p.xml")));
    EXPECT_EQ(c.templates, Templates(pages, 1));
    EXPECT_EQ(1u, pages.GetPageCount());
    EXPECT_EQ(1u, pages.GetPageNumByID(5));
    ExpectIndexed(pages);
  }
  CXPLPages fresh;
  // Gives the tree an empty root, which the insert below fills. That root has no template list, so
  // the written set carries no "Template" attribute.
  ASSERT_EQ(0, fresh.InitEmptyPages());
  EXPECT_EQ(0u, fresh.GetPageCount());
  EXPECT_EQ(0, fresh.InsertPage(1, 9, CUnicodeString(L"/Doc_0/p.xml")));
  EXPECT_EQ(std::vector<long>({9}), Ids(fresh));
  long rc = -1;
  EXPECT_EQ("<Pages><PageSet Count=\"1\"><Page ID=\"9\" BaseLoc=\"p.xml\"/></PageSet></Pages>",
            Write(fresh, KTVF_SUBSET_FULL, KTVF_VERSION_12, &rc));
  EXPECT_EQ(0, rc);
}

TEST(CXPLPages, WriteFailuresNameTheirSite) {
  struct Case {
    const char* name;
    std::string pages;
    // The damage is done in memory after a clean read, so the code that comes back is the writer's
    // and not the parser's.
    std::function<void(CXPLPages&)> spoil;
    long rc;
  };
  // The page lies two sets deep, so a code raised at the leaf has to come up through a nested set
  // to reach the caller.
  const std::string one = "<Pages><PageSet Count=\"1\"><PageSet Count=\"1\">"
                          "<Page ID=\"3\" BaseLoc=\"a.xml\"/></PageSet></PageSet></Pages>";
  // Finds the page through the index built on reading and returns the tree's own leaf, so a change
  // made through it is what gets written.
  auto leaf = [](CXPLPages& p) { return p.GetPageLeaf(1); };
  const Case kCases[] = {
      {"a page without id", one, [&](CXPLPages& p) { leaf(p)->m_nID = 0; },
       XPLR_PAGES_LEAF_NOID},
      {"a page without location", one, [&](CXPLPages& p) { leaf(p)->m_strBaseLoc.Empty(); },
       XPLR_PAGES_LEAF_NOLOC},
      {"no root", one,
       [](CXPLPages& p) {
         p.m_pPageSet.reset();
       },
       XPLR_PAGES_NOROOT},
      {"a section numbered from 0", one,
       [](CXPLPages& p) {
         // The tree was read without sections, so the list is made here. Its one section runs from
         // 0 to 1, and page numbers start at 1.
         p.m_pSections = std::make_unique<CXPLPageSections>();
         __XPL_PAGESECTION s;
         s.m_nFirstSeq = 0;
         s.m_nLastSeq = 1;
         p.m_pSections->InsertPageSection(0, s);
       },
       XPLR_SECTION_RANGE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CXPLDocument> doc = Read(c.pages, KTVF_VERSION_12);
    ASSERT_NE(nullptr, doc);
    c.spoil(*doc->m_pPages);
    long rc = 0;
    Write(*doc->m_pPages, KTVF_SUBSET_FULL, KTVF_VERSION_12, &rc);
    EXPECT_EQ(c.rc, rc);
  }
  // A null writer gives 5, whatever the tree holds.
  CXPLPages pages;
  EXPECT_EQ(5, pages.Write(nullptr, KTVF_SUBSET_FULL, KTVF_VERSION_12));
}

TEST(CXPLPages, SectionListEdits) {
  CXPLPageSections sections;
  EXPECT_EQ(0u, sections.GetPageSectionCount());
  // Before the first insert there is no list: a move has a code of its own for that, a removal
  // gives the general 5 and a lookup null.
  EXPECT_EQ(XPLR_SECTIONS_NOLIST, sections.MovePageSection(0, 1));
  EXPECT_EQ(5, sections.RemovePageSectionByIndex(0));
  EXPECT_EQ(nullptr, sections.GetPageSection(0));
  // Index 99 is past the end each time, so the sections line up as a, b, c. The first insert also
  // makes the list.
  for (const wchar_t* title : {L"a", L"b", L"c"}) {
    __XPL_PAGESECTION s;
    s.m_strTitle = title;
    ASSERT_EQ(0, sections.InsertPageSection(99, s));  // beyond the end appends
  }
  // Joins the titles into one string, so that a whole order can be compared at once.
  auto order = [&sections] {
    std::wstring out;
    for (unsigned i = 0; i < sections.GetPageSectionCount(); ++i)
      out += sections.GetPageSection(i)->m_strTitle.GetBuffer();
    return out;
  };
  struct Case {
    const char* name;
    unsigned from, to;
    long rc;
    std::wstring order;
  };
  // The rows share one list. The target counts in the list without the moved section: taking a out
  // of abc leaves bc, and index 2 puts it last, giving bca. Refused moves leave that order alone,
  // and the last row turns it back into abc.
  const Case kCases[] = {
      {"first to last", 0, 2, 0, L"bca"},
      {"to itself", 1, 1, 5, L"bca"},
      {"from beyond the end", 3, 0, 5, L"bca"},
      {"to beyond the end", 0, 3, 5, L"bca"},
      {"last to first", 2, 0, 0, L"abc"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.rc, sections.MovePageSection(c.from, c.to));
    EXPECT_EQ(c.order, order());
  }
  EXPECT_EQ(0, sections.RemovePageSectionByIndex(1));
  EXPECT_EQ(L"ac", order());
  // Two sections are left, so index 2 is one past the end.
  EXPECT_EQ(5, sections.RemovePageSectionByIndex(2));
}

TEST(CXPLPages, ADeepNestIsWalkedWithoutRecursion) {
  // A walk that called itself for each level would need some fifty thousand frames on the stack.
  // Parsing, lookups, edits, writing and freeing all have to get through this tree.
  constexpr int kDepth = 50000;
  auto pages = std::make_unique<CXPLPages>();
  pages->m_pPageSet = std::make_unique<CXPLPageSet>();
  // The only list in the nest sits on the root, so the page at the bottom must get its 4 through
  // all the levels between.
  pages->m_pPageSet->m_pTemplates = std::make_unique<std::vector<long>>(std::vector<long>{4});
  CXPLPageSet* set = pages->m_pPageSet.get();
  // Each round puts one set into the innermost one and steps down into it. The raw pointer stays
  // good because the parent owns the child on the heap.
  for (int i = 0; i < kDepth; ++i) {
    set->m_pNodes.push_back(std::make_unique<CXPLPageSet>());
    set = static_cast<CXPLPageSet*>(set->m_pNodes.front().get());
  }
  auto leaf = std::make_unique<CXPLPageLeaf>();
  leaf->m_nID = 8;
  leaf->m_strBaseLoc = L"/Doc_0/deep.xml";
  set->m_pNodes.push_back(std::move(leaf));
  // Needed for a tree built by hand: it counts and indexes the page, whose set counts were never
  // filled in above.
  ASSERT_EQ(0, pages->PostParse());
  EXPECT_EQ(1u, pages->GetPageCount());
  EXPECT_EQ(1u, pages->GetPageNumByID(8));
  EXPECT_EQ(std::vector<long>({4}), Templates(*pages, 1));
  // The new page goes in front of the old one, and the inherited list must be found again from
  // where it lands.
  ASSERT_EQ(0, pages->InsertPage(1, 9, CUnicodeString(L"/Doc_0/first.xml")));
  EXPECT_EQ(std::vector<long>({9, 8}), Ids(*pages));
  EXPECT_EQ(std::vector<long>({4}), Templates(*pages, 1));
  long rc = -1;
  const std::string out = Write(*pages, KTVF_SUBSET_FULL, KTVF_VERSION_12, &rc);
  EXPECT_EQ(0, rc);
  // Each of the 50001 sets has content and so a start and an end tag, which makes 100002 matches.
  // "<Pages>" does not contain "PageSet" and adds none.
  EXPECT_EQ(static_cast<size_t>(2 * (kDepth + 1)),
            [&] {
              size_t n = 0;
              for (size_t at = out.find("PageSet"); at != std::string::npos;
                   at = out.find("PageSet", at + 1))
                ++n;
              return n;
            }());
  EXPECT_EQ(0, pages->RemovePage(2));
  EXPECT_EQ(std::vector<long>({9}), Ids(*pages));
  pages.reset();  // frees the nest without recursing
}

// ---- On a real package

std::wstring WidePath(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Starts the library, opens the package and its document anew for each test. Pointers the tests
// get from the document must not be kept past TearDown, which destroys the file.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, XEK_Initialize(WidePath(res_.path()).c_str(), WidePath(work_.path()).c_str()));
    IXEKKTVFFile* file = nullptr;
    ASSERT_EQ(0, XEK_CreateKTVFFile(file));
    // The tests need methods of the concrete classes, such as the page cache's, so the interface
    // pointers are cast down here and for the document.
    file_ = static_cast<CXPLKTVFFile*>(file);
    ASSERT_EQ(0, file_->Open(WidePath(units_test::UnitsFixture("tree.ktvf")).c_str(), 0));
    IXEKDoc* doc = nullptr;
    ASSERT_EQ(0, file_->OpenDoc(doc, 0));
    doc_ = static_cast<CXPLDocument*>(doc);
  }
  // Also runs when SetUp stopped at a failed ASSERT, hence the null check. The file goes before
  // the library is shut down, and the loop takes the start count to 0 so that the next test begins
  // afresh. The temporary folders are members and are still there while this runs.
  void TearDown() override {
    if (file_) XEK_DestroyKTVFFile(file_);
    while (XEKStartCount() > 0) XEK_Destroy();
  }

  qx::test::TempDir res_, work_;
  CXPLKTVFFile* file_ = nullptr;
  CXPLDocument* doc_ = nullptr;
};

TEST_F(Tree, PagesTakeTheTemplatesOfTheirSets) {
  ASSERT_EQ(6u, doc_->GetPageCount());
  EXPECT_EQ(14, doc_->GetPageIDByNum(4));
  EXPECT_EQ(4u, doc_->GetPageNumByID(14));
  EXPECT_EQ(0, doc_->GetPageIDByNum(0));
  struct Case {
    const char* name;
    unsigned n;
    std::vector<long> templates;  // by the resolved pages' ids
  };
  // A list on the page itself replaces what its sets give, just as a set's list replaces the
  // root's: page 6 has only 3. The lists are compared in order, so 7 before 3 would fail.
  const Case kCases[] = {
      {"the set's own", 1, {3, 7}},
      {"the root's through a set without its own", 4, {1}},
      {"a page of the root", 5, {1}},
      {"the page's own wins", 6, {3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPageProvider provider(doc_);
    long id = 0;
    auto* page = dynamic_cast<CXPLPage*>(provider.GetPageByPageNum(c.n, &id));
    ASSERT_NE(nullptr, page);
    // Ids in this package are the page number plus 10, so an id taken for a number, or the
    // reverse, can't pass unnoticed.
    EXPECT_EQ(static_cast<long>(10 + c.n), id);
    std::vector<long> got;
    for (unsigned i = 0; i < page->GetTemplatePageCount(); ++i) {
      CXPLTemplatePage* tpl = page->GetTemplatePageObj(i);
      ASSERT_NE(nullptr, tpl);
      ASSERT_NE(nullptr, tpl->GetPageObj());  // read with its resolution
      got.push_back(tpl->GetID());
    }
    EXPECT_EQ(c.templates, got);
  }
}

TEST_F(Tree, TemplatePagesOwnTheirPages) {
  CXPLTemplatePage* seven = doc_->InternalGetTemplatePageByID(7);
  ASSERT_NE(nullptr, seven);
  EXPECT_EQ(nullptr, seven->GetName());
  EXPECT_EQ(1, seven->GetZOrder());
  CXPLPage* page = seven->GetPageObj();
  ASSERT_NE(nullptr, page);
  EXPECT_GE(page->GetParseLevel(), XPL_PAGE_PARSED_RESOURCES);
  // Asking again succeeds but must keep the page object, since callers may still hold the pointer
  // handed out before.
  EXPECT_EQ(0, seven->Parse(doc_));  // once
  EXPECT_EQ(page, seven->GetPageObj());
  CXPLObject* content = nullptr;
  // The 2 is not an id: it leads to the template with id 7, and to the very page object that
  // template owns.
  EXPECT_EQ(DKR_OK, doc_->GetTemplatePageContent(2, content));
  EXPECT_EQ(page, content);
  __DK_BOX box;
  EXPECT_EQ(0, page->GetPageBox(0, box));
  EXPECT_EQ(500, box.x1);
  // Never tied to a document: parsing without one gives 5 and leaves no page behind.
  CXPLTemplatePage loose;
  EXPECT_EQ(5, loose.Parse(nullptr));
  EXPECT_EQ(nullptr, loose.GetPageObj());
}

TEST_F(Tree, TheProviderFetchesOnceAndReleasesAtTheEnd) {
  // With room for one page, a page stays in the cache beyond that only if somebody holds it, which
  // is what the checks below rely on.
  ASSERT_EQ(0, doc_->SetPageCacheCapacity(1));
  {
    // The block ends the provider before the next page is fetched; until then it keeps its pages
    // held.
    CXPLPageProvider provider(doc_);
    CXPLObject* first = provider.GetPageByID(12);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, provider.GetPageByID(12));
    // Handed out bound to the document, as drawing binds it: readers of its blocks need that.
    auto* bound = dynamic_cast<CXPLPage*>(first);
    ASSERT_NE(nullptr, bound);
    EXPECT_EQ(2u, bound->GetPageNumber());
    EXPECT_EQ(12, bound->GetPageID());
    EXPECT_GE(bound->GetParseLevel(), XPL_PAGE_PARSED_PART);
    // Misses are null: an id the document does not have, and the numbers on either side of 1 to 6.
    EXPECT_EQ(nullptr, provider.GetPageByID(99));
    EXPECT_EQ(nullptr, provider.GetPageByPageNum(0, nullptr));
    EXPECT_EQ(nullptr, provider.GetPageByPageNum(7, nullptr));
    for (unsigned n : {3u, 4u}) EXPECT_NE(nullptr, provider.GetPageByPageNum(n, nullptr));
    // Held by the provider: a cache of one keeps all three.
    for (unsigned n : {2u, 3u, 4u}) EXPECT_TRUE(doc_->IsPageParsed(n)) << n;
  }
  // Given back: the next fetch trims the cache down to it.
  doc_->GetPage(1, false);
  doc_->ReleasePage(1, false);
  for (unsigned n : {2u, 3u, 4u}) EXPECT_FALSE(doc_->IsPageParsed(n)) << n;
}

/// Ids fetched once are answered again, in any order and misses too, while another thread
/// holds the document's lock for writing: flow layout looks pages up under the font engine's
/// lock, which page parsing takes inside the document's.
TEST_F(Tree, TheProviderAnswersFetchedIdsWithoutTheDocumentLock) {
  CXPLPageProvider provider(doc_);
  CXPLObject* two = provider.GetPageByID(12);
  CXPLObject* three = provider.GetPageByID(13);
  ASSERT_NE(nullptr, two);
  ASSERT_NE(nullptr, three);
  ASSERT_NE(two, three);
  // The miss is asked for here too, because only what was asked before the lock is taken can be
  // answered without it.
  EXPECT_EQ(nullptr, provider.GetPageByID(99));

  // Two signals: "held" tells that the lock is taken, "release" lets it go. Without the first, the
  // lookups could run before the writer has the lock and prove nothing.
  std::promise<void> held, release;
  std::shared_future<void> released = release.get_future().share();
  std::thread writer([&] {
    // Signalled only after the lock is taken; the lock then lasts until the end of the thread's
    // function.
    CDKRWLock lock(doc_->LockHandle(), DK_RWLOCK_WRITE);
    held.set_value();
    released.wait();
  });
  held.get_future().wait();
  // The launch policy matters: a deferred call would not start until asked for its result, and the
  // timed wait below would never see it ready.
  auto asked = std::async(std::launch::async, [&] {
    return provider.GetPageByID(12) == two && provider.GetPageByID(13) == three &&
           provider.GetPageByID(12) == two && provider.GetPageByID(99) == nullptr;
  });
  // A watchdog, not a time limit: a lookup that waits for the document never returns.
  if (asked.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "a fetched page id waited for the document's lock\n");
    // A failed expectation would not end the test: the future's destructor waits for the stuck
    // lookup, which waits for the lock. Stopping the process is the way out.
    std::abort();
  }
  EXPECT_TRUE(asked.get());
  // Has to come before the join, as the writer thread ends only once it is released.
  release.set_value();
  writer.join();
}

}  // namespace
