// The emoji text view: runs, the code map's sources, measuring and drawing from one layout,
// composed sequences kept whole in every run.
#include "iphone/Classes/Common/FaceView/MessageView.h"

#include <cctype>

#include "platform/foundation/userdefaults.h"
#include "platform/ui/renderer.h"
#include "tests/platform/ui/uitest.h"

namespace {

using namespace qx::ui;
using Runs = std::vector<std::string>;

class MessageViewTest : public qx::ui::test::UITest {
 protected:
  void SetUp() override {
    UITest::SetUp();
    // A view built without a frame reads the stored map before the bundle's, so an entry left by
    // another test would change which codes it knows.
    qx::UserDefaults::Standard().Remove("FaceMap");
  }
  // Lines are as high as 22-point text although the characters' widths come from the 16-point
  // font, so the tests take heights from here and widths from the smaller font.
  static double LineHeight() { return Font::systemFont(22).sizeOf(":-D").height; }
  // A view over the two codes the tests use, with the bundle's pictures.
  static std::shared_ptr<MessageView> Make(const std::string& text) {
    auto v = View::make<MessageView>();
    v->setFaceMap({{"001", "[微笑]"}, {"002", "[撇嘴]"}});
    v->setText(text);
    return v;
  }
  static Size Measure(MessageView& v) {
    std::string t = v.text();
    return v.getContentSizeWithMessage(&t);
  }
};

TEST_F(MessageViewTest, TextSplitsIntoPlainRunsAndCodeCandidates) {
  struct Case { const char* name; const char* text; Runs runs; };
  // A code candidate runs from an opening bracket to the next closing one, whether or not a map
  // knows it. Whatever follows the last code becomes a run of its own, even when empty, so
  // "x[e001]" gives three runs; nothing empty is put before a leading code or between two codes.
  const Case kCases[] = {
      {"code inside", "ab[e001]c", {"ab", "[e001]", "c"}},
      {"stray closing bracket stays plain, the code after it is one", "]x[e001]", {"]x", "[e001]", ""}},
      {"stray closing bracket inside a plain run", "a]b[e001]c", {"a]b", "[e001]", "c"}},
      {"trailing code: empty last run", "x[e001]", {"x", "[e001]", ""}},
      {"second opening bracket belongs to the code", "x[[e001]", {"x", "[[e001]", ""}},
      {"leading code", "[a]b", {"[a]", "b"}},
      {"two codes", "[a][b]", {"[a]", "[b]", ""}},
      {"unclosed", "a[b", {"a[b"}},
      {"empty text", "", {""}},
      {"plain", "hello", {"hello"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Runs runs;
    MessageView::getMessageRange(c.text, &runs);
    EXPECT_EQ(c.runs, runs);
  }
}

TEST_F(MessageViewTest, ManyThousandCodesParseAndMeasureWithoutDeepCalls) {
  // The length is the point: a parser that called itself once per code would go 66666 levels deep
  // here.
  std::string text;
  while (text.size() + 3 <= 200000) text += "[x]";
  text.resize(200000, 'x');
  auto v = Make(text);
  EXPECT_EQ(66666u + 1u, v->messageRange().size());  // codes, then the "xx" tail
  Size s = Measure(*v);
  EXPECT_EQ(200, s.width);
  EXPECT_GT(s.height, 1000 * LineHeight());
}

TEST_F(MessageViewTest, CodeMapComesFromTheDefaultsThenTheBundle) {
  qx::chat::FaceMap bundle = qx::chat::LoadBundleFaceMap();
  ASSERT_EQ(86u, bundle.size()) << "faceMap_ch.plist is missing from the resources";
  for (const auto& [key, code] : bundle) {
    SCOPED_TRACE(key);
    EXPECT_EQ(3u, key.size());
    EXPECT_EQ('[', code.front());
    EXPECT_EQ(']', code.back());
    // The lookup returns the first key that has the code. If 003 and 010 shared one, looking up
    // 010's code would give 003 and fail here.
    EXPECT_EQ(key, qx::chat::FaceKeyForCode(bundle, code)) << "codes are unique";
  }
  EXPECT_EQ(bundle, MessageView().faceMap()) << "no default yet: the bundle's map";

  qx::UserDefaults::Standard().SetStringMap("FaceMap", {{"007", "[own]"}});
  EXPECT_EQ((qx::chat::FaceMap{{"007", "[own]"}}), MessageView().faceMap());
  EXPECT_TRUE(MessageView(Rect(0, 0, 10, 10)).faceMap().empty()) << "a framed view has none";

  EXPECT_EQ("002", qx::chat::FaceKeyForCode({{"003", "[a]"}, {"002", "[a]"}}, "[a]"))
      << "the first key in key order";
}

TEST_F(MessageViewTest, MeasuringFollowsTheLineRules) {
  const double lh = LineHeight();
  const Font font = Font::systemFont(16);
  ASSERT_EQ(16, font.widthOf("好")) << "CJK characters are one em wide";
  const double a = font.widthOf("a");
  const double ab = a + font.widthOf("b");
  std::string wide(static_cast<size_t>(200 / a) + 1, 'a');
  std::string sevenFaces, fourFaces;
  for (int i = 0; i < 7; ++i) sevenFaces += "[微笑]";
  for (int i = 0; i < 4; ++i) fourFaces += "[微笑]";

  struct Case { const char* name; std::string text; Size size; };
  // A picture takes 21 points and a line holds 200. Seven codes and two characters end at 147 + 32
  // = 179, so another code just fits at 200; four codes and six characters end at 84 + 96 = 180,
  // and the next would reach 201. Text that wraps measures 200 wide even though that first line
  // ends at 180.
  const Case kCases[] = {
      {"one code", "[微笑]", Size(21, lh)},
      {"short text: its width, one line", "ab", Size(ab, lh)},
      {"wider than 200: two lines", wide, Size(200, 2 * lh)},
      {"code after 179 points stays", sevenFaces + "好好[撇嘴]", Size(200, lh)},
      {"code after 180 points wraps", fourFaces + "好好好好好好[撇嘴]", Size(200, 2 * lh)},
      {"trailing code's empty run adds nothing", "ab[微笑]", Size(ab + 21, lh)},
      {"unknown code: its characters", "[未知]", Size(font.widthOf("[未知]"), lh)},
      {"code without a picture: characters", "[无图]", Size(font.widthOf("[无图]"), lh)},
      {"code after a stray closing bracket", "]好[微笑]", Size(font.widthOf("]") + 16 + 21, lh)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.text);
    // Set after the text, so the view has to lay it out again with the new map. Key 999 has a code
    // but no picture, and its code falls back to characters.
    v->setFaceMap({{"001", "[微笑]"}, {"002", "[撇嘴]"}, {"999", "[无图]"}});
    Size s = Measure(*v);
    EXPECT_NEAR(c.size.width, s.width, 1e-9);
    EXPECT_NEAR(c.size.height, s.height, 1e-9);
  }
  auto v = Make("ab");
  // The string passed in decides, not the view's own: the view holds "ab", yet null and empty both
  // measure as nothing.
  EXPECT_EQ(Size(0, 0), v->getContentSizeWithMessage(nullptr));
  std::string empty;
  EXPECT_EQ(Size(0, 0), v->getContentSizeWithMessage(&empty));
}

// A bubble breaks its lines by the rules of the application's other text: no line starts with
// closing punctuation (the character before it goes along), words stay whole; a run without
// any place to break still breaks where it must.
TEST_F(MessageViewTest, LinesBreakWhereTheApplicationsTextBreaks) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lineStarts;  // the first piece of each line; empty: not checked
    size_t lines = 0;                     // 0: not checked
    bool cutsWords = false;               // a word longer than a line is cut where it must
  };
  // Twelve characters take 192 points and a thirteenth would make 208. Where the thirteenth is a
  // comma or full stop it may not start a line, so 乙 moves down with it and the first line ends
  // after eleven, at 176.
  const Case kCases[] = {
      {"a comma after the twelfth character", "一二三四五六七八九十甲乙，丙丁", {"一", "乙"}},
      {"a full stop likewise", "一二三四五六七八九十甲乙。", {"一", "乙"}},
      {"the colleague's answer", "收到：「本周的课程已经上线，记得在首页完成学习哦。」，我看一下再回复你。", {}},
      {"words after a code", "[微笑]meetings tomorrow morning at nine thirty sharp", {}},
      {"no place to break", std::string(40, 'a'), {"a", "a"}, 0, true},
      {"after an explicit break", "好\n一二三四五六七八九十甲乙，丙丁", {"好", "一", "乙"}},
      {"no place to break after an explicit break", "好好\n" + std::string(40, 'a'), {"好", "a", "a"}, 0, true},
      // A word longer than a line moves to its own line once, then fills whole lines.
      {"a long word after a break place", "ab " + std::string(60, 'm'), {"a", "m", "m", "m", "m", "m"}, 6, true},
      {"a long address after words", "see https://example.com/a/very/long/path/that/goes/on/and/on/index.html?x=1", {}, 0, true},
      {"a moved word's last letter stays inside", "I mmmmmmmmmmmmm", {}, 0, true},
      {"after punctuation", "!MMMMMMMMMMMMMMM", {}, 0, true},
  };
  const std::string kNoStart[] = {"，", "。", "、", "：", "；", "！", "？", "」", "）", ",", "."};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.text);
    const std::vector<MessageView::Piece>& pieces = v->pieces();
    std::vector<std::string> starts;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const MessageView::Piece& p = pieces[k];
      EXPECT_LE(p.x + p.width, MessageView::kMaxWidth + 1e-9) << p.text;
      // Pieces come in reading order, so a y different from the piece before marks the first piece
      // of a new line.
      if (k > 0 && p.y == pieces[k - 1].y) continue;
      starts.push_back(p.text);
      if (k == 0) continue;
      EXPECT_NEAR(pieces[k - 1].y + LineHeight(), p.y, 1e-9) << "no line left empty before " << p.text;
      for (const std::string& no : kNoStart) EXPECT_NE(no, p.text) << "a line starts with it";
      // Letters on both sides of a line change mean a word was cut. The cast is needed because
      // isalpha is undefined for most negative values, which the bytes of Chinese text are where
      // char is signed.
      const bool letters = !p.text.empty() && std::isalpha(static_cast<unsigned char>(p.text[0])) &&
                           !pieces[k - 1].text.empty() && std::isalpha(static_cast<unsigned char>(pieces[k - 1].text[0]));
      if (!c.cutsWords) EXPECT_FALSE(letters) << "a word cut before " << p.text;
    }
    if (!c.lineStarts.empty()) EXPECT_EQ(c.lineStarts, starts);
    if (c.lines) EXPECT_EQ(c.lines, starts.size());
    EXPECT_GT(starts.size(), 1u) << "the case wraps";
    // A word cut where it must leaves no line of a letter or two behind it.
    if (c.cutsWords) {
      std::vector<double> ends;
      for (size_t k = 0; k < pieces.size(); ++k)
        if (k + 1 == pieces.size() || pieces[k + 1].y != pieces[k].y) ends.push_back(pieces[k].x + pieces[k].width);
      // The first line may be short, as "ab " is before a long word that moves down, and the last
      // holds the remainder, so only the lines between must be more than half full. With two lines
      // nothing is checked.
      for (size_t l = 1; l + 1 < ends.size(); ++l) EXPECT_GT(ends[l], MessageView::kMaxWidth / 2) << "line " << l;
    }
  }
}

