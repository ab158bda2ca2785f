// Paging a text book forward and back, positions both ways, the page-break list, bookmark
// titles, the background page-break pass with its reports, and the catalogue hooks, over the
// generated books and a few written here.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "NuvraKit/Source/Scene/DocEngine/TXT/QXKTXTCatalog.h"
#include "tests/NuvraKit/Source/Scene/DocEngine/TXT/txttest.h"

namespace {

using txt_test::Book;

// Every page is laid out in this one rectangle, the request of the page-break pass included, so
// start offsets found by turning pages can be compared with those the pass lists.
constexpr double kW = 320, kH = 420;

class TXTPaging : public txt_test::PhoneTest {
 protected:
  // The page-break list and its switch live in settings shared by the whole process, so each test
  // begins with no list and the pass off; otherwise pages would follow entries another test left.
  void SetUp() override {
    PhoneTest::SetUp();
    SetBreaks({}, false);
  }
  void TearDown() override {
    SetBreaks({}, false);
    PhoneTest::TearDown();
  }
  // Sets the list and the switch in one change. They are independent: a list is paged by even when
  // the switch is off, and the switch decides whether a pass may run.
  static void SetBreaks(std::vector<long long> breaks, bool enabled) {
    QXKSettingData::change([&](QXKSettingValues& v) {
      v.pagesBreakInfo = breaks;
      v.bEnablePagesBreak = enabled;
    });
  }
  static std::unique_ptr<QXKTXTDocPageData> Request() {
    auto page = std::make_unique<QXKTXTDocPageData>();
    page->rcPage = qx::ui::Rect(0, 0, kW, kH);
    return page;
  }
  // Null means there is no page in that direction, since a cast of null stays null. Loops that
  // turn pages use that as their end.
  static std::unique_ptr<QXKTXTDocPageData> Turn(QXKTXTEngine* e, const QXKTXTDocPageData& from,
                                                 int action) {
    std::unique_ptr<QXKDocPageData> got = e->getDocPageDatafrom(from, action);
    return std::unique_ptr<QXKTXTDocPageData>(dynamic_cast<QXKTXTDocPageData*>(got.release()));
  }
  // The engine fills the request in place, so the result is never null. Whether any text was laid
  // out shows in pageTextData, which callers check.
  static std::unique_ptr<QXKTXTDocPageData> Goto(QXKTXTEngine* e, const QXKDictionary& where) {
    auto page = Request();
    e->gotoPosition(page.get(), where);
    return page;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.path() + "/" + name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // engine can open the file as soon as the path is returned. Writing a name again replaces its
    // content.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  qx::test::TempDir dir_;
};

/// Records what a page-break pass tells its delegate.
class PassDelegate : public QXKDocEngineDelegate {
 public:
  // The answer the pass gets when it asks whether a list is already kept; a test sets `exists` to
  // make the pass give up with QXKTXTBreakExists.
  bool isPageBreakExists(float) override { return exists; }
  void startingProcessPages() override { ++starts; }
  void processingPages(float p) override {
    // Reports come on whichever thread runs getPagesBreak, so both vectors are filled under the
    // lock. The counters are atomic because a test polls `starts` while the pass is running.
    std::lock_guard<std::mutex> hold(lock);
    progress.push_back(p);
  }
  void savePagesBreakInfo(const std::vector<long long>& info) override {
    std::lock_guard<std::mutex> hold(lock);
    saved.push_back(info);
  }
  void completedCatalog() override { ++builds; }
  bool exists = false;
  std::atomic<int> builds{0};
  std::atomic<int> starts{0};
  std::mutex lock;
  std::vector<float> progress;
  std::vector<std::vector<long long>> saved;
};

// Tab, line feed, carriage return and space. None of these values occurs inside a multi-byte GB
// 18030 character, so the bytes of such a book can be scanned one at a time.
bool IsDelimiter(char c) { return c == 9 || c == 10 || c == 13 || c == 32; }

/// UTF-8 text in GB 18030.
std::string Gb18030(const std::string& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  // Twice the input is enough: the worst growth is a two-byte UTF-8 character becoming four bytes.
  // iconv lowers outLeft by what it writes, which gives the final length: nine Chinese characters
  // and a line feed are 28 bytes in a buffer of 60, 19 are written, 41 are left, and 60 - 41 = 19.
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size(), outLeft = out.size();
  char* dst = &out[0];
  iconv(cd, &in, &inLeft, &dst, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

// Walks each book to its end and back by canPageNext and canPagePrevious. The first page starts at
// 0, each next one starts where the last ended, and the final one ends at the file length, so no
// byte is skipped or shown twice.
TEST_F(TXTPaging, ForwardPagesTileTheBookAndBackwardPagesReachItsStart) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case kCases[] = {{"GB 18030", "novel-gb18030.txt"},
                         {"UTF-8", "novel-utf8.txt"},
                         {"UTF-16LE", "novel-utf16le.txt"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The book's first chapters, cut after a line feed: enough pages, cheap to page through.
    const std::string whole = qx::test::ReadFile(Book(c.file));
    const bool utf16 = std::string(c.name).find("16") != std::string::npos;
    size_t cut = 7000;
    while (cut < whole.size() && !(whole[cut] == '\n' && (!utf16 || cut % 2 == 0))) ++cut;
    // `cut` is the index of the line feed byte, so one more byte keeps it: a cut at 7000 leaves
    // 7001 bytes. In UTF-16LE the unit has a second byte, so 7002 are kept, and the even offset
    // asked for above keeps the text from ending in half a unit.
    auto e = txt_test::Open(Write(c.file, whole.substr(0, cut + (utf16 ? 2 : 1))));
    ASSERT_NE(nullptr, e);
    auto page = Goto(e.get(), {{"page", 0}});
    ASSERT_NE(nullptr, page->pageTextData);
    EXPECT_EQ(0, page->startOffset);
    std::vector<int> starts{page->startOffset};
    int pages = 1;
    while (e->canPageNext(*page)) {
      auto next = Turn(e.get(), *page, QXKTXTPageNext);
      ASSERT_NE(nullptr, next);
      ASSERT_EQ(page->currentOffset, next->startOffset) << "pages meet";
      ASSERT_GT(next->currentOffset, next->startOffset) << "each page holds text";
      // With no list the page number is simply the start offset.
      EXPECT_EQ(next->startOffset, next->nPageNumber);
      page = std::move(next);
      starts.push_back(page->startOffset);
      // The bound turns a walk that never ends into a failure instead of a hang; the walk back has
      // the same one.
      ASSERT_LT(++pages, 2000);
    }
    EXPECT_EQ(e->totalFileLength(), page->currentOffset);
    // The checks on starts[3] and starts[4] further down need at least five pages.
    EXPECT_GT(pages, 5);
    EXPECT_EQ(nullptr, Turn(e.get(), *page, QXKTXTPageNext));

    // Back from the last page: every step starts earlier, and the first text byte is reached.
    int back = 0;
    while (e->canPagePrevious(*page)) {
      auto previous = Turn(e.get(), *page, QXKTXTPagePrevious);
      ASSERT_NE(nullptr, previous);
      // Pages back are laid out afresh and need not begin where the forward ones did, so only a
      // strictly earlier start is asked for, and the number of steps only has to reach half the
      // forward count.
      ASSERT_LT(previous->startOffset, page->startOffset);
      ASSERT_GE(previous->startOffset, e->fileStartPos());
      page = std::move(previous);
      ASSERT_LT(++back, 2000);
    }
    EXPECT_EQ(e->fileStartPos(), page->startOffset);
    EXPECT_GE(back, pages / 2);
    EXPECT_EQ(nullptr, Turn(e.get(), *page, QXKTXTPagePrevious));
    EXPECT_EQ(nullptr, Turn(e.get(), *page, QXKTXTPageNone));

    // The same page again, with and without a list, starts where it started.
    SetBreaks({}, false);
    auto mid = Goto(e.get(), {{"startOffset", starts[3]}});
    EXPECT_EQ(starts[3], mid->startOffset);
    // The two actions differ only when a list is set, where the first moves to an entry and the
    // second keeps the offset. Here both must give page 3 again, ending where page 4 began.
    for (int action : {QXKTXTPageSame, QXKTXTPageSameWithoutBreaks}) {
      auto same = Turn(e.get(), *mid, action);
      ASSERT_NE(nullptr, same);
      EXPECT_EQ(starts[3], same->startOffset);
      EXPECT_EQ(starts[4], same->currentOffset);
    }
  }
}

TEST_F(TXTPaging, DirtyLinesAreLeftOutOfThePages) {
  struct Case {
    const char* name;
    const char* file;
  };
  const Case kCases[] = {{"GB 18030", "dirty-gb18030.txt"}, {"marked UTF-8", "dirty-utf8.txt"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto e = txt_test::Open(Book(c.file));
    ASSERT_NE(nullptr, e);
    auto page = Goto(e.get(), {{"page", 1}});
    ASSERT_NE(nullptr, page->pageTextData);
    // The page's byte range covers the dirty line although its text is missing from pageContent.
    // If the range stopped before that line, the next page would begin on it.
    EXPECT_EQ(e->totalFileLength(), page->currentOffset) << "the page ends after the dirty line";
    EXPECT_EQ(std::wstring::npos, page->pageTextData->pageContent.find(L"bad"));
    EXPECT_NE(std::wstring::npos, page->pageTextData->pageContent.find(L"第三行"));
  }
}

TEST_F(TXTPaging, PositionsGoToOffsets) {
  const std::string gb = qx::test::ReadFile(Book("novel-gb18030.txt"));
  auto e = txt_test::Open(Book("novel-gb18030.txt"));
  auto bom = txt_test::Open(Book("novel-utf8bom.txt"));
  ASSERT_NE(nullptr, e);
  ASSERT_NE(nullptr, bom);
  const int total = e->totalFileLength();

  // Offset 150 lies inside a word: the page starts at the next word.
  int after150 = 150;
  // The byte before the offset decides: after a delimiter, 150 already begins a word and stays.
  // Otherwise the scan passes the rest of the word, one delimiter and any line breaks: with CR at
  // 160 and LF at 161 the page starts at 162.
  if (!IsDelimiter(gb[149])) {
    while (!IsDelimiter(gb[static_cast<size_t>(after150)])) ++after150;
    ++after150;
    while (gb[static_cast<size_t>(after150)] == '\r' || gb[static_cast<size_t>(after150)] == '\n')
      ++after150;
  }
  // An offset just after a line break is a page start already and is kept.
  const int lineStart = static_cast<int>(gb.find('\n', 400)) + 1;

  struct Case {
    const char* name;
    QXKTXTEngine* engine;
    QXKDictionary where;
    int start;  // -1: the last page
  };
  // A "page" offset is moved to a sensible start, while "startOffset" is taken literally, so 151
  // stays 151 even inside a word. Pages 0 and 1 both mean the beginning. The marked UTF-8 book
  // begins at 3 because its byte order mark takes three bytes.
  const Case kCases[] = {
      {"page 1", e.get(), {{"page", 1}}, 0},
      {"page 0", e.get(), {{"page", 0}}, 0},
      {"nothing", e.get(), {}, 0},
      {"page 150", e.get(), {{"page", 150}}, after150},
      {"page after a line break", e.get(), {{"page", lineStart}}, lineStart},
      {"the file length", e.get(), {{"page", total}}, -1},
      {"beyond the file", e.get(), {{"page", total + 500}}, -1},
      {"exact start", e.get(), {{"startOffset", 151}}, 151},
      {"marked UTF-8 page 10", bom.get(), {{"page", 10}}, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = Goto(c.engine, c.where);
    ASSERT_NE(nullptr, page->pageTextData);
    if (c.start < 0) {
      EXPECT_EQ(c.engine->totalFileLength(), page->currentOffset);
      // Where the last page starts depends on the layout, so it is only required to lie within the
      // final 3000 bytes.
      EXPECT_GT(page->startOffset, c.engine->totalFileLength() - 3000);
    } else {
      EXPECT_EQ(c.start, page->startOffset);
    }
    EXPECT_EQ(page->startOffset, page->nPageNumber);
  }

  struct Percent {
    float percent;
    long long page;
    double expect;
  };
  // A percent above 1 is held at the end of the book. Zero gives page 1, not 0, and a fraction is
  // cut to a whole offset: half of 1001 would be 500.
  const Percent kPercents[] = {{0.0f, 1, 0.0}, {1.0f, total, 1.0}, {2.0f, total, 1.0},
                               {0.5f, static_cast<long long>(0.5f * total), 0.5}};
  for (const Percent& p : kPercents) {
    SCOPED_TRACE(p.percent);
    QXKDictionary at;
    ASSERT_TRUE(e->getPosfromPercent(p.percent, &at));
    EXPECT_EQ(p.page, at["page"].integer());
    EXPECT_NEAR(p.expect, at["percent"].number(), 1e-3);
  }

  // And back: a page's position names its start and how far it reaches.
  auto first = Goto(e.get(), {{"page", 1}});
  QXKDictionary pos;
  ASSERT_TRUE(e->getPositionfromData(first.get(), &pos));
  EXPECT_EQ(0, pos["page"].integer());
  EXPECT_EQ(0.0, pos["percent"].number());
  // A page number exists only once there is a list to count in.
  EXPECT_EQ(pos.end(), pos.find("currentPageNumber"));
  auto last = Goto(e.get(), {{"page", total}});
  // The engine writes into the dictionary it is given, so it is emptied first; a value left from
  // the first page could otherwise pass for a new one.
  pos.clear();
  ASSERT_TRUE(e->getPositionfromData(last.get(), &pos));
  // The last page counts as 1.0 although it starts before the end of the file.
  EXPECT_EQ(1.0, pos["percent"].number());
  EXPECT_EQ(last->startOffset, e->getReflowParaIndex(*last));
  // Page data of the base type carries no text position, so the call has to refuse it by returning
  // false.
  QXKDocPageData notText;
  EXPECT_FALSE(e->getPositionfromData(&notText, &pos));
}

TEST_F(TXTPaging, APageBreakListPagesByItsEntries) {
  auto e = txt_test::Open(Book("novel-gb18030.txt"));
  ASSERT_NE(nullptr, e);
  // Taken before the list is set, so that this page starts at 950, between two entries of the list
  // that follows.
  auto at950 = Goto(e.get(), {{"startOffset", 950}});
  ASSERT_EQ(950, at950->startOffset);

  SetBreaks({0, 900, 1800}, false);
  struct Case {
    const char* name;
    int action;
    int start;
  };
  // Offset 950 lies in the page from 900 to 1800. Next goes to 1800, back goes to 900 and not to 0
  // because 900 is the nearest entry before 950, and same moves to the entry that holds the
  // offset.
  const Case kCases[] = {{"next", QXKTXTPageNext, 1800},
                         {"back", QXKTXTPagePrevious, 900},
                         {"same", QXKTXTPageSame, 900},
                         {"same without the list", QXKTXTPageSameWithoutBreaks, 950}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto page = Turn(e.get(), *at950, c.action);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(c.start, page->startOffset);
  }
  QXKDictionary pos;
  ASSERT_TRUE(e->getPositionfromData(at950.get(), &pos));
  EXPECT_EQ(2, pos["currentPageNumber"].integer()) << "page numbers count from 1";
  EXPECT_EQ(3, pos["totalNumber"].integer());
  // The percent is the zero-based index over the count: index 1 of 3 entries.
  EXPECT_NEAR(1.0 / 3, pos["percent"].number(), 1e-6);

  struct Number {
    long long k, page, current;
    double percent;
  };
  // "page" goes in as a page number and comes out as an offset. The first entry, 0, comes out as
  // 1, and the last page is given 1.0 rather than the 2/3 its index would make.
  const Number kNumbers[] = {{1, 1, 1, 0.0}, {2, 900, 2, 1.0 / 3}, {3, 1800, 3, 1.0}};
  for (const Number& n : kNumbers) {
    SCOPED_TRACE(n.k);
    QXKDictionary r{{"page", n.k}};
    e->getPosfromPagesInfo({0, 900, 1800}, &r);
    EXPECT_EQ(n.page, r["page"].integer());
    EXPECT_EQ(n.current, r["currentPageNumber"].integer());
    EXPECT_NEAR(n.percent, r["percent"].number(), 1e-6);
    EXPECT_EQ(3, r["totalNumber"].integer());
  }

  // Reports and [-1] are no list: pages are laid out from the blocks.
  for (long long report : {-1002LL, -1LL}) {
    SCOPED_TRACE(report);
    SetBreaks({report}, false);
    auto next = Turn(e.get(), *at950, QXKTXTPageNext);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(at950->currentOffset, next->startOffset);
    auto same = Turn(e.get(), *at950, QXKTXTPageSame);
    ASSERT_NE(nullptr, same);
    EXPECT_EQ(950, same->startOffset);
    // Without a real list the page number 2 cannot be looked up, so the offset is worked out from
    // the percent and replaces it.
    QXKDictionary r{{"page", 2LL}, {"percent", 0.5}};
    e->getPosfromPagesInfo({report}, &r);
    EXPECT_EQ(static_cast<long long>(0.5f * e->totalFileLength()), r["page"].integer());
  }

  struct Query {
    std::vector<long long> list;
    long long value;
    int expect;
  };
  // The result is the index of the last entry not above the value: 950 and 900 both give 1, 5000
  // is past the end and gives 2. A value before the first entry, or an empty list, gives -1.
  const Query kQueries[] = {{{0, 900, 1800}, 950, 1}, {{0, 900, 1800}, 900, 1},
                            {{0, 900, 1800}, 5000, 2}, {{10, 20}, 5, -1}, {{}, 5, -1}};
  for (const Query& q : kQueries) EXPECT_EQ(q.expect, QXKTXTEngine::queryIndex(q.list, q.value));
}

TEST_F(TXTPaging, BookmarkTitleIsTheFirstLineOfThePage) {
  struct Case {
    const char* name;
    const char* text;
    const char* title;
  };
  // Leading blanks, U+3000 included, are dropped and the title ends at the first line break, so
  // the CR stays out of it. The limit is 20 characters, not bytes: the long title below is 60
  // bytes of UTF-8.
  const Case kCases[] = {
      {"ideographic spaces, heading, CRLF",
       "\u3000\u3000第一章\r\n正文从这里开始，一直写下去。\r\n", "第一章"},
      {"whitespace only", " \t\u3000\r\n\r\n", ""},
      {"a long first line",
       "这是一个很长很长的第一行文字，超过二十个字符还在继续写呢。\n",
       "这是一个很长很长的第一行文字，超过二十个"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto e = txt_test::Open(Write("title.txt", c.text));
    ASSERT_NE(nullptr, e);
    auto page = Goto(e.get(), {{"page", 1}});
    EXPECT_EQ(c.title, e->getBookMarkContentfromPage(*page));
  }
}

TEST_F(TXTPaging, ThePassListsThePagesReadingFindsAndReportsWhyItMadeNone) {
  auto e = txt_test::Open(Book("novel-gb18030.txt"));
  ASSERT_NE(nullptr, e);
  // Found by turning pages while no list is set, which makes it an independent measure for the
  // list the pass saves.
  std::vector<long long> reading;
  for (auto page = Goto(e.get(), {{"page", 0}}); page;
       page = Turn(e.get(), *page, QXKTXTPageNext))
    reading.push_back(page->startOffset);

  PassDelegate d;
  e->setDelegate(&d);
  SetBreaks({}, true);
  auto first = Request();
  // The pass runs off the test's thread, and the join makes it sound to read the delegate's
  // vectors below without the lock.
  std::thread([&] { e->getPagesBreak(first.get()); }).join();
  EXPECT_EQ(1, d.starts.load());
  ASSERT_EQ(1u, d.saved.size());
  EXPECT_EQ(reading, d.saved[0]);
  // One report for each page listed, beginning at 0 and staying below 1 even for the last page.
  ASSERT_EQ(reading.size(), d.progress.size());
  EXPECT_EQ(0.0f, d.progress.front());
  EXPECT_LT(d.progress.back(), 1.0f);
  EXPECT_EQ(2, e->eGeneratePageBreak.load());

  // Switched off before it starts, or a list already kept for this scale.
  SetBreaks({}, false);
  first = Request();
  e->getPagesBreak(first.get());
  d.exists = true;
  // Switched on again, so that the list said to exist is the only reason left for making none.
  SetBreaks({}, true);
  first = Request();
  e->getPagesBreak(first.get());
  // Each call saves exactly once, either a list or a single negative code saying why there is
  // none.
  ASSERT_EQ(3u, d.saved.size());
  EXPECT_EQ(std::vector<long long>{QXKTXTBreakSwitchedOff}, d.saved[1]);
  EXPECT_EQ(std::vector<long long>{QXKTXTBreakExists}, d.saved[2]);
  EXPECT_EQ(2, d.starts.load()) << "a pass switched off had started";
  // The engine holds a plain pointer, and `d`, declared later, is destroyed before the engine.
  e->setDelegate(nullptr);
}

TEST_F(TXTPaging, UndecodableTextIsSteppedOverToTheEndOfTheBook) {
  // Blocks made only of undecodable lines once decoded to nothing, so the page ending there
  // ended where it began: the pass stopped after a hundred repeats with -1001, and page turns
  // never got past it.
  struct Case {
    const char* name;
    // A count of -1 writes 400 such lines and no closing text line, so the book itself ends in
    // them.
    int badLines;
    QXKTXTCoding coding;  // a bad line among the first bytes makes the book GB 18030
  };
  // A run of them longer than a block once made a page of nothing for every block it
  // filled, turning forward and backward alike.
  const Case kCases[] = {{"fifty lines, UTF-8", 50, QXKTXTCodingUTF8},
                         {"fifty lines, GB 18030", 50, QXKTXTCodingGB18030},
                         {"six hundred lines", 600, QXKTXTCodingGB18030},
                         {"blocks of them, UTF-8", 5000, QXKTXTCodingUTF8},
                         {"to the end", -1, QXKTXTCodingUTF8}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const bool gb = c.coding == QXKTXTCodingGB18030;
    const std::string line = gb ? Gb18030("第一行文字在这里。\n") : "第一行文字在这里。\n";
    // The bad line near the beginning is what makes the book GB 18030; the UTF-8 books begin with
    // some 34000 clean bytes instead. The assertion on textCoding below confirms that each case
    // tests the encoding it names.
    std::string bytes = gb ? line + "\xff\xfe\xff bad \x80\xff\n" : "";
    while (bytes.size() < 34000) bytes += line;
    // Each bad line is 11 bytes, so 600 of them make 6600 bytes in a row and 5000 make 55000.
    for (int i = 0; i < (c.badLines < 0 ? 400 : c.badLines); ++i)
      bytes += "\xff\xfe\xff bad \x80\xff\n";
    if (c.badLines >= 0) bytes += gb ? Gb18030("最后一行。\n") : "最后一行。\n";
    auto e = txt_test::Open(Write("undecodable.txt", bytes));
    ASSERT_NE(nullptr, e);
    ASSERT_EQ(c.coding, e->textCoding());
    PassDelegate d;
    e->setDelegate(&d);
    SetBreaks({}, true);
    auto first = Request();
    e->getPagesBreak(first.get());
    e->setDelegate(nullptr);
    ASSERT_EQ(1u, d.saved.size());
    ASSERT_FALSE(d.saved[0].empty());
    // Entries are offsets and so not negative, while the codes are below zero; the first element
    // tells them apart.
    EXPECT_GE(d.saved[0][0], 0) << "a list, not a code";
    std::vector<long long> reading;
    std::wstring last;
    int blank = 0;
    for (auto page = Goto(e.get(), {{"page", 0}}); page;
         page = Turn(e.get(), *page, QXKTXTPageNext)) {
      ASSERT_LT(reading.size(), 1000u) << "pages turn on";
      reading.push_back(page->startOffset);
      ASSERT_GT(page->currentOffset, page->startOffset);
      // A page without text data counts as blank just like one with empty content.
      const bool empty = !page->pageTextData || page->pageTextData->pageContent.empty();
      if (page->currentOffset >= e->totalFileLength() && page->pageTextData)
        last = page->pageTextData->pageContent;
      // Only a book that ends in them may end with a page of nothing.
      else if (empty) ++blank;
    }
    EXPECT_EQ(0, blank) << "pages that show nothing";
    EXPECT_EQ(reading, d.saved[0]) << "the pass and the page turns agree";
    // Back from the last page to the first, past the run, with text on every page.
    int backBlank = 0, back = 0;
    auto page = Goto(e.get(), {{"page", static_cast<long long>(e->totalFileLength())}});
    for (; page && back < 1000; ++back) {
      if (page->currentOffset < e->totalFileLength() &&
          (!page->pageTextData || page->pageTextData->pageContent.empty()))
        ++backBlank;
      auto before = Turn(e.get(), *page, QXKTXTPagePrevious);
      // Leaves `page` on the earliest page reached, which the checks after the loop still need.
      if (!before) break;
      ASSERT_LT(before->startOffset, page->startOffset) << "paging back moves back";
      page = std::move(before);
    }
    ASSERT_TRUE(page);
    EXPECT_EQ(e->fileStartPos(), page->startOffset) << "paging back reaches the start";
    EXPECT_EQ(0, backBlank) << "pages back that show nothing";
    // Pages back may fall differently from those forward, so two extra steps are allowed. Many
    // more would mean that paging back creeps through the run.
    EXPECT_LE(back, static_cast<int>(reading.size()) + 2);
    // The last line as the book's encoding reads its bytes.
    if (c.badLines >= 0) {
      EXPECT_NE(std::wstring::npos, last.find(L"最后一行")) << "the end is read";
    }
    EXPECT_EQ(std::wstring::npos, last.find(L"bad"));
  }
}

TEST_F(TXTPaging, ClosingWaitsForARunningPass) {
  auto e = txt_test::Open(Book("novel-gb18030.txt"));
  ASSERT_NE(nullptr, e);
  PassDelegate d;
  e->setDelegate(&d);
  SetBreaks({}, true);
  auto first = Request();
  // The thread uses `first`, `d` and the engine by reference. The wait for `starts` below makes
  // sure the close meets a pass that has really begun.
  std::thread pass([&] { e->getPagesBreak(first.get()); });
  while (d.starts.load() == 0) std::this_thread::yield();
  e->closeBook();
  // The pass let go of the engine before the close returned, and reported nothing after it.
  EXPECT_NE(1, e->eGeneratePageBreak.load());
  EXPECT_TRUE(d.saved.empty());
  // Closing stops the pass by turning off the shared setting, which is why it has to be switched
  // on again before the second engine is tried.
  EXPECT_FALSE(QXKSettingData::sharedSetting()->bEnablePagesBreak);
  // The engine is destroyed before the thread is joined, which works only if the pass no longer
  // touches it once closeBook has returned. Joining first would hide a late access.
  e.reset();
  pass.join();
  // A pass asked for after the close starts nothing.
  auto closed = txt_test::Open(Book("novel-gb18030.txt"));
  closed->closeBook();
  SetBreaks({}, true);
  closed->getPagesBreak(first.get());
  EXPECT_EQ(0, closed->eGeneratePageBreak.load());
}

TEST_F(TXTPaging, TheCatalogueIsBuiltListedNamedAndCleared) {
  const std::string folder = dir_.path() + "/outlines";
  ::mkdir(folder.c_str(), 0700);
  // This setting is shared too, and TearDown resets only the page breaks, so the test clears the
  // folder itself at its end.
  QXKSettingData::change([&](QXKSettingValues& v) { v.directoryOfCatalog = folder; });
  const std::string book = Write("chapters.txt", qx::test::ReadFile(Book("novel-gb18030.txt")));
  auto e = txt_test::Open(book);
  ASSERT_NE(nullptr, e);
  ASSERT_NE(nullptr, e->getOutline());
  EXPECT_TRUE(e->getOutline()->empty()) << "nothing is built at open";
  EXPECT_EQ("", e->getCatalogTextByPageIndex(5000));

  PassDelegate d;
  e->setDelegate(&d);
  e->performOutlineInBackground();
  // The build runs in the background; the delegate's count and the outline are read only after
  // this wait.
  e->waitForOutline();
  EXPECT_EQ(1, d.builds.load());
  EXPECT_EQ(QXKOutlineBuilt, e->eGenerateOutLine());
  const QXKArray* outline = e->getOutline();
  ASSERT_NE(nullptr, outline);
  ASSERT_GE(outline->size(), 2u);
  const std::string title = (*outline)[1].at("title").string();
  EXPECT_EQ(0u, title.find("第")) << title;
  const long long headingAt = (*outline)[1].at("page").integer();
  // An offset ten bytes past the heading still belongs to its chapter, so it gives the same title.
  EXPECT_EQ(title, e->getCatalogTextByPageIndex(headingAt + 10));
  // Entries keep their offset to move to; the page one falls on comes only with counted pages.
  for (const QXKDictionary& entry : *outline) EXPECT_EQ(0u, entry.count("currentPageNumber"));
  // The heading is the third entry, index 2, so its page number is 3. The last heading lies beyond
  // every entry and falls on the last page, 4. "page" stays the byte offset throughout.
  SetBreaks({0, headingAt - 1, headingAt, headingAt + 1}, false);
  outline = e->getOutline();
  ASSERT_NE(nullptr, outline);
  EXPECT_EQ(headingAt, (*outline)[1].at("page").integer());
  EXPECT_EQ(3, (*outline)[1].at("currentPageNumber").integer());
  EXPECT_EQ(4, outline->back().at("currentPageNumber").integer());
  // A report code is not a list, so the page numbers must disappear from the entries again.
  SetBreaks({-1002}, false);
  outline = e->getOutline();
  for (const QXKDictionary& entry : *outline) EXPECT_EQ(0u, entry.count("currentPageNumber"));
  SetBreaks({}, false);

  auto page = Goto(e.get(), {{"startOffset", static_cast<int>(headingAt) + 10}});
  QXKDictionary pos;
  ASSERT_TRUE(e->getPositionfromData(page.get(), &pos));
  EXPECT_EQ(title, pos["catalogInfo"].string());
  QXKDictionary at;
  e->getPosfromPercent(1.0f, &at);
  EXPECT_EQ(outline->back().at("title").string(), at["catalogInfo"].string());
  // Copied now, as `outline` is a plain pointer obtained from an engine that is closed and
  // destroyed below; `cache` is likewise kept as a string of its own.
  const size_t entries = outline->size();

  auto* catalog = dynamic_cast<QXKTXTCatalog*>(e->getDocCatalog());
  ASSERT_NE(nullptr, catalog);
  const std::string cache = catalog->cachePath(book);
  struct stat st;
  ASSERT_EQ(0, ::stat(cache.c_str(), &st));
  e->closeBook();
  e.reset();

  // A reopen lists the kept catalogue; clearing it removes the file.
  auto again = txt_test::Open(book);
  ASSERT_NE(nullptr, again);
  // No build was asked for on this engine, so the entries can only come from the file the first
  // one left.
  EXPECT_EQ(entries, again->getOutline()->size());
  again->deleteCatalog();
  EXPECT_NE(0, ::stat(cache.c_str(), &st));
  EXPECT_TRUE(again->getOutline()->empty());
  EXPECT_EQ("", again->getCatalogTextByPageIndex(headingAt + 10));

  // Closing while a build runs waits for it.
  again->performOutlineInBackground();
  again->closeBook();
  again.reset();
  QXKSettingData::change([](QXKSettingValues& v) { v.directoryOfCatalog.clear(); });
}

}  // namespace
