// Shading units: binding colour space and function, converting the parsed colours, and
// filling the device's shading records in device space.
//
// A radial shading is a family of ellipses interpolated between two; an affine map keeps
// both the family and its interpolation, so under any matrix the two transformed ellipses
// (which share one shape, hence one eccentricity and angle) describe the same shading in
// device space. Their common shape comes from the singular values of the matrix's linear
// part applied to the ellipse's axes.
#include "engine/base/DKGeometry.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/units/CXPLFillUnits.h"
#include "engine/page/units/CXPLImageUnits.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Shared tolerance: it decides when alpha counts as 1, when an axial map unit is too small to
// scale, and when a matrix counts as unskewed and uniform. An alpha of 0.99995 therefore leaves
// the colours untouched.
constexpr double kShadingTiny = 1e-4;

// Written as a negated comparison so that NaN also gives 0; both ends are settled before the cast,
// which is undefined for values a byte cannot hold. The cast truncates, so 127.9 becomes 127.
uint8_t ClampByte(double v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;  // a byte's top (a value)
  return static_cast<uint8_t>(v);
}

// Used where a colour's type is still 0 after parsing, so that the unit has an opaque colour of
// type 2 to draw with.
__DK_COLOR InitialRGB() {
  __DK_COLOR c;
  c.type = 2;
  c.quad.alpha = 255;
  return c;
}

// Converts and frees the parsed data; a colour that does not convert keeps its value.
void Convert(std::unique_ptr<__DK_COLORDATA>& data, __DK_COLOR& out, const CXPLColorSpace* space) {
  if (!data) return;
  ColorData2Color(data.get(), out, space);
  // Once the data is gone, a second call stops at the null test above, so a repeated PostParse
  // keeps the colour already converted.
  data.reset();
}

void ReadARGB(const __DK_COLOR& color, __DK_ARGBCOLOR& out) {
  // A nonzero result means the conversion failed; the raw quad bytes are then handed out, so the
  // caller gets a colour in either case.
  if (DKColor2ARGB(color, out) != 0) {
    out.alpha = color.quad.alpha;
    out.red = color.quad.red;
    out.green = color.quad.green;
    out.blue = color.quad.blue;
  }
}

// Scales a map unit by how much the matrix stretched the distance between two points.
double ScaledMapUnit(double unit, const __DK_POS& p0, const __DK_POS& p1, const __DK_POS& q0,
                     const __DK_POS& q1, const __DK_MATRIX& m) {
  // p0 and p1 are the points before the matrix, q0 and q1 the same points after it. If they were
  // 10 apart and are now 20 apart, a unit of 3 becomes 6.
  const double d0 = PosDistance(p0, p1), d1 = PosDistance(q0, q1);
  if (d0 > 1e-9) return unit * d1 / d0;
  // Coinciding points measure no stretch: take the matrix's area scale.
  const double det = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
  // The root turns an area factor into a length factor: with a = 4, d = 9 and no b or c, the unit
  // grows by sqrt(36) = 6. The absolute value keeps mirrored matrices, whose determinant is
  // negative, out of a root of a negative number.
  return unit * std::sqrt(std::fabs(det));
}

}  // namespace


// --- shared -------------------------------------------------------------------------------

void CXPLShading::LogError(long code) const {
  // Without a logger the message is dropped, and the caller carries on just the same.
  if (CXPLParserLogger* logger = GetLogger())
    logger->AddError(code, static_cast<unsigned long>(GetID()));
}

void CXPLShading::LogWarning(long code) const {
  if (CXPLParserLogger* logger = GetLogger())
    logger->AddWarning(code, static_cast<unsigned long>(GetID()));
}

