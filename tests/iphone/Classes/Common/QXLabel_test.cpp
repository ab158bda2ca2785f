// The rich label's key-word colouring: first occurrences with case, every occurrence without
// regard to case, single ranges, accumulation until the next text, the system-version rule
// for showing colour, and the truncated single line of older systems.
#include "iphone/Classes/Common/QXLabel.h"

#include <cmath>

#include "platform/ui/font.h"
#include "tests/iphone/Classes/highlightruns.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

class QXLabelTest : public qx::ui::test::UITest {};

const Color kHi = Color::rgb255(223, 46, 27);
const Font kHiFont = Font::boldSystemFont(15);

// The ranges whose characters carry the highlight colour, as maximal runs.
std::vector<QXTextRange> Highlighted(const QXLabel& l) { return ColourRuns(l.attriString(), kHi); }

TEST_F(QXLabelTest, KeyWordRanges) {
  using K = KeyWordCase;
  const KeyWordCase kCases[] = {
      {"all occurrences ignore case", "Abc abc ABC", K::kAll, {"abc"}, {}, {{0, 3}, {4, 3}, {8, 3}}},
      {"first occurrence of abc keeps case", "Abc abc ABC", K::kFirst, {"abc"}, {}, {{4, 3}}},
      {"first occurrence of ABC keeps case", "Abc abc ABC", K::kFirst, {"ABC"}, {}, {{8, 3}}},
      {"occurrences do not overlap", "aaaa", K::kAll, {"aa"}, {}, {{0, 4}}},
      {"contained key words both apply", "abc", K::kFirst, {"ab", "abc"}, {}, {{0, 3}}},
      {"missing and empty key words add nothing", "abc", K::kFirst, {"x", ""}, {}, {}},
      {"Chinese and full-width letters", "学习ＡＢ，学习ａｂ", K::kAll, {"学习ａｂ"}, {}, {{0, 4}, {5, 4}}},
      {"range past the end is ignored", "abcdefg", K::kRange, {}, {5, 3}, {}},
      {"range up to the end is coloured", "abcdefg", K::kRange, {}, {4, 3}, {{4, 3}}},
  };
  for (const KeyWordCase& c : kCases) {
    SCOPED_TRACE(c.name);
    QXLabel l(Rect(0, 0, 200, 20));
    CheckKeyWordCase(l, c, kHiFont, kHi);
  }
}

TEST_F(QXLabelTest, OccurrencesAreFoundOnePerWindow) {
  // "aaaa" with "aa": two searches, (0,2) and (2,2); checked on the search itself since the
  // colours of adjacent ranges merge.
  QXAttributedText t("aaaa");
  EXPECT_EQ((std::vector<QXTextRange>{{0, 2}, {2, 2}}), t.allOccurrences({"aa"}));
  QXAttributedText u("xAbCabc");
  EXPECT_EQ((std::vector<QXTextRange>{{1, 3}, {4, 3}, {0, 1}}), u.allOccurrences({"ABC", "X"}));
}

TEST_F(QXLabelTest, HighlightsAccumulateUntilTheNextText) {
  QXLabel l(Rect(0, 0, 200, 20));
  l.setKeyWordTextArray({"a"}, kHiFont, kHi);
  EXPECT_EQ(nullptr, l.attriString()) << "highlight before any text colours nothing";
  l.setText("x and y");
  l.setAllKeyWordTextArray({"x"}, kHiFont, kHi);
  l.setAllKeyWordTextArray({"y"}, kHiFont, kHi);
  EXPECT_EQ((std::vector<QXTextRange>{{0, 1}, {6, 1}}), Highlighted(l)) << "the label keeps both";
  l.setText("x and y", Font::systemFont(12), Color::blue());
  EXPECT_TRUE(Highlighted(l).empty());
  EXPECT_EQ(Color::blue(), *l.attriString()->colorAt(0));
  EXPECT_EQ(Font::systemFont(12), l.font());
}

