// Units that fill an area from a description: tables, patterns and shadings.
#pragma once
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLPageContent.h"

#include <vector>

/// A rectangle of table cells.
struct __XEK_TABLEGRIDRECT {
  int m_nRow = 0;
  int m_nColumn = 0;
  int m_nRowSpan = 1;
  int m_nColumnSpan = 1;
};

/// A rectangle of table cells with a style of its own.
struct __XEK_TABLEGRIDRECTEX {
  int m_nRow = 0;
  int m_nColumn = 0;
  int m_nRowSpan = 1;
  int m_nColumnSpan = 1;
  int m_nStyle = 0;
};

/// The special rows and columns of a table.
struct __XPL_TABLEINFO {
  __XPL_TABLEINFO() = default;
  ~__XPL_TABLEINFO();
  __XPL_TABLEINFO(const __XPL_TABLEINFO&) = delete;
  __XPL_TABLEINFO& operator=(const __XPL_TABLEINFO&) = delete;

  __XEK_TABLEGRIDRECTEX* m_pHeader = nullptr;    // owned
  __XEK_TABLEGRIDRECTEX* m_pFooter = nullptr;    // owned
  __XEK_TABLEGRIDRECTEX* m_pFirstCol = nullptr;  // owned
  __XEK_TABLEGRIDRECTEX* m_pLastCol = nullptr;   // owned
};

/// The cells a cell spans.
struct __XPL_TABLECELLSPANS {
  __XPL_TABLECELLSPANS() = default;
  ~__XPL_TABLECELLSPANS();
  __XPL_TABLECELLSPANS(const __XPL_TABLECELLSPANS&) = delete;
  __XPL_TABLECELLSPANS& operator=(const __XPL_TABLECELLSPANS&) = delete;

  __XEK_TABLEGRIDRECT m_span;
  std::vector<__XEK_TABLEGRIDRECTEX>* m_pSpanEx = nullptr;  // owned copies
};

/// A cell of a table row.
class CXPLTableCell : public CXPLObject {
 public:
  CXPLTableCell() = default;
  ~CXPLTableCell() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_TABLECELL; }

  int m_nColumn = 0;
  CUnicodeString m_strName;
  CXPLContent* m_pContent = nullptr;         // owned
  __XPL_TABLECELLSPANS* m_pSpans = nullptr;  // owned
};

/// A row of a table.
class CXPLTableRow : public CXPLObject {
 public:
  CXPLTableRow() = default;
  ~CXPLTableRow() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_TABLEROW; }

  int m_nHeight = 0;  // "MaxHeight"
  int m_nRowNum = 0;
  int m_nStartGridH = 0;
  std::vector<CXPLTableCell*>* m_pCells = nullptr;  // owned with its items
};

/// A table unit.
class CXPLTable : public CXPLGraphicUnit {
 public:
  CXPLTable() = default;
  ~CXPLTable() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TABLE; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKTable, XEK_IID_IXEKTableEditor)
  long PostParse(CXPLBaseUnitCollection* collection);

  CUnicodeString m_strStyle;
  int m_nRows = 0;
  double m_dWidth = 0;
  double m_dHeight = 0;
  int m_nGridV = 0;
  int m_nGridH = 0;
  DK_ARRAY* m_pGridVGroup = nullptr;  // owned
  DK_ARRAY* m_pGridHGroup = nullptr;  // owned
  CUnicodeString m_strTitle;
  CUnicodeString m_strDescription;
  CXPLContent* m_pContent = nullptr;              // owned
  __XPL_TABLEINFO* m_pInfo = nullptr;             // owned
  DK_ARRAY* m_pColumnWidths = nullptr;            // owned
  std::vector<CXPLTableRow*>* m_pRows = nullptr;  // owned with its items
};

/// The cell of a pattern: content with its thumbnail scale.
class CXPLPatternCellContent : public CXPLContent {
 public:
  double m_dThumbnail = 0;
  double m_dCellWidth = 0;
  double m_dCellHeight = 0;
};

