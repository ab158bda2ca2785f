// The style table: its parse, the lookups by part order and by id, display copies, the
// run-time settings and the CSS writer. The CSS goes into exported HTML, so document font
// names are cleaned before they are quoted in it.
#include "engine/structure/CXPLPieceStyle.h"

#include "engine/structure/XPLStructureResult.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

// A table built this way has no parent and no location, so Parse returns XPL_LOG_STYLETABLE_NOLOC
// at once; styles can still be added through InsertPieceStyle.
CXPLStyleTable::CXPLStyleTable() { InitDefaultStyle(m_defaultStyle); }

CXPLStyleTable::CXPLStyleTable(CXPLObject* root, const CUnicodeString& location)
    : m_strLocation(location) {
  if (root) SetParent(root);
  m_defaultStyle.SetParent(this);
  InitDefaultStyle(m_defaultStyle);
}

// The casts matter: the result travels as void*, so each id must yield a pointer already adjusted
// to the interface the caller will cast it back to.
void* CXPLStyleTable::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKStyleTable) return static_cast<IXEKStyleTable*>(this);
  if (id == XEK_IID_IXEKStyleTableEditor) return EditorInterface(id);
  return CXPLObject::QueryInterface(id);
}

// Gives the style one value-initialised font, text, background and margin record. The steps stop
// at the first failure and return its code; a font failure is first combined with
// XPLR_PIECESTYLE_DEFAULTFONT.
long CXPLStyleTable::InitDefaultStyle(CXPLPieceStyle& style) {
  long rc = style.AddFontStyle(__XPL_PIECESTYLEFONT());
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_PIECESTYLE_DEFAULTFONT);
  rc = style.SetTextStyle(__XPL_PIECESTYLETEXT());
  if (rc == DKR_OK) rc = style.SetBackgroundStyle(__XPL_PIECESTYLEBACKGROUND());
  if (rc == DKR_OK) rc = style.SetMarginStyle(__XPL_PIECESTYLEMARGIN());
  return rc;
}

// Needs a location and a parser context that has parser trees. The file name goes to the logger
// before parsing, so it is already set when the handler, which shares that logger, runs.
long CXPLStyleTable::Parse() {
  if (m_strLocation.IsEmpty()) return XPL_LOG_STYLETABLE_NOLOC;
  CXPLParserContext* context = GetParserContext();
  if (!context || !context->ParserTrees()) return XPLR_STYLETABLE_PARSE;
  context->Logger().SetCurrentFilename(m_strLocation.GetBuffer());
  CXPLParserSAXHandler handler(context->ParserTrees()->GetStyleTableParserTree(), this,
                               &context->Logger());
  const long rc = context->ParseXMLFile(m_strLocation, &handler, &handler);
  if (rc != DKR_OK) return DKSiteCode(rc, XPLR_STYLETABLE_PARSE);
  // GetStyleByID does a binary search, so the id order must be rebuilt whatever order the file
  // lists its styles in.
  SortStyles();
  return DKR_OK;
}

// Rebuilds m_vSorted, a list of borrowed pointers in ascending id order, while m_pStyles keeps
// ownership and table order. It has to run after every insertion or removal. The stable sort
// leaves styles with equal ids in table order, so a lookup finds the earliest of them.
void CXPLStyleTable::SortStyles() {
  m_vSorted.clear();
  for (const std::unique_ptr<CXPLPieceStyle>& style : m_pStyles)
    if (style) m_vSorted.push_back(style.get());
  std::stable_sort(m_vSorted.begin(), m_vSorted.end(),
                   [](const CXPLPieceStyle* a, const CXPLPieceStyle* b) {
                     return a->GetID() < b->GetID();
                   });
}

CXPLPieceStyle* CXPLStyleTable::GetStyle(unsigned index) const {
  return index < m_pStyles.size() ? m_pStyles[index].get() : nullptr;
}

// Id 0 means no style. The position reported is the place in id order, not the index GetStyle
// takes: with ids 9 and 4 in the table, id 9 gives position 1, while GetStyle(1) returns style 4.
// It is left untouched when nothing matches.
CXPLPieceStyle* CXPLStyleTable::GetStyleByID(long id, unsigned* position) const {
  if (id == 0 || m_vSorted.empty()) return nullptr;
  auto it = std::lower_bound(m_vSorted.begin(), m_vSorted.end(), id,
                             [](const CXPLPieceStyle* s, long v) { return s->GetID() < v; });
  if (it == m_vSorted.end() || (*it)->GetID() != id) return nullptr;
  if (position) *position = static_cast<unsigned>(it - m_vSorted.begin());
  return *it;
}

