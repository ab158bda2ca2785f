// mpstream PIECES.json [--html] [--vertical] [--measure] [--count-only]: lays a stream of
// content pieces out in one area with the stream (or HTML) block processor and prints the
// result, piece lines and atoms as JSON; --measure prints the HTML measuring pass's widths.
#include "engine/layout/stream/CHTMLBlockProcessor.h"
#include "engine/layout/stream/CStreamBlockProcessor.h"
#include "tools/mpstream/mpstream_json.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Documents this tool reads are hand-written fixtures; anything larger is a mistake.
const size_t kMaxInput = 16 * 1024 * 1024;

// Infinity and NaN become null because JSON has no number for them. Other values get four decimals
// and lose their trailing zeros: 12.5000 becomes 12.5, and 3.0000 goes through "3." to 3.
std::string Num(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  std::string s = buf;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  // A tiny negative such as -0.00001 prints as -0.0000 and trims down to -0, so it is folded into
  // plain 0.
  return s == "-0" ? "0" : s;
}

std::string Box(const __MP_BOX& b) {
  return "[" + Num(b.dX0) + ", " + Num(b.dY0) + ", " + Num(b.dX1) + ", " + Num(b.dY1) + "]";
}

// The returned object is still open: main appends "height" or "matrix" and then the closing brace.
// With a null store it holds just the result and a count of 0, with no "lines" or "atoms".
std::string Results(int result, CPieceLayoutStore* en) {
  std::string out = "{\"result\": " + std::to_string(result) +
                    ", \"count\": " + std::to_string(en ? en->AtomCount() : 0);
  if (en) {
    const std::vector<__MP_PIECELINEINFO>& lines = en->PieceLines();
    const std::vector<__MP_PIECEATOMINFO>& atoms = en->Atoms();
    out += ",\n \"lines\": [";
    for (size_t i = 0; i < lines.size(); ++i) {
      const __MP_PIECELINEINFO& l = lines[i];
      out += std::string(i ? ",\n  " : "\n  ") + "{\"pos\": " + std::to_string(l.nTextPos) +
             ", \"count\": " + std::to_string(l.nAtomCount) + ", \"from\": " + Num(l.dStartPos) +
             ", \"to\": " + Num(l.dEndPos) + ", \"top\": " + Num(l.dTop) +
             ", \"bottom\": " + Num(l.dBottom) + ", \"wrap\": " + std::to_string(l.nWrapCount) +
             "}";
    }
    out += "],\n \"atoms\": [";
    for (size_t i = 0; i < atoms.size(); ++i) {
      const __MP_PIECEATOMINFO& a = atoms[i];
      // The comma goes before an entry, except at index 0, so the list never ends in one. "blank"
      // is written only for an atom that is not visible; its absence means visible.
      out += std::string(i ? ",\n  " : "\n  ") + "{\"pos\": " + std::to_string(a.nTextPos) +
             ", \"type\": " + std::to_string(a.nAtomType) + ", \"code\": " +
             std::to_string(a.chCode) + ", \"x\": " + Num(a.dX) + ", \"y\": " + Num(a.dY) +
             ", \"box\": " + Box(a.rcBox) + ", \"gravity\": " + std::to_string(a.nGravity) +
             ", \"rotated\": " + std::to_string(a.nRotated) +
             (a.bVisible ? "" : ", \"blank\": true") + "}";
    }
    out += "]";
  }
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: mpstream PIECES.json [--html] [--vertical] [--measure] [--count-only]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  bool html = false, vertical = false, measure = false, countOnly = false;
  // Options and the path may come in any order. A second path, or an unknown word starting with a
  // dash, falls through to the usage message and exit code 2.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--html")) html = true;
    else if (!std::strcmp(argv[i], "--vertical")) vertical = true;
    else if (!std::strcmp(argv[i], "--measure")) measure = true;
    else if (!std::strcmp(argv[i], "--count-only")) countOnly = true;
    else if (!path && argv[i][0] != '-') path = argv[i];
    else return Usage();
  }
  // Only the HTML branch can measure and only the stream branch sets a direction, so these
  // combinations are refused instead of an option being ignored.
  if (!path || (measure && !html) || (vertical && html)) return Usage();
  JValue doc;
  if (!MPLoadJsonFile("mpstream", path, kMaxInput, doc)) return 1;
  MPStreamInput input;
  std::string error;
  if (!MPReadStreamInput(doc, input, &error)) {
    std::fprintf(stderr, "mpstream: %s: %s\n", path, error.c_str());
    return 1;
  }
  // The feeder advances its own index and is never rewound here, so one run makes one processing
  // call: either measuring or laying out. The pieces point into strings and groups held by input,
  // which therefore has to outlive the processor.
  MPPieceFeeder feeder;
  feeder.pieces = &input.pieces;
  const __MP_BOX box{0, 0, input.width, input.height};
  __MP_INITIALSTATEPARA state;
  std::string out;
  if (html) {
    IHTMLBlockProcessor* p = CreateHTMLBlockProcessor(box, MP_MEASURE_PIXEL, 72, &feeder,
                                                      &MPPieceFeeder::Read, nullptr);
    p->SetCJKLayoutEnvironment(input.env);
    p->SetHyphenationLanguage(input.hyphenation);
    p->IgnoreParaFirstBlanksIfIndentExist(input.ignoreBlanks);
    auto* proc = static_cast<CHTMLBlockProcessor*>(p);
    if (measure) {
      double narrow = 0, wide = 0;
      int r = p->ProcessContentNotForcedBreakLine(state, narrow, wide);
      out = "{\"result\": " + std::to_string(r) + ", \"narrow\": " + Num(narrow) +
            ", \"wide\": " + Num(wide);
    } else {
      int r = p->ProcessContentEx(state, countOnly);
      out = Results(r, proc->Enumerator());
      if (proc->Enumerator())
        out += ",\n \"height\": " + Num(proc->Enumerator()->GetLayoutHeight());
    }
    // The store is read through the processor, so the output text has to be complete before this
    // call.
    DestroyHTMLBlockProcessor(p);
  } else {
    IStreamBlockProcessor* p = CreateStreamBlockProcessor(box, MP_MEASURE_PIXEL, 72, &feeder,
                                                          &MPPieceFeeder::Read, nullptr);
    // Direction and punctuation style are set only in this branch, so "punctuation" in the
    // document has no effect with --html.
    p->SetLayoutDirection(vertical ? MP_DIRECTION_VERTICAL : MP_DIRECTION_HORIZONTAL);
    p->SetCJKLayoutEnvironment(input.env);
    p->SetPunctuationVerticalStyle(input.punctuation);
    p->SetHyphenationLanguage(input.hyphenation);
    p->IgnoreParaFirstBlanksIfIndentExist(input.ignoreBlanks);
    auto* proc = static_cast<CStreamBlockProcessor*>(p);
    int r = p->ProcessContentEx(state, countOnly);
    out = Results(r, proc->Enumerator());
    if (proc->Enumerator()) {
      __MP_MATRIX m = proc->Enumerator()->GetTransformMatrix();
      out += ",\n \"matrix\": [" + Num(m.dA) + ", " + Num(m.dB) + ", " + Num(m.dC) + ", " +
             Num(m.dD) + ", " + Num(m.dE) + ", " + Num(m.dF) + "]";
    }
    DestroyStreamBlockProcessor(p);
  }
  // Closes the object begun by Results or by the measuring branch. A processor's failure shows
  // only in "result"; the exit code is 0 once the input has been read.
  out += "}\n";
  std::fputs(out.c_str(), stdout);
  return 0;
}
