// The draw parameter and colour space editors.
#include "engine/editing/CXPLDrawParamEditor.h"

#include "engine/base/DKValueText.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/xml/parse/C5XMLNames.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// "FillColor" / "StrokeColor" with the colour in "Value".
long WriteColorElement(IEosXMLSAXWriter* writer, const wchar_t* name, const __DK_COLOR& color,
                       long startSite, long valueSite, long endSite) {
  // The value is an attribute, so it has to be written between the start and the end of the
  // element. Each of the three steps has its own site code, which tells the caller where writing
  // stopped.
  long rc = writer->WriteStartElement(name);
  if (rc != 0) return DKSiteCode(rc, startSite);
  CUnicodeString text;
  Color2Str(color, text);
  if ((rc = xpl_write::Attribute(writer, C5XML_COLOR_VALUE, text)) != 0)
    return DKSiteCode(rc, valueSite);
  if ((rc = writer->WriteEndElement(name)) != 0) return DKSiteCode(rc, endSite);
  return 0;
}

// Join and cap share the reader's swap of 1 and 2.
const wchar_t* LineStyleText(int value, long roundSite, long squareSite, long otherSite,
                             long& site) {
  if (value == 1) {
    site = roundSite;
    return L"2";
  }
  if (value == 2) {
    site = squareSite;
    return L"1";
  }
  // Both callers skip a stored 0, so only a value outside 0 to 2 gets here, and its element is
  // still written, as "0".
  site = otherSite;
  return L"0";
}

// The stored colour of this parameter alone: once its own is set, the first set one along the
// chain is its own.
const __DK_COLOR* OwnColor(const CXPLDrawParam* dp, bool fill) {
  // The getter with true serves only as the test, and argb just receives its result; the colour to
  // write comes from the second call. Null makes Write leave the element out, so an inherited
  // colour is not stored as the parameter's own.
  __DK_ARGBCOLOR argb;
  if (fill) return dp->GetFillColor(argb, true) ? dp->GetPFillColor() : nullptr;
  return dp->GetStrokeColor(argb, true) ? dp->GetPStrokeColor() : nullptr;
}

// Clamps a copy before the conversion, so ARGB2DKColor sees only channels in range and the
// caller's colour stays as it was: alpha 300 becomes 255, red -5 becomes 0, green 128 stays.
__DK_COLOR ClampedARGB(const __DK_ARGBCOLOR& in) {
  __DK_ARGBCOLOR c;
  c.alpha = std::clamp(in.alpha, 0, 255);
  c.red = std::clamp(in.red, 0, 255);
  c.green = std::clamp(in.green, 0, 255);
  c.blue = std::clamp(in.blue, 0, 255);
  __DK_COLOR color;
  ARGB2DKColor(c, color);
  return color;
}

}  // namespace

long XPLWriteUnitIDAttribute(IEosXMLSAXWriter* writer, const CXPLBaseUnit* unit) {
  if (!writer || !unit) return DKR_INVALIDARG;
  long id = unit->GetID();
  const bool temporary = id < 0;
  if (temporary) {
    CXPLParserContext* context = unit->GetParserContext();
    // A negative id is temporary and is written as a number above the context's highest: with a
    // maximum of 40, -1 is written as 41 and -3 as 43, so different temporary ids stay different.
    // The unit itself keeps its negative id.
    id = (context ? context->GetMaxUnitID() : 0) - id;
  }
  // The writer's own error code is dropped here; the code returned tells only whether a temporary
  // or a stored id failed.
  if (xpl_write::Attribute(writer, C5XML_ID, id) == 0) return 0;
  if (temporary) return XPLR_UED_WRITE_TEMPID;
  return XPLR_UED_WRITE_ID;
}

// ---- Colour space

CXPLColorSpace* CXPLColorSpaceEditor::ColorSpace() const {
  // The cast is unchecked: the constructor takes any CXPLObject, so whoever creates the editor
  // must pass a colour space.
  return static_cast<CXPLColorSpace*>(GetTarget());
}

