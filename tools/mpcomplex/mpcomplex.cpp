// mpcomplex ELEMENTS.json [--vertical] [--count-only]: lays styled elements out with the
// complex block processor and prints the result, lines and characters as JSON.
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tools/mpcomplex/mpcomplex_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Documents this tool reads are hand-written fixtures; anything larger is a mistake.
const size_t kMaxInput = 16 * 1024 * 1024;

// Formats with four decimals, then trims zeros: 12.5000 becomes 12.5 and 100.0000 becomes 100, the
// point protecting the zeros before it. JSON has no NaN or infinity, hence null. A tiny negative
// such as -0.00001 trims to -0 and is printed as 0.
std::string Num(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

int Usage() {
  std::fprintf(stderr, "usage: mpcomplex ELEMENTS.json [--vertical] [--count-only]\n");
  return 2;
}

}  // namespace

// Returns 0 once the layout has run, whatever ProcessText returns, because that value is part of
// the output. A file that can't be loaded or mapped gives 1.
int main(int argc, char** argv) {
  const char* path = nullptr;
  bool vertical = false, countOnly = false;
  // Options and the path may come in any order; a second path or an unknown option ends in the
  // usage text.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--vertical")) vertical = true;
    else if (!std::strcmp(argv[i], "--count-only")) countOnly = true;
    else if (!path && argv[i][0] != '-') path = argv[i];
    else return Usage();
  }
  if (!path) return Usage();
  JValue doc;
  // The loader prints its own message, so nothing is added here, while MPReadComplexInput hands
  // its reason back to be printed with the path.
  if (!MPLoadJsonFile("mpcomplex", path, kMaxInput, doc)) return 1;
  // The elements point to text and atom lists kept beside them, so input has to stay alive while
  // the processor works on it.
  MPComplexInput input;
  std::string error;
  if (!MPReadComplexInput(doc, input, &error)) {
    std::fprintf(stderr, "mpcomplex: %s: %s\n", path, error.c_str());
    return 1;
  }
  CComplexBlockProcessor proc(__MP_BOX{0, 0, input.width, input.height});
  proc.InitFontEngine(MP_MEASURE_PIXEL, 72);
  CComplexBlockProcessor::InitLineBreak();
  proc.SetLayoutDirection(vertical ? MP_DIRECTION_VERTICAL : MP_DIRECTION_HORIZONTAL);
  proc.SetCJKLayoutEnvironment(input.env);
  proc.SetPunctuationVerticalStyle(input.punctuation);
  proc.IgnoreParaFirstBlanksIfIndentExist(input.ignoreBlanks);
  // Borrows the element array without copying, so input.elements must not grow between here and
  // ProcessText.
  __MP_CBLOCK_INPUTINFO in{input.elements.data(), static_cast<int>(input.elements.size())};
  int result = proc.ProcessText(in, countOnly, false);
  // May be null; the object then holds just the result and two zero counts, and is closed at once.
  CComplexBlockLayoutEnumerator* en = proc.Enumerator();
  std::string out = "{\"result\": " + std::to_string(result) +
                    ", \"count\": " + std::to_string(en ? en->GetCharCount() : 0) +
                    ", \"records\": " + std::to_string(en ? en->GetCharInfosSize() : 0);
  if (en) {
    __MP_MATRIX m = en->GetTransformMatrix();
    out += ", \"matrix\": [" + Num(m.dA) + ", " + Num(m.dB) + ", " + Num(m.dC) + ", " +
           Num(m.dD) + ", " + Num(m.dE) + ", " + Num(m.dF) + "]";
    out += ",\n \"lines\": [";
    for (size_t i = 0; i < en->Lines().size(); ++i) {
      const __MP_LINEINFO& l = en->Lines()[i];
      // The std::string around the separator is needed because two plain literals can't be joined
      // with +.
      out += std::string(i ? ",\n  " : "\n  ") + "{\"start\": " + std::to_string(l.nTextStart) +
             ", \"first\": " + std::to_string(l.nFirstChar) +
             ", \"count\": " + std::to_string(l.nCharCount) + ", \"baseline\": " +
             Num(l.dBaseLine) + ", \"ascent\": " + Num(l.dAscent) + ", \"descent\": " +
             Num(l.dDescent) + ", \"from\": " + Num(l.dStartPos) + ", \"to\": " + Num(l.dEndPos) +
             "}";
    }
    out += "],\n \"chars\": [";
    for (size_t i = 0; i < en->Chars().size(); ++i) {
      const __MP_COMPLEX_CHARINFO& c = en->Chars()[i];
      // The flags blank, generated and vglyph are written only when they apply, so a missing one
      // means visible, not generated or glyph 0.
      out += std::string(i ? ",\n  " : "\n  ") + "{\"code\": " + std::to_string(c.chCode) +
             ", \"x\": " + Num(c.dX) + ", \"y\": " + Num(c.dY) + ", \"box\": [" +
             Num(c.rcBox.dX0) + ", " + Num(c.rcBox.dY0) + ", " + Num(c.rcBox.dX1) + ", " +
             Num(c.rcBox.dY1) + "], \"kind\": " + std::to_string(c.nKind) +
             ", \"element\": " + std::to_string(c.nElement) + ", \"gravity\": " +
             std::to_string(c.nGravity) + ", \"orientation\": " + std::to_string(c.nOrientation) +
             (c.bVisible ? "" : ", \"blank\": true") + (c.bGenerated ? ", \"generated\": true" : "") +
             (c.nVertGlyph ? ", \"vglyph\": " + std::to_string(c.nVertGlyph) : std::string()) + "}";
    }
    out += "]";
  }
  out += "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
