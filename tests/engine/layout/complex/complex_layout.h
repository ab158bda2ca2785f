// One complex processor over the round-metric engine, run on elements or on content pieces,
// with readers of its lines and records; shared by the complex processor's test files.
#pragma once
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "tests/engine/layout/complex/fixed_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds elements and atoms for the complex layout tests and runs them through one processor. A
// test makes a Layout, calls Run or RunPieces, then reads Chars() and Lines(), or LineTexts() and
// Find(), which are built on them. Elements and atoms hold only a pointer to their text, so the
// strings must outlive the run, as literals do.
const wchar_t kFace[] = L"fixed";

inline __MP_BASICATOM Atom(const wchar_t* text) {
  __MP_BASICATOM a;
  a.pszText = text;
  a.nTextLen = static_cast<int>(std::char_traits<wchar_t>::length(text));
  a.font.pszFontName = kFace;
  a.font.dFontSize = 10;
  return a;
}

inline __MP_COMPLEXINFO Text(const wchar_t* text, double size = 10, int align = MP_ALIGN_LEFT) {
  __MP_COMPLEXINFO e;
  e.nType = 0;
  e.pszText = text;
  e.font.pszFontName = kFace;
  e.font.dFontSize = size;
  e.nAlign = align;
  return e;
}

// Font and alignment come from Text; the type then becomes 4 and the size is given as a box from
// the origin, with no text.
inline __MP_COMPLEXINFO Object(double w, double h) {
  __MP_COMPLEXINFO e = Text(nullptr);
  e.nType = 4;
  e.rcBox = __MP_BOX{0, 0, w, h};
  return e;
}

struct Layout {
  // Declared before proc, so it is destroyed after the processor that was given its address.
  FixedEngine engine;
  CComplexBlockProcessor proc{__MP_BOX{0, 0, 100, 1000}};
  int result = 0;

  explicit Layout(double width = 100, double height = 1000) {
    proc.SetCustomFontEngine(&engine);
    CComplexBlockProcessor::InitLineBreak();
    proc.SetBoundingBox(__MP_BOX{0, 0, width, height});
  }
  int Run(std::vector<__MP_COMPLEXINFO> elements, bool countOnly = false, bool strict = false) {
    __MP_CBLOCK_INPUTINFO in;
    in.pInfos = elements.data();
    in.nCount = static_cast<int>(elements.size());
    result = proc.ProcessText(in, countOnly, strict);
    return result;
  }
  int RunPieces(const std::vector<__MP_CONTENTPIECE>& pieces, bool newParagraph = true,
                bool countOnly = false, bool strict = false) {
    __MP_INITIALSTATEPARA state;
    state.bNewParagraph = newParagraph;
    result = proc.ProcessTextEx(pieces.data(), static_cast<int>(pieces.size()), state, countOnly,
                                strict);
    return result;
  }
  const std::vector<__MP_COMPLEX_CHARINFO>& Chars() { return proc.Enumerator()->Chars(); }
  const std::vector<__MP_LINEINFO>& Lines() { return proc.Enumerator()->Lines(); }
  // Each line's characters as text, generated ones included.
  std::vector<std::wstring> LineTexts() {
    std::vector<std::wstring> out;
    for (const __MP_LINEINFO& l : Lines()) {
      std::wstring s;
      // nFirstChar indexes the record list shared by the lines: a first of 3 with a count of 2
      // reads records 3 and 4.
      for (int i = 0; i < l.nCharCount; ++i)
        s.push_back(static_cast<wchar_t>(Chars()[static_cast<size_t>(l.nFirstChar + i)].chCode));
      out.push_back(s);
    }
    return out;
  }
  // The first record of character c.
  const __MP_COMPLEX_CHARINFO& Find(wchar_t c) {
    for (const __MP_COMPLEX_CHARINFO& r : Chars())
      if (r.chCode == static_cast<uint32_t>(c)) return r;
    // ADD_FAILURE does not end the function, so a reference must still be returned; being static,
    // this record outlives the call.
    static __MP_COMPLEX_CHARINFO none;
    ADD_FAILURE() << "no record for " << static_cast<int>(c);
    return none;
  }
};

}  // namespace
