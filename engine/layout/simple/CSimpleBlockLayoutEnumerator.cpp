// Enumeration over the delivered lines and characters of a simple block.
#include "engine/layout/simple/CSimpleBlockLayoutEnumerator.h"

bool CSimpleBlockLayoutEnumerator::BeginEnum() {
  m_cursor.Begin();
  return true;
}

// Drops the accumulated records and rewinds the cursor. The transform matrix keeps its value.
void CSimpleBlockLayoutEnumerator::EndEnum() {
  m_chars.clear();
  m_lines.clear();
  m_nCharCount = 0;
  m_cursor.Begin();
}

bool CSimpleBlockLayoutEnumerator::MoveToNextChar() { return m_cursor.Next(m_chars); }

void CSimpleBlockLayoutEnumerator::GetCurrentChar(__MP_CHARINFO& info) {
  if (m_cursor.Current() < m_chars.size()) info = m_chars[m_cursor.Current()];
}

// Before the first record this steps onto the first character. After that it jumps to the first
// line starting past the current offset, which relies on lines being stored in ascending
// nTextStart order.
bool CSimpleBlockLayoutEnumerator::MoveToNextLine() {
  if (m_cursor.BeforeFirst()) return m_cursor.Next(m_chars);
  for (const __MP_LINEINFO& line : m_lines) {
    if (line.nTextStart > m_cursor.Offset()) {
      m_cursor.JumpTo(static_cast<size_t>(line.nFirstChar), line.nTextStart);
      return m_cursor.Current() < m_chars.size();
    }
  }
  return false;
}

// Picks the last line starting at or before the offset: with starts 0, 10 and 20, offset 14 gives
// the line at 10. With no match, info stays unchanged.
void CSimpleBlockLayoutEnumerator::GetCurrentLine(__MP_LINEINFO& info) {
  const __MP_LINEINFO* found = nullptr;
  for (const __MP_LINEINFO& line : m_lines) {
    if (line.nTextStart <= m_cursor.Offset()) found = &line;
    else break;
  }
  if (found) info = *found;
}

void CSimpleBlockLayoutEnumerator::AddLastLineCharCount(int n) {
  if (!m_lines.empty()) m_lines.back().nCharCount += n;
}
