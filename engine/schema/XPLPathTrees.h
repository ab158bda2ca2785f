// The element form of a path, shared by path units and the areas of an action's hot region:
// every element appends one path element object to its owner's one list, in document order,
// so the order of "Start", "Line", "Close", ... survives whatever their mix.
#pragma once
#include "engine/model/base/CXPLPath.h"
#include "engine/schema/XPLSchemaTrees.h"

/// Adds the line, curve and arc elements to a path owner O (a path unit or a region area):
/// each appends to O's m_pPathData. In a region area each element takes the area as its
/// parent and the arc is kept out of the archival subset.
template <typename O>
void ConstructPathSegmentsParserTree(CXPLParserTrees& trees, CXPLXMLElementParser* owner,
                                     bool inRegion) {
  using namespace xpl_schema;
  if (!owner || owner->IsNull()) return;
  using L = CXPLPathLineData;
  CXPLXMLElementParser* line =
      ListTextElem<L>(trees, C5XML_PATH_LINE, XPL_OCCUR_ANY, kXPLAll, &O::m_pPathData, &L::m_point);
  if (inRegion) LinkToParent<L, O>(line);
  owner->AddChildElem(line);

  using Q = CXPLPathQuadraticBezierData;
  CXPLXMLElementParser* quad =
      ListElem<Q>(trees, C5XML_PATH_QUADRATICBEZIER, XPL_OCCUR_ANY, kXPLAll, &O::m_pPathData);
  if (inRegion) LinkToParent<Q, O>(quad);
  quad->AddAttribute(ValueAttr(trees, C5XML_PATH_POINT1, XPL_OCCUR_ONCE, kXPLAll, &Q::m_control))
      ->AddAttribute(ValueAttr(trees, C5XML_PATH_POINT2, XPL_OCCUR_ONCE, kXPLAll, &Q::m_end));
  owner->AddChildElem(quad);

  using C = CXPLPathCubicBezierData;
  CXPLXMLElementParser* cubic =
      ListElem<C>(trees, C5XML_PATH_CUBICBEZIER, XPL_OCCUR_ANY, kXPLAll, &O::m_pPathData);
  if (inRegion) LinkToParent<C, O>(cubic);
  cubic->AddAttribute(Attr(trees, C5XML_PATH_POINT1, XPL_OCCUR_OPTIONAL)->ParseAs(&C::m_pControl1))
      ->AddAttribute(Attr(trees, C5XML_PATH_POINT2, XPL_OCCUR_OPTIONAL)->ParseAs(&C::m_pControl2))
      ->AddAttribute(ValueAttr(trees, C5XML_PATH_POINT3, XPL_OCCUR_ONCE, kXPLAll, &C::m_end));
  owner->AddChildElem(cubic);

  using A = CXPLPathArcData;
  CXPLXMLElementParser* arc = ListElem<A>(trees, C5XML_PATH_ARC, XPL_OCCUR_ANY,
                                          inRegion ? kXPLNotA : kXPLAll, &O::m_pPathData);
  if (inRegion) LinkToParent<A, O>(arc);
  arc->AddAttribute(ValueAttr(trees, C5XML_PATH_ENDPOINT, XPL_OCCUR_ONCE, kXPLAll, &A::m_end))
      ->AddAttribute(
          ValueAttr(trees, C5XML_PATH_ELLIPSESIZE, XPL_OCCUR_ONCE, kXPLAll, &A::m_ellipseSize))
      ->AddAttribute(
          ValueAttr(trees, C5XML_PATH_ROTATIONANGLE, XPL_OCCUR_ONCE, kXPLAll, &A::m_dRotationAngle))
      ->AddAttribute(
          ValueAttr(trees, C5XML_PATH_LARGEARC, XPL_OCCUR_ONCE, kXPLAll, &A::m_bLargeArc))
      ->AddAttribute(ValueAttr(trees, C5XML_PATH_SWEEPDIRECTION, XPL_OCCUR_ONCE, kXPLAll,
                               &A::m_bSweepDirection));
  owner->AddChildElem(arc);
}
