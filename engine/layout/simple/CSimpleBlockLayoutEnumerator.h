// The lines and characters of a simple block, in delivery order. Lines accumulate across
// processing calls until EndEnum; the current offset walks source characters (MPLayoutCursor).
#pragma once
#include "engine/layout/core/MPLayoutCursor.h"
#include "engine/layout/simple/ISimpleBlockProcessor.h"

#include <cstddef>
#include <vector>

class CSimpleBlockLayoutEnumerator : public ISimpleBlockLayoutEnumerator {
 public:
  bool BeginEnum() override;
  void EndEnum() override;
  __MP_MATRIX GetTransformMatrix() override { return m_matrix; }
  long GetCharCount() override { return m_nCharCount; }
  bool MoveToNextChar() override;
  void GetCurrentChar(__MP_CHARINFO& info) override;
  bool MoveToNextLine() override;
  void GetCurrentLine(__MP_LINEINFO& info) override;
  /// The current record's source offset; a generated hyphen keeps its predecessor's.
  long CurrentOffset() const { return m_cursor.Offset(); }

  void AddCharInfo(const __MP_CHARINFO& info) { m_chars.push_back(info); }
  void AddLineInfo(const __MP_LINEINFO& info) { m_lines.push_back(info); }
  void AddCharCount(long n) { m_nCharCount += n; }
  void AddLastLineCharCount(int n);
  size_t GetCharInfosSize() const { return m_chars.size(); }
  void SetTransformMatrix(const __MP_MATRIX& m) { m_matrix = m; }
  const std::vector<__MP_LINEINFO>& Lines() const { return m_lines; }
  const std::vector<__MP_CHARINFO>& Chars() const { return m_chars; }

 private:
  std::vector<__MP_CHARINFO> m_chars;
  std::vector<__MP_LINEINFO> m_lines;
  MPLayoutCursor<__MP_CHARINFO> m_cursor;
  long m_nCharCount = 0;
  __MP_MATRIX m_matrix;
};
