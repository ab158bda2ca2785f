#include "engine/model/resource/CXPLResourceCollection.h"

#include "engine/base/DKFile.h"
#include "engine/model/base/XPLResult.h"
#include "engine/model/resource/CXPLResourceEditor.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parse/CXPLParserSAXHandler.h"

#include <new>
#include <utility>

CXPLResourceCollection::CXPLResourceCollection(CXPLObject* owner, const CUnicodeString& baseLoc,
                                               CXPLResource* parent)
    : m_strBaseLoc(baseLoc) {
  SetParent(owner);
  SetParentResource(parent);
}

CXPLResourceCollection::~CXPLResourceCollection() = default;

void* CXPLResourceCollection::QueryInterface(XEK_IID id) {
  switch (id) {
    case XEK_IID_IXEKResourceCollection: return static_cast<IXEKResourceCollection*>(this);
    case XEK_IID_IXEKResourceEditor:
    case XEK_IID_IXEKResourceCollectionEditor: return EditorInterface(id);
    default: return CXPLResource::QueryInterface(id);
  }
}

CXPLEditorObject* CXPLResourceCollection::GetEditorObj() {
  return EditorOnce<CXPLResourceCollectionEditor>();
}

long CXPLResourceCollection::Parse(const std::vector<CUnicodeString>* locs) {
  if (!locs) return DKR_INVALIDARG;
  for (const CUnicodeString& location : *locs) {
    std::unique_ptr<CXPLSingleResource> part(XPLNewSingleResource(this, location, this));
    if (!part) return DKR_OUTOFMEMORY;
    // A part that does not read is kept with what it registered; one cut short by low memory
    // is not what the package holds.
    if (XPLParseSingleResource(part.get()) == DKR_OUTOFMEMORY) return DKR_OUTOFMEMORY;
    try {
      m_parts.push_back(std::move(part));
    } catch (const std::bad_alloc&) {
      return DKR_OUTOFMEMORY;
    }
  }
  return 0;
}

void CXPLResourceCollection::GetResourceLocs(std::vector<CUnicodeString>& out) const {
  for (const auto& part : m_parts) out.push_back(part->m_strLocation);
}

unsigned CXPLResourceCollection::GetUnitCount() const {
  unsigned n = 0;
  for (const auto& part : m_parts) n += part->GetUnitCount();
  return n;
}

CXPLBaseUnit* CXPLResourceCollection::GetUnitByIndex(unsigned index) const {
  for (const auto& part : m_parts) {
    const unsigned n = part->GetUnitCount();
    if (index < n) return part->GetUnitByIndex(index);
    index -= n;
  }
  return nullptr;
}