// Turns the parsed ids into pointers. Only a null resource gives an error code, and it leaves the
// pointers as they were; ids that do not resolve are logged and the result is still 0, so the
// shading stays usable without them.
long CXPLShading::LookupResource(CXPLResource* resource) {
  if (!resource) return DKR_INVALIDARG;
  // The cast is unchecked and relies on the lookup having been asked for the colour space kind.
  m_pColorSpace = m_nColorSpace ? static_cast<CXPLColorSpace*>(
                                      XPLLookUpBaseUnit(resource, m_nColorSpace,
                                                        XEK_UNIT_COLORSPACE))
                                : nullptr;
  m_pFunction = m_nFunction ? XPLAsFunction(
                                  XPLLookUpBaseUnit(resource, m_nFunction, XEK_UNIT_FUNCTION))
                            : nullptr;
  // An id of 0 ends here as well as one that was not found, so a shading without a colour space is
  // logged as an error, though parsing goes on.
  if (!m_pColorSpace) {
    m_nColorSpace = 0;
    LogError(XPLR_SHD_COLORSPACE);
  }
  if (m_nFunction && !m_pFunction) {
    m_nFunction = 0;
    LogWarning(XPLR_SHD_FUNCTION);
    return 0;
  }
  if (!m_pFunction) return 0;
  // The function must take exactly one argument per colour channel: three for a colour space of
  // type 2, four for type 3. With another type, or no colour space, want stays 0 and the function
  // is dropped with a warning, so the shading draws its plain colours.
  unsigned want = 0;
  if (m_pColorSpace && m_pColorSpace->m_nType == 2) want = 3;
  if (m_pColorSpace && m_pColorSpace->m_nType == 3) want = 4;
  if (!want || XPLFunctionArgCount(m_pFunction) != want) {
    LogWarning(XPLR_SHD_FUNCTION);
    m_pFunction = nullptr;
  }
  return 0;
}

// Passes the colours through the function in place. The bytes are spread into one array per
// channel, scaled to 0..1, run through the callback in a single call and packed back.
long CXPLShading::ProcessColorByFunc(const std::vector<__DK_RGBQUAD*>& colors) const {
  if (!m_pFunction || colors.empty()) return 0;
  const unsigned k = XPLFunctionArgCount(m_pFunction);
  const unsigned n = static_cast<unsigned>(colors.size());
  // Only these counts fit the quad's channels. The test also protects k - 3 below, which is
  // unsigned and would wrap for a smaller count.
  if (k != 3 && k != 4) return DKR_FAILED;
  std::vector<double> buffer;
  try {
    buffer.resize(static_cast<size_t>(k) * n);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  // One allocation is cut into k runs of n values. With k = 3 and n = 2 the channels start at
  // offsets 0, 2 and 4.
  std::vector<double*> channels(k);
  for (unsigned i = 0; i < k; ++i) channels[i] = buffer.data() + static_cast<size_t>(i) * n;
  const unsigned rgb = k - 3;  // alpha first when there are four
  for (unsigned j = 0; j < n; ++j) {
    const __DK_RGBQUAD& q = *colors[j];
    if (k == 4) channels[0][j] = q.alpha / 255.0;
    channels[rgb][j] = q.red / 255.0;
    channels[rgb + 1][j] = q.green / 255.0;
    channels[rgb + 2][j] = q.blue / 255.0;
  }
  const long rc = CXPLCompositeGraphicUnit::ColorFuncCallBack(m_pFunction, 0, channels.data(),
                                                              static_cast<int32_t>(n));
  // The callback leaves its results in the same arrays it read. Nothing has been written to the
  // quads yet, so a failure leaves the colours unchanged.
  if (rc != 0) return rc;
  for (unsigned j = 0; j < n; ++j) {
    __DK_RGBQUAD& q = *colors[j];
    // With three channels alpha is not part of the function and keeps its byte. ClampByte absorbs
    // results outside 0..1: 1.2 gives 255 and -0.1 gives 0.
    if (k == 4) q.alpha = ClampByte(channels[0][j] * 255);
    q.red = ClampByte(channels[rgb][j] * 255);
    q.green = ClampByte(channels[rgb + 1][j] * 255);
    q.blue = ClampByte(channels[rgb + 2][j] * 255);
  }
  return 0;
}

// The draw methods call this on colours copied into the device record, so the unit's own colours
// stay as parsed and repeated draws do not fade them further. A failing function is ignored and
// the colours go on unmapped. The function runs before the unit's alpha is applied, because a
// four-channel function reads and replaces the alpha byte. An alpha of 0.5 turns 255 into 127.
void CXPLShading::PrepareColors(const std::vector<__DK_RGBQUAD*>& colors) const {
  if (m_pFunction) ProcessColorByFunc(colors);
  const double alpha = GetAlpha();
  if (std::fabs(alpha - 1.0) > kShadingTiny)
    for (__DK_RGBQUAD* q : colors) q->alpha = ClampByte(alpha * q->alpha);
}

// --- axial ----------------------------------------------------------------------------------

long CXPLAxialShd::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  LookupResource(collection->GetResource());
  // The default has to be in place before Convert, since it is what remains when there is no
  // parsed data or the conversion fails.
  if (m_startColor.type == 0) m_startColor = InitialRGB();
  if (m_endColor.type == 0) m_endColor = InitialRGB();
  Convert(m_pStartColor, m_startColor, m_pColorSpace);
  Convert(m_pEndColor, m_endColor, m_pColorSpace);
  CXPLGraphicUnit::PostParse(collection);
  return 0;
}

