// Path units: the two source forms and their conversion into the command form, the editing
// operations that build it, and the queries and enumerator that read it.
//
// The abbreviated syntax is a letter per command followed by its numbers, blanks between
// tokens. Numbers come from outside bytes: one that overflows a double (the reader saturates
// it) or is not finite fails the conversion like any other malformed text, and what was read
// before the failure stays drawn.
#include "engine/model/base/CXPLPath.h"

#include "engine/base/DKValueText.h"
#include "engine/xml/parser/CXPLParserLogger.h"
#include "engine/model/base/XPLModelDataWriters.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <new>

// Turns a path's source, either abbreviated text or a list of parsed elements, into two parallel
// arrays: m_vCommands with one code per command and m_vCoords with their operands end to end. The
// table below gives the operands per code, and each reader uses it to step through m_vCoords, so
// the two arrays must grow together, which Append ensures. FullParsePathData converts once, on
// first need; the editing calls run it first and so extend the converted source. Both source forms
// go through the same editing calls, so the parse re-enters itself and relies on m_bParseStarted
// to stop there.
const int kXPLPathOperands[10] = {0, 2, 2, 2, 4, 6, 7, 1, 4, 5};

namespace {

// A code outside 0 to 9 counts as having no operands, so a bad code never indexes past the table.
int OperandCount(int code) { return code >= 0 && code <= 9 ? kXPLPathOperands[code] : 0; }

// The strict comparison also refuses the largest double itself, which is what the reader returns
// for a number that overflowed.
bool UsableCoord(double v) {
  return std::isfinite(v) && std::fabs(v) < std::numeric_limits<double>::max();
}

// The command of each letter of the abbreviated syntax, 0 for any other character.
int CommandOfLetter(char c) {
  switch (c) {
    case 'S': return XPL_PATH_START;
    case 'M': return XPL_PATH_MOVE;
    case 'L': return XPL_PATH_LINE;
    case 'Q': return XPL_PATH_QUAD;
    case 'B': return XPL_PATH_CUBIC;
    case 'A': return XPL_PATH_ARC;
    case 'C': return XPL_PATH_CLOSE;
    case 'R': return XPL_PATH_RECT;
    case 'E': return XPL_PATH_ELLIPSE;
    default: return 0;
  }
}

// Numbers written after each letter (close has none, unlike its one stored operand).
int WrittenCount(int code) { return code == XPL_PATH_CLOSE ? 0 : OperandCount(code); }

double RadiusOf(const DK_ARRAY& item) {
  const wchar_t* token = item;
  return token ? std::fabs(Str2Double(token)) : 0;
}

}  // namespace

// Gives the current point after a command, in path coordinates. Arcs store their end point first,
// so they share the case of the plain points. A rectangle ends on its corner, and close leaves the
// point where it was. An ellipse ends where its rotated radius meets the outline: centre (10, 20),
// radius 5 and angle 90 give (10, 25).
__DK_POS XPLPathCommandEnd(int code, const double* ops, const __DK_POS& before) {
  __DK_POS p = before;
  switch (code) {
    case XPL_PATH_START:
    case XPL_PATH_MOVE:
    case XPL_PATH_LINE:
    case XPL_PATH_ARC:
    case XPL_PATH_RECT: p.x = ops[0], p.y = ops[1]; break;
    case XPL_PATH_QUAD: p.x = ops[2], p.y = ops[3]; break;
    case XPL_PATH_CUBIC: p.x = ops[4], p.y = ops[5]; break;
    case XPL_PATH_ELLIPSE: {
      const double phi = std::fmod(ops[4], 360.0) * M_PI / 180;
      p.x = ops[0] + ops[2] * std::cos(phi);
      p.y = ops[1] + ops[2] * std::sin(phi);
      break;
    }
    default: break;
  }
  return p;
}

// Reads operands in the order AddArc stores them: end point, radii, rotation, then the two flags
// as 0 or 1. Negative radii lose their sign here.
CXPLPathArcData::CXPLPathArcData(const double* ops) {
  m_end.x = ops[0];
  m_end.y = ops[1];
  m_dRx = std::fabs(ops[2]);
  m_dRy = std::fabs(ops[3]);
  m_dRotationAngle = ops[4];
  m_bLargeArc = ops[5] != 0;
  m_bSweepDirection = ops[6] != 0;
}

