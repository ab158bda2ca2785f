// The rich text view: key-word ranges (first occurrences with case, every occurrence without),
// the text view's own rule that all-occurrence colouring leaves only the newest matches
// coloured, copies made stale by typing, and the highlight colour drawn where the words are.
#include "iphone/Classes/Common/QXTextView.h"

#include "platform/ui/renderer.h"
#include "tests/iphone/Classes/highlightruns.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;

class QXTextViewTest : public qx::ui::test::UITest {};

const Color kMark = Color::rgb255(223, 46, 27);
const Font kMarkFont = Font::boldSystemFont(17);

// Maximal runs of characters that carry the highlight colour.
std::vector<QXTextRange> Coloured(const QXTextView& tv) { return ColourRuns(tv.attriString(), kMark); }

// The two kinds cannot overlap, as one needs red above 0.7 and the other below 0.4. The mark
// colour, about 0.87, 0.18 and 0.11, is a highlight, as is pure red; white fails on green, black
// on red. Pale edge pixels of letters may be neither.
bool IsHighlight(const Color& p) { return p.r() > 0.7 && p.g() < 0.4 && p.b() < 0.3; }
bool IsInk(const Color& p) { return p.r() < 0.4 && p.g() < 0.4 && p.b() < 0.4; }

// Pixels of a kind inside the columns [x0, x1) and rows [y0, y1).
int Count(const Image& img, int x0, int x1, int y0, int y1, bool (*kind)(const Color&)) {
  // An empty span gives 0. The coordinates are pixels, which equal points here because the tests
  // that count render at scale 1.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += kind(img.pixelAt(x, y)) ? 1 : 0;
  return n;
}

TEST_F(QXTextViewTest, KeyWordRanges) {
  using K = KeyWordCase;
  // Ranges are a start and a length in characters, not bytes: the second "王老师" starts at 11.
  // Touching or overlapping ranges show up as one run, so "ab" and "abc" together give {0, 3}. In
  // the last row 2 + SIZE_MAX wraps round to 1, so a check that merely compared the sum with the
  // length of 7 would wrongly accept it.
  const KeyWordCase kCases[] = {
      {"every occurrence whatever its case", "Abc abc ABC", K::kAll, {"abc"}, {}, {{0, 3}, {4, 3}, {8, 3}}},
      {"upper-case key word finds the same", "Abc abc ABC", K::kAll, {"ABC"}, {}, {{0, 3}, {4, 3}, {8, 3}}},
      {"first occurrence of abc keeps case", "Abc abc ABC", K::kFirst, {"abc"}, {}, {{4, 3}}},
      {"first occurrence of ABC keeps case", "Abc abc ABC", K::kFirst, {"ABC"}, {}, {{8, 3}}},
      {"occurrences inside words and lines", "xABCy\nabc", K::kAll, {"aBc"}, {}, {{1, 3}, {6, 3}}},
      {"two key words", "Li Wang and WANG Li", K::kAll, {"wang", "li"}, {},
       {{0, 2}, {3, 4}, {12, 4}, {17, 2}}},
      {"contained key words both apply", "abc", K::kFirst, {"ab", "abc"}, {}, {{0, 3}}},
      {"missing and empty key words add nothing", "abc", K::kAll, {"x", ""}, {}, {}},
      {"Chinese names", "请王老师和李老师回答，王老师", K::kAll, {"王老师"}, {}, {{1, 3}, {11, 3}}},
      {"range past the end is ignored", "abcdefg", K::kRange, {}, {5, 3}, {}},
      {"range up to the end is coloured", "abcdefg", K::kRange, {}, {4, 3}, {{4, 3}}},
      {"range whose end overflows is ignored", "abcdefg", K::kRange, {}, {2, SIZE_MAX}, {}},
  };
  for (const KeyWordCase& c : kCases) {
    SCOPED_TRACE(c.name);
    QXTextView tv(Rect(0, 0, 200, 80));
    CheckKeyWordCase(tv, c, kMarkFont, kMark);
    EXPECT_EQ(std::string(c.text), tv.text()) << "the plain text is not changed";
  }
}