// Returns 0 and leaves the box alone, unlike the radial and triangle units, which return 1 for a
// box they measured.
int CXPLAxialShd::CalcBoundary(CXPLDrawParam*, __DK_BOX&) { return 0; }

void CXPLAxialShd::GetStartColor(__DK_ARGBCOLOR& out) const { ReadARGB(m_startColor, out); }
void CXPLAxialShd::GetEndColor(__DK_ARGBCOLOR& out) const { ReadARGB(m_endColor, out); }

// Values outside 0..2 fall back to 0, so DoDraw only has to tell 1 and 2 from the rest.
void CXPLAxialShd::SetMapType(DK_SHADINGMAP_TYPE type) {
  m_nMapType = type >= 0 && type <= 2 ? type : 0;
}

void CXPLAxialShd::SetExtend(DK_SHADINGEXTEND_TYPE extend) {
  m_nExtend = extend >= 0 && extend <= 3 ? extend : 0;
}

void CXPLAxialShd::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLDrawParam*) {
  if (!device || GetInvisible()) return;
  __DK_ARSHADINGPARAMBASE p;
  p.mapType = m_nMapType;
  p.mapUnit = m_dMapUnit;
  p.extend = m_nExtend;
  p.start = m_startPoint;
  p.end = m_endPoint;
  p.startColor = m_startColor.quad;
  p.endColor = m_endColor.quad;
  // The copies are moved to device space while the members keep the document points; ScaledMapUnit
  // below needs both pairs to measure the stretch.
  TransformPos(m, p.start);
  TransformPos(m, p.end);
  // Only map types 1 and 2 have their unit scaled with the drawing; for type 0, or a unit close to
  // zero, the parsed value is passed on as it is.
  if ((p.mapType == 1 || p.mapType == 2) && std::fabs(p.mapUnit) >= kShadingTiny)
    p.mapUnit = ScaledMapUnit(m_dMapUnit, m_startPoint, m_endPoint, p.start, p.end, m);
  PrepareColors({&p.startColor, &p.endColor});
  device->OutputAxialShading(p);
}

// --- radial ---------------------------------------------------------------------------------

