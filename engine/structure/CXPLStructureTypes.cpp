// The flow structure as parsed: what each part frees.
#include "engine/structure/CXPLStructureTypes.h"

#include "engine/model/base/XPLOwnedList.h"

// Tears down the parsed flow tree: each destructor gives up the child objects and lists its own
// class holds, so no other code may delete them, and the piece style also answers interface
// queries by id.
CXPLPieceStyle::~CXPLPieceStyle() {
  delete m_pName;
  delete m_pMargin;
  delete m_pBackground;
  delete m_pText;
  XPLDeleteList(m_pFonts);
}

void* CXPLPieceStyle::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast fixes which base address goes into the void pointer, so callers must cast it back
    // to CXPLObject first.
    case XEK_IID_IXEKPieceStyle: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKPieceStyleEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

CXPLStyleTable::~CXPLStyleTable() {
  XPLDeleteList(m_pStyles);
}

CXPLReferenceObjList::~CXPLReferenceObjList() {
  XPLDeleteList(m_pRefs);
}

XPL_PIECEADVATTR::~XPL_PIECEADVATTR() {
  // Either attribute may be null, as delete then does nothing.
  delete m_pHorzInvert;
  delete m_pCombineLines;
}

CXPLPiece::~CXPLPiece() {
  delete m_pName;
  delete m_pAlternativeText;
  delete m_pRefs;
  delete m_pAdvAttr;
}

CXPLRubyGroup::~CXPLRubyGroup() {
  XPLDeleteList(m_pRubies);
}

CXPLFragment::~CXPLFragment() {
  delete m_pName;
  XPLDeleteList(m_pComponents);
}

CXPLParagraph::~CXPLParagraph() {
  delete m_pName;
  XPLDeleteList(m_pFragments);
}

CXPLSection::~CXPLSection() {
  XPLDeleteList(m_pComponents);
}

CXPLStory::~CXPLStory() {
  XPLDeleteList(m_pSections);
}

CXPLStructureRoot::~CXPLStructureRoot() {
  // A new owning raw pointer in the root needs its own release here.
  XPLDeleteList(m_pStories);
}
