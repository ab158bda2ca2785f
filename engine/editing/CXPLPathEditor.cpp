// The path editor: commands through CXPLPath's own edit operations, and the path's XML. The
// element form of version 1.0 lowers the commands that version cannot name: a rectangle to a
// start, three lines and a close, an ellipse to four quarter curves, an arc of a subset without
// arcs to curves of at most a quarter turn each (the usual 4/3·tan(θ/4) handles), so the
// written path draws what the edited one drew.
#include "engine/editing/CXPLPathEditor.h"

#include "engine/base/DKGeometry.h"
#include "engine/base/DKValueText.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/model/base/CXPLPath.h"
#include "engine/xml/parse/CXPLParserTrees.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Fixes the precision at three decimals for the numbers that Pair, the arc's size text and the
// rectangle's text are built from, so these agree in form.
CUnicodeString Num(double v) {
  CUnicodeString s;
  Double2Str(v, s, 3);
  return s;
}

CUnicodeString Pair(const __DK_POS& p) {
  CUnicodeString s = Num(p.x);
  s += L" ";
  s += Num(p.y);
  return s;
}

// For elements whose value is their text. DKSiteCode decides between the writer's own code and the
// site, whereas the attribute helpers below answer the site for any failure.
long TextContent(IEosXMLSAXWriter* w, const CUnicodeString& text, long site) {
  return DKSiteCode(w->WriteValue(text), site);
}

// The three calls are chained, so the first failure stops the rest and the attribute is left
// unfinished. The writer's own code is dropped: the caller learns which attribute failed, not why.
long TextAttr(IEosXMLSAXWriter* w, const wchar_t* name, const CUnicodeString& text, long site) {
  return w->WriteStartAttribute(name) == 0 && w->WriteValue(text) == 0 &&
                 w->WriteEndAttribute() == 0
             ? 0
             : site;
}

template <typename V>
long Attr(IEosXMLSAXWriter* w, const wchar_t* name, const V& value, long site) {
  return xpl_write::Attribute(w, name, value) == 0 ? 0 : site;
}

// One command of the element form.
struct Command {
  int code;
  // Seven slots because the arc, the longest command, has seven operands. Shorter commands leave
  // the tail at zero through aggregate initialisation.
  double ops[7];
};

// Maps (x, y) by the matrix a b c d e f: x' = a·x + c·y + e and y' = b·x + d·y + f, so e and f are
// the translation.
__DK_POS Apply(double a, double b, double c, double d, double e, double f, double x, double y) {
  return {a * x + c * y + e, b * x + d * y + f};
}

// Curves of at most a quarter turn along the ellipse (rx, ry) from angle `from` by `sweep`
// radians, placed by the rotation phi (radians) about the centre.
void AppendArcCurves(std::vector<Command>& out, double cx, double cy, double rx, double ry,
                     double phi, double from, double sweep) {
  // Points are computed on an unrotated ellipse about the origin; place then turns them by phi and
  // moves them to the centre. The curves carry no start point, so the caller must already have put
  // the current point at the angle `from`.
  const double ca = std::cos(phi), sa = std::sin(phi);
  auto place = [&](double x, double y) { return Apply(ca, sa, -sa, ca, cx, cy, x, y); };
  // The tiny subtraction keeps rounding from adding a curve when the sweep is a whole number of
  // quarter turns. A full turn gives 4, 100 degrees gives ceil(1.11) = 2. The lower bound of 1
  // avoids a division by zero for a zero sweep and guarantees callers that out.back() is one of
  // these curves.
  const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
  // Keeps the sign of the sweep, while the count came from its absolute value. With a negative
  // step k is negative too, which turns the handles to the direction of travel.
  const double step = sweep / n;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  for (int i = 0; i < n; ++i) {
    const double t1 = from + step * i, t2 = t1 + step;
    const double c1 = std::cos(t1), s1 = std::sin(t1), c2 = std::cos(t2), s2 = std::sin(t2);
    // Each control point lies k times the ellipse's tangent away from its end of the piece,
    // forward from t1 and backward from t2. For a quarter turn from angle 0, k is about 0.5523,
    // giving (rx, 0.5523·ry), then (0.5523·rx, ry), and the end (0, ry).
    const __DK_POS p1 = place(rx * (c1 - k * s1), ry * (s1 + k * c1));
    const __DK_POS p2 = place(rx * (c2 + k * s2), ry * (s2 - k * c2));
    const __DK_POS p3 = place(rx * c2, ry * s2);
    out.push_back({XPL_PATH_CUBIC, {p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, 0}});
  }
}

