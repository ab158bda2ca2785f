// The HTML processor's results: the stream enumerator's atoms and piece lines, the height
// they take, and the matrix that turns a glyph of a given gravity.
#pragma once
#include "engine/layout/stream/CPieceLayoutStore.h"

class IHTMLBlockLayoutEnumerator : public ILayoutEnumerator {
 public:
  virtual long GetAtomCount() = 0;
  virtual bool MoveToNextAtom() = 0;
  virtual void GetCurrentAtom(__MP_PIECEATOMINFO& info) = 0;
  virtual long GetLineCount() = 0;
  virtual bool MoveToNextPieceLine() = 0;
  virtual void GetCurrentPieceLine(__MP_PIECELINEINFO& info) = 0;
  /// The bottom of the last piece line; 0 without any.
  virtual double GetLayoutHeight() = 0;
  virtual ~IHTMLBlockLayoutEnumerator() = default;
  /// Rotation only, no translation: gravity 1 is a quarter turn, 2 a half, 3 three quarters,
  /// each less the enumerator's rotation in degrees.
  virtual __MP_MATRIX GravityToMatrix(int gravity) = 0;
};

class CHTMLBlockLayoutEnumerator : public IHTMLBlockLayoutEnumerator, public CPieceLayoutStore {
 public:
  bool BeginEnum() override { return Begin(); }
  void EndEnum() override { Clear(); }
  __MP_MATRIX GetTransformMatrix() override { return m_matrix; }
  long GetAtomCount() override { return AtomCount(); }
  bool MoveToNextAtom() override { return NextAtom(); }
  void GetCurrentAtom(__MP_PIECEATOMINFO& info) override { CurrentAtom(info); }
  long GetLineCount() override { return static_cast<long>(PieceLines().size()); }
  bool MoveToNextPieceLine() override { return NextPieceLine(); }
  void GetCurrentPieceLine(__MP_PIECELINEINFO& info) override { CurrentPieceLine(info); }
  double GetLayoutHeight() override;
  __MP_MATRIX GravityToMatrix(int gravity) override;

  /// Degrees subtracted from a gravity's angle; 0 gives the plain mapping. The processor never
  /// sets it: a caller drawing into a turned page does.
  void SetRotation(int degrees) { m_nRotation = degrees; }

 private:
  int m_nRotation = 0;
};
