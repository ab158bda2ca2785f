// The line-break class of a code point, from the generated range table (MPLineBreakTable.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

/// UAX #14 classes after the resolutions that hold in every language (SA, SG, XX, CJ are gone).
/// OP_EA and CP_EA are brackets of East Asian width F, W or H; ID_EPCN a reserved
/// Extended_Pictographic code point.
enum MPLineBreakClass : uint8_t {
  MP_LB_AL, MP_LB_BK, MP_LB_CR, MP_LB_LF, MP_LB_NL, MP_LB_SP, MP_LB_ZW, MP_LB_ZWJ, MP_LB_CM,
  MP_LB_WJ, MP_LB_GL, MP_LB_BA, MP_LB_BB, MP_LB_B2, MP_LB_HY, MP_LB_CB, MP_LB_CL, MP_LB_CP,
  MP_LB_CP_EA, MP_LB_EX, MP_LB_IN, MP_LB_NS, MP_LB_OP, MP_LB_OP_EA, MP_LB_QU, MP_LB_IS,
  MP_LB_NU, MP_LB_PO, MP_LB_PR, MP_LB_SY, MP_LB_AI, MP_LB_EB, MP_LB_EM, MP_LB_H2, MP_LB_H3,
  MP_LB_HL, MP_LB_ID, MP_LB_ID_EPCN, MP_LB_JL, MP_LB_JV, MP_LB_JT, MP_LB_RI,
};

struct MPLineBreakRange {
  uint32_t first, last;
  MPLineBreakClass cls;
};

extern const MPLineBreakRange kMPLineBreakRanges[];
extern const size_t kMPLineBreakRangeCount;

/// The class of `c`; AL for anything unlisted, surrogates and values past U+10FFFF included.
MPLineBreakClass MPLineBreakClassOf(uint32_t c);
