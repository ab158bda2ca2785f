// The EPUB chapter pages over the generated four-chapter book: turning across chapters, the
// three-chapter cache, rendering, the search step, turning back while other threads render
// neighbours, and the background pagination with its signals and its stop at close.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "tests/NuvraKit/Source/Scene/DocEngine/EPUB/epubtest.h"

namespace {

using Place = std::pair<int, int>;

class EPubPages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(epub_test::StartKit());
    epub_test::ResetSettings();
    engine_ = epub_test::Open(epub_test::Book("four_chapters.epub"));
    ASSERT_NE(nullptr, engine_);
  }
  void TearDown() override {
    if (engine_) engine_->closeBook();
    epub_test::ResetSettings();
  }
  QXKEPubPage* pages() const { return engine_->pages(); }
  CEPKChapter* chapter(int c) const { return engine_->book()->GetChapter(c); }

  std::unique_ptr<QXKEPubEngine> engine_;
};

TEST_F(EPubPages, PagingForwardToTheEndAndBackVisitsTheSamePages) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  std::vector<Place> expected;
  for (int c = 1; c <= 4; ++c)
    for (int p = 1; p <= counts[static_cast<size_t>(c - 1)]; ++p) expected.emplace_back(c, p);
  ASSERT_GT(counts[0], 1);

  std::vector<Place> forward;
  auto page = epub_test::PageData(1, 1);
  forward.push_back(epub_test::Place(*page));
  while (engine_->canPageNext(*page)) {
    auto next = epub_test::Turn(engine_.get(), *page, QXKEPubPageNext);
    ASSERT_NE(nullptr, next);
    if (next->nPageNumber != page->nPageNumber) {
      // A chapter's first page starts at its flow's start.
      EXPECT_EQ(1, next->nPageNumberOfChapter);
      EXPECT_EQ(0, next->flowPos.lMainIndex);
      EXPECT_EQ(0, next->flowPos.lSubIndex);
    }
    page = std::move(next);
    forward.push_back(epub_test::Place(*page));
    ASSERT_LE(forward.size(), expected.size());
    EXPECT_LE(pages()->chapterParsed().size(), QXKEPubPage::kMaxParsedChapters);
  }
  EXPECT_EQ(nullptr, epub_test::Turn(engine_.get(), *page, QXKEPubPageNext));
  EXPECT_EQ(expected, forward);

  std::vector<Place> backward{epub_test::Place(*page)};
  while (engine_->canPagePrevious(*page)) {
    auto previous = epub_test::Turn(engine_.get(), *page, QXKEPubPagePrevious);
    ASSERT_NE(nullptr, previous);
    page = std::move(previous);
    backward.push_back(epub_test::Place(*page));
    ASSERT_LE(backward.size(), expected.size());
  }
  EXPECT_EQ(nullptr, epub_test::Turn(engine_.get(), *page, QXKEPubPagePrevious));
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(expected, backward);
}

