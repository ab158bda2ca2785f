// The resource operations that need nothing above the model bases: lookups along the parent
// chain, containment and the package byte ranges of what a resource refers to. The package is
// reached through the reader its parser context installs (XPLStoredFileReader).
#include "engine/model/base/CXPLResource.h"

#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLResult.h"

#include <new>

void* CXPLResource::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKResource) return static_cast<IXEKResource*>(this);
  return CXPLObject::QueryInterface(id);
}

IXEKBaseUnit* CXPLResource::GetUnitByID(long id, XEK_UNIT_TYPE type) {
  CXPLBaseUnit* unit = LocalLookUpBaseUnit(id, type);
  return unit ? static_cast<IXEKBaseUnit*>(unit) : nullptr;
}

bool CXPLResource::ContainsBaseUnit(IXEKBaseUnit* unit) {
  return unit && ContainsBaseUnit(unit->GetID());
}

bool CXPLResource::ContainsBaseUnit(long id) { return LookUpBaseUnit(id, XEK_UNIT_ANY) != nullptr; }

bool CXPLResource::ContainsFont(CXPLObject* font) {
  // Only a font answers 37; its id is asked through the unit's interface.
  if (!font || !font->QueryInterface(XEK_IID_IXEKFont)) return false;
  auto* unit = static_cast<IXEKBaseUnit*>(font->QueryInterface(XEK_IID_IXEKBaseUnit));
  return unit && LookUpBaseUnit(unit->GetID(), XEK_UNIT_FONT) != nullptr;
}

CXPLBaseUnit* CXPLResource::LookUpBaseUnit(long id, XEK_UNIT_TYPE type) {
  for (CXPLResource* r = this; r; r = r->GetParentResource()) {
    if (CXPLBaseUnit* unit = r->LocalLookUpBaseUnit(id, type)) return unit;
  }
  return nullptr;
}

CXPLEmbeddedFontCluster* CXPLResource::LookUpEmbeddedFontCluster(long id) {
  for (CXPLResource* r = this; r; r = r->GetParentResource()) {
    if (CXPLEmbeddedFontCluster* cluster = r->LocalLookUpEmbeddedFontCluster(id)) return cluster;
  }
  return nullptr;
}

long CXPLResource::GetResourceDataRanges(__DK_FILEDATARANGE*& ranges, unsigned& count) {
  ranges = nullptr;
  std::vector<CUnicodeString> locs;
  try {
    GetReferendedLocs(locs);
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (locs.empty()) return XPLR_RES_NOLOCS;
  ranges = new (std::nothrow) __DK_FILEDATARANGE[locs.size()];
  if (!ranges) return DKR_OUTOFMEMORY;
  count = 0;
  const XPLStoredFileReader* reader = XPLGetStoredFileReader();
  CXPLParserContext* context = GetParserContext();
  for (const CUnicodeString& loc : locs) {
    // A location the package does not hold leaves its entry to the next one.
    if (reader && context &&
        reader->dataRange(context, loc, ranges[count].offset, ranges[count].length) == 0)
      ++count;
  }
  return 0;
}

void CXPLResource::FreeResourceDataRanges(__DK_FILEDATARANGE* ranges) { delete[] ranges; }
