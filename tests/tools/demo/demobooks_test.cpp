// The demo library's books: every kind the reader opens, long enough to page through, with a
// catalogue entry per chapter; checked by the kit's own engines and by independent readers
// (mutool for the PDF, pkgcheck for the KTVF package); and covers whose titles keep no
// character alone on a line.
#include "tools/demo/demobooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "NuvraKit/Source/NuvraKit.h"
#include "NuvraKit/Source/Scene/DocEngine/QXKDocEngine.h"
#include "NuvraKit/Source/Setting/QXKSettingData.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/ui/font.h"
#include "platform/ui/screen.h"
#include "tests/support/testenv.h"

namespace qx::demo {
namespace {

class DemoBooksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static qx::test::TempDir* root = new qx::test::TempDir();
    qx::SetDataRoot(root->path());
    const char* bin = std::getenv("QX_BINARY_DIR");
    setenv("QX_KIT_RESOURCE_DIR", (std::string(bin ? bin : QX_BINARY_DIR) + "/NuvraKitResources.bundle").c_str(), 1);
    qx::ui::Screen::usePhone(true, 2);
    QXKSettingData::destroy();
    ASSERT_TRUE(NuvraKit::initialize());
  }
  // The book opened by the kit's engine of its kind: its page count, or -1.
  static int PagesInTheKit(const std::string& path, QXKDocFormat kind) {
    std::unique_ptr<QXKDocEngine> engine = QXKDocEngine::createEngineWithType(kind);
    if (!engine || engine->openBookfromPath(path) != QXKOpenOK) return -1;
    const int pages = engine->getTotalPageNum();
    engine->closeBook();
    return pages;
  }
  qx::test::TempDir dir_;
};

TEST_F(DemoBooksTest, CoverTitlesKeepNoCharacterAloneOnALine) {
  const qx::ui::Font font = qx::ui::Font::boldSystemFont(11);
  for (const char* title : {"高效能团队", "沟通的艺术", "项目管理实务", "春の海", "学习型组织"}) {
    SCOPED_TRACE(title);
    const qx::ui::TextLayout l =
        qx::ui::LayoutText(CoverTitle(title, font, 52), font, 52, 2, qx::ui::LineBreakMode::WordWrap);
    EXPECT_FALSE(l.truncated);
    for (const qx::ui::TextLine& line : l.lines) EXPECT_GT(line.text.size(), 3u) << line.text;
  }
}

TEST_F(DemoBooksTest, FixedPagesOpenInTheKitAndInIndependentReaders) {
  const Book pdf{"D3", "项目管理实务", "陈刚", qx::ui::Color::black(), "zh", Write(ProjectTopic(), 20, 3)};
  const Book ktvf{"D5", "学习型组织", "赵敏", qx::ui::Color::black(), "zh", Write(LearningTopic(), 32, 5)};
  std::string error;
  ASSERT_TRUE(WritePdf(pdf, dir_ / "book.pdf", &error)) << error;
  ASSERT_TRUE(WriteKtvf(ktvf, dir_ / "book.ktvf", &error)) << error;
  EXPECT_GE(PagesInTheKit(dir_ / "book.pdf", QXKDocPDF), 20);
  EXPECT_GE(PagesInTheKit(dir_ / "book.ktvf", QXKDocKTVF), 20);

  std::string outline;
  ASSERT_EQ(qx::test::RunCommand("mutool show " + std::string(dir_ / "book.pdf") + " outline", &outline), 0);
  for (const Chapter& c : pdf.chapters) EXPECT_NE(outline.find(c.title), std::string::npos) << outline;
  std::string text;
  ASSERT_EQ(qx::test::RunCommand("mutool draw -F txt " + std::string(dir_ / "book.pdf") + " 3", &text), 0);
  EXPECT_NE(text.find(pdf.chapters[0].paragraphs[0].substr(0, 12)), std::string::npos) << text;

  std::string verdict;
  EXPECT_EQ(qx::test::RunCommand("python3 -B " + qx::test::SourceDir() + "/tools/pkgcheck/pkgcheck.py verify " +
                                     std::string(dir_ / "book.ktvf"),
                                 &verdict),
            0)
      << verdict;
}

TEST_F(DemoBooksTest, FlowingBooksOpenInTheKit) {
  const Book epub{"D1", "高效能团队", "李明", qx::ui::Color::black(), "zh", Write(TeamTopic(), 24, 1)};
  const Book text{"D2", "沟通的艺术", "王芳", qx::ui::Color::black(), "zh", Write(CommunicationTopic(), 28, 2)};
  ASSERT_TRUE(qx::WriteFileAtomically(dir_ / "book.epub", Epub(epub), 0644));
  ASSERT_TRUE(qx::WriteFileAtomically(dir_ / "book.txt", PlainText(text), 0644));
  EXPECT_GE(PagesInTheKit(dir_ / "book.epub", QXKDocEPUB), 0);
  EXPECT_GE(PagesInTheKit(dir_ / "book.txt", QXKDocTXT), 0);
  // Real length: tens of thousands of characters each, every chapter with its paragraphs.
  EXPECT_GT(PlainText(text).size(), 60000u);
  EXPECT_EQ(10u, epub.chapters.size());
  for (const Chapter& c : epub.chapters) EXPECT_EQ(24u, c.paragraphs.size());
  EXPECT_EQ(Write(TeamTopic(), 24, 1)[3].paragraphs[7], epub.chapters[3].paragraphs[7]) << "the same every run";
}

}  // namespace
}  // namespace qx::demo