long CXPLRadialShd::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  LookupResource(collection->GetResource());
  // The negated range test also catches NaN. Falling back to 0 makes the shape a circle and lets
  // parsing continue.
  if (!(m_dEccentricity >= 0 && m_dEccentricity <= 1)) {
    LogError(XPLR_SHD_ECCENTRICITY);
    m_dEccentricity = 0;
  }
  const size_t count = m_pEllipses.size();
  // Two ellipses are needed to interpolate between. This returns before the base class's
  // PostParse; the boundary and draw methods repeat the count test, so they cope with a unit that
  // stopped here.
  if (count < 2) {
    LogError(XPLR_SHD_INSUFFICIENT);
    return XPLR_SHD_INSUFFICIENT;
  }
  // Surplus ellipses are reported but kept in the list; only the first two are converted, measured
  // and drawn.
  if (count > 2) LogError(XPLR_SHD_REDUNDANT);
  for (size_t i = 0; i < 2; ++i) {
    __XPL_SHDELLIPSE* e = m_pEllipses[i].get();
    if (e->m_color.type == 0) e->m_color = InitialRGB();
    Convert(e->m_pColor, e->m_color, m_pColorSpace);
  }
  CXPLGraphicUnit::PostParse(collection);
  return 0;
}

// Every index other than 0 means the second ellipse, so 5 gives the same result as 1. Null is
// returned when the list is too short, which the getters below turn into an error code.
const __XPL_SHDELLIPSE* CXPLRadialShd::Ellipse(unsigned index) const {
  const size_t i = index == 0 ? 0 : 1;
  return i < m_pEllipses.size() ? m_pEllipses[i].get() : nullptr;
}

long CXPLRadialShd::GetEllipseXCenter(unsigned index, __DK_POS& out) const {
  const __XPL_SHDELLIPSE* e = Ellipse(index);
  if (!e) return XPLR_SHD_INSUFFICIENT;
  out = e->m_center;
  return 0;
}

long CXPLRadialShd::GetEllipseXRadius(unsigned index, double& out) const {
  const __XPL_SHDELLIPSE* e = Ellipse(index);
  if (!e) return XPLR_SHD_INSUFFICIENT;
  out = e->m_dRadius;
  return 0;
}

long CXPLRadialShd::GetEllipseXExtend(unsigned index, bool& out) const {
  const __XPL_SHDELLIPSE* e = Ellipse(index);
  if (!e) return XPLR_SHD_INSUFFICIENT;
  out = e->m_bExtend;
  return 0;
}

long CXPLRadialShd::GetEllipseXColor(unsigned index, __DK_ARGBCOLOR& out) const {
  const __XPL_SHDELLIPSE* e = Ellipse(index);
  if (!e) return XPLR_SHD_INSUFFICIENT;
  ReadARGB(e->m_color, out);
  return 0;
}

void CXPLRadialShd::SetMapType(DK_SHADINGMAP_TYPE type) {
  m_nMapType = type >= 0 && type <= 2 ? type : 0;
}

int CXPLRadialShd::CalcBoundary(CXPLDrawParam*, __DK_BOX& box) {
  if (m_pEllipses.size() < 2) {
    box = __DK_BOX{0, 0, 0, 0};
    return 1;  // measured, empty (a flag, not a result code)
  }
  const __XPL_SHDELLIPSE& a = *m_pEllipses[0];
  const __XPL_SHDELLIPSE& b = *m_pEllipses[1];
  // The radius is the longer half axis, so a square of that half size holds the ellipse at any
  // angle or eccentricity. A centre of (10, 10) with radius 5 gives 5, 5, 15, 15. Extension beyond
  // the ellipses is not counted.
  box = GetBoxBounds({a.m_center.x - a.m_dRadius, a.m_center.y - a.m_dRadius,
                      a.m_center.x + a.m_dRadius, a.m_center.y + a.m_dRadius},
                     {b.m_center.x - b.m_dRadius, b.m_center.y - b.m_dRadius,
                      b.m_center.x + b.m_dRadius, b.m_center.y + b.m_dRadius});
  return 1;  // measured (a flag, not a result code)
}

