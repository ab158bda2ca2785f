// Chapter headings of plain-text books: the heading rules, one book in every encoding giving
// the same titles at the right offsets (also where a read of the book ends inside a heading
// line), the chapter of an offset, and the cache (used on
// reopen, kept per book even for books of one name, dropped when the book changes or the cache
// is damaged, written only for a finished build).
#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/testenv.h"

namespace {

using qx::test::TempDir;

// Four output bytes for each input byte cover the worst case here, ASCII to UTF-32, where one byte
// becomes four. iconv lowers room by what it writes, so the final size is the buffer less what is
// left. A failed conversion is reported but does not stop the caller.
std::string Convert(const std::string& utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  std::string in = utf8, out(utf8.size() * 4 + 16, '\0');
  char* src = in.data();
  char* dst = out.data();
  size_t left = in.size(), room = out.size();
  EXPECT_NE(iconv(cd, &src, &left, &dst, &room), static_cast<size_t>(-1)) << to;
  iconv_close(cd);
  out.resize(out.size() - room);
  return out;
}

// Builds each code point from its low three bytes, least significant first. The fourth byte is
// skipped because code points end at 0x10FFFF and leave it zero. Naming the byte order in the
// encoding keeps iconv from putting a mark in front.
std::u32string U32(const std::string& utf8) {
  const std::string b = Convert(utf8, "UTF-32LE");
  std::u32string s;
  for (size_t i = 0; i + 3 < b.size(); i += 4)
    s += static_cast<char32_t>(static_cast<unsigned char>(b[i]) |
                               (static_cast<unsigned char>(b[i + 1]) << 8) |
                               (static_cast<unsigned char>(b[i + 2]) << 16));
  return s;
}

// The two steps depend on their order: formatLineText fills the candidate and analyseLineText
// judges it, and the && keeps a refused line from being judged.
bool IsHeading(const std::string& line) {
  std::u32string candidate;
  return QXKTXTCatalog::formatLineText(U32(line), &candidate) &&
         QXKTXTCatalog::analyseLineText(candidate);
}

// Length is counted in code points, not bytes: the three characters of the chapter mark plus 46
// letters make 49 and pass, while 47 letters make 50 and fail. The numeral must stand directly
// between the first mark and the unit, apart from blanks.
TEST(QXKTXTCatalogRules, HeadingTable) {
  struct Row {
    const char* name;
    std::string line;
    bool heading;
  } rows[] = {
      {"numeral chapter with title", "第十二章 风起云涌\r", true},
      {"digits with blanks", "第 12 回", true},
      {"bracketed volume", "【第三卷】", true},
      {"leading ideographic spaces", "\u3000\u3000第一百零八节 尾声", true},
      {"full-width digits", "第１２话", true},
      {"no unit", "第一", false},
      {"first mark after a letter", "看第一章", false},
      {"no numeral", "第a章", false},
      {"unit after a non-numeral", "第十二个章", false},
      {"too short", "第章", false},
      {"49 units", "第一章" + std::string(46 * 1, 'x'), true},
      {"50 units", "第一章" + std::string(47, 'x'), false},
      {"plain sentence", "他说：第二天再来。", false},
  };
  for (const Row& r : rows) EXPECT_EQ(IsHeading(r.line), r.heading) << r.name;
}

// Blanks, tabs, ideographic spaces and the carriage return go from both ends, but the blank inside
// the title stays. A line of nothing but blanks is still accepted and handed over untrimmed.
TEST(QXKTXTCatalogRules, TitleIsTrimmedAndBlankOnlyLineStaysWhole) {
  std::u32string c;
  ASSERT_TRUE(QXKTXTCatalog::formatLineText(U32(" \t\u3000第二章 路\u3000\r"), &c));
  EXPECT_EQ(c, U32("第二章 路"));
  ASSERT_TRUE(QXKTXTCatalog::formatLineText(U32(" \u3000 \t"), &c));
  EXPECT_EQ(c, U32(" \u3000 \t"));
}

// A book whose heading offsets are known in every encoding.
struct Book {
  std::vector<std::string> lines;  // UTF-8, each ending in its own line break (or none)
  // The expected titles in book order, trimmed as the catalogue stores them.
  std::vector<std::string> titles;
};

Book NovelBook() {
  Book b;
  b.lines = {"序言\n",
             "\u3000\u3000第一章 开端\r\n",
             "这是第一章的正文。\n",
             std::string(1200, 'a') + " 第九章 太长的行\n",  // longer than one read: no heading
             "【第二卷】\n",
             "\n",
             "看第三章的人很多。\n",
             "第 12 回 结尾"};  // no final line feed
  b.titles = {"第一章 开端", "【第二卷】", "第 12 回 结尾"};
  return b;
}

struct Encoding {
  const char* name;
  const char* iconvName;
  // The number handed to the catalogue. 2 and 3 are the encodings with two-byte units, and the
  // tests below branch on them.
  int textCoding;
  std::string mark;
};

// The cache tests write their books with the first row and pass 1 as the coding, so GB18030 must
// stay first.
const Encoding kEncodings[] = {
    {"GB18030", "GB18030", 1, ""},
    {"UTF-8", "UTF-8", 4, ""},
    {"UTF-8 with mark", "UTF-8", 5, "\xEF\xBB\xBF"},
    {"UTF-16LE", "UTF-16LE", 3, "\xFF\xFE"},
    {"UTF-16BE", "UTF-16BE", 2, std::string("\xFE\xFF", 2)},
};

// Writes the book and answers the byte offset of each line's start.
std::vector<long long> WriteBook(const std::string& path, const Book& b, const Encoding& e) {
  std::string bytes = e.mark;
  std::vector<long long> starts;
  for (const std::string& line : b.lines) {
    // The offset is taken before the line is appended and includes the byte order mark, so the
    // first line starts at 3 in UTF-8 with mark and at 2 in UTF-16.
    starts.push_back(static_cast<long long>(bytes.size()));
    bytes += Convert(line, e.iconvName);
  }
  EXPECT_TRUE(qx::test::WriteFile(path, bytes));
  return starts;
}

std::vector<std::string> Titles(const QXKArray& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.at("title").string());
  return out;
}

