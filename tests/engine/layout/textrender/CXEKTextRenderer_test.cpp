// The standalone text renderer: its paint life cycle, and plain text laid out
// by its own simple block processor and drawn on a white bitmap.
#include "engine/layout/textrender/CXEKTextRenderer.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/layout/core/MPEngineStartHook.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"
#include "engine/layout/fontengine/CXPLMPFontEngine.h"
#include "tests/engine/page/text/text_fixture.h"

namespace {

const __DK_MATRIX kIdentity;

void Start() {
  static bool once = [] {
    XEKAddStartHook(MPEngineStartHook());
    text_test::StartEngine();
    return true;
  }();
  (void)once;
}

/// A white page for the renderer's own device.
struct Page {
  Page(int w, int h) : words(static_cast<size_t>(w) * h, 0xFFFFFFFF) {
    bmp.width = w;
    bmp.height = h;
    bmp.format = DK_BITMAP_OPAQUE;
    bmp.rowBytes = 4 * w;
    bmp.resolution = 96;
    bmp.pixels = words.data();
  }
  uint32_t At(int x, int y) const { return words[static_cast<size_t>(y) * bmp.width + x]; }
  bool Inked(int x0, int y0, int x1, int y1) const {
    for (int y = std::max(0, y0); y < std::min(bmp.height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(bmp.width, x1); ++x)
        if (At(x, y) != 0xFFFFFFFF) return true;
    return false;
  }
  std::vector<uint32_t> words;
  __DK_OUTPUTBITMAP bmp;
};

struct Renderer {
  Renderer() {
    Start();
    EXPECT_EQ(DKR_OK, XEK_CreateTextRenderer(r));
  }
  ~Renderer() { EXPECT_EQ(0, XEK_DestroyTextRenderer(r)); }
  /// Both slots of the layout, and the drawing font (the wide one is loaded
  /// last).
  void Fonts(double size) {
    ISimpleBlockProcessor* p = r->GetSimpleBlockProcessor();
    ASSERT_NE(nullptr, p);
    ASSERT_NE(0, p->LoadFont(MP_CHARSET_NARROW, L"DejaVu Sans", size));
    ASSERT_NE(0, p->LoadFont(MP_CHARSET_WIDE, L"WenQuanYi Zen Hei", size));
  }
  /// Begins a paint on the page with black text.
  long Paint(__DK_OUTPUTBITMAP& bmp) {
    long rc = r->BeginPaint(DK_OUTPUTDEV_BITMAP, &bmp, kIdentity, 8);
    if (rc == 0) r->SetTextStyle({});
    return rc;
  }
  CXEKTextRenderer* r = nullptr;
};

}  // namespace

// Runs as its own process (one suite per test case), before anything starts the
// engine.
TEST(TextRendererNotStarted, CreateAnswers10) {
  ASSERT_EQ(0, XEKStartCount());
  CXEKTextRenderer* r = reinterpret_cast<CXEKTextRenderer*>(&r);
  EXPECT_EQ(XEKR_NOT_STARTED, XEK_CreateTextRenderer(r));
  EXPECT_EQ(nullptr, r);
  EXPECT_EQ(DKR_INVALIDARG, XEK_DestroyTextRenderer(nullptr));
}

// Made directly while nothing is started, the renderer has no font engine and no processor:
// it exists, but every paint fails.
TEST(TextRendererNotStarted, WithoutFontEngineEveryPaintFails) {
  ASSERT_EQ(0, XEKStartCount());
  CXEKTextRenderer r;
  EXPECT_EQ(nullptr, r.GetFontEngine());
  EXPECT_EQ(nullptr, r.GetSimpleBlockProcessor());
  Page page(20, 20);
  EXPECT_EQ(XEKR_TEXTRENDER_NOFONT, r.BeginPaint(DK_OUTPUTDEV_BITMAP, &page.bmp, kIdentity, 8));
  EXPECT_FALSE(r.IsPainting());
  EXPECT_EQ(DKR_FAILED, r.DrawCharacter(L'H', {5, 15}));
  EXPECT_EQ(DKR_FAILED, r.SetDefaultFontFaceName(L"DejaVu Sans", DK_CHARSET_ANSI));
  EXPECT_EQ(nullptr, r.GetDefaultFontFaceName(DK_CHARSET_ANSI));
  EXPECT_EQ(0, r.EndPaint());
  EXPECT_FALSE(page.Inked(0, 0, 20, 20));
}

TEST(TextRenderer, IdleRendererRefusesEverything) {
  Renderer t;
  Page page(20, 20);
  const __DK_POS at{5, 15};
  struct Row {
    const char* name;
    long (*call)(CXEKTextRenderer*, const __DK_POS&);
  } rows[] = {
      {"clip",
       [](CXEKTextRenderer* r, const __DK_POS&) {
         return r->SetClipRect({0, 0, 5, 5});
       }},
      {"style", [](CXEKTextRenderer* r, const __DK_POS&) { return r->SetTextStyle({}); }},
      {"char", [](CXEKTextRenderer* r, const __DK_POS& p) { return r->DrawCharacter(L'A', p); }},
      {"chars",
       [](CXEKTextRenderer* r, const __DK_POS& p) { return r->DrawCharacters(L"A", &p, -1); }},
  };
  for (const Row& row : rows) EXPECT_EQ(DKR_FAILED, row.call(t.r, at)) << row.name;
  EXPECT_EQ(0, t.r->EndPaint());
  EXPECT_EQ(DKR_INVALIDARG, t.r->BeginPaint(DK_OUTPUTDEV_BITMAP, nullptr, kIdentity, 8));
  EXPECT_FALSE(t.r->IsPainting());
  EXPECT_FALSE(page.Inked(0, 0, 20, 20));
}

TEST(TextRenderer, SecondBeginPaintKeepsTheFirstAndEndPaintTwiceIsHarmless) {
  Renderer t;
  t.Fonts(16);
  Page first(40, 40), second(40, 40);
  ASSERT_EQ(0, t.Paint(first.bmp));
  EXPECT_EQ(XEKR_TEXTRENDER_PAINTING,
            t.r->BeginPaint(DK_OUTPUTDEV_BITMAP, &second.bmp, kIdentity, 8));
  EXPECT_EQ(0, t.r->DrawCharacter(L'H', {5, 25}));
  EXPECT_EQ(0, t.r->EndPaint());
  EXPECT_EQ(0, t.r->EndPaint());
  EXPECT_TRUE(first.Inked(0, 0, 40, 40));
  EXPECT_FALSE(second.Inked(0, 0, 40, 40));
  // Idle again: a new paint may begin.
  EXPECT_EQ(0, t.r->BeginPaint(DK_OUTPUTDEV_BITMAP, &second.bmp, kIdentity, 8));
  EXPECT_EQ(0, t.r->EndPaint());
}

TEST(TextRenderer, DrawCharactersStopsAtCountOrTheEnd) {
  const wchar_t* text = L"HHHHHHHHHH";
  struct Row {
    const char* name;
    long count;
    int drawn;
  } rows[] = {{"whole text", -1, 10},
              {"first three", 3, 3},
              {"none", 0, 0},
              {"more than the text", 50, 10}};
  for (const Row& row : rows) {
    Renderer t;
    t.Fonts(16);
    Page page(300, 30);
    std::vector<__DK_POS> at;
    for (int i = 0; i < 10; ++i) at.push_back({5.0 + 28 * i, 22});
    ASSERT_EQ(0, t.Paint(page.bmp));
    EXPECT_EQ(0, t.r->DrawCharacters(text, at.data(), row.count)) << row.name;
    EXPECT_EQ(DKR_INVALIDARG, t.r->DrawCharacters(nullptr, at.data(), row.count)) << row.name;
    EXPECT_EQ(DKR_INVALIDARG, t.r->DrawCharacters(text, nullptr, row.count)) << row.name;
    t.r->EndPaint();
    for (int i = 0; i < 10; ++i)
      EXPECT_EQ(i < row.drawn, page.Inked(3 + 28 * i, 0, 3 + 28 * i + 26, 30))
          << row.name << " cell " << i;
  }
}

TEST(TextRenderer, StyleComponentsAreClamped) {
  Renderer t;
  t.Fonts(40);
  Page page(60, 60);
  ASSERT_EQ(0, t.Paint(page.bmp));
  __XEK_TEXTRENDERSTYLE style;
  style.alpha = 255;
  style.red = 300;
  style.green = 0;
  style.blue = -5;
  EXPECT_EQ(0, t.r->SetTextStyle(style));
  EXPECT_EQ(0, t.r->DrawCharacter(L'\x25A0', {5, 50}));  // a filled square
  t.r->EndPaint();
  int solid = 0;
  for (uint32_t w : page.words) {
    const int red = (w >> 16) & 0xFF, green = (w >> 8) & 0xFF, blue = w & 0xFF;
    EXPECT_EQ(255, red);
    EXPECT_EQ(green, blue);  // white blended toward (255, 0, 0)
    if (blue == 0) ++solid;
  }
  EXPECT_GT(solid, 100);
}

TEST(TextRenderer, ClipKeepsInkInsideTheBox) {
  Renderer t;
  t.Fonts(40);
  Page page(60, 60);
  ASSERT_EQ(0, t.Paint(page.bmp));
  EXPECT_EQ(0, t.r->SetClipRect({0, 0, 25, 60}));
  EXPECT_EQ(0, t.r->DrawCharacter(L'\x25A0', {5, 50}));
  t.r->EndPaint();
  EXPECT_TRUE(page.Inked(0, 0, 25, 60));
  EXPECT_FALSE(page.Inked(26, 0, 60, 60));
}

// Mixed text laid out by the renderer's processor and drawn at the enumerated
// origins leaves ink only inside the characters' boxes, and some inside every
// visible character's box.
TEST(TextRenderer, LaidOutTextInksOnlyItsCharacterBoxes) {
  struct Row {
    const char* name;
    const wchar_t* text;
  } rows[] = {
      {"latin", L"Quick brown fox jumps over the lazy dog."},
      {"mixed",
       L"\x4E2D\x6587"
       L"abc\x3002\x201C\x6D4B\x8BD5\x201D"
       L" English text."},
  };
  for (const Row& row : rows) {
    Renderer t;
    t.Fonts(16);
    ISimpleBlockProcessor* p = t.r->GetSimpleBlockProcessor();
    const int w = 160, h = 120;
    p->SetBoundingBox({4, 4, w - 4.0, h - 4.0});
    ASSERT_EQ(MP_SIMPLE_DONE, p->ProcessText(row.text, false)) << row.name;
    auto* e = static_cast<ISimpleBlockLayoutEnumerator*>(p->GetLayoutEnumerator());
    ASSERT_TRUE(e->BeginEnum());
    std::vector<__MP_CHARINFO> chars;
    for (bool more = e->MoveToNextChar(); more; more = e->MoveToNextChar()) {
      __MP_CHARINFO c;
      e->GetCurrentChar(c);
      if (c.bVisible && c.chCode > L' ') chars.push_back(c);
    }
    e->EndEnum();
    ASSERT_GT(chars.size(), 10u) << row.name;

    // The drawing font is the engine's current one: the wide face, which also has Latin.
    ASSERT_NE(0, t.r->GetFontEngine()->SetActiveFont(L"WenQuanYi Zen Hei"));
    Page page(w, h);
    ASSERT_EQ(0, t.Paint(page.bmp));
    for (const __MP_CHARINFO& c : chars)
      EXPECT_EQ(0, t.r->DrawCharacter(static_cast<wchar_t>(c.chCode), {c.dX, c.dY}))
          << row.name << " U+" << std::hex << c.chCode << std::dec << " at " << c.dX << "," << c.dY;
    t.r->EndPaint();

    const double slack = 1.5;  // antialiased edges
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (page.At(x, y) == 0xFFFFFFFF) continue;
        bool inside = false;
        for (const __MP_CHARINFO& c : chars)
          inside = inside || (x + 1 > c.rcBox.dX0 - slack && x < c.rcBox.dX1 + slack &&
                              y + 1 > c.rcBox.dY0 - slack && y < c.rcBox.dY1 + slack);
        ASSERT_TRUE(inside) << row.name << " stray ink at " << x << "," << y;
      }
    for (const __MP_CHARINFO& c : chars)
      EXPECT_TRUE(page.Inked(static_cast<int>(c.rcBox.dX0), static_cast<int>(c.rcBox.dY0),
                             static_cast<int>(c.rcBox.dX1) + 1, static_cast<int>(c.rcBox.dY1) + 1))
          << row.name << " no ink for U+" << std::hex << c.chCode << std::dec;
  }
}

