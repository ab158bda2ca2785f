// PDF books read through the adapter in proportion to their size: books of many pages and
// long outlines, opened, their catalogue built, their first and last pages drawn and closed,
// at a base size, a small one and one sixteen times larger. Heap figures of the whole process
// (MuPDF's included), not a clock: the optimised build only.
#include <gtest/gtest.h>

#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"
#include "tests/support/heapmeter.h"

namespace {

class QXKPDFGrowthTest : public PDFBookTest {
 protected:
  void SetUp() override {
    if (!qx::test::HeapMeter::Available())
      GTEST_SKIP() << "heap growth is measured in the optimised build";
    PDFBookTest::SetUp();
  }
  void Read(const std::string& path, int pages, long long outline) {
    QXKPDFEngine engine;
    ASSERT_EQ(QXKOpenOK, engine.openBookfromPath(path));
    EXPECT_EQ(pages, static_cast<int>(engine.nTotalPageNumber()));
    engine.getOutlineInBackground();
    const QXKArray* catalog = engine.getOutline();
    EXPECT_EQ(outline > 0, catalog != nullptr && !catalog->empty());
    for (int n : {1, pages}) {
      QXKDocPageData page;
      page.nPageNumber = n;
      page.rcPage = {0, 0, 200, 260};
      int w = 0, h = 0;
      EXPECT_NE(nullptr, engine.getPageImageBytes(page, &w, &h)) << n;
    }
    EXPECT_TRUE(engine.closeBook());
  }
};

TEST_F(QXKPDFGrowthTest, PagesAndOutlineEntriesCostInProportionToTheirNumber) {
  struct Row {
    const char* name;
    bool outline;
  };
  for (const Row& row : {Row{"pages", false}, Row{"pages with an outline entry each", true}}) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ("", qx::test::GrowthFault(row.name, 2, 20, 320, [&](long long n) {
      qx::testpdf::Doc d = qx::testpdf::Plain(static_cast<int>(n));
      if (row.outline)
        for (int i = 0; i < n; ++i) d.outlines.push_back({"Part " + std::to_string(i), i + 1, -1});
      const std::string path = Book("grown.pdf", d);
      Read(path, static_cast<int>(n), row.outline ? n : 0);
    }));
  }
}

}  // namespace
