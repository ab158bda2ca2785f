// The editors of the fill units: CXPLPatternEditor (a tiling pattern's size, viewport, steps,
// reflection and its cell) and the shading editors (CXPLShadingEditor, the base that keeps
// the colour space and function ids right and writes them, and the axial, radial and triangle
// editors). Each fills the unit's element that the collection writer opens.
//
// Ownership: the cell content InitEmptyPattern makes belongs to the pattern from the moment it
// is stored. The setters of an ellipse or corner the shading does not hold change nothing.
#pragma once
#include "engine/editing/CXPLGraphicUnitEditor.h"

class CXPLAxialShd;
class CXPLPattern;
class CXPLRadialShd;
class CXPLShading;
class CXPLTriShd;
struct __XPL_SHDELLIPSE;
struct __XPL_SHDPOINT;

// The pattern editor (module 2112) and the shading editors (module 2137).
enum : long {
  XPLR_PTED_SIZE = 1080,      // a pattern width or height not above 0
  XPLR_PTED_CELLSIZE = 1081,  // a cell width or height not above 0
  XPLR_PTED_INIT_CONTENT = 21120048,
  XPLR_PTED_NOCELL = 21120060,
  XPLR_PTED_WRITE_UNIT = 21120061,
  XPLR_PTED_WRITE_WIDTH = 21120065,
  XPLR_PTED_WRITE_HEIGHT = 21120068,
  XPLR_PTED_WRITE_VIEWPORT = 21120072,
  XPLR_PTED_WRITE_XSTEP = 21120076,
  XPLR_PTED_WRITE_YSTEP = 21120080,
  XPLR_PTED_WRITE_REFLECT_COLUMN = 21120086,
  XPLR_PTED_WRITE_REFLECT_ROW = 21120089,
  XPLR_PTED_WRITE_REFLECT_BOTH = 21120092,
  XPLR_PTED_WRITE_ELEMENTS = 21120101,
  XPLR_PTED_WRITE_CELL_START = 21120105,
  XPLR_PTED_WRITE_CELLWIDTH = 21120107,
  XPLR_PTED_WRITE_CELLHEIGHT = 21120109,
  XPLR_PTED_WRITE_CELL = 21120110,
  XPLR_PTED_WRITE_CELL_END = 21120111,

  XPLR_SHED_WRITE_ELEMENTS = 21370061,
  XPLR_SHED_WRITE_COLORSPACE = 21370065,
  XPLR_SHED_WRITE_FUNCTION = 21370070,
  XPLR_AXED_WRITE_UNIT = 21370110,
  XPLR_AXED_WRITE_MAPTYPE_REPEAT = 21370117,
  XPLR_AXED_WRITE_MAPUNIT_REPEAT = 21370119,
  XPLR_AXED_WRITE_MAPTYPE_REFLECT = 21370122,
  XPLR_AXED_WRITE_MAPUNIT_REFLECT = 21370124,
  XPLR_AXED_WRITE_EXTEND = 21370132,
  XPLR_AXED_WRITE_START = 21370134,
  XPLR_AXED_WRITE_END = 21370135,
  XPLR_AXED_WRITE_ELEMENTS = 21370137,
  XPLR_AXED_WRITE_STARTCOLOR_START = 21370139,
  XPLR_AXED_WRITE_STARTCOLOR = 21370142,
  XPLR_AXED_WRITE_STARTCOLOR_END = 21370144,
  XPLR_AXED_WRITE_ENDCOLOR_START = 21370146,
  XPLR_AXED_WRITE_ENDCOLOR = 21370149,
  XPLR_AXED_WRITE_ENDCOLOR_END = 21370151,
  XPLR_RAED_CENTER_INDEX = 21370184,
  XPLR_RAED_RADIUS_INDEX = 21370194,
  XPLR_RAED_EXTEND_INDEX = 21370204,
  XPLR_RAED_COLOR_INDEX = 21370214,
  XPLR_RAED_WRITE_UNIT = 21370227,
  XPLR_RAED_WRITE_MAPTYPE_REPEAT = 21370235,
  XPLR_RAED_WRITE_MAPUNIT_REPEAT = 21370237,
  XPLR_RAED_WRITE_MAPTYPE_REFLECT = 21370240,
  XPLR_RAED_WRITE_MAPUNIT_REFLECT = 21370242,
  XPLR_RAED_WRITE_ECCENTRICITY = 21370251,
  XPLR_RAED_WRITE_ANGLE = 21370255,
  XPLR_RAED_WRITE_ELEMENTS = 21370257,
  XPLR_RAED_NOT_TWO_ELLIPSES = 21370260,
  XPLR_RAED_WRITE_ELLIPSE_START = 21370267,
  XPLR_RAED_WRITE_CENTER = 21370269,
  XPLR_RAED_WRITE_RADIUS = 21370270,
  XPLR_RAED_WRITE_EXTEND = 21370273,
  XPLR_RAED_WRITE_COLOR_START = 21370275,
  XPLR_RAED_WRITE_COLOR = 21370277,
  XPLR_RAED_WRITE_COLOR_END = 21370278,
  XPLR_RAED_WRITE_ELLIPSE_END = 21370280,
  XPLR_TRED_COLOR_INDEX = 21370320,
  XPLR_TRED_POS_INDEX = 21370329,
  XPLR_TRED_WRITE_UNIT = 21370343,
  XPLR_TRED_WRITE_ELEMENTS = 21370345,
  XPLR_TRED_NOT_THREE_POINTS = 21370347,
  XPLR_TRED_NOPOINT = 21370354,
  XPLR_TRED_WRITE_POINT_START = 21370355,
  XPLR_TRED_WRITE_POS = 21370357,
  XPLR_TRED_WRITE_COLOR_START = 21370358,
  XPLR_TRED_WRITE_COLOR = 21370361,
  XPLR_TRED_WRITE_COLOR_END = 21370363,
  XPLR_TRED_WRITE_POINT_END = 21370365,
};

class IXEKPatternEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKPatternEditor() = default;
  virtual void SetWidth(double width) = 0;
  virtual void SetHeight(double height) = 0;
  virtual void SetViewportOrg(const __DK_POS& origin) = 0;
  virtual void SetXStep(double step) = 0;
  virtual void SetYStep(double step) = 0;
  virtual void SetReflectMethod(DK_REFLECTMETHOD_TYPE method) = 0;
  virtual void SetCellWidth(double width) = 0;
  virtual void SetCellHeight(double height) = 0;
};

class CXPLPatternEditor : public CXPLGraphicUnitEditor, public IXEKPatternEditor {
 public:
  explicit CXPLPatternEditor(CXPLObject* pattern) : CXPLGraphicUnitEditor(pattern) {}
  using CXPLEditorObject::OnChange;

  /// 134 this interface, 122 the graphic unit editor's, 56 the pattern (null without one).
  void* QueryInterface(XEK_IID id) override;
  /// Sizes are stored unchecked: the writer refuses what is not above 0.
  void SetWidth(double width) override;
  void SetHeight(double height) override;
  void SetViewportOrg(const __DK_POS& origin) override;
  /// A step, once present, stays present.
  void SetXStep(double step) override;
  void SetYStep(double step) override;
  /// 4 and above become 0.
  void SetReflectMethod(DK_REFLECTMETHOD_TYPE method) override;
  /// Without cell content nothing changes.
  void SetCellWidth(double width) override;
  void SetCellHeight(double height) override;
  /// A cell of one body layer with one page block, unless the pattern has one already.
  long InitEmptyPattern();

  /// The cell content (layers, their draw parameters, blocks with fresh ids, references),
  /// then the unit itself.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// A refused size (1080, 1081) comes after what precedes it was written.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLPattern* Pattern() const;
};

class IXEKShadingEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKShadingEditor() = default;
};

class CXPLShadingEditor : public CXPLGraphicUnitEditor, public IXEKShadingEditor {
 public:
  explicit CXPLShadingEditor(CXPLObject* shading) : CXPLGraphicUnitEditor(shading) {}
  using CXPLEditorObject::OnChange;

  /// Colour space and function ids above 0 through the target's id table (unmapped ids stay),
  /// then the unit itself.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// The graphic unit children, "ColorSpace" (also for 0), "Function" when set (not in
  /// subset A).
  long WriteShadingElements(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 protected:
  /// 148 this interface, 71 the shading (null without one); the rest as the graphic unit
  /// editor answers.
  void* ShadingInterface(XEK_IID id);
  CXPLShading* Shading() const;
};

class IXEKAxialShdEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAxialShdEditor() = default;
  virtual void SetMapType(DK_SHADINGMAP_TYPE type) = 0;
  virtual void SetMapUnit(double unit) = 0;
  virtual void SetExtend(DK_SHADINGEXTEND_TYPE extend) = 0;
  virtual void SetStartPoint(const __DK_POS& point) = 0;
  virtual void SetEndPoint(const __DK_POS& point) = 0;
  virtual void SetStartColor(const __DK_ARGBCOLOR& color) = 0;
  virtual void SetEndColor(const __DK_ARGBCOLOR& color) = 0;
};

class CXPLAxialShdEditor : public CXPLShadingEditor, public IXEKAxialShdEditor {
 public:
  explicit CXPLAxialShdEditor(CXPLObject* shading) : CXPLShadingEditor(shading) {}
  using CXPLEditorObject::OnChange;

