// Piece styles: values with their defaults, setters that keep a display copy in step, clones.
#include "engine/structure/CXPLPieceStyle.h"

#include "engine/model/base/CXPLIDBase.h"

#include <new>

// Stores a piece style's text, fonts, background and margins in records that exist only once
// given. The interface getters fail when a record is missing, while the single-value getters fall
// back to defaults. A change passes from the display copy to the style's own record and ends in
// SetModified, which alerts the editor. The display copy is an object of this same class, filled
// by Clone through the same setters, and its copy flag keeps it from alerting an editor or having
// a display copy itself.
void* CXPLPieceStyle::QueryInterface(XEK_IID id) {
  switch (id) {
    // The cast selects the interface part before the type is lost in void*; IXEKPieceStyle is the
    // second base, so its address differs from that of the object.
    case XEK_IID_IXEKPieceStyle: return static_cast<IXEKPieceStyle*>(this);
    case XEK_IID_IXEKBaseUnit: return BaseUnitInterface();
    case XEK_IID_IXEKPieceStyleEditor: return EditorInterface(id);
    default: return CXPLBaseUnit::QueryInterface(id);
  }
}

long CXPLPieceStyle::PostParse() {
  if (m_pBackground) m_pBackground->m_image.SetParent(this);
  return DKR_OK;
}

void CXPLPieceStyle::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  // A background with only a colour adds nothing; the caller's list is appended to, not cleared.
  if (m_pBackground && !m_pBackground->m_image.GetLocation().IsEmpty())
    locs.push_back(m_pBackground->m_image.GetLocation());
}

const wchar_t* CXPLPieceStyle::GetName() const {
  return m_pName ? m_pName->GetBufferOrNull() : nullptr;
}

long CXPLPieceStyle::GetTextStyle(__XEK_PIECETEXTSTYLE& out) const {
  if (!m_pText) return DKR_FAILED;
  __DK_ARGBCOLOR argb;
  DKColor2ARGB(m_pText->m_color, argb);
  out.alpha = argb.alpha;
  out.red = argb.red;
  out.green = argb.green;
  out.blue = argb.blue;
  out.align = m_pText->m_nAlign;
  out.indent = m_pText->m_dIndent;
  out.lineGap = m_pText->m_dLineGap;
  out.paraSpacing = m_pText->m_dParaSpacing;
  return DKR_OK;
}

long CXPLPieceStyle::GetFontStyle(unsigned index, __XEK_PIECEFONTSTYLE& out) const {
  const __XPL_PIECESTYLEFONT* font = GetFontStyle(index);
  if (!font) return DKR_FAILED;
  // The text pointers are borrowed from the record and stop being valid once SetFontStyle replaces
  // this font's texts.
  out.name = font->m_strFamily.GetBufferOrNull();
  out.size = font->m_dSize;
  out.encoding = font->m_strEncoding.GetBufferOrNull();
  out.style = font->m_nStyle;
  out.weight = font->m_nWeight;
  return DKR_OK;
}

long CXPLPieceStyle::GetMarginStyle(__XEK_PIECEMARGINSTYLE& out) const {
  if (!m_pMargin) return DKR_FAILED;
  out.left = m_pMargin->m_dLeft;
  out.right = m_pMargin->m_dRight;
  out.top = m_pMargin->m_dTop;
  out.bottom = m_pMargin->m_dBottom;
  return DKR_OK;
}

long CXPLPieceStyle::SetTextStyle(const __XEK_PIECETEXTSTYLE& text) {
  if (m_pDisplay) m_pDisplay->SetTextStyle(text);
  // All fields are overwritten below, so the record's defaults don't survive. A caller who sets
  // only align in a fresh public record stores indent 0, not 2.0, and passes alpha 0.
  if (!m_pText) m_pText.reset(new (std::nothrow) __XPL_PIECESTYLETEXT());
  if (!m_pText) return DKR_OUTOFMEMORY;
  __DK_ARGBCOLOR argb;
  argb.alpha = text.alpha;
  argb.red = text.red;
  argb.green = text.green;
  argb.blue = text.blue;
  ARGB2DKColor(argb, m_pText->m_color);
  m_pText->m_nAlign = text.align;
  m_pText->m_dIndent = text.indent;
  m_pText->m_dLineGap = text.lineGap;
  m_pText->m_dParaSpacing = text.paraSpacing;
  SetModified();
  return DKR_OK;
}