// The commands as version 1.0 writes them: rectangles and ellipses always lowered, arcs when
// the subset has none.
std::vector<Command> ElementCommands(const CXPLPath& path, bool arcs) {
  // Codes and operands are two parallel lists: one code per command, and a flat run of numbers
  // that ops walks through. The result is a separate list, so the path itself keeps its
  // rectangles, ellipses and arcs.
  std::vector<Command> out;
  const std::vector<uint8_t>& codes = path.Commands();
  const double* ops = path.Coordinates().data();
  // The point where the previous command ended. An arc stores no start of its own, so without this
  // it could not be turned into curves.
  __DK_POS current;
  for (uint8_t code : codes) {
    const __DK_POS before = current;
    const int count = kXPLPathOperands[code <= 9 ? code : 0];
    switch (code) {
      case XPL_PATH_RECT: {
        // For x 10, y 20, width 30, height 40 this gives a start at 10 20 and lines to 40 20, 40
        // 60 and 10 60. The fourth side comes from the close.
        const double x = ops[0], y = ops[1], w = ops[2], h = ops[3];
        out.push_back({XPL_PATH_START, {x, y}});
        out.push_back({XPL_PATH_LINE, {x + w, y}});
        out.push_back({XPL_PATH_LINE, {x + w, y + h}});
        out.push_back({XPL_PATH_LINE, {x, y + h}});
        out.push_back({XPL_PATH_CLOSE, {1}});
        break;
      }
      case XPL_PATH_ELLIPSE: {
        const double a = ops[2], e = ops[3];
        // The semi-minor radius from the semi-major one: a = 10 and e = 0.25 give 10·0.75/1.25 =
        // 6, and e = 0 gives a circle.
        const double b = a * (1 - e) / (1 + e);
        // The stored angle is in degrees and may exceed a turn; fmod brings it within one turn and
        // keeps its sign, so 450 becomes 90 before the change to radians.
        const double phi = std::fmod(ops[4], 360.0) * M_PI / 180;
        // Taken from the same function that tracks the current point below, so the lowered outline
        // starts where the rest of the walk believes the ellipse ends.
        const __DK_POS start = XPLPathCommandEnd(code, ops, before);
        out.push_back({XPL_PATH_START, {start.x, start.y}});
        AppendArcCurves(out, ops[0], ops[1], a, b, phi, 0, 2 * M_PI);
        // The last curve ends exactly where the ellipse began.
        out.back().ops[4] = start.x;
        out.back().ops[5] = start.y;
        out.push_back({XPL_PATH_CLOSE, {1}});
        break;
      }
      case XPL_PATH_ARC: {
        // Where arcs can be written, the operands go through unchanged and the geometry is left to
        // the reader.
        if (arcs) {
          Command c{code, {}};
          std::copy(ops, ops + count, c.ops);
          out.push_back(c);
          break;
        }
        CXPLPathArcData arc(ops);
        // Leaves the switch, not the loop, so the current point and ops still advance past this
        // arc. The test comes before CalculateParams, which is thus not asked to solve an arc
        // whose two ends coincide.
        if (std::fabs(before.x - arc.m_end.x) <= 1e-4 && std::fabs(before.y - arc.m_end.y) <= 1e-4)
          break;  // draws nothing
        // Needs the point before the arc. The radii, angles and matrix used from here on are read
        // after this call and must not be taken earlier.
        arc.CalculateParams(before);
        // An arc with a radius of practically zero has no ellipse to follow, so it becomes a
        // straight line to its end.
        if (std::fabs(arc.m_dRx) < 1e-4 || std::fabs(arc.m_dRy) < 1e-4) {
          out.push_back({XPL_PATH_LINE, {arc.m_end.x, arc.m_end.y}});
          break;
        }
        // The centre as the draw places it (the placement matrix's translation).
        const double phi = std::fmod(arc.m_dRotationAngle, 360.0) * M_PI / 180;
        // The start and sweep angles are passed on as radians; the rotation alone is kept in
        // degrees and needed converting.
        AppendArcCurves(out, arc.m_matrix.e, arc.m_matrix.f, arc.m_dRx, arc.m_dRy, phi,
                        arc.m_dStartAngle, arc.m_dSweepAngle);
        // Overwrites the computed end of the last curve with the stored one. Otherwise rounding
        // could leave a small gap before the next command, which continues from the stored end.
        out.back().ops[4] = arc.m_end.x;
        out.back().ops[5] = arc.m_end.y;
        break;
      }
      default: {
        Command c{code, {}};
        std::copy(ops, ops + count, c.ops);
        out.push_back(c);
        break;
      }
    }
    // Computed from the original command, not from what was emitted for it, and before ops moves
    // on, because it still reads this command's operands.
    current = XPLPathCommandEnd(code, ops, before);
    ops += count;
  }
  return out;
}

