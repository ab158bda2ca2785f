// The results the stream and HTML enumerators share: atoms, piece lines, the atom count and
// the transform matrix, with the stepping both enumerators expose.
#pragma once
#include "engine/layout/core/MPLayoutCursor.h"
#include "engine/layout/stream/MPStreamDefine.h"

#include <cstddef>
#include <vector>

// An atom carries its own source position (a hyphen's is stamped by the piece core), so the
// cursor's offset is not consulted.
template <>
inline bool MPIsGeneratedRecord(const __MP_PIECEATOMINFO&) {
  return false;
}

class CPieceLayoutStore {
 public:
  void SetAtomCount(long n) { m_nAtomCount = n; }
  void SetTransformMatrix(const __MP_MATRIX& m) { m_matrix = m; }
  void AddAtomInfo(const __MP_PIECEATOMINFO& a) { m_atoms.push_back(a); }
  void AddPieceLineInfo(const __MP_PIECELINEINFO& l) { m_lines.push_back(l); }

  long AtomCount() const { return m_nAtomCount; }
  const std::vector<__MP_PIECEATOMINFO>& Atoms() const { return m_atoms; }
  const std::vector<__MP_PIECELINEINFO>& PieceLines() const { return m_lines; }
  std::vector<__MP_PIECELINEINFO>& MutablePieceLines() { return m_lines; }

 protected:
  bool Begin();
  void Clear();
  bool NextAtom();
  bool NextPieceLine();
  void CurrentAtom(__MP_PIECEATOMINFO& info) const;
  void CurrentPieceLine(__MP_PIECELINEINFO& info) const;

  __MP_MATRIX m_matrix;

 private:
  std::vector<__MP_PIECEATOMINFO> m_atoms;
  std::vector<__MP_PIECELINEINFO> m_lines;
  MPLayoutCursor<__MP_PIECEATOMINFO> m_cursor;
  long m_nAtomCount = 0;
};
