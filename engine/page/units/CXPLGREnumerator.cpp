// The reference walk of a content: a position in the current block's children, with the
// enclosing blocks' lists and positions on two stacks.
#include "engine/page/units/CXPLGREnumerator.h"

#include "engine/base/DKGeometry.h"
#include "engine/base/DKLog.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/page/units/CXPLPageContent.h"

#include <algorithm>

namespace {

// Composites inside composites deeper than this are not entered.
constexpr size_t kMaxCompositeDepth = 32;

}  // namespace

// Steps through a content's drawing tree and stops at one graphic reference at a time. MoveNext
// drives the walk: it first advances a nested walk inside a composite, then moves its own position
// and calls MoveToNextGraphicRef, which descends into nested blocks and asks MoveToNextPageBlock
// for more once the stacks are empty. Current and CurrentCTM read the position MoveNext left, so
// MoveNext has to come first. The fresh flag marks a layer whose block 0 has not been looked at
// yet, since m_nBlock + 1 would miss it.
bool CXPLGREnumerator::MoveToNextPageBlock() {
  if (!m_pLayers) return false;
  while (m_nLayer < m_pLayers->size()) {
    const std::vector<std::unique_ptr<CXPLPageBlock>>& blocks = (*m_pLayers)[m_nLayer]->m_pBlocks;
    size_t next = m_bBlockFresh ? 0 : m_nBlock + 1;
    m_bBlockFresh = false;
    for (; next < blocks.size(); ++next) {
      const CXPLPageBlock* block = blocks[next].get();
      if (block && block->m_pUnits && !block->m_pUnits->empty()) {
        m_nBlock = next;
        m_pChildren = block->m_pUnits;
        m_nPos = 0;
        return true;
      }
    }
    ++m_nLayer;
    m_bBlockFresh = true;
  }
  return false;
}

bool CXPLGREnumerator::MoveToNextGraphicRef() {
  for (;;) {
    if (!m_pChildren || m_nPos >= m_pChildren->size()) {
      if (m_listStack.empty()) {
        if (!MoveToNextPageBlock()) return false;
      } else {
        m_pChildren = m_listStack.back();
        m_nPos = m_posStack.back();
        m_listStack.pop_back();
        m_posStack.pop_back();
      }
      continue;
    }
    CXPLBaseUnit* child = (*m_pChildren)[m_nPos];
    if (auto* block = dynamic_cast<CXPLPageBlock*>(child)) {
      if (block->m_pUnits && !block->m_pUnits->empty()) {
        m_listStack.push_back(m_pChildren);
        // The saved position is already one past the block, so popping it resumes at the next
        // sibling; saving m_nPos itself would enter the same block again.
        m_posStack.push_back(m_nPos + 1);
        m_pChildren = block->m_pUnits;
        m_nPos = 0;
      } else {
        ++m_nPos;
      }
      continue;
    }
    auto* ref = dynamic_cast<CXPLGraphicRef*>(child);
    if (ref && ref->m_pUnit && m_bTraverseCGU &&
        ref->m_pUnit->GetUnitType() == XEK_UNIT_COMPOSITEGRAPHICUNIT) {
      // On success m_nPos stays on the composite's reference, because CurrentCTM still needs its
      // matrix. A composite that yields nothing is stepped over, even when m_nType asks for
      // composites.
      if (EnterComposite(static_cast<CXPLCompositeGraphicUnit*>(ref->m_pUnit))) return true;
      ++m_nPos;
      continue;
    }
    if (ref && ref->m_pUnit && (m_nType == 0 || ref->m_pUnit->GetUnitType() == m_nType))
      return true;
    ++m_nPos;
  }
}

bool CXPLGREnumerator::EnterComposite(CXPLCompositeGraphicUnit* composite) {
  // The list holds only the composites around this walk, so one composite may be entered twice
  // side by side but not inside itself.
  if (m_composites.size() >= kMaxCompositeDepth ||
      std::find(m_composites.begin(), m_composites.end(), composite) != m_composites.end()) {
    DKLogError("reference walk: composite unit %ld holds itself or nests too deep; not entered",
            composite->GetID());
    return false;
  }
  std::unique_ptr<CXPLGREnumerator> nested = composite->GetGREnumerator(m_nType);
  if (!nested) return false;
  nested->m_bTraverseCGU = true;
  nested->m_composites = m_composites;
  nested->m_composites.push_back(composite);
  // The nested walk is kept only once it stands on a reference, so Current can hand over to it
  // directly.
  if (!nested->MoveNext()) return false;
  m_pNested = std::move(nested);
  return true;
}

bool CXPLGREnumerator::MoveNext() {
  if (m_bFinished) return false;
  if (m_pNested) {
    if (m_pNested->MoveNext()) return true;
    m_pNested.reset();
  }
  if (!m_bStarted) {
    m_bStarted = true;
    m_pChildren = nullptr;
  } else {
    ++m_nPos;
  }
  if (!MoveToNextGraphicRef()) {
    m_bFinished = true;
    return false;
  }
  return true;
}

CXPLGraphicRef* CXPLGREnumerator::Current() const {
  if (m_pNested) return m_pNested->Current();
  if (!m_bStarted || m_bFinished || !m_pChildren || m_nPos >= m_pChildren->size())
    return nullptr;
  return dynamic_cast<CXPLGraphicRef*>((*m_pChildren)[m_nPos]);
}

const __DK_MATRIX* CXPLGREnumerator::CurrentCTM() {
  if (m_pNested) {
    const __DK_MATRIX* inner = m_pNested->CurrentCTM();
    const bool on = m_bStarted && !m_bFinished && m_pChildren && m_nPos < m_pChildren->size();
    CXPLGraphicRef* outer = on ? dynamic_cast<CXPLGraphicRef*>((*m_pChildren)[m_nPos]) : nullptr;
    if (!inner || !outer) return nullptr;
    // Recursion multiplies from the innermost reference outwards. The result lives in m_matrix, so
    // the next call overwrites what an earlier returned pointer shows.
    MatrixMulpy(*inner, outer->m_matrix, m_matrix);
    return &m_matrix;
  }
  CXPLGraphicRef* ref = Current();
  if (!ref) return nullptr;
  m_matrix = ref->m_matrix;
  return &m_matrix;
}

std::unique_ptr<CXPLGREnumerator> CXPLContent::GetGREnumerator(XEK_UNIT_TYPE type) {
  // Unmeasured content is first drawn without a device. The returned walk borrows m_pLayers, so
  // the content must outlive it.
  if (!m_bMeasured) {
    __DK_MATRIX identity;
    Draw(nullptr, identity, nullptr, false, nullptr);
  }
  return std::make_unique<CXPLGREnumerator>(&m_pLayers, type);
}
