// Graphic units as parsed: what each frees and answers.
#include "engine/page/units/CXPLGraphicUnits.h"

#include "engine/model/base/XPLOwnedList.h"

// Frees what parsed graphic units and their helper records own through raw pointers, and guards
// the step that follows parsing. Deleting null does nothing, so the destructors test no pointer,
// but a field that was never filled has to be null. Each PostParse here turns a null collection
// away with 5 before its base class can use it, then returns the base's result unchanged. The draw
// parameters and colour spaces also answer interface queries by id.
__CPX_IMAGEDATA::~__CPX_IMAGEDATA() {
  delete m_pData;
}

CXPLImage::~CXPLImage() {
  delete m_pSubstitution;
}

long CXPLImage::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}

__XPL_CGUMASK::~__XPL_CGUMASK() {
  delete m_pAlphaArray;
}

CXPLCompositeGraphicUnit::~CXPLCompositeGraphicUnit() {
  delete m_pContent;
  delete m_pMask;
  delete m_pSubstitution;
  delete m_pThumbnail;
}

long CXPLCompositeGraphicUnit::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}

__XPL_TABLEINFO::~__XPL_TABLEINFO() {
  delete m_pHeader;
  delete m_pFooter;
  delete m_pFirstCol;
  delete m_pLastCol;
}

__XPL_TABLECELLSPANS::~__XPL_TABLECELLSPANS() {
  delete m_pSpanEx;
}

CXPLTableCell::~CXPLTableCell() {
  delete m_pContent;
  delete m_pSpans;
}

CXPLTableRow::~CXPLTableRow() {
  XPLDeleteList(m_pCells);
}

// Frees only what the table holds directly. A row's destructor hands on its cells, and a cell's
// frees its content and spans, so neither belongs here.
CXPLTable::~CXPLTable() {
  delete m_pContent;
  delete m_pInfo;
  delete m_pColumnWidths;
  delete m_pGridVGroup;
  delete m_pGridHGroup;
  XPLDeleteList(m_pRows);
}

long CXPLTable::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}

CXPLPattern::~CXPLPattern() {
  delete m_pXStep;
  delete m_pYStep;
  delete m_pCellContent;
}

long CXPLPattern::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}

__XPL_SHDPOINT::~__XPL_SHDPOINT() {
  delete m_pColor;
}

__XPL_SHDELLIPSE::~__XPL_SHDELLIPSE() {
  delete m_pColor;
}

CXPLAxialShd::~CXPLAxialShd() {
  delete m_pStartColor;
  delete m_pEndColor;
}

// Continues in CXPLShading rather than CXPLGraphicUnit, as the other shadings do; calling the
// graphic unit directly would bypass the shading's own step.
long CXPLAxialShd::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLShading::PostParse(collection);
}

CXPLRadialShd::~CXPLRadialShd() {
  XPLDeleteList(m_pEllipses);
}

long CXPLRadialShd::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLShading::PostParse(collection);
}

CXPLTriShd::~CXPLTriShd() {
  XPLDeleteList(m_pPoints);
}

long CXPLTriShd::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLShading::PostParse(collection);
}

CXPLDrawParam::~CXPLDrawParam() {
  delete m_pWidth;
  delete m_pMiterLimit;
  delete m_pJoin;
  delete m_pCap;
  delete m_pDash;
  delete m_pColorSpace;
  delete m_pFillColor;
  delete m_pStrokeColor;
}

void* CXPLDrawParam::QueryInterface(XEK_IID id) {
  switch (id) {
    // A void pointer carries no type, so the cast settles here which base's address the caller
    // receives.
    case XEK_IID_IXEKDrawParam: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKDrawParamEditor: return GetEditorObj();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

// Goes straight to CXPLBaseUnit, unlike the tables and patterns, which pass through
// CXPLGraphicUnit.
long CXPLDrawParam::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLBaseUnit::PostParse(collection);
}

__XPL_PALETTE::~__XPL_PALETTE() {
  XPLDeleteList(m_pColors);
}

CXPLColorSpace::~CXPLColorSpace() {
  delete m_pProfile;
}

void* CXPLColorSpace::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    // Ids not answered here fall through to the base, so a new interface needs a case only where
    // this class answers differently.
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLColorSpace::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return 5;
  return CXPLBaseUnit::PostParse(collection);
}