long CXPLStyleTable::AddPieceStyle(CXPLPieceStyle*& style) {
  return InsertPieceStyle(static_cast<unsigned>(m_pStyles.size()), style);
}

// On success the table owns the new style and the caller gets a borrowed pointer; when allocation
// fails the pointer is null. An index past the end appends.
long CXPLStyleTable::InsertPieceStyle(unsigned index, CXPLPieceStyle*& style) {
  style = nullptr;
  std::unique_ptr<CXPLPieceStyle> created(new (std::nothrow) CXPLPieceStyle());
  if (!created) return DKR_OUTOFMEMORY;
  CXPLParserContext* context = GetParserContext();
  long id = context ? context->AssignUnitID() : 0;
  if (id == 0) {
    // No document ids to draw from: one past the largest id keeps ids unique and findable.
    for (const std::unique_ptr<CXPLPieceStyle>& s : m_pStyles) id = std::max(id, s->GetID());
    // With ids 3 and 7 present the new style gets 8; in an empty table it gets 1, never the
    // reserved 0.
    ++id;
  }
  created->SetID(id);
  created->SetParent(this);
  style = created.get();
  const size_t at = std::min<size_t>(index, m_pStyles.size());
  m_pStyles.insert(m_pStyles.begin() + static_cast<std::ptrdiff_t>(at), std::move(created));
  SortStyles();
  return DKR_OK;
}

long CXPLStyleTable::RemovePieceStyle(unsigned index) {
  if (index >= m_pStyles.size()) return DKR_INVALIDARG;
  m_pStyles.erase(m_pStyles.begin() + index);
  // The erased style's pointer is still in m_vSorted here; SortStyles clears that list before it
  // reads any style.
  SortStyles();
  return DKR_OK;
}

long CXPLStyleTable::ClearPieceStyles() {
  if (m_pStyles.empty() && m_vSorted.empty()) return DKR_INVALIDARG;
  // The borrowed pointers go first, so none outlives the style it points to.
  m_vSorted.clear();
  m_pStyles.clear();
  return DKR_OK;
}

bool CXPLStyleTable::GetFontSizeLimit(double& limit) const {
  if (!m_bFontSizeLimit) return false;
  limit = m_dFontSizeLimit;
  return true;
}

// A limit of zero or less is ignored whole, the switch included, so turning the limit off also
// takes a positive value. Turning it off keeps the stored limit.
void CXPLStyleTable::SetFontSizeLimit(double limit, bool on) {
  if (limit <= 0) return;
  if (on) m_dFontSizeLimit = limit;
  m_bFontSizeLimit = on;
}

void CXPLStyleTable::LimitFontSize(double& size) const {
  if (m_bFontSizeLimit && size > m_dFontSizeLimit) size = m_dFontSizeLimit;
}

long CXPLStyleTable::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  for (const std::unique_ptr<CXPLPieceStyle>& style : m_pStyles) style->GetReferendedLocs(locs);
  return DKR_OK;
}

IXEKPieceStyle* CXPLStyleTable::GetDisplayStyleByIndex(unsigned index) {
  CXPLPieceStyle* style = GetStyle(index);
  return style ? style->GetDisplayStyle() : nullptr;
}

long CXPLStyleTable::ResetDisplayStyleByIndex(unsigned index) {
  CXPLPieceStyle* style = GetStyle(index);
  return style ? style->ClearDisplayStyle() : DKR_FAILED;
}

IXEKPieceStyle* CXPLStyleTable::GetDefaultDisplayStyle() {
  return m_defaultStyle.GetDisplayStyle();
}

long CXPLStyleTable::ResetDefaultDisplayStyle() { return m_defaultStyle.ClearDisplayStyle(); }

