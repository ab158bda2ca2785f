// Design note: each gap is decided by the rules in their standard order, on classes resolved
// once per paragraph. Combining marks and ZWJ take the class of the character they attach
// to (LB9), so every rule that looks further back walks "logical" characters through
// base[], the index of the character a mark belongs to. Lookups go through a 64 KiB table
// of the Basic Multilingual Plane built on first use; the rest bisects the range table.
#include "engine/layout/core/MPLineBreak.h"

#include "engine/layout/core/MPLineBreakTable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

MPLineBreakClass LookupClass(uint32_t c) {
  if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? MP_LB_H2 : MP_LB_H3;
  const MPLineBreakRange* end = kMPLineBreakRanges + kMPLineBreakRangeCount;
  const MPLineBreakRange* r = std::upper_bound(
      kMPLineBreakRanges, end, c, [](uint32_t v, const MPLineBreakRange& x) { return v < x.first; });
  if (r == kMPLineBreakRanges) return MP_LB_AL;
  --r;
  return c <= r->last ? r->cls : MP_LB_AL;
}

const std::array<MPLineBreakClass, 0x10000>& BasicPlane() {
  // Filled range by range as LookupClass answers each character: a character takes the
  // last range that starts at or before it, or AL when that range ends before it.
  static const std::array<MPLineBreakClass, 0x10000> table = [] {
    std::array<MPLineBreakClass, 0x10000> t;
    t.fill(MP_LB_AL);
    const MPLineBreakRange* end = kMPLineBreakRanges + kMPLineBreakRangeCount;
    for (const MPLineBreakRange* r = kMPLineBreakRanges; r != end && r->first < 0x10000; ++r) {
      const MPLineBreakRange* next = r + 1;
      while (next != end && next->first == r->first) ++next;  // the last of equal starts
      if (next != r + 1) continue;
      const uint32_t stop = next == end ? 0x10000 : std::min<uint32_t>(next->first, 0x10000);
      for (uint32_t c = r->first; c < stop; ++c) t[c] = c <= r->last ? r->cls : MP_LB_AL;
    }
    for (uint32_t c = 0xAC00; c <= 0xD7A3; ++c) t[c] = LookupClass(c);
    return t;
  }();
  return table;
}

bool IsCJKLanguage(const char* language) {
  if (!language) return false;
  for (const char* code : {"zh", "ja", "ko"}) {
    size_t n = std::strlen(code);
    if (std::strncmp(language, code, n) == 0 &&
        (language[n] == 0 || language[n] == '-' || language[n] == '_'))
      return true;
  }
  return false;
}

MPLineBreakClass Resolve(wchar_t ch, bool cjk) {
  uint32_t c = static_cast<uint32_t>(ch);
  // Chinese sets “ ” as brackets; the single marks stay quotes, since ’ is also the apostrophe.
  if (cjk && c == 0x201C) return MP_LB_OP;
  if (cjk && c == 0x201D) return MP_LB_CL;
  MPLineBreakClass k = MPLineBreakClassOf(c);
  if (k == MP_LB_AI) return cjk ? MP_LB_ID : MP_LB_AL;
  return k;
}

bool IsOP(MPLineBreakClass k) { return k == MP_LB_OP || k == MP_LB_OP_EA; }
bool IsCP(MPLineBreakClass k) { return k == MP_LB_CP || k == MP_LB_CP_EA; }
bool IsALorHL(MPLineBreakClass k) { return k == MP_LB_AL || k == MP_LB_HL; }
bool IsID(MPLineBreakClass k) { return k == MP_LB_ID || k == MP_LB_ID_EPCN; }
bool IsHardEnd(MPLineBreakClass k) {
  return k == MP_LB_BK || k == MP_LB_CR || k == MP_LB_LF || k == MP_LB_NL;
}
bool IsNumeric(MPLineBreakClass k) { return k == MP_LB_NU || k == MP_LB_SY || k == MP_LB_IS; }
bool IsKorean(MPLineBreakClass k) {
  return k == MP_LB_JL || k == MP_LB_JV || k == MP_LB_JT || k == MP_LB_H2 || k == MP_LB_H3;
}

class Paragraph {
 public:
  Paragraph(const wchar_t* text, size_t length, bool cjk)
      : raw_(length), cls_(length), base_(length) {
    for (size_t i = 0; i < length; ++i) {
      raw_[i] = Resolve(text[i], cjk);
      MPLineBreakClass k = raw_[i];
      base_[i] = i;
      cls_[i] = k;
      if (k != MP_LB_CM && k != MP_LB_ZWJ) continue;
      // LB9: a mark joins the character before it, unless that is a hard end, space or
      // ZW; LB10: a mark joining nothing is a letter.
      if (i > 0 && !IsHardEnd(raw_[i - 1]) && raw_[i - 1] != MP_LB_SP && raw_[i - 1] != MP_LB_ZW) {
        base_[i] = base_[i - 1];
        cls_[i] = cls_[i - 1];
      } else {
        cls_[i] = MP_LB_AL;
      }
    }
  }

