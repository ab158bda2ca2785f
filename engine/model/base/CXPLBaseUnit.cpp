// Unit ids, the unit registry and the cluster-first sort orders.
#include "engine/model/base/CXPLBaseUnit.h"

#include "engine/model/base/CXPLResource.h"
#include "engine/model/base/XPLResult.h"
#include "engine/xml/parser/CXPLParserLogger.h"

void* CXPLBaseUnit::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnitEditor) return EditorInterface(id);
  return CXPLObject::QueryInterface(id);
}

long CXPLBaseUnit::PreParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  long rc = SetParent(collection);
  return DKSiteCode(rc, XPLR_UNIT_PREPARSE);
}

long CXPLBaseUnit::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  // Registration waits until after parsing because the id that serves as its key is filled in from
  // the parsed "ID".
  long rc = collection->RegisterBaseUnit(this);
  return DKSiteCode(rc, XPLR_UNIT_POSTPARSE);
}

CXPLBaseUnitCollection::~CXPLBaseUnitCollection() = default;

long CXPLBaseUnitCollection::PreParse(CXPLResource* resource) {
  // RegisterBaseUnit needs this resource to reach the registry and answers XPLR_COLL_NORESOURCE
  // without it.
  SetResource(resource);
  long rc = SetParent(resource);
  return DKSiteCode(rc, XPLR_COLL_PREPARSE);
}

long CXPLBaseUnitCollection::RegisterBaseUnit(IXEKBaseUnit* unit) {
  if (!unit) return DKR_INVALIDARG;
  if (!m_pResource) return XPLR_COLL_NORESOURCE;
  CXPLUnitRegistry* registry = m_pResource->GetUnitRegistry();
  if (!registry) return XPLR_COLL_NOIDMAP;
  // Relies on the interface being implemented by a CXPLBaseUnit. The registry stores the plain
  // pointer, while the unit stays owned by its collection.
  CXPLBaseUnit* base = static_cast<CXPLBaseUnit*>(unit);
  long id = base->GetID();
  // emplace does not overwrite. If a font and then an image both have id 7, the font stays, and
  // the image is logged and enters neither map.
  if (!registry->AllUnits().emplace(id, base).second) {
    if (CXPLParserLogger* logger = GetLogger())
      logger->AddError(XPL_LOG_DUPLICATE_UNIT_ID, static_cast<unsigned long>(id));
    return 0;
  }
  CXPLUnitRegistry::UnitMap* byType = registry->AddBaseMap(base->GetUnitType());
  // A type outside 1 to 26 has no map.
  if (!byType) return XPLR_COLL_NOTYPEMAP;
  byType->emplace(id, base);
  return 0;
}

XEK_UNIT_TYPE CXPLBaseUnitCollection::GetUnitType() const {
  return IsEmpty() ? XEK_UNIT_ANY : m_pUnits.front()->GetUnitType();
}

void CXPLBaseUnitCollection::GetBaseUnitReferendedLocs(long id,
                                                       std::vector<CUnicodeString>& locs) const {
  // Searches this list, not the registry, so a unit left out there because another list had its id
  // first is still found.
  for (const std::unique_ptr<CXPLBaseUnit>& unit : m_pUnits) {
    if (unit->GetID() == id) {
      unit->GetReferendedLocs(locs);
      return;
    }
  }
}

// Two units of the same type compare equal, so a stable sort keeps their order: font 1, cluster 2,
// font 3 becomes cluster 2, font 1, font 3.
bool FontsUnitCmp(const CXPLBaseUnit* a, const CXPLBaseUnit* b) {
  return a->GetUnitType() == XEK_UNIT_EMBEDDEDFONTCLUSTER && b->GetUnitType() == XEK_UNIT_FONT;
}

bool ImagesUnitCmp(const CXPLBaseUnit* a, const CXPLBaseUnit* b) {
  return a->GetUnitType() == XEK_UNIT_IMAGEFILECLUSTER && b->GetUnitType() == XEK_UNIT_IMAGE;
}

// A pure lookup: a type without registered units gives null and no empty map is made, unlike in
// AddBaseMap.
CXPLUnitRegistry::UnitMap* CXPLUnitRegistry::GetBaseMap(XEK_UNIT_TYPE type) {
  auto it = m_mapByType.find(type);
  return it == m_mapByType.end() ? nullptr : &it->second;
}

CXPLUnitRegistry::UnitMap* CXPLUnitRegistry::AddBaseMap(XEK_UNIT_TYPE type) {
  if (type <= XEK_UNIT_ANY || type >= XEK_UNIT_TYPE_COUNT) return nullptr;
  return &m_mapByType[type];
}