// The index is the command code, so the order of the names must follow the codes 1 to 9. Slot 0 is
// no command, and codes outside the range also answer null.
const wchar_t* ElementName(int code) {
  static const wchar_t* const kNames[] = {nullptr,     L"Start", L"Current",
                                          L"Line",     L"QuadraticBezier",
                                          L"CubicBezier", L"Arc", L"Close",
                                          L"Rect",     L"Ellipse"};
  return code >= 1 && code <= 9 ? kNames[code] : nullptr;
}

// The command's data object and its editor's Write.
long WriteCommandData(const Command& c, IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                      KTVF_VERSION version) {
  // Each case builds a data object on the stack, fills it from the operands and lends it to its
  // editor for one Write call. The element itself must already be open, since the editors write
  // just attributes or text.
  const double* v = c.ops;
  switch (c.code) {
    case XPL_PATH_START: {
      CXPLPathStartData d;
      d.SetStartPoint({v[0], v[1]});
      return CXPLPathStartDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_MOVE: {
      CXPLPathCurrentData d;
      d.m_point = {v[0], v[1]};
      return CXPLPathCurrentDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_LINE: {
      CXPLPathLineData d;
      d.m_point = {v[0], v[1]};
      return CXPLPathLineDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_QUAD: {
      CXPLPathQuadraticBezierData d;
      d.m_control = {v[0], v[1]};
      d.m_end = {v[2], v[3]};
      return CXPLPathQuadraticBezierDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_CUBIC: {
      CXPLPathCubicBezierData d;
      // The data object holds its control points by pointer because they may be absent; a command
      // always has both, so both are allocated here.
      d.m_pControl1 = std::make_unique<__DK_POS>(__DK_POS{v[0], v[1]});
      d.m_pControl2 = std::make_unique<__DK_POS>(__DK_POS{v[2], v[3]});
      d.m_end = {v[4], v[5]};
      return CXPLPathCubicBezierDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_ARC: {
      CXPLPathArcData d(v);
      return CXPLPathArcDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_CLOSE: {
      CXPLPathCloseData d;
      d.m_bClose = v[0] != 0;
      return CXPLPathCloseDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_RECT: {
      CXPLPathRectData d;
      // The command stores a corner and a size, the data object two corners: 10 20 30 40 becomes
      // the box 10 20 40 60. The rectangle editor subtracts again to get the size back.
      d.m_box = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
      return CXPLPathRectDataEditor(&d).Write(w, subset, version);
    }
    case XPL_PATH_ELLIPSE: {
      CXPLPathEllipseData d(v);
      return CXPLPathEllipseDataEditor(&d).Write(w, subset, version);
    }
    default: return DKR_OUTOFMEMORY;  // no data object for the code
  }
}

}  // namespace

long XPLWritePathCommandData(const __XEK_PATHOP& op, IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                             KTVF_VERSION version) {
  // Lets a single operation be written without a path editor. All of op.data is copied, so that
  // array must not be longer than the seven slots of Command; which of the numbers count depends
  // on the type.
  Command c{op.type, {}};
  std::copy(std::begin(op.data), std::end(op.data), std::begin(c.ops));
  return WriteCommandData(c, w, subset, version);
}

// ---- Path data editors

long CXPLPathStartDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* d = static_cast<CXPLPathStartData*>(GetTarget());
  return TextContent(w, Pair(d->GetStartPoint()), XPLR_PAED_START);
}

long CXPLPathCurrentDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  return TextContent(w, Pair(static_cast<CXPLPathCurrentData*>(GetTarget())->m_point),
                     XPLR_PAED_CURRENT);
}

long CXPLPathLineDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  return TextContent(w, Pair(static_cast<CXPLPathLineData*>(GetTarget())->m_point),
                     XPLR_PAED_LINE);
}

long CXPLPathQuadraticBezierDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* d = static_cast<CXPLPathQuadraticBezierData*>(GetTarget());
  // The points are attributes, so they have to be written before any content of the element. The
  // first failing one ends the write with its own code.
  if (long rc = TextAttr(w, L"Point1", Pair(d->m_control), XPLR_PAED_QUAD_POINT1)) return rc;
  return TextAttr(w, L"Point2", Pair(d->m_end), XPLR_PAED_QUAD_POINT2);
}

long CXPLPathCubicBezierDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* d = static_cast<CXPLPathCubicBezierData*>(GetTarget());
  // An absent control point is written as the reader would take it: the second as the end.
  if (d->m_pControl1) {
    if (long rc = TextAttr(w, L"Point1", Pair(*d->m_pControl1), XPLR_PAED_CUBIC_POINT1))
      return rc;
  }
  // Without a first control point the Point1 attribute is left out altogether, but Point2 is
  // written in every case, using the end point when the second control is missing.
  const __DK_POS c2 = d->m_pControl2 ? *d->m_pControl2 : d->m_end;
  if (long rc = TextAttr(w, L"Point2", Pair(c2), XPLR_PAED_CUBIC_POINT2)) return rc;
  return TextAttr(w, L"Point3", Pair(d->m_end), XPLR_PAED_CUBIC_POINT3);
}

long CXPLPathArcDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  if (!w) return DKR_INVALIDARG;
  // Refuses before anything is written. WriteElements turns arcs into curves for this subset at
  // version 1.0, so the refusal is for callers that hand over an arc directly.
  if (subset == KTVF_SUBSET_A && version < KTVF_VERSION_11) return XPLR_PAED_ARC_SUBSET;
  auto* d = static_cast<CXPLPathArcData*>(GetTarget());
  if (long rc = TextAttr(w, L"EndPoint", Pair(d->m_end), XPLR_PAED_ARC_END)) return rc;
  // Builds a bracketed text with one number when the radii agree within 0.0001, else with two.
  // Radii 50 and 50.00005 give one number, 50 and 30 give both, horizontal radius first.
  CUnicodeString size = L"[";
  size += Num(d->m_dRx);
  if (std::fabs(d->m_dRx - d->m_dRy) > 0.0001) {
    size += L" ";
    size += Num(d->m_dRy);
  }
  size += L"]";
  if (long rc = TextAttr(w, L"EllipseSize", size, XPLR_PAED_ARC_SIZE)) return rc;
  if (long rc = Attr(w, L"RotationAngle", d->m_dRotationAngle, XPLR_PAED_ARC_ROTATION))
    return rc;
  if (long rc = Attr(w, L"LargeArc", d->m_bLargeArc, XPLR_PAED_ARC_LARGE)) return rc;
  return Attr(w, L"SweepDirection", d->m_bSweepDirection, XPLR_PAED_ARC_SWEEP);
}

long CXPLPathCloseDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  CUnicodeString text;
  Bool2Str(static_cast<CXPLPathCloseData*>(GetTarget())->m_bClose, text);
  return TextContent(w, text, XPLR_PAED_CLOSE);
}

long CXPLPathRectDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  // A copy is normalised, so writing does not reorder the corners of the data object.
  __DK_BOX box = static_cast<CXPLPathRectData*>(GetTarget())->m_box;
  NormalizeBox(box);
  CUnicodeString text = Num(box.x0);
  // After the first corner come y and then the size as differences. A box with corners 40 60 and
  // 10 20 is normalised to 10 20 40 60 and written as 10 20 30 40.
  for (double v : {box.y0, box.x1 - box.x0, box.y1 - box.y0}) {
    text += L" ";
    text += Num(v);
  }
  return TextContent(w, text, XPLR_PAED_RECT);
}

long CXPLPathEllipseDataEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET, KTVF_VERSION) {
  if (!w) return DKR_INVALIDARG;
  auto* d = static_cast<CXPLPathEllipseData*>(GetTarget());
  CUnicodeString center;
  Pos2Str(d->m_center, center);
  if (long rc = TextAttr(w, L"Center", center, XPLR_PAED_ELLIPSE_CENTER)) return rc;
  if (long rc = Attr(w, L"Radius", d->m_dRadiusX, XPLR_PAED_ELLIPSE_RADIUS)) return rc;
  // Zero means a circle and needs no attribute; values outside the range up to 1 are left out as
  // well, so such an ellipse is written with its radius alone.
  if (d->m_dEccentricity > 0 && d->m_dEccentricity <= 1) {
    if (long rc = Attr(w, L"Eccentricity", d->m_dEccentricity, XPLR_PAED_ELLIPSE_ECCENTRICITY))
      return rc;
  }
  if (std::fabs(d->m_dAngle) >= 0.0001)
    return Attr(w, L"Angle", d->m_dAngle, XPLR_PAED_ELLIPSE_ANGLE);
  return 0;
}