void CXPLRadialShd::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLDrawParam*) {
  if (!device || GetInvisible()) return;
  if (m_pEllipses.size() < 2) return;
  const __XPL_SHDELLIPSE& e0 = *m_pEllipses[0];
  const __XPL_SHDELLIPSE& e1 = *m_pEllipses[1];
  __DK_RADIALSHADINGPARAM p;
  p.mapType = m_nMapType;
  p.mapUnit = m_dMapUnit;
  p.start = e0.m_center;
  p.end = e1.m_center;
  TransformPos(m, p.start);
  TransformPos(m, p.end);
  if ((p.mapType == 1 || p.mapType == 2) && p.mapUnit != 0)
    p.mapUnit = ScaledMapUnit(m_dMapUnit, e0.m_center, e1.m_center, p.start, p.end, m);
  // Bit 1 extends past the start ellipse and bit 2 past the end one, so both together give 3.
  p.extend = (e0.m_bExtend ? 1 : 0) | (e1.m_bExtend ? 2 : 0);
  p.startColor = e0.m_color.quad;
  p.endColor = e1.m_color.quad;
  PrepareColors({&p.startColor, &p.endColor});

  double sx = 0, rotation = 0, skew = 0, sy = 0, tx = 0, ty = 0;
  AnalyzeMatrix(m, sx, rotation, skew, sy, tx, ty);
  // A uniform scale without skew keeps the shape, so only the angle and the radii change. The
  // scales are compared with their signs: a mirroring matrix with scales 2 and -2 differs by 4 and
  // takes the general path below.
  if (skew > -kShadingTiny && skew < kShadingTiny && std::fabs(sx - sy) <= kShadingTiny) {
    p.eccentricity = m_dEccentricity;
    p.angle = RadToDeg(rotation) + m_dAngle;
    p.startRadius = e0.m_dRadius * sx;
    p.endRadius = e1.m_dRadius * sx;
    device->OutputRadialShading(p);
    return;
  }
  // The unit ellipse of the shape: axes (1, 0) and (0, k) rotated by the angle, then the
  // linear part of m (row vectors: x' = a x + c y, y' = b x + d y).
  const double k = (1 - m_dEccentricity) / (1 + m_dEccentricity);
  const double phi = m_dAngle * M_PI / 180;
  const double ux = std::cos(phi), uy = std::sin(phi);
  const double vx = -std::sin(phi) * k, vy = std::cos(phi) * k;
  const double a11 = m.a * ux + m.c * uy, a21 = m.b * ux + m.d * uy;  // image of axis u
  const double a12 = m.a * vx + m.c * vy, a22 = m.b * vx + m.d * vy;  // image of axis v
  // Singular values of A = [a11 a12; a21 a22] from A Aᵀ.
  const double s11 = a11 * a11 + a12 * a12, s22 = a21 * a21 + a22 * a22;
  const double s12 = a11 * a21 + a12 * a22;
  // The eigenvalues of the symmetric matrix are mid ± half, and their roots are the half axes of
  // the transformed unit ellipse. For a circle under a = 2, d = 1: s11 = 4, s22 = 1, s12 = 0, so
  // mid = 2.5 and half = 1.5, giving big = 2, small = 1 and an eccentricity of 1/3.
  const double mid = (s11 + s22) / 2, half = std::sqrt((s11 - s22) * (s11 - s22) / 4 + s12 * s12);
  const double big = std::sqrt(std::max(0.0, mid + half));
  // For a nearly flat ellipse rounding can push mid - half just below zero; the clamp keeps the
  // root from becoming NaN.
  const double small = std::sqrt(std::max(0.0, mid - half));
  // A matrix that collapses the shape to a point draws nothing, and the division by big below is
  // kept away from zero.
  if (!(big > 1e-12) || !std::isfinite(big)) return;
  const double k1 = small / big;
  p.eccentricity = (1 - k1) / (1 + k1);
  // Direction of the long axis. With s11 = 1, s22 = 4 and s12 = 0 the atan2 is π, and half of it
  // gives 90 degrees: the ellipse is stretched along y.
  p.angle = RadToDeg(0.5 * std::atan2(2 * s12, s11 - s22));
  p.startRadius = e0.m_dRadius * big;
  p.endRadius = e1.m_dRadius * big;
  device->OutputRadialShading(p);
}

