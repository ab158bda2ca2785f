// Tables, patterns and shadings: what each frees and answers.
#include "engine/page/units/CXPLFillUnits.h"

#include "engine/model/base/XPLOwnedList.h"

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

CXPLTable::~CXPLTable() {
  delete m_pContent;
  delete m_pInfo;
  delete m_pColumnWidths;
  delete m_pGridVGroup;
  delete m_pGridHGroup;
  XPLDeleteList(m_pRows);
}

CXPLPattern::~CXPLPattern() {
  delete m_pXStep;
  delete m_pYStep;
  delete m_pCellContent;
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

CXPLRadialShd::~CXPLRadialShd() {
  XPLDeleteList(m_pEllipses);
}

CXPLTriShd::~CXPLTriShd() {
  XPLDeleteList(m_pPoints);
}
