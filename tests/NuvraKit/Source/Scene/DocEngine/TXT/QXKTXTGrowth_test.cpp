// Plain-text books made to be hard read in proportion to their size: a book of one endless
// line read page by page to its end, a book of undecodable lines, and a catalogue of a book of
// nothing but heading-like lines. Each is made at a base size, a small one and one sixteen
// times larger, and what reading it cost the heap (blocks, bytes, peak) may grow about as
// much as the book. Heap figures, not a clock: the optimised build only (the sanitizers own
// malloc there).
#include <gtest/gtest.h>

#include <string>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"
#include "tests/support/heapmeter.h"

namespace {

class TXTGrowth : public txt_test::PhoneTest {
 protected:
  void SetUp() override {
    if (!qx::test::HeapMeter::Available())
      GTEST_SKIP() << "heap growth is measured in the optimised build";
    PhoneTest::SetUp();
  }
  std::string Write(const std::string& bytes) {
    const std::string path = dir_ / "book.txt";
    EXPECT_TRUE(qx::test::WriteFile(path, bytes));
    return path;
  }
  /// Opens the book and turns its pages from the first to the last; the pages turned.
  long long ReadThrough(const std::string& path) {
    auto e = txt_test::Open(path);
    EXPECT_NE(nullptr, e);
    if (!e) return 0;
    auto page = std::make_unique<QXKTXTDocPageData>();
    page->rcPage = qx::ui::Rect(0, 0, 320, 420);
    e->gotoPosition(page.get(), {{"page", 0}});
    long long pages = 0;
    while (page && pages < 100000) {
      ++pages;
      EXPECT_GT(page->currentOffset, page->startOffset);
      std::unique_ptr<QXKDocPageData> next = e->getDocPageDatafrom(*page, QXKTXTPageNext);
      page.reset(dynamic_cast<QXKTXTDocPageData*>(next.release()));
    }
    return pages;
  }
  qx::test::TempDir dir_;
};

TEST_F(TXTGrowth, ABookOfOneEndlessLineReadsInProportionToItsLength) {
  // Every page read the rest of the line, a hundred bytes at a time, to find a delimiter.
  struct Row {
    const char* name;
    std::string unit;  // repeated without a delimiter
  };
  const Row kRows[] = {{"Latin letters", "abcdefghij"}, {"Chinese in UTF-8", "第一行文字在这里"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    long long pages = 0;
    EXPECT_EQ("", qx::test::GrowthFault(row.name, 4000, 24000, 384000, [&](long long n) {
      std::string bytes;
      while (static_cast<long long>(bytes.size()) < n) bytes += row.unit;
      pages = ReadThrough(Write(bytes));
    }));
    EXPECT_GT(pages, 10);
  }
}

TEST_F(TXTGrowth, UndecodableLinesReadInProportionToTheirNumber) {
  // Each dirty line was looked for among all before it, at every one found and every page.
  // The text lines are ASCII: the bad bytes make the book GB 18030, in which UTF-8 text
  // would not decode either.
  EXPECT_EQ("", qx::test::GrowthFault("undecodable lines", 100, 1000, 16000, [&](long long n) {
    std::string bytes = "The first line of text.\n";
    for (long long i = 0; i < n; ++i) {
      bytes += "\xff\xfe\xff bad \x80\xff\n";
      bytes += "A line of text between them.\n";
    }
    EXPECT_GT(ReadThrough(Write(bytes)), 1);
  }));
}

TEST_F(TXTGrowth, ARunOfUndecodableLinesCostsLessThanTheBytesItHolds) {
  // Each short undecodable line was kept as a range of its own, in a list and two indexes:
  // about sixty bytes of heap for every byte of a book of two-byte lines.
  struct Row {
    const char* name;
    std::string line;
  };
  const Row kRows[] = {{"two-byte lines", "\xff\n"}, {"longer lines", "\xff\xfe\xff bad \x80\xff\n"}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::string bytes = "The first line of text.\n";
    while (bytes.size() < 400000) bytes += row.line;
    bytes += "The last line.\n";
    // What the first reading of anything loads (fonts, converters) stays out of the figure.
    ReadThrough(Write("The first line of text.\n" + row.line + "The last line.\n"));
    const std::string path = Write(bytes);
    long long pages = 0;
    const qx::test::HeapCost cost = qx::test::MeasureHeap([&] { pages = ReadThrough(path); });
    EXPECT_GE(pages, 2);
    EXPECT_LT(cost.peak, static_cast<long long>(bytes.size()))
        << "peak " << cost.peak << " for a book of " << bytes.size() << " bytes";
  }
}

TEST_F(TXTGrowth, ACatalogueOfHeadingsCostsInProportionAndStopsAtItsLimit) {
  auto book = [this](long long lines) {
    std::string bytes;
    for (long long i = 0; i < lines; ++i) bytes += "第" + std::to_string(i % 1000) + "章\n";
    return Write(bytes);
  };
  auto entries = [this](const std::string& path) {
    QXKTXTCatalog catalog(path, QXKTXTStringUTF8, QXKTXTCodingUTF8, dir_.path());
    return catalog.getOutline().size();
  };
  // Below the limit every heading is an entry and the cost follows them.
  EXPECT_EQ("", qx::test::GrowthFault("heading lines", 100, 1000, 16000, [&](long long n) {
    const std::string path = book(n);
    EXPECT_EQ(static_cast<size_t>(n), entries(path));
  }));
  // A book of ten times the limit keeps the limit, for the cost of the limit.
  const qx::test::HeapCost atLimit =
      qx::test::MeasureHeap([&] { entries(book(QXKTXTCatalog::kMaxEntries)); });
  size_t kept = 0;
  const qx::test::HeapCost past =
      qx::test::MeasureHeap([&] { kept = entries(book(10 * QXKTXTCatalog::kMaxEntries)); });
  EXPECT_EQ(QXKTXTCatalog::kMaxEntries, kept);
  EXPECT_LT(past.peak, 2 * atLimit.peak) << "peak at the limit " << atLimit.peak << ", past it "
                                         << past.peak;
}

}  // namespace
