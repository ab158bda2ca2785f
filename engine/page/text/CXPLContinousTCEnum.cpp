/*
 * Walks text runs with a stack of levels, the page's walk at the bottom and one more for each
 * composite being stepped into. MoveNext uses up the runs of the current text unit before
 * NextReference looks for another, and Current only reports the position these two have set.
 */
#include "engine/page/text/CXPLContinousTCEnum.h"

#include "engine/base/DKGeometry.h"
#include "engine/page/text/CXPLText.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"

CXPLContinousTCEnum::CXPLContinousTCEnum(CXPLGREnumerator* refs) {
  if (!refs) {
    m_bFinished = true;
    return;
  }
  // Read once from the outer walk; it decides for nested composites too.
  m_bTraverse = refs->GetTraverseCGU();
  m_levels.push_back(Level{std::unique_ptr<CXPLGREnumerator>(refs), __DK_MATRIX(), nullptr});
}

CXPLContinousTCEnum::~CXPLContinousTCEnum() = default;

bool CXPLContinousTCEnum::NextReference() {
  while (!m_levels.empty()) {
    Level& level = m_levels.back();
    if (!level.refs->MoveNext()) {
      // The level below resumes right after the composite that opened this one.
      m_levels.pop_back();
      continue;
    }
    CXPLGraphicRef* ref = level.refs->Current();
    if (!ref || !ref->GetGraphicUnitObj() || !ref->HasFiniteMatrix()) continue;
    __DK_MATRIX placed;
    MatrixMulpy(ref->GetCTM(), level.outer, placed);
    const XEK_UNIT_TYPE type = ref->GetGraphicUnitObj()->GetUnitType();
    if (type == XEK_UNIT_COMPOSITEGRAPHICUNIT) {
      // Compared by type, not by cast: the composite's content draws in the unit's own space.
      auto* composite = static_cast<CXPLCompositeGraphicUnit*>(ref->GetGraphicUnitObj());
      CXPLContent* content = composite->GetContent();
      bool walking = false;
      // The whole stack is searched, so a composite may recur side by side but not within itself.
      for (const Level& l : m_levels) walking = walking || l.composite == composite;
      if (m_bTraverse && content && !walking && m_levels.size() < kMaxCompositeDepth) {
        std::unique_ptr<CXPLGREnumerator> inner = content->GetGREnumerator(0);
        // push_back can move the stack's storage, so level must not be used after this line.
        if (inner) m_levels.push_back(Level{std::move(inner), placed, composite});
      }
      continue;
    }
    if (type != XEK_UNIT_TEXT) continue;
    auto* text = static_cast<CXPLText*>(ref->GetGraphicUnitObj());
    // Skipping units without runs keeps index 0 valid below.
    if (text->GetTextCodeCount() <= 0) continue;
    m_pRef = ref;
    m_pText = text;
    m_nRun = 0;
    m_matrix = placed;
    return true;
  }
  return false;
}

bool CXPLContinousTCEnum::MoveNext() {
  if (m_bFinished) return false;
  if (m_pText && m_nRun + 1 < m_pText->GetTextCodeCount()) {
    ++m_nRun;
    return true;
  }
  if (NextReference()) return true;
  m_bFinished = true;
  m_pRef = nullptr;
  m_pText = nullptr;
  m_nRun = -1;
  return false;
}

void CXPLContinousTCEnum::Current(CXPLGraphicRef** ref, const __DK_MATRIX** matrix,
                                  CXPLText** text, XPLTextRun** run) const {
  const bool on = !m_bFinished && m_pText && m_nRun >= 0;
  if (ref) *ref = on ? m_pRef : nullptr;
  // Points at a member that the next text unit overwrites, so callers must copy the matrix to keep
  // it.
  if (matrix) *matrix = on ? &m_matrix : nullptr;
  if (text) *text = on ? m_pText : nullptr;
  if (run) *run = on ? m_pText->GetTextCodeByIndex(m_nRun) : nullptr;
}
