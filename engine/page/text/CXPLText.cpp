// The text unit's runs as read, and what reads their measures: kerning and cluster parsing,
// the public copies, character hit tests and range boxes. Laying out is CXPLTextLayout.cpp.
//
// Counts and positions from the XML (CodePosition, CodeCount, GlyphCount, AdvancedPosition
// indices, kerning positions) are checked against the run before anything is stored: a glyph
// adjustment for an index past the glyphs the cluster really lists is ignored, since nothing
// would ever draw it.
#include "engine/page/text/CXPLText.h"

#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/font/CXPLFont.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <new>

namespace {

// Takes both shapes of an array: Kind 1 gives its tokens one by one, any other kind is a single
// string split at blanks, tabs and line ends, so " 12  7" gives "12" and "7". A null array or
// string gives no items.
std::vector<std::wstring> Items(const DK_ARRAY* array) {
  std::vector<std::wstring> out;
  if (!array) return out;
  if (array->Kind() == 1) {
    for (int i = 0; i < array->Size(); ++i) {
      const wchar_t* token = (*array)[i];
      if (token) out.emplace_back(token);
    }
    return out;
  }
  const wchar_t* token = *array;
  if (!token) return out;
  std::wstring word;
  for (const wchar_t* p = token;; ++p) {
    if (!*p || *p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r') {
      if (!word.empty()) out.push_back(word);
      word.clear();
      if (!*p) break;
    } else {
      word += *p;
    }
  }
  return out;
}

// The whole text must be a number: "12a" is refused, though value is then already 12. Callers must
// therefore look at the result before they use value.
bool ToInt(const std::wstring& text, long& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  value = std::wcstol(text.c_str(), &end, 10);
  return end && *end == 0;
}

// Lenient where ToInt is strict: text without a number gives 0, "1.5x" gives 1.5, and infinity or
// NaN become 0 so that they cannot spread into positions.
float ToFloat(const std::wstring& text) {
  double v = std::wcstod(text.c_str(), nullptr);
  return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

// Only the four right-angled directions exist past this point; 45, 360 and -90 all become 0.
DK_READ_DIRECT NormalDirection(int dir) {
  return dir == 90 || dir == 180 || dir == 270 ? dir : 0;
}

bool Inside(const __DK_POS& p, const __DK_BOX& b) {
  return p.x >= b.x0 && p.x <= b.x1 && p.y >= b.y0 && p.y <= b.y1;
}

}  // namespace

// Runs remember how many clusters stood before them, so that each run takes the clusters
// parsed since the previous one; a run without coordinates continues at the previous run's.
long XPL_TEXTCODE::PreParse(CXPLText* text) {
  if (!text) return DKR_FAILED;
  m_nClustersBefore = text->m_pTransforms.size();
  const XPL_TEXTCODE* previous = nullptr;
  for (const auto& code : text->m_pTextCodes) {
    if (code.get() == this) break;
    previous = code.get();
  }
  if (previous) {
    m_dX = previous->m_dX;
    m_dY = previous->m_dY;
  }
  return 0;
}

bool XPLTextRun::GetKerning(size_t index, long& position, long& value) const {
  if (index >= kernings.size()) {
    position = -1;
    value = 0;
    return false;
  }
  position = kernings[index].position;
  value = kernings[index].value;
  return true;
}

const XEK_TEXTKERNING* XPLTextRun::GetKerning(size_t index) const {
  return index < kernings.size() ? &kernings[index] : nullptr;
}

// Writes a blank for each kerning marked as a space: "ab" with one at position 1 becomes "a b".
// Kernings must be in ascending position, since k only moves forward. The loop runs one step past
// the last character so that a space at the end is written as well.
void XPLTextRun::GetTextString(std::wstring& out) const {
  out.clear();
  size_t k = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    for (; k < kernings.size() && kernings[k].position <= i; ++k)
      if (kernings[k].position == i && kernings[k].space) out += L' ';
    if (i < text.size()) out += text[i];
  }
}

