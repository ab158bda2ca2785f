// Units that fill an area from a description: tables, patterns and shadings. Shadings and
// patterns hand the device one record each in device space; a table only places the
// content of its cells by a grid of weighted columns and rows.
#pragma once
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/device/XPLPageResult.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/storage/IEosContainer.h"

#include <memory>
#include <vector>

class CXPLFunction;
class CXPLColorSpace;
class CXPLTableCellPosCalculator;
class IEosXMLSAXWriter;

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
  std::unique_ptr<__XEK_TABLEGRIDRECTEX> m_pHeader;
  std::unique_ptr<__XEK_TABLEGRIDRECTEX> m_pFooter;
  std::unique_ptr<__XEK_TABLEGRIDRECTEX> m_pFirstCol;
  std::unique_ptr<__XEK_TABLEGRIDRECTEX> m_pLastCol;
};

/// The cells a cell spans.
struct __XPL_TABLECELLSPANS {
  __XEK_TABLEGRIDRECT m_span;
  std::vector<__XEK_TABLEGRIDRECTEX> m_pSpanEx;
};

/// A cell of a table row.
class CXPLTableCell : public CXPLObject {
 public:
  CXPLTableCell() = default;
  ~CXPLTableCell() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_TABLECELL; }
  void* QueryInterface(XEK_IID id) override { return id == 0 ? this : nullptr; }

  void SetPosCalculator(CXPLTableCellPosCalculator* calc) { m_pCalc = calc; }
  void UpdateCellContent(CXPLResource* resource);
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param);
  /// The attributes and the "Content" element into the element the row opened: 0, 5 without
  /// a writer, 8 when no content writer is registered, or the codes of the table below.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  int m_nColumn = -1;  // "StartGridV"
  CUnicodeString m_strName;
  std::unique_ptr<CXPLContent> m_pContent;
  std::unique_ptr<__XPL_TABLECELLSPANS> m_pSpans;
  CXPLTableCellPosCalculator* m_pCalc = nullptr;  // the table's
};

/// A row of a table.
class CXPLTableRow : public CXPLObject {
 public:
  CXPLTableRow() = default;
  ~CXPLTableRow() override;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_TABLEROW; }
  void* QueryInterface(XEK_IID id) override { return id == 0 ? this : nullptr; }

  /// Null when out of range or without cells.
  CXPLTableCell* GetCellByIndex(unsigned index) const;
  /// Stores the calculator here and in every cell.
  void SetPosCalculator(CXPLTableCellPosCalculator* calc);
  void UpdateCellContent(CXPLResource* resource);
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param);
  /// The attributes and one "Cell" element per cell into the element the caller opened: 0,
  /// 5 without a writer, XPLR_TABLE_NOCELLS after the attributes, or a code below.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  int m_nHeight = 1;  // "MaxHeight": grid rows the row takes
  int m_nRowNum = 0;
  int m_nStartGridH = -1;
  std::vector<std::unique_ptr<CXPLTableCell>> m_pCells;
  CXPLTableCellPosCalculator* m_pCalc = nullptr;    // the table's
};

/// Writes a content's layers into the element the caller opened: 0, 1 on a writer failure,
/// or a site code. The editing layer registers it; until then cells cannot be written.
using XPLContentWriter = long (*)(CXPLContent* content, IEosXMLSAXWriter* writer,
                                  KTVF_SUBSET subset, KTVF_VERSION version);
void XPLRegisterContentWriter(XPLContentWriter writer);

/// Column and row offsets of a table grid from the relative weights of its columns and rows.
class CXPLTableCellPosCalculator {
 public:
  CXPLTableCellPosCalculator(double width, double height, int columns, int rows,
                             const DK_ARRAY* columnWeights, const DK_ARRAY* rowWeights);
  /// The cell's translation (a negative index leaves that axis at 0): 0, or DKR_INVALIDARG
  /// without a matrix or for an index past the grid.
  long CalcPos(int column, int row, __DK_MATRIX* matrix) const;
  int GetColumnCount() const { return m_nColumns; }
  int GetRowCount() const { return m_nRows; }
  float GetColumnOffset(int i) const { return m_vColumns[static_cast<size_t>(i)]; }
  float GetRowOffset(int i) const { return m_vRows[static_cast<size_t>(i)]; }