TEST(QXKTXTCatalogBook, EveryEncodingGivesTheSameHeadingsAtTheirLineStarts) {
  const Book book = NovelBook();
  for (const Encoding& e : kEncodings) {
    SCOPED_TRACE(e.name);
    TempDir dir;
    const std::string path = dir / "novel.txt";
    const std::vector<long long> starts = WriteBook(path, book, e);
    QXKTXTCatalog catalog(path, 0, e.textCoding, dir / "cache");
    ASSERT_EQ(mkdir((dir / "cache").c_str(), 0700), 0);
    const QXKArray& entries = catalog.getOutline();
    EXPECT_EQ(Titles(entries), book.titles);
    ASSERT_EQ(entries.size(), 3u);
    // The offset is that of the line, not of the trimmed title: this line begins with two
    // ideographic spaces, and the entry must point in front of them.
    EXPECT_EQ(entries[0].at("page").integer(), starts[1]);
    EXPECT_EQ(entries[1].at("page").integer(), starts[4]);
    EXPECT_EQ(entries[2].at("page").integer(), starts[7]);
    for (const auto& entry : entries) {
      // std::get throws if the value holds another type, so this also checks that hasChild is
      // stored as a bool.
      EXPECT_FALSE(std::get<bool>(entry.at("hasChild").v));
      // In UTF-16 an odd offset would split a code unit and garble the text read from there, and
      // an offset below 2 would lie inside the byte order mark.
      if (e.textCoding == 2 || e.textCoding == 3) {
        EXPECT_EQ(entry.at("page").integer() % 2, 0);
        EXPECT_GE(entry.at("page").integer(), 2);
      }
    }
  }
}