// ---- The path editor

CXPLPath* CXPLPathEditor::Path() const { return static_cast<CXPLPath*>(GetTarget()); }

void* CXPLPathEditor::QueryInterface(XEK_IID id) {
  // The result is an untyped pointer, so the cast to CXPLObject fixes which base address the
  // caller receives; it must be cast back to that same type. The editor's interface below follows
  // the same rule, as this class has two bases.
  if (id == XEK_IID_IXEKPath) return GetTarget() ? static_cast<CXPLObject*>(Path()) : nullptr;
  if (id == XEK_IID_IXEKPathEditor) return static_cast<IXEKPathEditor*>(this);
  return CXPLGraphicUnitEditor::QueryInterface(id);
}

// Measures even when no command ran since BeginUpdate. The flag is not a counter: one EndUpdate
// ends the batch however many times BeginUpdate was called.
void CXPLPathEditor::EndUpdate() {
  m_bUpdating = false;
  OnBoundsChange();
}

// Fill, stroke and fill rule send the notice at once, also inside a batch and also when the value
// stays the same. They do not measure, unlike the drawing commands.
void CXPLPathEditor::SetFill(bool fill) {
  Path()->m_bFill = fill;
  OnChange();
}

void CXPLPathEditor::SetStroke(bool stroke) {
  Path()->m_bStroke = stroke;
  OnChange();
}

void CXPLPathEditor::SetFillRule(DK_FILLRULE_TYPE rule) {
  Path()->m_nFillRule = rule;
  OnChange();
}

// The common end of the commands below. A refusal returns before both the measuring and the
// notice. On success the bounds are brought up to date first, so whoever receives the notice finds
// them current; inside a batch the notice still goes out but the bounds wait for EndUpdate.
long CXPLPathEditor::Finish(long rc, long site) {
  if (rc != 0) return DKSiteCode(rc, site);
  if (!m_bUpdating) OnBoundsChange();
  OnChange();
  return 0;
}

