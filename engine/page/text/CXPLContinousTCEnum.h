// CXPLContinousTCEnum: every run of every text unit a reference walk reaches, in drawing
// order, with the reference, the matrix from the text to the page and the text unit.
//
// With the walk's composite flag on, references to composite units are stepped into: their
// content is walked in turn under the composite reference's matrix. The walk may then be
// built for all unit types; anything that is not text is passed over.
#pragma once
#include "engine/base/DKBaseTypes.h"

#include <memory>
#include <vector>

class CXPLGREnumerator;
class CXPLGraphicRef;
class CXPLText;
struct XPLTextRun;

class CXPLContinousTCEnum {
 public:
  /// Takes the walk over (null: nothing to walk).
  explicit CXPLContinousTCEnum(CXPLGREnumerator* refs);
  ~CXPLContinousTCEnum();
  CXPLContinousTCEnum(const CXPLContinousTCEnum&) = delete;
  CXPLContinousTCEnum& operator=(const CXPLContinousTCEnum&) = delete;

  /// The next run; false, and false ever after, at the end.
  bool MoveNext();
  /// Meaningful after MoveNext answered true; any output may be null.
  void Current(CXPLGraphicRef** ref, const __DK_MATRIX** matrix, CXPLText** text,
               XPLTextRun** run) const;

  /// Composites nested deeper than this are not stepped into; nor is one already being walked
  /// (a composite may hold itself).
  static constexpr size_t kMaxCompositeDepth = 16;

 private:
  struct Level {
    std::unique_ptr<CXPLGREnumerator> refs;
    __DK_MATRIX outer;  // the composite's placement on the page; identity at the top
    const void* composite = nullptr;  // whose content this level walks; null at the top
  };
  bool NextReference();

  std::vector<Level> m_levels;
  bool m_bTraverse = false;
  CXPLGraphicRef* m_pRef = nullptr;
  CXPLText* m_pText = nullptr;
  int m_nRun = -1;
  __DK_MATRIX m_matrix;
  bool m_bFinished = false;
};