// The pass reads the book in blocks: a heading whose line feed lies just before, on or just
// after a block's end is found at its line's start all the same, and so is the next one.
TEST(QXKTXTCatalogBook, HeadingsAcrossTheEndOfARead) {
  const std::string heading = "第七章 边界\n", next = "第八章 其后\n";
  for (const Encoding& e : kEncodings) {
    const bool wide = e.textCoding == 2 || e.textCoding == 3;
    const long long unit = wide ? 2 : 1;
    const long long start = static_cast<long long>(e.mark.size());  // the pass's first byte
    const long long headingBytes = static_cast<long long>(Convert(heading, e.iconvName).size());
    // Stepping by the unit keeps the line feed on a code unit boundary: nine positions for the
    // one-byte encodings, five for UTF-16.
    for (long long shift = -4; shift <= 4; shift += unit) {
      SCOPED_TRACE(std::string(e.name) + ", line feed at the read's end " + std::to_string(shift));
      // Filler lines too long to be headings, sized so the heading's line feed lands there.
      const long long feedAt = start + static_cast<long long>(QXKTXTCatalog::kReadAhead) + shift;
      // Works back from the wanted place of the line feed to the filler in front of the heading.
      // In GB18030 the heading has 12 bytes with its feed last, so at shift 0 the filler is
      // kReadAhead - 11 characters long, the heading starts right there and its feed falls on
      // kReadAhead.
      long long chars = (feedAt - start - (headingBytes - unit)) / unit;
      std::string filler;
      while (chars > 0) {
        // Each piece is n - 1 letters and a line feed, n characters in all. The last piece may be
        // short, even a bare line feed, but has no chapter mark and so is no heading either. Being
        // ASCII, each character takes exactly one unit in every encoding listed.
        const long long n = std::min<long long>(chars, 900);
        filler += std::string(static_cast<size_t>(n - 1), 'a') + "\n";
        chars -= n;
      }
      TempDir dir;
      const std::string path = dir / "edge.txt";
      const std::string fillerBytes = Convert(filler, e.iconvName);
      ASSERT_TRUE(qx::test::WriteFile(path, e.mark + fillerBytes +
                                                Convert(heading + next, e.iconvName)));
      const long long headingAt = start + static_cast<long long>(fillerBytes.size());
      // Checks the arithmetic above: if the line feed missed its place, the test could pass
      // without touching the block's end.
      ASSERT_EQ(headingAt + headingBytes - unit, feedAt);
      // The pass is called directly instead of through getOutline, so no cache can stand in for
      // reading the file; the folder named here is never created.
      QXKTXTCatalog catalog(path, 0, e.textCoding, dir / "none");
      catalog.analyseCatalogFromFile(path);
      const QXKArray& entries = catalog.arrayOfCatalog();
      EXPECT_EQ(Titles(entries), (std::vector<std::string>{"第七章 边界", "第八章 其后"}));
      ASSERT_EQ(entries.size(), 2u);
      EXPECT_EQ(entries[0].at("page").integer(), headingAt);
      // The second heading begins on the byte after the first one's line feed, so a pass that
      // loses or repeats bytes between blocks shows up here.
      EXPECT_EQ(entries[1].at("page").integer(), headingAt + headingBytes);
    }
  }
}

// The book file does not exist: the lookup works on the list alone. It picks the last entry whose
// offset is not past the given one, so 499 is still in the chapter at 0, 900 already in the one at
// 900, and 5000 stays in the last.
TEST(QXKTXTCatalogBook, ChapterOfAnOffset) {
  TempDir dir;
  QXKTXTCatalog catalog(dir / "none.txt", 0, 1, dir.path());
  QXKArray& entries = catalog.arrayOfCatalog();
  for (long long page : {0LL, 500LL, 900LL}) {
    QXKDictionary e;
    e["title"] = "at " + std::to_string(page);
    e["page"] = page;
    entries.push_back(e);
  }
  const struct {
    long long offset;
    const char* title;
  } rows[] = {{0, "at 0"}, {499, "at 0"}, {700, "at 500"}, {900, "at 900"}, {5000, "at 900"}};
  for (const auto& r : rows) EXPECT_EQ(catalog.getCatalogTextByPageIndex(r.offset), r.title);
  // With the entry at 0 gone the first heading is at 500, so offset 100 lies in front of every
  // chapter and has no title.
  entries.erase(entries.begin());
  EXPECT_EQ(catalog.getCatalogTextByPageIndex(100), "");
  entries.clear();
  EXPECT_EQ(catalog.getCatalogTextByPageIndex(100), "");
}

// dir_ is declared before cache_ because the initialiser of cache_ uses it; members are built in
// the order of declaration.
class QXKTXTCatalogCache : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(mkdir(cache_.c_str(), 0700), 0); }
  // Writes the novel in GB18030, which is why the callers pass 1 as the coding. A folder in the
  // name must exist already.
  std::string Write(const std::string& name) {
    WriteBook(dir_ / name, NovelBook(), kEncodings[0]);
    return dir_ / name;
  }
  TempDir dir_;
  std::string cache_ = dir_ / "Outlines";
};