long CXPLPathEditor::ClearData() {
  // A path read from a book keeps its text until first used: converted now, so the next
  // edit does not bring the cleared data back from it.
  Path()->FullParsePathData();
  Path()->ClearData();
  return Finish(0, XPLR_PAED_CLEAR);
}

// This and the following commands share one pattern: the path checks and appends, and Finish
// reacts to its answer. The site code names the operation for failures that carry no reason of
// their own.
long CXPLPathEditor::StartSubPath(const __DK_POS& p) {
  return Finish(Path()->StartSubPath(p), XPLR_PAED_STARTSUBPATH);
}

long CXPLPathEditor::SetCurrentPoint(const __DK_POS& p) {
  return Finish(Path()->SetCurrentPoint(p), XPLR_PAED_SETCURRENT);
}

long CXPLPathEditor::CloseSubPath(bool close) {
  return Finish(Path()->CloseSubPath(close), XPLR_PAED_CLOSESUBPATH);
}

long CXPLPathEditor::AddLine(const __DK_POS& end) {
  return Finish(Path()->AddLine(end), XPLR_PAED_ADDLINE);
}

long CXPLPathEditor::AddQuadraticBezier(const __DK_POS& control, const __DK_POS& end) {
  return Finish(Path()->AddQuadraticBezier(control, end), XPLR_PAED_ADDQUAD);
}

long CXPLPathEditor::AddCubicBezier(const __DK_POS& c1, const __DK_POS& c2, const __DK_POS& end) {
  return Finish(Path()->AddCubicBezier(c1, c2, end), XPLR_PAED_ADDCUBIC);
}

long CXPLPathEditor::AddArc(double rx, double ry, double rotation, bool largeArc, bool sweep,
                            const __DK_POS& end) {
  return Finish(Path()->AddArc(rx, ry, rotation, largeArc, sweep, end), XPLR_PAED_ADDARC);
}

long CXPLPathEditor::AddRect(const __DK_BOX& box) {
  const __DK_POS corner{box.x0, box.y0};
  return Finish(Path()->AddRect(corner, std::fabs(box.x1 - box.x0), std::fabs(box.y1 - box.y0)),
                XPLR_PAED_ADDRECT);
}

long CXPLPathEditor::AddEllipse(const __DK_POS& center, double radius, double eccentricity,
                                double rotation) {
  return Finish(Path()->AddEllipse(center, radius, eccentricity, rotation), XPLR_PAED_ADDELLIPSE);
}

long CXPLPathEditor::SetStartPos(const __DK_POS& p) {
  return Finish(Path()->SetStartPos(p), XPLR_PAED_SETSTART);
}

long CXPLPathEditor::PathDataToAbbrData(CUnicodeString& text) {
  // Indexed by command code, so the order must match the codes; slot 0 stands in for anything
  // above 9.
  static const wchar_t kLetters[] = L"?SMLQBACRE";
  CXPLPath* path = Path();
  std::wstring out;
  const double* ops = path->Coordinates().data();
  wchar_t number[64];
  auto put = [&](double v) {
    FastDouble2String(v, number, sizeof number / sizeof number[0], 3);
    out += number;
    out += L' ';
  };
  for (uint8_t code : path->Commands()) {
    const int count = kXPLPathOperands[code <= 9 ? code : 0];
    out += kLetters[code <= 9 ? code : 0];
    out += L' ';
    if (code == XPL_PATH_ARC) {
      // The abbreviated arc names its end point last.
      for (int i = 2; i < 7; ++i) put(ops[i]);
      // The operands keep the end point first, at 0 and 1, with the other five numbers at 2 to 6.
      // The text turns that round.
      put(ops[0]);
      put(ops[1]);
    } else if (code != XPL_PATH_CLOSE) {
      for (int i = 0; i < count; ++i) put(ops[i]);
    }
    // Advances by the full operand count even where a command prints just its letter, as a close
    // does; otherwise the next command would read the wrong numbers.
    ops += count;
  }
  // Every token adds a space behind it, so the last one is removed; the check protects the empty
  // path. A start at 0 0, a line to 10 0 and a close give "S 0 0 L 10 0 C".
  if (!out.empty()) out.pop_back();
  text = out.c_str();
  return 0;
}

