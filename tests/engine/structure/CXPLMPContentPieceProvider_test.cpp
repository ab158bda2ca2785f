// The layout content provider over display pieces made in memory: skips that end inside a
// piece, the end of the stream, picture boxes in output pixels, fonts of non-text pieces in
// pixels at every scale, indents, scripts, group records, and providers of two documents with
// different default faces read on two threads.
#include "engine/structure/CXPLMPContentPieceProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/font/CXPLFontEngineImpl.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "tests/engine/page/text/text_fixture.h"

namespace {

/// Pieces a test owns, deleted with it, and the list it lends the provider.
struct Pieces {
  CXPLDispTextPiece* Text(const wchar_t* text, bool noIndent = false) {
    auto* p = new CXPLDispTextPiece(text, noIndent, XPL_DISPPIECE_SUB_PLAIN);
    Add(std::unique_ptr<CXPLDispPiece>(p));
    return p;
  }
  CXPLDispImagePiece* Image(double w, double h, const CXPLPieceStyle* style = nullptr) {
    refs.push_back(std::make_unique<CXPLGraphicRef>());
    CXPLGraphicRef& ref = *refs.back();
    ref.m_box = __DK_BOX{0, 0, w, h};
    ref.m_bBoundaryValid = true;
    auto* p = new CXPLDispImagePiece(1, &ref);
    p->SetStyle(style);
    p->SetPieceAttrs(2, 1, 800, 0);
    Add(std::unique_ptr<CXPLDispPiece>(p));
    return p;
  }
  void Add(std::unique_ptr<CXPLDispPiece> p) {
    list.push_back(p.get());
    owned.push_back(std::move(p));
  }
  XPLDispPieceOwners owned;
  XPLDispPieceList list;  // owned, lent
  std::vector<std::unique_ptr<CXPLGraphicRef>> refs;
};

/// Reads the whole stream as the stream processor does: one record, many calls.
std::vector<__MP_CONTENTPIECE> ReadAll(CXPLMPContentPieceProvider& provider) {
  std::vector<__MP_CONTENTPIECE> out;
  __MP_CONTENTPIECE piece;
  for (int guard = 0; guard < 100 && CXPLMPContentPieceProvider::ReadContentStream(&provider, piece);
       ++guard)
    out.push_back(piece);
  return out;
}

std::wstring TextOf(const __MP_CONTENTPIECE& p) {
  return p.pszText ? std::wstring(p.pszText, static_cast<size_t>(p.nTextLen)) : L"";
}

/// A provider without a document, laying out in a box of 200 x 300 pixels.
struct Provider : CXPLMPContentPieceProvider {
  explicit Provider(double scale = 1) : CXPLMPContentPieceProvider(nullptr) {
    m_dScale = scale;
    m_nResolution = 96;
    m_dBoxWidth = 200;
    m_dBoxHeight = 300;
  }
};

// Document units of 0.1 mm at 96 dpi and scale 1.
double Px(double units) { return units * 0.1 / 25.4 * 96; }

}  // namespace

