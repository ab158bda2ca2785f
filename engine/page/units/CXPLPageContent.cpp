// Pages and their content as parsed: what each frees.
#include "engine/page/units/CXPLPageContent.h"

#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLOwnedList.h"
#include "engine/model/document/CXPLDocument.h"

namespace xpl_page {
void XPLDeletePages(CXPLPages* pages) { delete pages; }

void XPLDeleteTemplatePages(std::vector<CXPLTemplatePage*>* pages) { XPLDeleteList(pages); }
}  // namespace xpl_page

// Both hooks start as callable stubs because XPLPagePieceManagerDeleter calls its hook without
// testing it for null.
CXPLPagePieceManager* (*XPLCreatePagePieceManager)(CXPLPage*) = [](CXPLPage*) {
  return static_cast<CXPLPagePieceManager*>(nullptr);
};
void (*XPLDeletePagePieceManager)(CXPLPagePieceManager*) = [](CXPLPagePieceManager*) {};

CXPLPageBlock::~CXPLPageBlock() {
  // Nested blocks are taken out and freed here one by one, so a hostile nest thousands deep
  // does not recurse through the destructors.
  std::vector<CXPLPageBlock*> nested;
  auto take = [&nested](std::vector<CXPLBaseUnit*>* units) {
    if (!units) return;
    // The loop binds by reference so that the null below lands in the list itself; a copy would
    // leave the block there to be deleted a second time.
    for (CXPLBaseUnit*& unit : *units)
      if (auto* block = dynamic_cast<CXPLPageBlock*>(unit)) {
        nested.push_back(block);
        unit = nullptr;
      }
  };
  take(m_pUnits);
  while (!nested.empty()) {
    CXPLPageBlock* block = nested.back();
    nested.pop_back();
    // Emptying the block before deleting it keeps its own destructor's loop idle. With A holding B
    // and B holding C, A's destructor queues B, then takes C out of B, deletes B, and deletes C on
    // the next pass.
    take(block->m_pUnits);
    delete block;
  }
  XPLDeleteList(m_pUnits);
}

void* CXPLPageBlock::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast comes before the conversion to void*, since the interface part can sit at another
    // address than the object.
    case XEK_IID_IXEKPageBlock: return static_cast<IXEKPageBlock*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKPageBlockEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

CXPLLayer::~CXPLLayer() = default;

CXPLContent::~CXPLContent() = default;

CXPLLayer* CXPLContent::GetLayerByType(XEK_LAYER_TYPE type) const {
  for (const std::unique_ptr<CXPLLayer>& layer : m_pLayers)
    if (layer->GetLayerType() == type) return layer.get();
  // An empty content ends here too.
  return nullptr;
}

void* CXPLTemplatePage::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKTemplatePage: return static_cast<IXEKTemplatePage*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKTemplatePageEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}