  /// Every weight, entry 0 included, comes from its entry; a missing, unreadable or
  /// non-positive one counts 1.
  static std::vector<float> Offsets(double total, int count, const DK_ARRAY* weights);

 private:
  int m_nColumns;
  int m_nRows;
  std::vector<float> m_vColumns;
  std::vector<float> m_vRows;
};

/// A table unit.
class CXPLTable : public CXPLGraphicUnit {
 public:
  CXPLTable() = default;
  ~CXPLTable() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_TABLE; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKTable, XEK_IID_IXEKTableEditor)
  /// Checks size, grid and rows (XPLR_TABLE_SIZE, _GRIDSIZE, _ROWDATA, logged), builds the grid and binds the
  /// table's and the cells' content.
  long PostParse(CXPLBaseUnitCollection* collection);
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;
  /// 0 when the row fits the grid, else the first failing check's code.
  long CheckTableRowData(const CXPLTableRow* row) const;
  const CXPLTableCellPosCalculator* GetPosCalculator() const { return m_pCalc.get(); }

  CUnicodeString m_strStyle;
  int m_nRows = 0;
  double m_dWidth = -1.0;
  double m_dHeight = -1.0;
  int m_nGridV = -1;  // columns
  int m_nGridH = -1;  // rows
  std::unique_ptr<DK_ARRAY> m_pGridVGroup;
  std::unique_ptr<DK_ARRAY> m_pGridHGroup;
  CUnicodeString m_strTitle;
  CUnicodeString m_strDescription;
  std::unique_ptr<CXPLContent> m_pContent;
  std::unique_ptr<__XPL_TABLEINFO> m_pInfo;
  std::unique_ptr<DK_ARRAY> m_pColumnWidths;
  std::vector<std::unique_ptr<CXPLTableRow>> m_pRows;
  std::unique_ptr<CXPLTableCellPosCalculator> m_pCalc;  // made by PostParse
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
  /// DKR_INVALIDARG without a resource; XPLR_PATTERN_SIZE, _STEP, _BADCELL (logged); binds
  /// the cell.
  long PostParse(CXPLBaseUnitCollection* collection);
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  /// Renders the cell once off screen and lets the device tile it. A pattern already being
  /// drawn further up (its cell reaching itself) is skipped with a log line.
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;

  double GetWidth() const { return m_dWidth; }
  double GetHeight() const { return m_dHeight; }
  const __DK_POS& GetViewportOrg() const { return m_startPoint; }
  /// The step given, else the cell's size, else 0.
  double GetXStep() const;
  double GetYStep() const;
  DK_REFLECTMETHOD_TYPE GetReflectMethod() const { return m_nReflectMethod; }
  double GetCellWidth() const { return m_pCellContent ? m_pCellContent->m_dCellWidth : 0; }
  double GetCellHeight() const { return m_pCellContent ? m_pCellContent->m_dCellHeight : 0; }
  CXPLPatternCellContent* GetCellContent() const { return m_pCellContent.get(); }
  void SetXStep(double step);
  void SetYStep(double step);
  /// Values outside 0..3 become 0.
  void SetReflectMethod(DK_REFLECTMETHOD_TYPE method);
  /// The device's wrap mode for a reflect method.
  static C5_WRAPMODE WrapModeOf(DK_REFLECTMETHOD_TYPE method);

  DK_REFLECTMETHOD_TYPE m_nReflectMethod = 0;
  __DK_POS m_startPoint;
  double m_dWidth = 0;
  double m_dHeight = 0;
  std::unique_ptr<double> m_pXStep;
  std::unique_ptr<double> m_pYStep;
  std::unique_ptr<CXPLPatternCellContent> m_pCellContent;
};

