// CXPLPathEditor: the editor of a path unit (editor id 133): fill, stroke and fill rule, the
// drawing commands with batch updates, and the "Path" element's inside, as one
// "AbbreviatedData" text from version 1.1 on, else one element per command written by the
// nine path data editors below.
//
// Version 1.0 has no rectangle or ellipse element, and arcs only in the full subset: such
// commands are written as the lines and cubic curves that draw the same shape, so a document
// saved at 1.0 keeps every shape it was given.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/editing/CXPLGraphicUnitEditor.h"
#include "engine/storage/IEosContainer.h"

class CXPLPath;
class IEosXMLSAXWriter;

// The path editor and its data editors (module 2110).
enum : long {
  XPLR_PAED_LINE = 21100048,
  XPLR_PAED_QUAD_POINT1 = 21100070,
  XPLR_PAED_QUAD_POINT2 = 21100077,
  XPLR_PAED_CUBIC_POINT1 = 21100101,
  XPLR_PAED_CUBIC_POINT2 = 21100108,
  XPLR_PAED_CUBIC_POINT3 = 21100115,
  XPLR_PAED_ARC_SUBSET = 21100131,  // subset A before 1.1 has no arc
  XPLR_PAED_ARC_END = 21100138,
  XPLR_PAED_ARC_SIZETEXT = 21100142,
  XPLR_PAED_ARC_SIZE = 21100157,
  XPLR_PAED_ARC_ROTATION = 21100161,
  XPLR_PAED_ARC_LARGE = 21100163,
  XPLR_PAED_ARC_SWEEP = 21100165,
  XPLR_PAED_START = 21100186,
  XPLR_PAED_CURRENT = 21100207,
  XPLR_PAED_CLOSE = 21100224,
  XPLR_PAED_RECT = 21100243,
  XPLR_PAED_ELLIPSE_CENTER = 21100261,
  XPLR_PAED_ELLIPSE_RADIUS = 21100262,
  XPLR_PAED_ELLIPSE_ECCENTRICITY = 21100265,
  XPLR_PAED_ELLIPSE_ANGLE = 21100268,
  XPLR_PAED_CLEAR = 21100298,
  XPLR_PAED_STARTSUBPATH = 21100308,
  XPLR_PAED_SETCURRENT = 21100318,
  XPLR_PAED_CLOSESUBPATH = 21100328,
  XPLR_PAED_ADDLINE = 21100338,
  XPLR_PAED_ADDQUAD = 21100348,
  XPLR_PAED_ADDCUBIC = 21100358,
  XPLR_PAED_ADDARC = 21100368,
  XPLR_PAED_ADDRECT = 21100378,
  XPLR_PAED_ADDELLIPSE = 21100388,
  XPLR_PAED_SETSTART = 21100398,
  XPLR_PAED_WRITE_PARSE = 21100412,
  XPLR_PAED_WRITE_UNIT = 21100415,
  XPLR_PAED_WRITE_STROKE = 21100419,
  XPLR_PAED_WRITE_FILL = 21100424,
  XPLR_PAED_WRITE_RULE = 21100432,
  XPLR_PAED_WRITE_ELEMENTS = 21100439,
  XPLR_PAED_WRITE_NOCOMMANDS = 21100442,  // a path without commands cannot be written
  XPLR_PAED_WRITE_ABBR = 21100448,
  XPLR_PAED_WRITE_ABBRTEXT = 21100449,
  XPLR_PAED_WRITE_CMDSTART = 21100513,
  XPLR_PAED_WRITE_CMD = 21100514,
  XPLR_PAED_WRITE_CMDEND = 21100515,
};

// ---- Path data editors: each fills the element of its command that the path editor opened;
// 5 for a null writer.

class CXPLPathDataEditor : public CXPLEditorObject {
 public:
  explicit CXPLPathDataEditor(CXPLObject* data) : CXPLEditorObject(data) {}
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) = 0;
};

/// "Start": the point as text.
class CXPLPathStartDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "Current": the point as text.
class CXPLPathCurrentDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "Line": the end point as text.
class CXPLPathLineDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "QuadraticBezier": "Point1" control, "Point2" end.
class CXPLPathQuadraticBezierDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "CubicBezier": "Point1" and "Point2" controls (an absent one as the reader fills it in),
/// "Point3" end.
class CXPLPathCubicBezierDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "Arc": refused for subset A before 1.1; "EllipseSize" is one radius when both agree.
class CXPLPathArcDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "Close": the flag as text.
class CXPLPathCloseDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "Rect": the normalised box as "x y width height".
class CXPLPathRectDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

