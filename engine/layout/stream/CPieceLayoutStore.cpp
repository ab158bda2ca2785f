// Stepping through atoms and piece lines; line ranges are running sums of atom counts.
#include "engine/layout/stream/CPieceLayoutStore.h"

// Holds one area's atoms and piece lines and walks them with a single cursor over atoms. A line
// step only moves that cursor to a line's first atom, so atom and line stepping can be mixed.
// Clear empties the records but leaves the cursor and matrix as they were, so Begin has to follow
// before the store is walked again.
bool CPieceLayoutStore::Begin() {
  m_cursor.Begin();
  return true;
}

void CPieceLayoutStore::Clear() {
  m_atoms.clear();
  m_lines.clear();
  m_nAtomCount = 0;
}

bool CPieceLayoutStore::NextAtom() { return m_cursor.Next(m_atoms); }

// With counts 3, 0, 2 and the cursor on atom 1, the first start past it is 3, so the cursor jumps
// there; the empty line is never stopped at.
bool CPieceLayoutStore::NextPieceLine() {
  if (m_cursor.BeforeFirst()) return NextAtom();
  size_t start = 0;
  for (const __MP_PIECELINEINFO& l : m_lines) {
    if (start > m_cursor.Current()) {
      if (start >= m_atoms.size()) return false;
      m_cursor.JumpTo(start, static_cast<long>(start));
      return true;
    }
    start += l.nAtomCount > 0 ? static_cast<size_t>(l.nAtomCount) : 0;
  }
  return false;
}

void CPieceLayoutStore::CurrentAtom(__MP_PIECEATOMINFO& info) const {
  if (m_cursor.Current() >= m_atoms.size()) return;
  const __MP_PIECEATOMINFO& a = m_atoms[m_cursor.Current()];
  info.nTextPos = a.nTextPos;
  info.nAtomType = a.nAtomType;
  info.bVisible = a.bVisible;
  info.dScale = a.dScale;
  info.rcBox = a.rcBox;
  info.nGravity = a.nGravity;
  info.nRotated = a.nRotated;
  if (a.nAtomType == 0) {
    info.chCode = a.chCode;
    info.dX = a.dX;
    info.dY = a.dY;
    info.nVertGlyph = a.nVertGlyph;
  }
}

void CPieceLayoutStore::CurrentPieceLine(__MP_PIECELINEINFO& info) const {
  const long cur = static_cast<long>(m_cursor.Current());
  long start = 0;
  for (const __MP_PIECELINEINFO& l : m_lines) {
    long n = l.nAtomCount > 0 ? l.nAtomCount : 0;
    if (cur >= start && cur < start + n) {
      info = l;
      return;
    }
    start += n;
  }
}