// Text from other clients carries line breaks: each starts a line, the break itself drawn as
// nothing; the view is as wide as its widest line.
TEST_F(MessageViewTest, LineBreaksStartNewLines) {
  const double lh = LineHeight();
  struct Case { const char* name; const char* text; int lines; double width; };
  // Widths count 16 points a character and 21 a picture, so a line of three characters is 48 and a
  // code above one character gives 21. Unlike text that wraps, which measures 200, explicit breaks
  // leave the width at that of the widest line.
  const Case kCases[] = {
      {"line feed", "第一行\n第二行", 2, 48},
      {"carriage return and line feed: one break", "第一行\r\n第二", 2, 48},
      {"carriage return alone", "第一\r第二行", 2, 48},
      {"line separator", "第一\xE2\x80\xA8第二行", 2, 48},
      {"empty line between", "好\n\n好", 3, 16},
      {"break after a code", "[微笑]\n好", 2, 21},
      {"trailing break: an empty last line", "好好\n", 2, 32},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto v = Make(c.text);
    Size s = Measure(*v);
    EXPECT_NEAR(c.lines * lh, s.height, 1e-9);
    EXPECT_NEAR(c.width, s.width, 1e-9);
    double lastY = -1;
    for (const MessageView::Piece& p : v->pieces()) {
      EXPECT_EQ(std::string::npos, p.text.find_first_of("\r\n")) << "a break draws nothing";
      EXPECT_NE("\xE2\x80\xA8", p.text);
      if (p.y != lastY) EXPECT_EQ(0, p.x) << "each line starts at the left";
      lastY = p.y;
    }
    // After a trailing break the last line has no pieces, so the last piece sits one line higher
    // than the count suggests.
    if (std::string(c.text).back() != '\n')
      EXPECT_NEAR(MessageView::kTopInset + (c.lines - 1) * lh, v->pieces().back().y, 1e-9);
  }
  auto two = Make("第一行\n第二行");
  ASSERT_EQ(6u, two->pieces().size());
  EXPECT_EQ("第", two->pieces()[3].text);
  EXPECT_NEAR(MessageView::kTopInset + lh, two->pieces()[3].y, 1e-9);
}

