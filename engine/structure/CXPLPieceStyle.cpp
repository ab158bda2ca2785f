// The flow structure as parsed: the interfaces a piece style answers.
#include "engine/structure/CXPLPieceStyle.h"

void* CXPLPieceStyle::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKPieceStyle: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKPieceStyleEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}
