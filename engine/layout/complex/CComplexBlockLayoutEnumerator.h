// The complex processor's results: one character record per source character (plus
// generated hyphens), one line record per line, and the matrix from line to block space.
#pragma once
#include "engine/layout/complex/MPComplexDefine.h"
#include "engine/layout/core/MPLayoutCursor.h"

#include <cstddef>
#include <vector>

class IComplexBlockLayoutEnumerator : public ILayoutEnumerator {
 public:
  virtual long GetCharCount() = 0;
  virtual bool MoveToNextChar() = 0;
  virtual void GetCurrentChar(__MP_COMPLEX_CHARINFO& info) = 0;
  virtual bool MoveToNextLine() = 0;
  virtual void GetCurrentLine(__MP_LINEINFO& info) = 0;
  virtual ~IComplexBlockLayoutEnumerator() = default;
};

class CComplexBlockLayoutEnumerator : public IComplexBlockLayoutEnumerator {
 public:
  bool BeginEnum() override;
  void EndEnum() override;
  __MP_MATRIX GetTransformMatrix() override { return m_matrix; }
  long GetCharCount() override { return m_nCharCount; }
  /// Steps over generated records without counting them as source characters.
  bool MoveToNextChar() override;
  /// Positions and glyph data only for text (kind 0); other kinds get the common fields.
  void GetCurrentChar(__MP_COMPLEX_CHARINFO& info) override;
  bool MoveToNextLine() override;
  /// Leaves `info` alone when no line holds the current source index.
  void GetCurrentLine(__MP_LINEINFO& info) override;
  /// The current record's source offset; a generated hyphen keeps its predecessor's.
  long CurrentOffset() const { return m_cursor.Offset(); }

  void AddCharInfo(const __MP_COMPLEX_CHARINFO& info) { m_chars.push_back(info); }
  void AddLineInfo(const __MP_LINEINFO& info) { m_lines.push_back(info); }
  /// The last line's count of character records (a sparse line holds fewer than it lays out).
  void SetLastLineCharCount(int n) {
    if (!m_lines.empty()) m_lines.back().nCharCount = n;
  }
  void AddCharCount(long n) { m_nCharCount += n; }
  long GetCharInfosSize() const { return static_cast<long>(m_chars.size()); }
  void SetTransformMatrix(const __MP_MATRIX& m) { m_matrix = m; }

  const std::vector<__MP_COMPLEX_CHARINFO>& Chars() const { return m_chars; }
  const std::vector<__MP_LINEINFO>& Lines() const { return m_lines; }

 private:
  std::vector<__MP_COMPLEX_CHARINFO> m_chars;
  std::vector<__MP_LINEINFO> m_lines;
  MPLayoutCursor<__MP_COMPLEX_CHARINFO> m_cursor;
  long m_nCharCount = 0;
  __MP_MATRIX m_matrix;
};
