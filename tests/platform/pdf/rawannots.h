// A raw PDF writer for annotation tests: plain pages of Helvetica text with, on chosen pages,
// annotations as other programs write them (a two-stroke Ink, a Highlight with a four-value
// colour and its Popup, a Link). Object numbers are fixed, so tests can find the annotations'
// own bytes in the file again.
#pragma once
#include <string>
#include <vector>

#include "tests/platform/pdf/pdfobjects.h"

namespace qx::testpdf {

struct ForeignAnnots {
  int ink = 0;        // object numbers; 0 when the page has none
  int highlight = 0;
  int popup = 0;
  int link = 0;
  std::vector<int> all() const { return {ink, highlight, popup, link}; }
};

/// `pages` pages of 612 x 792, page n showing "Page n" at (72, 700) and "alpha beta gamma" at
/// (72, 600) in 24-point Helvetica. Pages listed in `foreignOn` (from 1) carry the foreign
/// annotations, whose object numbers go to `annots` (one entry per listed page). False when
/// the file was not written.
bool WriteWithForeignAnnots(const std::string& path, int pages, const std::vector<int>& foreignOn,
                            std::vector<ForeignAnnots>* annots = nullptr);

/// The text of object `num` as it stands at its last definition in the file ("" when absent):
/// from "num 0 obj" to "endobj".
std::string ObjectText(const std::string& bytes, int num);

}  // namespace qx::testpdf
