// The layout cursor as the three processors' enumerators use it: a generated hyphen keeps the
// source offset of the character before it, so it belongs to the line it ends, whether the
// caller asks for that line or steps on to the next one from it.
#include "engine/layout/core/MPLayoutCursor.h"

#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "engine/layout/simple/CSimpleBlockProcessor.h"
#include "engine/layout/stream/CStreamBlockProcessor.h"
#include "tests/engine/layout/complex/fixed_engine.h"
#include "tests/engine/layout/core/layout_testutil.h"
#include "tests/engine/layout/stream/piece_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace stream_test {
const wchar_t kFace[] = L"fixed";
}

namespace {

// "ab cd " leaves a justified line of ten half-width cells loose enough to take "hy-".
const wchar_t kText[] = L"ab cd hyphenation";
constexpr double kWidth = 50;

struct Step {
  uint32_t ch = 0;
  bool generated = false;
  long offset = -1;
  int own = -1;       // the line whose records hold this one
  int reported = -1;  // the line the enumerator answers on it
};

struct Walk {
  std::vector<Step> steps;
  int lineAfterHyphen = -1;  // the line reached by stepping to the next line from the hyphen
};

// The index of the line record equal to `info`, or -1 (an untouched default record).
int IndexOf(const std::vector<__MP_LINEINFO>& lines, const __MP_LINEINFO& info) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].nTextStart == info.nTextStart && lines[i].nFirstChar == info.nFirstChar)
      return static_cast<int>(i);
  return -1;
}

int IndexOf(const std::vector<__MP_PIECELINEINFO>& lines, const __MP_PIECELINEINFO& info) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].nTextPos == info.nTextPos && lines[i].nAtomCount == info.nAtomCount &&
        lines[i].dTop == info.dTop)
      return static_cast<int>(i);
  return -1;
}

int LineOfRecord(const std::vector<__MP_LINEINFO>& lines, size_t record) {
  for (size_t i = 0; i < lines.size(); ++i) {
    size_t first = static_cast<size_t>(lines[i].nFirstChar);
    if (record >= first && record < first + static_cast<size_t>(lines[i].nCharCount))
      return static_cast<int>(i);
  }
  return -1;
}

// Steps a simple or complex enumerator over every record, then once more to the hyphen and on
// to the next line.
template <class Enumerator, class CharInfo>
Walk StepChars(Enumerator* en) {
  Walk w;
  en->BeginEnum();
  for (size_t i = 0; en->MoveToNextChar(); ++i) {
    CharInfo c;
    en->GetCurrentChar(c);
    __MP_LINEINFO line;
    en->GetCurrentLine(line);
    w.steps.push_back(Step{c.chCode, c.bGenerated, en->CurrentOffset(),
                           LineOfRecord(en->Lines(), i), IndexOf(en->Lines(), line)});
  }
  en->BeginEnum();
  for (const Step& s : w.steps) {
    if (!en->MoveToNextChar()) break;
    if (!s.generated) continue;
    __MP_LINEINFO line;
    if (en->MoveToNextLine()) en->GetCurrentLine(line);
    w.lineAfterHyphen = IndexOf(en->Lines(), line);
    break;
  }
  return w;
}

Walk LaySimple() {
  FixedEngine engine;
  ISimpleBlockProcessor* iface =
      CreateSimpleBlockProcessor(__MP_BOX{0, 0, kWidth, 200}, MP_MEASURE_PIXEL, 72, &engine);
  iface->SetAlignType(MP_ALIGN_JUSTIFY);
  iface->SetHyphenationLanguage(MP_HYPHENATION_ENGLISH);
  iface->LoadFont(MP_CHARSET_WIDE, stream_test::kFace, 10);
  iface->LoadFont(MP_CHARSET_NARROW, stream_test::kFace, 10);
  Walk w;
  if (iface->ProcessText(kText, false) == MP_SIMPLE_DONE)
    w = StepChars<CSimpleBlockLayoutEnumerator, __MP_CHARINFO>(
        static_cast<CSimpleBlockProcessor*>(iface)->Enumerator());
  DestroySimpleBlockProcessor(iface);
  return w;
}