CXPLPathEllipseData::CXPLPathEllipseData(const double* ops) {
  m_center.x = ops[0];
  m_center.y = ops[1];
  m_dRadiusX = ops[2];
  m_dEccentricity = ops[3];
  m_dAngle = ops[4];
}

long CXPLPathStartData::AddToPath(CXPLPath* path, __DK_POS& current) {
  current = m_startPoint;
  return path->StartSubPath(m_startPoint);
}

// The writer of the path start's text lives with the class it fills, whose type the
// sanitizer's checks of the cast name. Parsed into a temporary so that a failed text leaves
// the element's point as it was.
template <>
long CXPLTextDataWriter<CXPLPathStartData>::WriteData(void* target, __DK_VARIANT value) {
  // The element's point changes only when the value is text and parses as a point; a null text is
  // read as an empty one.
  if (value.type != __DK_VARIANT::TEXT) return DKR_INVALIDARG;
  __DK_POS pos;
  if (!Str2Pos(value.pText ? value.pText : L"", pos)) return DKR_FAILED;
  static_cast<CXPLPathStartData*>(target)->SetStartPoint(pos);
  return DKR_OK;
}

long CXPLPathCurrentData::AddToPath(CXPLPath* path, __DK_POS& current) {
  current = m_point;
  return path->SetCurrentPoint(m_point);
}

long CXPLPathLineData::AddToPath(CXPLPath* path, __DK_POS& current) {
  current = m_point;
  return path->AddLine(m_point);
}

long CXPLPathQuadraticBezierData::AddToPath(CXPLPath* path, __DK_POS& current) {
  current = m_end;
  return path->AddQuadraticBezier(m_control, m_end);
}

// A missing first control point falls back to the current point and a missing second one to the
// end point. The first must therefore be read before current moves on to the end.
long CXPLPathCubicBezierData::AddToPath(CXPLPath* path, __DK_POS& current) {
  const __DK_POS c1 = m_pControl1 ? *m_pControl1 : current;
  const __DK_POS c2 = m_pControl2 ? *m_pControl2 : m_end;
  current = m_end;
  return path->AddCubicBezier(c1, c2, m_end);
}

// The size comes either as an array or as one text of numbers. A single value makes a circle,
// since it fills both radii before a second value can replace ry: "10" gives 10 and 10, "10 5"
// gives 10 and 5.
long CXPLPathArcData::AddToPath(CXPLPath* path, __DK_POS& current) {
  double rx = 0, ry = 0;
  if (m_ellipseSize.Kind() == 1 && m_ellipseSize.Size() > 0) {
    rx = ry = RadiusOf(m_ellipseSize[0]);
    if (m_ellipseSize.Size() > 1) ry = RadiusOf(m_ellipseSize[1]);
  } else if (const wchar_t* token = m_ellipseSize) {
    const wchar_t* end = token;
    rx = ry = std::fabs(Str2Double(token, &end));
    if (*end) ry = std::fabs(Str2Double(end));
  }
  current = m_end;
  return path->AddArc(rx, ry, m_dRotationAngle, m_bLargeArc, m_bSweepDirection, m_end);
}

// An element that does not close still ends the figure: it starts a new sub-path at the current
// point.
long CXPLPathCloseData::AddToPath(CXPLPath* path, __DK_POS& current) {
  return m_bClose ? path->CloseSubPath(true) : path->StartSubPath(current);
}

// Current moves to the corner even when AddRect refuses the box, for instance one of zero width.
long CXPLPathRectData::AddToPath(CXPLPath* path, __DK_POS& current) {
  current.x = m_box.x0;
  current.y = m_box.y0;
  return path->AddRect(current, std::fabs(m_box.x1 - m_box.x0), std::fabs(m_box.y1 - m_box.y0));
}

long CXPLPathEllipseData::AddToPath(CXPLPath* path, __DK_POS& current) {
  long rc = path->AddEllipse(m_center, m_dRadiusX, m_dEccentricity, m_dAngle);
  current = EndPoint();
  return rc;
}

__DK_POS CXPLPathEllipseData::EndPoint() const {
  const double ops[5] = {m_center.x, m_center.y, m_dRadiusX, m_dEccentricity, m_dAngle};
  return XPLPathCommandEnd(XPL_PATH_ELLIPSE, ops, m_center);
}