void* CXPLColorSpaceEditor::QueryInterface(XEK_IID id) {
  // The cast must come before the conversion to void*: with several bases each interface can sit
  // at its own address, and the caller can only cast the result back to the interface it asked
  // for.
  if (id == XEK_IID_IXEKColorSpaceEditor) return static_cast<IXEKColorSpaceEditor*>(this);
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

long CXPLColorSpaceEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                           const __XPLPAGEMOVEVAR& var) {
  CXPLColorSpace* cs = ColorSpace();
  // A failing profile ends the move before the colour space's id is touched.
  if (CXPLEditorObject* profile = cs->m_pProfile ? cs->m_pProfile->GetEditorObj() : nullptr) {
    long rc = profile->DoChangeForMove(param, var);
    if (rc != 0) return rc;
  }
  // Only positive ids are remapped; zero and temporary negative ones stay as they are.
  if (cs->GetID() > 0) cs->SetID(param.CollectID(cs->GetID()));
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLColorSpaceEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION) {
  if (!writer) return DKR_INVALIDARG;
  CXPLColorSpace* cs = ColorSpace();
  long rc = XPLWriteUnitIDAttribute(writer, cs);
  if (rc != 0) return DKSiteCode(rc, XPLR_CSED_WRITE_UNIT);
  struct Row {
    const wchar_t* name;
    long site;
    long bitsSite;  // 0: no bits per component
  };
  static const Row kTypes[] = {
      {L"GRAY", XPLR_CSED_WRITE_GRAY, XPLR_CSED_WRITE_GRAYBITS},
      {L"RGB", XPLR_CSED_WRITE_RGB, XPLR_CSED_WRITE_RGBBITS},
      {L"ARGB", XPLR_CSED_WRITE_ARGB, XPLR_CSED_WRITE_ARGBBITS},
      {L"SCRGB", XPLR_CSED_WRITE_SCRGB, 0},
      {L"CMYK", XPLR_CSED_WRITE_CMYK, 0},
      {L"ACMYK", XPLR_CSED_WRITE_ACMYK, 0},
  };
  // Types count from 1 and the table from 0, so type 5 takes kTypes[4], "CMYK". This check keeps
  // the index inside the table; it runs after the ID attribute has been written.
  if (cs->m_nType < 1 || cs->m_nType > 6) return XPLR_CSED_WRITE_BADTYPE;
  const Row& row = kTypes[cs->m_nType - 1];
  if ((rc = xpl_write::TextAttribute(writer, C5XML_RES_TYPE, row.name)) != 0)
    return DKSiteCode(rc, row.site);
  // For the last three types a stored bit count is neither checked nor written.
  if (row.bitsSite != 0) {
    // A space read without the attribute holds what its post-parse settled on.
    const unsigned bits =
        cs->m_nBitsPerComponent != 0 ? cs->m_nBitsPerComponent : cs->m_nBitsInForce;
    // Zero fails too, so a GRAY, RGB or ARGB space with neither count set cannot be written.
    if (bits != 1 && bits != 8 && bits != 24 && bits != 32) return XPLR_CSED_BADBITS;
    if ((rc = xpl_write::Attribute(writer, C5XML_RES_BITSPERCOMPONENT, static_cast<int>(bits))) !=
        0)
      return DKSiteCode(rc, row.bitsSite);
  }
  if (cs->m_pProfile && !cs->m_pProfile->GetLocation().IsEmpty()) {
    // AbsToRelLoc gets a local copy, so the profile keeps its own location.
    CUnicodeString location = cs->m_pProfile->GetLocation();
    writer->AbsToRelLoc(location);
    if ((rc = xpl_write::Attribute(writer, C5XML_RES_PROFILE, location)) != 0)
      return DKSiteCode(rc, XPLR_CSED_WRITE_PROFILE);
  }
  return 0;
}

// ---- Draw parameter

CXPLDrawParam* CXPLDrawParamEditor::DrawParam() const {
  return static_cast<CXPLDrawParam*>(GetTarget());
}

void* CXPLDrawParamEditor::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKDrawParamEditor) return static_cast<IXEKDrawParamEditor*>(this);
  if (id == XEK_IID_IXEKBaseUnitEditor) return static_cast<IXEKBaseUnitEditor*>(this);
  return GetTarget() ? GetTarget()->QueryInterface(id) : nullptr;
}

