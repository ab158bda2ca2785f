// PDF books through the kit's public scene-less document: the factory's engine for type 1, the
// public open results (a book that needs a password answers 2), its facts and its first page.
#include "NuvraKit/Source/NuvraKitScene.h"
#include "NuvraKit/Source/Scene/DocEngine/PDF/QXKPDFEngine.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/PDF/pdftestbook.h"

namespace {

class NuvraKitDocPDF : public PDFBookTest {
 protected:
  void SetUp() override {
    PDFBookTest::SetUp();
    QXKPDFEngine::registerMaker();
  }
};

TEST_F(NuvraKitDocPDF, PublicOpenResults) {
  qx::testpdf::Doc d = qx::testpdf::Plain(2);
  d.title = "Public";
  std::string plain = Book("p.pdf", d), locked = dir_ / "l.pdf", text = dir_ / "t.pdf";
  ASSERT_TRUE(qx::testpdf::Encrypt(plain, locked, "pw", "owner"));
  ASSERT_TRUE(qx::test::WriteFile(text, "not a PDF"));
  struct Case { const char* name; std::string path; int expect; };
  const Case kCases[] = {
      {"opened", plain, 0},
      {"failed", text, 1},
      {"needs a password", locked, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto doc = NuvraKitDoc::create();
    EXPECT_EQ(c.expect, doc->open(c.path, QXKDocPDF));
  }
  auto doc = NuvraKitDoc::create();
  ASSERT_EQ(0, doc->open(plain, QXKDocPDF));
  std::unique_ptr<NuvraKitDocInfo> info = doc->getDocInfo();
  ASSERT_NE(nullptr, info);
  EXPECT_EQ("Public", info->title);
  EXPECT_EQ(2u, info->number);
  qx::ui::ImagePtr page = doc->getCover(true, {306, 396});
  ASSERT_NE(nullptr, page);
  EXPECT_EQ(612, page->pixelWidth());  // the screen's scale 2
  EXPECT_EQ(nullptr, doc->getCover(false, {306, 396}));
}

}  // namespace