TEST_F(QXKTXTCatalogCache, AReopenLoadsTheCacheWithoutReadingTheBook) {
  const std::string path = Write("a.txt");
  {
    QXKTXTCatalog first(path, 0, 1, cache_);
    // A new catalogue knows nothing of an earlier build until getOutline has loaded or made one.
    EXPECT_FALSE(first.didGeneratingCatalog());
    EXPECT_EQ(first.getOutline().size(), 3u);
    EXPECT_TRUE(first.didGeneratingCatalog());
  }
  // The counter is static and shared by all catalogues, so the tests compare it with a value taken
  // just before and never with a fixed number.
  const long long reads = QXKTXTCatalog::bookReads();
  QXKTXTCatalog again(path, 0, 1, cache_);
  EXPECT_EQ(Titles(again.getOutline()), NovelBook().titles);
  EXPECT_EQ(QXKTXTCatalog::bookReads(), reads);
  // Removing the stored outline also empties the list in memory and resets the flag, so the object
  // is back to its state before the build.
  again.deleteOutline(path);
  EXPECT_TRUE(again.arrayOfCatalog().empty());
  EXPECT_FALSE(again.didGeneratingCatalog());
}

TEST_F(QXKTXTCatalogCache, AHeadingWithControlCharactersStillCaches) {
  // The bytes 04 and 11 are control characters, which XML 1.0 text cannot hold. The title must
  // lose them, or the cache written as a property list could not be read back.
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "c.txt", "\xB5\xDA\x31\xD5\xC2\x04\x11\xB1\xEA\n"));
  QXKTXTCatalog first(dir_ / "c.txt", 0, 1, cache_);
  EXPECT_EQ(Titles(first.getOutline()), std::vector<std::string>{"第1章标"});
  const long long reads = QXKTXTCatalog::bookReads();
  QXKTXTCatalog again(dir_ / "c.txt", 0, 1, cache_);
  // loadOutline is called directly because getOutline would quietly rebuild when the cache is
  // refused; with the unchanged read count this shows the cache itself was good.
  EXPECT_TRUE(again.loadOutline(dir_ / "c.txt", 0, 1));
  EXPECT_EQ(Titles(again.arrayOfCatalog()), std::vector<std::string>{"第1章标"});
  EXPECT_EQ(QXKTXTCatalog::bookReads(), reads);
}

TEST_F(QXKTXTCatalogCache, BooksOfOneNameKeepTheirOwnAndAChangedBookIsReadAgain) {
  ASSERT_EQ(mkdir((dir_ / "one").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "two").c_str(), 0700), 0);
  const std::string a = Write("one/a.txt");
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "two/a.txt", Convert("第五章 另一本\n正文\n", "GB18030")));
  const std::string b = dir_ / "two/a.txt";
  QXKTXTCatalog ca(a, 0, 1, cache_), cb(b, 0, 1, cache_);
  EXPECT_EQ(ca.getOutline().size(), 3u);
  EXPECT_EQ(Titles(cb.getOutline()), std::vector<std::string>{"第五章 另一本"});
  EXPECT_NE(ca.cachePath(a), cb.cachePath(b));
  // The book is rewritten in place: its old offsets must not be served.
  ASSERT_TRUE(qx::test::WriteFile(a, Convert("前言\n第七章 新的\n", "GB18030")));
  // Taken after both books were built, so the single further read can only be that of the reopened
  // one.
  const long long reads = QXKTXTCatalog::bookReads();
  QXKTXTCatalog reopened(a, 0, 1, cache_);
  EXPECT_EQ(Titles(reopened.getOutline()), std::vector<std::string>{"第七章 新的"});
  // The first line holds two characters of two bytes each in GB18030 and a line feed, so the
  // heading starts at 5.
  EXPECT_EQ(reopened.getOutline().at(0).at("page").integer(), 5);
  EXPECT_EQ(QXKTXTCatalog::bookReads(), reads + 1);
}

