// CXPLMPFontEngine: the layout library's font interface over a document font
// engine, so that a block processor measures text with the same faces the page
// later draws with. Sizes are kept in whole units (at least 1); every length is
// in the unit of the size. Faces selected by name are kept for good, keyed by
// (name, style, weight), so the document engine resolves each only once;
// character widths, glyph metrics and kerning pairs are kept for the last five
// (font, size) pairs.
//
// Threads: each call takes the document engine's lock for writing (nothing when
// the thread holds it already). One object serves one thread at a time.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/layout/core/IMPFontEngine.h"
#include "engine/model/font/XPLFontTypes.h"

class CXPLFontEngineImpl;

/// Character widths, metrics and kerning pairs per (font id, size), five at a time. Switching to a
/// pair not held reuses the entry idle longest once it has been idle for kStale switches, else
/// the one looked up least, so a burst through many sizes does not flush the body text's
/// widths.
class CCharWidthCache {
 public:
  static constexpr int kEntries = 5;
  static constexpr uint32_t kStale = 19;  // switches after which an entry counts as idle
  // Pairs kept an entry at most: text with thousands of ideographs has millions of pairs.
  static constexpr size_t kMaxKerningPairs = 1 << 14;

  /// A pair's kerning as the document engine answered it: found false when it had none.
  struct Kerning {
    bool measured = false;
    bool found = false;
    double value = 0;
  };

  /// Kerning by pair, (left << 32) | right: open addressing with linear probing, as a
  /// node-based map costs more per look-up than the pair's place in a line is worth.
  class PairTable {
   public:
    /// The pair's entry, made (unmeasured) when new; valid until the next new pair.
    Kerning& operator[](uint64_t pair);
    size_t size() const { return m_nUsed; }
    void clear();

   private:
    struct Slot {
      uint64_t pair = 0;
      bool used = false;
      Kerning kerning;
    };
    void Grow();
    std::vector<Slot> m_slots;  // a power of two, at most half used
    size_t m_nUsed = 0;
  };

  /// A character's metrics as the document engine answered them: found false when it could
  /// not measure them.
  struct Metrics {
    bool measured = false;
    bool found = false;
    __MP_GLYPHMETRICS value;
  };

  struct Entry {
    long m_nFontID = 0;
    double m_dSize = 0;
    // Widths in blocks of 256 characters, made when a character of the block is first
    // asked: a look-up per character laid out must cost no tree search.
    std::vector<std::unique_ptr<std::array<double, 256>>> m_widths;
    std::map<uint32_t, double> m_outside;  // characters past Unicode's last
    PairTable m_kerning;
    // Pairs of ASCII characters, most of a Latin line's, by state (kPair...): made on the
    // first such pair. Nearly every pair has a kerning of 0, which needs no look-up below.
    std::unique_ptr<std::array<uint8_t, 128 * 128>> m_asciiPairs;
    std::unordered_map<uint32_t, Metrics> m_metrics;
    uint32_t m_nLastUse = 0;
    int32_t m_nHits = 0;  // look-ups since the entry took its pair
  };

  CCharWidthCache() : m_pCurrent(&m_entries[0]) {}
  CCharWidthCache(const CCharWidthCache&) = delete;
  CCharWidthCache& operator=(const CCharWidthCache&) = delete;

  void ChangeFontSettings(long fontID, double size);
  /// The stored width of ch in the current entry (0 when not yet measured, inserted so);
  /// counts a hit. Asked for every character laid out: a block already made is found here.
  double& Lookup(uint32_t ch) {
    auto& blocks = m_pCurrent->m_widths;
    const size_t block = ch >> 8;
    if (ch <= 0x10FFFF && block < blocks.size() && blocks[block]) {
      ++m_pCurrent->m_nHits;
      return (*blocks[block])[ch & 0xFF];
    }
    return LookupMaking(ch);
  }
  /// The stored kerning of the pair in the current entry (unmeasured when new); counts a hit.
  Kerning& LookupKerning(uint32_t left, uint32_t right);
  /// States of an ASCII pair: not asked yet, no kerning, a kerning of +0, another value
  /// (stored by LookupKerning).
  enum : uint8_t { kPairUnknown = 0, kPairNone = 1, kPairZero = 2, kPairValue = 3 };
  /// The state of a pair of characters below 128 in the current entry; counts a hit.
  uint8_t& AsciiPairState(uint32_t left, uint32_t right) {
    ++m_pCurrent->m_nHits;
    auto& pairs = m_pCurrent->m_asciiPairs;
    if (!pairs) pairs = std::make_unique<std::array<uint8_t, 128 * 128>>();  // zeros: unknown
    return (*pairs)[left << 7 | right];
  }
  /// The stored metrics of ch in the current entry (unmeasured when new); counts a hit.
  Metrics& LookupMetrics(uint32_t ch);
  const Entry& At(int i) const { return m_entries[i]; }
  int CurrentIndex() const { return static_cast<int>(m_pCurrent - m_entries); }

