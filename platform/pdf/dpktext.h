// A page's text as plain lines of characters with boxes in page space (y upwards), read once
// from MuPDF's structured text: point tests, selection between two points, the line runs and
// search with context. No MuPDF type appears here.
#pragma once
#include <string>
#include <vector>

#include "platform/pdf/dpkdoc.h"

struct DPKTextLine {
  std::vector<__DPKCHARINFO> chars;
  __DPK_BOX box;  // the union of the characters' boxes
};

class DPKPageText {
 public:
  void AddLine(DPKTextLine line);

  /// The index (over every line's characters in order) of the character whose box holds the
  /// point, or -1.
  long CharAt(double x, double y) const;
  /// The characters from the one at or after `start` to the one at or before `end` (the two
  /// are swapped when the end comes first): per line (mode 1) or per character (mode 2)
  /// rectangles and the text, lines joined by "\n" (by nothing where both sides are CJK).
  /// False when nothing lies between.
  bool Select(__DK_POS_D start, __DK_POS_D end, int mode, std::vector<__DPK_RECT>* rects,
              std::wstring* text) const;
  void Runs(std::vector<__DPKTEXTINFO>* runs) const;
  /// Every hit in reading order; lines are joined by a space (by nothing where both sides are
  /// CJK), so a phrase may run over one.
  void Find(const __DPK_SEARCHOPTION& option, std::vector<__DPK_SEARCHRESULT>* results) const;

 private:
  struct Ref {
    size_t line, ch;
  };
  long StartIndex(double x, double y) const;
  long EndIndex(double x, double y) const;
  Ref At(long index) const;
  /// Whether `line` continues the line before it with no break: CJK text on both sides.
  bool JoinsWithoutBreak(size_t line) const;

  std::vector<DPKTextLine> lines_;
  std::vector<size_t> firsts_;  // global index of each line's first character
  size_t count_ = 0;
};