CXPLPath::~CXPLPath() = default;

// The pointer leaves as void*, so the cast to CXPLObject* fixes which base address the caller
// receives; it must be turned back into that same type.
void* CXPLPath::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKPath: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKPathEditor: return EditorInterface(id);
    default: return CXPLGraphicUnit::QueryInterface(id);
  }
}

// The path data is checked before the unit is handed to the base class, so a path whose parse
// fails here returns without reaching it. A plain DKR_FAILED from the base becomes the path's own
// registration code.
long CXPLPath::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  long rc = PostParsePathData();
  if (rc) return rc;
  rc = CXPLGraphicUnit::PostParse(collection);
  return rc == DKR_FAILED ? XPLR_PATH_REGISTER : rc;
}

// Abbreviated text wins over elements, which are dropped along with their storage. Its conversion
// is put off until first use unless the context is verifying or forcing a save. Elements, or a
// path with no context, are converted at once.
long CXPLPath::PostParsePathData() {
  if (m_pAbbreviatedData && !m_pAbbreviatedData->IsEmpty()) {
    m_pPathData.clear();
    m_pPathData.shrink_to_fit();
    CXPLParserContext* context = GetParserContext();
    if (context && !context->IsVerify() && !context->IsForceSave()) return 0;
  } else {
    m_pAbbreviatedData.reset();
  }
  return FullParsePathData();
}

void CXPLPath::LogError(long code) const {
  if (CXPLParserLogger* logger = GetLogger())
    logger->AddError(code, static_cast<unsigned long>(GetID()));
}

// Converts the source once and returns 0 on later calls, even when the first attempt failed, so
// the error code reaches only the caller that ran the parse. The acquire load pairs with the
// release store in Publish, which lets a thread that sees the flag read the arrays without taking
// the lock.
long CXPLPath::FullParsePathData() {
  if (m_bParsed.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_parseLock);
  // Reached by the editing calls that the parse itself makes: the recursive mutex lets the same
  // thread in, and returning 0 sends them on to append. A thread that waited out another's parse
  // leaves here too.
  if (m_bParseStarted) return 0;
  m_bParseStarted = true;
  // Sets the flag on every way out, errors included. Being declared after the lock, it is
  // destroyed first, so the flag is set while the lock is still held.
  struct Publish {
    std::atomic<bool>& flag;
    ~Publish() { flag.store(true, std::memory_order_release); }
  } publish{m_bParsed};
  if (m_pAbbreviatedData && !m_pAbbreviatedData->IsEmpty()) {
    if (AbbrDataToPathData() != 0) {
      LogError(XPL_LOG_PATH_BADABBR);
      return XPL_LOG_PATH_BADABBR;
    }
  } else if (!m_pPathData.empty()) {
    // A drawing command needs a point to start from, so the first element must be one that
    // supplies its own: a start, a rectangle or an ellipse.
    const int first = m_pPathData.front()->GetType();
    if (first != XPL_PATH_START && first != XPL_PATH_RECT && first != XPL_PATH_ELLIPSE) {
      LogError(XPL_LOG_PATH_NOSTART);
      return XPL_LOG_PATH_NOSTART;
    }
    // Reserving only saves reallocations, so running out of memory here is ignored.
    try {
      size_t operands = 0;
      for (const auto& element : m_pPathData) operands += OperandCount(element->GetType());
      m_vCommands.reserve(m_vCommands.size() + m_pPathData.size());
      m_vCoords.reserve(m_vCoords.size() + operands);
    } catch (const std::bad_alloc&) {
      // Appending grows as it can.
    }
    // The current point is passed from element to element, because cubic curves and unclosed close
    // elements depend on it. Results are not checked: a refused element adds no command and the
    // ones after it are still added.
    __DK_POS current;
    for (const auto& element : m_pPathData) element->AddToPath(this, current);
  }
  // Text holding only blanks converts without error but yields no command, and is reported here.
  if (m_vCommands.empty()) {
    LogError(XPL_LOG_PATH_NODATA);
    return XPL_LOG_PATH_NODATA;
  }
  // From here the command form is the only copy. The error returns above skip this, so a source
  // that failed to convert is kept.
  ClearParsedData();
  return 0;
}

