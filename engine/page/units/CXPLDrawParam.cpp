// Draw parameters, colour spaces and palettes: binding after parse, inheritance along the
// base chain, and loading the device's brush and pen.
//
// The base chain comes from documents, so nothing guarantees it ends: a parameter may name
// itself or a parameter that names it back. Links are checked when they are made (a looping
// or overlong link is refused and logged) and every walk is bounded as well, so the getters
// always end.
#include "engine/page/units/CXPLDrawParam.h"

#include "engine/base/DKGeometry.h"
#include "engine/model/base/CXPLResource.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/page/device/IDKOutputObjects.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <cmath>
#include <cwchar>
#include <limits>
#include <mutex>
#include <new>

namespace {

__DK_COLOR MakeNoDefColor() {
  __DK_COLOR c;
  c.type = 2;
  return c;
}

// Only real-typed channels can hold NaN or infinity, so colours of other types pass unchecked.
bool FiniteColor(const __DK_COLOR& c) {
  for (int i = 0; i < c.count; ++i)
    if (c.IsRealType() && !std::isfinite(c.RealAt(i))) return false;
  return true;
}

// The number reader saturates an overflow at the largest double: that, like any value that
// is not finite, counts as unset.
bool Usable(double v) {
  return std::isfinite(v) && std::fabs(v) < std::numeric_limits<double>::max();
}

// Resetting to null means unset, so a parameter with an unusable width takes its base's width
// instead.
template <typename T>
void DropUnusable(std::unique_ptr<T>& value) {
  if (value && !Usable(static_cast<double>(*value))) value.reset();
}

uint8_t ScaleAlpha(uint8_t a, float alpha) {
  // An alpha this close to 1 must not go through the truncation below: 0.99999 times 255 is
  // 254.997, which would come out as 254.
  if (std::fabs(alpha - 1.0) < 1e-4) return a;
  double v = static_cast<double>(alpha) * a;
  // Out-of-range factors are clamped: for a channel of 200, alpha 0.5 gives 100, alpha 2 gives 255
  // and alpha -1 gives 0.
  if (!(v > 0)) return 0;  // also NaN
  return v >= 255 ? 255 : static_cast<uint8_t>(v);
}

}  // namespace

const __DK_COLOR CXPLDrawParam::m_sNoDefColor = MakeNoDefColor();

CXPLDrawParam::CXPLDrawParam() {
  // Giving the colours a type does not make them set; m_bFillSet and m_bStrokeSet decide that, and
  // until they are true the getters pass on to the base.
  m_fillColor.type = 2;
  m_strokeColor.type = 2;
}

CXPLDrawParam::~CXPLDrawParam() = default;

void* CXPLDrawParam::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast matters because the class has two bases: the untyped pointer must hold the address
    // of the IXEKDrawParam part, not that of the whole object.
    case XEK_IID_IXEKDrawParam: return static_cast<IXEKDrawParam*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKDrawParamEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

// The order counts: the colour space is bound before the colours are converted, since the
// conversion needs its bit depth and palette. A Relative of 0 means no base.
long CXPLDrawParam::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_FAILED;
  if (CXPLResource* resource = collection->GetResource()) {
    if (m_nRelative != 0) {
      auto* base =
          static_cast<CXPLDrawParam*>(XPLLookUpBaseUnit(resource, m_nRelative, XEK_UNIT_DRAWPARAM));
      if (base) {
        SetBaseDrawParam(base);
      } else {
        // The resource is stored before the flag, and the release store publishes both, so a
        // thread that sees the flag in GetBaseDrawParam also sees the resource to look in.
        m_pPendingResource = resource;
        m_bBasePending.store(true, std::memory_order_release);
      }
    }
    // Unlike the base parameter, a colour space not found here is not looked up again.
    if (m_pColorSpace && *m_pColorSpace != 0)
      m_pColorSpaceUnit = static_cast<CXPLColorSpace*>(
          XPLLookUpBaseUnit(resource, *m_pColorSpace, XEK_UNIT_COLORSPACE));
  }
  DropUnusable(m_pWidth);
  DropUnusable(m_pMiterLimit);
  // One unusable number drops the whole dash, so the parameter inherits its base's complete
  // pattern rather than keeping a damaged one.
  if (m_pDash) {
    bool finite = Usable(m_pDash->offset);
    for (double d : m_pDash->lengths) finite = finite && Usable(d);
    if (!finite) m_pDash.reset();
  }
  if (m_pFillColor) {
    ColorData2Color(m_pFillColor.get(), m_fillColor, m_pColorSpaceUnit);
    m_bFillSet = true;
    m_pFillColor.reset();
  }
  if (m_pStrokeColor) {
    ColorData2Color(m_pStrokeColor.get(), m_strokeColor, m_pColorSpaceUnit);
    m_bStrokeSet = true;
    m_pStrokeColor.reset();
  }
  CXPLBaseUnit::PostParse(collection);
  return 0;
}