TEST_F(QXLabelTest, ShowsColourExceptOnFiveSystems) {
  struct Case { const char* version; bool showColor; };
  const Case kCases[] = {{"4.3", true}, {"5.0", false}, {"5.1.1", false}, {"6.0", true}, {"7.0", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    Device::setSystemVersion(c.version);
    auto l = View::make<QXLabel>(Rect(0, 0, 120, 30));
    EXPECT_EQ(c.showColor, l->isShowColor());
    l->setBackgroundColor(Color::whiteColor());
    l->setText("ab");
    l->setAllKeyWordTextArray({"ab"}, Font::boldSystemFont(24), Color::rgb255(255, 0, 0));
    ImagePtr img = RenderView(*l, 1);
    bool red = false;
    for (int y = 0; y < 30 && !red; ++y)
      for (int x = 0; x < 120 && !red; ++x) {
        Color p = img->pixelAt(x, y);
        red = p.r() > 0.8 && p.g() < 0.3 && p.b() < 0.3;
      }
    EXPECT_EQ(c.showColor, red);
  }
}

// On current systems a one-line label whose text runs past it ends in "…", as the platform's
// label truncates its tail (a conversation's preview): drawn the same as the platform's cut.
TEST_F(QXLabelTest, ACutTextEndsInAnEllipsis) {
  for (const std::string kText : {"你好，欢迎加入学习群！本周的课程已经上线，记得在首页完成学习哦。",
                                  "The course is online now, remember to finish it this week"}) {
    SCOPED_TRACE(kText);
    const int lines = 1;
    auto draw = [&](const std::string& text) {
      auto l = View::make<QXLabel>(Rect(0, 0, 200, 20.0 * lines));
      l->setFont(Font::systemFont(13));
      l->setNumberOfLines(lines);
      l->setBackgroundColor(Color::whiteColor());
      l->setText(text);
      return RenderView(*l, 2);
    };
    // What the platform shows: its lines, the last one cut with the ellipsis.
    TextLayout cut = LayoutText(kText, Font::systemFont(13), 200, lines, LineBreakMode::TruncateTail);
    ASSERT_TRUE(cut.truncated);
    std::string shown;
    for (const TextLine& l : cut.lines) shown += (shown.empty() ? "" : "\n") + l.text;
    ImagePtr whole = draw(kText), expected = draw(shown);
    ASSERT_TRUE(whole && expected);
    int differing = 0;
    for (int y = 0; y < whole->pixelHeight(); ++y)
      for (int x = 0; x < whole->pixelWidth(); ++x)
        differing += std::abs(whole->pixelAt(x, y).r() - expected->pixelAt(x, y).r()) > 0.2;
    EXPECT_EQ(0, differing) << "shown: " << shown;
  }
}

// The characters of a UTF-8 text, one string each.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// Lines wrap between Chinese characters as the platform's text does: a closing mark stays on
// the line it closes and an opening one goes with what it opens.
TEST_F(QXLabelTest, WrappedLinesKeepTheChineseLineStartRules) {
  const Font f = Font::systemFont(15);
  struct Case {
    const char* name;
    std::string text;
    std::string fits;  // what one line is just wide enough for
    std::vector<std::string> lines;
  };
  const std::vector<Case> kCases = {
      {"question mark", "带什么材料？", "带什么材料", {"带什么材", "料？"}},
      {"comma", "您好，欢迎", "您好", {"您", "好，", "欢迎"}},
      {"opening bracket", "一（二", "一（", {"一", "（二"}},
      {"between ideographs", "一二三", "一二", {"一二", "三"}},
      {"words", "hello world", "hello w", {"hello ", "world"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    QXAttributedText t(c.text);
    QXAttributedText::DrawStyle style;
    style.font = f;
    const std::vector<std::string> chars = Characters(c.text);
    std::vector<std::string> got;
    for (const QXAttributedText::Line& l : t.layout(f.widthOf(c.fits) + 0.5, style)) {
      std::string line;
      for (size_t i = l.start; i < l.end; ++i) line += chars[i];
      got.push_back(line);
    }
    EXPECT_EQ(c.lines, got);
  }
}

TEST_F(QXLabelTest, OldSystemsTruncateOneLineWithAnEllipsis) {
  Device::setSystemVersion("4.3");
  auto lp = View::make<QXLabel>(Rect(0, 0, 120, 60));
  QXLabel& l = *lp;
  l.setText("a long line of text that will not fit in the label at all");
  l.setIsLineFeed(false);
  QXAttributedText::DrawStyle style;
  style.font = l.font();
  style.truncateWidth = 120 - QXLabel::kTruncateMargin;
  auto lines = l.attriString()->layout(-1, style);
  ASSERT_EQ(1u, lines.size());
  // Drawn: ink only in the first line's band and never past width - 25.
  l.setBackgroundColor(Color::whiteColor());
  ImagePtr img = RenderView(l, 1);
  int maxX = -1, maxY = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x)
      if (img->pixelAt(x, y).r() < 0.5) { maxX = std::max(maxX, x); maxY = std::max(maxY, y); }
  EXPECT_GT(maxX, 60);
  EXPECT_LE(maxX, 120 - 25);
  EXPECT_LT(maxY, l.font().lineHeight() + 2);
}

}  // namespace