TEST_F(QXTextViewTest, AllOccurrencesLeaveOnlyTheNewestMatchesColouredFromSixOn) {
  struct Case { const char* version; bool xKeepsColour; };
  const Case kCases[] = {{"7.0", false}, {"6.0", false}, {"5.1", true}, {"4.3", true}};
  const Color kOther = Color::rgb255(0, 128, 0);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    Device::setSystemVersion(c.version);
    QXTextView tv(Rect(0, 0, 200, 80));
    // By position: "x" is character 0, "and" starts at 2 and "y" is character 6. The checks below
    // use these.
    tv.setText("x and y");
    tv.setAllKeyWordTextArray({"x"}, kMarkFont, kMark);
    tv.setAllKeyWordTextArray({"y"}, Font::systemFont(20), kOther);
    // The reference is read again after a further highlight, so it relies on that call changing
    // this same copy and not replacing it.
    const QXAttributedText& t = *tv.attriString();
    EXPECT_EQ(kOther, *t.colorAt(6));
    EXPECT_EQ(c.xKeepsColour, t.colorAt(0).has_value()) << "colour of the earlier match";
    EXPECT_EQ(kMarkFont, *t.fontAt(0)) << "the earlier match keeps its font";
    // Character 2 belongs to neither key word, so its colour can only come from setText. From 6.0
    // on the second call removes that as well.
    EXPECT_EQ(c.xKeepsColour, t.colorAt(2).has_value()) << "the setter's colour goes too";
    // First occurrences and ranges add colour without removing any.
    tv.setKeyWordTextArray({"and"}, kMarkFont, kMark);
    EXPECT_EQ(kOther, *t.colorAt(6));
    EXPECT_EQ(kMark, *t.colorAt(2));
  }
}

TEST_F(QXTextViewTest, HighlightsStartOverAtEachTextAndNeedOne) {
  QXTextView tv(Rect(0, 0, 200, 80));
  tv.setAllKeyWordTextArray({"a"}, kMarkFont, kMark);
  tv.setKeyWordRange({0, 0}, kMarkFont, kMark);
  EXPECT_EQ(nullptr, tv.attriString()) << "highlights before any text colour nothing";
  // Empty text differs from no text: a copy now exists, with length 0, where before there was
  // none.
  tv.setText("");
  tv.setAllKeyWordTextArray({"a"}, kMarkFont, kMark);
  ASSERT_NE(nullptr, tv.attriString());
  EXPECT_EQ(0u, tv.attriString()->length());
  tv.setText("abc abc");
  tv.setKeyWordTextArray({"abc"}, kMarkFont, kMark);
  // Only the first "abc" is coloured; the one at 4 stays as it was.
  EXPECT_EQ((std::vector<QXTextRange>{{0, 3}}), Coloured(tv));
  tv.setText("abc abc", Font::systemFont(12), Color::blue());
  EXPECT_TRUE(Coloured(tv).empty());
  EXPECT_EQ(Color::blue(), *tv.attriString()->colorAt(4));
  EXPECT_EQ(Font::systemFont(12), tv.font()) << "the font becomes the view's";
}

TEST_F(QXTextViewTest, TypedTextIsWhatTheNextHighlightSearches) {
  auto w = ShowWindow();
  auto tv = View::make<QXTextView>(Rect(0, 0, 300, 100));
  w->addSubview(tv);
  // Five characters with the blank. Typing adds "请问 " at 5 to 7, so the new key word starts at 8,
  // as expected below.
  tv->setText("@王老师 ");
  tv->setAllKeyWordTextArray({"@王老师"}, kMarkFont, kMark);
  ASSERT_TRUE(tv->becomeFirstResponder());
  ASSERT_TRUE(UITestDriver::type("请问 @李老师"));
  EXPECT_EQ("@王老师 请问 @李老师", tv->text());
  tv->setAllKeyWordTextArray({"@李老师"}, kMarkFont, kMark);
  EXPECT_EQ("@王老师 请问 @李老师", tv->attriString()->text());
  EXPECT_EQ((std::vector<QXTextRange>{{8, 4}}), Coloured(*tv))
      << "a stale copy is replaced by the current text, without the old highlights";
  // Drawing a stale copy would show text the view no longer has.
  ASSERT_TRUE(UITestDriver::backspace(4));
  tv->setBackgroundColor(Color::whiteColor());
  ImagePtr img = RenderView(*tv, 1);
  EXPECT_EQ(0, Count(*img, 0, 300, 0, 100, IsHighlight));
  // Read after drawing, with no highlight call in between: the copy has to have caught up with the
  // shorter text by then.
  EXPECT_EQ("@王老师 请问 ", tv->attriString()->text());
}

