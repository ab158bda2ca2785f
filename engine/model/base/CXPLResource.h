// CXPLResource: a resource as the unit bases and clients know it: its parent chain, the
// registry of a resource part's units by id and by type, and the IXEKResource operations
// (lookups along the chain, containment, the package byte ranges of what it refers to, its
// font list). The parts and the lists of parts come with the resource classes built on this
// one (engine/model/resource), as does the font list, which needs the font layer.
#pragma once
#include "engine/model/base/CXPLBaseUnit.h"

#include <cstdint>
#include <map>
#include <vector>

class CXPLEmbeddedFontCluster;
class CXPLSingleResource;
struct __DK_FONT;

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

/// Where one stored part lies inside the package file.
struct __DK_FILEDATARANGE {
  int64_t offset = 0;
  int64_t length = 0;
};

/// One font of a font list. The texts are new[] copies, freed by FreeDocFontInfo.
struct __XEK_DOCFONTINFO {
  wchar_t* faceName = nullptr;        // the font's "FontName"
  wchar_t* actualFaceName = nullptr;  // the face drawn instead; null when embedded or none
  bool embedded = false;
  int32_t encoding = 1;
};

/// A resource as clients read it (id 64): a resource part or a list of them.
class IXEKResource {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKResource() = default;
  virtual unsigned GetUnitCount() const = 0;
  /// Counted across the unit lists (and parts) in order; null past the last.
  virtual IXEKBaseUnit* GetUnitByIndex(unsigned index) const = 0;
  /// A unit of this resource itself (the parent is not searched); type 0 is any. Null when
  /// none has the id.
  virtual IXEKBaseUnit* GetUnitByID(long id, XEK_UNIT_TYPE type) = 0;
  /// Whether this resource or a parent holds a unit with the unit's id (false for null).
  virtual bool ContainsBaseUnit(IXEKBaseUnit* unit) = 0;
  /// Whether this resource or a parent holds a unit with the id, of any type.
  virtual bool ContainsBaseUnit(long id) = 0;
  /// Whether this resource or a parent holds a font with the font's id; font is what a font
  /// unit answers id 37 with (false for null or another kind of object).
  virtual bool ContainsFont(CXPLObject* font) = 0;
  /// A new array with one entry per package location the resource refers to (FreeResource-
  /// DataRanges frees it): count is the number filled, in order, a location the package does
  /// not hold being skipped. XPLR_RES_NOLOCS (array null, count untouched) when it refers to
  /// none; DKR_OUTOFMEMORY.
  virtual long GetResourceDataRanges(__DK_FILEDATARANGE*& ranges, unsigned& count) = 0;
  /// Null is ignored.
  virtual void FreeResourceDataRanges(__DK_FILEDATARANGE* ranges) = 0;
};

class CXPLResource : public CXPLObject, public IXEKResource {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_RESOURCE; }
  /// 0 the object, 64 its IXEKResource; the classes below add theirs.
  void* QueryInterface(XEK_IID id) override;

  CXPLResource* GetParentResource() const { return m_pParentResource; }
  void SetParentResource(CXPLResource* parent) { m_pParentResource = parent; }
  /// The registry of a resource part; a list of parts has none.
  virtual CXPLUnitRegistry* GetUnitRegistry() { return nullptr; }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }

  /// The font units as the descriptors the font engine loads, in a new[] array the caller
  /// frees (null and 0 without fonts); the descriptors' texts point into the fonts.
  virtual long GetAllFonts(__DK_FONT*& fonts, unsigned& count) = 0;
  /// Appends every package location the resource depends on.
  virtual void GetReferendedLocs(std::vector<CUnicodeString>& locs) = 0;
  /// The resource part, searched along the parent chain, whose maps hold the unit; null.
  virtual CXPLSingleResource* GetUnitOwnerResource(long id, XEK_UNIT_TYPE type) = 0;
  /// This resource only; type 0 is any, a type out of range finds nothing.
  virtual CXPLBaseUnit* LocalLookUpBaseUnit(long id, XEK_UNIT_TYPE type) = 0;
  virtual CXPLEmbeddedFontCluster* LocalLookUpEmbeddedFontCluster(long id) = 0;

  IXEKBaseUnit* GetUnitByID(long id, XEK_UNIT_TYPE type) override;
  bool ContainsBaseUnit(IXEKBaseUnit* unit) override;
  bool ContainsBaseUnit(long id) override;
  bool ContainsFont(CXPLObject* font) override;
  long GetResourceDataRanges(__DK_FILEDATARANGE*& ranges, unsigned& count) override;
  void FreeResourceDataRanges(__DK_FILEDATARANGE* ranges) override;

  /// The first hit along the chain: this resource, its parent, the parent's parent.
  CXPLBaseUnit* LookUpBaseUnit(long id, XEK_UNIT_TYPE type);
  CXPLEmbeddedFontCluster* LookUpEmbeddedFontCluster(long id);
  /// The resource's fonts, in GetAllFonts order, with the face the document's font engine
  /// draws for each font that is not embedded: a new array (FreeDocFontInfo), null and 0
  /// without fonts. DKR_OUTOFMEMORY with nothing handed out. (Defined with the resource
  /// classes, over the font layer.)
  long GetFontInfo(__XEK_DOCFONTINFO*& infos, unsigned& count);
  /// Frees both texts of every entry and the array; nothing for null or a zero count.
  static void FreeDocFontInfo(__XEK_DOCFONTINFO* infos, unsigned count);

 private:
  CXPLResource* m_pParentResource = nullptr;  // borrowed: searched when a lookup fails here
};