TEST_F(EPubPages, TurnsAcrossChapterEdges) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  const int last2 = static_cast<int>(counts[1]);
  struct Case {
    const char* name;
    Place from;
    int action;
    Place to;  // (0, 0): none
  };
  const Case kCases[] = {
      {"forward from chapter 2's last page", {2, last2}, QXKEPubPageNext, {3, 1}},
      {"back from chapter 3 page 1", {3, 1}, QXKEPubPagePrevious, {2, last2}},
      {"back from chapter 1 page 1", {1, 1}, QXKEPubPagePrevious, {0, 0}},
      {"back inside a chapter", {2, 2}, QXKEPubPagePrevious, {2, 1}},
      {"forward from the book's last page", {4, static_cast<int>(counts[3])}, QXKEPubPageNext,
       {0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pages()->releaseParsedChapter();  // every case starts with nothing laid out
    auto from = epub_test::PageData(c.from.first, c.from.second);
    auto to = epub_test::Turn(engine_.get(), *from, c.action);
    if (c.to.first == 0) {
      EXPECT_EQ(nullptr, to);
      continue;
    }
    ASSERT_NE(nullptr, to);
    EXPECT_EQ(c.to, epub_test::Place(*to));
    // The turn went through the cache: the chapter it landed in is the most recent.
    EXPECT_EQ(c.to.first, pages()->chapterParsed().front());
  }
  auto first = epub_test::PageData(1, 1);
  EXPECT_FALSE(engine_->canPagePrevious(*first));
  EXPECT_TRUE(engine_->canPageNext(*first));
}

TEST_F(EPubPages, AFourthChapterClearsTheLeastRecentlyUsed) {
  const qx::ui::Size size = QXKSettingData::sharedSetting()->pageSize;
  struct Case {
    const char* name;
    std::vector<int> opened;
    std::vector<int> parsed;  // most recent first
    int cleared;
  };
  const Case kCases[] = {
      {"in order", {1, 2, 3, 4}, {4, 3, 2}, 1},
      {"the first used again", {1, 2, 3, 1, 4}, {4, 1, 3}, 2},
      {"one chapter twice", {2, 2, 2}, {2}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    pages()->releaseParsedChapter();
    for (int n : c.opened) ASSERT_TRUE(pages()->setParsedChapter(n, size));
    EXPECT_EQ(c.parsed, pages()->chapterParsed());
    for (int n = 1; n <= 4; ++n) {
      const bool laid = std::find(c.parsed.begin(), c.parsed.end(), n) != c.parsed.end();
      if (laid) EXPECT_NE(EK_CHAPTER_NOTLAID, chapter(n)->GetState()) << n;
      else EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter(n)->GetState()) << n;
    }
    if (c.cleared) { EXPECT_FALSE(pages()->isChapterParsed(c.cleared)); }
  }
  EXPECT_FALSE(pages()->setParsedChapter(5, size));
  EXPECT_FALSE(pages()->setParsedChapter(0, size));
  pages()->releaseParsedChapter();
  EXPECT_TRUE(pages()->chapterParsed().empty());
  for (int n = 1; n <= 4; ++n) EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter(n)->GetState());
}

TEST_F(EPubPages, RendersAPageWithTextInkedOnTheBackground) {
  QXKSettingData::change(
      [](QXKSettingValues& v) { v.backgroundColor = qx::ui::Color::rgb255(250, 240, 200); });
  auto page = epub_test::PageData(2, 1);
  int w = 0, h = 0;
  std::unique_ptr<uint8_t[]> pixels = engine_->getPageImageBytes(*page, &w, &h);
  ASSERT_NE(nullptr, pixels);
  EXPECT_EQ(640, w);
  EXPECT_EQ(960, h);
  long background = 0, ink = 0;
  for (long i = 0; i < static_cast<long>(w) * h; ++i) {
    const uint8_t* px = pixels.get() + i * 4;  // blue, green, red
    if (px[2] == 250 && px[1] == 240 && px[0] == 200) ++background;
    else if (px[0] < 100 && px[1] < 100 && px[2] < 100) ++ink;
  }
  EXPECT_GT(background, static_cast<long>(w) * h / 2);
  EXPECT_GT(ink, 500);

  // A request for tiles writes them and answers no image.
  qx::test::TempDir tiles;
  page->nClipType = 1;
  page->pathOfImage = tiles.path();
  page->prefixOfImage = "p";
  EXPECT_EQ(nullptr, engine_->getPageImage(*page));
  EXPECT_TRUE(std::filesystem::exists(tiles.path() + "/p_0_0.png"));
  EXPECT_TRUE(std::filesystem::exists(tiles.path() + "/p_3_2.png"));

  auto missing = epub_test::PageData(2, 5000);
  EXPECT_EQ(nullptr, engine_->getPageImageBytes(*missing, &w, &h));
}

// ---- Search

