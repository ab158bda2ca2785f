// libFuzzer target: bytes as an mpcomplex element document, laid out horizontally and
// vertically by the complex block processor (engine/layout/complex) in one known face, once as
// element records and once as the content pieces the stream and HTML processors hand over;
// both must give the same lines.
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tools/mpcomplex/mpcomplex_json.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

const wchar_t kFace[] = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Inputs stay fast: a bounded run of elements, each atom list bounded too.
const size_t kMaxElements = 64;
const int kMaxAtoms = 16;

void Check(CComplexBlockProcessor& proc, int result, bool countOnly) {
  if (result < 1 || result > 5) __builtin_trap();
  CComplexBlockLayoutEnumerator* en = proc.Enumerator();
  if (!en) __builtin_trap();
  long records = 0;
  for (const __MP_LINEINFO& l : en->Lines()) {
    if (l.nCharCount < 0 || l.nFirstChar != records) __builtin_trap();
    records += l.nCharCount;
  }
  if (!countOnly && records != en->GetCharInfosSize()) __builtin_trap();
  for (const __MP_COMPLEX_CHARINFO& c : en->Chars())
    if (std::isnan(c.dX) || std::isnan(c.dY)) __builtin_trap();
}

// The piece a content producer would make of an element, with every field it has room for.
struct Pieces {
  std::deque<__MP_RUBYGROUP> ruby;
  std::deque<__MP_HORINVERGROUP> horInVer;
  std::deque<__MP_COMBINELINESGROUP> combined;

  __MP_CONTENTPIECE Make(const __MP_COMPLEXINFO& e) {
    __MP_CONTENTPIECE p;
    p.nPieceType = e.nType;
    p.pszText = e.pszText;
    p.nTextLen = e.nTextLen;
    p.font = e.font;
    p.dTabWidth = e.dTabWidth;
    p.dLetterSpacing = e.dLetterSpacing;
    p.dWordSpacing = e.dWordSpacing;
    p.nParaAlign = e.nAlign;
    p.dParaFirstLineIndent = e.dFirstLineIndent;
    p.nParaLineSpacingMode = e.nLineSpacingMode;
    p.dParaLineSpacing = e.dLineSpacing;
    p.dParaSpaceBefore = e.dParaSpacing;
    p.rcObject = e.rcBox;
    p.dMarginLeft = e.dMargin[0];
    p.dMarginRight = e.dMargin[1];
    p.dMarginTop = e.dMargin[2];
    p.dMarginBottom = e.dMargin[3];
    p.nObjVAlign = e.nVertAlign;
    p.nBaselinePerMille = e.nBaselinePos;
    p.bTurnWithText = e.bTurnsWithText;
    if (e.nType == 6) {
      ruby.push_back({e.pRubyBase, e.nRubyBaseCount, e.pRubyText, e.nRubyTextCount, e.nRubyAlign,
                      e.nRubyPosition});
      p.pGroup = &ruby.back();
    } else if (e.nType == 7) {
      horInVer.push_back({e.pAtoms, e.nAtomCount, e.bFitToLine});
      p.pGroup = &horInVer.back();
    } else if (e.nType == 8) {
      combined.push_back({e.pAtoms, e.nAtomCount, e.nLineCount, e.nStartOffset});
      p.pGroup = &combined.back();
    }
    return p;
  }
};

// A piece carries only what its kind reads: the element with every other field at its default
// is what the piece must lay out as.
__MP_COMPLEXINFO AsCarried(const __MP_COMPLEXINFO& e) {
  __MP_COMPLEXINFO d;
  d.nType = e.nType;
  d.nAlign = e.nAlign;
  d.dFirstLineIndent = e.dFirstLineIndent;
  d.nLineSpacingMode = e.nLineSpacingMode;
  d.dLineSpacing = e.dLineSpacing;
  d.dParaSpacing = e.dParaSpacing;
  d.font = e.font;
  if (e.nType == 0 || e.nType == 1) {
    if (e.nType == 0) d.pszText = e.pszText;
    d.nTextLen = e.nTextLen;
    d.dTabWidth = e.dTabWidth;
    d.dLetterSpacing = e.dLetterSpacing;
    d.dWordSpacing = e.dWordSpacing;
  } else if (e.nType >= 2 && e.nType <= 5) {
    d.rcBox = e.rcBox;
    for (int k = 0; k < 4; ++k) d.dMargin[k] = e.dMargin[k];
    d.nVertAlign = e.nVertAlign;
    d.nBaselinePos = e.nBaselinePos;
    d.bTurnsWithText = e.bTurnsWithText;
  } else {
    d.pRubyBase = e.pRubyBase;
    d.nRubyBaseCount = e.nRubyBaseCount;
    d.pRubyText = e.pRubyText;
    d.nRubyTextCount = e.nRubyTextCount;
    d.nRubyAlign = e.nRubyAlign;
    d.nRubyPosition = e.nRubyPosition;
    d.pAtoms = e.pAtoms;
    d.nAtomCount = e.nAtomCount;
    d.bFitToLine = e.bFitToLine;
    d.nLineCount = e.nLineCount;
    d.nStartOffset = e.nStartOffset;
  }
  return d;
}

