// The layout's font interface: face selection with its cache, the width cache and the
// metrics, each answering a fallback of the size when nothing can be measured.
#include "engine/layout/fontengine/CXPLMPFontEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/base/CDKRWLock.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/font/CXPLFontEngineImpl.h"

namespace {
// Measures text for the layout through the document font engine and remembers the answers.
// Selecting a face or size updates m_font, refreshes the font-wide maxima and points m_widths at
// the entry for that font id and size. Widths, character metrics and kerning are looked up in that
// entry first, and the engine is asked when it holds no answer. Select loads m_font again before
// such a question, since the borrowed engine may meanwhile hold another face. Failed measurements
// are stored as well, so they are not repeated while the entry lasts.
constexpr double kSizeEpsilon = 0.0001;
constexpr double kUnmeasured = 0.000001;  // stored widths below this were never measured
constexpr int32_t kItalicSlant = 12;

void ToMP(const __XPL_GLYPHMETRICS& in, __MP_GLYPHMETRICS& out) {
  out.dWidth = in.width;
  out.dHeight = in.height;
  out.dHoriBearingX = in.horiBearingX;
  out.dHoriBearingY = in.horiBearingY;
  out.dHoriAdvance = in.horiAdvance;
  out.dVertBearingX = in.vertBearingX;
  out.dVertBearingY = in.vertBearingY;
  out.dVertAdvance = in.vertAdvance;
}
}  // namespace

// Dereferences m_pEngine, so callers test it for null first. A failed lock leaves the function
// with a value-initialised result (0 or false), which also means the macro cannot be used in a
// void function; UpdateMetrics relies on its callers holding the lock.
#define XPL_MP_LOCK()                                       \
  CDKRWLock lock(m_pEngine->LockHandle(), DK_RWLOCK_WRITE); \
  if (lock.Failed()) return {                               \
    }

// ---- CCharWidthCache

bool CCharWidthCache::Holds(const Entry& e, long fontID, double size) {
  // Sizes are compared with a tolerance, so rounding noise in a double does not claim a second
  // entry for the same font.
  return e.m_nFontID == fontID && std::fabs(e.m_dSize - size) <= kSizeEpsilon;
}

// Makes the entry for this font and size current, keeping its contents when one of the five
// already holds the pair. The clock counts calls, not time, so an entry's idleness is the number
// of switches since it was last selected; look-ups do not refresh it.
void CCharWidthCache::ChangeFontSettings(long fontID, double size) {
  ++m_nClock;
  if (Holds(*m_pCurrent, fontID, size)) {
    m_pCurrent->m_nLastUse = m_nClock;
    return;
  }
  for (Entry& e : m_entries) {
    if (&e != m_pCurrent && Holds(e, fontID, size)) {
      e.m_nLastUse = m_nClock;
      m_pCurrent = &e;
      return;
    }
  }
  // Among entries idle for at least kStale switches the oldest goes. At clock 40, entries last
  // used at 15 and 20 are idle for 25 and 20 switches, and the one from 15 is taken.
  Entry* victim = nullptr;
  for (Entry& e : m_entries)
    if (m_nClock - e.m_nLastUse >= kStale && (!victim || e.m_nLastUse < victim->m_nLastUse))
      victim = &e;
  // With nothing idle long enough, the entry with the fewest look-ups goes, the lowest index
  // winning a tie. This may be the current entry itself.
  if (!victim) {
    victim = &m_entries[0];
    for (Entry& e : m_entries)
      if (e.m_nHits < victim->m_nHits) victim = &e;
  }
  m_pCurrent = victim;
  victim->m_nFontID = fontID;
  victim->m_dSize = size;
  victim->m_nHits = 0;
  victim->m_nLastUse = m_nClock;
  victim->m_widths.clear();
  victim->m_outside.clear();
  victim->m_kerning.clear();
  victim->m_asciiPairs.reset();
  victim->m_metrics.clear();
}

// The slow path of Lookup: creates the block of 256 zeroed widths the character falls in. U+4E00
// goes to block 0x4E, slot 0. Growing the outer vector moves only the pointers, so references to
// widths handed out earlier stay good. Codes above 0x10FFFF go to the map, which keeps a stray
// value from blowing up the vector.
double& CCharWidthCache::LookupMaking(uint32_t ch) {
  ++m_pCurrent->m_nHits;
  if (ch > 0x10FFFF) return m_pCurrent->m_outside[ch];
  auto& blocks = m_pCurrent->m_widths;
  const size_t block = ch >> 8;
  if (block >= blocks.size()) blocks.resize(block + 1);
  if (!blocks[block]) blocks[block] = std::make_unique<std::array<double, 256>>();  // zeros
  return (*blocks[block])[ch & 0xFF];
}

