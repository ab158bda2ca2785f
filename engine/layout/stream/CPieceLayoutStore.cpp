// Stepping through atoms and piece lines; line ranges are running sums of atom counts.
#include "engine/layout/stream/CPieceLayoutStore.h"

bool CPieceLayoutStore::Begin() {
  m_bBeforeFirst = true;
  m_nCur = 0;
  return true;
}

void CPieceLayoutStore::Clear() {
  m_atoms.clear();
  m_lines.clear();
  m_nAtomCount = 0;
}

bool CPieceLayoutStore::NextAtom() {
  if (m_bBeforeFirst) {
    if (m_atoms.empty()) return false;
    m_bBeforeFirst = false;
    m_nCur = 0;
    return true;
  }
  if (m_nCur + 1 >= static_cast<long>(m_atoms.size())) {
    m_nCur = static_cast<long>(m_atoms.size());
    return false;
  }
  ++m_nCur;
  return true;
}

bool CPieceLayoutStore::NextPieceLine() {
  if (m_bBeforeFirst) return NextAtom();
  long start = 0;
  for (const __MP_PIECELINEINFO& l : m_lines) {
    if (start > m_nCur) {
      if (start >= static_cast<long>(m_atoms.size())) return false;
      m_nCur = start;
      return true;
    }
    start += l.nAtomCount > 0 ? l.nAtomCount : 0;
  }
  return false;
}

void CPieceLayoutStore::CurrentAtom(__MP_PIECEATOMINFO& info) const {
  if (m_nCur < 0 || m_nCur >= static_cast<long>(m_atoms.size())) return;
  const __MP_PIECEATOMINFO& a = m_atoms[static_cast<std::size_t>(m_nCur)];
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
  long start = 0;
  for (const __MP_PIECELINEINFO& l : m_lines) {
    long n = l.nAtomCount > 0 ? l.nAtomCount : 0;
    if (m_nCur >= start && m_nCur < start + n) {
      info = l;
      return;
    }
    start += n;
  }
}
