// The check every extension-part id passes before it names anything in the package: the id
// becomes part of a location ("Extension/" + id + ".dat"), so it must stay one plain name.
#pragma once
#include "engine/base/CUnicodeString.h"

/// False for an empty id, one holding "/", "\", ".." or a control character (C0, DEL, C1;
/// NUL included, as a stored length may carry it).
inline bool XPLIsPlainID(const CUnicodeString& id) {
  if (id.IsEmpty()) return false;
  for (unsigned i = 0; i < id.Length(); ++i) {
    const wchar_t c = id.GetAt(i);
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == L'/' || c == L'\\') return false;
  }
  return id.Find(L"..") < 0;
}