long CXPLPathEditor::WriteElements(IEosXMLSAXWriter* w, KTVF_SUBSET subset,
                                   KTVF_VERSION version) {
  // False just for version 1.0 outside the full subset; ElementCommands then replaces arcs with
  // curves.
  const bool arcs = subset == KTVF_SUBSET_FULL || version != KTVF_VERSION_10;
  for (const Command& c : ElementCommands(*Path(), arcs)) {
    const wchar_t* name = ElementName(c.code);
    if (long rc = w->WriteStartElement(name)) return DKSiteCode(rc, XPLR_PAED_WRITE_CMDSTART);
    // The data editors answer codes that already name the attribute or text; the general code here
    // is for a failure without such detail.
    if (long rc = WriteCommandData(c, w, subset, version))
      return DKSiteCode(rc, XPLR_PAED_WRITE_CMD);
    if (long rc = w->WriteEndElement(name)) return DKSiteCode(rc, XPLR_PAED_WRITE_CMDEND);
  }
  return 0;
}

long CXPLPathEditor::Write(IEosXMLSAXWriter* w, KTVF_SUBSET subset, KTVF_VERSION version) {
  CXPLPath* path = Path();
  // Stored text has to become commands before they can be counted or written. This comes ahead of
  // the writer check, so a parse failure is reported even when there is no writer.
  if (long rc = path->FullParsePathData()) return DKSiteCode(rc, XPLR_PAED_WRITE_PARSE);
  if (!w) return DKR_INVALIDARG;
  // Attributes must all precede child elements, which fixes the order here: unit attributes, then
  // stroke and fill, then unit elements, then the commands.
  if (long rc = WriteGraphicUnitAttributes(w, subset, version))
    return DKSiteCode(rc, XPLR_PAED_WRITE_UNIT);
  // Just departures from the defaults are written: Stroke when it is off, Fill when it is on, and
  // the rule for a filled path whose rule is 2.
  if (!path->m_bStroke) {
    if (long rc = Attr(w, L"Stroke", false, XPLR_PAED_WRITE_STROKE)) return rc;
  }
  if (path->m_bFill) {
    if (long rc = Attr(w, L"Fill", true, XPLR_PAED_WRITE_FILL)) return rc;
    if (path->m_nFillRule == 2) {
      if (long rc = TextAttr(w, L"Rule", CUnicodeString(L"Even-Odd"), XPLR_PAED_WRITE_RULE))
        return rc;
    }
  }
  if (long rc = WriteGraphicUnitElements(w, subset, version))
    return DKSiteCode(rc, XPLR_PAED_WRITE_ELEMENTS);
  // Checked after the attributes and unit elements, so on this refusal they have already gone to
  // the writer and the caller has to discard the output.
  if (path->GetPathOpCount() == 0) return XPLR_PAED_WRITE_NOCOMMANDS;
  if (version >= KTVF_VERSION_11) {
    CUnicodeString text;
    if (long rc = PathDataToAbbrData(text)) return DKSiteCode(rc, XPLR_PAED_WRITE_ABBR);
    const wchar_t* name = L"AbbreviatedData";
    if (w->WriteStartElement(name) != 0 || w->WriteValue(text) != 0 ||
        w->WriteEndElement(name) != 0)
      return XPLR_PAED_WRITE_ABBRTEXT;
  } else if (long rc = WriteElements(w, subset, version)) {
    return rc;
  }
  // Last, because the steps above read the parsed commands. An earlier return on failure skips it
  // and leaves the parsed data in place.
  path->ClearParsedData();
  return 0;
}