// Room is made before probing, even when the pair turns out to be present. At most half the slots
// are used afterwards, so the probe meets either the pair or an empty slot and ends.
CCharWidthCache::Kerning& CCharWidthCache::PairTable::operator[](uint64_t pair) {
  if ((m_nUsed + 1) * 2 > m_slots.size()) Grow();
  const size_t mask = m_slots.size() - 1;
  // The multiplication mixes both characters of the pair into the high bits, and the shift brings
  // those down to where the mask picks the slot. The mask works only because the slot count is a
  // power of two.
  for (size_t i = (pair * 0x9E3779B97F4A7C15ull) >> 40 & mask;; i = (i + 1) & mask) {
    Slot& s = m_slots[i];
    if (s.used && s.pair == pair) return s.kerning;
    if (!s.used) {
      s.used = true;
      s.pair = pair;
      ++m_nUsed;
      return s.kerning;
    }
  }
}

// Doubles the table, from 256 slots at first, and inserts the old pairs again because their slots
// depend on the mask. The count restarts at 0 as operator[] counts each one anew; 128 pairs going
// into 512 slots cannot trigger another growth.
void CCharWidthCache::PairTable::Grow() {
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.resize(old.empty() ? 256 : old.size() * 2);
  m_nUsed = 0;
  for (const Slot& s : old)
    if (s.used) (*this)[s.pair] = s.kerning;
}

void CCharWidthCache::PairTable::clear() {
  m_slots.clear();
  m_nUsed = 0;
}

CCharWidthCache::Metrics& CCharWidthCache::LookupMetrics(uint32_t ch) {
  ++m_pCurrent->m_nHits;
  return m_pCurrent->m_metrics[ch];
}

// A full table is emptied rather than trimmed, even if the pair asked for is in it. Callers must
// therefore test measured each time, and must not keep a reference across another call.
CCharWidthCache::Kerning& CCharWidthCache::LookupKerning(uint32_t left, uint32_t right) {
  ++m_pCurrent->m_nHits;
  if (m_pCurrent->m_kerning.size() >= kMaxKerningPairs) m_pCurrent->m_kerning.clear();
  return m_pCurrent->m_kerning[(static_cast<uint64_t>(left) << 32) | right];
}

// ---- CXPLMPFontEngine

bool CXPLMPFontEngine::FontNameAndStyle::operator<(const FontNameAndStyle& o) const {
  // Orders by name, then style, then weight, so that two requests share a cached face only when
  // all three agree.
  if (m_strName != o.m_strName) return m_strName < o.m_strName;
  if (m_nStyle != o.m_nStyle) return m_nStyle < o.m_nStyle;
  return m_nWeight < o.m_nWeight;
}

// A size of 1 from the start gives the fallbacks a positive length before a size is set, and a
// face loaded with size 0 is then selected at 1.
CXPLMPFontEngine::CXPLMPFontEngine(CXPLFontEngineImpl* engine) : m_pEngine(engine) {
  m_font.m_dSize = 1;
}

bool CXPLMPFontEngine::Select() {
  if (!m_pEngine || !m_bActive) return false;
  __DK_FONT font = m_font;  // LoadFont strips the style bits the face provides
  return m_pEngine->LoadFont(font) == 0;
}

// Starts from fallbacks (the size for ascent, height and width, 0 for descent) and replaces each
// one the engine can answer, so one failed query does not spoil the others. Must run after m_font
// has its final face and size.
void CXPLMPFontEngine::UpdateMetrics() {
  const double size = m_font.m_dSize;
  m_dMaxAscent = m_dMaxHeight = m_dMaxWidth = size;
  m_dMaxDescent = 0;
  if (!Select()) return;
  double v = 0;
  if (m_pEngine->GetMaxAscent(m_font, v) == 0) m_dMaxAscent = v;
  // The layout measures descents below the baseline as negative.
  if (m_pEngine->GetMaxDescent(m_font, v) == 0) m_dMaxDescent = -std::fabs(v);
  if (m_pEngine->GetMaxHeight(m_font, v) == 0) m_dMaxHeight = v;
  if (m_pEngine->GetMaxWidth(m_font, v) == 0) m_dMaxWidth = v;
}