namespace {

void FillFont(__XPL_PIECESTYLEFONT& record, const __XEK_PIECEFONTSTYLE& font) {
  // Null texts are stored as empty strings.
  record.m_strFamily = font.name ? font.name : L"";
  record.m_dSize = font.size;
  record.m_strEncoding = font.encoding ? font.encoding : L"";
  record.m_nStyle = font.style;
  record.m_nWeight = font.weight;
}

}  // namespace

long CXPLPieceStyle::SetFontStyle(unsigned index, const __XEK_PIECEFONTSTYLE& font) {
  // The index is checked before the display copy is touched. It means the same font in both,
  // because Clone copies the fonts in order and AddFontStyle appends to both lists.
  if (index >= m_pFonts.size()) return DKR_FAILED;
  if (m_pDisplay) m_pDisplay->SetFontStyle(index, font);
  FillFont(*m_pFonts[index], font);
  SetModified();
  return DKR_OK;
}

long CXPLPieceStyle::AddFontStyle(const __XEK_PIECEFONTSTYLE& font) {
  if (m_pDisplay) m_pDisplay->AddFontStyle(font);
  std::unique_ptr<__XPL_PIECESTYLEFONT> record(new (std::nothrow) __XPL_PIECESTYLEFONT());
  if (!record) return DKR_OUTOFMEMORY;
  FillFont(*record, font);
  m_pFonts.push_back(std::move(record));
  SetModified();
  return DKR_OK;
}

long CXPLPieceStyle::SetMarginStyle(const __XEK_PIECEMARGINSTYLE& margin) {
  __XPL_PIECESTYLEMARGIN record;
  record.m_dLeft = margin.left;
  record.m_dRight = margin.right;
  record.m_dTop = margin.top;
  record.m_dBottom = margin.bottom;
  // The overload for the stored record updates the display copy and reports the change, so neither
  // is done here.
  return SetMarginStyle(record);
}

long CXPLPieceStyle::SetTextStyle(const __XPL_PIECESTYLETEXT& text) {
  if (m_pDisplay) m_pDisplay->SetTextStyle(text);
  if (!m_pText) m_pText.reset(new (std::nothrow) __XPL_PIECESTYLETEXT());
  if (!m_pText) return DKR_OUTOFMEMORY;
  m_pText->m_color = text.m_color;
  m_pText->m_nAlign = text.m_nAlign;
  m_pText->m_dIndent = text.m_dIndent;
  m_pText->m_dLineGap = text.m_dLineGap;
  m_pText->m_dParaSpacing = text.m_dParaSpacing;
  SetModified();
  return DKR_OK;
}

long CXPLPieceStyle::AddFontStyle(const __XPL_PIECESTYLEFONT& font) {
  if (m_pDisplay) m_pDisplay->AddFontStyle(font);
  std::unique_ptr<__XPL_PIECESTYLEFONT> record(new (std::nothrow) __XPL_PIECESTYLEFONT(font));
  if (!record) return DKR_OUTOFMEMORY;
  m_pFonts.push_back(std::move(record));
  SetModified();
  return DKR_OK;
}

long CXPLPieceStyle::SetBackgroundStyle(const __XPL_PIECESTYLEBACKGROUND& background) {
  if (m_pDisplay) m_pDisplay->SetBackgroundStyle(background);
  if (!m_pBackground) m_pBackground.reset(new (std::nothrow) __XPL_PIECESTYLEBACKGROUND());
  if (!m_pBackground) return DKR_OUTOFMEMORY;
  m_pBackground->m_color = background.m_color;
  // Only the image's location is taken over. Its parent has to be this style and not the source's,
  // so it is set separately.
  m_pBackground->m_image = background.m_image.GetLocation().GetBufferOrNull();
  m_pBackground->m_image.SetParent(this);
  SetModified();
  return DKR_OK;
}

long CXPLPieceStyle::SetMarginStyle(const __XPL_PIECESTYLEMARGIN& margin) {
  if (m_pDisplay) m_pDisplay->SetMarginStyle(margin);
  if (!m_pMargin) m_pMargin.reset(new (std::nothrow) __XPL_PIECESTYLEMARGIN());
  if (!m_pMargin) return DKR_OUTOFMEMORY;
  *m_pMargin = margin;
  SetModified();
  return DKR_OK;
}

