/*
 * Edits fill units in place and serialises them as XML: tiling patterns, and the axial, radial and
 * triangle shadings. A setter stores its value in the target unit and then calls OnChange, adding
 * OnBoundsChange where the unit's extent may differ. Each Write runs in one fixed order,
 * attributes first, then the shared children, then the unit's own children, because a streaming
 * writer cannot return to a start tag. It stops at the first failure with a code naming the step,
 * so whatever was already sent stays in the output. DoChangeForMove renames the ids a unit refers
 * to before the base class moves the unit itself.
 */
#include "engine/editing/CXPLFillEditors.h"

#include "engine/base/DKColor.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLPageContent.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <cmath>
#include <new>

namespace {

// Differences up to this size count as none when Write decides whether a value is worth storing: a
// viewport origin of (0.00005, 0) is left out, one of (0.001, 0) is written.
constexpr double kEpsilon = 0.0001;
constexpr KTVF_SUBSET kSubsetA = 1;

// Start, attribute, end: a writer result of 1 becomes the step's code, anything else stays.
long ColorElement(IEosXMLSAXWriter* writer, const wchar_t* name, const __DK_COLOR& color,
                  long startCode, long valueCode, long endCode) {
  // Any non-zero result ends the element at that step. When the value fails, the end tag is not
  // written, so the caller has to give up the whole output rather than carry on.
  if (long rc = writer->WriteStartElement(name)) return DKSiteCode(rc, startCode);
  CUnicodeString text;
  Color2Str(color, text);
  // A colour whose text has no buffer still gets a Value attribute, an empty one. Unlike the start
  // and end steps, a failure here gives valueCode whatever the helper answered.
  if (xpl_write::TextAttribute(writer, L"Value", text.GetBufferOrNull() ? text.GetBuffer() : L""))
    return valueCode;
  return DKSiteCode(writer->WriteEndElement(name), endCode);
}

// The colour read from the document is superseded: the drawn colour is the only one kept.
void ReplaceColor(const __DK_ARGBCOLOR& argb, __DK_COLOR& color,
                  std::unique_ptr<__DK_COLORDATA>& read) {
  // The order matters: the old components are released while the colour still refers to them, and
  // only then does the conversion fill it anew. Dropping the read colour last leaves a single
  // colour, so the two cannot disagree.
  color.FreeComponents();
  ARGB2DKColor(argb, color);
  read.reset();
}

// The codes come in pairs, the MapType code and then the MapUnit code, first for Repeat and then
// for Reflect. A failed MapUnit on type 2 therefore answers codes[3]. Callers must keep their
// tables in this order.
long WriteMap(IEosXMLSAXWriter* writer, DK_SHADINGMAP_TYPE type, double unit,
              const long (&codes)[4]) {
  // Any other type is a success that writes nothing, so a map unit stored without a Repeat or
  // Reflect type does not reach the output.
  if (type != 1 && type != 2) return 0;
  const bool repeat = type == 1;
  if (xpl_write::TextAttribute(writer, L"MapType", repeat ? L"Repeat" : L"Reflect"))
    return codes[repeat ? 0 : 2];
  // A unit that is zero, negative or not a number is left out, while the MapType already written
  // stays.
  if (unit > 0 && xpl_write::Attribute(writer, L"MapUnit", unit)) return codes[repeat ? 1 : 3];
  return 0;
}

// A cell's tree as a page copy moves it: the content's editor takes every layer, block and
// reference along once (blocks take fresh ids of the target, every object the target context).
long MoveContent(CXPLContent* content, const __XPLPAGEMOVEPARAM& param,
                 const __XPLPAGEMOVEVAR& var) {
  CXPLEditorObject* editor = content->GetEditorObj();
  if (!editor) return DKR_OUTOFMEMORY;
  // The result is held back until the layers' sorted blocks are cleared. Even a move that failed
  // partway may have changed some block ids, and an order built on the old ones must not survive
  // it.
  const long rc = editor->DoChangeForMove(param, var);
  for (const auto& layer : content->m_pLayers)
    if (layer) layer->ClearSortedBlocks();  // ordered by the old ids
  return rc;
}

}  // namespace

// ---- CXPLPatternEditor

