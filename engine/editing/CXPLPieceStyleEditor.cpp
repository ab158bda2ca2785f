/*
 * Writes a piece style as XML and applies changes of name and type to it. An edit goes first to
 * the style's display copy, if that has an editor of this kind, then to the style itself, and the
 * style alone sends the change notice. Write puts out the attributes and then hands text, fonts,
 * background and margin to helpers that leave out values equal to their defaults. Each failing
 * step returns a code that tells where writing stopped.
 */
#include "engine/editing/CXPLPieceStyleEditor.h"

#include <cmath>
#include <new>

#include "engine/base/DKColor.h"
#include "engine/editing/XPLUnitWriting.h"
#include "engine/structure/CXPLPieceStyle.h"
#include "engine/xml/writer/IEosXMLSAXWriter.h"

namespace {

// Versions compare as plain numbers, with 0x102 standing for 1.2. From it on the type attribute
// disappears and an empty font encoding is no longer written.
constexpr KTVF_VERSION kStyleVersion12 = 0x102;
constexpr double kStyleEpsilon = 0.0001;  // doubles within this of their default are not written

/// Compared as 8-bit ARGB, so a default made as RGB and one read as ARGB count as the same.
bool IsStyleColor(const __DK_COLOR& color, int32_t a, int32_t r, int32_t g, int32_t b) {
  __DK_ARGBCOLOR argb;
  // A colour that cannot be converted counts as different from the default, so the caller goes on
  // to write it instead of dropping it.
  if (DKColor2ARGB(color, argb) != 0) return false;
  return argb.alpha == a && argb.red == r && argb.green == g && argb.blue == b;
}

bool DiffersFromDefault(double value, double fallback) {
  return std::fabs(value - fallback) > kStyleEpsilon;
}

/// A container element's start or end: DKR_FAILED becomes its code.
long StyleSite(long rc, long code) { return DKSiteCode(rc, code); }

/// A simple element's failure answers its code.
template <typename V>
long StyleElement(IEosXMLSAXWriter* writer, const wchar_t* name, const V& value, long code) {
  // Replaces whatever the writer answered with the element's code, unlike StyleSite, which leaves
  // the choice to DKSiteCode.
  return xpl_write::Element(writer, name, value) == 0 ? 0 : code;
}
long StyleText(IEosXMLSAXWriter* writer, const wchar_t* name, const CUnicodeString& text,
               long code) {
  // A string without a buffer is written as empty text, so the writer is not handed a null
  // pointer.
  return xpl_write::TextElement(writer, name, text.GetBuffer() ? text.GetBuffer() : L"") == 0
             ? 0
             : code;
}

// One row ties a type number to its attribute text and to the code returned when writing that text
// fails.
struct StyleTypeText {
  XEK_PIECE_TYPE type;
  const wchar_t* text;
  long code;
};
// Types a style carries before 1.2; the others (and every type from 1.2 on) are not written.
const StyleTypeText kStyleTypes[] = {
    {1, L"Graph", 21170096},     {2, L"Image", 21170099},       {3, L"Table", 21170102},
    {6, L"Header", 21170105},    {7, L"Footer", 21170108},      {8, L"FootNote", 21170111},
    {9, L"TableNote", 21170114}, {10, L"FigureNote", 21170117}, {11, L"Formula", 21170120},
    {12, L"Quote", 21170123},    {13, L"Link", 21170126},       {16, L"SubParagraph", 21170129},
    {17, L"Ruby", 21170132},
};

long WriteStyleText(IEosXMLSAXWriter* writer, const __XPL_PIECESTYLETEXT& text) {
  // The defaults are opaque black, alignment 0, an indent of 2, a line gap of 1 and no paragraph
  // spacing. An indent of 2.00005 is within the tolerance and counts as default, 2.5 does not.
  const bool color = !IsStyleColor(text.m_color, 255, 0, 0, 0);
  const bool indent = DiffersFromDefault(text.m_dIndent, 2.0);
  const bool lineGap = DiffersFromDefault(text.m_dLineGap, 1.0);
  const bool spacing = std::fabs(text.m_dParaSpacing) > kStyleEpsilon;
  // Decided before the start tag, so a text style that is default throughout leaves no empty Text
  // element.
  if (!color && text.m_nAlign == 0 && !indent && !lineGap && !spacing) return 0;
  long rc = writer->WriteStartElement(L"Text");
  if (rc != 0) return StyleSite(rc, XPLR_PSED_XML_TEXT_START);
  if (color) {
    CUnicodeString value;
    Color2Str(text.m_color, value);
    if ((rc = StyleText(writer, L"Color", value, XPLR_PSED_XML_COLOR)) != 0) return rc;
  }
  struct StyleAlignText {
    int align;
    const wchar_t* text;
    long code;
  };
  static const StyleAlignText kAligns[] = {{1, L"Right", XPLR_PSED_XML_ALIGN_RIGHT},
                                           {2, L"Center", XPLR_PSED_XML_ALIGN_CENTER},
                                           {3, L"Justify", XPLR_PSED_XML_ALIGN_JUSTIFY}};
  // The align values in the table are distinct, so at most one row writes. A value without a row
  // adds no Align element, yet it has already counted as a departure from the default above.
  for (const StyleAlignText& row : kAligns) {
    if (row.align != text.m_nAlign) continue;
    if (xpl_write::TextElement(writer, L"Align", row.text) != 0) return row.code;
  }
  // The flag is tested first, so rc is assigned and the element written just for a value that
  // differs. The same form serves the two elements after it.
  if (indent && (rc = StyleElement(writer, L"Indent", text.m_dIndent, XPLR_PSED_XML_INDENT)) != 0)
    return rc;
  if (lineGap &&
      (rc = StyleElement(writer, L"LineGap", text.m_dLineGap, XPLR_PSED_XML_LINEGAP)) != 0)
    return rc;
  if (spacing && (rc = StyleElement(writer, L"ParaSpacing", text.m_dParaSpacing,
                                    XPLR_PSED_XML_PARASPACING)) != 0)
    return rc;
  rc = writer->WriteEndElement(L"Text");
  return rc == 0 ? 0 : StyleSite(rc, XPLR_PSED_XML_TEXT_END);
}

long WriteStyleFont(IEosXMLSAXWriter* writer, const __XPL_PIECESTYLEFONT& font,
                    KTVF_VERSION version) {
  long rc = writer->WriteStartElement(L"Font");
  if (rc != 0) return StyleSite(rc, XPLR_PSED_XML_FONT_START);
  if ((rc = StyleText(writer, L"Name", font.m_strFamily, XPLR_PSED_XML_FONT_NAME)) != 0) return rc;
  if ((rc = StyleElement(writer, L"Size", font.m_dSize, XPLR_PSED_XML_FONT_SIZE)) != 0) return rc;
  // Older versions get the Encoding element even when it is empty; from 1.2 on an empty one is
  // left out. The two branches use separate codes, so a failure also tells which form was being
  // written.
  if (version < kStyleVersion12) {
    if ((rc = StyleText(writer, L"Encoding", font.m_strEncoding,
                        XPLR_PSED_XML_FONT_ENCODING_OLD)) != 0)
      return rc;
  } else if (!font.m_strEncoding.IsEmpty()) {
    if ((rc = StyleText(writer, L"Encoding", font.m_strEncoding, XPLR_PSED_XML_FONT_ENCODING)) != 0)
      return rc;
  }
  // Style and weight are written for the value 1 alone; any other value is treated as plain and
  // adds nothing.
  if (font.m_nStyle == 1 && xpl_write::TextElement(writer, L"Style", L"Italic") != 0)
    return XPLR_PSED_XML_FONT_STYLE;
  if (font.m_nWeight == 1 && xpl_write::TextElement(writer, L"Weight", L"Bold") != 0)
    return XPLR_PSED_XML_FONT_WEIGHT;
  rc = writer->WriteEndElement(L"Font");
  return rc == 0 ? 0 : StyleSite(rc, XPLR_PSED_XML_FONT_END);
}

long WriteStyleBackground(IEosXMLSAXWriter* writer, const __XPL_PIECESTYLEBACKGROUND& background) {
  // The default here is opaque white. With that colour and no image location there is nothing to
  // say, and the Background element is skipped.
  const bool color = !IsStyleColor(background.m_color, 255, 255, 255, 255);
  const CUnicodeString& image = background.m_image.GetLocation();
  if (!color && image.IsEmpty()) return 0;
  long rc = writer->WriteStartElement(L"Background");
  if (rc != 0) return StyleSite(rc, XPLR_PSED_XML_BG_START);
  if (color) {
    CUnicodeString value;
    Color2Str(background.m_color, value);
    if ((rc = StyleText(writer, L"BgColor", value, XPLR_PSED_XML_BGCOLOR)) != 0) return rc;
  }
  if (!image.IsEmpty()) {
    // A copy, because the writer changes the location in place to one relative to its output. The
    // style keeps its own location.
    CUnicodeString relative = image;
    writer->AbsToRelLoc(relative);
    if ((rc = StyleText(writer, L"BgImage", relative, XPLR_PSED_XML_BGIMAGE)) != 0) return rc;
  }
  rc = writer->WriteEndElement(L"Background");
  return rc == 0 ? 0 : StyleSite(rc, XPLR_PSED_XML_BG_END);
}

long WriteStyleMargin(IEosXMLSAXWriter* writer, const __XPL_PIECESTYLEMARGIN& margin) {
  // The values, names and codes are three lists read with one index, so a change of order has to
  // be made in all three.
  const double sides[] = {margin.m_dLeft, margin.m_dRight, margin.m_dTop, margin.m_dBottom};
  static const wchar_t* const kNames[] = {L"Left", L"Right", L"Top", L"Bottom"};
  static const long kCodes[] = {XPLR_PSED_XML_MARGIN_LEFT, XPLR_PSED_XML_MARGIN_RIGHT,
                                XPLR_PSED_XML_MARGIN_TOP, XPLR_PSED_XML_MARGIN_BOTTOM};
  // One side that differs from zero is enough to open the element; a margin of four zeros writes
  // nothing.
  bool any = false;
  for (double side : sides) any = any || std::fabs(side) > kStyleEpsilon;
  if (!any) return 0;
  long rc = writer->WriteStartElement(L"Margin");
  if (rc != 0) return StyleSite(rc, XPLR_PSED_XML_MARGIN_START);
  for (int i = 0; i < 4; ++i) {
    // Zero and negative sides are not written.
    if (sides[i] > kStyleEpsilon &&
        (rc = StyleElement(writer, kNames[i], sides[i], kCodes[i])) != 0)
      return rc;
  }
  rc = writer->WriteEndElement(L"Margin");
  return rc == 0 ? 0 : StyleSite(rc, XPLR_PSED_XML_MARGIN_END);
}

}  // namespace

