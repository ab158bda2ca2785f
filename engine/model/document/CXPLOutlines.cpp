#include "engine/model/document/CXPLOutlines.h"

#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLResult.h"

CXPLOutlineElem::CXPLOutlineElem() {
  m_textColor.type = 2;  // all components 0 until a document gives one
}

CXPLOutlineElem::~CXPLOutlineElem() = default;

long CXPLOutlineElem::PostParse() {
  if (m_strTitle.IsEmpty()) return XPL_LOG_OUTLINENOTITLE;
  long rc = 0;
  if (m_pColorData) {
    if (m_pColorData->m_pValue) m_textColor = *m_pColorData->m_pValue;
    m_pColorData.reset();
  }
  if (m_pStyleText) {
    unsigned value = 0;
    const wchar_t* text = m_pStyleText->GetBuffer();
    unsigned n = m_pStyleText->Length();
    if (n == 0 || n > 2) rc = DKR_FAILED;
    for (unsigned i = 0; rc == 0 && i < n; ++i) {
      wchar_t c = text[i];
      int digit = (c >= L'0' && c <= L'9')   ? c - L'0'
                  : (c >= L'a' && c <= L'f') ? c - L'a' + 10
                  : (c >= L'A' && c <= L'F') ? c - L'A' + 10
                                             : -1;
      if (digit < 0) rc = DKR_FAILED;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    if (rc == 0) m_nTextStyle = static_cast<unsigned char>(value);
    m_pStyleText.reset();
  }
  return rc;
}