// One lock serves all parameters, so while LinkBase checks a chain no other parameter's link can
// change through SetBaseDrawParam or a late lookup. It is not recursive: code holding it must not
// call GetBaseDrawParam on a pending parameter.
std::mutex& CXPLDrawParam::LateLookupLock() {
  static std::mutex lock;
  return lock;
}

CXPLDrawParam* CXPLDrawParam::GetBaseDrawParam() const {
  // The acquire pairs with the release stores of this flag: a thread that reads false also sees
  // the finished m_pBase, and so takes no lock.
  if (m_bBasePending.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(LateLookupLock());
    // Tested again because another thread may have done the lookup while this one waited for the
    // lock.
    if (m_bBasePending.load(std::memory_order_relaxed)) {
      auto* base = static_cast<CXPLDrawParam*>(
          XPLLookUpBaseUnit(m_pPendingResource, m_nRelative, XEK_UNIT_DRAWPARAM));
      // LinkBase rather than SetBaseDrawParam, which would take the lock already held here. If
      // nothing is found or the link is refused, m_pBase stays as it is and the flag is still
      // cleared.
      if (base) const_cast<CXPLDrawParam*>(this)->LinkBase(base);
      m_pPendingResource = nullptr;  // looked up once
      m_bBasePending.store(false, std::memory_order_release);
    }
  }
  return m_pBase;
}

// An explicit choice cancels a pending lookup, even when the link is then refused; in that case
// m_pBase keeps its former value.
bool CXPLDrawParam::SetBaseDrawParam(CXPLDrawParam* base) {
  std::lock_guard<std::mutex> hold(LateLookupLock());
  m_pPendingResource = nullptr;
  m_bBasePending.store(false, std::memory_order_release);
  return LinkBase(base);
}

bool CXPLDrawParam::LinkBase(CXPLDrawParam* base) {
  // Only links already made are followed: a base whose own base is still to be looked up
  // is checked again when that link is made. With this parameter the chain must stay within
  // kMaxChain.
  const CXPLDrawParam* p = base;
  // With kMaxChain 64 a base chain of 63 runs out at null and is accepted, making 64 with this
  // parameter; a chain of 64 leaves p set and is refused. The count also ends the walk in a loop
  // that does not pass through this parameter.
  for (int members = 0; p && p != this && members < kMaxChain - 1; p = p->m_pBase) ++members;
  if (p) {
    if (CXPLParserLogger* logger = GetLogger()) {
      // The longer text has 52 fixed characters; with two numbers of at most 20 characters each
      // and the terminator that makes 93, so 96 is enough. A longer message needs a larger buffer.
      wchar_t text[96];
      std::swprintf(text, sizeof text / sizeof *text,
                    p == this ? L"DrawParam object %ld: Relative %ld loops back to it."
                              : L"DrawParam object %ld: Relative %ld makes too long a chain.",
                    GetID(), base->GetID());
      logger->AddWarning(XPL_LOG_DRAWPARAM_LOOP, text);
    }
    return false;
  }
  m_pBase = base;
  return true;
}

// Each setting is searched for on its own, so the width may come from this parameter and the cap
// from its base. The pointer returned leads into the parameter that supplied the value and lasts
// no longer than that value does.
template <typename T, typename Pick>
const T* CXPLDrawParam::FirstAlongChain(bool thisOnly, Pick pick) const {
  const CXPLDrawParam* p = this;
  for (int depth = 0; p && depth < kMaxChain; ++depth) {
    if (const T* value = pick(*p)) return value;
    if (thisOnly) break;
    // Goes through the getter instead of m_pBase, so that a base still pending is looked up on the
    // way.
    p = p->GetBaseDrawParam();
  }
  return nullptr;
}

// out is reset first, so a caller that ignores the result still reads zero channels.
bool CXPLDrawParam::FillIn(const __DK_COLOR* color, __DK_ARGBCOLOR& out) {
  out = __DK_ARGBCOLOR();
  if (!color) return false;
  DKColor2ARGB(*color, out);
  return true;
}