/// A pattern unit: a cell repeated over an area.
class CXPLPattern : public CXPLGraphicUnit {
 public:
  CXPLPattern() = default;
  ~CXPLPattern() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PATTERN; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKPattern, XEK_IID_IXEKPatternEditor)
  long PostParse(CXPLBaseUnitCollection* collection);

  DK_REFLECTMETHOD_TYPE m_nReflectMethod = 0;
  __DK_POS m_startPoint;
  double m_dWidth = 0;
  double m_dHeight = 0;
  double* m_pXStep = nullptr;                        // owned
  double* m_pYStep = nullptr;                        // owned
  CXPLPatternCellContent* m_pCellContent = nullptr;  // owned
};

/// A vertex of a triangle shading.
struct __XPL_SHDPOINT {
  __XPL_SHDPOINT() = default;
  ~__XPL_SHDPOINT();
  __XPL_SHDPOINT(const __XPL_SHDPOINT&) = delete;
  __XPL_SHDPOINT& operator=(const __XPL_SHDPOINT&) = delete;

  __DK_POS m_point;
  __DK_COLORDATA* m_pColor = nullptr;  // owned
};

/// An ellipse of a radial shading.
struct __XPL_SHDELLIPSE {
  __XPL_SHDELLIPSE() = default;
  ~__XPL_SHDELLIPSE();
  __XPL_SHDELLIPSE(const __XPL_SHDELLIPSE&) = delete;
  __XPL_SHDELLIPSE& operator=(const __XPL_SHDELLIPSE&) = delete;

  bool m_bExtend = false;
  double m_dRadius = 0;
  __DK_POS m_center;
  __DK_COLORDATA* m_pColor = nullptr;  // owned
};

/// What the shadings share.
class CXPLShading : public CXPLGraphicUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_SHADING; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKShading, XEK_IID_IXEKShadingEditor)

  long m_nColorSpace = 0;
  long m_nFunction = 0;
};

/// A shading along an axis.
class CXPLAxialShd : public CXPLShading {
 public:
  CXPLAxialShd() = default;
  ~CXPLAxialShd() override;
  XPL_ANSWER_INTERFACES(CXPLShading, XEK_IID_IXEKAxialShd, XEK_IID_IXEKAxialShdEditor)
  long PostParse(CXPLBaseUnitCollection* collection);

  __DK_POS m_startPoint;
  __DK_POS m_endPoint;
  DK_SHADINGEXTEND_TYPE m_nExtend = 0;
  double m_dMapUnit = 0;
  DK_SHADINGMAP_TYPE m_nMapType = 0;
  __DK_COLORDATA* m_pStartColor = nullptr;  // owned
  __DK_COLORDATA* m_pEndColor = nullptr;    // owned
};

/// A shading between ellipses.
class CXPLRadialShd : public CXPLShading {
 public:
  CXPLRadialShd() = default;
  ~CXPLRadialShd() override;
  XPL_ANSWER_INTERFACES(CXPLShading, XEK_IID_IXEKRadialShd, XEK_IID_IXEKRadialShdEditor)
  long PostParse(CXPLBaseUnitCollection* collection);

  double m_dEccentricity = 0;
  double m_dAngle = 0;
  double m_dMapUnit = 0;
  DK_SHADINGMAP_TYPE m_nMapType = 0;
  std::vector<__XPL_SHDELLIPSE*>* m_pEllipses = nullptr;  // owned with its items
};

/// A shading over triangles.
class CXPLTriShd : public CXPLShading {
 public:
  CXPLTriShd() = default;
  ~CXPLTriShd() override;
  XPL_ANSWER_INTERFACES(CXPLShading, XEK_IID_IXEKTriShd, XEK_IID_IXEKTriShdEditor)
  long PostParse(CXPLBaseUnitCollection* collection);

  std::vector<__XPL_SHDPOINT*>* m_pPoints = nullptr;  // owned with its items
};
