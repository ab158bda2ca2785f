// Walks every graphic reference of a content in drawing order (layers, blocks, nested blocks
// depth first), optionally only those bound to units of one type, and on request into the
// content of composite units. Nesting is followed with explicit stacks, so a deep nest costs
// memory, not stack; composite units nest through one enumerator per level, bounded, and a
// composite that holds itself is not entered again.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"

#include <memory>
#include <vector>

class CXPLCompositeGraphicUnit;
class CXPLGraphicRef;
class CXPLLayer;

class CXPLGREnumerator {
 public:
  CXPLGREnumerator() = default;
  explicit CXPLGREnumerator(const std::vector<std::unique_ptr<CXPLLayer>>* layers,
                            XEK_UNIT_TYPE type = 0)
      : m_pLayers(layers), m_nType(type) {}
  CXPLGREnumerator(const CXPLGREnumerator&) = delete;
  CXPLGREnumerator& operator=(const CXPLGREnumerator&) = delete;

  /// The next bound reference passing the filter; false, and false ever after, at the end.
  bool MoveNext();
  /// Meaningful only after MoveNext answered true.
  CXPLGraphicRef* Current() const;
  const __DK_MATRIX* CurrentCTM();

  /// With the flag set, a reference to a composite unit is replaced by the references of its
  /// content (the composite reference itself is not returned).
  bool GetTraverseCGU() const { return m_bTraverseCGU; }
  void SetTraverseCGU(bool on) { m_bTraverseCGU = on; }

 private:
  bool MoveToNextPageBlock();
  bool MoveToNextGraphicRef();
  bool EnterComposite(CXPLCompositeGraphicUnit* composite);

  using Children = std::vector<CXPLBaseUnit*>;
  const std::vector<std::unique_ptr<CXPLLayer>>* m_pLayers = nullptr;  // borrowed
  size_t m_nLayer = 0;
  size_t m_nBlock = 0;
  bool m_bBlockFresh = true;
  std::vector<const Children*> m_listStack;
  std::vector<size_t> m_posStack;
  const Children* m_pChildren = nullptr;
  size_t m_nPos = 0;
  __DK_MATRIX m_matrix;
  bool m_bStarted = false;
  bool m_bFinished = false;
  XEK_UNIT_TYPE m_nType = 0;
  bool m_bTraverseCGU = false;
  std::unique_ptr<CXPLGREnumerator> m_pNested;     // inside the current composite reference
  std::vector<const CXPLBaseUnit*> m_composites;   // the composites this walk lies inside
};