std::vector<QXKDictionary> SearchAll(QXKEPubEngine* engine, const std::string& text,
                                     int* steps) {
  QXKDictionary request{{"title", text}};
  std::vector<QXKDictionary> hits;
  *steps = 0;
  while (!request["isEnd"].number()) {
    engine->searchingFor(&request);
    if (++*steps > 500) break;
    auto results = request.find("searchResultsArray");
    if (results == request.end()) continue;
    for (const QXKDictionary& r : std::get<QXKArray>(results->second.v)) hits.push_back(r);
  }
  return hits;
}

TEST_F(EPubPages, TheSearchRunsPageByPageToTheEndWithContext) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  long total = 0;
  for (long long n : counts) total += n;
  int steps = 0;
  std::vector<QXKDictionary> hits = SearchAll(engine_.get(), "needle", &steps);
  EXPECT_EQ(total, steps);  // one page a step
  ASSERT_EQ(1u, hits.size());
  QXKDictionary& hit = hits[0];
  const std::string text = hit["contentText"].string();
  EXPECT_EQ(0u, text.find("..."));
  EXPECT_EQ(text.size() - 3, text.rfind("..."));
  EXPECT_EQ(23, hit["matchbegin"].integer());
  EXPECT_EQ(6, hit["matchlength"].integer());
  EXPECT_EQ(3 + 20 + 6 + 20 + 3, static_cast<long>(text.size()));
  EXPECT_EQ("needle", text.substr(23, 6));
  // Places are numbers, as in a position.
  EXPECT_EQ(2, hit["chapter"].integer());
  EXPECT_GE(hit["page"].integer(), 1);
  const auto& rects = std::get<QXKArray>(hit["rects"].v);
  ASSERT_FALSE(rects.empty());
  for (const QXKDictionary& r : rects) {
    EXPECT_GE(r.at("x").number(), 0);
    EXPECT_LE(r.at("x").number() + r.at("width").number(), 320.5);
    EXPECT_GT(r.at("width").number(), 0);
  }
  double percent = hit["percent"].number();
  EXPECT_GT(percent, 0);
  EXPECT_LT(percent, 1);

  // A match near the start of a chapter's text: its context begins with the chapter's
  // heading, without dots.
  std::vector<QXKDictionary> say = SearchAll(engine_.get(), "say, hello", &steps);
  ASSERT_EQ(1u, say.size());
  const std::string content = say[0]["contentText"].string();
  const long long begin = say[0]["matchbegin"].integer();
  EXPECT_EQ(0u, content.find("Summer"));
  EXPECT_LT(begin, 20);
  EXPECT_EQ("say, hello", content.substr(static_cast<size_t>(begin), 10));
}

TEST_F(EPubPages, TheSearchStepMovesAndEnds) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  struct Case {
    const char* name;
    QXKDictionary request;
    bool end;
    long long chapter, page;
    bool results;
  };
  const Case kCases[] = {
      {"no page given: page 1, then 2", {{"title", "the"}, {"chapter", 2}}, false, 2, 2, true},
      {"the last page of a chapter moves on", {{"title", "the"}, {"chapter", 1},
       {"page", counts[0]}}, false, 2, 1, true},
      {"the book's last page ends", {{"title", "the"}, {"chapter", 4}, {"page", counts[3]}},
       true, 4, counts[3], true},
      {"past the last page ends without results", {{"title", "the"}, {"chapter", 4},
       {"page", counts[3] + 1}}, true, 4, counts[3] + 1, false},
      {"no text ends", {{"chapter", 1}}, true, 1, 0, false},
      {"chapter outside the book ends", {{"title", "the"}, {"chapter", 9}}, true, 9, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXKDictionary r = c.request;
    engine_->searchingFor(&r);
    EXPECT_EQ(c.end, r["isEnd"].number() != 0);
    EXPECT_EQ(c.chapter, r["chapter"].integer());
    if (c.page) { EXPECT_EQ(c.page, r["page"].integer()); }
    EXPECT_EQ(c.results, r.count("searchResultsArray") == 1);
  }
}

