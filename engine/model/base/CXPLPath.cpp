// Paths as parsed.
#include "engine/model/base/CXPLPath.h"

#include <cwchar>

// Keeps only the low byte of each character: U+0141 is stored as 0x41, 'A'. Null or empty text
// leaves m_pText null, not an empty string.
CXPLPath::AnsiString& CXPLPath::AnsiString::operator=(const wchar_t* text) {
  size_t n = text ? std::wcslen(text) : 0;
  char* bytes = nullptr;
  if (n) {
    bytes = new char[n + 1];
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(text[i] & 0xFF);
    bytes[n] = 0;
  }
  // Freed only once the new buffer is filled, so a throwing new leaves the old text in place.
  delete[] m_pText;
  m_pText = bytes;
  return *this;
}

CXPLPath::~CXPLPath() {
  delete m_pAbbreviatedData;
  if (m_pPathData) {
    for (CXPLPathData* element : *m_pPathData) delete element;
    delete m_pPathData;
  }
}

void* CXPLPath::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKPath: return static_cast<CXPLObject*>(this);
    case XEK_IID_IXEKPathEditor: return GetEditorObj();
    default: return CXPLGraphicUnit::QueryInterface(id);
  }
}

long CXPLPath::PostParse(CXPLBaseUnitCollection* collection) {
  // Stops a null collection here, before the base binds any actions.
  if (!collection) return 5;
  return CXPLGraphicUnit::PostParse(collection);
}