CXPLPieceStyle* CXPLPieceStyleEditor::Style() const {
  return static_cast<CXPLPieceStyle*>(GetTarget());
}

// Null when there is no display copy, when the copy has no editor, or when its editor is of
// another class. Callers then change just the style itself.
CXPLPieceStyleEditor* CXPLPieceStyleEditor::DisplayEditor() const {
  CXPLPieceStyle* copy = Style()->GetDisplayStyle();
  return copy ? dynamic_cast<CXPLPieceStyleEditor*>(copy->GetEditorObj()) : nullptr;
}

void* CXPLPieceStyleEditor::QueryInterface(XEK_IID id) {
  switch (id) {
    // Each case casts to the interface asked for before the pointer loses its type, because with
    // several bases their addresses may differ. The caller must cast back to exactly that
    // interface.
    case XEK_IID_IXEKPieceStyleEditor:
      return static_cast<IXEKPieceStyleEditor*>(this);
    case XEK_IID_IXEKPieceStyle:
      return Style() ? static_cast<IXEKPieceStyle*>(Style()) : nullptr;
    case XEK_IID_IXEKBaseUnitEditor:
      return static_cast<IXEKBaseUnitEditor*>(this);
    default:
      return CXPLBaseUnitEditor::QueryInterface(id);
  }
}

