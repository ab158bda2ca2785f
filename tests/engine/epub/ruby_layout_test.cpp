// Ruby laid out through the chapter layout, the real HTML block processor and system fonts, over
// the Japanese reader book (make_reader_books.py): every base stays on its text line at the size
// of the text around it, and its reading stands above it, at half that size, centred over it.
#include "engine/epub/CEKBaseBook.h"
#include "engine/epub/CEKLayoutProcessor.h"
#include "tests/engine/epub/epub_fixtures.h"
#include "tests/support/testenv.h"
#include "tools/epub/CEKLayoutRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using epub_test::Widen;

constexpr unsigned kDpi = 96;
constexpr double kPxPerMm = kDpi / 25.4;

// A text node in pixels: its characters' pen positions and its font size.
struct TextRun {
  long page = 0;
  std::wstring text;
  std::vector<double> x, y;
  double size = 0;

  // The book's kanji and kana are full-width: each advances by the font size.
  double Left() const { return x.front(); }
  double Right() const { return x.back() + size; }
  double Centre() const { return (Left() + Right()) / 2; }
};

// The readings the book sets, by base.
const std::set<std::pair<std::wstring, std::wstring>> kGroups = {
    {L"春", L"はる"}, {L"海", L"うみ"}, {L"静", L"しず"}, {L"光", L"ひか"},
    {L"小", L"ちい"}, {L"舟", L"ふね"}, {L"遠", L"とお"}, {L"進", L"すす"},
};

class RubyLayout : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(CEKBaseBook::Init());
    dir_ = epub_test::FixtureDir("make_reader_books.py");
    work_ = std::make_unique<qx::test::TempDir>();
    book_ = std::make_unique<CEKBaseBook>(Widen(*dir_ / "japanese_ruby.epub").c_str(),
                                          Widen(work_->path()).c_str());
    ASSERT_EQ(0, book_->ParseBasicInfo());
  }
  static void TearDownTestSuite() {
    book_.reset();
    work_.reset();
    dir_.reset();
  }

  // The text runs of a chapter laid out on pages of w x h pixels.
  static std::vector<TextRun> LayOut(long chapter, double w, double h) {
    std::vector<TextRun> out;
    if (book_->ParseChapter(chapter) != 0) {
      ADD_FAILURE() << "chapter " << chapter << " does not parse";
      return out;
    }
    CEKLayoutRecorder recorder(book_.get(), kDpi);
    __EKLAYOUTPARAMFORBOOK params;
    params.baseBook = book_.get();
    params.callback = &recorder;
    params.param.portraitBox = __DK_BOX{0, 0, w / kPxPerMm, h / kPxPerMm};
    params.param.dpi = kDpi;
    params.param.hyphenation = 0;
    CEKLayoutProcessor layout(&params);
    EXPECT_TRUE(layout.InitBlockProcessor(book_->GetChapterCount()));
    EXPECT_GT(layout.CalcFixedLayoutData(
                  book_->chapters[static_cast<size_t>(chapter - 1)]->pageData.get(), chapter, 0,
                  0, -1),
              0);
    for (const CEKLayoutRecorder::Node& n : recorder.Nodes()) {
      if (n.node->kind != 0) continue;
      const auto* t = static_cast<const __EKTEXTNODEDATA*>(n.node->data);
      if (!t->text || t->count <= 0) continue;
      TextRun r;
      r.page = n.page;
      r.text.assign(t->text, static_cast<size_t>(t->count));
      for (int i = 0; i < t->count; ++i) {
        r.x.push_back(t->positions[i].x * kPxPerMm);
        r.y.push_back(t->positions[i].y * kPxPerMm);
      }
      r.size = t->fontSize * kDpi / 72.0;
      out.push_back(std::move(r));
    }
    return out;
  }

  static inline std::unique_ptr<qx::test::TempDir> dir_;
  static inline std::unique_ptr<qx::test::TempDir> work_;
  static inline std::unique_ptr<CEKBaseBook> book_;
};

// Every group of both chapters (heading and body text, narrow and wide pages, so groups also
// open and close lines): the base sits on the baseline of the text run after it when that run
// starts on the same line, and the reading stands above it.
TEST_F(RubyLayout, ReadingStandsAboveItsBaseAtHalfSize) {
  struct Case {
    long chapter;
    double width, height;
  };
  const Case kCases[] = {{1, 320, 480}, {1, 600, 800}, {2, 240, 400}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "chapter " << c.chapter << " " << c.width << "x"
                                    << c.height);
    const std::vector<TextRun> runs = LayOut(c.chapter, c.width, c.height);
    int groups = 0, onLine = 0;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
      // Delivered base first; the pair is judged by its place whichever comes first.
      const bool baseFirst = kGroups.count({runs[i].text, runs[i + 1].text}) > 0;
      if (!baseFirst && !kGroups.count({runs[i + 1].text, runs[i].text})) continue;
      EXPECT_TRUE(baseFirst);
      const TextRun& base = runs[baseFirst ? i : i + 1];
      const TextRun& reading = runs[baseFirst ? i + 1 : i];
      SCOPED_TRACE(testing::Message() << "group " << groups << " " << reading.text.size());
      ++groups;
      ASSERT_EQ(base.page, reading.page);
      EXPECT_NEAR(base.size / 2, reading.size, 0.01);
      // One baseline per line of text.
      EXPECT_NEAR(base.y.front(), base.y.back(), 0.01);
      EXPECT_NEAR(reading.y.front(), reading.y.back(), 0.01);
      // Above the base's glyphs, not in or below its line.
      EXPECT_GE(base.y.front() - reading.y.front(), 0.8 * base.size);
      EXPECT_LE(base.y.front() - reading.y.front(), 1.6 * base.size);
      EXPECT_NEAR(base.Centre(), reading.Centre(), 0.5);
      if (i + 2 < runs.size()) {
        const TextRun& next = runs[i + 2];
        if (next.page == base.page && next.Left() > base.Left() &&
            std::fabs(next.Left() - base.Right()) < 0.5) {
          ++onLine;
          EXPECT_NEAR(next.y.front(), base.y.front(), 0.01) << "next " << next.text.size();
          EXPECT_NEAR(next.size, base.size, 0.01);
        }
      }
    }
    EXPECT_GE(groups, 8);
    EXPECT_GE(onLine, groups / 2);
  }
}

}  // namespace
