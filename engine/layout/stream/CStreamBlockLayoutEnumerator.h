// The stream processor's results: atoms and piece lines of one area, and the matrix from
// layout space to the caller's box (a quarter turn for vertical text).
#pragma once
#include "engine/layout/stream/CPieceLayoutStore.h"

class IStreamBlockLayoutEnumerator : public ILayoutEnumerator {
 public:
  virtual long GetAtomCount() = 0;
  virtual bool MoveToNextAtom() = 0;
  virtual void GetCurrentAtom(__MP_PIECEATOMINFO& info) = 0;
  virtual long GetLineCount() = 0;
  virtual bool MoveToNextPieceLine() = 0;
  /// Leaves `info` alone when no piece line holds the current atom.
  virtual void GetCurrentPieceLine(__MP_PIECELINEINFO& info) = 0;
  virtual ~IStreamBlockLayoutEnumerator() = default;
};

class CStreamBlockLayoutEnumerator : public IStreamBlockLayoutEnumerator,
                                     public CPieceLayoutStore {
 public:
  bool BeginEnum() override { return Begin(); }
  void EndEnum() override { Clear(); }
  __MP_MATRIX GetTransformMatrix() override { return m_matrix; }
  long GetAtomCount() override { return AtomCount(); }
  bool MoveToNextAtom() override { return NextAtom(); }
  /// Character fields only for characters (kind 0).
  void GetCurrentAtom(__MP_PIECEATOMINFO& info) override { CurrentAtom(info); }
  long GetLineCount() override { return static_cast<long>(PieceLines().size()); }
  bool MoveToNextPieceLine() override { return NextPieceLine(); }
  void GetCurrentPieceLine(__MP_PIECELINEINFO& info) override { CurrentPieceLine(info); }
};