// --- triangle -------------------------------------------------------------------------------

long CXPLTriShd::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  LookupResource(collection->GetResource());
  const size_t count = m_pPoints.size();
  if (count < 3) {
    LogError(XPLR_SHD_INSUFFICIENT);
    return DKR_FAILED;
  }
  if (count > 3) LogError(XPLR_SHD_REDUNDANT);
  // Surplus points stay in the list without conversion; the drawing and boundary code reads only
  // the first three.
  for (size_t i = 0; i < 3; ++i) {
    __XPL_SHDPOINT* pt = m_pPoints[i].get();
    if (pt->m_color.type == 0) pt->m_color = InitialRGB();
    Convert(pt->m_pColor, pt->m_color, m_pColorSpace);
  }
  const long rc = CXPLGraphicUnit::PostParse(collection);
  // A general failure from the base class is renamed so that the caller can tell it from the one
  // returned above for too few points; other codes pass through.
  return rc == DKR_FAILED ? XPLR_SHD_TRI_POSTPARSE : rc;
}

// Indexes above 2 are clamped to the third point, so GetPointXPos accepts 7 as 2, while
// GetPointXColor refuses it before getting here.
const __XPL_SHDPOINT* CXPLTriShd::Point(unsigned index) const {
  const size_t i = std::min(index, 2u);
  return i < m_pPoints.size() ? m_pPoints[i].get() : nullptr;
}

long CXPLTriShd::GetPointXPos(unsigned index, __DK_POS& out) const {
  const __XPL_SHDPOINT* pt = Point(index);
  if (!pt) return XPLR_SHD_INSUFFICIENT;
  out = pt->m_point;
  return 0;
}

long CXPLTriShd::GetPointXColor(unsigned index, __DK_ARGBCOLOR& out) const {
  if (index > 2) return XPLR_SHD_INSUFFICIENT;
  const __XPL_SHDPOINT* pt = Point(index);
  if (!pt) return XPLR_SHD_INSUFFICIENT;
  ReadARGB(pt->m_color, out);
  return 0;
}

int CXPLTriShd::CalcBoundary(CXPLDrawParam*, __DK_BOX& box) {
  box = __DK_BOX{0, 0, 0, 0};
  if (m_pPoints.size() < 3) return 1;  // measured, empty (a flag)
  const __DK_POS& p0 = m_pPoints[0]->m_point;
  // Starts from the first point rather than the zero box, which would pull the origin in. Points
  // (5, 5), (10, 5) and (5, 20) give 5, 5, 10, 20.
  box = __DK_BOX{p0.x, p0.y, p0.x, p0.y};
  for (size_t i = 1; i < 3; ++i) {
    const __DK_POS& p = m_pPoints[i]->m_point;
    box = GetBoxBounds(box, {p.x, p.y, p.x, p.y});
  }
  return 1;  // measured (a flag, not a result code)
}

void CXPLTriShd::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLDrawParam*) {
  if (!device || GetInvisible()) return;
  if (m_pPoints.size() < 3) return;
  __DK_TRISHADINGPARAM p;
  for (size_t i = 0; i < 3; ++i) {
    __DK_POS pos = m_pPoints[i]->m_point;
    TransformPos(m, pos);
    p.vertex[i].x = pos.x;
    p.vertex[i].y = pos.y;
    p.vertex[i].color = m_pPoints[i]->m_color.quad;
  }
  // All three corners go in together, so a colour function is called once for the whole triangle.
  PrepareColors({&p.vertex[0].color, &p.vertex[1].color, &p.vertex[2].color});
  device->OutputTriShading(p);
}