size_t XPLTextRun::GetTextLength() const {
  size_t n = text.size();
  for (const XEK_TEXTKERNING& k : kernings) n += k.space ? 1 : 0;
  return n;
}

CXPLText::~CXPLText() = default;

void* CXPLText::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast picks the IXEKText part of the object before it becomes void*, from which the
    // address could no longer be adjusted.
    case XEK_IID_IXEKText: return static_cast<IXEKText*>(this);
    case XEK_IID_IXEKTextEditor: return EditorInterface(id);
    default: return CXPLGraphicUnit::QueryInterface(id);
  }
}

// Joins the run's mixed content into text and kernings, then spreads clusters firstCluster up to,
// but not including, endCluster over a table with one element per character. A bad cluster ends
// the work with its code; what was filled before stays in run, which PostParse keeps after logging
// the error.
long CXPLText::ParseRun(XPL_TEXTCODE* code, size_t firstCluster, size_t endCluster,
                        XPLTextRun& run) {
  run.x = code->m_dX;
  run.y = code->m_dY;
  run.hasCharDistance = code->m_pCharDistance != nullptr;
  run.charDistance = code->m_pCharDistance ? *code->m_pCharDistance : 0;
  run.charSpace = code->m_dCharSpace;
  run.wordSpace = code->m_dWordSpace;
  run.underLine = code->m_bUnderLine;
  run.deleteLine = code->m_bDeleteLine;

  // Text pieces join; a kerning directly after text opens a gap, one after another kerning
  // widens the same gap.
  bool lastWasKerning = false;
  for (const auto& owned : code->m_pContents) {
    const XPL_TEXTCODE::MixedContent* piece = owned.get();
    if (!piece) continue;
    if (piece->IsKerning()) {
      const int value = static_cast<const XPL_TEXTCODE::KerningContent*>(piece)->m_nKerning;
      if (lastWasKerning && !run.kernings.empty()) {
        // "ab", 50, 30, "c" gives one kerning at position 2 with value 80; position is the index
        // of the character after the gap.
        run.kernings.back().value += value;
      } else {
        XEK_TEXTKERNING k;
        k.position = static_cast<uint32_t>(run.text.size());
        k.value = value;
        run.kernings.push_back(k);
      }
      lastWasKerning = true;
    } else {
      const CUnicodeString& s = static_cast<const XPL_TEXTCODE::TextContent*>(piece)->m_strText;
      if (s.GetBuffer()) run.text.append(s.GetBuffer(), s.Length());
      lastWasKerning = false;
    }
  }
  // A gap before the first character or after the last one separates nothing.
  if (!run.kernings.empty() && run.kernings.front().position == 0)
    run.kernings.erase(run.kernings.begin());
  if (!run.kernings.empty() && run.kernings.back().position >= run.text.size())
    run.kernings.pop_back();

  for (size_t i = firstCluster; i < endCluster; ++i) run.clusters.push_back(m_pTransforms[i].get());
  if (run.clusters.empty() || run.text.empty()) return 0;

  const long length = static_cast<long>(run.text.size());
  run.glyphTable.assign(run.text.size(), XPLTextRun::Element());
  for (const __XPL_CGTRANSFORM* c : run.clusters) {
    if (c->m_nCodePosition < 0 || c->m_nCodePosition >= length) return XPLR_TEXT_CODEPOSITION;
    if (c->m_nGlyphCount < 1) return XPLR_TEXT_GLYPHCOUNT;
    XPLTextRun::Element& e = run.glyphTable[c->m_nCodePosition];
    const std::vector<std::wstring> glyphs = Items(c->m_pGlyphs.get());
    // n is the number of glyphs really listed, limited by GlyphCount but at least 1: a count of 5
    // with three listed gives 3, and with none listed gives one glyph with its default index.
    const size_t n = std::max<size_t>(1, std::min<size_t>(c->m_nGlyphCount, glyphs.size()));
    e.glyphs.assign(n, __XPL_GLYPHINFO());
    e.count = static_cast<int>(n);
    for (size_t k = 0; k < n && k < glyphs.size(); ++k) {
      long index = 0;
      if (ToInt(glyphs[k], index) && index >= 0) e.glyphs[k].index = static_cast<uint32_t>(index);
    }
    for (const auto& entry : c->m_pGlyphList) {
      const std::vector<std::wstring> item = Items(entry.get());
      long g = 0;
      // Each entry reads as glyph index, advance, then optional x and y offsets. An entry with a
      // bad index or without an advance is skipped, and the cluster stays valid.
      if (item.size() < 2 || !ToInt(item[0], g) || g < 0 || g >= c->m_nGlyphCount) continue;
      if (static_cast<size_t>(g) >= n) continue;  // no such glyph is ever drawn
      e.glyphs[g].advance = ToFloat(item[1]);
      if (item.size() > 2) e.glyphs[g].xOffset = ToFloat(item[2]);
      if (item.size() > 3) e.glyphs[g].yOffset = ToFloat(item[3]);
    }
    if (c->m_nCodeCount < 1) return XPLR_TEXT_CODECOUNT;
    // Only the cluster's first character carries glyphs; the others get count 0, which the snap in
    // hit tests reads as belonging to the character before. Position 4 with a count of 3 clears
    // elements 5 and 6; the length bound stops a count that runs past the text.
    for (long i = 1; i < c->m_nCodeCount && c->m_nCodePosition + i < length; ++i)
      run.glyphTable[c->m_nCodePosition + i].count = 0;
  }
  return 0;
}