CXPLPattern* CXPLPatternEditor::Pattern() const { return static_cast<CXPLPattern*>(GetTarget()); }

void* CXPLPatternEditor::QueryInterface(XEK_IID id) {
  // The editor has several base classes, each possibly at its own address, so the pointer is cast
  // to the requested base before it becomes void*. Callers must cast the result back to exactly
  // that type; for the pattern itself that is CXPLObject, not CXPLPattern.
  switch (id) {
    case XEK_IID_IXEKPatternEditor: return static_cast<IXEKPatternEditor*>(this);
    case XEK_IID_IXEKGraphicUnitEditor: return static_cast<IXEKGraphicUnitEditor*>(this);
    case XEK_IID_IXEKPattern: return GetTarget() ? static_cast<CXPLObject*>(Pattern()) : nullptr;
    default: return CXPLGraphicUnitEditor::QueryInterface(id);
  }
}

// Width and height alter the pattern's extent, so both notifications go out. The origin, step,
// reflection and cell setters below send OnChange alone.
void CXPLPatternEditor::SetWidth(double width) {
  Pattern()->m_dWidth = width;
  OnChange();
  OnBoundsChange();
}

void CXPLPatternEditor::SetHeight(double height) {
  Pattern()->m_dHeight = height;
  OnChange();
  OnBoundsChange();
}

void CXPLPatternEditor::SetViewportOrg(const __DK_POS& origin) {
  Pattern()->m_startPoint = origin;
  OnChange();
}

// The step is optional and held by pointer, which is why this goes through the pattern's own
// setter instead of assigning a field. With no step, Write emits no XStep.
void CXPLPatternEditor::SetXStep(double step) {
  Pattern()->SetXStep(step);
  OnChange();
}

void CXPLPatternEditor::SetYStep(double step) {
  Pattern()->SetYStep(step);
  OnChange();
}

void CXPLPatternEditor::SetReflectMethod(DK_REFLECTMETHOD_TYPE method) {
  Pattern()->SetReflectMethod(method);
  OnChange();
}

// There is no return value to show that the cell was missing, so a caller starting from a bare
// pattern needs InitEmptyPattern first.
void CXPLPatternEditor::SetCellWidth(double width) {
  CXPLPatternCellContent* cell = Pattern()->GetCellContent();
  if (!cell) return;
  cell->m_dCellWidth = width;
  OnChange();
}

void CXPLPatternEditor::SetCellHeight(double height) {
  CXPLPatternCellContent* cell = Pattern()->GetCellContent();
  if (!cell) return;
  cell->m_dCellHeight = height;
  OnChange();
}

// An existing cell is kept untouched, and the call then only reports a change and answers 0.
long CXPLPatternEditor::InitEmptyPattern() {
  CXPLPattern* pattern = Pattern();
  if (!pattern->m_pCellContent) {
    // The pattern owns the cell from here, so the early returns below leak nothing. The
    // non-throwing new gives null on failure, which is tested before the cell is used.
    pattern->m_pCellContent.reset(new (std::nothrow) CXPLPatternCellContent());
    CXPLPatternCellContent* cell = pattern->m_pCellContent.get();
    if (!cell) return DKR_OUTOFMEMORY;
    // GetEditorObj hands out the general editor type, while InitEmptyContent belongs to the
    // content editor, hence the checked cast.
    auto* editor = dynamic_cast<CXPLContentEditor*>(cell->GetEditorObj());
    if (!editor) return DKR_OUTOFMEMORY;
    cell->SetParent(pattern);
    cell->SetParserContext(pattern->GetParserContext());
    if (long rc = editor->InitEmptyContent()) return DKSiteCode(rc, XPLR_PTED_INIT_CONTENT);
  }
  OnChange();
  return 0;
}

long CXPLPatternEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                        const __XPLPAGEMOVEVAR& var) {
  // The cell goes first, and an error there returns before the base class has touched the pattern
  // unit itself.
  if (CXPLPatternCellContent* cell = Pattern()->GetCellContent())
    if (long rc = MoveContent(cell, param, var)) return rc;
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

long CXPLPatternEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                              KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLPattern* pattern = Pattern();
  CXPLPatternCellContent* cell = pattern->GetCellContent();
  // The missing cell is found before anything is written, unlike the size checks further down. The
  // cell is also needed early because the step attributes are compared with its size.
  if (!cell) return XPLR_PTED_NOCELL;
  if (long rc = WriteGraphicUnitAttributes(writer, subset, version))
    return DKSiteCode(rc, XPLR_PTED_WRITE_UNIT);
  // Written as a negated "above 0" so that a NaN is refused too; a plain "<= 0" test would let it
  // through.
  if (!(pattern->m_dWidth > 0)) return XPLR_PTED_SIZE;
  if (xpl_write::Attribute(writer, L"Width", pattern->m_dWidth)) return XPLR_PTED_WRITE_WIDTH;
  if (!(pattern->m_dHeight > 0)) return XPLR_PTED_SIZE;
  if (xpl_write::Attribute(writer, L"Height", pattern->m_dHeight)) return XPLR_PTED_WRITE_HEIGHT;
  const __DK_POS& origin = pattern->m_startPoint;
  // One coordinate beyond the tolerance is enough to write the whole point: (0, 5) is stored in
  // full, while an origin at or near zero is simply absent.
  if ((std::fabs(origin.x) > kEpsilon || std::fabs(origin.y) > kEpsilon) &&
      xpl_write::Attribute(writer, L"ViewportOrg", origin))
    return XPLR_PTED_WRITE_VIEWPORT;
  // A step equal to the cell's size is what the reader assumes without one.
  const double* xStep = pattern->m_pXStep.get();
  // With a cell width of 20, a step of 25 is written and one of 20.00005 is not. A step of zero or
  // below is also left out, so the reader falls back to the cell's width.
  if (xStep && *xStep > 0 && std::fabs(*xStep - cell->m_dCellWidth) > kEpsilon &&
      xpl_write::Attribute(writer, L"XStep", *xStep))
    return XPLR_PTED_WRITE_XSTEP;
  const double* yStep = pattern->m_pYStep.get();
  if (yStep && *yStep > 0 && std::fabs(*yStep - cell->m_dCellHeight) > kEpsilon &&
      xpl_write::Attribute(writer, L"YStep", *yStep))
    return XPLR_PTED_WRITE_YSTEP;
  // Values other than 1, 2 and 3 leave the attribute out and are not an error.
  switch (pattern->m_nReflectMethod) {
    case 1:
      if (xpl_write::TextAttribute(writer, L"ReflectMethod", L"Row"))
        return XPLR_PTED_WRITE_REFLECT_ROW;
      break;
    case 2:
      if (xpl_write::TextAttribute(writer, L"ReflectMethod", L"Column"))
        return XPLR_PTED_WRITE_REFLECT_COLUMN;
      break;
    case 3:
      if (xpl_write::TextAttribute(writer, L"ReflectMethod", L"RowAndColumn"))
        return XPLR_PTED_WRITE_REFLECT_BOTH;
      break;
    default: break;
  }
  // Child elements begin here, so any new attribute of the pattern has to be written above this
  // call.
  if (long rc = WriteGraphicUnitElements(writer, subset, version))
    return DKSiteCode(rc, XPLR_PTED_WRITE_ELEMENTS);
  // The editor is fetched before CellContent is opened, so a missing one does not leave that
  // element half written.
  auto* editor = dynamic_cast<CXPLContentEditor*>(cell->GetEditorObj());
  if (!editor) return DKR_OUTOFMEMORY;
  if (long rc = writer->WriteStartElement(L"CellContent"))
    return DKSiteCode(rc, XPLR_PTED_WRITE_CELL_START);
  if (!(cell->m_dCellWidth > 0)) return XPLR_PTED_CELLSIZE;
  if (xpl_write::Attribute(writer, L"CellWidth", cell->m_dCellWidth))
    return XPLR_PTED_WRITE_CELLWIDTH;
  if (!(cell->m_dCellHeight > 0)) return XPLR_PTED_CELLSIZE;
  if (xpl_write::Attribute(writer, L"CellHeight", cell->m_dCellHeight))
    return XPLR_PTED_WRITE_CELLHEIGHT;
  // The cell's sizes are attributes of CellContent and so must precede this call, which fills the
  // element with the content.
  if (long rc = editor->Write(writer, subset, version)) return DKSiteCode(rc, XPLR_PTED_WRITE_CELL);
  return DKSiteCode(writer->WriteEndElement(L"CellContent"), XPLR_PTED_WRITE_CELL_END);
}