namespace {

/// Appends printf output; every format used here writes ASCII only.
template <typename... Args>
void AppendFormat(CUnicodeString& out, const char* format, Args... args) {
  char buffer[128];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  // The bound drops the terminator and cuts longer output at 127 characters; a negative result
  // from snprintf appends nothing.
  for (int i = 0; i < n && i < static_cast<int>(sizeof buffer) - 1; ++i)
    out += static_cast<wchar_t>(static_cast<unsigned char>(buffer[i]));
}

/// What may stand inside a quoted CSS font family: nothing that ends the string, escapes,
/// ends the declaration or rule, closes the HTML style element around it, or breaks a line.
bool IsSafeInFontFamily(wchar_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  return std::wcschr(L"\"'\\{};<>", c) == nullptr;
}

// Writes into the open rule, but collects the paragraph spacing in sibling, because that needs a
// selector of its own and cannot stand inside these braces.
void AppendTextPart(CUnicodeString& rule, CUnicodeString& sibling, const CXPLPieceStyle& style) {
  // The top byte is ignored: 0xFF112233 becomes #112233.
  const uint32_t color = style.GetColor();
  AppendFormat(rule, "color: #%02X%02X%02X;", (color >> 16) & 0xFFu, (color >> 8) & 0xFFu,
               color & 0xFFu);
  rule += L" ";
  static const char* const kAligns[] = {"left", "right", "center", "justify"};
  const XEK_PIECESTYLE_TEXTALIGN align = style.GetAlign();
  if (align >= 0 && align < 4) AppendFormat(rule, "text-align: %s;", kAligns[align]);
  rule += L" ";
  AppendFormat(rule, "text-indent: %.1fem;", style.GetIndent());
  rule += L" ";
  AppendFormat(rule, "line-height: %.1fem;", style.GetLineGap());

  // Extra line gap shows between paragraphs as the larger of it and the paragraph spacing.
  double margin = style.GetParaSpacing();
  // Line gap 1.5 with spacing 0.2 gives 0.5em, since 1.5 exceeds 1.2; with spacing 0.8 the spacing
  // wins and 0.8em is written.
  if (style.GetLineGap() > margin + 1) margin = style.GetLineGap() - 1;
  if (margin >= 0.1) {
    // Matches only a paragraph directly after another, so the first one gets no extra space. Being
    // more specific than .styleN, it overrides the margin-top written by AppendMarginPart.
    AppendFormat(sibling, "p + p.style%ld { ", style.GetID());
    AppendFormat(sibling, "margin-top: %.1fem; ", margin);
    sibling += L"}\n";
  }
}

void AppendFontPart(CUnicodeString& rule, const __XPL_PIECESTYLEFONT& font) {
  CUnicodeString family;
  // Unwanted characters are dropped one by one and the rest kept: Arial";} becomes Arial. A name
  // with nothing left gets no font-family at all.
  for (unsigned i = 0; i < font.m_strFamily.Length(); ++i)
    if (IsSafeInFontFamily(font.m_strFamily[i])) family += font.m_strFamily[i];
  if (!family.IsEmpty()) {
    rule += L"font-family: \"";
    rule += family;
    rule += L"\";";
  }
  rule += L" ";
  AppendFormat(rule, "font-size: %.1fpt;", font.m_dSize);
  rule += L" ";
  if (font.m_nStyle == 1) rule += L"font-style: italic;";
  rule += L" ";
  if (font.m_nWeight == 1) rule += L"font-weight: bold;";
}

// Margins are held in document units; unit is the number of millimetres in one of them.
void AppendMarginPart(CUnicodeString& rule, const __XPL_PIECESTYLEMARGIN& margin, double unit) {
  AppendFormat(rule, "margin-left: %.1fmm; ", margin.m_dLeft * unit);
  AppendFormat(rule, "margin-right: %.1fmm; ", margin.m_dRight * unit);
  AppendFormat(rule, "margin-top: %.1fmm; ", margin.m_dTop * unit);
  AppendFormat(rule, "margin-bottom: %.1fmm; ", margin.m_dBottom * unit);
}

}  // namespace

// Writes one rule per style in table order, not id order. Absent parts are left out, and only the
// style's first font is used.
long CXPLStyleTable::GetStyleTableAsCSS(CUnicodeString& css) const {
  css.Empty();
  const CXPLParserContext* context = GetParserContext();
  const double unit = context ? context->DocUnit() : CXPLParserContext::kDefaultDocUnit;
  for (const std::unique_ptr<CXPLPieceStyle>& style : m_pStyles) {
    CUnicodeString sibling;
    AppendFormat(css, ".style%ld { ", style->GetID());
    if (style->m_pText) AppendTextPart(css, sibling, *style);
    if (const __XPL_PIECESTYLEFONT* font = style->GetFontStyle(0)) AppendFontPart(css, *font);
    if (style->m_pMargin) AppendMarginPart(css, *style->m_pMargin, unit);
    css += L"}\n";
    // Appended only now, after the style's own rule has been closed.
    css += sibling;
  }
  return DKR_OK;
}

// The caller owns the array, which comes from new[]. An empty table gives an empty string, not
// null; null comes only with an error code.
long CXPLStyleTable::GetStyleTableAsCSS(wchar_t*& css) {
  css = nullptr;
  CUnicodeString text;
  long rc = GetStyleTableAsCSS(text);
  if (rc != DKR_OK) return rc;
  css = new (std::nothrow) wchar_t[text.Length() + 1];
  if (!css) return DKR_OUTOFMEMORY;
  if (text.Length()) std::wmemcpy(css, text.GetBuffer(), text.Length());
  css[text.Length()] = L'\0';
  return DKR_OK;
}