/// A vertex of a triangle shading.
struct __XPL_SHDPOINT {
  __DK_POS m_point;
  std::unique_ptr<__DK_COLORDATA> m_pColor;  // freed by PostParse
  __DK_COLOR m_color;                  // converted by PostParse
};

/// An ellipse of a radial shading.
struct __XPL_SHDELLIPSE {
  bool m_bExtend = false;
  double m_dRadius = 0;
  __DK_POS m_center;
  std::unique_ptr<__DK_COLORDATA> m_pColor;  // freed by PostParse
  __DK_COLOR m_color;                  // converted by PostParse
};

/// What the shadings share.
class CXPLShading : public CXPLGraphicUnit {
 public:
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_SHADING; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKShading, XEK_IID_IXEKShadingEditor)
  /// 0 axial, 1 radial, 2 triangle; -1 for a bare shading that is none of them.
  virtual int ShadingType() const { return -1; }

  /// Resolves colour space and function (XPLR_SHD_COLORSPACE, _FUNCTION logged);
  /// DKR_INVALIDARG without a resource.
  long LookupResource(CXPLResource* resource);
  /// Passes the colours through the function, run by the evaluator registered for document
  /// functions on pixels (its budget, no file or network access): 0, 8 without memory, or the
  /// run's failure (no evaluator is one) with the colours unchanged.
  long ProcessColorByFunc(const std::vector<__DK_RGBQUAD*>& colors) const;
  const CXPLColorSpace* GetColorSpace() const { return m_pColorSpace; }
  const CXPLFunction* GetFunction() const { return m_pFunction; }

  long m_nColorSpace = 0;
  long m_nFunction = 0;
  CXPLColorSpace* m_pColorSpace = nullptr;  // borrowed from the resource
  CXPLFunction* m_pFunction = nullptr;      // borrowed; null when absent or refused

 protected:
  /// Function, then the unit's alpha, on the packed colours about to be drawn.
  void PrepareColors(const std::vector<__DK_RGBQUAD*>& colors) const;
  void LogError(long code) const;
  void LogWarning(long code) const;
};

/// A shading along an axis.
class CXPLAxialShd : public CXPLShading {
 public:
  CXPLAxialShd() = default;
  ~CXPLAxialShd() override;
  XPL_ANSWER_INTERFACES(CXPLShading, XEK_IID_IXEKAxialShd, XEK_IID_IXEKAxialShdEditor)
  long PostParse(CXPLBaseUnitCollection* collection);
  int ShadingType() const override { return 0; }
  /// An axial shading has no bounds of its own: 0, box untouched.
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;

  DK_SHADINGMAP_TYPE GetMapType() const { return m_nMapType; }
  double GetMapUnit() const { return m_dMapUnit; }
  DK_SHADINGEXTEND_TYPE GetExtend() const { return m_nExtend; }
  const __DK_POS& GetStartPoint() const { return m_startPoint; }
  const __DK_POS& GetEndPoint() const { return m_endPoint; }
  void GetStartColor(__DK_ARGBCOLOR& out) const;
  void GetEndColor(__DK_ARGBCOLOR& out) const;
  /// 0..2 stored, anything else 0.
  void SetMapType(DK_SHADINGMAP_TYPE type);
  /// 0..3 stored, anything else 0.
  void SetExtend(DK_SHADINGEXTEND_TYPE extend);

  __DK_POS m_startPoint;
  __DK_POS m_endPoint;
  DK_SHADINGEXTEND_TYPE m_nExtend = 0;
  double m_dMapUnit = 0;
  DK_SHADINGMAP_TYPE m_nMapType = 0;
  std::unique_ptr<__DK_COLORDATA> m_pStartColor;
  std::unique_ptr<__DK_COLORDATA> m_pEndColor;
  __DK_COLOR m_startColor;  // converted by PostParse
  __DK_COLOR m_endColor;
};