TEST_F(MessageViewTest, ACodeDrawsItsPictureTwoPointsAboveTheLine) {
  auto v = Make("[微笑]");
  ASSERT_EQ(1u, v->pieces().size());
  const MessageView::Piece& p = v->pieces()[0];
  EXPECT_EQ("001", p.pictureKey);
  EXPECT_EQ(0, p.x);
  // The piece lies at y 4 and its picture is painted from 2, two points higher than the piece's
  // own y.
  EXPECT_EQ(2, p.y - 2);
  v->setFrame(Rect(0, 0, 30, 30));
  ImagePtr img = RenderView(*v, 2);
  ASSERT_TRUE(img);
  // At scale 2 this pixel is the point (10.5, 12.5), half of 21 across and half of 21 below y 2.
  // The next one is (25, 25), outside the picture on both axes.
  EXPECT_GT(img->pixelAt(21, 25).a(), 0.5) << "the picture's middle is painted";
  EXPECT_LT(img->pixelAt(50, 50).a(), 0.1) << "nothing past 21 points";
}

TEST_F(MessageViewTest, ComposedSequencesStayWholeInEveryRun) {
  const std::string grin = "\xF0\x9F\x98\x80";     // U+1F600
  const std::string ext = "\xF0\xA0\x80\x80";      // U+20000, not an emoji
  const std::string keycap = "1\xE2\x83\xA3";      // 1 + U+20E3
  auto v = Make(grin + "a[微笑]" + grin + ext + keycap);
  std::vector<std::string> chars;
  for (const MessageView::Piece& p : v->pieces()) {
    if (p.pictureKey.empty()) chars.push_back(p.text);
  }
  EXPECT_EQ((Runs{grin, "a", grin, ext, keycap}), chars);
  // The table keeps the sequences of every run, not only the last.
  EXPECT_EQ(1u, v->emojiRanges().count({0, 0}));
  // Keys are run and start, values start and length, counted in UTF-16 units. In run 2 the first
  // emoji takes units 0 and 1 and the U+20000 character 2 and 3, so the keycap begins at 4 with
  // two units, the digit and U+20E3.
  EXPECT_EQ((FaceRange{0, 2}), v->emojiRanges().at({2, 0}));
  EXPECT_EQ((FaceRange{4, 2}), v->emojiRanges().at({2, 4}));

  MessageView counter(Rect(0, 0, 1, 1));
  struct Case { const char* name; std::string run; int count; };
  const Case kCases[] = {
      {"plain", "abc", 0},
      {"supplementary emoji", grin + grin, 2},
      {"supplementary non-emoji", ext, 0},
      {"keycap", keycap, 1},
      {"BMP symbols", "\xC2\xA9\xE2\x98\x80\xE2\xAD\x90", 3},  // © ☀ ⭐
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.count, counter.getstringContainsEmojiCount(c.run, 5));
  }
}

