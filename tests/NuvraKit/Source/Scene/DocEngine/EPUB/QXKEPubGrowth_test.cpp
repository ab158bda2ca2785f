// Books made to be hard read in proportion to their size: each is made at a base size, a small
// one and one at least ten times larger, read as the reader reads it (opened, paginated,
// drawn, turned to its last page), and what the reading cost the heap (blocks allocated,
// bytes allocated, peak live heap) may grow about as much as the book and no more than
// fifteen times for ten times the size. The two sizes stand at the same place between powers
// of two (16 times apart), so the vectors' doubling, which holds a block and its double for a
// moment, weighs alike in both. Heap figures, not a clock: the optimised build only (the
// sanitizers own malloc there).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/epub/CEPKChapter.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubgrowth.h"
#include "tests/support/heapmeter.h"

namespace {

using epub_growth::ReadThrough;
using epub_growth::Words;
using qx::test::ChaptersOnly;
using qx::test::EpubSpec;
using qx::test::MakeEpub;
using qx::test::Xhtml;

class EPubGrowth : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qx::test::HeapMeter::Available())
      GTEST_SKIP() << "heap growth is measured in the optimised build";
    ASSERT_TRUE(epub_test::StartKit());
    epub_test::ResetSettings();
  }
  void TearDown() override { epub_test::ResetSettings(); }
};

struct Row {
  const char* name;
  long long base, small, large;
  std::function<EpubSpec(long long)> book;
};

void ExpectProportional(const Row& row) {
  SCOPED_TRACE(row.name);
  long long lastTurns = 0;
  const std::string fault = qx::test::GrowthFault(
      row.name, row.base, row.small, row.large, [&](long long n) {
        const epub_growth::Reading r = ReadThrough(MakeEpub(row.book(n)));
        EXPECT_TRUE(r.opened);
        EXPECT_TRUE(r.firstDrawn);
        lastTurns = r.turns;
      });
  EXPECT_EQ("", fault);
  EXPECT_GT(lastTurns, 0);
}

TEST_F(EPubGrowth, ALongParagraphCostsInProportionToItsLength) {
  const Row kRows[] = {
      {"a paragraph of words", 1000, 6000, 96000,
       [](long long n) { return ChaptersOnly({Xhtml("<p>" + Words(n) + "</p>")}); }},
      {"one unbroken line", 1000, 3000, 48000,
       [](long long n) {
         return ChaptersOnly({Xhtml("<p>" + std::string(static_cast<size_t>(n), 'a') + "</p>")});
       }},
  };
  for (const Row& row : kRows) ExpectProportional(row);
}

TEST_F(EPubGrowth, ManyPagesCostInProportionToTheirNumber) {
  const Row kRows[] = {
      {"a spine of one-page chapters", 8, 30, 480,
       [](long long n) {
         std::vector<std::string> chapters;
         for (long long i = 0; i < n; ++i)
           chapters.push_back(Xhtml("<p>chapter " + std::to_string(i) + "</p>"));
         return ChaptersOnly(chapters);
       }},
      {"a chapter of one-line pages", 8, 60, 960,
       [](long long n) {
         std::string body;
         for (long long i = 0; i < n; ++i)
           body += "<p style=\"page-break-before:always\">page " + std::to_string(i) + "</p>";
         return ChaptersOnly({Xhtml(body)});
       }},
  };
  for (const Row& row : kRows) ExpectProportional(row);
}

TEST_F(EPubGrowth, TurningThroughALongChapterLooksEachPageUpOnce) {
  // A page given back was looked for among every page record of its chapter, so turning to
  // the end of a chapter of n pages compared about n^2 / 2 records (a 60 MB chapter of
  // 116,000 pages took four and a half minutes).
  auto steps = [](long long pages) {
    std::string body;
    for (long long i = 0; i < pages; ++i)
      body += "<p style=\"page-break-before:always\">page " + std::to_string(i) + "</p>";
    const long long before = CEPKChapter::RecordLookupSteps();
    const epub_growth::Reading r = ReadThrough(MakeEpub(ChaptersOnly({Xhtml(body)})));
    EXPECT_EQ(pages, r.turns);
    return CEPKChapter::RecordLookupSteps() - before;
  };
  const long long small = steps(300), large = steps(4800);
  EXPECT_GT(small, 0);
  EXPECT_LT(large, 24 * small) << "record lookups " << small << " for 300 pages, " << large
                               << " for 4,800";
}

TEST_F(EPubGrowth, ATableCellCostsAboutWhatAParagraphDoes) {
  // Every cell kept a page flow and a block of its own from the table's first row to its
  // last: a table of a hundred thousand rows took 146 times its XHTML.
  auto table = [](long long rows) {
    std::string body = "<table>";
    for (long long i = 0; i < rows; ++i)
      body += "<tr><td>" + std::to_string(i) + "</td><td>b</td></tr>";
    return ChaptersOnly({Xhtml(body + "</table>")});
  };
  auto paragraphs = [](long long rows) {
    std::string body;
    for (long long i = 0; i < rows; ++i) body += "<p>" + std::to_string(i) + "</p><p>b</p>";
    return ChaptersOnly({Xhtml(body)});
  };
  const Row kRows[] = {{"a table of rows", 16, 500, 8000, table}};
  for (const Row& row : kRows) ExpectProportional(row);
  const long long kRows2 = 8000;
  const qx::test::HeapCost cells =
      qx::test::MeasureHeap([&] { ReadThrough(MakeEpub(table(kRows2))); });
  const qx::test::HeapCost paras =
      qx::test::MeasureHeap([&] { ReadThrough(MakeEpub(paragraphs(kRows2))); });
  EXPECT_LT(cells.peak, 2 * paras.peak) << "peak of " << 2 * kRows2 << " cells " << cells.peak
                                        << ", of as many paragraphs " << paras.peak;
}