  char Gap(size_t i) const;
  /// Two letters (AL as looked up, so neither folds a mark) join whatever comes before: no
  /// rule ahead of LB28 matches the pair, and LB28 forbids the break.
  bool Letters(size_t i) const { return raw_[i] == MP_LB_AL && raw_[i + 1] == MP_LB_AL; }

 private:
  // The logical character before the one at i (by its base), or -1.
  long Before(size_t i) const { return base_[i] == 0 ? -1 : static_cast<long>(base_[base_[i] - 1]); }
  // The class of the last character before the gap after i that is not a space, or AL at sot.
  MPLineBreakClass BeforeSpaces(size_t i, bool* found) const {
    long j = static_cast<long>(i);
    while (j >= 0 && cls_[static_cast<size_t>(j)] == MP_LB_SP) --j;
    *found = j >= 0;
    return j >= 0 ? cls_[static_cast<size_t>(j)] : MP_LB_AL;
  }
  // Whether a run of NU, SY and IS ending at the logical character i holds a digit.
  bool NumberBefore(long i) const {
    for (; i >= 0 && IsNumeric(cls_[static_cast<size_t>(i)]); i = Before(static_cast<size_t>(i)))
      if (cls_[static_cast<size_t>(i)] == MP_LB_NU) return true;
    return false;
  }
  // The logical character after the one at i, or -1.
  long After(size_t i) const {
    for (size_t j = i + 1; j < cls_.size(); ++j)
      if (base_[j] == j) return static_cast<long>(j);
    return -1;
  }

  std::vector<MPLineBreakClass> raw_;  // as looked up (tailored)
  std::vector<MPLineBreakClass> cls_;  // with marks folded into their base
  std::vector<size_t> base_;
};