// Resolves a face by name, or takes it from m_faces, and makes it current at the size held. State
// changes only after the face is found, so a failure leaves the previous face in use. The caller
// holds the lock.
int CXPLMPFontEngine::SelectFace(const wchar_t* faceName, MP_FONTSTYLE_TYPE style,
                                 MP_FONTWEIGHT_TYPE weight) {
  if (!m_pEngine || !faceName || !*faceName) return 0;
  // A face selected by handle has cleared m_face, so it can never be mistaken here for a named
  // one.
  if (m_bActive && m_face == faceName && m_nStyle == style && m_nWeight == weight) return 1;
  FontNameAndStyle key{faceName, style, weight};
  auto hit = m_faces.find(key);
  if (hit != m_faces.end()) {
    m_face = faceName;
    m_nStyle = style;
    m_nWeight = weight;
    const double size = m_font.m_dSize;
    m_font = hit->second;
    // The cached description still carries the pointer to m_face's text at the time it was stored,
    // which may have been overwritten or freed since. It must be pointed at the current text
    // before use.
    m_font.m_pFaceName = m_face.c_str();
    m_font.m_dSize = size;
  } else {
    const bool italic = style == MP_FONTSTYLE_ITALIC, bold = weight == MP_FONTWEIGHT_BOLD;
    DK_FONT_STYLE flags = static_cast<DK_FONT_STYLE>((italic ? DK_FONT_STYLE_ITALIC : 0) |
                                                     (bold ? DK_FONT_STYLE_BOLD : 0));
    long id = 0;
    ++m_stats.m_nFaceLoads;
    // A face by name is a system face: the catalogue resolves it and the engine numbers it.
    if (m_pEngine->LoadSystemFont(faceName, DK_CHARSET_GB, flags, id) != 0) return 0;
    m_face = faceName;
    m_nStyle = style;
    m_nWeight = weight;
    const double size = m_font.m_dSize;
    m_font = __DK_FONT();
    m_font.m_nID = static_cast<int32_t>(id);
    m_font.m_pFaceName = m_face.c_str();
    // The flags keep only what the face lacks (to be synthesised); slant and weight say
    // what was asked for.
    m_font.m_nStyle = flags;
    m_font.m_nSlant = italic ? kItalicSlant : 0;
    m_font.m_nWeight = bold ? 700 : 400;
    m_font.m_dSize = size;
    m_font.m_bEmbedded = false;
    m_font.m_bEmbeddedAsFile = true;
    m_font.m_nEncoding = 1;
    m_faces.emplace(std::move(key), m_font);
  }
  m_bActive = true;
  UpdateMetrics();
  m_widths.ChangeFontSettings(m_font.m_nID, m_font.m_dSize);
  return 1;
}

// The face comes first: when it cannot be selected, the size is left alone too. SetFontSize then
// takes the lock again while this call holds it.
int CXPLMPFontEngine::LoadFont(const wchar_t* faceName, double size, MP_FONTSTYLE_TYPE style,
                               MP_FONTWEIGHT_TYPE weight) {
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  if (!SelectFace(faceName, style, weight)) return 0;
  // Callers load faces before they know the size (0): the face is selected at the size held.
  return size > 0 ? SetFontSize(size) : 1;
}

int CXPLMPFontEngine::LoadFontHandle(const void* handle, double size, MP_FONTSTYLE_TYPE,
                                     MP_FONTWEIGHT_TYPE) {
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  if (!SetActiveFontHandle(handle)) return 0;
  return size > 0 ? SetFontSize(size) : 1;
}

int CXPLMPFontEngine::SetActiveFont(const wchar_t* faceName) {
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  return SelectFace(faceName, m_nStyle, m_nWeight);
}

// Selects the face of a font unit, at the size held rather than the unit's own. The name is
// cleared so that a later selection by name does not return early on the old one; m_nStyle and
// m_nWeight stay, and SetActiveFont uses them next.
int CXPLMPFontEngine::SetActiveFontHandle(const void* handle) {
  if (!handle || !m_pEngine) return 0;
  XPL_MP_LOCK();
  const auto* font = static_cast<const CXPLFont*>(handle);
  __DK_FONT next;
  font->GetDKFont(next);
  // The same font id keeps the current description, including its name and size, and only the
  // maxima are read again.
  if (m_bActive && next.m_nID == m_font.m_nID) {
    UpdateMetrics();
    return 1;
  }
  next.m_dSize = m_font.m_dSize;
  m_font = next;
  m_face.clear();
  m_bActive = true;
  UpdateMetrics();
  m_widths.ChangeFontSettings(m_font.m_nID, m_font.m_dSize);
  return 1;
}

