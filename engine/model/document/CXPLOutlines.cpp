#include "engine/model/document/CXPLOutlines.h"

#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLResult.h"

namespace {

// The low 8 bits of the hexadecimal value the text begins with (0 without a digit): a style
// written wider than one byte keeps its byte instead of dropping the entry and its subtree.
unsigned char StyleByte(const CUnicodeString& text) {
  unsigned value = 0;
  for (unsigned i = 0; i < text.Length(); ++i) {
    const wchar_t c = text.GetAt(i);
    const int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                      : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                      : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                                 : -1;
    if (digit < 0) break;
    value = (value * 16 + static_cast<unsigned>(digit)) & 0xFFu;
  }
  return static_cast<unsigned char>(value);
}

}  // namespace

CXPLOutlineElem::CXPLOutlineElem() {
  m_textColor.type = 2;  // all components 0 until a document gives one
}

CXPLOutlineElem::~CXPLOutlineElem() = default;

void* CXPLOutlineElem::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKOutlineElem: return static_cast<IXEKOutlineElem*>(this);
    case XEK_IID_IXEKOutlineElemEditor: return EditorInterface(id);
    default: return CXPLObject::QueryInterface(id);
  }
}

void* CXPLOutlines::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKOutlines: return static_cast<IXEKOutlines*>(this);
    case XEK_IID_IXEKOutlinesEditor: return EditorInterface(id);
    default: return CXPLOutlineElem::QueryInterface(id);
  }
}

long CXPLOutlineElem::GetTextColor(__DK_ARGBCOLOR& color) const {
  return DKColor2ARGB(m_textColor, color);
}

IXEKActions* CXPLOutlineElem::GetActions() {
  return m_pActions ? XPLActionsInterface(m_pActions.get()) : nullptr;
}

long CXPLOutlineElem::PostParse() {
  if (m_strTitle.IsEmpty()) return XPL_LOG_OUTLINENOTITLE;
  if (m_pColorData) {
    if (m_pColorData->m_pValue) m_textColor = *m_pColorData->m_pValue;
    m_pColorData.reset();
  }
  if (m_pStyleText) {
    if (!m_pStyleText->IsEmpty()) m_nTextStyle = StyleByte(*m_pStyleText);
    m_pStyleText.reset();
  }
  return 0;
}
