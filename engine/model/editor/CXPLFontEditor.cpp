/*
 * Changes the name, italic and weight of the font unit behind the editor and can give it an
 * embedded font record. Each successful change writes straight into the font and then marks the
 * editor modified.
 */
#include "engine/model/editor/CXPLFontEditor.h"

#include "engine/model/base/XPLResult.h"
#include "engine/model/font/CXPLFont.h"

#include <new>

CXPLFont* CXPLFontEditor::Font() const { return static_cast<CXPLFont*>(GetTarget()); }

long CXPLFontEditor::SetFontName(const wchar_t* name) {
  if (!name) return DKR_INVALIDARG;
  Font()->m_strFontName = name;
  SetModified(true);
  return 0;
}

long CXPLFontEditor::SetItalic(int italic) {
  Font()->m_nItalic = italic;
  SetModified(true);
  return 0;
}

long CXPLFontEditor::SetWeight(int weight) {
  Font()->m_nWeight = weight;
  SetModified(true);
  return 0;
}

long CXPLFontEditor::ConvertToEmbeddedFont() {
  CXPLFont* font = Font();
  // Returns before SetModified, so asking again does not cause a rewrite.
  if (font->m_pEmbeddedFont) return 0;
  std::unique_ptr<__XPL_EMBEDDEDFONTINFO> info(new (std::nothrow) __XPL_EMBEDDEDFONTINFO());
  if (!info) return DKR_OUTOFMEMORY;
  info->m_base.m_strFontName = font->m_strFontName;
  // The font owns the record, and this plain pointer leads back to it.
  info->m_pFont = font;
  font->m_pEmbeddedFont = std::move(info);
  SetModified(true);
  return 0;
}