/// "Ellipse": "Center", "Radius", and "Eccentricity" and "Angle" when they matter.
class CXPLPathEllipseDataEditor : public CXPLPathDataEditor {
 public:
  using CXPLPathDataEditor::CXPLPathDataEditor;
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
};

// ---- The path editor

/// Every command operation answers 0, the path's own refusal (1063 a rectangle without size,
/// 1064 an ellipse without radius, ...), or its site code for a generic failure; a refused
/// command leaves the path as it was and sends no notice.
class IXEKPathEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPathEditor() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual void SetFill(bool fill) = 0;
  virtual void SetStroke(bool stroke) = 0;
  virtual void SetFillRule(DK_FILLRULE_TYPE rule) = 0;
  virtual long ClearData() = 0;
  virtual long StartSubPath(const __DK_POS& p) = 0;
  virtual long SetCurrentPoint(const __DK_POS& p) = 0;
  virtual long CloseSubPath(bool close) = 0;
  virtual long AddLine(const __DK_POS& end) = 0;
  virtual long AddQuadraticBezier(const __DK_POS& control, const __DK_POS& end) = 0;
  virtual long AddCubicBezier(const __DK_POS& control1, const __DK_POS& control2,
                              const __DK_POS& end) = 0;
  virtual long AddArc(double rx, double ry, double rotation, bool largeArc, bool sweep,
                      const __DK_POS& end) = 0;
  /// The box's corners in any order.
  virtual long AddRect(const __DK_BOX& box) = 0;
  /// radius is the semi-major axis; the semi-minor one is radius·(1 − e)/(1 + e).
  virtual long AddEllipse(const __DK_POS& center, double radius, double eccentricity,
                          double rotation) = 0;
};

struct __XEK_PATHOP;

/// The content of one path command's data element (a line's point, a curve's controls and
/// end, an arc's numbers ...), written by the command's data editor.
long XPLWritePathCommandData(const __XEK_PATHOP& op, IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                             KTVF_VERSION version);

class CXPLPathEditor : public CXPLGraphicUnitEditor, public IXEKPathEditor {
 public:
  explicit CXPLPathEditor(CXPLObject* path) : CXPLGraphicUnitEditor(path) {}
  using CXPLEditorObject::OnChange;

  /// 55 the path (null without one), 133 this interface, 122 the graphic unit editor's.
  void* QueryInterface(XEK_IID id) override;

  /// Until EndUpdate, commands do not measure the path again.
  void BeginUpdate() override { m_bUpdating = true; }
  /// Measures once; sends no notice.
  void EndUpdate() override;
  void SetFill(bool fill) override;
  void SetStroke(bool stroke) override;
  void SetFillRule(DK_FILLRULE_TYPE rule) override;
  long ClearData() override;
  long StartSubPath(const __DK_POS& p) override;
  long SetCurrentPoint(const __DK_POS& p) override;
  long CloseSubPath(bool close) override;
  long AddLine(const __DK_POS& end) override;
  long AddQuadraticBezier(const __DK_POS& control, const __DK_POS& end) override;
  long AddCubicBezier(const __DK_POS& control1, const __DK_POS& control2,
                      const __DK_POS& end) override;
  long AddArc(double rx, double ry, double rotation, bool largeArc, bool sweep,
              const __DK_POS& end) override;
  long AddRect(const __DK_BOX& box) override;
  long AddEllipse(const __DK_POS& center, double radius, double eccentricity,
                  double rotation) override;
  /// Moves the path's first start point.
  long SetStartPos(const __DK_POS& p);

  /// The inside of "Path": 0, 5 without a writer, 21100442 without commands, or a site code.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;
  /// The commands as abbreviated text ("S 0 0 L 10 0 C"): numbers at most three decimals.
  long PathDataToAbbrData(CUnicodeString& text);

 private:
  CXPLPath* Path() const;
  /// After a command: 0 measures (unless updating) and notifies; anything else passes on.
  long Finish(long rc, long site);
  long WriteElements(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  bool m_bUpdating = false;
};