uint32_t CXPLPieceStyle::GetColor() const {
  if (!m_pText) return 0xFF000000u;
  const __DK_RGBQUAD& q = m_pText->m_color.quad;
  // Each part is widened before the shift, as 255 << 24 does not fit a signed int. Alpha 255, red
  // 18, green 52 and blue 86 give 0xFF123456.
  return uint32_t{q.alpha} << 24 | uint32_t{q.red} << 16 | uint32_t{q.green} << 8 | q.blue;
}

XEK_PIECESTYLE_TEXTALIGN CXPLPieceStyle::GetAlign() const {
  return m_pText ? m_pText->m_nAlign : 0;
}
// These fallbacks equal the initial values of __XPL_PIECESTYLETEXT, so a missing record and a
// fresh one read alike; change them together.
double CXPLPieceStyle::GetIndent() const { return m_pText ? m_pText->m_dIndent : 2.0; }
double CXPLPieceStyle::GetLineGap() const { return m_pText ? m_pText->m_dLineGap : 1.0; }
double CXPLPieceStyle::GetParaSpacing() const { return m_pText ? m_pText->m_dParaSpacing : 0.0; }

const __XPL_PIECESTYLEFONT* CXPLPieceStyle::GetFontStyle(unsigned index) const {
  return index < m_pFonts.size() ? m_pFonts[index].get() : nullptr;
}

CXPLPieceStyle* CXPLPieceStyle::GetDisplayStyle() {
  // This keeps copies one level deep, so a setter's call on its display copy goes no further.
  if (m_bCopy) return nullptr;
  // If cloning fails the pointer stays null, and the next call tries again.
  if (!m_pDisplay) m_pDisplay = Clone();
  return m_pDisplay.get();
}

long CXPLPieceStyle::ClearDisplayStyle() {
  // Pointers handed out by GetDisplayStyle end here; the next call clones the stored values
  // afresh, without the restyling.
  m_pDisplay.reset();
  return DKR_OK;
}

std::unique_ptr<CXPLPieceStyle> CXPLPieceStyle::Clone() const {
  std::unique_ptr<CXPLPieceStyle> copy(new (std::nothrow) CXPLPieceStyle());
  if (!copy) return nullptr;
  // The flag has to be set before the setters below run; otherwise filling the copy could mark the
  // document as changed.
  copy->m_bCopy = true;
  copy->m_nID = m_nID;
  copy->SetUserData(GetUserData());
  copy->SetParent(GetParent());
  copy->m_nPieceType = m_nPieceType;
  copy->m_nParent = m_nParent;
  if (m_pName) {
    copy->m_pName.reset(new (std::nothrow) CUnicodeString(*m_pName));
    if (!copy->m_pName) return nullptr;
  }
  long rc = DKR_OK;
  if (m_pText) rc = copy->SetTextStyle(*m_pText);
  // The first failure stops the copying, and the partly filled copy is destroyed on return, so
  // callers get a complete copy or null.
  for (size_t i = 0; rc == DKR_OK && i < m_pFonts.size(); ++i)
    rc = copy->AddFontStyle(*m_pFonts[i]);
  if (rc == DKR_OK && m_pBackground) rc = copy->SetBackgroundStyle(*m_pBackground);
  if (rc == DKR_OK && m_pMargin) rc = copy->SetMarginStyle(*m_pMargin);
  if (rc != DKR_OK) return nullptr;
  return copy;
}

void CXPLPieceStyle::SetModified() {
  if (m_bCopy) return;
  CXPLEditorObject* editor = GetEditorObj();
  if (!editor) return;
  editor->SetModified(true);
  // The notice climbs to the style table's editor, which registers its part for the save.
  editor->OnChange();
}

void CXPLPieceStyle::ChangeIDAndRefIDs(CXPLIDBase& ids) {
  // Zero means no Base, or no id below, and stays zero.
  if (m_nParent != 0) m_nParent = ids.GetNewID(m_nParent);
  if (m_nID != 0) m_nID = ids.CollectID(m_nID);
}