/// A shading between ellipses.
class CXPLRadialShd : public CXPLShading {
 public:
  CXPLRadialShd() = default;
  ~CXPLRadialShd() override;
  XPL_ANSWER_INTERFACES(CXPLShading, XEK_IID_IXEKRadialShd, XEK_IID_IXEKRadialShdEditor)
  long PostParse(CXPLBaseUnitCollection* collection);
  int ShadingType() const override { return 1; }  // radial (a kind, not a code)
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  /// Any affine matrix: the ellipses are carried into device space whole, so a non-uniform
  /// scale or a skew squeezes them rather than dropping the shading.
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;

  DK_SHADINGMAP_TYPE GetMapType() const { return m_nMapType; }
  double GetMapUnit() const { return m_dMapUnit; }
  double GetEccentricity() const { return m_dEccentricity; }
  double GetAngle() const { return m_dAngle; }
  // Index 0 the first ellipse, any other the second. Without that ellipse: 1071, out
  // untouched.
  long GetEllipseXCenter(unsigned index, __DK_POS& out) const;
  long GetEllipseXRadius(unsigned index, double& out) const;
  long GetEllipseXExtend(unsigned index, bool& out) const;
  long GetEllipseXColor(unsigned index, __DK_ARGBCOLOR& out) const;
  long GetEllipse0Center(__DK_POS& out) const { return GetEllipseXCenter(0, out); }
  long GetEllipse0Radius(double& out) const { return GetEllipseXRadius(0, out); }
  long GetEllipse0Extend(bool& out) const { return GetEllipseXExtend(0, out); }
  long GetEllipse0Color(__DK_ARGBCOLOR& out) const { return GetEllipseXColor(0, out); }
  long GetEllipse1Center(__DK_POS& out) const { return GetEllipseXCenter(1, out); }
  long GetEllipse1Radius(double& out) const { return GetEllipseXRadius(1, out); }
  long GetEllipse1Extend(bool& out) const { return GetEllipseXExtend(1, out); }
  long GetEllipse1Color(__DK_ARGBCOLOR& out) const { return GetEllipseXColor(1, out); }
  void SetMapType(DK_SHADINGMAP_TYPE type);

  double m_dEccentricity = 0;
  double m_dAngle = 0;
  double m_dMapUnit = 0;
  DK_SHADINGMAP_TYPE m_nMapType = 0;
  std::vector<std::unique_ptr<__XPL_SHDELLIPSE>> m_pEllipses;

 private:
  const __XPL_SHDELLIPSE* Ellipse(unsigned index) const;
};

/// A shading over triangles.
class CXPLTriShd : public CXPLShading {
 public:
  CXPLTriShd() = default;
  ~CXPLTriShd() override;
  XPL_ANSWER_INTERFACES(CXPLShading, XEK_IID_IXEKTriShd, XEK_IID_IXEKTriShdEditor)
  long PostParse(CXPLBaseUnitCollection* collection);
  int ShadingType() const override { return 2; }  // triangles (a kind, not a code)
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;

  // An index of 3 or more reads point 2. Without that point: 1071, out untouched.
  long GetPointXPos(unsigned index, __DK_POS& out) const;
  long GetPointXColor(unsigned index, __DK_ARGBCOLOR& out) const;
  long GetPoint0Pos(__DK_POS& out) const { return GetPointXPos(0, out); }
  long GetPoint0Color(__DK_ARGBCOLOR& out) const { return GetPointXColor(0, out); }
  long GetPoint1Pos(__DK_POS& out) const { return GetPointXPos(1, out); }
  long GetPoint1Color(__DK_ARGBCOLOR& out) const { return GetPointXColor(1, out); }
  long GetPoint2Pos(__DK_POS& out) const { return GetPointXPos(2, out); }
  long GetPoint2Color(__DK_ARGBCOLOR& out) const { return GetPointXColor(2, out); }

  std::vector<std::unique_ptr<__XPL_SHDPOINT>> m_pPoints;

 private:
  const __XPL_SHDPOINT* Point(unsigned index) const;
};