TEST_F(EPubPages, AChapterLaidOutOnlyForTheSearchIsReleased) {
  // The reader is in chapter 1; the search walks chapters 1 and 2.
  auto reading = epub_test::PageData(1, 1);
  int w = 0, h = 0;
  ASSERT_NE(nullptr, engine_->getPageImageBytes(*reading, &w, &h));
  ASSERT_EQ(std::vector<int>{1}, pages()->chapterParsed());
  QXKDictionary request{{"title", "hello"}, {"chapter", 1}};
  bool sawChapter2 = false;
  while (!request["isEnd"].number() && request["chapter"].integer() <= 2) {
    engine_->searchingFor(&request);
    if (request["chapter"].integer() == 2 && request["page"].integer() > 1) {
      sawChapter2 = true;
      EXPECT_NE(EK_CHAPTER_NOTLAID, chapter(2)->GetState());
    }
  }
  EXPECT_TRUE(sawChapter2);
  EXPECT_EQ(3, request["chapter"].integer());
  // Chapter 2 went when the search left it; the reader's chapter stayed.
  EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter(2)->GetState());
  EXPECT_NE(EK_CHAPTER_NOTLAID, chapter(1)->GetState());
  EXPECT_EQ(std::vector<int>{1}, pages()->chapterParsed());

  // A search given up inside a chapter lets it go when a search starts elsewhere.
  QXKDictionary abandoned{{"title", "hello"}, {"chapter", 3}};
  engine_->searchingFor(&abandoned);
  EXPECT_NE(EK_CHAPTER_NOTLAID, chapter(3)->GetState());
  QXKDictionary fresh{{"title", "hello"}, {"chapter", 1}};
  engine_->searchingFor(&fresh);
  EXPECT_EQ(EK_CHAPTER_NOTLAID, chapter(3)->GetState());
}

// ---- Threads

TEST_F(EPubPages, TurningBackAcrossChaptersWhileNeighboursRender) {
  std::atomic<bool> stop{false};
  std::mutex shownLock;
  Place shown{4, 1};
  auto renderNeighbours = [&](unsigned seed) {
    std::mt19937 rng(seed);
    while (!stop) {
      Place at;
      {
        std::lock_guard<std::mutex> hold(shownLock);
        at = shown;
      }
      // A neighbour of the page shown, or (every other time) a page of any chapter.
      const int c = rng() % 2 == 0 ? static_cast<int>(rng() % 4) + 1 : at.first;
      const int p = std::max(1, at.second + static_cast<int>(rng() % 3) - 1);
      auto page = epub_test::PageData(c, p);
      int w = 0, h = 0;
      engine_->getPageImageBytes(*page, &w, &h);
      for (unsigned spin = rng() % 64; spin > 0; --spin) std::this_thread::yield();
    }
  };
  std::thread a(renderNeighbours, 1), b(renderNeighbours, 2);
  std::mt19937 rng(3);
  int turns = 0;
  for (int i = 0; i < 200; ++i) {
    const int from = 2 + i % 3;  // chapters 2, 3 and 4 in turn: the cache keeps changing
    auto page = epub_test::PageData(from, 1);
    auto back = epub_test::Turn(engine_.get(), *page, QXKEPubPagePrevious);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(from - 1, back->nPageNumber);
    EXPECT_GE(back->nPageNumberOfChapter, 1);
    {
      std::lock_guard<std::mutex> hold(shownLock);
      shown = epub_test::Place(*back);
    }
    if (rng() % 4 == 0) {
      QXKDictionary position;
      engine_->getPositionfromData(back.get(), &position);
      QXKDictionary search{{"title", "light"}, {"chapter", back->nPageNumber},
                           {"page", back->nPageNumberOfChapter}};
      engine_->searchingFor(&search);
    }
    EXPECT_LE(pages()->chapterParsed().size(), QXKEPubPage::kMaxParsedChapters);
    ++turns;
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_EQ(200, turns);
  // The cache and the chapters agree: listed once each, and no chapter laid out beside it but
  // the one the last search step holds.
  std::vector<int> parsed = pages()->chapterParsed();
  std::vector<int> unique = parsed;
  std::sort(unique.begin(), unique.end());
  EXPECT_EQ(unique.end(), std::unique(unique.begin(), unique.end()));
  int beside = 0;
  for (int n = 1; n <= 4; ++n)
    if (std::find(parsed.begin(), parsed.end(), n) == parsed.end() &&
        chapter(n)->GetState() != EK_CHAPTER_NOTLAID)
      ++beside;
  EXPECT_LE(beside, 1);
}

class PassDelegate : public QXKDocEngineDelegate {
 public:
  void startingProcessPages() override {
    std::lock_guard<std::mutex> hold(lock);
    ++starts;
  }
  void processingPages(float progress) override {
    std::unique_lock<std::mutex> hold(lock);
    reported.push_back(progress);
    changed.notify_all();
    if (switchOff) {
      QXKSettingData::change([](QXKSettingValues& v) { v.bEnablePagesBreak = false; });
    }
    // Held after its first chapter, when asked to, until closing switches the pass off.
    while (holdPass && QXKSettingData::sharedSetting()->bEnablePagesBreak)
      changed.wait_for(hold, std::chrono::milliseconds(1));
  }
  void savePagesBreakInfo(const std::vector<long long>& info) override {
    std::lock_guard<std::mutex> hold(lock);
    saved.push_back(info);
  }
  bool isPageBreakExists(float) override { return exists; }
  void WaitForProgress() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return !reported.empty(); });
  }

  std::mutex lock;
  std::condition_variable changed;
  bool holdPass = false;
  bool switchOff = false;  // switches the pass off at its first report
  bool exists = false;
  int starts = 0;
  std::vector<float> reported;
  std::vector<std::vector<long long>> saved;
};