long CXPLText::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  if (!collection->GetResource()) return XPLR_TEXT_NORESOURCE;
  m_runs.clear();
  const size_t clusters = m_pTransforms.size();
  if (!m_pTextCodes.empty()) {
    for (size_t i = 0; i < m_pTextCodes.size(); ++i) {
      XPL_TEXTCODE* code = m_pTextCodes[i].get();
      if (!code) continue;
      // The run takes the clusters read since the run before it: with 2 and then 5 clusters
      // counted, the first run gets 0 and 1, the second gets 2 to 4. Clusters after the last run
      // go to none. The limits keep the range inside the list and never reversed.
      const size_t first = i == 0 ? 0 : std::min(m_pTextCodes[i - 1]->m_nClustersBefore, clusters);
      const size_t end = std::min(std::max(code->m_nClustersBefore, first), clusters);
      std::unique_ptr<XPLTextRun> run(new (std::nothrow) XPLTextRun());
      if (!run) return DKR_OUTOFMEMORY;
      if (ParseRun(code, first, end, *run) != 0) {
        CXPLParserContext* context = GetParserContext();
        if (context) context->Logger().AddError(XPL_LOG_TEXTCLUSTER, static_cast<unsigned long>(GetID()));
      }
      m_runs.push_back(std::move(run));
    }
  }
  ReParseFont(collection->GetResource());
  ReCalculateData();
  return CXPLGraphicUnit::PostParse(collection);
}

XPLTextRun* CXPLText::GetTextCodeByIndex(int index) const {
  return index >= 0 && index < GetTextCodeCount() ? m_runs[index].get() : nullptr;
}

int CXPLText::GetTextCodeIndex(const XPLTextRun* run) const {
  for (size_t i = 0; i < m_runs.size(); ++i)
    if (m_runs[i].get() == run) return static_cast<int>(i);
  return -1;
}

long CXPLText::GetTextCodeByIndex(int index, XEK_TEXTCODE& out) const {
  const XPLTextRun* run = GetTextCodeByIndex(index);
  if (!run) return DKR_INVALIDARG;
  run->FillPublicCopy(out);
  out.box = run->box;
  // Points into the run's own vector, so it holds only until the run is measured anew or replaced;
  // a run not measured gives null.
  out.ends = run->Measured() ? run->ends.data() : nullptr;
  return 0;
}