int CXPLDrawParam::GetFillColor(__DK_ARGBCOLOR& out, bool thisOnly) const {
  return FillIn(FirstAlongChain<__DK_COLOR>(thisOnly,
                                            [](const CXPLDrawParam& p) {
                                              // The colour member exists whether or not it was
                                              // given, so the flag takes the part that a null
                                              // pointer plays for the other settings.
                                              return p.m_bFillSet ? &p.m_fillColor : nullptr;
                                            }),
                out)
             ? 1
             : 0;
}

int CXPLDrawParam::GetStrokeColor(__DK_ARGBCOLOR& out, bool thisOnly) const {
  return FillIn(FirstAlongChain<__DK_COLOR>(thisOnly,
                                            [](const CXPLDrawParam& p) {
                                              return p.m_bStrokeSet ? &p.m_strokeColor : nullptr;
                                            }),
                out)
             ? 1
             : 0;
}

double CXPLDrawParam::GetLineWidth(bool thisOnly) const {
  const double* v = FirstAlongChain<double>(
      thisOnly, [](const CXPLDrawParam& p) -> const double* { return p.m_pWidth.get(); });
  return v ? *v : 0;
}

DK_LINEJOIN_TYPE CXPLDrawParam::GetLineJoin(bool thisOnly) const {
  const DK_LINEJOIN_TYPE* v = FirstAlongChain<DK_LINEJOIN_TYPE>(
      thisOnly, [](const CXPLDrawParam& p) -> const DK_LINEJOIN_TYPE* { return p.m_pJoin.get(); });
  return v ? *v : 0;
}

void CXPLDrawParam::GetLineDashStyle(double& offset, const double*& lengths, int& count,
                                     bool thisOnly) const {
  // A dash that is set but has no lengths still ends the search: the caller gets its offset, null
  // and count 0, not the base's pattern.
  const __XPL_DASH* dash = FirstAlongChain<__XPL_DASH>(
      thisOnly, [](const CXPLDrawParam& p) -> const __XPL_DASH* { return p.m_pDash.get(); });
  offset = dash ? dash->offset : 0;
  lengths = dash && !dash->lengths.empty() ? dash->lengths.data() : nullptr;
  count = dash ? static_cast<int>(dash->lengths.size()) : 0;
}

DK_LINECAP_TYPE CXPLDrawParam::GetLineCap(bool thisOnly) const {
  const DK_LINECAP_TYPE* v = FirstAlongChain<DK_LINECAP_TYPE>(
      thisOnly, [](const CXPLDrawParam& p) -> const DK_LINECAP_TYPE* { return p.m_pCap.get(); });
  return v ? *v : 0;
}

double CXPLDrawParam::GetMiterLimit(bool thisOnly) const {
  const double* v = FirstAlongChain<double>(
      thisOnly, [](const CXPLDrawParam& p) -> const double* { return p.m_pMiterLimit.get(); });
  return v ? *v : 10.0;
}

CXPLColorSpace* CXPLDrawParam::GetColorSpace(bool thisOnly) const {
  // With thisOnly the parameter's own colour space is the answer even when it is null.
  if (thisOnly || m_pColorSpaceUnit) return m_pColorSpaceUnit;
  const CXPLColorSpace* space = FirstAlongChain<CXPLColorSpace>(
      false, [](const CXPLDrawParam& p) -> const CXPLColorSpace* { return p.m_pColorSpaceUnit; });
  return const_cast<CXPLColorSpace*>(space);
}

// Null tells a caller that no colour is set along the chain, which the reference getters hide
// behind m_sNoDefColor; XPLApplyDrawParam relies on the difference.
const __DK_COLOR* CXPLDrawParam::GetPFillColor() const {
  return FirstAlongChain<__DK_COLOR>(false, [](const CXPLDrawParam& p) {
    return p.m_bFillSet ? &p.m_fillColor : nullptr;
  });
}

const __DK_COLOR* CXPLDrawParam::GetPStrokeColor() const {
  return FirstAlongChain<__DK_COLOR>(false, [](const CXPLDrawParam& p) {
    return p.m_bStrokeSet ? &p.m_strokeColor : nullptr;
  });
}

const __XPL_DASH* CXPLDrawParam::GetPDashStyle() const {
  return FirstAlongChain<__XPL_DASH>(
      false, [](const CXPLDrawParam& p) -> const __XPL_DASH* { return p.m_pDash.get(); });
}

const __DK_COLOR& CXPLDrawParam::GetFillColor() const {
  const __DK_COLOR* c = GetPFillColor();
  return c ? *c : m_sNoDefColor;
}

const __DK_COLOR& CXPLDrawParam::GetStrokeColor() const {
  const __DK_COLOR* c = GetPStrokeColor();
  return c ? *c : m_sNoDefColor;
}