Walk LayComplex() {
  FixedEngine engine;
  CComplexBlockProcessor proc(__MP_BOX{0, 0, kWidth, 200});
  proc.SetCustomFontEngine(&engine);
  CComplexBlockProcessor::InitLineBreak();
  proc.SetHyphenationLanguage(MP_HYPHENATION_ENGLISH);
  __MP_COMPLEXINFO e;
  e.pszText = kText;
  e.font.pszFontName = stream_test::kFace;
  e.font.dFontSize = 10;
  e.nAlign = MP_ALIGN_JUSTIFY;
  __MP_CBLOCK_INPUTINFO in{&e, 1};
  if (proc.ProcessText(in, false, false) != MP_COMPLEX_DONE) return Walk();
  return StepChars<CComplexBlockLayoutEnumerator, __MP_COMPLEX_CHARINFO>(proc.Enumerator());
}

// The stream's atoms carry their own positions; its line is found by atom index.
Walk LayStream() {
  FixedEngine engine;
  stream_test::PieceList list;
  __MP_CONTENTPIECE t = stream_test::Text(100, kText);
  t.nParaAlign = MP_ALIGN_JUSTIFY;
  list.pieces = {t};
  IStreamBlockProcessor* iface =
      CreateStreamBlockProcessor(__MP_BOX{0, 0, kWidth, 200}, MP_MEASURE_PIXEL, 72, &list,
                                 &stream_test::PieceList::Read, &engine);
  auto* proc = static_cast<CStreamBlockProcessor*>(iface);
  proc->SetHyphenationLanguage(MP_HYPHENATION_ENGLISH);
  Walk w;
  if (iface->ProcessContent() == MP_STREAM_DONE) {
    CStreamBlockLayoutEnumerator* en = proc->Enumerator();
    const std::vector<__MP_PIECELINEINFO>& lines = en->PieceLines();
    std::vector<int> ownerOf;
    for (size_t i = 0; i < lines.size(); ++i)
      ownerOf.insert(ownerOf.end(), static_cast<size_t>(lines[i].nAtomCount), static_cast<int>(i));
    en->BeginEnum();
    for (size_t i = 0; en->MoveToNextAtom(); ++i) {
      __MP_PIECEATOMINFO a;
      en->GetCurrentAtom(a);
      __MP_PIECELINEINFO line;
      en->GetCurrentPieceLine(line);
      // The stream marks no atom as generated: its hyphen is the one character not in the text.
      bool generated = a.chCode == '-';
      w.steps.push_back(Step{a.chCode, generated, a.nTextPos,
                             i < ownerOf.size() ? ownerOf[i] : -1,
                             IndexOf(lines, line)});
    }
    en->BeginEnum();
    for (const Step& s : w.steps) {
      if (!en->MoveToNextAtom()) break;
      if (!s.generated) continue;
      __MP_PIECELINEINFO line;
      if (en->MoveToNextPieceLine()) en->GetCurrentPieceLine(line);
      w.lineAfterHyphen = IndexOf(lines, line);
      break;
    }
  }
  DestroyStreamBlockProcessor(iface);
  return w;
}

TEST(MPLayoutCursor, GeneratedHyphenKeepsThePreviousOffsetAndItsLine) {
  layout_test::Started lib;
  ASSERT_TRUE(lib.ok());
  struct Case {
    const char* name;
    Walk (*lay)();
    long firstOffset;  // of the first source character
  };
  const Case kCases[] = {
      {"simple", &LaySimple, 0},
      {"complex", &LayComplex, 0},
      {"stream", &LayStream, 100},
  };
  const std::wstring text(kText);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Walk w = c.lay();
    ASSERT_EQ(text.size() + 1, w.steps.size()) << "one hyphen beside the source characters";
    size_t hyphen = 0, source = 0;
    for (size_t i = 0; i < w.steps.size(); ++i) {
      const Step& s = w.steps[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(s.own, s.reported);
      if (s.generated) {
        hyphen = i;
        continue;
      }
      EXPECT_EQ(static_cast<uint32_t>(text[source]), s.ch);
      EXPECT_EQ(c.firstOffset + static_cast<long>(source), s.offset);
      ++source;
    }
    // "ab cd hy-" | "phenation"
    ASSERT_EQ(8u, hyphen);
    const Step &before = w.steps[hyphen - 1], &h = w.steps[hyphen], &after = w.steps[hyphen + 1];
    EXPECT_EQ(static_cast<uint32_t>('-'), h.ch);
    EXPECT_EQ(before.offset, h.offset);
    EXPECT_EQ(0, h.own);
    EXPECT_EQ(0, h.reported);
    EXPECT_EQ(1, after.own);
    EXPECT_EQ(1, w.lineAfterHyphen);
  }
}

}  // namespace