void CXPLText::XEKTextCode2XPL(const XEK_TEXTCODE& from, XPLTextRun& to) {
  to.x = from.x;
  to.y = from.y;
  to.hasCharDistance = from.hasCharDistance;
  to.charDistance = from.charDistance;
  to.charSpace = from.charSpace;
  to.wordSpace = from.wordSpace;
  to.underLine = from.underLine;
  to.deleteLine = from.deleteLine;
  to.text = from.text ? from.text : L"";
  to.glyphTable.clear();
  to.ends.clear();
}

void CXPLText::SetFontSize(double size) {
  m_dSize = size;
  m_font.m_dSize = size;
}

// No recalculation is needed: the rotation matrix depends on the character direction alone.
void CXPLText::SetReadDir(DK_READ_DIRECT dir) { m_nReadDirection = NormalDirection(dir); }

void CXPLText::SetCharDir(DK_CHAR_DIRECT dir) {
  m_nCharDirection = NormalDirection(dir);
  ReCalculateData();
}

void CXPLText::ReCalculateData() {
  m_nReadDirection = NormalDirection(m_nReadDirection);
  m_nCharDirection = NormalDirection(m_nCharDirection);
  CharDir2RotateMatrix(m_nCharDirection, m_charRotation);
}

void CXPLText::ReParseFont(CXPLResource* resource) {
  // A null resource keeps the font found before and only refreshes what is derived from it.
  if (resource) {
    m_pFont = static_cast<CXPLFont*>(XPLLookUpBaseUnit(resource, m_nFont, XEK_UNIT_FONT));
  }
  CXPLParserContext* context = GetParserContext();
  if (!m_pFont) {
    // Only a context that draws has a default font to fall back on; one that merely reads
    // parts (no font engine) has nothing to announce.
    if (context && context->FontEngine())
      context->Logger().AddError(XPL_LOG_TEXTFONT, static_cast<unsigned long>(GetID()));
    m_pWidthTable = nullptr;
  } else {
    m_pFont->GetDKFont(m_font);
    m_pWidthTable = m_pFont->m_pWidthTable.get();
  }
  if (m_dSize < 0) {
    m_dSize = 0;
    if (context) context->Logger().AddWarning(XPL_LOG_TEXTSIZE, static_cast<unsigned long>(GetID()));
  }
  // Comes after GetDKFont, so that the text's own size stands in m_font whatever the font filled
  // in.
  m_font.m_dSize = m_dSize;
}

// Vertical when just one of the two directions is: reading 90 with characters at 0 is vertical,
// while 90 with 90 is not, because the glyphs turn along with the line.
bool CXPLText::IsVertical() const {
  const bool readV = m_nReadDirection == 90 || m_nReadDirection == 270;
  const bool charV = m_nCharDirection == 90 || m_nCharDirection == 270;
  return readV != charV;
}

double CXPLText::FontUnitToDocUnit(double value) const {
  CXPLParserContext* context = GetParserContext();
  // Font units are thousandths of the font size: 500 at size 12 gives 6. Without a context that
  // value is returned unconverted.
  const double points = m_dSize * value * 0.001;
  return context ? context->FontSize2DocUnit(points) : points;
}

int CXPLText::CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) {
  (void)param;
  // The first run stands for all: it alone decides whether MeasureAll is called.
  if (!m_runs.empty() && !m_runs.front()->Measured()) MeasureAll();
  bool any = false;
  __DK_BOX box;
  for (const auto& run : m_runs) {
    if (!run->Measured()) continue;
    box = any ? GetBoxBounds(box, run->box) : run->box;
    any = true;
  }
  boundary = any ? box : __DK_BOX();
  return 1;  // measured (a flag, not a result code)
}

