// The machinery the stream and HTML processors share: the pull loop over the caller's read
// callback, runs of text-like pieces handed to the complex processor, boxes stacked with their
// margins, floats with text beside them, and the removal of laid-out content from a run. The
// two flavours differ only where the HTML box model differs (see the .cpp's design note).
#pragma once
#include "engine/layout/complex/CComplexBlockProcessor.h"
#include "engine/layout/stream/CPieceLayoutStore.h"

#include <memory>
#include <vector>

class CPieceBlockCore {
 public:
  enum Flavour { kStream, kHTML };
  CPieceBlockCore(Flavour flavour, const __MP_BOX& box);
  ~CPieceBlockCore();
  CPieceBlockCore(const CPieceBlockCore&) = delete;
  CPieceBlockCore& operator=(const CPieceBlockCore&) = delete;

  CComplexBlockProcessor* Complex() { return m_complex.get(); }
  void SetCallback(void* userData, MPReadContentProc proc) {
    m_pUserData = userData;
    m_pfnRead = proc;
  }
  bool HasCallback() const { return m_pUserData && m_pfnRead; }
  void SetDirection(MP_DIRECTION_TYPE d);

  /// The area for the next call: the working box (stream) or the layout box (HTML).
  __MP_BOX m_box;
  /// The stream flavour's unturned box; its vertical layout turns it into m_box.
  __MP_BOX m_bound;

  /// Lays one area out into `out` (already emptied by the caller).
  int Process(CPieceLayoutStore* out, bool newParagraph, bool countOnly);
  /// The measuring pass: no area, no boxes placed; widths gathered instead.
  int Measure(CPieceLayoutStore* out, bool newParagraph, double* narrow, double* wide);

  // Steps, public for the processors' own tests of single pieces.
  int ProcessBoxPiece(const __MP_CONTENTPIECE& piece, bool countOnly);
  int SkipProcessedAtoms(long n, bool* endedWithNewline);
  const std::vector<__MP_CONTENTPIECE>& Run() const { return m_run; }
  std::vector<__MP_CONTENTPIECE>& MutableRun() { return m_run; }

  /// Largest group this processor accepts; a count past it is a broken piece.
  static constexpr int kMaxGroupItems = 1 << 16;
  /// False for a piece that cannot be read safely (lengths past the text, broken counts,
  /// negative or non-finite sizes and margins). Normalises text lengths to counts.
  static bool CheckPiece(__MP_CONTENTPIECE& piece);

 private:
  int Loop(bool newParagraph, bool countOnly, bool measuring, double* narrow, double* wide);
  bool TextLike(__MP_CONTENTPIECE& piece);
  double Spacing(double own) const;
  int ProcessNormalTextPiece(bool newParagraph, bool countOnly);
  int ProcessAroundTextPiece(bool countOnly);
  int ProcessPageArea(const __MP_BOX& area, bool newParagraph, bool countOnly, bool strict);
  int LayRun(const __MP_BOX& area, bool newParagraph, bool countOnly, bool strict);
  void GiveArea(const __MP_BOX& area);
  void AppendRunOutput(double dx, double dy, bool countOnly);
  __MP_BOX IndentedArea(double x0, double x1, double y0, double y1) const;
  int AroundHTML(bool countOnly);
  int AroundStream(bool countOnly);
  /// Lays the run into the strip beside a float, where it may not continue; lines and atoms
  /// tell how much the output held before.
  int LayBesideFloat(const __MP_BOX& beside, bool countOnly, long* atoms, size_t* lines);
  /// Lays the rest of the run into an area below what is already placed.
  int LayBelow(const __MP_BOX& area, bool newParagraph, bool countOnly);
  void SetWrapCount(size_t linesBefore, bool countOnly);
  bool Placed() const { return m_out && !m_out->Atoms().empty(); }

  Flavour m_flavour;
  __MP_CONTENTPIECE m_piece;
  std::vector<__MP_CONTENTPIECE> m_run;
  bool m_bFloat = false;
  double m_float[4] = {0, 0, 0, 0};  // x0, y0, x1, y1, margins included
  int m_nFloatSide = 0;
  size_t m_floatLine = static_cast<size_t>(-1);  // the float's own piece line
  double m_dTextBottom = 0, m_dTextSpacing = -1.0;
  double m_dBoxBottom = 0, m_dBoxBottomMargin = -1.0;
  double m_dMaxFont = 0;  // HTML: largest text size of the run being gathered
  std::unique_ptr<CComplexBlockProcessor> m_complex;
  MP_DIRECTION_TYPE m_direction = MP_DIRECTION_HORIZONTAL;
  void* m_pUserData = nullptr;
  MPReadContentProc m_pfnRead = nullptr;
  CPieceLayoutStore* m_out = nullptr;
};
