// CTextUnit: one text run placed on the page, the piece from which page text rows are built;
// it decides which runs share a row, where spaces go and which runs repeat another (fake bold).
//
// Row geometry is compared on page-space boxes (the run box mapped by the unit's matrix), so
// runs drawn under different matrices order and group by where they really lie.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/XPLModelTypes.h"

#include <string>
#include <vector>

class CXPLText;
struct XPLTextRun;

class CTextUnit {
 public:
  /// text may be null (no character boxes then); matrix null means the identity.
  CTextUnit(const CXPLText* text, const XPLTextRun* run, const __DK_MATRIX* matrix,
            DK_READ_DIRECT readDir);

  const XPLTextRun* GetRun() const { return m_pRun; }
  const CXPLText* GetTextUnit() const { return m_pText; }
  const __DK_MATRIX& GetMatrix() const { return m_matrix; }
  DK_READ_DIRECT GetReadDir() const { return m_nReadDir; }
  /// The reading direction as it lies on the page (the matrix may turn it): 0, 90, 180, 270.
  int GetPageDir() const { return m_nPageDir; }
  const std::wstring& GetText() const { return m_text; }
  std::wstring& GetText() { return m_text; }
  size_t GetLength() const { return m_text.size(); }
  /// The text length without a space this unit appended itself.
  size_t GetOriginalLength() const { return m_text.size() - (m_bTrailingSpace ? 1 : 0); }
  bool HasTrailingSpace() const { return m_bTrailingSpace; }
  /// The run's box in its own coordinates, as copied at construction.
  const __DK_BOX& GetBox() const { return m_box; }

  /// The run's box on the page, widened by any space this unit appended.
  __DK_BOX GetBoundingRect() const { return m_pageBox; }
  /// Characters first..last (spaces counted; -1: to the end) on the page.
  __DK_BOX GetBoundingRect(long first, long last) const;

  bool IsSameRow(const CTextUnit& other) const;
  bool IsRepeatOverlap(const CTextUnit& other, bool skipRowTest) const;
  /// Appends a space when next starts a clear gap after this unit on the same row.
  bool AdjustTrailingSpace(const CTextUnit& next);
  /// At a row's end: joins a hyphenated word with the next row's first unit, or appends a
  /// space between two words split over rows.
  void AdjustRowEnd(const CTextUnit* previous, const CTextUnit* next);

 private:
  const CXPLText* m_pText;
  const XPLTextRun* m_pRun;
  __DK_MATRIX m_matrix;
  DK_READ_DIRECT m_nReadDir;
  int m_nPageDir = 0;
  __DK_BOX m_box;
  __DK_BOX m_pageBox;
  std::wstring m_text;
  bool m_bTrailingSpace = false;
};

/// One row of rectangle text while rows are merged.
class CTextRowInfo {
 public:
  int m_nRowIndex = 0;
  unsigned m_nCharCount = 0;
  double m_dRowTop = 0;
  double m_dMeanHeight = 0;
};

/// Shared by both piece types: geometry along and across a row for a reading direction.
namespace textrow {
/// 0 for 0/180 (rows along x), 1 for 90/270.
int AxisGroup(int dir);
/// Same row: bottoms (or rights) closer than half the smaller cross extent, or cross extents
/// overlapping by more than that.
bool SameRow(const __DK_BOX& a, const __DK_BOX& b, int dir);
/// The two boxes nearly coincide along the row (far edges within 0.35, or overlap above 0.65,
/// of the smaller extent).
bool RepeatAlongRow(const __DK_BOX& a, const __DK_BOX& b, int dir);
double RowExtent(const __DK_BOX& b, int dir);
double CrossExtent(const __DK_BOX& b, int dir);
/// readDir turned by matrix's linear part, to the nearest of 0, 90, 180 and 270 (y downward).
int PageDirection(const __DK_MATRIX& matrix, int readDir);
}  // namespace textrow
