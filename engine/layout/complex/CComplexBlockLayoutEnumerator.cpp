// Stepping through the complex processor's results by character and by line.
#include "engine/layout/complex/CComplexBlockLayoutEnumerator.h"

#include <cstddef>

bool CComplexBlockLayoutEnumerator::BeginEnum() {
  m_bBeforeFirst = true;
  m_nCurChar = 0;
  m_nSourceIndex = 0;
  return true;
}

void CComplexBlockLayoutEnumerator::EndEnum() {
  m_chars.clear();
  m_lines.clear();
  m_nCharCount = 0;
  m_nCurChar = 0;
}

bool CComplexBlockLayoutEnumerator::MoveToNextChar() {
  if (m_bBeforeFirst) {
    if (m_chars.empty()) return false;
    m_bBeforeFirst = false;
    m_nCurChar = 0;
    return true;
  }
  if (m_nCurChar + 1 >= m_chars.size()) {
    m_nCurChar = m_chars.size();
    return false;
  }
  ++m_nCurChar;
  if (!m_chars[m_nCurChar].bGenerated) ++m_nSourceIndex;
  return true;
}

void CComplexBlockLayoutEnumerator::GetCurrentChar(__MP_COMPLEX_CHARINFO& info) {
  if (m_nCurChar >= m_chars.size()) return;
  const __MP_COMPLEX_CHARINFO& c = m_chars[m_nCurChar];
  info.chCode = c.chCode;
  info.bVisible = c.bVisible;
  info.bGenerated = c.bGenerated;
  info.nKind = c.nKind;
  info.nElement = c.nElement;
  info.nGravity = c.nGravity;
  info.nOrientation = c.nOrientation;
  info.rcBox = c.rcBox;
  if (c.nKind == 0) {
    info.dX = c.dX;
    info.dY = c.dY;
    info.nVertGlyph = c.nVertGlyph;
    info.dScale = c.dScale;
  }
}

bool CComplexBlockLayoutEnumerator::MoveToNextLine() {
  if (m_bBeforeFirst) {
    if (m_chars.empty()) return false;
    m_bBeforeFirst = false;
    m_nCurChar = 0;
    return true;
  }
  size_t first = 0;
  for (const __MP_LINEINFO& line : m_lines) {
    if (line.nTextStart > m_nSourceIndex) {
      m_nCurChar = first;
      m_nSourceIndex = line.nTextStart;
      return true;
    }
    first += static_cast<size_t>(line.nCharCount);
  }
  return false;
}

void CComplexBlockLayoutEnumerator::GetCurrentLine(__MP_LINEINFO& info) {
  for (size_t i = 0; i < m_lines.size(); ++i) {
    bool last = i + 1 == m_lines.size();
    if (m_nSourceIndex >= m_lines[i].nTextStart &&
        (last || m_nSourceIndex < m_lines[i + 1].nTextStart)) {
      info = m_lines[i];
      return;
    }
  }
}