long CXPLPieceStyleEditor::SetName(const wchar_t* name) {
  // The same method runs on the copy, whose notice is held back by the check at the end, so one
  // call sends one notice. The copy's result is not looked at.
  if (CXPLPieceStyleEditor* copy = DisplayEditor()) copy->SetName(name);
  CXPLPieceStyle* style = Style();
  // A null or empty name removes the stored string, so an unnamed style has a null m_pName.
  if (!name || !*name) {
    style->m_pName.reset();
  } else {
    // An existing string is reused. If a new one cannot be allocated, the method returns without a
    // notice, and the style still has no name.
    if (!style->m_pName) style->m_pName.reset(new (std::nothrow) CUnicodeString());
    if (!style->m_pName) return DKR_OUTOFMEMORY;
    *style->m_pName = name;
  }
  if (!style->IsDisplayCopy()) OnChange();
  return 0;
}

long CXPLPieceStyleEditor::SetType(XEK_PIECE_TYPE type) {
  // Same order as for the name: copy first, then the style, then a single notice from the style.
  if (CXPLPieceStyleEditor* copy = DisplayEditor()) copy->SetType(type);
  Style()->m_nPieceType = type;
  if (!Style()->IsDisplayCopy()) OnChange();
  return 0;
}

// For changes made without the setters. A display copy stays silent here too.
void CXPLPieceStyleEditor::SetModified() {
  if (!Style()->IsDisplayCopy()) OnChange();
}

