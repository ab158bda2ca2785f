// Enumeration over the delivered lines and characters of a simple block.
#include "engine/layout/simple/CSimpleBlockLayoutEnumerator.h"

bool CSimpleBlockLayoutEnumerator::BeginEnum() {
  m_bFirst = true;
  m_current = 0;
  m_offset = 0;
  return true;
}

void CSimpleBlockLayoutEnumerator::EndEnum() {
  m_chars.clear();
  m_lines.clear();
  m_nCharCount = 0;
  m_current = 0;
  m_bFirst = true;
}

bool CSimpleBlockLayoutEnumerator::MoveToNextChar() {
  if (m_bFirst) {
    m_bFirst = false;
    m_current = 0;
    if (m_offset < 0) m_offset = 0;
    return !m_chars.empty();
  }
  if (m_current >= m_chars.size()) return false;
  // The offset counts source characters: leaving a generated hyphen does not advance it.
  if (!m_chars[m_current].bGenerated) ++m_offset;
  ++m_current;
  return m_current < m_chars.size();
}

void CSimpleBlockLayoutEnumerator::GetCurrentChar(__MP_CHARINFO& info) {
  if (m_current < m_chars.size()) info = m_chars[m_current];
}

bool CSimpleBlockLayoutEnumerator::MoveToNextLine() {
  if (m_bFirst) {
    m_bFirst = false;
    m_current = 0;
    if (m_offset < 0) m_offset = 0;
    return !m_chars.empty();
  }
  for (const __MP_LINEINFO& line : m_lines) {
    if (line.nTextStart > m_offset) {
      m_current = static_cast<size_t>(line.nFirstChar);
      m_offset = line.nTextStart;
      return m_current < m_chars.size();
    }
  }
  return false;
}

void CSimpleBlockLayoutEnumerator::GetCurrentLine(__MP_LINEINFO& info) {
  const __MP_LINEINFO* found = nullptr;
  for (const __MP_LINEINFO& line : m_lines) {
    if (line.nTextStart <= m_offset) found = &line;
    else break;
  }
  if (found) info = *found;
}

void CSimpleBlockLayoutEnumerator::AddLastLineCharCount(int n) {
  if (!m_lines.empty()) m_lines.back().nCharCount += n;
}