bool CXPLText::HitTest(const __DK_POS& point, ICPKOutputSystem*, CXPLDrawParam*) const {
  for (const auto& run : m_runs)
    if (run->Measured() && Inside(point, run->box)) return true;
  return false;
}

long CXPLText::GetTxtCodeKernings(int index, XEK_TEXTKERNING*& kernings, int& count) const {
  kernings = nullptr;
  count = 0;
  const XPLTextRun* run = GetTextCodeByIndex(index);
  if (!run) return DKR_INVALIDARG;
  if (run->kernings.empty()) return DKR_FAILED;
  kernings = new (std::nothrow) XEK_TEXTKERNING[run->kernings.size()];
  if (!kernings) return DKR_OUTOFMEMORY;
  for (size_t i = 0; i < run->kernings.size(); ++i) kernings[i] = run->kernings[i];
  count = static_cast<int>(run->kernings.size());
  return 0;
}

void IXEKText::FreeTextCodeKernings(XEK_TEXTKERNING* kernings) { delete[] kernings; }

long CXPLText::GetTextCodeTransform(int index, XEK_TRANSFORM*& transforms, int& count) const {
  transforms = nullptr;
  count = 0;
  const XPLTextRun* run = GetTextCodeByIndex(index);
  if (!run) return DKR_INVALIDARG;
  if (run->clusters.empty()) return DKR_FAILED;
  const int n = static_cast<int>(run->clusters.size());
  transforms = new (std::nothrow) XEK_TRANSFORM[n];
  if (!transforms) return DKR_OUTOFMEMORY;
  for (int i = 0; i < n; ++i) {
    const __XPL_CGTRANSFORM* c = run->clusters[i];
    XEK_TRANSFORM& t = transforms[i];
    t.codePosition = c->m_nCodePosition;
    t.codeCount = c->m_nCodeCount;
    t.glyphCount = std::max(0, c->m_nGlyphCount);
    // A Glyphs list shorter than GlyphCount leaves the rest 0 (never read past its end).
    const std::vector<std::wstring> glyphs = Items(c->m_pGlyphs.get());
    // At least one element is allocated even for a count of 0, so null can only mean lack of
    // memory. The () sets all to 0.
    t.glyphs = new (std::nothrow) uint32_t[t.glyphCount > 0 ? t.glyphCount : 1]();
    const size_t positions = c->m_pGlyphList.size();
    t.positions = new (std::nothrow) XEK_TRANSFORM::Position[positions ? positions : 1]();
    if (!t.glyphs || !t.positions) {
      FreeTextCodeTransform(transforms, i + 1);
      transforms = nullptr;
      return DKR_OUTOFMEMORY;
    }
    for (int k = 0; k < t.glyphCount && static_cast<size_t>(k) < glyphs.size(); ++k) {
      long v = 0;
      if (ToInt(glyphs[k], v) && v >= 0) t.glyphs[k] = static_cast<uint32_t>(v);
    }
    t.positionCount = static_cast<int>(positions);
    for (size_t p = 0; p < positions; ++p) {
      const std::vector<std::wstring> item = Items(c->m_pGlyphList[p].get());
      long g = 0;
      // A skipped entry keeps its zeroed slot, so positions[p] still matches entry p of the list
      // and positionCount counts it.
      if (item.size() < 2 || !ToInt(item[0], g) || g < 0 || g >= c->m_nGlyphCount) continue;
      t.positions[p].glyph = static_cast<int>(g);
      t.positions[p].advance = ToFloat(item[1]);
      if (item.size() > 2) t.positions[p].xOffset = ToFloat(item[2]);
      if (item.size() > 3) t.positions[p].yOffset = ToFloat(item[3]);
    }
  }
  count = n;
  return 0;
}

void IXEKText::FreeTextCodeTransform(XEK_TRANSFORM* transforms, int count) {
  if (!transforms) return;
  for (int i = 0; i < count; ++i) {
    delete[] transforms[i].glyphs;
    delete[] transforms[i].positions;
  }
  delete[] transforms;
}