void SwitchPagesBreak(bool on) {
  QXKSettingData::change([on](QXKSettingValues& v) {
    v.bEnablePagesBreak = on;
    v.pagesBreakInfo.clear();
  });
}

TEST_F(EPubPages, ThePaginationRecordsCumulativePageCounts) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  PassDelegate delegate;
  engine_->setDelegate(&delegate);
  SwitchPagesBreak(true);
  engine_->getPagesBreak(nullptr);
  std::vector<long long> want;
  long long total = 0;
  for (long long n : counts) want.push_back(total += n);
  ASSERT_EQ(1u, delegate.saved.size());
  EXPECT_EQ(want, delegate.saved[0]);
  EXPECT_EQ(1, delegate.starts);
  EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}), delegate.reported);
  EXPECT_EQ(2, engine_->eGeneratePageBreak.load());
  // The reader's chapters were not touched by the pass.
  EXPECT_EQ(QXKEPubPage::kMaxParsedChapters, pages()->chapterParsed().size());

  // A second pass at the same zoom with a stored record: the signal, nothing laid out.
  PassDelegate again;
  again.exists = true;
  engine_->setDelegate(&again);
  engine_->getPagesBreak(nullptr);
  ASSERT_EQ(1u, again.saved.size());
  EXPECT_EQ(std::vector<long long>{QXKEPubBreakExists}, again.saved[0]);
  EXPECT_EQ(0, again.starts);
  EXPECT_TRUE(again.reported.empty());

  // Switched off before it starts: it stops before the first chapter.
  PassDelegate off;
  engine_->setDelegate(&off);
  SwitchPagesBreak(false);
  engine_->getPagesBreak(nullptr);
  ASSERT_EQ(1u, off.saved.size());
  EXPECT_EQ(std::vector<long long>{QXKEPubBreakSwitchedOff}, off.saved[0]);
  engine_->setDelegate(nullptr);
}

