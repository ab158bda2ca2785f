// The content block provider: how a block's pieces become content pieces (runs split by script
// and small-caps case, transforms, ruby groups, float areas, line heights), the atom index the
// layout reads back, and the Merc pair whose real HTML block processor pulls the pieces and
// lays them out with DejaVu and WenQuanYi.
#include "engine/epub/CEKContentBlockProvider.h"
#include "engine/epub/CEKMercManager.h"
#include "engine/epub/EKVocabulary.h"
#include "engine/layout/core/CMPFontEngine.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Both faces are opened by absolute path, so these fonts must be installed on the machine that
// runs the tests.
const wchar_t kLatinFace[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const wchar_t kChineseFace[] = L"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr double kDefaultPx = 16;  // the host's font size without a style
constexpr int kDpi = 96;

// The book side: processors over the real font engine, fonts by file.
struct Book : CE2XBookCallBack {
  // One font engine serves every processor this object creates. It is shut down in the destructor,
  // so the processors have to be destroyed while the Book still exists; the tests ensure this by
  // declaring the host first.
  CMPFontEngine fonts{MP_MEASURE_PIXEL, kDpi};
  bool refuseProcessors = false;
  int created = 0, destroyed = 0, fontCalls = 0;

  Book() { fonts.Init(); }
  ~Book() override { fonts.Destroy(); }
  long GetAppType() override { return 2; }
  __EKCROSSPAGEGRAPHS* GetCrossPageGraphs(long) override { return nullptr; }
  void CachOutDst(const __EKHTMLHREFINFO*, std::unique_ptr<__EKOUTLINEDEST>, long) override {}
  long AddToPage(long, long) override { return 1; }
  long AddNodeToPage(long, long, EKDataNodePtr) override { return 1; }
  long AddImage(long, const wchar_t*, long) override { return 0; }
  // Owner and read callback are passed through unchanged, which is how the real processor gets to
  // pull pieces from the provider. A refusal returns before the counter moves, so created counts
  // real attempts.
  IHTMLBlockProcessor* CreateMercProcessor(const __DK_BOX& box, void* owner,
                                           MPReadContentProc read) override {
    if (refuseProcessors) return nullptr;
    ++created;
    return CreateHTMLBlockProcessor(__MP_BOX{box.x0, box.y0, box.x1, box.y1}, MP_MEASURE_PIXEL,
                                    kDpi, owner, read, &fonts);
  }
  void DestroyMercProcessor(IHTMLBlockProcessor* processor) override {
    // Adds the engine's own answer instead of 1, so a processor that the engine does not accept
    // for destruction is missing from the count.
    destroyed += DestroyHTMLBlockProcessor(processor);
  }
  // Picks the face by charset alone and ignores the style. The returned number is the font id that
  // ends up in the atom records: 2 for Chinese, 1 for the rest. Weight, slant and size are left
  // untouched, so the values the tests see there come from the provider.
  long SetMPFontFromFontInfo(__MP_FONT& font, const __EKCSSSTYLE*, int charset, bool) override {
    ++fontCalls;
    font.nFontType = 1;
    font.pszFontName = charset == EK_CHARSET_CHINESE ? kChineseFace : kLatinFace;
    return charset == EK_CHARSET_CHINESE ? 2 : 1;
  }
  long GetImagePixel(long, long&, long&) override { return 0; }
  void AddGraphs(void*, void*, long, int) override {}
  long AddGraphNodesToPage(long, long, __EKGRAPHCONTENT*, const __DK_BOX&,
                           std::vector<long>*) override {
    return 1;
  }
};

// The layout side, with round sizes: px lengths only, em against the style's px font size.
struct Host : IEKBlockProviderOwner {
  Book book;
  __EKLAYOUTPARAM param;
  __EKPARAGRAPHSTYLE paragraph;
  bool measureOnly = false;

  CE2XBookCallBack* GetBookCallBack() override { return &book; }
  const __EKLAYOUTPARAM& GetCurLayoutParam() override { return param; }
  const __EKPARAGRAPHSTYLE& GetParagraphStyle() override { return paragraph; }
  // Understands px sizes only; a missing style, a missing font group or another unit gives the
  // default 16.
  double GetCurFontSize(const __EKCSSSTYLE* style) override {
    if (style && style->font && style->font->size.unit == EK_UNIT_PX)
      return style->font->size.value;
    return kDefaultPx;
  }
  // Answers false for any unit but px and leaves the output as it was, so a caller has to check
  // the result before using the value.
  bool CSSValue2PiexlBasic(const __EKCSSDVALUE& v, double& px) override {
    if (v.unit != EK_UNIT_PX) return false;
    px = v.value;
    return true;
  }
  // Tries px first, then percent of the given base, then em of the style's font size; other units
  // pass through as plain numbers. With a base of 400, 10 percent becomes 40.
  double CSSValue2Piexl(const __EKCSSDVALUE& v, double base, const __EKCSSSTYLE* style) override {
    double px = 0;
    if (CSSValue2PiexlBasic(v, px)) return px;
    if (v.unit == EK_UNIT_PERCENT) return v.value * base / 100;
    if (v.unit == EK_UNIT_EM) return v.value * GetCurFontSize(style);
    return v.value;
  }
  // Ignores the picture and the limits and answers a fixed 30 by 20, so a test can tell that the
  // delivered box took its size from the host.
  void AdjustImageSize(const __EKHTMLPIECEIMAGEINFO*, const __EKCSSSTYLE*, long& w, long& h,
                       long, long) override {
    w = 30;
    h = 20;
  }
  void AdjustGraphSize(const __EKGRAPHCONTENT*, long& w, long& h, long, long,
                       const __EKCSSSTYLE*) override {
    w = 10;
    h = 10;
  }
  void SetHrefInfo(const __EKHTMLHREFINFO* link, __EKMERCATOMINFO& record) override {
    record.linkUrl = link->href.GetBuffer();
  }
  bool IsMeasureOnly() override { return measureOnly; }
  bool IsWordSeparator(wchar_t ch) override {
    // The zero test is needed because wcschr also finds the terminating null, and would report the
    // character 0 as a separator.
    return ch != 0 && std::wcschr(EK_CSSSTR_WORDCAPSEPARATOR, ch) != nullptr;
  }
};

// A block of pieces with their styles, owned here and lent to the provider.
struct Block {
  // Held through unique_ptr so that a style keeps its address when the vector grows; pieces and
  // tests hold raw pointers to it.
  std::vector<std::unique_ptr<__EKCSSSTYLE>> styles;
  std::vector<std::unique_ptr<__EKHTMLPIECE>> owned;
  std::vector<const __EKHTMLPIECE*> pieces;

  __EKCSSSTYLE* Style() {
    styles.push_back(std::make_unique<__EKCSSSTYLE>());
    return styles.back().get();
  }
  // Appends a piece and returns it so that the caller can set further fields such as the flags.
  // The list that the provider reads holds borrowed pointers, so the Block must outlive the
  // provider's use of it.
  __EKHTMLPIECE* Add(EK_HTMLPIECE_TYPE type, const wchar_t* text = nullptr,
                     const __EKCSSSTYLE* style = nullptr, long tag = 0) {
    auto p = std::make_unique<__EKHTMLPIECE>();
    p->type = type;
    p->tagType = tag;
    p->style = style;
    // Numbers start at 100, clearly apart from atom numbers, so a record that mixed the two up
    // would be noticed. The first piece gets 100, the second 101.
    p->elementIndex = static_cast<long>(owned.size()) + 100;
    // Only these three kinds get a content object. For the ruby marks and the break it stays
    // unset, so Content() is used in the tests on text, image and list pieces alone.
    if (type == EK_PIECE_TEXT || type == EK_PIECE_IMAGE || type == EK_PIECE_LISTITEM) {
      auto content = std::make_unique<__EKHTMLCONTENT>();
      if (text) content->text = text;
      p->content = std::move(content);
    }
    // The raw pointer is taken before the move on the next line, after which p is null.
    pieces.push_back(p.get());
    owned.push_back(std::move(p));
    return owned.back().get();
  }
};

// The part of a delivered content piece that most tables compare: its text, the number of its
// first atom, its piece type and its font size.
struct Delivered {
  std::wstring text;
  int firstAtom;
  int kind;
  double size;
};

// Reads the stream to its end the way the engine does, through the static callback with the
// provider as owner. The entries put into raw are plain copies that still point at text and groups
// held elsewhere, so they are read while provider and block are alive.
std::vector<Delivered> Drain(CEKContentBlockProvider& provider,
                             std::vector<__MP_CONTENTPIECE>* raw = nullptr) {
  std::vector<Delivered> runs;
  __MP_CONTENTPIECE out;
  // Ends the loop after 1000 pieces, so a stream that fails to finish shows up as a wrong count
  // and not as a hanging test.
  for (int guard = 0; guard < 1000 && CEKContentBlockProvider::ReadContentStream(&provider, out);
       ++guard) {
    std::wstring text;
    // Images, float areas and ruby groups may come without text of their own; they are recorded
    // with an empty string.
    if (out.pszText && out.nTextLen > 0)
      text.assign(out.pszText, static_cast<size_t>(out.nTextLen));
    runs.push_back({text, out.nTextPos, out.nPieceType, out.font.dFontSize});
    if (raw) raw->push_back(out);
  }
  return runs;
}

// The width of 400 is also the base for percentages, as in the indent test further down.
const __DK_BOX kBox{0, 0, 400, 600};

// Gives an owning member of the piece model its value, whether it is a raw or a smart pointer.
template <class Slot, class T>
T* Own(Slot& slot, T* value) {
  // The choice has to be made at compile time: a raw pointer has no reset, and a smart pointer
  // does not accept a plain pointer by assignment, so the branch not taken would fail to compile.
  if constexpr (std::is_pointer<Slot>::value) slot = value;
  else slot.reset(value);
  return value;
}

TEST(ContentBlockProvider, SplitsTextIntoRunsAndTransformsThem) {
  struct Case {
    const char* name;
    const wchar_t* text;
    // A value of 0 leaves the style without a text group at all. From the rows, 2 capitalizes, 3
    // sets uppercase and 4 lowercase, while 1 leaves the letters as they are.
    int transform;  // 0 no text group
    // Again 0 means that the group is not created; 2 is small caps.
    int variant;
    std::vector<Delivered> runs;
  };
  // Small capitals are set at the font size divided by 1.2, here 16 / 1.2, about 13.33.
  const double kSmall = kDefaultPx / 1.2;
  // In each row the closing "z" shows where numbering stands after the text. For "Hello", H is
  // atom 1, the four small capitals are atoms 2 to 5, and z is 6. The transforms keep the length,
  // so "straße" with its untouched ß takes six atoms and z is 7.
  const Case kCases[] = {
      {"three ASCII letters are one run", L"abc", 0, 0,
       {{L"abc", 1, 0, kDefaultPx}, {L"z", 4, 0, kDefaultPx}}},
      {"a script change splits the text", L"ab汉字cd", 0, 0,
       {{L"ab", 1, 0, kDefaultPx}, {L"汉字", 3, 0, kDefaultPx}, {L"cd", 5, 0, kDefaultPx},
        {L"z", 7, 0, kDefaultPx}}},
      {"small-caps sets lowercase smaller and upper", L"Hello", 1, 2,
       {{L"H", 1, 0, kDefaultPx}, {L"ELLO", 2, 0, kSmall}, {L"z", 6, 0, kDefaultPx}}},
      {"capitalize starts words after separators", L"the o'neil x-ray", 2, 0,
       {{L"The O'Neil X-Ray", 1, 0, kDefaultPx}, {L"z", 17, 0, kDefaultPx}}},
      {"digits are separators", L"4th", 2, 0,
       {{L"4Th", 1, 0, kDefaultPx}, {L"z", 4, 0, kDefaultPx}}},
      {"uppercase leaves non-ASCII alone", L"straße", 3, 0,
       {{L"STRAßE", 1, 0, kDefaultPx}, {L"z", 7, 0, kDefaultPx}}},
      {"lowercase", L"ABC d", 4, 0, {{L"abc d", 1, 0, kDefaultPx}, {L"z", 6, 0, kDefaultPx}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Host host;
    Block block;
    __EKCSSSTYLE* style = block.Style();
    if (c.transform) style->EnsureText()->transform = c.transform;
    if (c.variant) style->EnsureFont()->variant = c.variant;
    __EKHTMLPIECE* piece = block.Add(EK_PIECE_TEXT, c.text, style);
    // A second piece without a style, to show that numbering runs on across pieces and that the
    // first piece's transform and size do not leak into the next one.
    block.Add(EK_PIECE_TEXT, L"z");
    CEKContentBlockProvider provider(&host);
    provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
    const std::vector<Delivered> runs = Drain(provider);
    // Asserted, not expected, because the loop below indexes the wanted runs by the delivered
    // ones.
    ASSERT_EQ(c.runs.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.runs[i].text, runs[i].text);
      EXPECT_EQ(c.runs[i].firstAtom, runs[i].firstAtom);
      EXPECT_EQ(c.runs[i].kind, runs[i].kind);
      EXPECT_DOUBLE_EQ(c.runs[i].size, runs[i].size);
    }
    // The piece keeps its own text; atoms map back to the characters delivered.
    EXPECT_EQ(std::wstring(c.text), piece->Content()->text.GetBuffer());
    for (const Delivered& r : runs) {
      for (size_t k = 0; k < r.text.size(); ++k) {
        // A record covers a range of atoms, so a character is found by subtracting the record's
        // first atom. For "abc" starting at atom 1, atom 3 gives index 2, the "c".
        const __EKMERCATOMINFO* info = provider.FindIndexByAtom(r.firstAtom + static_cast<long>(k));
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(r.text[k], info->text[r.firstAtom + static_cast<long>(k) - info->firstAtom]);
        // In this data the ideographs are the characters from 0x4E00 upward; ß is not ASCII but
        // still counts as western.
        EXPECT_EQ(r.text[k] >= 0x4E00 ? EK_CHARSET_CHINESE : EK_CHARSET_WESTERN, info->charset);
      }
    }
  }
}

TEST(ContentBlockProvider, FontsOfRuns) {
  struct Case {
    const char* name;
    EK_HTMLPIECE_TYPE type;
    unsigned long flags;
    int weight, fontStyle;
    int expectWeight, expectStyle;
    bool sub, super;
    // The size given to the engine and the one kept in the atom record can differ. A superscript
    // is delivered at 16 with its flag set, while its record holds the reduced 13.33. A bullet is
    // reduced in both, to 16 / 1.44 or about 11.11.
    double size, recordSize;
  };
  const double kScript = kDefaultPx / 1.2;
  // Weight 400 is normal and 500 already bold. Font styles 2 and 3 both come out as italic. The
  // list rows show that only the bullet of an unordered list shrinks; an ordered number keeps the
  // full size.
  const Case kCases[] = {
      {"plain", EK_PIECE_TEXT, 0, 400, 1, MP_FONTWEIGHT_NORMAL, MP_FONTSTYLE_NORMAL, false, false,
       kDefaultPx, kDefaultPx},
      {"bold above 400", EK_PIECE_TEXT, 0, 500, 1, MP_FONTWEIGHT_BOLD, MP_FONTSTYLE_NORMAL, false,
       false, kDefaultPx, kDefaultPx},
      {"oblique is italic", EK_PIECE_TEXT, 0, 400, 3, MP_FONTWEIGHT_NORMAL, MP_FONTSTYLE_ITALIC,
       false, false, kDefaultPx, kDefaultPx},
      {"superscript", EK_PIECE_TEXT, EK_PIECEFLAG_SUP, 400, 2, MP_FONTWEIGHT_NORMAL,
       MP_FONTSTYLE_ITALIC, false, true, kDefaultPx, kScript},
      {"subscript", EK_PIECE_TEXT, EK_PIECEFLAG_SUB, 400, 1, MP_FONTWEIGHT_NORMAL,
       MP_FONTSTYLE_NORMAL, true, false, kDefaultPx, kScript},
      {"bullet of an unordered list", EK_PIECE_LISTITEM, EK_PIECEFLAG_UL, 400, 1,
       MP_FONTWEIGHT_NORMAL, MP_FONTSTYLE_NORMAL, false, false, kDefaultPx / 1.44,
       kDefaultPx / 1.44},
      {"number of an ordered list", EK_PIECE_LISTITEM, EK_PIECEFLAG_OL, 400, 1,
       MP_FONTWEIGHT_NORMAL, MP_FONTSTYLE_NORMAL, false, false, kDefaultPx, kDefaultPx},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Host host;
    Block block;
    __EKCSSSTYLE* style = block.Style();
    style->EnsureFont()->weight = c.weight;
    style->font->style = c.fontStyle;
    // The components are alpha, red, green and blue in that order. All four differ, so the alpha
    // and blue checks below would reveal swapped fields.
    style->font->color = __EKCOLORINFO{EK_COLOR_RGB, 200, 10, 20, 30};
    __EKHTMLPIECE* piece = block.Add(c.type, L"ab", style);
    piece->flags = c.flags;
    Own(piece->Content()->link, new __EKHTMLHREFINFO)->href = L"http://example.org/";
    CEKContentBlockProvider provider(&host);
    provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
    std::vector<__MP_CONTENTPIECE> raw;
    ASSERT_EQ(1u, Drain(provider, &raw).size());
    EXPECT_EQ(c.expectWeight, raw[0].font.nFontWeight);
    EXPECT_EQ(c.expectStyle, raw[0].font.nFontStyle);
    // The engine's first flag stands for subscript and its second for superscript; no row sets
    // both.
    EXPECT_EQ(c.sub, raw[0].font.bFlag1);
    EXPECT_EQ(c.super, raw[0].font.bFlag2);
    EXPECT_DOUBLE_EQ(c.size, raw[0].font.dFontSize);
    // Asks for the second atom of "ab", so the lookup has to find the record by its range and not
    // just by its first number.
    const __EKMERCATOMINFO* info = provider.FindIndexByAtom(2);
    ASSERT_NE(nullptr, info);
    EXPECT_DOUBLE_EQ(c.recordSize, info->fontSize);
    EXPECT_EQ(200, info->color.alpha);
    EXPECT_EQ(30, info->color.blue);
    ASSERT_NE(nullptr, info->linkUrl);
    EXPECT_STREQ(L"http://example.org/", info->linkUrl);
  }
}

TEST(ContentBlockProvider, AtomIndexOfOneRun) {
  Host host;
  Block block;
  block.Add(EK_PIECE_TEXT, L"abc");
  CEKContentBlockProvider provider(&host);
  provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
  ASSERT_EQ(1u, Drain(provider).size());
  // Three atoms of one run share a single record, so the lookups for 1, 2 and 3 return the same
  // pointer.
  const __EKMERCATOMINFO* first = provider.FindIndexByAtom(1);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, provider.FindIndexByAtom(2));
  EXPECT_EQ(first, provider.FindIndexByAtom(3));
  // Numbering starts at 1, and 0, 4 and -1 lie outside the run. The lookup answers null for them,
  // so callers must be ready for that.
  EXPECT_EQ(nullptr, provider.FindIndexByAtom(0));
  EXPECT_EQ(nullptr, provider.FindIndexByAtom(4));
  EXPECT_EQ(nullptr, provider.FindIndexByAtom(-1));
  EXPECT_EQ(1, first->firstAtom);
  EXPECT_EQ(3u, first->atomCount);
  // The element index that Block gave to its first piece.
  EXPECT_EQ(100, first->pieceId);
  EXPECT_EQ(1, first->fontId);
  // No colour in the style: opaque black.
  EXPECT_EQ(EK_COLOR_RGB, first->color.kind);
  EXPECT_EQ(255, first->color.alpha);
  EXPECT_EQ(0, first->color.red + first->color.green + first->color.blue);

  // A new block restarts the numbering and frees the old records.
  Block next;
  next.Add(EK_PIECE_TEXT, L"x");
  provider.SetBlockPieces(&next.pieces, kBox, true, nullptr);
  // Records are created while the stream is read, not when the block is set. Until the new block
  // is drained, even atom 1 is unknown.
  EXPECT_EQ(nullptr, provider.FindIndexByAtom(1));
  const std::vector<Delivered> runs = Drain(provider);
  ASSERT_EQ(1u, runs.size());
  EXPECT_EQ(1, runs[0].firstAtom);

  // Measuring numbers atoms but keeps no records.
  host.measureOnly = true;
  provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
  ASSERT_EQ(1u, Drain(provider).size());
  EXPECT_EQ(nullptr, provider.FindIndexByAtom(1));
}

// The reading goes in the engine's first list (set on top), the base in its second (set on the
// line, and handed back first, as the pair test below lays one out): atoms 1-2 are the base,
// 3-5 the kana, which are set at half the base's size.
TEST(ContentBlockProvider, RubyGroupNumbersBaseThenReading) {
  Host host;
  Block block;
  // The parts follow the order of the markup: base text, a fallback part, the reading, then the
  // end of the group. The provider has to read up to the end mark before it can deliver anything,
  // because base and reading go out together in one piece.
  block.Add(EK_PIECE_RUBY);
  const __EKHTMLPIECE* base = block.Add(EK_PIECE_TEXT, L"漢字");
  block.Add(EK_PIECE_RUBYPART, nullptr, nullptr, 113);  // rp: fallback text, dropped
  block.Add(EK_PIECE_TEXT, L"(");
  block.Add(EK_PIECE_RUBYPARTEND, nullptr, nullptr, 113);
  block.Add(EK_PIECE_RUBYPART, nullptr, nullptr, 111);  // rt
  const __EKHTMLPIECE* rt = block.Add(EK_PIECE_TEXT, L"かんじ");
  block.Add(EK_PIECE_RUBYPARTEND, nullptr, nullptr, 111);
  block.Add(EK_PIECE_RUBYEND);
  block.Add(EK_PIECE_TEXT, L"x");
  CEKContentBlockProvider provider(&host);
  provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
  std::vector<__MP_CONTENTPIECE> raw;
  const std::vector<Delivered> runs = Drain(provider, &raw);
  ASSERT_EQ(2u, runs.size());
  // The type is asserted before pGroup is cast below, since the pointer can be read as a ruby
  // group only for this kind of piece.
  ASSERT_EQ(MP_PIECE_RUBY, raw[0].nPieceType);
  EXPECT_EQ(1, raw[0].nTextPos);
  const auto* group = static_cast<const __MP_RUBYGROUP*>(raw[0].pGroup);
  ASSERT_NE(nullptr, group);
  ASSERT_EQ(1, group->nBaseCount);
  ASSERT_EQ(1, group->nRubyCount);
  EXPECT_EQ(0, group->nPosition);
  // Mind the field names: pBase carries the reading and pRuby the base characters. The length is
  // passed explicitly when the strings are built, and nTextLen is checked beside it.
  EXPECT_EQ(std::wstring(L"かんじ"), std::wstring(group->pBase[0].pszText, 3));
  EXPECT_EQ(3, group->pBase[0].nTextLen);
  EXPECT_EQ(std::wstring(L"漢字"), std::wstring(group->pRuby[0].pszText, 2));
  EXPECT_EQ(2, group->pRuby[0].nTextLen);
  // The base keeps 16 and the reading is set at 8.
  EXPECT_DOUBLE_EQ(group->pRuby[0].font.dFontSize * 0.5, group->pBase[0].font.dFontSize);
  // The outer piece carries the font of the base characters, not that of the smaller reading.
  EXPECT_EQ(kChineseFace, raw[0].font.pszFontName);
  EXPECT_DOUBLE_EQ(group->pRuby[0].font.dFontSize, raw[0].font.dFontSize);
  // Though both texts travel in one piece, each has its own record. Atoms 1 and 2 lead to the base
  // piece with first atom 1, and atoms 3 to 5 to the reading with first atom 3.
  for (long atom = 1; atom <= 5; ++atom) {
    SCOPED_TRACE(atom);
    const __EKMERCATOMINFO* info = provider.FindIndexByAtom(atom);
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(atom <= 2 ? base : rt, info->piece);
    EXPECT_EQ(atom <= 2 ? 1 : 3, info->firstAtom);
    EXPECT_DOUBLE_EQ(atom <= 2 ? group->pRuby[0].font.dFontSize : group->pBase[0].font.dFontSize,
                     info->fontSize);
  }
  EXPECT_EQ(L"x", runs[1].text);
  // Two base atoms and three reading atoms come to five, so the next text starts at 6. The dropped
  // parenthesis used up no number.
  EXPECT_EQ(6, runs[1].firstAtom);
}

// A reading is set at half its base unless the book already sets it smaller than the base.
TEST(ContentBlockProvider, RubyReadingSizeTable) {
  struct Case {
    const char* name;
    double basePx, readingPx;  // 0: no size of its own (the host's default)
    double wantReading;
  };
  // The halving is taken from the base, not from the reading's own size: a base of 10 with a
  // reading of 30 gives 5. A reading of 7 under a base of 20 is already smaller and stays 7,
  // although half the base would be 10.
  const Case kCases[] = {
      {"both default", 0, 0, kDefaultPx * 0.5},
      {"reading as large as a set base", 20, 20, 10},
      {"reading larger than its base", 10, 30, 5},
      {"reading set smaller keeps its size", 20, 7, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Host host;
    Block block;
    // A size of 0 gives a piece with no style at all, which sends the provider to the host's
    // default of 16. Other sizes get a style owned by the block.
    auto sized = [&](double px) -> __EKCSSSTYLE* {
      if (px <= 0) return nullptr;
      __EKCSSSTYLE* s = block.Style();
      s->EnsureFont()->size = __EKCSSDVALUE{EK_UNIT_PX, px};
      return s;
    };
    block.Add(EK_PIECE_RUBY);
    block.Add(EK_PIECE_TEXT, L"海", sized(c.basePx));
    block.Add(EK_PIECE_RUBYPART, nullptr, nullptr, 111);
    block.Add(EK_PIECE_TEXT, L"うみ", sized(c.readingPx));
    block.Add(EK_PIECE_RUBYPARTEND, nullptr, nullptr, 111);
    block.Add(EK_PIECE_RUBYEND);
    CEKContentBlockProvider provider(&host);
    provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
    std::vector<__MP_CONTENTPIECE> raw;
    Drain(provider, &raw);
    ASSERT_EQ(1u, raw.size());
    const auto* group = static_cast<const __MP_RUBYGROUP*>(raw[0].pGroup);
    ASSERT_TRUE(group && group->nBaseCount == 1 && group->nRubyCount == 1);
    EXPECT_DOUBLE_EQ(c.basePx > 0 ? c.basePx : kDefaultPx, group->pRuby[0].font.dFontSize);
    EXPECT_DOUBLE_EQ(c.wantReading, group->pBase[0].font.dFontSize);
    // The base is a single character and takes atom 1, so atom 2 is the first kana.
    const __EKMERCATOMINFO* reading = provider.FindIndexByAtom(2);
    ASSERT_NE(nullptr, reading);
    EXPECT_DOUBLE_EQ(c.wantReading, reading->fontSize);
  }
}

TEST(ContentBlockProvider, FloatAreaTakesTheFirstAtom) {
  struct Case {
    const char* name;
    double width, height;
    bool delivered;
  };
  // The limit lies between half a pixel and one pixel: a width of 0.5 drops the area, while a
  // height of exactly 1 still reserves it.
  const Case kCases[] = {
      {"100 x 40 is reserved", 100, 40, true},
      {"half a pixel wide is never reserved", 0.5, 40, false},
      {"a pixel high is reserved", 10, 1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Host host;
    Block block;
    block.Add(EK_PIECE_TEXT, L"ab");
    __EKFLOATDATA area;
    area.width = c.width;
    area.height = c.height;
    area.rightSide = true;
    CEKContentBlockProvider provider(&host);
    provider.SetBlockPieces(&block.pieces, kBox, true, &area);
    std::vector<__MP_CONTENTPIECE> raw;
    const std::vector<Delivered> runs = Drain(provider, &raw);
    // When the area is dropped nothing is delivered in its place, so the text is the only piece
    // and starts at atom 1.
    ASSERT_EQ(c.delivered ? 2u : 1u, runs.size());
    if (c.delivered) {
      EXPECT_EQ(MP_PIECE_IMAGE, raw[0].nPieceType);
      EXPECT_EQ(MP_PLACE_FLOAT, raw[0].nPlacement);
      EXPECT_EQ(MP_ALIGN_RIGHT, raw[0].nAlign);
      EXPECT_EQ(1, raw[0].nTextPos);
      EXPECT_DOUBLE_EQ(c.width, raw[0].rcObject.dX1);
      EXPECT_DOUBLE_EQ(c.height, raw[0].rcObject.dY1);
      // The reserved area uses up atom 1 but leaves no record. Code that walks the laid-out atoms
      // therefore meets a number without an entry and has to skip it.
      EXPECT_EQ(nullptr, provider.FindIndexByAtom(1));
    }
    EXPECT_EQ(L"ab", runs.back().text);
    EXPECT_EQ(c.delivered ? 2 : 1, runs.back().firstAtom);
  }
}

TEST(ContentBlockProvider, LineHeightAlignAndIndent) {
  struct Case {
    const char* name;
    // With the line-height flag set, the reader's own value replaces the one from the style sheet,
    // except in headings.
    int customFlags;
    double customLineHeight;
    __EKCSSDVALUE cssLineHeight;
    unsigned long pieceFlags;
    double lineHeight;
  };
  // The result is a multiple of the font size and is never below 1.0 here. With a 16 px font, 24
  // px gives 24 / 16 = 1.5, and 8 px gives 0.5, which is raised to 1.0. The custom 0.8 is raised
  // in the same way.
  const Case kCases[] = {
      {"custom 0.8 is raised to 1.0", EK_PARASTYLE_LINEHEIGHT, 0.8, {}, 0, 1.0},
      {"custom 1.5 applies", EK_PARASTYLE_LINEHEIGHT, 1.5, {EK_UNIT_EM, 3}, 0, 1.5},
      {"headings keep their CSS", EK_PARASTYLE_LINEHEIGHT, 1.5, {EK_UNIT_EM, 2},
       EK_PIECEFLAG_HEADING, 2.0},
      {"em as is", 0, 0, {EK_UNIT_EM, 1.25}, 0, 1.25},
      {"percent of the font size", 0, 0, {EK_UNIT_PERCENT, 150}, 0, 1.5},
      {"px over the font size", 0, 0, {EK_UNIT_PX, 24}, 0, 1.5},
      {"tighter than the font is raised", 0, 0, {EK_UNIT_PX, 8}, 0, 1.0},
      {"unset", 0, 0, {}, 0, 1.0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Host host;
    host.paragraph.flags = c.customFlags;
    host.paragraph.lineHeight = c.customLineHeight;
    Block block;
    __EKCSSSTYLE* style = block.Style();
    style->EnsureFont()->lineHeight = c.cssLineHeight;
    // EnsureText creates the group, which is why the indent on the next line can go through
    // style->text directly.
    style->EnsureText()->align = 3;
    style->text->indent = __EKCSSDVALUE{EK_UNIT_PERCENT, 10};
    block.Add(EK_PIECE_TEXT, L"ab", style)->flags = c.pieceFlags;
    CEKContentBlockProvider provider(&host);
    provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
    std::vector<__MP_CONTENTPIECE> raw;
    ASSERT_EQ(1u, Drain(provider, &raw).size());
    EXPECT_DOUBLE_EQ(c.lineHeight, raw[0].dLineSpacing);
    // The spacing inside the paragraph and the spacing at its lines are given the same value.
    EXPECT_DOUBLE_EQ(c.lineHeight, raw[0].dParaLineSpacing);
    EXPECT_EQ(MP_ALIGN_CENTER, raw[0].nParaAlign);
    // The engine wants the indent in units of the font size, so the 40 px are divided by 16 and
    // come out as 2.5.
    EXPECT_DOUBLE_EQ(40.0 / kDefaultPx, raw[0].dParaFirstLineIndent);  // 10 % of 400 px
    EXPECT_DOUBLE_EQ(2.0, raw[0].dTabWidth);                           // the book's spacing
  }
}

TEST(ContentBlockProvider, BoxesAndLineBreaks) {
  Host host;
  Block block;
  __EKCSSSTYLE* right = block.Style();
  // The float side and the text alignment are set to disagree, so the alignment check below shows
  // which of them decides.
  right->EnsureBox()->floatKind = 8;
  right->EnsureText()->align = 1;
  right->EnsureMargin()[EK_SIDE_LEFT] = __EKCSSDVALUE{EK_UNIT_PX, 5};
  right->margin[EK_SIDE_TOP] = __EKCSSDVALUE{EK_UNIT_PX, -7};
  __EKHTMLPIECE* image = block.Add(EK_PIECE_IMAGE, nullptr, right);
  // The pointer is kept to check by identity that the atom record leads back to this same image
  // object.
  const __EKHTMLPIECEIMAGEINFO* info = Own(image->Content()->image, new __EKHTMLPIECEIMAGEINFO);
  block.Add(EK_PIECE_BREAK);
  block.Add(EK_PIECE_TEXT, L"a");
  CEKContentBlockProvider provider(&host);
  provider.SetBlockPieces(&block.pieces, kBox, true, nullptr);
  std::vector<__MP_CONTENTPIECE> raw;
  const std::vector<Delivered> runs = Drain(provider, &raw);
  ASSERT_EQ(3u, runs.size());
  EXPECT_EQ(MP_PIECE_IMAGE, raw[0].nPieceType);
  // Even with a float side in its style the image is placed inline; the side affects only its
  // alignment. Float placement is used for the area passed to SetBlockPieces.
  EXPECT_EQ(MP_PLACE_INLINE, raw[0].nPlacement);
  EXPECT_EQ(MP_ALIGN_RIGHT, raw[0].nAlign);  // the float side wins over text-align
  EXPECT_DOUBLE_EQ(30, raw[0].rcObject.dX1);
  EXPECT_DOUBLE_EQ(20, raw[0].rcObject.dY1);
  EXPECT_DOUBLE_EQ(5, raw[0].dMarginLeft);
  EXPECT_DOUBLE_EQ(0, raw[0].dMarginTop);  // the engine takes no negative margin
  // No text before the box: the default font, 10 pt at 96 dpi.
  EXPECT_DOUBLE_EQ(10.0 / 72 * kDpi, raw[0].font.dFontSize);
  const __EKMERCATOMINFO* box = provider.FindIndexByAtom(1);
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(info, box->image);
  // The box takes up atom 1 in the numbering, yet its record counts no characters.
  EXPECT_EQ(0u, box->atomCount);
  EXPECT_EQ(L"\r\n", runs[1].text);
  // A break is delivered as carriage return and line feed and takes two atoms, 2 and 3, so the
  // letter after it is atom 4.
  EXPECT_EQ(2, runs[1].firstAtom);
  EXPECT_EQ(L"a", runs[2].text);
  EXPECT_EQ(4, runs[2].firstAtom);
}

// The pair as the chapter layout uses it: the processor pulls every piece from the provider and
// each laid-out character maps back to its own character through the atom index.
TEST(MercManager, ProcessorLaysOutWhatTheProviderReads) {
  Host host;
  {
    CEKMercManager manager(&host, 10);
    __EKMERCITEM* item = manager.GetMercItem();
    ASSERT_NE(nullptr, item);
    // Item ids start at 1, and the second request below gives a new item with id 2 instead of
    // handing out the first again.
    EXPECT_EQ(1, item->id);
    ASSERT_NE(nullptr, item->processor);
    __EKMERCITEM* second = manager.GetMercItem();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, second->id);

    Block block;
    __EKCSSSTYLE* caps = block.Style();
    caps->EnsureFont()->variant = 2;
    caps->EnsureText();
    block.Add(EK_PIECE_TEXT, L"ab汉字cd ");
    block.Add(EK_PIECE_BREAK);
    block.Add(EK_PIECE_TEXT, L"Small caps", caps);
    block.Add(EK_PIECE_RUBY);
    block.Add(EK_PIECE_TEXT, L"漢字");
    block.Add(EK_PIECE_RUBYPART, nullptr, nullptr, 111);
    block.Add(EK_PIECE_TEXT, L"かんじ");
    block.Add(EK_PIECE_RUBYPARTEND, nullptr, nullptr, 111);
    block.Add(EK_PIECE_RUBYEND);
    block.Add(EK_PIECE_TEXT, L"!");
    // The area has no record, so this layout also covers atoms that the index cannot resolve.
    __EKFLOATDATA area;
    area.width = 100;
    area.height = 40;
    // The block has to be set before processing starts, because the processor pulls its first
    // piece from the provider as soon as ProcessContent runs.
    item->provider->SetBlockPieces(&block.pieces, __DK_BOX{0, 0, 300, 400}, true, &area);
    // The height is practically unlimited, so a single ProcessContent call can take in the whole
    // block and report that the stream is done.
    item->processor->SetBoundingBox(__MP_BOX{0, 0, 300, 1e9});
    ASSERT_EQ(MP_STREAM_DONE, item->processor->ProcessContent());
    // The processor returns a more general enumerator; the cast obtains the interface that can
    // walk single atoms, and null would mean that it is not supported.
    auto* atoms = dynamic_cast<IHTMLBlockLayoutEnumerator*>(item->processor->GetLayoutEnumerator());
    ASSERT_NE(nullptr, atoms);
    ASSERT_TRUE(atoms->BeginEnum());
    std::wstring laidOut;
    while (atoms->MoveToNextAtom()) {
      __MP_PIECEATOMINFO a;
      atoms->GetCurrentAtom(a);
      const __EKMERCATOMINFO* info = item->provider->FindIndexByAtom(a.nTextPos);
      // Passes over atoms without a record, such as the reserved float area, and atoms that are
      // not characters.
      if (!info || a.nAtomType != 0) continue;
      const wchar_t ch = info->text[a.nTextPos - info->firstAtom];
      // Compares the character that the engine laid out with the one found through the index. If
      // the two sides numbered atoms differently, the first shifted atom would fail here and be
      // named in the message.
      EXPECT_EQ(static_cast<uint32_t>(ch), a.chCode) << "atom " << a.nTextPos;
      // Line ends are compared like other characters but left out of the collected text, so the
      // expected string below stays on one line.
      if (ch != L'\r' && ch != L'\n') laidOut += ch;
    }
    atoms->EndEnum();
    // Shows the order of the layout: the small-caps text arrives in capitals, and the ruby base
    // comes before its reading.
    EXPECT_EQ(L"ab汉字cd SMALL CAPS漢字かんじ!", laidOut);
  }
  EXPECT_EQ(2, host.book.created);
  // Each item owned one processor, and the manager gave both back to the book that made them.
  EXPECT_EQ(2, host.book.destroyed);

  host.book.refuseProcessors = true;
  CEKMercManager refused(&host, 10);
  // When the book supplies no processor the manager hands out no item at all, so a caller who gets
  // an item can count on its processor.
  EXPECT_EQ(nullptr, refused.GetMercItem());
}

}  // namespace