void IXEKText::FreeTextCodeGlyphPositions(__DK_POS* positions) { delete[] positions; }

// Finds the first character whose end lies beyond the point in reading direction. Returns -1
// outside the run's box, and the text's length when the point is inside it but past every end.
long CXPLText::InternalHitTestTextCode(const __DK_POS& point, const XPLTextRun* run, bool snap,
                                       bool withSpaces) const {
  if (!run || !run->Measured() || !Inside(point, run->box)) return -1;
  const long length = static_cast<long>(run->text.size());
  // Signed distance from the point to an end, positive while the end still lies ahead. Reading
  // right to left, ends shrink, so point 15 and end 10 give 5.
  auto beyond = [&](double end) {
    switch (m_nReadDirection) {
      case 0: return end - point.x;
      case 90: return end - point.y;
      case 180: return point.x - end;
      default: return point.y - end;
    }
  };
  long hit = length;
  if (m_nReadDirection != 0 && m_nReadDirection != 90 && m_nReadDirection != 180 &&
      m_nReadDirection != 270)
    return 0;
  for (long i = 0; i < length && i < static_cast<long>(run->ends.size()); ++i) {
    // With ends 10, 20, 30 and direction 0, x = 10 gives 1: a point exactly on an end belongs to
    // the next character.
    if (beyond(run->ends[i]) > 0) {
      hit = i;
      break;
    }
  }
  // Moves to the cluster's last character: with counts 1, 0, 0 from character 2 on, a hit on 2
  // becomes 4.
  if (snap && !run->glyphTable.empty()) {
    while (hit + 1 < length && run->glyphTable[hit + 1].count == 0) ++hit;
  }
  if (withSpaces) {
    const double distance =
        hit < length && hit < static_cast<long>(run->ends.size()) ? beyond(run->ends[hit]) : 0;
    long raised = hit;
    // Turns the index into one for the text with spaces: in "abc" with a space kerning at 1, a hit
    // on 2 becomes 3, the place of c in "a bc". The kernings are in ascending order, so the first
    // space past the hit ends the loop.
    for (const XEK_TEXTKERNING& k : run->kernings) {
      if (!k.space) continue;
      if (static_cast<long>(k.position) < hit) {
        ++raised;
      } else if (static_cast<long>(k.position) == hit) {
        if (distance < k.offset) ++raised;
      } else {
        break;
      }
    }
    hit = raised;
  }
  return hit;
}

long CXPLText::HitTestInTextCode(const __DK_POS& point, const __DK_MATRIX& matrix,
                                 const XPLTextRun* run, bool snap, bool withSpaces) const {
  __DK_MATRIX inverse;
  // A matrix without an inverse counts as a miss. The point is taken back through the matrix,
  // since boxes and ends are kept in the text's own coordinates.
  if (!run || !run->Measured() || !InvertMatrix(matrix, inverse)) return -1;
  __DK_POS p = point;
  TransformPos(inverse, p);
  return InternalHitTestTextCode(p, run, snap, withSpaces);
}

long CXPLText::HitTestInText(const __DK_POS& point, const __DK_MATRIX& matrix, XPLTextRun*& run,
                             bool snap, bool withSpaces) const {
  run = nullptr;
  for (const auto& r : m_runs) {
    const long hit = HitTestInTextCode(point, matrix, r.get(), snap, withSpaces);
    // The first run that is hit wins, so where boxes overlap the earlier run answers.
    if (hit != -1) {
      run = r.get();
      return hit;
    }
  }
  return -1;
}

long CXPLText::GetTextCodeFromPt(const __DK_POS& point, const __DK_MATRIX* matrix, int& runIndex,
                                 int& charIndex) const {
  XPLTextRun* run = nullptr;
  const long hit = HitTestInText(point, matrix ? *matrix : __DK_MATRIX(), run, false, false);
  // A miss is not an error: both indices are -1 and the result is still 0.
  charIndex = static_cast<int>(hit);
  runIndex = run ? GetTextCodeIndex(run) : -1;
  return 0;
}