TEST_F(EPubPages, ClosingDuringThePaginationWaitsForItAndHearsNoSignal) {
  // The pass's last signal races the close once the switch goes off: a few rounds give a lost
  // race more chances to show.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) engine_ = epub_test::Open(epub_test::Book("four_chapters.epub"));
    ASSERT_NE(nullptr, engine_);
    PassDelegate delegate;
    delegate.holdPass = true;
    engine_->setDelegate(&delegate);
    SwitchPagesBreak(true);
    std::thread pass([this] { engine_->getPagesBreak(nullptr); });
    delegate.WaitForProgress();
    EXPECT_EQ(1, engine_->eGeneratePageBreak.load());
    engine_->closeBook();
    // The pass has ended by the time close returned: nothing of it comes after.
    EXPECT_EQ(2, engine_->eGeneratePageBreak.load());
    {
      std::lock_guard<std::mutex> hold(delegate.lock);
      EXPECT_TRUE(delegate.saved.empty());
      EXPECT_EQ(1u, delegate.reported.size());
    }
    EXPECT_FALSE(QXKSettingData::sharedSetting()->bEnablePagesBreak);
    pass.join();
    EXPECT_EQ(nullptr, engine_->book());
    // A pass started after the close does nothing.
    engine_->getPagesBreak(nullptr);
    EXPECT_TRUE(delegate.saved.empty());
  }
}

TEST_F(EPubPages, ThePassKeepsItsRecordWhileTheReaderDrawsPages) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  std::vector<long long> want;
  long long total = 0;
  for (long long n : counts) want.push_back(total += n);
  // The pass's chapters are laid out by two threads on books of their own while the reader's
  // book draws pages of every chapter: a few rounds, each split differently between them.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    PassDelegate delegate;
    engine_->setDelegate(&delegate);
    SwitchPagesBreak(true);
    std::atomic<bool> ended{false};
    std::thread pass([this, &ended] {
      engine_->getPagesBreak(nullptr);
      ended = true;
    });
    std::mt19937 rng(static_cast<unsigned>(round));
    int drawn = 0;
    while (!ended || drawn == 0) {
      const int c = static_cast<int>(rng() % 4) + 1;
      auto page = epub_test::PageData(c, 1 + static_cast<int>(rng() % 3));
      int w = 0, h = 0;
      if (engine_->getPageImageBytes(*page, &w, &h)) ++drawn;
      // Leaves the kit's lock free a while, as a reader between two pages does.
      for (unsigned spin = 64 + rng() % 64; spin > 0; --spin) std::this_thread::yield();
    }
    pass.join();
    ASSERT_EQ(1u, delegate.saved.size());
    EXPECT_EQ(want, delegate.saved[0]);
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}), delegate.reported);
    EXPECT_EQ(2, engine_->eGeneratePageBreak.load());
    engine_->setDelegate(nullptr);
  }
}

