// CXPLPath: the vector-shape unit. It arrives as the compact "AbbreviatedData" text or as a
// list of element objects (CXPLPathData: "Start", "Line", "Arc", ...); both become one
// command form (a code per command and the operands of all commands in order) on which
// bounds, drawing, hit tests, enumeration and editing work. The text is converted on first
// use; a failed conversion keeps the commands read before the failure. The part parsers
// fill it here; its operations are built with the page units (engine/page/units).
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/model/base/XPLResult.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CXPLPath;
class IDKOutputPath;

// Command codes of the internal form, with their operand counts in kXPLPathOperands.
enum : int {
  XPL_PATH_START = 1,
  XPL_PATH_MOVE = 2,
  XPL_PATH_LINE = 3,
  XPL_PATH_QUAD = 4,
  XPL_PATH_CUBIC = 5,
  XPL_PATH_ARC = 6,  // end x, end y, rx, ry, rotation, large-arc, sweep
  XPL_PATH_CLOSE = 7,
  XPL_PATH_RECT = 8,     // x, y, width, height
  XPL_PATH_ELLIPSE = 9,  // cx, cy, radius, eccentricity, rotation (degrees)
};
extern const int kXPLPathOperands[10];

// Parse messages of paths.
enum : long {
  XPL_LOG_PATH_NODATA = 1060,
  XPL_LOG_PATH_NOSTART = 1061,
  XPL_LOG_PATH_BADABBR = 1062,
  XPL_LOG_PATH_BADRECT = 1063,
  XPL_LOG_PATH_BADRADIUS = 1064,
  XPL_LOG_PATH_BADECCENTRICITY = 1065,
};

/// The public copy of one command: its code and up to seven operands in stored order.
struct __XEK_PATHOP {
  int32_t type = 0;
  double data[7] = {0, 0, 0, 0, 0, 0, 0};
};

/// One element of a path's element form. The path holds its elements through this base,
/// so every element class keeps it as its first base.
class CXPLPathData : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_PATHDATA; }
  /// The command code of the element.
  virtual int GetType() const = 0;
  /// Appends the element through the path's editing operation; current is the running
  /// current point, moved as the command moves it.
  virtual long AddToPath(CXPLPath* path, __DK_POS& current) = 0;
};

/// "Start": opens a subpath at a point.
class CXPLPathStartData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_START;
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  void SetStartPoint(const __DK_POS& pos) { m_startPoint = pos; }
  const __DK_POS& GetStartPoint() const { return m_startPoint; }

  __DK_POS m_startPoint;
};

/// "Current": moves the current point without drawing.
class CXPLPathCurrentData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_MOVE;
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  __DK_POS m_point;
};

/// "Line": a straight segment to a point.
class CXPLPathLineData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_LINE;
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  __DK_POS m_point;
};

/// "QuadraticBezier": one control point and the end point.
class CXPLPathQuadraticBezierData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_QUAD;
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  __DK_POS m_control;
  __DK_POS m_end;
};

/// "CubicBezier": the end point and up to two control points (an absent first one is the
/// current point, an absent second one the end point).
class CXPLPathCubicBezierData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_CUBIC;
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  __DK_POS m_end;
  std::unique_ptr<__DK_POS> m_pControl1;  // null when absent
  std::unique_ptr<__DK_POS> m_pControl2;  // null when absent
};

/// "Arc": an elliptical arc to an end point in end-point form, and its centre form once
/// calculated from a start point (the SVG conversion, radii scaled up when too small).
class CXPLPathArcData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_ARC;
  CXPLPathArcData() = default;
  /// From the seven stored operands of an arc command.
  explicit CXPLPathArcData(const double* operands);
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;

  /// Works out centre, angles and placement from the start point.
  void CalculateParams(const __DK_POS& start);
  /// Emits the arc from start under m onto a device path.
  void CreatePath(IDKOutputPath* path, const __DK_POS& start, const __DK_MATRIX& m);
  /// Widens box by the arc's whole ellipse (or its end point when flat).
  void GetTotalBounds(const __DK_POS& start, __DK_BOX& box);

  __DK_POS m_end;
  DK_ARRAY m_ellipseSize;  // "EllipseSize": one or two radii
  double m_dRotationAngle = 0;
  bool m_bLargeArc = false;
  bool m_bSweepDirection = false;
  bool m_bCalculated = false;
  double m_dRx = 0;
  double m_dRy = 0;
  double m_dStartAngle = 0;  // radians
  double m_dSweepAngle = 0;  // radians
  __DK_MATRIX m_matrix;      // ellipse space to path space; identity until calculated
};

/// "Close": closes the current subpath when its flag is set, else starts a new one at the
/// current point.
class CXPLPathCloseData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_CLOSE;
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  bool m_bClose = false;
};

/// "Rect": a whole rectangle as a closed subpath (box as x, y, x + width, y + height).
class CXPLPathRectData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_RECT;
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  __DK_BOX m_box;
};

/// "Ellipse": centre, radius (the semi-major axis), eccentricity e (semi-minor axis
/// radius·(1 − e)/(1 + e)) and rotation in degrees.
class CXPLPathEllipseData : public CXPLPathData {
 public:
  static constexpr int kCommand = XPL_PATH_ELLIPSE;
  CXPLPathEllipseData() = default;
  /// From the five stored operands of an ellipse command.
  explicit CXPLPathEllipseData(const double* operands);
  int GetType() const override { return kCommand; }
  long AddToPath(CXPLPath* path, __DK_POS& current) override;
  void CreatePath(IDKOutputPath* path, const __DK_MATRIX& m) const;
  /// The ellipse's bounding box joined into box.
  void GetTotalBounds(__DK_BOX& box) const;
  /// The point at angle 0 of the rotated ellipse: where the current point ends.
  __DK_POS EndPoint() const;

