#include "engine/model/editor/CXPLFontEditor.h"

#include "engine/model/font/CXPLFont.h"

#include <new>

CXPLFont* CXPLFontEditor::Font() const { return static_cast<CXPLFont*>(GetTarget()); }

long CXPLFontEditor::SetFontName(const wchar_t* name) {
  if (!name) return 5;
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
  if (font->m_pEmbeddedFont) return 0;
  __XPL_EMBEDDEDFONTINFO* info = new (std::nothrow) __XPL_EMBEDDEDFONTINFO();
  if (!info) return 8;
  info->m_base.m_strFontName = font->m_strFontName;
  info->m_pFont = font;
  font->m_pEmbeddedFont = info;
  SetModified(true);
  return 0;
}