// Controls, format characters and non-characters from other clients draw nothing and take no
// room: no boxes, no gaps; the text is kept as it came.
TEST_F(MessageViewTest, InvisibleCharactersDrawNothingAndTakeNoRoom) {
  struct Case { const char* name; std::string invisible; };
  const Case kCases[] = {
      {"C1 control", "\xC2\x90"},
      {"zero-width space", "\xE2\x80\x8B"},
      {"byte-order mark", "\xEF\xBB\xBF"},
      {"non-character", "\xEF\xBF\xBF"},
      {"non-character of the Arabic block", "\xEF\xB7\x90"},
      {"soft hyphen", "\xC2\xAD"},
      {"direction override", "\xE2\x80\xAE"},
  };
  const double plain = Measure(*Make("ab")).width;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string text = "a" + c.invisible + "b" + c.invisible;
    auto v = Make(text);
    std::vector<std::string> drawn;
    for (const MessageView::Piece& p : v->pieces()) drawn.push_back(p.text);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), drawn);
    EXPECT_NEAR(plain, Measure(*v).width, 1e-9);
    EXPECT_EQ(text, v->text());
  }
}

// A literal is split in two where a letter from a to f follows a hex escape, because the compiler
// would otherwise read the letter as a further digit.
TEST_F(MessageViewTest, MeasuredSizeIsWhereDrawingEnds) {
  // A character our fonts lack takes the same room in both, so the bubble fits what is drawn.
  const char* kTexts[] = {("a\xE2\x80\x8B" "b"), "x[微笑]\xCC\x81y", "\xF0\x9F\x87\xBD" "a"};
  for (const char* t : kTexts) {
    SCOPED_TRACE(t);
    auto v = Make(t);
    Size s = Measure(*v);
    const MessageView::Piece& last = v->pieces().back();
    EXPECT_NEAR(s.width, last.x + last.width, 1e-9);
    for (const MessageView::Piece& p : v->pieces()) EXPECT_GT(p.width, 0);
  }
}

