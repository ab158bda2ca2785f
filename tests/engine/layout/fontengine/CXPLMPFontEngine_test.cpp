// The layout's font interface over document font engines: faces resolved once per (name,
// style, weight), the width cache's choice of entry to reuse, whole sizes, and two documents
// measured on two threads at once.
#include "engine/layout/fontengine/CXPLMPFontEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/font/CXPLFontEngineImpl.h"
#include "tests/engine/page/text/text_fixture.h"

namespace {

/// A document's font engine, started as a document starts its own.
struct DocFonts {
  DocFonts() {
    text_test::StartEngine();
    EXPECT_EQ(0, engine.InitFreeType());
  }
  ~DocFonts() { engine.DoneFreeType(); }
  CXPLFontEngineImpl engine;
};

struct Pair {
  long id;
  double size;
  int lookups;  // look-ups made once the pair is current
};

}  // namespace

TEST(CCharWidthCache, ReusesTheIdleOrLeastUsedEntry) {
  struct Case {
    const char* name;
    std::vector<Pair> switches;
    long expectGone;  // the font id no entry holds afterwards (0: none went)
  };
  std::vector<Pair> five = {{1, 10, 5}, {2, 10, 1}, {3, 10, 3}, {4, 10, 4}, {5, 10, 2}};
  auto with = [&](std::vector<Pair> tail) {
    std::vector<Pair> all = five;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Font 1 is looked up most but then left idle while 3 and 4 alternate for 20 switches.
  std::vector<Pair> idle = {{1, 10, 100}, {2, 10, 1}, {3, 10, 9}, {4, 10, 9}, {5, 10, 9}};
  for (int i = 0; i < 10; ++i) {
    idle.push_back({3, 10, 1});
    idle.push_back({4, 10, 1});
  }
  idle.push_back({6, 10, 0});
  std::vector<Pair> recent = idle;
  recent.insert(recent.end() - 1, {1, 10, 0});  // font 1 used again just before
  const Case kCases[] = {
      {"a sixth pair takes the entry looked up least", with({{6, 10, 0}}), 2},
      {"a held pair is switched to, nothing goes", with({{3, 10, 0}, {1, 10, 0}}), 0},
      {"sizes within 0.0001 are one pair", with({{3, 10.00005, 0}}), 0},
      {"another size is another pair", with({{3, 11, 0}}), 2},
      {"an entry idle for 19 switches goes first, whatever its hits", idle, 1},
      {"of several idle entries, the one idle longest", recent, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CCharWidthCache cache;
    for (const Pair& p : c.switches) {
      cache.ChangeFontSettings(p.id, p.size);
      for (int i = 0; i < p.lookups; ++i) cache.Lookup(static_cast<uint32_t>('a' + i % 3)) = 1;
    }
    const Pair& last = c.switches.back();
    const auto& current = cache.At(cache.CurrentIndex());
    EXPECT_EQ(last.id, current.m_nFontID);
    EXPECT_NEAR(last.size, current.m_dSize, 0.0001);
    std::vector<long> held;
    for (int i = 0; i < CCharWidthCache::kEntries; ++i) held.push_back(cache.At(i).m_nFontID);
    for (long id = 1; id <= 5; ++id) {
      bool present = std::find(held.begin(), held.end(), id) != held.end();
      EXPECT_EQ(id != c.expectGone, present) << "font " << id;
    }
  }
}

TEST(CCharWidthCache, ANewPairStartsEmpty) {
  CCharWidthCache cache;
  cache.ChangeFontSettings(1, 10);
  cache.Lookup('a') = 7;
  cache.ChangeFontSettings(2, 10);
  EXPECT_EQ(0, cache.Lookup('a'));
  cache.ChangeFontSettings(1, 10);
  EXPECT_EQ(7, cache.Lookup('a'));
}

TEST(CCharWidthCache, PairTableKeepsEveryPairThroughItsGrowth) {
  CCharWidthCache::PairTable table;
  auto pairOf = [](uint64_t i) { return (i * 7919) << 32 | (i * 104729 & 0xFFFFFFFF); };
  const uint64_t kPairs = 5000;
  for (uint64_t i = 0; i < kPairs; ++i) {
    CCharWidthCache::Kerning& k = table[pairOf(i)];
    EXPECT_FALSE(k.measured);
    k.measured = true;
    k.value = static_cast<double>(i);
  }
  EXPECT_EQ(kPairs, table.size());
  for (uint64_t i = 0; i < kPairs; ++i) EXPECT_EQ(static_cast<double>(i), table[pairOf(i)].value);
  EXPECT_EQ(kPairs, table.size());
  // The largest pair a character past Unicode makes is a pair like any other.
  table[~0ull].value = -1;
  EXPECT_EQ(-1, table[~0ull].value);
  table.clear();
  EXPECT_EQ(0u, table.size());
  EXPECT_FALSE(table[pairOf(3)].measured);
}

TEST(CXPLMPFontEngine, OneFaceLoadPerNameStyleAndWeight) {
  DocFonts doc;
  CXPLMPFontEngine e(&doc.engine);
  struct Step {
    const wchar_t* face;
    MP_FONTSTYLE_TYPE style;
    MP_FONTWEIGHT_TYPE weight;
    uint64_t loads;  // face loads so far
  };
  const Step kSteps[] = {
      {L"DejaVu Sans", MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL, 1},
      {L"DejaVu Sans", MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL, 1},
      {L"DejaVu Sans", MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_BOLD, 2},
      {L"DejaVu Sans", MP_FONTSTYLE_ITALIC, MP_FONTWEIGHT_BOLD, 3},
      {L"DejaVu Serif", MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL, 4},
      {L"DejaVu Sans", MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL, 4},
      {L"DejaVu Sans", MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_BOLD, 4},
      {L"DejaVu Serif", MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL, 4},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(testing::Message() << std::wstring(s.face).size() << " loads " << s.loads);
    ASSERT_EQ(1, e.LoadFont(s.face, 12, s.style, s.weight));
    EXPECT_EQ(s.loads, e.GetStats().m_nFaceLoads);
    EXPECT_EQ(std::wstring(s.face), std::wstring(e.GetDKFont().m_pFaceName));
    EXPECT_EQ(s.weight == MP_FONTWEIGHT_BOLD ? 700 : 400, e.GetDKFont().m_nWeight);
  }
  // Widths: measured once per character and (font, size), then from the cache.
  ASSERT_EQ(1, e.LoadFont(L"DejaVu Sans", 12, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
  const uint64_t before = e.GetStats().m_nWidthMeasures;
  const double w = e.GetCharWidth(L'M');
  for (int i = 0; i < 50; ++i) EXPECT_EQ(w, e.GetCharWidth(L'M'));
  EXPECT_EQ(before + 1, e.GetStats().m_nWidthMeasures);
  EXPECT_GT(w, 5);
  ASSERT_EQ(1, e.SetFontSize(24));
  EXPECT_NEAR(2 * w, e.GetCharWidth(L'M'), 1);
  EXPECT_EQ(before + 2, e.GetStats().m_nWidthMeasures);
}

TEST(CXPLMPFontEngine, KerningIsMeasuredOncePerPairFontAndSize) {
  DocFonts doc;
  CXPLMPFontEngine e(&doc.engine);
  ASSERT_EQ(1, e.LoadFont(L"DejaVu Sans", 40, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
  ASSERT_TRUE(e.HasKerning());
  double av = 0, y = 1;
  ASSERT_EQ(1, e.GetKerning(L'A', L'V', &av, &y));
  EXPECT_LT(av, 0);  // A and V move together
  EXPECT_EQ(0, y);
  EXPECT_EQ(1u, e.GetStats().m_nKerningMeasures);
  for (int i = 0; i < 50; ++i) {
    double x = 0;
    EXPECT_EQ(1, e.GetKerning(L'A', L'V', &x, nullptr));
    EXPECT_EQ(av, x);
  }
  EXPECT_EQ(1u, e.GetStats().m_nKerningMeasures);
  // Another size is measured afresh and scales; the first size's pairs are still held.
  ASSERT_EQ(1, e.SetFontSize(80));
  double big = 0;
  ASSERT_EQ(1, e.GetKerning(L'A', L'V', &big, nullptr));
  EXPECT_NEAR(2 * av, big, 0.01);
  EXPECT_EQ(2u, e.GetStats().m_nKerningMeasures);
  ASSERT_EQ(1, e.SetFontSize(40));
  double again = 0;
  ASSERT_EQ(1, e.GetKerning(L'A', L'V', &again, nullptr));
  EXPECT_EQ(av, again);
  EXPECT_EQ(2u, e.GetStats().m_nKerningMeasures);
  // A pair the face cannot kern (no glyph for a character past Unicode) answers 0 each time,
  // also from the cache.
  for (int i = 0; i < 2; ++i) {
    double x = 5;
    EXPECT_EQ(0, e.GetKerning(L'A', static_cast<wchar_t>(0x7FFFFFFF), &x, nullptr));
    EXPECT_EQ(0, x);
  }
  EXPECT_EQ(3u, e.GetStats().m_nKerningMeasures);
}

TEST(CXPLMPFontEngine, MetricsAreMeasuredOncePerCharacterFontAndSize) {
  DocFonts doc;
  CXPLMPFontEngine e(&doc.engine);
  ASSERT_EQ(1, e.LoadFont(L"DejaVu Sans", 40, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
  __MP_GLYPHMETRICS first;
  ASSERT_EQ(1, e.GetCharMetrics(L'\u201C', first));
  EXPECT_GT(first.dHoriAdvance, 0);
  EXPECT_GT(first.dHeight, 0);
  for (int i = 0; i < 20; ++i) {
    __MP_GLYPHMETRICS m;
    ASSERT_EQ(1, e.GetCharMetrics(L'\u201C', m));
    EXPECT_EQ(first.dWidth, m.dWidth);
    EXPECT_EQ(first.dHeight, m.dHeight);
    EXPECT_EQ(first.dHoriBearingX, m.dHoriBearingX);
    EXPECT_EQ(first.dHoriBearingY, m.dHoriBearingY);
    EXPECT_EQ(first.dHoriAdvance, m.dHoriAdvance);
    EXPECT_EQ(first.dVertAdvance, m.dVertAdvance);
  }
  EXPECT_EQ(1u, e.GetStats().m_nMetricsMeasures);
  ASSERT_EQ(1, e.SetFontSize(80));
  __MP_GLYPHMETRICS big;
  ASSERT_EQ(1, e.GetCharMetrics(L'\u201C', big));
  EXPECT_NEAR(2 * first.dHoriAdvance, big.dHoriAdvance, 0.01);
  EXPECT_EQ(2u, e.GetStats().m_nMetricsMeasures);
  // What cannot be measured answers the size's box each time, also from the cache.
  for (int i = 0; i < 2; ++i) {
    __MP_GLYPHMETRICS m;
    EXPECT_EQ(0, e.GetCharMetrics(static_cast<wchar_t>(0x7FFFFFFF), m));
    EXPECT_EQ(80.0, m.dWidth);
    EXPECT_EQ(80.0, m.dHoriAdvance);
  }
  EXPECT_EQ(3u, e.GetStats().m_nMetricsMeasures);
}

TEST(CXPLMPFontEngine, CharactersPastUnicodeKeepTheWidthCacheSmall) {
  DocFonts doc;
  CXPLMPFontEngine e(&doc.engine);
  ASSERT_EQ(1, e.LoadFont(L"DejaVu Sans", 12, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
  const double m = e.GetCharWidth(L'M');
  for (uint32_t c : {0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(c);
    const double w = e.GetCharWidth(static_cast<wchar_t>(c));
    EXPECT_EQ(w, e.GetCharWidth(static_cast<wchar_t>(c)));
  }
  EXPECT_EQ(m, e.GetCharWidth(L'M'));
  const auto& entry = e.GetWidthCache().At(e.GetWidthCache().CurrentIndex());
  EXPECT_LE(entry.m_widths.size(), 0x1100u);  // blocks of 256 up to U+10FFFF
  EXPECT_EQ(3u, entry.m_outside.size());
}

TEST(CXPLMPFontEngine, WholeSizes) {
  DocFonts doc;
  struct Case {
    const char* name;
    double asked;
    int rc;
    double kept;
  };
  const Case kCases[] = {
      {"a fraction is cut", 12.7, 1, 12}, {"below one is one", 0.5, 1, 1},
      {"zero fails", 0, 0, 10},           {"negative fails", -3, 0, 10},
      {"NaN fails", std::nan(""), 0, 10}, {"within 0.0001 is no change", 10.00005, 1, 10},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CXPLMPFontEngine e(&doc.engine);
    ASSERT_EQ(1, e.LoadFont(L"DejaVu Sans", 10, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
    EXPECT_EQ(c.rc, e.SetFontSize(c.asked));
    EXPECT_EQ(c.kept, e.GetDKFont().m_dSize);
  }
  CXPLMPFontEngine none(nullptr);
  EXPECT_EQ(0, none.SetFontSize(12));
  EXPECT_EQ(0, none.LoadFont(L"DejaVu Sans", 12, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
  EXPECT_EQ(1.0, none.GetCharWidth(L'M'));  // the size stands in
}

TEST(CXPLMPFontEngine, AnUnselectedEngineAnswersTheSize) {
  DocFonts doc;
  CXPLMPFontEngine e(&doc.engine);
  __MP_GLYPHMETRICS m;
  EXPECT_EQ(0, e.GetCharMetrics(L'M', m));
  EXPECT_EQ(1.0, m.dWidth);
  EXPECT_EQ(1.0, m.dVertAdvance);
  EXPECT_EQ(0.0, m.dHoriBearingY);
  EXPECT_EQ(1.0, e.GetCharAscent(L'M'));
  EXPECT_EQ(0.0, e.GetCharDescent(L'M'));
  EXPECT_FALSE(e.HasKerning());
  EXPECT_EQ(0, e.SetActiveFontHandle(nullptr));
  EXPECT_EQ(0, e.SetSupportedCharset(4));
  EXPECT_EQ(1, e.SetSupportedCharset(3));
}

// Two documents, each with its own engine and face, laid out at once: each thread sees the
// widths its own face gives when measured alone.
TEST(CXPLMPFontEngine, TwoDocumentsOnTwoThreads) {
  const std::wstring text = L"Typesetting 排版 measures every glyph: 0123456789 ABCDEFGH";
  const wchar_t* faces[2] = {L"DejaVu Sans", L"DejaVu Serif"};
  DocFonts docs[2];
  std::vector<double> alone[2];
  for (int d = 0; d < 2; ++d) {
    CXPLMPFontEngine e(&docs[d].engine);
    ASSERT_EQ(1, e.LoadFont(faces[d], 16, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL));
    for (wchar_t ch : text) alone[d].push_back(e.GetCharWidth(ch));
  }
  ASSERT_NE(alone[0], alone[1]);  // the faces differ, or the test proves nothing
  bool same[2] = {true, true};
  auto run = [&](int d) {
    CXPLMPFontEngine e(&docs[d].engine);
    for (int round = 0; round < 200; ++round) {
      // Switch faces and sizes so the caches and the engine's current face keep moving.
      e.LoadFont(faces[d], 16 + round % 3, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL);
      e.LoadFont(faces[d], 16, MP_FONTSTYLE_NORMAL, MP_FONTWEIGHT_NORMAL);
      for (size_t i = 0; i < text.size(); ++i)
        if (e.GetCharWidth(text[i]) != alone[d][i]) same[d] = false;
    }
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_TRUE(same[0]);
  EXPECT_TRUE(same[1]);
}