// Reads the text in two passes, one to size the arrays and one to append. Any failure stops it and
// leaves the commands appended so far. A nonzero result makes FullParsePathData log and return
// XPL_LOG_PATH_BADABBR, whatever the code was.
long CXPLPath::AbbrDataToPathData() {
  const char* text = m_pAbbreviatedData ? m_pAbbreviatedData->GetText() : nullptr;
  if (!text || !*text) return 0;
  // Keeps the editing calls below from starting a parse of their own.
  m_bParseStarted = true;
  m_vCommands.clear();
  m_vCoords.clear();
  const char* p = text;
  while (*p == ' ') ++p;
  if (*p && *p != 'S' && *p != 'R' && *p != 'E') {
    LogError(XPL_LOG_PATH_NOSTART);
    return XPL_LOG_PATH_NOSTART;
  }
  try {
    // "S 0 0 L 10 0 C" counts 3 commands and 2 + 2 + 1 = 5 operands; close takes its stored
    // operand although none is written. The totals only size the arrays, so a miscount in
    // malformed text does not change the result.
    size_t commands = 0, operands = 0;
    for (const char* q = text; *q; ++q) {
      if (int code = CommandOfLetter(*q)) {
        ++commands;
        operands += OperandCount(code);
      }
    }
    m_vCommands.reserve(commands);
    m_vCoords.reserve(operands);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  p = text;
  for (;;) {
    while (*p == ' ') ++p;
    if (!*p) return 0;
    // The letter is consumed before its numbers, and blanks after it are optional, so "S1 2" reads
    // like "S 1 2".
    const int code = CommandOfLetter(*p++);
    if (!code) return DKR_FAILED;
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < WrittenCount(code); ++i) {
      while (*p == ' ') ++p;
      if (!*p) return DKR_FAILED;
      v[i] = Str2Double(p, &p);
      if (!UsableCoord(v[i])) return DKR_FAILED;
    }
    long rc = 0;
    switch (code) {
      case XPL_PATH_START: rc = StartSubPath({v[0], v[1]}); break;
      case XPL_PATH_MOVE: rc = SetCurrentPoint({v[0], v[1]}); break;
      case XPL_PATH_LINE: rc = AddLine({v[0], v[1]}); break;
      case XPL_PATH_QUAD: rc = AddQuadraticBezier({v[0], v[1]}, {v[2], v[3]}); break;
      case XPL_PATH_CUBIC:
        rc = AddCubicBezier({v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]});
        break;
      // The text gives radii, rotation, flags and then the end point, while storage puts the end
      // point first: "A 10 5 0 0 1 30 40" is stored as 30 40 10 5 0 0 1.
      case XPL_PATH_ARC: rc = AddArc(v[0], v[1], v[2], v[3] != 0, v[4] != 0, {v[5], v[6]}); break;
      case XPL_PATH_CLOSE: rc = CloseSubPath(true); break;
      case XPL_PATH_RECT: rc = AddRect({v[0], v[1]}, v[2], v[3]); break;
      case XPL_PATH_ELLIPSE: rc = AddEllipse({v[0], v[1]}, v[2], v[3], v[4]); break;
      default: rc = 1; break;
    }
    // Unlike the element form, a refused command ends the conversion: a rectangle of zero width
    // fails the text from that point on.
    if (rc) return rc;
  }
}

