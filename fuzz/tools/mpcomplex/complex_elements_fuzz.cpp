// libFuzzer target: bytes as an mpcomplex element document, laid out horizontally and
// vertically by the complex block processor (engine/layout/complex) in one known face.
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tools/mpcomplex/mpcomplex_json.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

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
    }
  }
  return 0;
}
