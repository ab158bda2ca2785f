// The cursor the layout enumerators step with: records in delivery order and the source
// offset of the current one. A generated record (the hyphen at a hyphenation break) has no
// source character: it keeps the offset of the character before it, so that it stays with
// the line it ends; the character after it takes the next offset.
#pragma once
#include <cstddef>
#include <vector>

/// Records carry their own flag; a kind without one specialises this.
template <class Record>
bool MPIsGeneratedRecord(const Record& r) {
  return r.bGenerated;
}

template <class Record>
class MPLayoutCursor {
 public:
  /// Before the first record, offset 0.
  void Begin() {
    m_beforeFirst = true;
    m_current = 0;
    m_offset = 0;
  }
  /// From before the first record: whether there is one. Otherwise steps on; false past the
  /// end. Arriving at a source character advances the offset, at a generated record not.
  bool Next(const std::vector<Record>& records) {
    if (m_beforeFirst) {
      if (records.empty()) return false;
      m_beforeFirst = false;
      m_current = 0;
      if (m_offset < 0) m_offset = 0;
      return true;
    }
    if (m_current + 1 >= records.size()) {
      m_current = records.size();
      return false;
    }
    ++m_current;
    if (!MPIsGeneratedRecord(records[m_current])) ++m_offset;
    return true;
  }
  /// Places the cursor on `record`, whose source offset is `offset`.
  void JumpTo(std::size_t record, long offset) {
    m_beforeFirst = false;
    m_current = record;
    m_offset = offset;
  }
  bool BeforeFirst() const { return m_beforeFirst; }
  std::size_t Current() const { return m_current; }
  long Offset() const { return m_offset; }

 private:
  bool m_beforeFirst = true;
  std::size_t m_current = 0;
  long m_offset = -1;  // until Begin
};