// Everything a layout tells, in one comparable row.
std::vector<double> Rows(CComplexBlockProcessor& proc, int result) {
  std::vector<double> out = {double(result)};
  CComplexBlockLayoutEnumerator* en = proc.Enumerator();
  for (const __MP_COMPLEX_CHARINFO& c : en->Chars())
    out.insert(out.end(), {double(c.chCode), c.dX, c.dY, c.rcBox.dX0, c.rcBox.dY0, c.rcBox.dX1,
                           c.rcBox.dY1, double(c.nElement), double(c.nGravity)});
  for (const __MP_LINEINFO& l : en->Lines())
    out.insert(out.end(), {double(l.nFirstChar), double(l.nCharCount), l.dBaseLine});
  out.push_back(double(en->GetCharCount()));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 * 1024) return 0;
  JValue doc;
  MPComplexInput in;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!MPParseJson(text, doc, nullptr) || !MPReadComplexInput(doc, in, nullptr)) return 0;
  if (in.elements.size() > kMaxElements) return 0;
  // The document never names the files read: every font is the known face.
  for (__MP_COMPLEXINFO& e : in.elements) {
    e.font.nFontType = 1;
    e.font.pszFontName = kFace;
    if (e.nAtomCount > kMaxAtoms || e.nRubyBaseCount > kMaxAtoms || e.nRubyTextCount > kMaxAtoms)
      return 0;
  }
  for (std::vector<__MP_BASICATOM>& list : in.atoms) {
    for (__MP_BASICATOM& a : list) {
      a.font.nFontType = 1;
      a.font.pszFontName = kFace;
    }
  }
  static const bool started = [] {
    CComplexBlockProcessor::InitLineBreak();
    return true;
  }();
  (void)started;
  Pieces made;
  std::vector<__MP_CONTENTPIECE> pieces;
  std::vector<__MP_COMPLEXINFO> carried;
  for (const __MP_COMPLEXINFO& e : in.elements) {
    pieces.push_back(made.Make(e));
    carried.push_back(AsCarried(e));
  }
  for (int direction : {MP_DIRECTION_HORIZONTAL, MP_DIRECTION_VERTICAL}) {
    for (bool countOnly : {false, true}) {
      CComplexBlockProcessor proc(__MP_BOX{0, 0, in.width, in.height});
      proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
      proc.SetLayoutDirection(direction);
      proc.SetCJKLayoutEnvironment(in.env);
      proc.SetPunctuationVerticalStyle(in.punctuation);
      proc.IgnoreParaFirstBlanksIfIndentExist(in.ignoreBlanks);
      __MP_CBLOCK_INPUTINFO input{in.elements.data(), static_cast<int>(in.elements.size())};
      Check(proc, proc.ProcessText(input, countOnly, false), countOnly);
      // The same processor, reused: each call starts afresh.
      __MP_INITIALSTATEPARA state;
      int r = proc.ProcessTextEx(pieces.data(), static_cast<int>(pieces.size()), state,
                                 countOnly, false);
      Check(proc, r, countOnly);
      std::vector<double> fromPieces = Rows(proc, r);
      input = __MP_CBLOCK_INPUTINFO{carried.data(), static_cast<int>(carried.size())};
      r = proc.ProcessText(input, countOnly, false);
      std::vector<double> fromElements = Rows(proc, r);
      // Bit for bit: both runs do the same arithmetic, NaN boxes included.
      if (fromElements.size() != fromPieces.size() ||
          std::memcmp(fromElements.data(), fromPieces.data(),
                      fromPieces.size() * sizeof(double)) != 0)
        __builtin_trap();
    }
  }
  return 0;
}