// Setting the flag ends inheritance: from here on this colour hides the base's.
void CXPLDrawParam::SetFillColor(const __DK_COLOR& color) {
  m_fillColor = color;
  m_bFillSet = true;
}

void CXPLDrawParam::SetStrokeColor(const __DK_COLOR& color) {
  m_strokeColor = color;
  m_bStrokeSet = true;
}

void CXPLDrawParam::SetLineWidth(double width) {
  if (!m_pWidth) m_pWidth = std::make_unique<double>(0);
  *m_pWidth = width;
}

void CXPLDrawParam::SetDashStyle(const __XPL_DASH& dash) {
  // GetPDashStyle may have handed out this very dash, and then there is nothing to copy. A dash
  // that came from a base is copied into one of this parameter's own.
  if (&dash == m_pDash.get()) return;
  if (!m_pDash) m_pDash = std::make_unique<__XPL_DASH>();
  *m_pDash = dash;
}

long __XPL_PALETTE::PostParse(CXPLColorSpace* colorSpace) {
  if (!colorSpace) return DKR_FAILED;
  CXPLParserLogger* logger = colorSpace->GetLogger();
  const unsigned long id = static_cast<unsigned long>(colorSpace->GetID());
  if (m_pColors.empty()) {
    m_nCount = 0;
    if (logger) logger->AddWarning(XPL_LOG_PALETTE_EMPTY, id);
    return 0;
  }
  const size_t have = m_pColors.size();
  if (m_nCount == have) return 0;
  // The count is only ever lowered: 10 with four colours becomes 4, while 2 with four colours
  // stays 2 and hides the last two. Both cases are logged.
  if (m_nCount > have) m_nCount = static_cast<unsigned>(have);
  if (logger) logger->AddWarning(XPL_LOG_PALETTE_COUNT, id);
  const unsigned bits = colorSpace->GetBitsInForce();
  if (bits != 8)
    for (const auto& color : m_pColors) ColorValuesToRGB(*color, bits);
  return 0;
}

CXPLColorSpace::~CXPLColorSpace() = default;

void* CXPLColorSpace::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

void CXPLColorSpace::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  if (m_pProfile && !m_pProfile->GetLocation().IsEmpty()) locs.push_back(m_pProfile->GetLocation());
}

long CXPLColorSpace::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection || !collection->GetResource()) return XPLR_COLORSPACE_NORESOURCE;
  // For other types the bits in force keep their former value, 0 unless something else set them.
  if (m_nType >= 1 && m_nType <= 3) {
    unsigned bits = m_nBitsPerComponent;
    if (bits == 0) {
      bits = 8;
      if (CXPLParserLogger* logger = GetLogger())
        logger->AddWarning(XPL_LOG_COLORSPACE_NOBPC, static_cast<unsigned long>(GetID()));
    } else if (bits != 1 && bits != 8 && bits != 24 && bits != 32) {
      if (CXPLParserLogger* logger = GetLogger())
        logger->AddError(XPL_LOG_COLORSPACE_BADBPC, static_cast<unsigned long>(GetID()));
      // Leaving here skips the base class's post-parse below.
      return XPL_LOG_COLORSPACE_BADBPC;
    }
    m_nBitsInForce = bits;
  }
  if (m_pProfile) m_pProfile->SetParent(this);
  long rc = CXPLBaseUnit::PostParse(collection);
  // Only the general failure is replaced by this class's own code; other results pass through
  // unchanged.
  return rc == DKR_FAILED ? XPLR_COLORSPACE_REGISTER : rc;
}

const __DK_COLOR* CXPLColorSpace::GetPaletteColor(unsigned index) const {
  // Both bounds are needed: the count may be lower than the number of colours, and before the
  // palette's post-parse it may also be higher.
  if (index >= m_palette.m_nCount || index >= m_palette.m_pColors.size()) return nullptr;
  return m_palette.m_pColors[index].get();
}

long CXPLColorSpace::GetColor(__DK_ARGBCOLOR& out, unsigned index) const {
  const __DK_COLOR* color = GetPaletteColor(index);
  if (!color) return DKR_FAILED;
  // Converted on a copy, so that repeated calls do not convert the palette entry again and again.
  __DK_COLOR copy = *color;
  ColorValuesToRGB(copy, 8);
  DKColor2ARGB(copy, out);
  return 0;
}