TEST_F(QXTextViewTest, DrawsTheHighlightColourWhereTheKeyWordsAre) {
  // 6.0 on: the coloured copy, inside the insets; 5.x: the plain text; older: its own drawing.
  struct Case { const char* version; bool coloured; };
  const Case kCases[] = {{"7.0", true}, {"6.1", true}, {"5.0", false}, {"4.3", true}};
  const Font kFont = Font::systemFont(17);
  const char* kText = "abc XYZ ABC";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.version);
    Device::setSystemVersion(c.version);
    auto tv = View::make<QXTextView>(Rect(0, 0, 240, 60));
    tv->setBackgroundColor(Color::whiteColor());
    tv->setText(kText);
    tv->setAllKeyWordTextArray({"abc"}, kFont, Color::rgb255(255, 0, 0));
    ImagePtr img = RenderView(*tv, 1);
    ASSERT_TRUE(img);
    // Below 5.0 the view draws the copy itself from its top-left corner, with no insets.
    bool own = Device::systemVersionNumber() < 5.0;
    double left = own ? 0 : tv->textContainerInset().left;
    int first0 = static_cast<int>(left), first1 = static_cast<int>(left + kFont.widthOf("abc"));
    // One pixel further right, so that a red edge of "abc" in the shared pixel column is not
    // counted as part of XYZ.
    int mid0 = static_cast<int>(left + kFont.widthOf("abc ")) + 1;
    int mid1 = static_cast<int>(left + kFont.widthOf("abc XYZ"));
    int last0 = static_cast<int>(left + kFont.widthOf("abc XYZ ")) + 1;
    int last1 = static_cast<int>(left + kFont.widthOf(kText)) + 1;
    // The height of the first line with 4 points to spare; highlight pixels below this would mean
    // that the text had wrapped or been drawn twice.
    int rows = static_cast<int>((own ? 0 : tv->textContainerInset().top) + kFont.lineHeight() + 4);
    // More than 5 pixels count as coloured, so the same check serves both ways: on 5.0 the
    // comparison must come out false.
    EXPECT_EQ(c.coloured, Count(*img, first0, first1, 0, rows, IsHighlight) > 5) << "first abc";
    EXPECT_EQ(c.coloured, Count(*img, last0, last1, 0, rows, IsHighlight) > 5) << "ABC";
    EXPECT_EQ(0, Count(*img, mid0, mid1, 0, 60, IsHighlight)) << "XYZ is not highlighted";
    EXPECT_GT(Count(*img, mid0, mid1, 0, rows, IsInk), 5) << "XYZ in the text colour";
    EXPECT_EQ(0, Count(*img, 0, 240, rows, 60, IsHighlight)) << "one line only";
  }
}

TEST_F(QXTextViewTest, DrawsEveryLineAndScrolls) {
  auto tv = View::make<QXTextView>(Rect(0, 0, 120, 60));
  tv->setBackgroundColor(Color::whiteColor());
  tv->setText("one\ntwo\nthree\nfour\nkey");
  tv->setAllKeyWordTextArray({"KEY"}, Font::systemFont(17), Color::rgb255(255, 0, 0));
  // Fatal, because the test means nothing unless the text is taller than the view.
  ASSERT_GT(tv->contentSize().height, 60);
  ImagePtr top = RenderView(*tv, 1);
  EXPECT_EQ(0, Count(*top, 0, 120, 0, 60, IsHighlight)) << "the fifth line is out of view";
  // The furthest offset: the view then shows the last 60 points of the content, where "key"
  // stands.
  tv->setContentOffset(Point(0, tv->contentSize().height - 60));
  ImagePtr bottom = RenderView(*tv, 1);
  EXPECT_GT(Count(*bottom, 0, 120, 0, 60, IsHighlight), 5) << "scrolled into view";
}

TEST_F(QXTextViewTest, OldSystemsTruncateOneLineWithAnEllipsis) {
  Device::setSystemVersion("4.3");
  auto tv = View::make<QXTextView>(Rect(0, 0, 120, 60));
  tv->setBackgroundColor(Color::whiteColor());
  tv->setText("a long line of text that will not fit in the view at all");
  tv->setIsLineFeed(false);
  ImagePtr img = RenderView(*tv, 1);
  // Starting at -1 makes a blank image fail: the check that ink goes beyond column 60 could not
  // hold.
  int maxX = -1, maxY = -1;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x)
      if (IsInk(img->pixelAt(x, y))) { maxX = std::max(maxX, x); maxY = std::max(maxY, y); }
  EXPECT_GT(maxX, 60);
  // The cut line must end at least 25 points before the right edge, so its last ink lies between
  // 61 and 95.
  EXPECT_LE(maxX, 120 - 25);
  EXPECT_LT(maxY, tv->font().lineHeight() + 2);
  tv->setIsLineFeed(true);
  ImagePtr all = RenderView(*tv, 1);
  // Counts ink from just below the first line, where the single cut line left none.
  EXPECT_GT(Count(*all, 0, 120, static_cast<int>(tv->font().lineHeight()) + 4, 60, IsInk), 5)
      << "with line feeds the text wraps";
}

}  // namespace