  /// 101 this interface, 21 the shading (null without one), then the shading editor's.
  void* QueryInterface(XEK_IID id) override;
  /// 3 and above become 0.
  void SetMapType(DK_SHADINGMAP_TYPE type) override;
  void SetMapUnit(double unit) override;
  /// 4 and above become 0.
  void SetExtend(DK_SHADINGEXTEND_TYPE extend) override;
  /// The axis does not change the unit's boundary: an axial shading has none of its own.
  void SetStartPoint(const __DK_POS& point) override;
  void SetEndPoint(const __DK_POS& point) override;
  void SetStartColor(const __DK_ARGBCOLOR& color) override;
  void SetEndColor(const __DK_ARGBCOLOR& color) override;

  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLAxialShd* Axial() const;
};

class IXEKRadialShdEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKRadialShdEditor() = default;
  virtual void SetMapType(DK_SHADINGMAP_TYPE type) = 0;
  virtual void SetMapUnit(double unit) = 0;
  virtual void SetEccentricity(double value) = 0;
  virtual void SetAngle(double angle) = 0;
  virtual long SetEllipseXCenter(unsigned index, const __DK_POS& center) = 0;
  virtual long SetEllipseXRadius(unsigned index, double radius) = 0;
  virtual long SetEllipseXExtend(unsigned index, bool extend) = 0;
  virtual long SetEllipseXColor(unsigned index, const __DK_ARGBCOLOR& color) = 0;
};

class CXPLRadialShdEditor : public CXPLShadingEditor, public IXEKRadialShdEditor {
 public:
  explicit CXPLRadialShdEditor(CXPLObject* shading) : CXPLShadingEditor(shading) {}
  using CXPLEditorObject::OnChange;

  /// 137 this interface, 59 the shading (null without one), then the shading editor's.
  void* QueryInterface(XEK_IID id) override;
  void SetMapType(DK_SHADINGMAP_TYPE type) override;
  void SetMapUnit(double unit) override;
  void SetEccentricity(double value) override;
  void SetAngle(double angle) override;
  void SetEllipse0Center(const __DK_POS& center) { SetEllipseXCenter(0, center); }
  void SetEllipse0Radius(double radius) { SetEllipseXRadius(0, radius); }
  void SetEllipse0Extend(bool extend) { SetEllipseXExtend(0, extend); }
  void SetEllipse0Color(const __DK_ARGBCOLOR& color) { SetEllipseXColor(0, color); }
  void SetEllipse1Center(const __DK_POS& center) { SetEllipseXCenter(1, center); }
  void SetEllipse1Radius(double radius) { SetEllipseXRadius(1, radius); }
  void SetEllipse1Extend(bool extend) { SetEllipseXExtend(1, extend); }
  void SetEllipse1Color(const __DK_ARGBCOLOR& color) { SetEllipseXColor(1, color); }
  /// Each answers its own code for an index above 1 or an ellipse the shading lacks.
  long SetEllipseXCenter(unsigned index, const __DK_POS& center) override;
  long SetEllipseXRadius(unsigned index, double radius) override;
  long SetEllipseXExtend(unsigned index, bool extend) override;
  long SetEllipseXColor(unsigned index, const __DK_ARGBCOLOR& color) override;

  /// XPLR_RAED_NOT_TWO_ELLIPSES after the attributes and shared children were written.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLRadialShd* Radial() const;
  __XPL_SHDELLIPSE* Ellipse(unsigned index) const;
};

class IXEKTriShdEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKTriShdEditor() = default;
  virtual long SetPointXPos(unsigned index, const __DK_POS& pos) = 0;
  virtual long SetPointXColor(unsigned index, const __DK_ARGBCOLOR& color) = 0;
};

class CXPLTriShdEditor : public CXPLShadingEditor, public IXEKTriShdEditor {
 public:
  explicit CXPLTriShdEditor(CXPLObject* shading) : CXPLShadingEditor(shading) {}
  using CXPLEditorObject::OnChange;

  /// 157 this interface, 80 the shading (null without one), then the shading editor's.
  void* QueryInterface(XEK_IID id) override;
  void SetPoint0Pos(const __DK_POS& pos) { SetPointXPos(0, pos); }
  void SetPoint0Color(const __DK_ARGBCOLOR& color) { SetPointXColor(0, color); }
  void SetPoint1Pos(const __DK_POS& pos) { SetPointXPos(1, pos); }
  void SetPoint1Color(const __DK_ARGBCOLOR& color) { SetPointXColor(1, color); }
  void SetPoint2Pos(const __DK_POS& pos) { SetPointXPos(2, pos); }
  void SetPoint2Color(const __DK_ARGBCOLOR& color) { SetPointXColor(2, color); }
  /// Each answers its own code for an index above 2 or a corner the shading lacks.
  long SetPointXPos(unsigned index, const __DK_POS& pos) override;
  long SetPointXColor(unsigned index, const __DK_ARGBCOLOR& color) override;

  /// XPLR_TRED_NOT_THREE_POINTS after the attributes and shared children were written.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLTriShd* Triangle() const;
  __XPL_SHDPOINT* Point(unsigned index) const;
};

/// The editor of a shading of any kind; a bare shading gets the base unit editor.
CXPLEditorObject* XPLMakeShadingEditor(CXPLObject* target);
