// CXPLContainerFile: a reference to a raw data file inside the package (image data, font
// file, media, attachment), known by its location as the part's XML gives it.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"

class CXPLContainerFile : public CXPLObject {
 public:
  CXPLContainerFile() = default;
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CONTAINERFILE; }

  /// The location as parsed: usually relative to the part that names it. Null clears it.
  CXPLContainerFile& operator=(const wchar_t* text);

  const CUnicodeString& GetLocation() const { return m_strLocation; }

 private:
  CUnicodeString m_strLocation;
};