TEST_F(EPubPages, ThePassStoppedAtAnyPointWhileTheReaderDrawsSavesOnlyAWholeRecord) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  std::vector<long long> want;
  long long total = 0;
  for (long long n : counts) want.push_back(total += n);
  const std::vector<float> steps{0.25f, 0.5f, 0.75f, 1.0f};
  // Each round draws a random number of the reader's pages beside the pass, then switches the
  // pass off and at once on again, or closes the book, wherever the pass's two threads are.
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    if (!engine_) engine_ = epub_test::Open(epub_test::Book("four_chapters.epub"));
    ASSERT_NE(nullptr, engine_);
    const bool closing = round % 2 == 1;
    PassDelegate delegate;
    engine_->setDelegate(&delegate);
    SwitchPagesBreak(true);
    std::thread pass([this] { engine_->getPagesBreak(nullptr); });
    std::mt19937 rng(static_cast<unsigned>(round));
    for (int drawn = static_cast<int>(rng() % 12); drawn > 0; --drawn) {
      auto page = epub_test::PageData(static_cast<int>(rng() % 4) + 1,
                                      1 + static_cast<int>(rng() % 3));
      int w = 0, h = 0;
      engine_->getPageImageBytes(*page, &w, &h);
    }
    if (closing) {
      engine_->closeBook();
      // Nothing of the pass comes after the close.
      std::lock_guard<std::mutex> hold(delegate.lock);
      const size_t saved = delegate.saved.size(), reported = delegate.reported.size();
      pass.join();
      EXPECT_EQ(saved, delegate.saved.size());
      EXPECT_EQ(reported, delegate.reported.size());
    } else {
      SwitchPagesBreak(false);
      SwitchPagesBreak(true);
      pass.join();
      engine_->setDelegate(nullptr);
    }
    EXPECT_EQ(2, engine_->eGeneratePageBreak.load());
    std::lock_guard<std::mutex> hold(delegate.lock);
    // Reports come in chapter order, and a record is saved only whole.
    ASSERT_LE(delegate.reported.size(), steps.size());
    EXPECT_TRUE(std::equal(delegate.reported.begin(), delegate.reported.end(), steps.begin()));
    ASSERT_LE(delegate.saved.size(), 1u);
    if (!closing) {
      ASSERT_EQ(1u, delegate.saved.size());
    }
    const std::vector<long long> stopped{QXKEPubBreakSwitchedOff};
    if (!delegate.saved.empty() && delegate.saved[0] != stopped) {
      EXPECT_EQ(want, delegate.saved[0]);
      EXPECT_EQ(steps, delegate.reported);
    }
    if (closing) engine_.reset();
  }
}

TEST_F(EPubPages, TwoEnginesOnOneBookPaginateAtOnceToTheSameRecord) {
  const std::vector<long long> counts = epub_test::ChapterPageCounts(engine_.get());
  std::vector<long long> want;
  long long total = 0;
  for (long long n : counts) want.push_back(total += n);
  // Four books of one file at once, two to each pass, sharing the file's handles, the faces
  // and the kit's lock.
  std::unique_ptr<QXKEPubEngine> second = epub_test::Open(epub_test::Book("four_chapters.epub"));
  ASSERT_NE(nullptr, second);
  PassDelegate first, other;
  engine_->setDelegate(&first);
  second->setDelegate(&other);
  SwitchPagesBreak(true);
  std::thread pass([&second] { second->getPagesBreak(nullptr); });
  engine_->getPagesBreak(nullptr);
  pass.join();
  for (PassDelegate* d : {&first, &other}) {
    ASSERT_EQ(1u, d->saved.size());
    EXPECT_EQ(want, d->saved[0]);
  }
  engine_->setDelegate(nullptr);
  second->setDelegate(nullptr);
  second->closeBook();
}

TEST_F(EPubPages, SwitchedOffAfterAChapterThePassReportsNoMoreAndSavesNoRecord) {
  PassDelegate delegate;
  delegate.switchOff = true;
  engine_->setDelegate(&delegate);
  SwitchPagesBreak(true);
  engine_->getPagesBreak(nullptr);
  // Chapters the other thread counted meanwhile are not reported once the switch is off.
  EXPECT_EQ(std::vector<float>{0.25f}, delegate.reported);
  ASSERT_EQ(1u, delegate.saved.size());
  EXPECT_EQ(std::vector<long long>{QXKEPubBreakSwitchedOff}, delegate.saved[0]);
  EXPECT_EQ(2, engine_->eGeneratePageBreak.load());
  engine_->setDelegate(nullptr);
}

TEST_F(EPubPages, ABookThatCannotOpenAgainEndsThePassSilently) {
  PassDelegate delegate;
  QXKEPubEngine never;
  never.setDelegate(&delegate);
  SwitchPagesBreak(true);
  never.getPagesBreak(nullptr);
  EXPECT_EQ(2, never.eGeneratePageBreak.load());
  EXPECT_TRUE(delegate.saved.empty());
  EXPECT_EQ(0, delegate.starts);
  never.setDelegate(nullptr);
}

}  // namespace