TEST(TextRenderer, DefaultFaceNames) {
  Renderer t;
  EXPECT_STREQ(L"SimSun", t.r->GetDefaultFontFaceName(DK_CHARSET_GB));
  EXPECT_EQ(0, t.r->SetDefaultFontFaceName(L"DejaVu Sans", DK_CHARSET_ANSI));
  EXPECT_STREQ(L"DejaVu Sans", t.r->GetDefaultFontFaceName(DK_CHARSET_ANSI));
  // A face the catalogue does not know leaves the default as it was.
  EXPECT_EQ(0, t.r->SetDefaultFontFaceName(L"No Such Face At All", DK_CHARSET_ANSI));
  EXPECT_STREQ(L"DejaVu Sans", t.r->GetDefaultFontFaceName(DK_CHARSET_ANSI));
}

// A refused surface leaves the renderer idle, or painting without a renderer when the device
// was made; either way nothing is drawn and EndPaint returns it to idle.
TEST(TextRenderer, BeginPaintFailures) {
  Page good(20, 20);
  __DK_OUTPUTBITMAP noPixels = good.bmp;
  noPixels.pixels = nullptr;
  struct Row {
    const char* name;
    DK_OUTPUTDEV_TYPE type;
    void* target;
    long rc;
  } rows[] = {
      {"no target", DK_OUTPUTDEV_BITMAP, nullptr, 5},
      {"bitmap without pixels", DK_OUTPUTDEV_BITMAP, &noPixels, DKR_DEVICE_NOPIXELS},
      {"unknown device", 77, &good.bmp, DKR_DEVICE_UNSUPPORTED},
  };
  for (const Row& row : rows) {
    Renderer t;
    t.Fonts(16);
    EXPECT_EQ(row.rc, t.r->BeginPaint(row.type, row.target, kIdentity, 8)) << row.name;
    EXPECT_EQ(DKR_FAILED, t.r->DrawCharacter(L'H', {5, 15})) << row.name;
    EXPECT_EQ(0, t.r->EndPaint()) << row.name;
    EXPECT_FALSE(t.r->IsPainting()) << row.name;
    EXPECT_FALSE(good.Inked(0, 0, 20, 20)) << row.name;
  }
}

