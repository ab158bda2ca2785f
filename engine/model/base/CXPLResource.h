// CXPLResource: what the unit bases know of a resource: its parent chain and, for a resource
// part, the registry of its units by id and by type. The lookups, the parts and their
// locations come with the resource classes built on this one.
#pragma once
#include "engine/model/base/CXPLBaseUnit.h"

#include <cstdint>
#include <map>

/// One font of a document's or a page's font list. Both strings are new[] copies freed with
/// the list.
struct __XEK_DOCFONTINFO {
  wchar_t* faceName = nullptr;        // the font's "FontName"
  wchar_t* actualFaceName = nullptr;  // the face drawn for a font that is not embedded; null
                                      // when embedded or when the engine names none
  bool embedded = false;
  int32_t encoding = 1;
};

/// The units of one resource part by id: all of them, and one map per unit type made on the
/// first unit of that type. Ids come from documents: they are keys, never indexes.
class CXPLUnitRegistry {
 public:
  typedef std::map<long, CXPLBaseUnit*> UnitMap;  // borrowed units

  UnitMap& AllUnits() { return m_mapAll; }
  /// Null for a type out of range or without a map yet.
  UnitMap* GetBaseMap(XEK_UNIT_TYPE type);
  /// The type's map, made when missing; null for a type out of range or without memory.
  UnitMap* AddBaseMap(XEK_UNIT_TYPE type);

 private:
  UnitMap m_mapAll;
  std::map<XEK_UNIT_TYPE, UnitMap> m_mapByType;
};

class CXPLResource : public CXPLObject {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_RESOURCE; }

  CXPLResource* GetParentResource() const { return m_pParentResource; }
  void SetParentResource(CXPLResource* parent) { m_pParentResource = parent; }
  /// The registry of a resource part; a list of parts has none.
  virtual CXPLUnitRegistry* GetUnitRegistry() { return nullptr; }

 private:
  CXPLResource* m_pParentResource = nullptr;  // borrowed: searched when a lookup fails here
};