char Paragraph::Gap(size_t i) const {
  const MPLineBreakClass rl = raw_[i], rr = raw_[i + 1];
  // LB4, LB5: hard line ends.
  if (rl == MP_LB_BK) return MP_LINEBREAK_MUST;
  if (rl == MP_LB_CR && rr == MP_LB_LF) return MP_LINEBREAK_NONE;
  if (rl == MP_LB_CR || rl == MP_LB_LF || rl == MP_LB_NL) return MP_LINEBREAK_MUST;
  // LB6, LB7
  if (IsHardEnd(rr) || rr == MP_LB_SP || rr == MP_LB_ZW) return MP_LINEBREAK_NONE;
  // LB8: ZW SP* ÷
  bool found = false;
  {
    long j = static_cast<long>(i);
    while (j >= 0 && raw_[static_cast<size_t>(j)] == MP_LB_SP) --j;
    if (j >= 0 && raw_[static_cast<size_t>(j)] == MP_LB_ZW) return MP_LINEBREAK_ALLOW;
  }
  // LB8a, LB9
  if (rl == MP_LB_ZWJ) return MP_LINEBREAK_NONE;
  if ((rr == MP_LB_CM || rr == MP_LB_ZWJ) && base_[i + 1] != i + 1) return MP_LINEBREAK_NONE;

  const MPLineBreakClass l = cls_[i], r = cls_[i + 1];
  // LB11 .. LB13
  if (l == MP_LB_WJ || r == MP_LB_WJ) return MP_LINEBREAK_NONE;
  if (l == MP_LB_GL) return MP_LINEBREAK_NONE;
  if (r == MP_LB_GL && l != MP_LB_SP && l != MP_LB_BA && l != MP_LB_HY) return MP_LINEBREAK_NONE;
  if (r == MP_LB_CL || IsCP(r) || r == MP_LB_EX || r == MP_LB_IS || r == MP_LB_SY)
    return MP_LINEBREAK_NONE;
  // LB14 .. LB17: across spaces.
  const MPLineBreakClass s = BeforeSpaces(i, &found);
  if (found) {
    if (IsOP(s)) return MP_LINEBREAK_NONE;
    if (s == MP_LB_QU && IsOP(r)) return MP_LINEBREAK_NONE;
    if ((s == MP_LB_CL || IsCP(s)) && r == MP_LB_NS) return MP_LINEBREAK_NONE;
    if (s == MP_LB_B2 && r == MP_LB_B2) return MP_LINEBREAK_NONE;
  }
  // LB18 .. LB22
  if (l == MP_LB_SP) return MP_LINEBREAK_ALLOW;
  if (l == MP_LB_QU || r == MP_LB_QU) return MP_LINEBREAK_NONE;
  if (l == MP_LB_CB || r == MP_LB_CB) return MP_LINEBREAK_ALLOW;
  if (r == MP_LB_BA || r == MP_LB_HY || r == MP_LB_NS || l == MP_LB_BB) return MP_LINEBREAK_NONE;
  if ((l == MP_LB_HY || l == MP_LB_BA)) {
    long p = Before(i);
    if (p >= 0 && cls_[static_cast<size_t>(p)] == MP_LB_HL) return MP_LINEBREAK_NONE;
  }
  if (l == MP_LB_SY && r == MP_LB_HL) return MP_LINEBREAK_NONE;
  if (r == MP_LB_IN) return MP_LINEBREAK_NONE;
  // LB23 .. LB24: letters, ideographs and affixes.
  if ((IsALorHL(l) && r == MP_LB_NU) || (l == MP_LB_NU && IsALorHL(r))) return MP_LINEBREAK_NONE;
  if (l == MP_LB_PR && (IsID(r) || r == MP_LB_EB || r == MP_LB_EM)) return MP_LINEBREAK_NONE;
  if ((IsID(l) || l == MP_LB_EB || l == MP_LB_EM) && r == MP_LB_PO) return MP_LINEBREAK_NONE;
  const bool affixL = l == MP_LB_PR || l == MP_LB_PO, affixR = r == MP_LB_PR || r == MP_LB_PO;
  if ((affixL && IsALorHL(r)) || (IsALorHL(l) && affixR)) return MP_LINEBREAK_NONE;
  // LB25, as numbers are tailored in Example 7: a number is never broken inside.
  if (affixL && r == MP_LB_NU) return MP_LINEBREAK_NONE;
  if (affixL && (IsOP(r) || r == MP_LB_HY)) {
    long n = After(i + 1);
    if (n >= 0 && cls_[static_cast<size_t>(n)] == MP_LB_NU) return MP_LINEBREAK_NONE;
  }
  if ((IsOP(l) || l == MP_LB_HY) && r == MP_LB_NU) return MP_LINEBREAK_NONE;
  if (IsNumeric(r) || r == MP_LB_CL || IsCP(r)) {
    if (NumberBefore(static_cast<long>(base_[i]))) return MP_LINEBREAK_NONE;
  }
  if (affixR) {
    long j = static_cast<long>(base_[i]);
    if (l == MP_LB_CL || IsCP(l)) j = Before(static_cast<size_t>(j));
    if (NumberBefore(j)) return MP_LINEBREAK_NONE;
  }
  // LB26, LB27: Korean syllable blocks.
  if (l == MP_LB_JL && (r == MP_LB_JL || r == MP_LB_JV || r == MP_LB_H2 || r == MP_LB_H3))
    return MP_LINEBREAK_NONE;
  if ((l == MP_LB_JV || l == MP_LB_H2) && (r == MP_LB_JV || r == MP_LB_JT)) return MP_LINEBREAK_NONE;
  if ((l == MP_LB_JT || l == MP_LB_H3) && r == MP_LB_JT) return MP_LINEBREAK_NONE;
  if ((IsKorean(l) && r == MP_LB_PO) || (l == MP_LB_PR && IsKorean(r))) return MP_LINEBREAK_NONE;
  // LB28 .. LB30
  if (IsALorHL(l) && IsALorHL(r)) return MP_LINEBREAK_NONE;
  if (l == MP_LB_IS && IsALorHL(r)) return MP_LINEBREAK_NONE;
  if ((IsALorHL(l) || l == MP_LB_NU) && r == MP_LB_OP) return MP_LINEBREAK_NONE;
  if (l == MP_LB_CP && (IsALorHL(r) || r == MP_LB_NU)) return MP_LINEBREAK_NONE;
  // LB30a: regional indicators pair up.
  if (l == MP_LB_RI && r == MP_LB_RI) {
    size_t run = 0;
    for (long j = static_cast<long>(base_[i]); j >= 0 && cls_[static_cast<size_t>(j)] == MP_LB_RI;
         j = Before(static_cast<size_t>(j)))
      ++run;
    if (run % 2 == 1) return MP_LINEBREAK_NONE;
  }
  // LB30b
  if ((l == MP_LB_EB || l == MP_LB_ID_EPCN) && r == MP_LB_EM) return MP_LINEBREAK_NONE;
  return MP_LINEBREAK_ALLOW;
}

}  // namespace

MPLineBreakClass MPLineBreakClassOf(uint32_t c) {
  if (c < 0x10000) return BasicPlane()[c];
  if (c > 0x10FFFF) return MP_LB_AL;
  return LookupClass(c);
}

void MPSetLineBreaks(const wchar_t* text, size_t length, const char* language, char* breaks) {
  if (length == 0) return;
  Paragraph p(text, length, IsCJKLanguage(language));
  for (size_t i = 0; i + 1 < length; ++i)
    breaks[i] = p.Letters(i) ? static_cast<char>(MP_LINEBREAK_NONE) : p.Gap(i);
  breaks[length - 1] = MP_LINEBREAK_MUST;
}