// ---- CXPLShadingEditor

CXPLShading* CXPLShadingEditor::Shading() const { return static_cast<CXPLShading*>(GetTarget()); }

// The shared tail of the lookup: a derived editor tests its own two ids, then comes here, and
// unknown ids pass on to the graphic unit editor. This class does not override QueryInterface
// itself and so stays abstract; only the concrete editors can be created.
void* CXPLShadingEditor::ShadingInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKShadingEditor) return static_cast<IXEKShadingEditor*>(this);
  if (id == XEK_IID_IXEKShading) return GetTarget() ? static_cast<CXPLObject*>(Shading()) : nullptr;
  if (id == XEK_IID_IXEKGraphicUnitEditor) return static_cast<IXEKGraphicUnitEditor*>(this);
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

long CXPLShadingEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                        const __XPLPAGEMOVEVAR& var) {
  CXPLShading* shading = Shading();
  // Both ids are replaced in place, so this must run once per move: a second run would look up the
  // new ids as if they were old ones. Ids of 0 or below are not looked up at all.
  if (shading->m_nColorSpace > 0) shading->m_nColorSpace = param.GetNewID(shading->m_nColorSpace);
  if (shading->m_nFunction > 0) shading->m_nFunction = param.GetNewID(shading->m_nFunction);
  return CXPLGraphicUnitEditor::DoChangeForMove(param, var);
}

long CXPLShadingEditor::WriteShadingElements(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                             KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  if (long rc = WriteGraphicUnitElements(writer, subset, version))
    return DKSiteCode(rc, XPLR_SHED_WRITE_ELEMENTS);
  CXPLShading* shading = Shading();
  if (xpl_write::Element(writer, L"ColorSpace", shading->m_nColorSpace))
    return XPLR_SHED_WRITE_COLORSPACE;
  // Leaving out the function is a success, not an error: a shading with function 7 written in
  // subset 1 gets its ColorSpace and nothing after it.
  if (subset == kSubsetA || shading->m_nFunction == 0) return 0;
  if (xpl_write::Element(writer, L"Function", shading->m_nFunction))
    return XPLR_SHED_WRITE_FUNCTION;
  return 0;
}

// ---- CXPLAxialShdEditor

CXPLAxialShd* CXPLAxialShdEditor::Axial() const { return static_cast<CXPLAxialShd*>(GetTarget()); }

void* CXPLAxialShdEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKAxialShdEditor) return static_cast<IXEKAxialShdEditor*>(this);
  if (id == XEK_IID_IXEKAxialShd) return GetTarget() ? static_cast<CXPLObject*>(Axial()) : nullptr;
  return ShadingInterface(id);
}

void CXPLAxialShdEditor::SetMapType(DK_SHADINGMAP_TYPE type) {
  Axial()->SetMapType(type);
  OnChange();
}

// The unit is stored as given. Whether it appears in the output is decided in WriteMap, which
// needs a value above 0 and a map type of 1 or 2.
void CXPLAxialShdEditor::SetMapUnit(double unit) {
  Axial()->m_dMapUnit = unit;
  OnChange();
}

void CXPLAxialShdEditor::SetExtend(DK_SHADINGEXTEND_TYPE extend) {
  Axial()->SetExtend(extend);
  OnChange();
}

void CXPLAxialShdEditor::SetStartPoint(const __DK_POS& point) {
  Axial()->m_startPoint = point;
  OnChange();
}

void CXPLAxialShdEditor::SetEndPoint(const __DK_POS& point) {
  Axial()->m_endPoint = point;
  OnChange();
}

// Both copies of the colour are handed over because Write emits only m_startColor; the one read
// from the document is dropped with the change.
void CXPLAxialShdEditor::SetStartColor(const __DK_ARGBCOLOR& color) {
  ReplaceColor(color, Axial()->m_startColor, Axial()->m_pStartColor);
  OnChange();
}

void CXPLAxialShdEditor::SetEndColor(const __DK_ARGBCOLOR& color) {
  ReplaceColor(color, Axial()->m_endColor, Axial()->m_pEndColor);
  OnChange();
}

long CXPLAxialShdEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                               KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLAxialShd* axial = Axial();
  if (long rc = WriteGraphicUnitAttributes(writer, subset, version))
    return DKSiteCode(rc, XPLR_AXED_WRITE_UNIT);
  // The order is the one WriteMap indexes by: Repeat type, Repeat unit, Reflect type, Reflect
  // unit.
  static const long kMapCodes[4] = {XPLR_AXED_WRITE_MAPTYPE_REPEAT, XPLR_AXED_WRITE_MAPUNIT_REPEAT,
                                    XPLR_AXED_WRITE_MAPTYPE_REFLECT,
                                    XPLR_AXED_WRITE_MAPUNIT_REFLECT};
  if (long rc = WriteMap(writer, axial->m_nMapType, axial->m_dMapUnit, kMapCodes)) return rc;
  // Extend is written as a number from 1 to 3; a value outside that range leaves the attribute
  // out.
  if (axial->m_nExtend >= 1 && axial->m_nExtend <= 3 &&
      xpl_write::Attribute(writer, L"Extend", static_cast<int>(axial->m_nExtend)))
    return XPLR_AXED_WRITE_EXTEND;
  // The end points have no default to compare with, so they are written even at (0, 0).
  if (xpl_write::Attribute(writer, L"StartPoint", axial->m_startPoint))
    return XPLR_AXED_WRITE_START;
  if (xpl_write::Attribute(writer, L"EndPoint", axial->m_endPoint)) return XPLR_AXED_WRITE_END;
  if (long rc = WriteShadingElements(writer, subset, version))
    return DKSiteCode(rc, XPLR_AXED_WRITE_ELEMENTS);
  // The colours are child elements and follow the shared ones, start before end. Both are written
  // whether or not a setter ever touched them.
  if (long rc = ColorElement(writer, L"StartColor", axial->m_startColor,
                             XPLR_AXED_WRITE_STARTCOLOR_START, XPLR_AXED_WRITE_STARTCOLOR,
                             XPLR_AXED_WRITE_STARTCOLOR_END))
    return rc;
  return ColorElement(writer, L"EndColor", axial->m_endColor, XPLR_AXED_WRITE_ENDCOLOR_START,
                      XPLR_AXED_WRITE_ENDCOLOR, XPLR_AXED_WRITE_ENDCOLOR_END);
}

// ---- CXPLRadialShdEditor

CXPLRadialShd* CXPLRadialShdEditor::Radial() const {
  return static_cast<CXPLRadialShd*>(GetTarget());
}

// Two limits apply, the fixed pair and what the shading really holds, so index 2 gives null even
// if a third ellipse exists. A slot within range may still be null. The index is unsigned, so a
// negative argument turns into a large value and is refused as well.
__XPL_SHDELLIPSE* CXPLRadialShdEditor::Ellipse(unsigned index) const {
  auto& ellipses = Radial()->m_pEllipses;
  return index <= 1 && index < ellipses.size() ? ellipses[index].get() : nullptr;
}

void* CXPLRadialShdEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKRadialShdEditor) return static_cast<IXEKRadialShdEditor*>(this);
  if (id == XEK_IID_IXEKRadialShd)
    return GetTarget() ? static_cast<CXPLObject*>(Radial()) : nullptr;
  return ShadingInterface(id);
}

void CXPLRadialShdEditor::SetMapType(DK_SHADINGMAP_TYPE type) {
  Radial()->SetMapType(type);
  OnChange();
}

void CXPLRadialShdEditor::SetMapUnit(double unit) {
  Radial()->m_dMapUnit = unit;
  OnChange();
}

// No range is enforced here. Write later stores only values above 0 and up to 1, so 1.5 stays in
// the unit but is missing from the output.
void CXPLRadialShdEditor::SetEccentricity(double value) {
  Radial()->m_dEccentricity = value;
  OnChange();
  OnBoundsChange();
}

void CXPLRadialShdEditor::SetAngle(double angle) {
  Radial()->m_dAngle = angle;
  OnChange();
  OnBoundsChange();
}