__DK_BOX CXPLText::GetTextBoundary(const XPLTextRun* run, long first, long last,
                                   bool withSpaces) const {
  return GetTextCodeBoundary(run, m_nReadDirection, first, last, withSpaces);
}

__DK_BOX CXPLText::GetTextCodeBoundary(const XPLTextRun* run, int readDir, long first, long last,
                                       bool withSpaces) const {
  if (!run) return __DK_BOX();
  // Starts from the whole run's box; only the two edges across the reading direction are moved, so
  // the height (or width) of the line stays.
  __DK_BOX box = run->box;
  if (!run->Measured()) return box;
  const long n = static_cast<long>(withSpaces ? run->GetTextLength() : run->text.size());
  const long count = static_cast<long>(run->ends.size());
  if (n <= 0 || count <= 0) return box;
  if (last < 0 || last > n - 1) last = n - 1;
  // A first past the end falls back to 0, not to the last character; a last below 0 or past the
  // end means the last character.
  if (first < 0 || first > n - 1) first = 0;
  if (first > last) std::swap(first, last);
  long s = first, t = last;
  const double sign = readDir == 180 ? -1 : 1;
  auto end = [&](long i) { return run->ends[std::max(0L, std::min(i, count - 1))]; };
  bool beginFixed = false, endFixed = false;
  double begin = 0, finish = 0;
  if (withSpaces) {
    for (const XEK_TEXTKERNING& k : run->kernings) {
      if (!k.space) continue;
      const long p = static_cast<long>(k.position);
      // s and t start as indices into the text with spaces and lose one for each space before
      // them. In "a bc" with the kerning at 1, first 3 becomes 2, the index of c in the plain
      // text; first 2 is b, right behind the gap, and takes its start from the gap.
      if (p < s - 1) {
        --s;
      } else if (p == s - 1 && !beginFixed) {
        // The first character follows the gap: it starts at the gap's far side (element p
        // ends past that character's own start).
        begin = end(p - 1) + sign * (run->charSpace + k.offset);
        beginFixed = true;
      }
      if (p < t) {
        --t;
      } else if (p == t) {
        finish = end(t - 1) + sign * (run->charSpace + k.offset);
        endFixed = true;
      } else {
        break;
      }
    }
  }
  // With ends 10, 20, 30, charSpace 1 and direction 0, characters 1 to 2 give a box from 11 to 30.
  if (!beginFixed && s > 0) begin = end(s - 1) + sign * run->charSpace;
  if (!endFixed) finish = end(t);
  const bool moveBegin = s > 0 || beginFixed;
  switch (readDir) {
    case 0:
      if (moveBegin) box.x0 = begin;
      box.x1 = finish;
      break;
    case 90:
      if (moveBegin) box.y0 = begin;
      box.y1 = finish;
      break;
    case 180:
      // Reading right to left begins at the right edge, so begin and finish change places against
      // case 0.
      if (moveBegin) box.x1 = begin;
      box.x0 = finish;
      break;
    case 270:
      if (moveBegin) box.y1 = begin;
      box.y0 = finish;
      break;
    default: break;
  }
  return box;
}

bool CXPLSingleTCEnum::MoveNext() {
  if (!m_bStarted) {
    m_bStarted = true;
    m_pCurrent = m_pFirst;
    return m_pCurrent != nullptr;
  }
  if (!m_pText || !m_pCurrent) return false;
  // Steps by index, so past the last run GetTextCodeByIndex gives null; m_pCurrent then stays null
  // and later calls answer false too.
  m_pCurrent = m_pText->GetTextCodeByIndex(m_pText->GetTextCodeIndex(m_pCurrent) + 1);
  return m_pCurrent != nullptr;
}