long CXPLDrawParamEditor::DoChangeForMove(const __XPLPAGEMOVEPARAM& param,
                                          const __XPLPAGEMOVEVAR& var) {
  CXPLDrawParam* dp = DrawParam();
  // The ids this parameter refers to are looked up with GetNewID, while its own id below goes
  // through CollectID. Values of zero or less are left alone.
  if (dp->m_nRelative > 0) dp->m_nRelative = param.GetNewID(dp->m_nRelative);
  if (dp->m_pColorSpace && *dp->m_pColorSpace > 0)
    *dp->m_pColorSpace = param.GetNewID(*dp->m_pColorSpace);
  if (dp->GetID() > 0) dp->SetID(param.CollectID(dp->GetID()));
  return CXPLEditorObject::DoChangeForMove(param, var);
}

long CXPLDrawParamEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  CXPLDrawParam* dp = DrawParam();
  long rc = XPLWriteUnitIDAttribute(writer, dp);
  if (rc != 0) return DKSiteCode(rc, XPLR_DPED_WRITE_UNIT);
  if (dp->m_nRelative >= 1 &&
      (rc = xpl_write::Attribute(writer, C5XML_RES_RELATIVE, dp->m_nRelative)) != 0)
    return DKSiteCode(rc, XPLR_DPED_WRITE_RELATIVE);
  // Child elements start here. The ID and Relative attributes have to come before them, because an
  // XML start tag takes no attributes once the content has begun.
  if (dp->m_pColorSpace && *dp->m_pColorSpace >= 1 &&
      (rc = xpl_write::Element(writer, C5XML_RES_COLORSPACE, *dp->m_pColorSpace)) != 0)
    return DKSiteCode(rc, XPLR_DPED_WRITE_COLORSPACE);
  if (const __DK_COLOR* fill = OwnColor(dp, true)) {
    if ((rc = WriteColorElement(writer, C5XML_RES_FILLCOLOR, *fill, XPLR_DPED_WRITE_FILL_START,
                                XPLR_DPED_WRITE_FILL_VALUE, XPLR_DPED_WRITE_FILL_END)) != 0)
      return rc;
  }
  if (const __DK_COLOR* stroke = OwnColor(dp, false)) {
    if ((rc =
             WriteColorElement(writer, C5XML_RES_STROKECOLOR, *stroke, XPLR_DPED_WRITE_STROKE_START,
                               XPLR_DPED_WRITE_STROKE_VALUE, XPLR_DPED_WRITE_STROKE_END)) != 0)
      return rc;
  }
  if (dp->m_pWidth && *dp->m_pWidth > 0 &&
      (rc = xpl_write::Element(writer, C5XML_RES_WIDTH, *dp->m_pWidth)) != 0)
    return DKSiteCode(rc, XPLR_DPED_WRITE_WIDTH);
  long site = 0;
  // An unset join and a join of 0 both leave the element out.
  if (dp->m_pJoin && *dp->m_pJoin != 0) {
    const wchar_t* text =
        LineStyleText(*dp->m_pJoin, XPLR_DPED_WRITE_JOIN_ROUND, XPLR_DPED_WRITE_JOIN_BEVEL,
                      XPLR_DPED_WRITE_JOIN_OTHER, site);
    // Each call runs only if the one before succeeded, and all three share the site LineStyleText
    // chose for this value.
    rc = writer->WriteStartElement(C5XML_RES_JOIN);
    if (rc == 0) rc = writer->WriteValue(text, -1, false);
    if (rc == 0) rc = writer->WriteEndElement(C5XML_RES_JOIN);
    if (rc != 0) return DKSiteCode(rc, site);
  }
  // An offset without lengths is not written.
  if (dp->m_pDash && !dp->m_pDash->lengths.empty()) {
    CUnicodeString text;
    Dash2Str(dp->m_pDash->offset, dp->m_pDash->lengths.data(),
             static_cast<int>(dp->m_pDash->lengths.size()), text);
    if ((rc = xpl_write::Element(writer, C5XML_RES_DASH, text)) != 0)
      return DKSiteCode(rc, XPLR_DPED_WRITE_DASH);
  }
  if (dp->m_pCap && *dp->m_pCap != 0) {
    const wchar_t* text =
        LineStyleText(*dp->m_pCap, XPLR_DPED_WRITE_CAP_ROUND, XPLR_DPED_WRITE_CAP_SQUARE,
                      XPLR_DPED_WRITE_CAP_OTHER, site);
    rc = writer->WriteStartElement(C5XML_RES_CAP);
    if (rc == 0) rc = writer->WriteValue(text, -1, false);
    if (rc == 0) rc = writer->WriteEndElement(C5XML_RES_CAP);
    if (rc != 0) return DKSiteCode(rc, site);
  }
  // A limit within 0.0001 of 10 counts as 10 and is left out: 10.00005 gives no element, 10.5 does
  // from version 0x102 on. Unset, zero and negative limits are left out as well.
  if (version >= 0x102 && dp->m_pMiterLimit && *dp->m_pMiterLimit > 0 &&
      std::fabs(*dp->m_pMiterLimit - 10) > 0.0001 &&
      (rc = xpl_write::Element(writer, C5XML_RES_MITERLIMIT, *dp->m_pMiterLimit)) != 0)
    return DKSiteCode(rc, XPLR_DPED_WRITE_MITER);
  return 0;
}