TEST(CXPLMPContentPieceProvider, SkipsAndTheEndOfTheStream) {
  struct Case {
    const char* name;
    std::vector<const wchar_t*> texts;  // null: a page break
    int skip;
    std::vector<std::wstring> texts_out;
    std::vector<int> firsts;
  };
  const Case kCases[] = {
      {"no skip", {L"abcdef", L"ghi"}, 0, {L"abcdef", L"ghi"}, {0, 6}},
      {"a skip inside the first piece hands out the rest", {L"abcdef", L"ghi"}, 2,
       {L"cdef", L"ghi"}, {0, 4}},
      {"a skip past whole pieces", {L"abc", L"defg", L"hi"}, 4, {L"efg", L"hi"}, {0, 3}},
      {"a skip to a piece's start", {L"abc", L"defg"}, 3, {L"defg"}, {0}},
      {"a skip past everything", {L"abc"}, 9, {}, {}},
      {"a page break ends the stream", {L"ab", nullptr, L"cd"}, 0, {L"ab"}, {0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Pieces pieces;
    for (const wchar_t* t : c.texts) {
      if (t) pieces.Text(t);
      else pieces.Add(std::make_unique<CXPLDispPageBreak>());
    }
    Provider provider;
    provider.SetDispPieces(nullptr, &pieces.list, c.skip);
    std::vector<__MP_CONTENTPIECE> got = ReadAll(provider);
    std::vector<std::wstring> texts;
    std::vector<int> firsts;
    for (const __MP_CONTENTPIECE& p : got) {
      texts.push_back(TextOf(p));
      firsts.push_back(p.nTextPos);
    }
    EXPECT_EQ(c.texts_out, texts);
    EXPECT_EQ(c.firsts, firsts);
  }
  __MP_CONTENTPIECE piece;
  EXPECT_FALSE(CXPLMPContentPieceProvider::ReadContentStream(nullptr, piece));
  Provider provider;
  EXPECT_FALSE(CXPLMPContentPieceProvider::ReadContentStream(&provider, piece));  // no list
}

TEST(CXPLMPContentPieceProvider, PictureBoxesInPixels) {
  struct Case {
    const char* name;
    double w, h;        // document units
    double margin;      // of the style, every side, document units
    int align;
    double right, bottom;  // expected, pixels
    double left;           // expected left margin
  };
  const double big = 1000;  // 377.95 px: wider than the 200 px box
  const Case kCases[] = {
      {"smaller than the box: kept, never enlarged", 100, 50, 0, 2, Px(100), Px(50), 0},
      {"wider than the box: scaled down to its width", big, 100, 0, 2, 200,
       Px(100) * 200 / Px(big), 0},
      {"margins leave less room", big, 100, 100, 2, 200 - 2 * Px(100),
       Px(100) * (200 - 2 * Px(100)) / Px(big), Px(100)},
      {"a left-aligned picture has no left margin", big, 100, 100, 0, 200 - Px(100),
       Px(100) * (200 - Px(100)) / Px(big), 0},
      {"margins as wide as the box go", 100, 50, 300, 2, Px(100), Px(50), 0},
      {"an infinite size lays out as nothing", HUGE_VAL, 10, 0, 2, 0, 0, 0},
      {"a NaN size lays out as nothing", 10, std::nan(""), 0, 2, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLPieceStyle style;
    if (c.margin > 0) {
      style.m_pMargin = std::make_unique<__XPL_PIECESTYLEMARGIN>();
      style.m_pMargin->m_dLeft = style.m_pMargin->m_dRight = c.margin;
    }
    Pieces pieces;
    pieces.Image(c.w, c.h, &style)->SetPieceAttrs(2, 1, 800, c.align);
    Provider provider;
    provider.SetDispPieces(nullptr, &pieces.list, 0);
    std::vector<__MP_CONTENTPIECE> got = ReadAll(provider);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(4, got[0].nPieceType);
    EXPECT_NEAR(c.right, got[0].rcObject.dX1, 1e-6);
    EXPECT_NEAR(c.bottom, got[0].rcObject.dY1, 1e-6);
    EXPECT_NEAR(c.left, got[0].dMarginLeft, 1e-6);
    EXPECT_EQ(800, got[0].nBaselinePerMille);
  }
}

// A picture's font becomes the line's font: in pixels, so its line grows with the scale.
TEST(CXPLMPContentPieceProvider, NonTextFontsAreInPixels) {
  CXPLPieceStyle style;
  __XPL_PIECESTYLEFONT font;
  font.m_strFamily = L"DejaVu Sans";
  font.m_dSize = 12;
  style.AddFontStyle(font);
  double sizes[2][2];  // [scale 1, 2][picture, new line after it]
  for (int s = 0; s < 2; ++s) {
    Pieces pieces;
    pieces.Image(100, 100, &style);
    pieces.Add(std::make_unique<CXPLDispNewLine>(false));
    Provider provider(s + 1);
    provider.SetDispPieces(nullptr, &pieces.list, 0);
    std::vector<__MP_CONTENTPIECE> got = ReadAll(provider);
    ASSERT_EQ(2u, got.size());
    sizes[s][0] = got[0].font.dFontSize;
    sizes[s][1] = got[1].font.dFontSize;
  }
  EXPECT_DOUBLE_EQ(16, sizes[0][0]);  // 12 pt at 96 dpi
  EXPECT_DOUBLE_EQ(2 * sizes[0][0], sizes[1][0]);
  EXPECT_DOUBLE_EQ(2 * sizes[0][1], sizes[1][1]);
}

TEST(CXPLMPContentPieceProvider, IndentsAndScripts) {
  Pieces pieces;
  pieces.Text(L"ab", true);  // the text after it starts without an indent
  pieces.Text(L"cd");
  pieces.Text(L"ef")->SetPieceAttrs(14, 1, 1000, 0);  // superscript
  pieces.Text(L"gh");
  Provider provider;
  provider.SetDispPieces(nullptr, &pieces.list, 0);
  std::vector<__MP_CONTENTPIECE> got = ReadAll(provider);
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ(2.0, got[0].dFirstLineIndent);
  EXPECT_EQ(0.0, got[1].dFirstLineIndent);
  EXPECT_EQ(0.0, got[1].dParaFirstLineIndent);
  EXPECT_EQ(2.0, got[2].dFirstLineIndent);
  // Without a style: the default face at 10 pt, in pixels.
  const double tenPt = 10.0 / 72 * 96;
  EXPECT_DOUBLE_EQ(tenPt, got[0].font.dFontSize);
  EXPECT_EQ(std::wstring(provider.GetDefaultFaceName()),
            static_cast<const wchar_t*>(got[0].font.pszFontName));
  EXPECT_TRUE(got[2].font.bFlag2);
  EXPECT_DOUBLE_EQ(tenPt, got[2].font.dFontSize);  // the line keeps the text's size
  EXPECT_FALSE(got[3].font.bFlag2);
}

TEST(CXPLMPContentPieceProvider, GroupsHandOutTheirRecords) {
  Pieces pieces;
  auto text = [](const wchar_t* s) {
    return std::make_unique<CXPLDispTextPiece>(s, false, XPL_DISPPIECE_SUB_PLAIN);
  };
  XPLDispPieceOwners base, ruby, lines;
  base.push_back(text(L"漢字"));
  ruby.push_back(text(L"かん"));
  ruby.push_back(text(L"じ"));
  pieces.Add(std::make_unique<CXPLDispRubyPiece>(std::move(base), std::move(ruby), 0, 0));
  lines.push_back(text(L"ab"));
  lines.push_back(text(L"cde"));
  pieces.Add(std::make_unique<CXPLDispCombLinesPiece>(std::move(lines), 2));
  Provider provider;
  provider.SetDispPieces(nullptr, &pieces.list, 0);
  std::vector<__MP_CONTENTPIECE> got = ReadAll(provider);
  ASSERT_EQ(2u, got.size());
  ASSERT_EQ(6, got[0].nPieceType);
  auto* r = static_cast<const __MP_RUBYGROUP*>(got[0].pGroup);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(1, r->nBaseCount);
  EXPECT_EQ(2, r->nRubyCount);
  ASSERT_EQ(8, got[1].nPieceType);
  auto* c = static_cast<const __MP_COMBINELINESGROUP*>(got[1].pGroup);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(2, c->nCount);
  EXPECT_EQ(0, c->nConsumed);
  // The processor reads every counted atom: each must be there (the sanitizer watches).
  std::wstring seen;
  for (int i = 0; i < r->nBaseCount; ++i) seen += r->pBase[i].pszText;
  for (int i = 0; i < r->nRubyCount; ++i) seen += r->pRuby[i].pszText;
  for (int i = 0; i < c->nCount; ++i) seen += c->pItems[i].pszText;
  EXPECT_EQ(L"漢字かんじabcde", seen);
  const int rubyCount = static_cast<int>(pieces.list[0]->GetElementCount());
  EXPECT_EQ(rubyCount, got[1].nTextPos);

  // A start inside the combined lines: the ruby is passed over, the group starts 1 in and
  // counts only what it hands out.
  provider.SetDispPieces(nullptr, &pieces.list, rubyCount + 1);
  got = ReadAll(provider);
  ASSERT_EQ(1u, got.size());
  c = static_cast<const __MP_COMBINELINESGROUP*>(got[0].pGroup);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(1, c->nConsumed);
  EXPECT_EQ(0, got[0].nTextPos);
  EXPECT_EQ(4, provider.GetConsumed());
}

// Each provider keeps its own copy of its document's default face: two documents read at once
// see their own, and a provider outlives its document's font engine.
TEST(CXPLMPContentPieceProvider, EachProviderOwnsItsDefaultFace) {
  text_test::StartEngine();
  const wchar_t* faces[2] = {L"DejaVu Sans", L"WenQuanYi Zen Hei"};
  std::unique_ptr<CXPLParserContext> contexts[2];
  std::unique_ptr<CXPLMPContentPieceProvider> providers[2];
  for (int d = 0; d < 2; ++d) {
    contexts[d] = std::make_unique<CXPLParserContext>(L"/nonexistent");
    ASSERT_EQ(0, contexts[d]->InitFontEngine());
    CXPLFontEngineImpl* engine = CXPLFontEngineImpl::Of(contexts[d].get());
    ASSERT_NE(nullptr, engine);
    engine->SetDefaultFont(faces[d], DK_CHARSET_GB);
    providers[d] = std::make_unique<CXPLMPContentPieceProvider>(contexts[d].get());
    providers[d]->m_dScale = 1;
    ASSERT_EQ(std::wstring(faces[d]), providers[d]->GetDefaultFaceName());
  }
  bool own[2] = {true, true};
  auto run = [&](int d) {
    for (int round = 0; round < 200; ++round) {
      Pieces pieces;
      pieces.Text(L"text");
      providers[d]->SetDispPieces(nullptr, &pieces.list, 0);
      for (const __MP_CONTENTPIECE& p : ReadAll(*providers[d]))
        if (std::wstring(static_cast<const wchar_t*>(p.font.pszFontName)) != faces[d])
          own[d] = false;
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_TRUE(own[0]);
  EXPECT_TRUE(own[1]);

  contexts[0]->UnInitFontEngine();  // the document's engine goes; the provider reads on
  Pieces pieces;
  pieces.Text(L"text");
  providers[0]->SetDispPieces(nullptr, &pieces.list, 0);
  std::vector<__MP_CONTENTPIECE> got = ReadAll(*providers[0]);
  ASSERT_EQ(1u, got.size());
  EXPECT_EQ(std::wstring(faces[0]), static_cast<const wchar_t*>(got[0].font.pszFontName));
}