long CXPLResourceCollection::GetAllFonts(__DK_FONT*& fonts, unsigned& count) {
  fonts = nullptr;
  count = 0;
  std::vector<std::unique_ptr<__DK_FONT[]>> lists;
  std::vector<unsigned> sizes;
  unsigned total = 0;
  try {
    for (const auto& part : m_parts) {
      __DK_FONT* some = nullptr;
      unsigned n = 0;
      long rc = part->GetAllFonts(some, n);
      lists.emplace_back(some);
      if (rc != 0) return rc;
      sizes.push_back(n);
      total += n;
    }
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  if (total == 0) return 0;
  fonts = new (std::nothrow) __DK_FONT[total];
  if (!fonts) return DKR_OUTOFMEMORY;
  for (size_t i = 0; i < lists.size(); ++i)
    for (unsigned k = 0; k < sizes[i]; ++k) fonts[count++] = lists[i][k];
  return 0;
}

void CXPLResourceCollection::GetReferendedLocs(std::vector<CUnicodeString>& locs) {
  for (const auto& part : m_parts) part->GetReferendedLocs(locs);
}

CXPLSingleResource* CXPLResourceCollection::GetUnitOwnerResource(long id, XEK_UNIT_TYPE type) {
  for (const auto& part : m_parts)
    if (part->LocalLookUpBaseUnit(id, type)) return part.get();
  CXPLResource* parent = GetParentResource();
  return parent ? parent->GetUnitOwnerResource(id, type) : nullptr;
}

CXPLBaseUnit* CXPLResourceCollection::LocalLookUpBaseUnit(long id, XEK_UNIT_TYPE type) {
  for (const auto& part : m_parts)
    if (CXPLBaseUnit* unit = part->LocalLookUpBaseUnit(id, type)) return unit;
  return nullptr;
}

CXPLEmbeddedFontCluster* CXPLResourceCollection::LocalLookUpEmbeddedFontCluster(long id) {
  for (const auto& part : m_parts)
    if (CXPLEmbeddedFontCluster* cluster = part->LocalLookUpEmbeddedFontCluster(id))
      return cluster;
  return nullptr;
}

CXPLSingleResource* XPLNewSingleResource(CXPLObject* owner, const CUnicodeString& location,
                                         CXPLResource* parent) {
  auto* resource = new (std::nothrow) CXPLResourcePart();
  if (!resource) return nullptr;
  resource->SetParent(owner);
  resource->SetParentResource(parent);
  resource->m_strLocation = location;
  return resource;
}

namespace {

// Units register with the part as each one closes, before their collection is linked to the
// part; a collection the handler disposes of would leave its units listed after they are gone.
// So a part that breaks partway closes what is still open, and the part keeps it, as it keeps
// what it registered. Low memory empties the part instead: closing could not link either.
long ReadResourcePart(CXPLParserContext& context, CXPLSingleResource& resource) {
  CXPLParserSAXHandler handler(context.ParserTrees()->GetResourceParserTree(), &resource,
                               &context.Logger());
  long rc = context.ParseXMLFile(resource.m_strLocation, &handler, &handler);
  if (rc == 0 || rc == DKR_OUTOFMEMORY) return rc;
  try {
    handler.Finalize();
  } catch (const CXPLParseAbort&) {
    // The root itself was refused, after what it held was closed and linked; or low memory.
  } catch (const std::bad_alloc&) {
    return DKR_OUTOFMEMORY;
  }
  return handler.Failure() == DKR_OUTOFMEMORY ? DKR_OUTOFMEMORY : rc;
}

void ForgetUnits(CXPLSingleResource& resource) {
  CXPLUnitRegistry* registry = resource.GetUnitRegistry();
  registry->AllUnits().clear();
  for (XEK_UNIT_TYPE type = XEK_UNIT_ANY + 1; type < XEK_UNIT_TYPE_COUNT; ++type)
    if (CXPLUnitRegistry::UnitMap* map = registry->GetBaseMap(type)) map->clear();
  resource.m_pCollections.clear();
}

}  // namespace

long XPLParseSingleResource(CXPLSingleResource* resource) {
  CXPLParserContext* context = resource ? resource->GetParserContext() : nullptr;
  if (!context || !context->ParserTrees()) return DKR_INVALIDARG;
  context->Logger().SetCurrentFilename(resource->m_strLocation.GetBuffer());
  long rc = ReadResourcePart(*context, *resource);
  if (rc == DKR_OUTOFMEMORY) ForgetUnits(*resource);
  if (rc != 0) {
    context->Logger().AddError(XPL_LOG_BADRESOURCE, L"", resource->m_strLocation.GetBuffer());
    return DKSiteCode(rc, XPLR_RES_PARSE);
  }
  resource->m_strBaseLoc = XPLResBaseLoc(*resource);
  resource->SetResBaseLocResolved();
  return 0;
}

CUnicodeString XPLResBaseLoc(const CXPLSingleResource& resource) {
  CUnicodeString folder;
  GetMaxPath(resource.m_strLocation, folder);
  if (folder.IsEmpty()) folder = L"/";
  CUnicodeString base = resource.m_strBaseLoc;
  if (base.IsEmpty()) {
    base = folder;
  } else if (!RelToAbsLoc(base, folder)) {
    // A base above the package root names no folder of the package: the part's own folder
    // stands in, so no unit resolves outside it.
    base = folder;
  }
  wchar_t last = base.GetAt(base.Length() - 1);
  if (last != L'/' && last != L'\\') base += L'/';
  return base;
}

CXPLBaseUnit* XPLLocalLookUpBaseUnit(CXPLResource* resource, long id, XEK_UNIT_TYPE type) {
  return resource ? resource->LocalLookUpBaseUnit(id, type) : nullptr;
}

CXPLBaseUnit* XPLLookUpBaseUnit(CXPLResource* resource, long id, XEK_UNIT_TYPE type) {
  return resource ? resource->LookUpBaseUnit(id, type) : nullptr;
}
