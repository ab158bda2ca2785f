// The PDF catalogue: nested entries, the page-to-title table, entries pointing backwards, a
// second build that never reaches the document, wide titles, and closing during a build.
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFCatalog.h"

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"
#include "tests/platform/pdf/pdfobjects.h"

namespace {

class QXKPDFCatalogTest : public PDFBookTest {
 protected:
  IDPKDoc* Open(const qx::testpdf::Doc& d) {
    std::string path = Book("o.pdf", d);
    EXPECT_EQ(0, DPK_CreateDoc(&doc_));
    std::wstring w(path.begin(), path.end());
    EXPECT_EQ(DPKR_OK, doc_->OpenDoc(w.c_str(), "", 0));
    return doc_;
  }
  void TearDown() override {
    DPK_DestroyDoc(&doc_);
    PDFBookTest::TearDown();
  }
  IDPKDoc* doc_ = nullptr;
};

TEST_F(QXKPDFCatalogTest, TitlesByPage) {
  qx::testpdf::Doc d = qx::testpdf::Plain(10);
  d.outlines = {{"First", 3, -1}, {"Second \xf0\xa0\x80\x80", 7, -1}};
  CountingDoc counting(Open(d));
  QXKPDFCatalog catalog(&counting, 10);
  const QXKArray& list = catalog.getOutline();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("Second \xf0\xa0\x80\x80", list[1].at("title").string());
  EXPECT_EQ(7, list[1].at("page").integer());
  struct Case { int page; const char* title; };
  const Case kCases[] = {{1, ""}, {2, ""}, {3, "First"}, {6, "First"},
                         {7, "Second \xf0\xa0\x80\x80"}, {10, "Second \xf0\xa0\x80\x80"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(c.title, catalog.getCatalogTextByNumber(c.page));
  }
  const QXKArray& again = catalog.getOutline();
  EXPECT_EQ(&list, &again);
  EXPECT_EQ(1, counting.outlines);
}

TEST_F(QXKPDFCatalogTest, NestedAndBackwardEntries) {
  qx::testpdf::Doc d = qx::testpdf::Plain(10);
  d.outlines = {{"Part", 5, -1}, {"Inner", 6, 0}, {"Back", 2, -1}};
  QXKPDFCatalog catalog(Open(d), 10);
  const QXKArray& list = catalog.getOutline();
  ASSERT_EQ(2u, list.size());
  EXPECT_TRUE(list[0].at("hasChild").integer());
  const QXKArray& children = std::get<QXKArray>(list[0].at("children").v);
  ASSERT_EQ(1u, children.size());
  EXPECT_EQ("Inner", children[0].at("title").string());
  EXPECT_FALSE(children[0].at("hasChild").integer());
  EXPECT_EQ(0u, children[0].count("children"));
  EXPECT_FALSE(list[1].at("hasChild").integer());
  ASSERT_NE(nullptr, catalog.rootOutlineNode());
  EXPECT_TRUE(catalog.rootOutlineNode()->children[0]->isGroup);
  // "Back" points before "Inner": it fills nothing, and the final fill from its page on
  // covers what "Part" and "Inner" had.
  struct Case { int page; const char* title; };
  const Case kCases[] = {{1, ""}, {2, "Back"}, {5, "Back"}, {6, "Back"}, {10, "Back"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(c.title, catalog.getCatalogTextByNumber(c.page));
  }
}

TEST_F(QXKPDFCatalogTest, NoOutline) {
  QXKPDFCatalog catalog(Open(qx::testpdf::Plain(3)), 3);
  EXPECT_TRUE(catalog.getOutline().empty());
  EXPECT_TRUE(catalog.titlesDictionary().empty());
}

TEST_F(QXKPDFCatalogTest, ClosingWaitsForTheBuild) {
  qx::testpdf::Doc d = qx::testpdf::Plain(200);
  for (int i = 0; i < 400; ++i) d.outlines.push_back({"Entry " + std::to_string(i), 1 + i / 2, -1});
  std::string path = Book("big.pdf", d);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    QXKPDFEngine engine;
    ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(path));
    engine.performOutlineInBackground();
    EXPECT_TRUE(engine.closeBook());
    EXPECT_NE(QXKOutlineBuilding, engine.eGenerateOutLine());
    EXPECT_EQ(nullptr, engine.getDocCatalog());
  }
}

// One page whose outline nests `depth` entries, each the only child of the one before,
// written by hand (object 4 is the outline's root, 5 its first entry).
bool WriteDeepOutline(const std::string& path, int depth) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R /PageMode /UseOutlines >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>"};
  for (int i = 0; i < depth; ++i) {
    const std::string child = std::to_string(6 + i);
    std::string entry = "<< /Title (Level " + std::to_string(i + 1) + ") /Parent " +
                        std::to_string(i == 0 ? 4 : 4 + i) + " 0 R /Dest [3 0 R /Fit]";
    if (i + 1 < depth) entry += " /First " + child + " 0 R /Last " + child + " 0 R /Count 1";
    objects.push_back(entry + " >>");
  }
  return qx::testpdf::WriteObjects(path, objects);
}

// A hostile outline nested ten thousand deep is built on the outline thread down to the depth
// the catalogue keeps; the entries below it are left out, and the last kept one has no
// children to open.
TEST_F(QXKPDFCatalogTest, DeepOutlineStopsAtItsDepthLimit) {
  const std::string path = dir_ / "deep.pdf";
  ASSERT_TRUE(WriteDeepOutline(path, 10000));
  QXKPDFEngine engine;
  ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(path));
  engine.performOutlineInBackground();
  engine.waitForOutline();
  ASSERT_NE(nullptr, engine.getDocCatalog());
  const QXKArray* level = &engine.getDocCatalog()->arrayOfCatalog();
  int depth = 0;
  const QXKDictionary* last = nullptr;
  while (level && !level->empty()) {
    ASSERT_EQ(1u, level->size());
    last = &(*level)[0];
    ++depth;
    auto children = last->find("children");
    level = children == last->end() ? nullptr : std::get_if<QXKArray>(&children->second.v);
  }
  EXPECT_EQ(64, depth);
  ASSERT_NE(nullptr, last);
  EXPECT_EQ("Level " + std::to_string(depth), last->at("title").string());
  EXPECT_FALSE(last->at("hasChild").integer());
  const auto* catalog = static_cast<const QXKPDFCatalog*>(engine.getDocCatalog());
  const OutlineNode* node = catalog->rootOutlineNode();
  int nodes = 0;
  for (; node && !node->children.empty(); node = node->children[0].get()) ++nodes;
  EXPECT_EQ(depth, nodes);
  EXPECT_FALSE(node->isGroup);
  EXPECT_EQ(last->at("title").string(), catalog->getCatalogTextByNumber(1));
  EXPECT_TRUE(engine.closeBook());
}

}  // namespace
