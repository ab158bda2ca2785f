// A chapter's borders and background fills, per layer (0 blocks, 1 inline runs), per border look
// and per page, as the chapter layout collects them for the page builder.
#pragma once
#include "engine/epub/EKCSSStyle.h"

#include <map>
#include <vector>

/// One box outline on one page, px in page coordinates; a flag per side drawn.
struct __EKBORDERLINE {
  double x0 = 0, top = 0, x1 = 0, bottom = 0;
  unsigned char left = 0, topSide = 0, right = 0, bottomSide = 0;
  unsigned char middle = 0;  // the line-through line
};

/// One background fill on one page: its box and the background record's kind and colour.
struct EKBGFILL {
  double x0 = 0, top = 0, x1 = 0, bottom = 0;
  int color[5] = {0, 255, 0, 0, 0};
};

struct EKBorderInfoLess {
  bool operator()(const __EKCSSBORDERINFO& a, const __EKCSSBORDERINFO& b) const {
    return EKCompareBorderInfo(&a, &b);
  }
};

struct __EKCROSSPAGEGRAPHS {
  enum : int { kBlockLayer = 0, kInlineLayer = 1 };
  std::map<__EKCSSBORDERINFO, std::map<unsigned, std::vector<__EKBORDERLINE>>, EKBorderInfoLess>
      borders[2];
  std::map<unsigned, std::vector<EKBGFILL>> fills[2];
};
