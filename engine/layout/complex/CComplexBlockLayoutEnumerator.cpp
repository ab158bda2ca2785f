// Stepping through the complex processor's results by character and by line.
#include "engine/layout/complex/CComplexBlockLayoutEnumerator.h"

#include <cstddef>

// Walks the stored records with one cursor shared by character and line steps, so moving by line
// also changes the current character.
bool CComplexBlockLayoutEnumerator::BeginEnum() {
  m_cursor.Begin();
  return true;
}

// Discards the results besides rewinding, so nothing is left to enumerate afterwards.
void CComplexBlockLayoutEnumerator::EndEnum() {
  m_chars.clear();
  m_lines.clear();
  m_nCharCount = 0;
  m_cursor.Begin();
}

bool CComplexBlockLayoutEnumerator::MoveToNextChar() { return m_cursor.Next(m_chars); }

void CComplexBlockLayoutEnumerator::GetCurrentChar(__MP_COMPLEX_CHARINFO& info) {
  if (m_cursor.Current() >= m_chars.size()) return;
  const __MP_COMPLEX_CHARINFO& c = m_chars[m_cursor.Current()];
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

// Takes the first line starting after the current offset, so lines must be stored in ascending
// order. The sum of earlier nCharCount values gives the record to jump to, so those counts must
// match the records stored.
bool CComplexBlockLayoutEnumerator::MoveToNextLine() {
  if (m_cursor.BeforeFirst()) return m_cursor.Next(m_chars);
  size_t first = 0;
  for (const __MP_LINEINFO& line : m_lines) {
    if (line.nTextStart > m_cursor.Offset()) {
      m_cursor.JumpTo(first, line.nTextStart);
      return true;
    }
    first += static_cast<size_t>(line.nCharCount);
  }
  return false;
}

void CComplexBlockLayoutEnumerator::GetCurrentLine(__MP_LINEINFO& info) {
  const long source = m_cursor.Offset();
  for (size_t i = 0; i < m_lines.size(); ++i) {
    bool last = i + 1 == m_lines.size();
    // The last line has no upper bound: every offset from its start on belongs to it.
    if (source >= m_lines[i].nTextStart && (last || source < m_lines[i + 1].nTextStart)) {
      info = m_lines[i];
      return;
    }
  }
}