long CXPLDrawParamEditor::SetBaseDrawParam(IXEKDrawParam* face) {
  auto* base = static_cast<CXPLDrawParam*>(face);
  CXPLDrawParam* dp = DrawParam();
  if (!dp->SetBaseDrawParam(base)) return DKR_INVALIDARG;
  // Write uses m_nRelative and not the linked object, so link and id must change together. A null
  // base gives 0, for which Write leaves the attribute out.
  dp->m_nRelative = base ? base->GetID() : 0;
  OnChange();
  return 0;
}

long CXPLDrawParamEditor::SetFillColor(const __DK_ARGBCOLOR& color) {
  DrawParam()->SetFillColor(ClampedARGB(color));
  OnChange();
  return 0;
}

long CXPLDrawParamEditor::SetStrokeColor(const __DK_ARGBCOLOR& color) {
  DrawParam()->SetStrokeColor(ClampedARGB(color));
  OnChange();
  return 0;
}

// The width is passed on unchecked; Write later leaves out one that is zero or negative.
long CXPLDrawParamEditor::SetLineWidth(double width) {
  DrawParam()->SetLineWidth(width);
  OnChange();
  return 0;
}

long CXPLDrawParamEditor::SetLineJoin(DK_LINEJOIN_TYPE join) {
  CXPLDrawParam* dp = DrawParam();
  // Allocated on first use only. If that fails, the method returns before OnChange, with the
  // parameter unchanged. A negative join is stored as 0, just like one above 2, and Write then
  // leaves the element out.
  if (!dp->m_pJoin) dp->m_pJoin.reset(new (std::nothrow) DK_LINEJOIN_TYPE(0));
  if (!dp->m_pJoin) return DKR_OUTOFMEMORY;
  *dp->m_pJoin = join < 0 || join > 2 ? 0 : join;
  OnChange();
  return 0;
}

long CXPLDrawParamEditor::SetLineDashStyle(double offset, const double* lengths, int count) {
  __XPL_DASH dash;
  dash.offset = offset;
  // With no lengths the dash stays empty and Write omits it, so passing null or a count of 0 takes
  // the dash out of the output.
  if (lengths && count > 0) dash.lengths.assign(lengths, lengths + count);
  DrawParam()->SetDashStyle(dash);
  OnChange();
  return 0;
}

long CXPLDrawParamEditor::SetLineCap(DK_LINECAP_TYPE cap) {
  CXPLDrawParam* dp = DrawParam();
  // Follows the same path as SetLineJoin: a cap of 5 or -1 is stored as 0 and so gives no element.
  if (!dp->m_pCap) dp->m_pCap.reset(new (std::nothrow) DK_LINECAP_TYPE(0));
  if (!dp->m_pCap) return DKR_OUTOFMEMORY;
  *dp->m_pCap = cap < 0 || cap > 2 ? 0 : cap;
  OnChange();
  return 0;
}

long CXPLDrawParamEditor::SetMiterLimit(double limit) {
  CXPLDrawParam* dp = DrawParam();
  // The 0 is only a start value, replaced at once by the limit. The limit is stored as given;
  // whether it reaches the XML is decided in Write.
  if (!dp->m_pMiterLimit) dp->m_pMiterLimit.reset(new (std::nothrow) double(0));
  if (!dp->m_pMiterLimit) return DKR_OUTOFMEMORY;
  *dp->m_pMiterLimit = limit;
  OnChange();
  return 0;
}