// A glyph too large for a coverage bitmap at BeginPaint is drawn as an outline instead.
TEST(TextRenderer, LargeTextIsDrawnAsOutlines) {
  struct Row {
    const char* name;
    double size;
    float scale;
  } rows[] = {{"small bitmap", 20, 1}, {"large size", 200, 1}, {"scaled up", 20, 10}};
  for (const Row& row : rows) {
    Renderer t;
    t.Fonts(row.size);
    Page page(260, 260);
    __DK_MATRIX m;
    m.a = m.d = row.scale;
    ASSERT_EQ(0, t.r->BeginPaint(DK_OUTPUTDEV_BITMAP, &page.bmp, m, 8)) << row.name;
    t.r->SetTextStyle({});
    const double baseline = 220 / row.scale;
    EXPECT_EQ(0, t.r->DrawCharacter(L'\x25A0', {10 / row.scale, baseline})) << row.name;
    t.r->EndPaint();
    // Ink on the baseline's side of the origin only, and some of it.
    EXPECT_TRUE(page.Inked(0, 0, 260, 225)) << row.name;
    EXPECT_FALSE(page.Inked(0, 240, 260, 260)) << row.name;
  }
}

// The layout's font interface over the document engine: whole sizes, lengths that follow
// the size, and the signs the layout expects.
TEST(TextRendererFontEngine, SizesAndMetrics) {
  Renderer t;
  CXPLMPFontEngine* e = t.r->GetFontEngine();
  ASSERT_NE(nullptr, e);
  ASSERT_NE(0, e->LoadFont(L"DejaVu Sans", 10, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
  struct Size {
    double asked, kept;
  } sizes[] = {{0.3, 1}, {-5, 1}, {12.4, 12}, {12.6, 12}, {40, 40}};
  for (const Size& s : sizes) {
    e->SetFontSize(s.asked);
    EXPECT_EQ(s.kept, e->GetDKFont().m_dSize) << s.asked;
  }
  e->SetFontSize(10);
  const double w10 = e->GetCharWidth(L'M');
  e->SetFontSize(20);
  const double w20 = e->GetCharWidth(L'M');
  EXPECT_GT(w10, 3);
  EXPECT_NEAR(2 * w10, w20, 0.5);
  EXPECT_GT(e->GetMaxAscent(), 0);
  EXPECT_LT(e->GetMaxDescent(), 0);
  EXPECT_GE(e->GetMaxHeight(), e->GetMaxAscent() - e->GetMaxDescent() - 0.5);

  // Bold and italic go to the engine as its own style bits, not the layout's numbers.
  ASSERT_NE(0, e->LoadFont(L"DejaVu Sans", 10, MP_FONTSTYLE_ITALIC, MP_FONTWEIGHT_BOLD));
  EXPECT_EQ(700, e->GetDKFont().m_nWeight);
  ASSERT_NE(0, e->LoadFont(L"DejaVu Sans", 10, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
  EXPECT_EQ(0, e->GetDKFont().m_nStyle);
  EXPECT_EQ(400, e->GetDKFont().m_nWeight);
}

namespace {

/// A deterministic book of Chinese runs with their punctuation, Latin words and line feeds.
std::wstring Book(size_t length) {
  std::mt19937 rng(11);
  const std::wstring punct = L"\uFF0C\u3002\u201C\u201D\u3001\uFF01";
  std::wstring out;
  while (out.size() < length) {
    const unsigned kind = rng() % 10;
    if (kind < 5) {
      for (unsigned i = 0, n = 2 + rng() % 20; i < n; ++i)
        out += static_cast<wchar_t>(0x4E00 + rng() % 3000);
      out += punct[rng() % punct.size()];
    } else if (kind < 9) {
      for (unsigned w = 0, n = 1 + rng() % 8; w < n; ++w) {
        for (unsigned i = 0, m = 1 + rng() % 10; i < m; ++i)
          out += static_cast<wchar_t>(L'a' + rng() % 26);
        out += L' ';
      }
    } else {
      out += L'\n';
    }
  }
  out.resize(length);
  return out;
}

void ExpectGolden(Page& page, const std::string& name) {
  text_test::ExpectGoldenPage(page.words, page.bmp.width, page.bmp.height,
                              "tests/engine/layout/textrender/goldens/" + name + ".png");
}

}  // namespace

// The first pages of a book: each takes some of the text, the pages together take it in
// order, and each page's ink lies inside its characters' boxes and matches its picture.
TEST(TextRendererBook, FirstPagesInkOnlyTheirCharacters) {
  Renderer t;
  t.Fonts(14);
  ISimpleBlockProcessor* p = t.r->GetSimpleBlockProcessor();
  const std::wstring book = Book(4000);
  const int w = 240, h = 320;
  size_t pos = 0;
  for (int number = 1; number <= 3; ++number) {
    p->SetBoundingBox({10, 10, w - 10.0, h - 10.0});
    const int rc = p->ProcessText(book.c_str() + pos, false);
    ASSERT_TRUE(rc == MP_SIMPLE_FULL || rc == MP_SIMPLE_DONE) << number;
    auto* e = static_cast<ISimpleBlockLayoutEnumerator*>(p->GetLayoutEnumerator());
    ASSERT_TRUE(e->BeginEnum());
    const long consumed = e->GetCharCount();
    std::wstring source;
    std::vector<__MP_CHARINFO> chars;
    for (bool more = e->MoveToNextChar(); more; more = e->MoveToNextChar()) {
      __MP_CHARINFO c;
      e->GetCurrentChar(c);
      if (!c.bGenerated) source += static_cast<wchar_t>(c.chCode);
      if (c.bVisible && c.chCode > L' ' && c.chCode != 0x3000) chars.push_back(c);
    }
    e->EndEnum();
    ASSERT_GT(consumed, 0) << number;
    EXPECT_EQ(book.substr(pos, source.size()), source) << number;
    pos += static_cast<size_t>(consumed);

    ASSERT_NE(0, t.r->GetFontEngine()->SetActiveFont(L"WenQuanYi Zen Hei"));
    Page page(w, h);
    ASSERT_EQ(0, t.Paint(page.bmp));
    for (const __MP_CHARINFO& c : chars)
      t.r->DrawCharacter(static_cast<wchar_t>(c.chCode), {c.dX, c.dY});
    t.r->EndPaint();
    const double slack = 1.5;
    long stray = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (page.At(x, y) == 0xFFFFFFFF) continue;
        bool inside = false;
        for (size_t i = 0; i < chars.size() && !inside; ++i) {
          const __MP_BOX& b = chars[i].rcBox;
          inside = x + 1 > b.dX0 - slack && x < b.dX1 + slack && y + 1 > b.dY0 - slack &&
                   y < b.dY1 + slack;
        }
        stray += inside ? 0 : 1;
      }
    EXPECT_EQ(0, stray) << "page " << number;
    ExpectGolden(page, "textrender_page" + std::to_string(number));
  }
  EXPECT_LT(pos, book.size());
}