TEST_F(QXKTXTCatalogCache, ADamagedOrForeignCacheIsIgnoredAndRebuilt) {
  const std::string path = Write("a.txt");
  QXKTXTCatalog catalog(path, 0, 1, cache_);
  const std::string cache = catalog.cachePath(path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The stamp carries the book's true size and modification time, so the last two rows get past
  // the check for a changed book and are refused for their offsets alone.
  const std::string stamp = "<key>bookSize</key><integer>" + std::to_string(st.st_size) +
                            "</integer><key>bookModified</key><integer>" +
                            std::to_string(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec) +
                            "</integer>";
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + stamp +
      "<key>entries</key><array>";
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"not a plist", "garbage"},
      {"an old flat list", "<plist><array><dict><key>title</key><string>x</string></dict></array></plist>"},
      {"offset past the book", head + "<dict><key>title</key><string>x</string><key>page</key>"
                                      "<integer>999999</integer></dict></array></dict></plist>"},
      {"offsets out of order", head + "<dict><key>title</key><string>x</string><key>page</key>"
                                      "<integer>9</integer></dict><dict><key>title</key><string>y"
                                      "</string><key>page</key><integer>3</integer></dict></array>"
                                      "</dict></plist>"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Written anew in each round, because the round before ended with a good cache rebuilt at the
    // same path.
    ASSERT_TRUE(qx::test::WriteFile(cache, r.text));
    EXPECT_FALSE(catalog.loadOutline(path, 0, 1));
    // A refused cache is no error to the caller: getOutline reads the book again and answers the
    // full list.
    EXPECT_EQ(Titles(catalog.getOutline()), NovelBook().titles);
    EXPECT_TRUE(catalog.loadOutline(path, 0, 1));  // rebuilt in place
  }
}

class Progress : public QXKDocCatalogDelegate {
 public:
  void generatingProcess(float p) override { shares.push_back(p); }
  std::vector<float> shares;
};

TEST_F(QXKTXTCatalogCache, ProgressEveryTwentyCandidatesAndAStoppedBuildCachesNothing) {
  std::string text;
  // 45 headings with a report after every 20 give two reports, at 20 and 40; the last five pass
  // without one.
  for (int i = 0; i < 45; ++i) text += "第" + std::to_string(i + 1) + "章 标题\n";
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "long.txt", text));
  QXKTXTCatalog catalog(dir_ / "long.txt", 0, 4, cache_);
  Progress progress;
  catalog.setDelegate(&progress);
  EXPECT_EQ(catalog.getOutline().size(), 45u);
  ASSERT_EQ(progress.shares.size(), 2u);
  EXPECT_GT(progress.shares[1], progress.shares[0]);
  EXPECT_LE(progress.shares[1], 1.0f);

  // Clears the list and the flag the finished build left, so the checks below speak only of the
  // stopped pass.
  catalog.deleteOutline(dir_ / "long.txt");
  catalog.generateCatalogEnd();  // stopped before it starts
  // The stop must still hold when the pass begins. If the pass reset it on entry, all 45 headings
  // would be found again.
  catalog.analyseCatalogFromFile(dir_ / "long.txt");
  EXPECT_TRUE(catalog.arrayOfCatalog().empty());
  EXPECT_FALSE(catalog.didGeneratingCatalog());
}

TEST_F(QXKTXTCatalogCache, NoFolderNoHeadingsOrNoBookLeaveNoCache) {
  const std::string path = Write("a.txt");
  QXKTXTCatalog uncached(path, 0, 1, "");
  // An empty folder argument may still lead to a path in the settings folder, so the checks apply
  // only where no path at all results.
  if (uncached.cachePath(path).empty()) {  // no settings folder in this process either
    EXPECT_EQ(uncached.getOutline().size(), 3u);
    // The flag is no sign that a pass has run: three headings were found, yet it stays false
    // because nothing could be stored.
    EXPECT_FALSE(uncached.didGeneratingCatalog());
  }
  ASSERT_TRUE(qx::test::WriteFile(dir_ / "plain.txt", "no headings here\n"));
  QXKTXTCatalog plain(dir_ / "plain.txt", 0, 4, cache_);
  EXPECT_TRUE(plain.getOutline().empty());
  // A book without headings leaves the flag false too, so an empty result is not taken for a
  // finished catalogue.
  EXPECT_FALSE(plain.didGeneratingCatalog());
  QXKTXTCatalog missing(dir_ / "missing.txt", 0, 4, cache_);
  // A book that cannot be opened gives an empty list, the same answer as a book without headings.
  EXPECT_TRUE(missing.getOutline().empty());
  EXPECT_FALSE(missing.didGeneratingCatalog());
}

}  // namespace
