// Writers of the model's value types; a type the writer does not take is DKR_INVALIDARG.
#include "engine/model/base/XPLModelDataWriters.h"

#include <new>

namespace {

// Each writer gets its target as void* and casts it to the type its specialization names, so a
// tree must bind it to a member of exactly that type. The text writers test the variant's type
// before they touch pText, and a refused value leaves the target as it was.
bool IsText(__DK_VARIANT v) { return v.type == __DK_VARIANT::TEXT; }
// A null text reads as an empty one, so writing it clears the target.
const wchar_t* TextOf(__DK_VARIANT v) { return v.pText ? v.pText : L""; }

}  // namespace

template <>
long CXPLTextDataWriter<CXPLContainerFile>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  *static_cast<CXPLContainerFile*>(target) = TextOf(value);
  return DKR_OK;
}

template <>
long CXPLTextDataWriter<CXPLPath::AnsiString>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  try {
    *static_cast<CXPLPath::AnsiString*>(target) = TextOf(value);
  } catch (const std::bad_alloc&) {
    // The assignment may allocate; its exception becomes a result code here.
    return DKR_OUTOFMEMORY;
  }
  return DKR_OK;
}

template <>
long CXPLTextDataWriter<XPL_TEXTCODE::TextContent>::WriteData(void* target, __DK_VARIANT value) {
  if (!IsText(value)) return DKR_INVALIDARG;
  static_cast<XPL_TEXTCODE::TextContent*>(target)->m_strText = TextOf(value);
  return DKR_OK;
}

template <>
long CXPLTextDataWriter<XPL_TEXTCODE::KerningContent>::WriteData(void* target, __DK_VARIANT value) {
  int& kerning = static_cast<XPL_TEXTCODE::KerningContent*>(target)->m_nKerning;
  return CXPLIntEnumDataWriter<int>::ReadInt(value, kerning);
}