  __DK_POS m_center;
  double m_dRadiusX = 0;  // "Radius"
  double m_dEccentricity = 0;
  double m_dAngle = 0;
};

class CXPLPath : public CXPLGraphicUnit {
 public:
  /// The abbreviated text as bytes: the syntax is plain ASCII. A character above U+007F
  /// cannot belong to it and is kept as a byte the syntax never accepts, so the conversion
  /// fails instead of reading a truncated letter. Null buffer while empty.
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

  /// Walks the command form for writers: the path must hold at least one command.
  class Enumerator {
   public:
    explicit Enumerator(const CXPLPath* path) : m_pPath(path) {}
    /// The command's code; operands points at its first operand, before (when given) gets
    /// the current point as it was before the command.
    int Current(const double*& operands, __DK_POS* before = nullptr);
    /// False after the last command.
    bool MoveNext();

   private:
    const CXPLPath* m_pPath;
    size_t m_nCommand = 0;
    size_t m_nOperand = 0;
    __DK_POS m_current;
  };

  CXPLPath() = default;
  ~CXPLPath() override;

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_PATH; }
  void* QueryInterface(XEK_IID id) override;
  /// DKR_INVALIDARG for a null collection; a failed conversion at once; else the registration
  /// (DKR_FAILED becomes XPLR_PATH_REGISTER).
  long PostParse(CXPLBaseUnitCollection* collection);
  /// Keeps abbreviated text for lazy conversion while the document is only read; converts
  /// element lists (and the text when verifying or force-saving) at once.
  long PostParsePathData();

  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;
  bool HitTest(const __DK_POS& point, ICPKOutputSystem* device,
               CXPLDrawParam* param) const override;
  /// Appends the commands to a device path under the matrix: 0, or DKR_FAILED for a null path
  /// or a path without commands.
  long CreatePath(IDKOutputPath* path, const __DK_MATRIX& matrix) const;

  bool GetFill() const { return m_bFill; }
  bool GetStroke() const { return m_bStroke; }
  DK_FILLRULE_TYPE GetFillRule() const { return m_nFillRule; }
  /// Commands of the internal form; pending text is not converted here.
  unsigned GetPathOpCount() const { return static_cast<unsigned>(m_vCommands.size()); }
  /// DKR_INVALIDARG for an index out of range.
  long GetPathOpByIndex(unsigned index, __XEK_PATHOP& op) const;
  /// One entry per command; DKR_INVALIDARG for a null array.
  long GetAllPathOp(__XEK_PATHOP* ops) const;
  const std::vector<uint8_t>& Commands() const { return m_vCommands; }
  const std::vector<double>& Coordinates() const { return m_vCoords; }

  /// Converts the pending source form once: 0, XPL_LOG_PATH_NODATA, XPL_LOG_PATH_NOSTART or
  /// XPL_LOG_PATH_BADABBR (logged).
  long FullParsePathData();
  long AbbrDataToPathData();
  /// Replaces the source with new text and converts it: the result of FullParsePathData,
  /// or DKR_OUTOFMEMORY without memory. A path already converted keeps its commands.
  long InitFromAbbrData(const wchar_t* text);
  void ClearParsedData();
  /// A new path is edited in the command form directly.
  void InitForEdit() {
    m_bParseStarted = true;
    m_bParsed.store(true, std::memory_order_release);
  }
  void ClearData();

  // Editing: each converts first and passes its failure on; DKR_INVALIDARG for a
  // non-finite operand.
  long StartSubPath(const __DK_POS& p);
  long SetCurrentPoint(const __DK_POS& p);
  long AddLine(const __DK_POS& p);
  long AddQuadraticBezier(const __DK_POS& control, const __DK_POS& end);
  long AddCubicBezier(const __DK_POS& control1, const __DK_POS& control2, const __DK_POS& end);
  long AddArc(double rx, double ry, double rotation, bool largeArc, bool sweep,
              const __DK_POS& end);
  /// Only after a line, curve or arc, and only when close is true.
  long CloseSubPath(bool close);
  /// XPL_LOG_PATH_BADRECT (logged) for a width or height not above 0.
  long AddRect(const __DK_POS& corner, double width, double height);
  /// XPL_LOG_PATH_BADRADIUS (logged) for a radius not above 0; an eccentricity outside 0..1
  /// logs XPL_LOG_PATH_BADECCENTRICITY and becomes 0.
  long AddEllipse(const __DK_POS& center, double radius, double eccentricity, double rotation);
  /// Sets the first command's start point; XPLR_PATH_NOTSTART when it is no start.
  long SetStartPos(const __DK_POS& p);

  std::unique_ptr<AnsiString> m_pAbbreviatedData;  // null when absent
  std::vector<std::unique_ptr<CXPLPathData>> m_pPathData;
  DK_FILLRULE_TYPE m_nFillRule = 1;  // 1 non-zero, 2 even-odd
  bool m_bStroke = true;
  bool m_bFill = false;

 private:
  long Append(int code, const double* operands);
  void LogError(long code) const;
  /// Conversion on first use from the const operations.
  void EnsureParsed() const { const_cast<CXPLPath*>(this)->FullParsePathData(); }

  // Pages drawn on several threads convert a path on first use: one thread converts while the
  // others wait, and readers only look at the data once it is published.
  std::atomic<bool> m_bParsed{false};
  bool m_bParseStarted = false;  // under m_parseLock; the conversion's own edits pass through
  std::recursive_mutex m_parseLock;
  std::vector<uint8_t> m_vCommands;
  std::vector<double> m_vCoords;
};

/// The current point after a command with these operands, from the one before it.
__DK_POS XPLPathCommandEnd(int code, const double* operands, const __DK_POS& before);