TEST_F(MessageViewTest, FramedViewShowsCodesAsCharacters) {
  auto v = View::make<MessageView>(Rect(0, 0, 200, 30), "[微笑]");
  EXPECT_EQ("[微笑]", v->text());
  // The framed view has no map, so the code is its four characters, one piece each.
  EXPECT_EQ(4u, v->pieces().size());
}

TEST_F(MessageViewTest, PatternsMatchAnywhereIgnoringCase) {
  struct Case { const char* name; const char* text; const char* pattern; bool match; };
  // The pattern may match any part of the text, so only an anchor ties it to the start. A
  // malformed pattern counts as no match and does not throw to the caller.
  const Case kCases[] = {
      {"inside", "xxABCxx", "abc", true},
      {"case ignored", "HELLO", "hel+o", true},
      {"absent", "hello", "^world", false},
      {"Chinese", "你好[微笑]", "\\[微笑\\]", true},
      {"bad pattern", "abc", "(", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.match, MessageView::isStrValid(c.text, c.pattern));
  }
}

TEST_F(MessageViewTest, RangesShiftOntoPlaceholders) {
  std::vector<FaceRange> in = {{2, 4}, {10, 5}};
  // Each range shrinks to the placeholder length and later ones move left by what was cut: the
  // first goes from 4 to 1, so the second starts at 10 - 3 = 7.
  EXPECT_EQ((std::vector<FaceRange>{{2, 1}, {7, 1}}), MessageView::offsetRangesInArrayBy(in, 1));
  EXPECT_TRUE(MessageView::offsetRangesInArrayBy({}, 1).empty());
}

TEST_F(MessageViewTest, TextAndCodesMatchTheGolden) {
  auto v = View::make<MessageView>();
  v->setText("你好[微笑]hello[撇嘴][未知]\xF0\x9F\x98\x80 and a second line of text");
  Size s = Measure(*v);
  // Pieces begin 4 points below the top, which the measured height leaves out; without the extra 4
  // the last line could be cut off.
  v->setFrame(Rect(0, 0, s.width, s.height + 4));
  v->setBackgroundColor(Color::whiteColor());
  ImagePtr img = RenderView(*v, 2);
  ASSERT_TRUE(img);
  qx::ui::test::ExpectMatchesGolden(*img, "chat_message_view.png");
}

}  // namespace