int ColorData2Color(const __DK_COLORDATA* data, __DK_COLOR& out, const CXPLColorSpace* space) {
  if (!data) return 0;
  // A direct value takes precedence over a palette index. The work is done on a copy, so the data
  // stay as read and out is not touched when the value is refused.
  if (data->m_pValue) {
    if (!FiniteColor(*data->m_pValue)) return 0;
    __DK_COLOR color = *data->m_pValue;
    if (space && space->GetBitsInForce() != 8) ColorValuesToRGB(color, space->GetBitsInForce());
    out = color;
    return 1;  // converted (a flag, not a result code)
  }
  // Negative indexes are turned away before the cast to unsigned, which would make -1 a very large
  // index.
  if (data->m_nIndex < 0 || !space) return 0;
  const __DK_COLOR* entry = space->GetPaletteColor(static_cast<unsigned>(data->m_nIndex));
  if (entry) out = *entry;
  return 1;  // a flag, not a result code
}

void XPLUpdateDrawParam(IDKOutputBrush* brush, IDKOutputPen* pen, const __DK_COLOR* fill,
                        const __DK_COLOR* stroke, float alpha, double scale, double width,
                        DK_LINEJOIN_TYPE join, const __XPL_DASH* dash, DK_LINECAP_TYPE cap,
                        double miterLimit) {
  if (brush) {
    __DK_RGBQUAD q;
    if (fill) {
      q = fill->quad;
      q.alpha = ScaleAlpha(fill->quad.alpha, alpha);
    } else {
      // Without a fill colour the brush becomes fully transparent white.
      q.red = q.green = q.blue = 255;
      q.alpha = 0;
    }
    brush->SetBrushColor(q);
  }
  if (!pen) return;
  __DK_RGBQUAD q;
  if (stroke) {
    q = stroke->quad;
    q.alpha = ScaleAlpha(stroke->quad.alpha, alpha);
  } else {
    q.alpha = 255;
  }
  pen->SetPenColor(q);
  const double w = scale * width;
  // Two finite factors can still overflow when multiplied; such a width is set as 0.
  pen->SetPenWidth(std::isfinite(w) ? w : 0);
  pen->SetLineCap(cap);
  pen->SetLineJoin(join);
  pen->SetLineMiterLimit(miterLimit);
  // Clearing the lowest bit rounds down to an even number, so dashes and gaps come in pairs: 5
  // lengths give 4, and a single length gives 0 and a solid line.
  const size_t n = dash ? dash->lengths.size() & ~static_cast<size_t>(1) : 0;
  if (n >= 2) {
    std::vector<double> scaled(n);
    bool finite = std::isfinite(dash->offset * scale);
    for (size_t i = 0; i < n; ++i) {
      scaled[i] = dash->lengths[i] * scale;
      finite = finite && std::isfinite(scaled[i]);
    }
    // A single length or offset that overflows under the scale gives up the whole pattern for a
    // solid line.
    if (finite) {
      pen->SetDashStyle(DK_DASHSTYLE_CUSTOM);
      pen->SetDashPatternAndOffset(scaled.data(), static_cast<int>(n), dash->offset * scale);
      return;
    }
  }
  // Set explicitly because the pen belongs to the device and would otherwise keep the dash of an
  // earlier drawing.
  pen->SetDashStyle(DK_DASHSTYLE_SOLID);
}

void XPLApplyDrawParam(ICPKOutputSystem* device, const CXPLDrawParam* param, float alpha,
                       const __DK_MATRIX& matrix, bool& fill, bool& stroke) {
  __DK_COLOR black;
  black.type = 2;
  black.quad.alpha = 255;
  // Black stands in only when there is no parameter at all; a parameter without a colour replaces
  // these with null.
  const __DK_COLOR* fillColor = &black;
  const __DK_COLOR* strokeColor = &black;
  double width = 0, miter = 0;
  DK_LINEJOIN_TYPE join = 0;
  DK_LINECAP_TYPE cap = 0;
  const __XPL_DASH* dash = nullptr;
  if (param) {
    fillColor = param->GetPFillColor();
    strokeColor = param->GetPStrokeColor();
    width = param->GetLineWidth(false);
    join = param->GetLineJoin(false);
    cap = param->GetLineCap(false);
    miter = param->GetMiterLimit(false);
    dash = param->GetPDashStyle();
    // The flags can only be cleared here: a caller that passed false gets false back even if the
    // parameter has a colour.
    fill = fill && fillColor;
    stroke = stroke && strokeColor;
  }
  // Width and dashes are scaled by the matrix's horizontal scale alone, so a matrix that stretches
  // the axes differently does not distort the line.
  XPLUpdateDrawParam(device->GetCurBrush(), device->GetCurPen(), fillColor, strokeColor, alpha,
                     GetAbsMatrixScaleX(matrix), width, join, dash, cap, miter);
}