// Bits other than Latin and GB are dropped before the engine sees them; a request with neither
// returns 0 and changes nothing.
int CXPLMPFontEngine::SetSupportedCharset(MP_FONTCHARSET_TYPE charset) {
  if (!m_pEngine) return 0;
  const int known = charset & (XPL_FONTCHARSET_LATIN | XPL_FONTCHARSET_GB);
  if (!known) return 0;
  XPL_MP_LOCK();
  m_pEngine->SetSupportedCharset(static_cast<XPL_FONTCHARSET_TYPE>(known));
  return 1;
}

// A size of 12.7 becomes 12, 0.4 becomes 1, and infinity is cut to a million. The size is stored
// before the cache switch and the metrics, as both read it from m_font. It also works before a
// face is selected, with the maxima then falling back to the size.
int CXPLMPFontEngine::SetFontSize(double size) {
  if (!m_pEngine || !(size > 0)) return 0;  // NaN refused too
  if (std::fabs(size - m_font.m_dSize) <= kSizeEpsilon) return 1;
  XPL_MP_LOCK();
  // Whole pixels keep the number of width entries small.
  m_font.m_dSize = std::max(1.0, std::floor(std::min(size, 1e6)));
  m_widths.ChangeFontSettings(m_font.m_nID, m_font.m_dSize);
  UpdateMetrics();
  return 1;
}

// Falls back to the size, as UpdateMetrics does for the maximum ascent. The answer is not cached,
// so each call asks the engine.
double CXPLMPFontEngine::GetCharAscent(wchar_t ch) {
  const double size = m_font.m_dSize;
  if (!m_pEngine) return size;
  XPL_MP_LOCK();
  double v = 0;
  if (!Select() || m_pEngine->GetCharAscent(m_font, static_cast<unsigned long>(ch), v) != 0)
    return size;
  return v;
}

double CXPLMPFontEngine::GetCharDescent(wchar_t ch) {
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  double v = 0;
  if (!Select() || m_pEngine->GetCharDescent(m_font, static_cast<unsigned long>(ch), v) != 0)
    return 0;
  return v;
}

// Answers from the current entry, or measures and stores. When the engine cannot measure, the size
// is stored as the width. If the lock fails, the result is 0 and nothing is stored, so the next
// call tries again.
double CXPLMPFontEngine::GetCharWidth(wchar_t ch) {
  ++m_stats.m_nWidthLookups;
  double& stored = m_widths.Lookup(static_cast<uint32_t>(ch));
  // A width of 0 is measured again each time: zero-width marks are rare enough.
  if (stored >= kUnmeasured) return stored;
  double v = m_font.m_dSize;
  if (m_pEngine) {
    XPL_MP_LOCK();
    ++m_stats.m_nWidthMeasures;
    double measured = 0;
    if (Select() &&
        m_pEngine->GetCharWidth(m_font, static_cast<unsigned long>(ch), measured) == 0)
      v = measured;
  }
  stored = v;
  return v;
}

bool CXPLMPFontEngine::HasKerning() {
  if (!m_pEngine) return false;
  XPL_MP_LOCK();
  return Select() && m_pEngine->HasKerning(m_font);
}

// Returns 1 when the engine gave a kerning, even one of 0, and 0 when it had none. Only x ever
// receives a value; y stays 0. ASCII pairs are settled by their state byte where possible, and
// other pairs go straight to the pair table.
int CXPLMPFontEngine::GetKerning(wchar_t left, wchar_t right, double* x, double* y) {
  if (x) *x = 0;
  if (y) *y = 0;
  if (!m_pEngine) return 0;
  // Every pair of neighbours of a line asks: the document engine is asked once a pair.
  const uint32_t l = static_cast<uint32_t>(left), r = static_cast<uint32_t>(right);
  if (l < 128 && r < 128) {
    uint8_t& state = m_widths.AsciiPairState(l, r);
    if (state == CCharWidthCache::kPairNone) return 0;
    if (state == CCharWidthCache::kPairZero) return 1;  // measured, 0 (a flag, not a code)
    if (state == CCharWidthCache::kPairUnknown) {
      XPL_MP_LOCK();
      ++m_stats.m_nKerningMeasures;
      double k = 0;
      const bool found = Select() && m_pEngine->GetKerning(m_font, l, r, k) == 0;
      if (!found) {
        state = CCharWidthCache::kPairNone;
        return 0;
      }
      // Plain zero is kept in the state byte alone. A negative zero is stored as a value, so that
      // its sign survives.
      if (k == 0 && !std::signbit(k)) {
        state = CCharWidthCache::kPairZero;
        return 1;
      }
      state = CCharWidthCache::kPairValue;
      CCharWidthCache::Kerning& stored = m_widths.LookupKerning(l, r);
      stored = {true, true, k};
    }
  }
  // An ASCII pair with a value also ends here. Its state outlives a clearing of the pair table, in
  // which case the entry is unmeasured and the engine is asked again.
  CCharWidthCache::Kerning& stored = m_widths.LookupKerning(l, r);
  if (!stored.measured) {
    XPL_MP_LOCK();
    ++m_stats.m_nKerningMeasures;
    double k = 0;
    stored.found = Select() && m_pEngine->GetKerning(m_font, static_cast<unsigned long>(left),
                                                     static_cast<unsigned long>(right), k) == 0;
    stored.value = k;
    stored.measured = true;
  }
  if (!stored.found) return 0;
  if (x) *x = stored.value;
  return 1;  // measured (a flag, not a result code)
}