long CXPLPieceStyleEditor::Write(IEosXMLSAXWriter* writer, KTVF_SUBSET, KTVF_VERSION version) {
  if (!writer) return DKR_INVALIDARG;
  const CXPLPieceStyle* style = Style();
  // The attributes come first, since none can be added once a child element has been started.
  long rc = WriteBaseUnitAttributes(writer);
  if (rc != 0) return DKSiteCode(rc, XPLR_PSED_XML_ID);
  if (style->m_pName && !style->m_pName->IsEmpty() &&
      xpl_write::TextAttribute(writer, L"Name", style->m_pName->GetBuffer()) != 0)
    return XPLR_PSED_XML_NAME;
  if (version < kStyleVersion12) {
    for (const StyleTypeText& row : kStyleTypes) {
      // A type missing from the table matches no row, and the style is then written without a Type
      // attribute and without an error.
      if (row.type != style->m_nPieceType) continue;
      if (xpl_write::TextAttribute(writer, L"Type", row.text) != 0) return row.code;
    }
  }
  // Zero means that the style has no parent, so the Base attribute is left out.
  if (style->m_nParent != 0 && xpl_write::Attribute(writer, L"Base", style->m_nParent) != 0)
    return XPLR_PSED_XML_BASE;
  if (style->m_pText && (rc = WriteStyleText(writer, *style->m_pText)) != 0) return rc;
  for (const auto& font : style->m_pFonts) {
    // Skips empty slots, fonts without a family and fonts without a positive size. The negated
    // comparison also catches a size that is not a number, which a test for at most zero would let
    // through.
    if (!font || font->m_strFamily.IsEmpty() || !(font->m_dSize > 0)) continue;
    if ((rc = WriteStyleFont(writer, *font, version)) != 0) return rc;
  }
  // Text, background and margin are optional parts held by pointer; a missing one is passed over,
  // and a failure in one ends the write with the helper's code.
  if (style->m_pBackground && (rc = WriteStyleBackground(writer, *style->m_pBackground)) != 0)
    return rc;
  if (style->m_pMargin && (rc = WriteStyleMargin(writer, *style->m_pMargin)) != 0) return rc;
  return 0;
}
