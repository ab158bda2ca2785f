// CXPLGraphicRef: a placement of a graphic unit on a page or in a control's caption: the
// referenced unit's id, its matrix, clips and anchor; CXPLClip: one clip of it.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"

#include <vector>

/// One area of a clip: a path or box in the clip's own matrix.
struct __XPL_CLIPAREA {
  long m_nDrawParam = 0;  // "DrawParam": a unit id, 0 without one
  __DK_MATRIX m_matrix;   // "CTM"
  long m_nPageObject = 0;  // "PageObject": the clipping unit's id
};

class CXPLClip : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CLIP; }
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  ~CXPLClip() override { delete m_pAreas; }

  std::vector<__XPL_CLIPAREA>* m_pAreas = nullptr;  // owned copies; made on the first
};

class CXPLGraphicRef : public CXPLBaseUnit {
 public:
  CXPLGraphicRef() = default;
  ~CXPLGraphicRef() override;

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_GRAPHICREF; }
  void* QueryInterface(XEK_IID id) override;
  /// Post-parse hook: nothing to resolve until the page's resources are known.
  long PostParse() { return 0; }

  long m_nRefID = 0;             // the referenced graphic unit's id
  long m_nDrawParam = 0;         // a draw parameter unit's id, 0 without one
  __DK_MATRIX m_matrix;          // "CTM"
  // "Boundary", kept so a rewritten page still has it (a 1.0 page requires it).
  __DK_BOX* m_pBoundary = nullptr;  // owned; null without one
  CUnicodeString* m_pAnchorName = nullptr;    // owned; null without "AnchorName"
  std::vector<CXPLClip*>* m_pClips = nullptr;  // owned with the clips; made on the first
};