bool CXPLMPFontEngine::HasVertical() {
  if (!m_pEngine) return false;
  XPL_MP_LOCK();
  return Select() && m_pEngine->HasVertical(m_font);
}

void CXPLMPFontEngine::SizeMetrics(__MP_GLYPHMETRICS& metrics) const {
  const double s = m_font.m_dSize;
  metrics.dWidth = metrics.dHeight = metrics.dHoriAdvance = metrics.dVertAdvance = s;
  metrics.dHoriBearingX = metrics.dHoriBearingY = 0;
  metrics.dVertBearingX = metrics.dVertBearingY = 0;
}

// The fallback box is written first, so the caller has usable metrics even when 0 is returned. The
// result is cached per character, failures included.
int CXPLMPFontEngine::GetCharMetrics(wchar_t ch, __MP_GLYPHMETRICS& metrics) {
  SizeMetrics(metrics);
  if (!m_pEngine) return 0;
  // CJK marks ask for each occurrence: the document engine is asked once a character.
  CCharWidthCache::Metrics& stored = m_widths.LookupMetrics(static_cast<uint32_t>(ch));
  if (!stored.measured) {
    XPL_MP_LOCK();
    ++m_stats.m_nMetricsMeasures;
    __XPL_GLYPHMETRICS m;
    stored.found = Select() && m_pEngine->GetCharMetrics(m_font, static_cast<unsigned long>(ch),
                                                         __DK_MATRIX(), false, m) == 0;
    if (stored.found) ToMP(m, stored.value);
    stored.measured = true;
  }
  if (!stored.found) return 0;
  metrics = stored.value;
  return 1;  // measured (a flag, not a result code)
}

// Asks by glyph index, which the cache does not cover: each call goes to the engine, and a failure
// leaves the fallback box.
int CXPLMPFontEngine::GetGlyphMetrics(unsigned glyph, __MP_GLYPHMETRICS& metrics) {
  SizeMetrics(metrics);
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  __XPL_GLYPHMETRICS m;
  if (!Select() || m_pEngine->GetGlyphMetrics(m_font, glyph, __DK_MATRIX(), false, m) != 0)
    return 0;
  ToMP(m, metrics);
  return 1;  // measured (a flag, not a result code)
}

// The found flag says whether the engine substituted a vertical form; the index is returned either
// way, so callers should look at the flag.
unsigned CXPLMPFontEngine::GetVerticalGlyphIndex(wchar_t ch, bool* found) {
  if (found) *found = false;
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  if (!Select()) return 0;
  bool sub = false;
  unsigned long g = m_pEngine->GetVerticalGlyphIndex(m_font, static_cast<unsigned long>(ch), sub);
  if (found) *found = sub;
  return static_cast<unsigned>(g);
}

// Does not call Select, unlike the other measurements, so a call that does must come directly
// before it for the same font. The box is overwritten even when the engine reports failure and 0
// is returned.
int CXPLMPFontEngine::GetGlyphBBox(__MP_BOX& box, wchar_t ch, bool vertical) {
  if (!m_pEngine) return 0;
  XPL_MP_LOCK();
  // On the face the engine loaded last, as the caller has just measured with it.
  __DK_BOX b;
  bool ok = m_pEngine->GetGlyphBBox(b, static_cast<unsigned long>(ch), vertical);
  box.dX0 = b.x0;
  box.dY0 = b.y0;
  box.dX1 = b.x1;
  box.dY1 = b.y1;
  return ok ? 1 : 0;
}
