// A combined-lines group: a short passage set as two or three small lines stacked in the
// height of one line, split at the breaks that balance the lines, or fitted to the room
// left on the line with the rest carried to the next call by a start offset.
#pragma once
#include "engine/layout/complex/CGroupLineSetter.h"
#include "engine/layout/core/MPLayoutResult.h"

#include <string>
#include <vector>

class CCombineLinesBoxProcessor {
 public:
  using Record = __MP_COMPLEX_CHARLAYOUTINFO;

  void SetLayoutDirection(MP_DIRECTION_TYPE d) { m_direction = d; m_line.SetLayoutDirection(d); }
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE s) {
    m_line.SetPunctuationVerticalStyle(s);
  }
  void SetSpacing(bool gap, bool compress) { m_line.SetSpacing(gap, compress); }
  /// Borrowed, never destroyed here.
  void SetCustomFontEngine(CMPFontEngineDecorator* engine) {
    m_font = engine;
    m_line.SetFontEngine(engine);
  }

  /// MP_BOX_DONE, MP_BOX_WRONGKIND when the element is not a combined-lines group,
  /// MP_BOX_NOFONT when a font fails. A room above
  /// 0 and below the natural width fits the lines to it; what does not fit stays unset.
  int ProcessCombineLines(const __MP_COMPLEXINFO& element, int startOffset, __MP_BOX& box,
                          int align, const char* language, double room, bool countOnly);
  /// Every line's records, top line first.
  const std::vector<Record>& Records() const { return m_all; }

 private:
  struct Range { int start, end; };
  void InitCombineLinesBox();
  int BreakLine(const char* language);
  void CalBreakLinePos(double w);
  void ProcessPieceByFixedWidth(double w, double fixed);
  int ProcessLineLayout(double& width, int first, int last);
  int LayLines(const std::vector<std::pair<int, int>>& lines);
  void Justify();
  double X(int index) const;

  CGroupLineSetter m_line;
  CMPFontEngineDecorator* m_font = nullptr;
  CMercEnviroment m_env;
  MP_DIRECTION_TYPE m_direction = MP_DIRECTION_HORIZONTAL;
  bool m_bCountOnly = false;
  int m_nAlign = 0, m_nStart = 0, m_nLines = 2;
  const __MP_COMPLEXINFO* m_element = nullptr;
  std::wstring m_text;
  /// The first atom whose range ends after the index (its atoms' ranges ascend); the count
  /// when none does.
  size_t FirstRangeEndingAfter(int index) const;
  std::vector<Range> m_ranges;
  std::vector<uint8_t> m_breakValues;  // one per character from the start offset
  std::vector<int> m_breakPos;         // indexes at which a line may start
  std::vector<double> m_measureX;      // pen position of each character, natural layout
  std::vector<double> m_measureAdv;
  std::vector<int> m_lineEnds;         // last character of each chosen line but the last
  double m_dWidth = 0, m_dBottom = 0;
  bool m_bFixed = false;
  int m_nFixedEnd = -1;                // last character set when fitted to the room
  std::vector<Record> m_cur, m_all;
};