// The ellipse is looked up before anything changes, so a refused index sends no notification.
// Centre and radius shift the boundary and report it; the extend flag and the colour further down
// do not.
long CXPLRadialShdEditor::SetEllipseXCenter(unsigned index, const __DK_POS& center) {
  __XPL_SHDELLIPSE* ellipse = Ellipse(index);
  if (!ellipse) return XPLR_RAED_CENTER_INDEX;
  ellipse->m_center = center;
  OnChange();
  OnBoundsChange();
  return 0;
}

long CXPLRadialShdEditor::SetEllipseXRadius(unsigned index, double radius) {
  __XPL_SHDELLIPSE* ellipse = Ellipse(index);
  if (!ellipse) return XPLR_RAED_RADIUS_INDEX;
  ellipse->m_dRadius = radius;
  OnChange();
  OnBoundsChange();
  return 0;
}

long CXPLRadialShdEditor::SetEllipseXExtend(unsigned index, bool extend) {
  __XPL_SHDELLIPSE* ellipse = Ellipse(index);
  if (!ellipse) return XPLR_RAED_EXTEND_INDEX;
  ellipse->m_bExtend = extend;
  OnChange();
  return 0;
}

long CXPLRadialShdEditor::SetEllipseXColor(unsigned index, const __DK_ARGBCOLOR& color) {
  __XPL_SHDELLIPSE* ellipse = Ellipse(index);
  if (!ellipse) return XPLR_RAED_COLOR_INDEX;
  ReplaceColor(color, ellipse->m_color, ellipse->m_pColor);
  OnChange();
  return 0;
}

long CXPLRadialShdEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLRadialShd* radial = Radial();
  if (long rc = WriteGraphicUnitAttributes(writer, subset, version))
    return DKSiteCode(rc, XPLR_RAED_WRITE_UNIT);
  static const long kMapCodes[4] = {XPLR_RAED_WRITE_MAPTYPE_REPEAT, XPLR_RAED_WRITE_MAPUNIT_REPEAT,
                                    XPLR_RAED_WRITE_MAPTYPE_REFLECT,
                                    XPLR_RAED_WRITE_MAPUNIT_REFLECT};
  if (long rc = WriteMap(writer, radial->m_nMapType, radial->m_dMapUnit, kMapCodes)) return rc;
  // An eccentricity of 0.8 or exactly 1 is written; 0 or 1.5 is skipped without an error.
  if (radial->m_dEccentricity > 0 && radial->m_dEccentricity <= 1 &&
      xpl_write::Attribute(writer, L"Eccentricity", radial->m_dEccentricity))
    return XPLR_RAED_WRITE_ECCENTRICITY;
  // The absolute value keeps negative angles, so -30 is written while 0 is not.
  if (std::fabs(radial->m_dAngle) >= kEpsilon &&
      xpl_write::Attribute(writer, L"Angle", radial->m_dAngle))
    return XPLR_RAED_WRITE_ANGLE;
  if (long rc = WriteShadingElements(writer, subset, version))
    return DKSiteCode(rc, XPLR_RAED_WRITE_ELEMENTS);
  // Both slots are checked together before the loop, which can then use each ellipse without a
  // test and never stops after the first for want of the second.
  if (radial->m_pEllipses.size() != 2 || !radial->m_pEllipses[0] || !radial->m_pEllipses[1])
    return XPLR_RAED_NOT_TWO_ELLIPSES;
  // The output follows the vector's order, so index 1 in the setters is the second Ellipse
  // element.
  for (const auto& ellipse : radial->m_pEllipses) {
    if (long rc = writer->WriteStartElement(L"Ellipse"))
      return DKSiteCode(rc, XPLR_RAED_WRITE_ELLIPSE_START);
    if (xpl_write::Attribute(writer, L"Center", ellipse->m_center)) return XPLR_RAED_WRITE_CENTER;
    if (xpl_write::Attribute(writer, L"Radius", ellipse->m_dRadius)) return XPLR_RAED_WRITE_RADIUS;
    // The flag is written only when true; a false one is expressed by the missing attribute.
    if (ellipse->m_bExtend && xpl_write::Attribute(writer, L"Extend", true))
      return XPLR_RAED_WRITE_EXTEND;
    if (long rc = ColorElement(writer, L"Color", ellipse->m_color, XPLR_RAED_WRITE_COLOR_START,
                               XPLR_RAED_WRITE_COLOR, XPLR_RAED_WRITE_COLOR_END))
      return rc;
    if (long rc = writer->WriteEndElement(L"Ellipse"))
      return DKSiteCode(rc, XPLR_RAED_WRITE_ELLIPSE_END);
  }
  return 0;
}