 private:
  static bool Holds(const Entry& e, long fontID, double size);
  double& LookupMaking(uint32_t ch);
  Entry* m_pCurrent;
  Entry m_entries[kEntries];
  uint32_t m_nClock = 0;
};

class CXPLMPFontEngine final : public IMPFontEngine {
 public:
  /// What the caches saved: how often the document engine was asked.
  struct Stats {
    uint64_t m_nFaceLoads = 0;     // faces resolved by name
    uint64_t m_nWidthLookups = 0;  // GetCharWidth calls
    uint64_t m_nWidthMeasures = 0;  // widths the document engine measured
    uint64_t m_nKerningMeasures = 0;  // kerning pairs the document engine measured
    uint64_t m_nMetricsMeasures = 0;  // character metrics the document engine measured
  };

  /// `engine` is borrowed and must outlive this object; null makes every call fail softly.
  explicit CXPLMPFontEngine(CXPLFontEngineImpl* engine);

  // Nothing to start or stop: the caches live with the object (1, a flag).
  int Init() override { return 1; }
  int Destroy() override { return 1; }
  /// Selects the face, then the size (a size not above 0 keeps the one held); 1, or 0 with
  /// the previous face kept.
  int LoadFont(const wchar_t* faceName, double size, MP_FONTSTYLE_TYPE style,
               MP_FONTWEIGHT_TYPE weight) override;
  /// Fonts by file go through the document's own font units; not offered here (0).
  int LoadFontFile(const wchar_t*, double, MP_FONTSTYLE_TYPE, MP_FONTWEIGHT_TYPE) override {
    return 0;
  }
  /// handle is a CXPLFont*; its own style and weight hold.
  int LoadFontHandle(const void* handle, double size, MP_FONTSTYLE_TYPE style,
                     MP_FONTWEIGHT_TYPE weight) override;
  int SetActiveFont(const wchar_t* faceName) override;
  int SetActiveFontHandle(const void* handle) override;
  /// Latin and GB pass on to the document engine; 1 when one of them was given.
  int SetSupportedCharset(MP_FONTCHARSET_TYPE charset) override;
  /// Cuts the size to whole units (at least 1); 0 for a size not above 0.
  int SetFontSize(double size) override;
  /// Style and weight come with the face (LoadFont): 0 and 1, nothing changes.
  int SetFontStyle(MP_FONTSTYLE_TYPE) override { return 0; }
  int SetFontWeight(MP_FONTWEIGHT_TYPE) override { return 1; }
  double GetCharAscent(wchar_t ch) override;
  double GetCharDescent(wchar_t ch) override;
  double GetMaxAscent() override { return m_dMaxAscent; }
  double GetMaxDescent() override { return m_dMaxDescent; }
  double GetMaxHeight() override { return m_dMaxHeight; }
  double GetMaxWidth() override { return m_dMaxWidth; }
  double GetCharWidth(wchar_t ch) override;
  bool HasKerning() override;
  int GetKerning(wchar_t left, wchar_t right, double* x, double* y) override;
  bool HasVertical() override;
  int GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) override;
  int GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) override;
  unsigned GetVerticalGlyphIndex(wchar_t ch, bool* found) override;
  int GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool vertical) override;
  long GetActiveFontID() override { return m_font.m_nID; }

  /// The current description; its face name points into this object (or, for a face
  /// selected by handle, into that font unit).
  const __DK_FONT& GetDKFont() const { return m_font; }
  CXPLFontEngineImpl* GetEngine() const { return m_pEngine; }
  bool IsActive() const { return m_bActive; }
  const Stats& GetStats() const { return m_stats; }
  const CCharWidthCache& GetWidthCache() const { return m_widths; }

 private:
  struct FontNameAndStyle {
    std::wstring m_strName;
    int32_t m_nStyle;
    int32_t m_nWeight;
    bool operator<(const FontNameAndStyle& o) const;
  };

  int SelectFace(const wchar_t* faceName, MP_FONTSTYLE_TYPE style, MP_FONTWEIGHT_TYPE weight);
  /// Makes the current font the engine's current face; false when inactive or none loads.
  bool Select();
  void UpdateMetrics();
  /// A fallback glyph box of the size: what metrics answer when nothing can be measured.
  void SizeMetrics(__MP_GLYPHMETRICS& metrics) const;

  CXPLFontEngineImpl* m_pEngine;
  std::wstring m_face;
  MP_FONTSTYLE_TYPE m_nStyle = MP_FONTSTYLE_NORMAL;
  MP_FONTWEIGHT_TYPE m_nWeight = MP_FONTWEIGHT_NORMAL;
  __DK_FONT m_font;
  bool m_bActive = false;
  std::map<FontNameAndStyle, __DK_FONT> m_faces;
  CCharWidthCache m_widths;
  double m_dMaxAscent = 1, m_dMaxDescent = 0, m_dMaxHeight = 1, m_dMaxWidth = 1;
  Stats m_stats;
};