// Must come before the path is first parsed, since FullParsePathData converts only once. Any
// earlier source is dropped first, and a null or empty text leaves none.
long CXPLPath::InitFromAbbrData(const wchar_t* text) {
  ClearParsedData();
  if (text && *text) {
    m_pAbbreviatedData.reset(new (std::nothrow) AnsiString());
    if (!m_pAbbreviatedData) return DKR_OUTOFMEMORY;
    try {
      *m_pAbbreviatedData = text;
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
  }
  return FullParsePathData();
}

void CXPLPath::ClearParsedData() {
  m_pAbbreviatedData.reset();
  m_pPathData.clear();
  m_pPathData.shrink_to_fit();
}

// Empties the command form but leaves the source and the parse flags alone, so a path already
// parsed stays empty until it is edited again.
void CXPLPath::ClearData() {
  m_vCommands.clear();
  m_vCoords.clear();
}

// Checks all operands before storing any, so a refused command leaves both arrays unchanged. The
// parse lock is held for appends made during the parse; later edits run without it.
long CXPLPath::Append(int code, const double* operands) {
  const int n = OperandCount(code);
  for (int i = 0; i < n; ++i)
    if (!UsableCoord(operands[i])) return DKR_INVALIDARG;
  const size_t had = m_vCoords.size();
  try {
    m_vCoords.insert(m_vCoords.end(), operands, operands + n);
    m_vCommands.push_back(static_cast<uint8_t>(code));
  } catch (const std::bad_alloc&) {
    m_vCoords.resize(had);  // the invariant holds: operands only with their command
    return DKR_OUTOFMEMORY;
  }
  return 0;
}

// A start directly after a start replaces its point instead of adding a command: "S 1 1 S 2 2"
// keeps one start at (2, 2). That overwrite bypasses Append, so the coordinates are checked here,
// before the old ones are touched.
long CXPLPath::StartSubPath(const __DK_POS& p) {
  if (long rc = FullParsePathData()) return rc;
  const double ops[2] = {p.x, p.y};
  if (!m_vCommands.empty() && m_vCommands.back() == XPL_PATH_START) {
    if (!UsableCoord(p.x) || !UsableCoord(p.y)) return DKR_INVALIDARG;
    m_vCoords[m_vCoords.size() - 2] = p.x;
    m_vCoords[m_vCoords.size() - 1] = p.y;
    return 0;
  }
  return Append(XPL_PATH_START, ops);
}

// Consecutive moves collapse into the last one, in the same way as starts.
long CXPLPath::SetCurrentPoint(const __DK_POS& p) {
  if (long rc = FullParsePathData()) return rc;
  const double ops[2] = {p.x, p.y};
  if (!m_vCommands.empty() && m_vCommands.back() == XPL_PATH_MOVE) {
    if (!UsableCoord(p.x) || !UsableCoord(p.y)) return DKR_INVALIDARG;
    m_vCoords[m_vCoords.size() - 2] = p.x;
    m_vCoords[m_vCoords.size() - 1] = p.y;
    return 0;
  }
  return Append(XPL_PATH_MOVE, ops);
}

long CXPLPath::AddLine(const __DK_POS& p) {
  if (long rc = FullParsePathData()) return rc;
  const double ops[2] = {p.x, p.y};
  return Append(XPL_PATH_LINE, ops);
}

long CXPLPath::AddQuadraticBezier(const __DK_POS& control, const __DK_POS& end) {
  if (long rc = FullParsePathData()) return rc;
  const double ops[4] = {control.x, control.y, end.x, end.y};
  return Append(XPL_PATH_QUAD, ops);
}

long CXPLPath::AddCubicBezier(const __DK_POS& c1, const __DK_POS& c2, const __DK_POS& end) {
  if (long rc = FullParsePathData()) return rc;
  const double ops[6] = {c1.x, c1.y, c2.x, c2.y, end.x, end.y};
  return Append(XPL_PATH_CUBIC, ops);
}

long CXPLPath::AddArc(double rx, double ry, double rotation, bool largeArc, bool sweep,
                      const __DK_POS& end) {
  if (long rc = FullParsePathData()) return rc;
  const double ops[7] = {end.x, end.y, rx, ry, rotation, largeArc ? 1.0 : 0.0, sweep ? 1.0 : 0.0};
  return Append(XPL_PATH_ARC, ops);
}

// Stores a close only after a line, curve or arc. After a start, move, rectangle, ellipse or
// another close it does nothing and returns 0, so closing twice adds one command. The range test
// relies on the codes from line to arc being consecutive.
long CXPLPath::CloseSubPath(bool close) {
  if (long rc = FullParsePathData()) return rc;
  if (!close || m_vCommands.empty()) return 0;
  const int last = m_vCommands.back();
  if (last < XPL_PATH_LINE || last > XPL_PATH_ARC) return 0;
  const double ops[1] = {1.0};
  return Append(XPL_PATH_CLOSE, ops);
}

long CXPLPath::AddRect(const __DK_POS& corner, double width, double height) {
  if (long rc = FullParsePathData()) return rc;
  if (!UsableCoord(width) || !UsableCoord(height)) return DKR_INVALIDARG;
  // Zero and negative sizes are logged and refused; CalcBoundary can then take the corner and its
  // opposite as the extremes.
  if (!(width > 0) || !(height > 0)) {
    LogError(XPL_LOG_PATH_BADRECT);
    return XPL_LOG_PATH_BADRECT;
  }
  const double ops[4] = {corner.x, corner.y, width, height};
  return Append(XPL_PATH_RECT, ops);
}

long CXPLPath::AddEllipse(const __DK_POS& center, double radius, double eccentricity,
                          double rotation) {
  if (long rc = FullParsePathData()) return rc;
  if (!UsableCoord(radius) || !UsableCoord(eccentricity)) return DKR_INVALIDARG;
  if (!(radius > 0)) {
    LogError(XPL_LOG_PATH_BADRADIUS);
    return XPL_LOG_PATH_BADRADIUS;
  }
  // An eccentricity outside 0 to 1 is logged but not refused: it becomes 0, which draws a circle
  // of the given radius.
  if (eccentricity < 0 || eccentricity > 1) {
    LogError(XPL_LOG_PATH_BADECCENTRICITY);
    eccentricity = 0;
  }
  const double ops[5] = {center.x, center.y, radius, eccentricity, rotation};
  return Append(XPL_PATH_ELLIPSE, ops);
}

// Moves the first start of the path, or adds one to an empty path. A path that opens with a
// rectangle or ellipse has no start to move and returns XPLR_PATH_NOTSTART.
long CXPLPath::SetStartPos(const __DK_POS& p) {
  if (long rc = FullParsePathData()) return rc;
  if (m_vCommands.empty()) {
    const double ops[2] = {p.x, p.y};
    return Append(XPL_PATH_START, ops);
  }
  if (m_vCommands.front() != XPL_PATH_START) return XPLR_PATH_NOTSTART;
  if (!UsableCoord(p.x) || !UsableCoord(p.y)) return DKR_INVALIDARG;
  m_vCoords[0] = p.x;
  m_vCoords[1] = p.y;
  return 0;
}

// Operands have no index of their own, so the offset is summed over all earlier commands; to read
// a whole path, GetAllPathOp does it in one pass. Only the entries of data that the command uses
// are written.
long CXPLPath::GetPathOpByIndex(unsigned index, __XEK_PATHOP& op) const {
  if (index >= m_vCommands.size()) return DKR_INVALIDARG;
  size_t at = 0;
  for (unsigned i = 0; i < index; ++i) at += OperandCount(m_vCommands[i]);
  op.type = m_vCommands[index];
  for (int i = 0; i < OperandCount(op.type); ++i) op.data[i] = m_vCoords[at + i];
  return 0;
}

// The caller's array must have room for one entry per command; its size is not passed or checked.
long CXPLPath::GetAllPathOp(__XEK_PATHOP* ops) const {
  if (!ops) return DKR_INVALIDARG;
  size_t at = 0;
  for (size_t i = 0; i < m_vCommands.size(); ++i) {
    ops[i].type = m_vCommands[i];
    for (int k = 0; k < OperandCount(ops[i].type); ++k) ops[i].data[k] = m_vCoords[at + k];
    at += OperandCount(ops[i].type);
  }
  return 0;
}

// Valid only while the enumerator stands on a command. The operand pointer goes straight into
// m_vCoords, so an edit to the path can invalidate it.
int CXPLPath::Enumerator::Current(const double*& operands, __DK_POS* before) {
  operands = m_pPath->m_vCoords.data() + m_nOperand;
  if (before) *before = m_current;
  return m_pPath->m_vCommands[m_nCommand];
}

// The end point is computed before the operand offset advances, because it needs the operands of
// the command being left. Returns false once the last command has been passed, and Current must
// not be called after that.
bool CXPLPath::Enumerator::MoveNext() {
  if (m_nCommand >= m_pPath->m_vCommands.size()) return false;
  const int code = m_pPath->m_vCommands[m_nCommand];
  m_current = XPLPathCommandEnd(code, m_pPath->m_vCoords.data() + m_nOperand, m_current);
  m_nOperand += OperandCount(code);
  ++m_nCommand;
  return m_nCommand < m_pPath->m_vCommands.size();
}