// ---- CXPLTriShdEditor

CXPLTriShd* CXPLTriShdEditor::Triangle() const { return static_cast<CXPLTriShd*>(GetTarget()); }

// Follows the same rule as the radial editor's Ellipse, with three corners: the index may be at
// most 2, must lie within the vector, and may still meet an empty slot.
__XPL_SHDPOINT* CXPLTriShdEditor::Point(unsigned index) const {
  auto& points = Triangle()->m_pPoints;
  return index <= 2 && index < points.size() ? points[index].get() : nullptr;
}

void* CXPLTriShdEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKTriShdEditor) return static_cast<IXEKTriShdEditor*>(this);
  if (id == XEK_IID_IXEKTriShd) return GetTarget() ? static_cast<CXPLObject*>(Triangle()) : nullptr;
  return ShadingInterface(id);
}

// Moving a corner changes the triangle's boundary, hence the second notification, which
// SetPointXColor leaves out.
long CXPLTriShdEditor::SetPointXPos(unsigned index, const __DK_POS& pos) {
  __XPL_SHDPOINT* point = Point(index);
  if (!point) return XPLR_TRED_POS_INDEX;
  point->m_point = pos;
  OnChange();
  OnBoundsChange();
  return 0;
}

long CXPLTriShdEditor::SetPointXColor(unsigned index, const __DK_ARGBCOLOR& color) {
  __XPL_SHDPOINT* point = Point(index);
  if (!point) return XPLR_TRED_COLOR_INDEX;
  ReplaceColor(color, point->m_color, point->m_pColor);
  OnChange();
  return 0;
}

// A triangle adds no attributes of its own; beyond the shared parts it consists of its three Point
// elements.
long CXPLTriShdEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLTriShd* triangle = Triangle();
  if (long rc = WriteGraphicUnitAttributes(writer, subset, version))
    return DKSiteCode(rc, XPLR_TRED_WRITE_UNIT);
  if (long rc = WriteShadingElements(writer, subset, version))
    return DKSiteCode(rc, XPLR_TRED_WRITE_ELEMENTS);
  if (triangle->m_pPoints.size() != 3) return XPLR_TRED_NOT_THREE_POINTS;
  for (const auto& point : triangle->m_pPoints) {
    // Tested inside the loop, so a null second corner is found only after the first Point has been
    // written in full.
    if (!point) return XPLR_TRED_NOPOINT;
    if (long rc = writer->WriteStartElement(L"Point"))
      return DKSiteCode(rc, XPLR_TRED_WRITE_POINT_START);
    if (xpl_write::Attribute(writer, L"Pos", point->m_point)) return XPLR_TRED_WRITE_POS;
    if (long rc = ColorElement(writer, L"Color", point->m_color, XPLR_TRED_WRITE_COLOR_START,
                               XPLR_TRED_WRITE_COLOR, XPLR_TRED_WRITE_COLOR_END))
      return rc;
    if (long rc = writer->WriteEndElement(L"Point"))
      return DKSiteCode(rc, XPLR_TRED_WRITE_POINT_END);
  }
  return 0;
}

// The run-time type chosen here is what makes the unchecked casts in Axial, Radial and Triangle
// valid, so a new kind of shading needs its own test above the last line. A null target matches
// none of the casts and also ends at the base unit editor. The result is null when the allocation
// fails, so callers must check it.
CXPLEditorObject* XPLMakeShadingEditor(CXPLObject* target) {
  if (dynamic_cast<CXPLAxialShd*>(target)) return new (std::nothrow) CXPLAxialShdEditor(target);
  if (dynamic_cast<CXPLRadialShd*>(target)) return new (std::nothrow) CXPLRadialShdEditor(target);
  if (dynamic_cast<CXPLTriShd*>(target)) return new (std::nothrow) CXPLTriShdEditor(target);
  return new (std::nothrow) CXPLBaseUnitEditor(target);
}