TEST_F(EPubGrowth, EveryReaderOfABookCostsInProportionToWhatItReads) {
  auto navPoints = [](long long n, bool nested) {
    std::string map;
    for (long long i = 0; i < n; ++i) {
      const std::string id = std::to_string(i);
      map += "<navPoint id=\"n" + id + "\" playOrder=\"" + id + "\"><navLabel><text>Part " +
             id + "</text></navLabel><content src=\"c0.xhtml#a" + id + "\"/>";
      if (!nested) map += "</navPoint>";
    }
    if (nested)
      for (long long i = 0; i < n; ++i) map += "</navPoint>";
    return map;
  };
  const Row kRows[] = {
      {"a flat catalogue of navigation points", 16, 300, 4800,
       [&](long long n) {
         std::string body;
         for (long long i = 0; i < n; ++i)
           body += "<p id=\"a" + std::to_string(i) + "\">part " + std::to_string(i) + "</p>";
         EpubSpec spec = ChaptersOnly({Xhtml(body)});
         spec.navMap = navPoints(n, false);
         return spec;
       }},
      {"navigation points nested in each other", 16, 300, 4800,
       [&](long long n) {
         EpubSpec spec = ChaptersOnly({Xhtml("<p id=\"a0\">x</p>")});
         spec.navMap = navPoints(n, true);
         return spec;
       }},
      {"a style sheet of class rules", 16, 300, 4800,
       [](long long n) {
         std::string css, body;
         for (long long i = 0; i < n; ++i) {
           const std::string k = std::to_string(i);
           css += ".c" + k + " { color: #" + std::to_string(100000 + i % 800000) +
                  "; margin-left: " + std::to_string(i % 9) + "px }\n";
           body += "<p class=\"c" + k + "\">text " + k + "</p>";
         }
         return ChaptersOnly({Xhtml(body, "<style>" + css + "</style>")});
       }},
      {"inline pictures in one paragraph", 16, 300, 4800,
       [](long long n) {
         std::string body = "<p>";
         for (long long i = 0; i < n; ++i) body += "<img src=\"p.png\" alt=\"\"/> ";
         EpubSpec spec = ChaptersOnly({Xhtml(body + "</p>")});
         spec.manifest = "<item id=\"p\" href=\"p.png\" media-type=\"image/png\"/>";
         spec.files.push_back({"OEBPS/p.png", epub_growth::TinyPng()});
         return spec;
       }},
      {"bold and italic words in one paragraph", 16, 500, 8000,
       [](long long n) {
         std::string body = "<p>";
         for (long long i = 0; i < n; ++i)
           body += (i % 2 ? "<b>w" : "<i>w") + std::to_string(i % 97) + (i % 2 ? "</b> " : "</i> ");
         return ChaptersOnly({Xhtml(body + "</p>")});
       }},
      {"drawings of many shapes", 16, 300, 4800,
       [](long long n) {
         std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" "
                           "height=\"200\" viewBox=\"0 0 200 200\">";
         for (long long i = 0; i < n; ++i)
           svg += "<rect x=\"" + std::to_string(i % 190) + "\" y=\"" + std::to_string(i % 170) +
                  "\" width=\"5\" height=\"5\" fill=\"#123456\"/>";
         return ChaptersOnly({Xhtml("<p>before</p>" + svg + "</svg><p>after</p>")});
       }},
      {"one drawn path of many points", 16, 500, 8000,
       [](long long n) {
         std::string d = "M0 0";
         for (long long i = 0; i < n; ++i)
           d += " L" + std::to_string(i % 200) + " " + std::to_string((i * 7) % 200);
         return ChaptersOnly({Xhtml(
             "<p>x</p><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"200\">"
             "<path d=\"" + d + "\" stroke=\"#000\" fill=\"none\"/></svg>")});
       }},
      {"a package of many files", 16, 500, 8000,
       [](long long n) {
         EpubSpec spec = ChaptersOnly({Xhtml("<p>x</p>")});
         for (long long i = 0; i < n; ++i) {
           const std::string k = std::to_string(i);
           spec.manifest += "<item id=\"f" + k + "\" href=\"f" + k +
                            ".css\" media-type=\"text/css\"/>";
           spec.files.push_back({"OEBPS/f" + k + ".css", "p { margin: 0 }"});
         }
         return spec;
       }},
      {"many metadata elements of one kind", 16, 500, 8000,
       [](long long n) {
         EpubSpec spec = ChaptersOnly({Xhtml("<p>x</p>")});
         for (long long i = 0; i < n; ++i)
           spec.metadata += "<dc:subject>subject " + std::to_string(i) + "</dc:subject>";
         return spec;
       }},
  };
  for (const Row& row : kRows) ExpectProportional(row);
}

}  // namespace
