// A ruby group as a small box of two stacked unbroken lines (the narrower aligned against
// the wider), and a horizontal-in-vertical group as one horizontal line.
#pragma once
#include "engine/layout/complex/CGroupLineSetter.h"
#include "engine/layout/core/MPLayoutResult.h"

#include <vector>

class CRubyBoxProcessor {
 public:
  using Record = __MP_COMPLEX_CHARLAYOUTINFO;

  void SetLayoutDirection(MP_DIRECTION_TYPE d) { m_line.SetLayoutDirection(d); }
  void SetPunctuationVerticalStyle(MP_PUNCTUATION_VERTICAL_STYLE s) {
    m_line.SetPunctuationVerticalStyle(s);
  }
  void SetSpacing(bool gap, bool compress) { m_line.SetSpacing(gap, compress); }
  /// Borrowed, never destroyed here.
  void SetCustomFontEngine(CMPFontEngineDecorator* engine) { m_line.SetFontEngine(engine); }

  /// MP_BOX_DONE, MP_BOX_WRONGKIND when the element is no ruby group (box untouched),
  /// MP_BOX_NOFONT when a font fails.
  int ProcessContent(const __MP_COMPLEXINFO& element, __MP_BOX& box, bool countOnly);
  /// One line into the annotation list; MP_BOX_DONE or MP_BOX_NOFONT.
  int ProcessHorInVerLayout(const __MP_BASICATOM* atoms, int count, double& width,
                            double& height);

  const std::vector<Record>& Annotation() const { return m_annotation; }
  const std::vector<Record>& Base() const { return m_base; }
  double SnapshotBaseline() const { return m_dNoteBaseline; }
  double SnapshotFontHeight() const { return m_dNoteHeight; }
  double SnapshotFontDescent() const { return m_dNoteDescent; }

 private:
  int ProcessLineLayout(const __MP_BASICATOM* atoms, int count, std::vector<Record>& out,
                        double& width, double& height);
  void Align(std::vector<Record>& line, double d);

  CGroupLineSetter m_line;
  int m_nAlign = 0, m_nPosition = 0;
  bool m_bCountOnly = false;
  double m_dNoteBaseline = 0, m_dNoteHeight = 0, m_dNoteDescent = 0;
  std::vector<Record> m_annotation, m_base;
};
