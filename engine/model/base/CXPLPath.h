// CXPLPath: a path unit as the parser fills it, in either source form: the compact
// "AbbreviatedData" text or a list of element objects (CXPLPathData), both kept until the
// path is converted to its command form.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"

#include <vector>

/// One element of a path's element form. The path holds its elements through this base,
/// so every element class keeps it as its first base.
class CXPLPathData : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_PATHDATA; }
  /// The command code of the element.
  virtual int GetType() const = 0;
};

/// "Start": opens a subpath at a point.
class CXPLPathStartData : public CXPLPathData {
 public:
  static constexpr int kCommand = 1;
  int GetType() const override { return kCommand; }

  void SetStartPoint(const __DK_POS& pos) { m_startPoint = pos; }
  const __DK_POS& GetStartPoint() const { return m_startPoint; }

  __DK_POS m_startPoint;
};

/// "Current": moves the current point without drawing.
class CXPLPathCurrentData : public CXPLPathData {
 public:
  static constexpr int kCommand = 2;
  int GetType() const override { return kCommand; }
  __DK_POS m_point;
};

/// "Line": a straight segment to a point.
class CXPLPathLineData : public CXPLPathData {
 public:
  static constexpr int kCommand = 3;
  int GetType() const override { return kCommand; }
  __DK_POS m_point;
};

/// "QuadraticBezier": one control point and the end point.
class CXPLPathQuadraticBezierData : public CXPLPathData {
 public:
  static constexpr int kCommand = 4;
  int GetType() const override { return kCommand; }
  __DK_POS m_control;
  __DK_POS m_end;
};

/// "CubicBezier": the end point and up to two control points (absent ones follow the
/// neighbouring points).
class CXPLPathCubicBezierData : public CXPLPathData {
 public:
  static constexpr int kCommand = 5;
  CXPLPathCubicBezierData() = default;
  ~CXPLPathCubicBezierData() override {
    delete m_pControl1;
    delete m_pControl2;
  }
  int GetType() const override { return kCommand; }
  __DK_POS m_end;
  __DK_POS* m_pControl1 = nullptr;  // owned, null when absent
  __DK_POS* m_pControl2 = nullptr;  // owned, null when absent
};

/// "Arc": an elliptical arc to an end point.
class CXPLPathArcData : public CXPLPathData {
 public:
  static constexpr int kCommand = 6;
  int GetType() const override { return kCommand; }
  bool m_bSweepDirection = false;
  bool m_bLargeArc = false;
  double m_dRotationAngle = 0;
  DK_ARRAY m_ellipseSize;  // two numbers: the radii
  __DK_POS m_end;
};

/// "Close": closes the current subpath.
class CXPLPathCloseData : public CXPLPathData {
 public:
  static constexpr int kCommand = 7;
  int GetType() const override { return kCommand; }
  bool m_bClose = true;
};

/// "Rect": a whole rectangle as a closed subpath.
class CXPLPathRectData : public CXPLPathData {
 public:
  static constexpr int kCommand = 8;
  int GetType() const override { return kCommand; }
  __DK_BOX m_box;
};

/// "Ellipse": a whole ellipse as a closed subpath.
class CXPLPathEllipseData : public CXPLPathData {
 public:
  static constexpr int kCommand = 9;
  int GetType() const override { return kCommand; }
  __DK_POS m_center;
  double m_dRadiusX = 0;  // "Radius"
  double m_dRadiusY = 0;
  double m_dEccentricity = 0;
  double m_dAngle = 0;
};

class CXPLPath : public CXPLGraphicUnit {
 public:
  /// The abbreviated text as bytes: the syntax is plain ASCII, so each character keeps only
  /// its low 8 bits (no code conversion). Null buffer while empty.
  class AnsiString {
   public:
    AnsiString() = default;
    AnsiString(const AnsiString&) = delete;
    AnsiString& operator=(const AnsiString&) = delete;
    ~AnsiString() { delete[] m_pText; }

    /// Replaces the text; null or empty leaves it empty. Throws std::bad_alloc.
    AnsiString& operator=(const wchar_t* text);

    const char* GetText() const { return m_pText; }
    bool IsEmpty() const { return m_pText == nullptr; }

   private:
    char* m_pText = nullptr;
  };

  CXPLPath() = default;
  ~CXPLPath() override;

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PATH; }
  void* QueryInterface(XEK_IID id) override;
  /// Post-parse hook of a path unit: 5 for a null collection; registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);
  /// Post-parse hook of a path that is no unit (an action region's area): nothing to check
  /// until the path is converted.
  long PostParsePathData() { return 0; }

  AnsiString* m_pAbbreviatedData = nullptr;         // owned, null when absent
  std::vector<CXPLPathData*>* m_pPathData = nullptr;  // owned with its elements, null when absent
  DK_FILLRULE_TYPE m_nFillRule = 0;
  bool m_bStroke = true;
  bool m_bFill = false;
};
