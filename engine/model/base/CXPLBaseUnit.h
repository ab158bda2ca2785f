// CXPLBaseUnit: a resource unit (font, image, draw parameter, graphic unit ...): a model
// object with a unit id unique within the document's resources, caller user data and the
// IXEKBaseUnit interface. CXPLBaseUnitCollection: the units of one list element of a resource
// part, which owns them and registers each with its resource by id.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLResult.h"

#include <memory>
#include <vector>

class CXPLResource;

/// GetUnitType values; 0 means any type in lookups.
typedef int XEK_UNIT_TYPE;
enum : int {
  XEK_UNIT_ANY = 0,
  XEK_UNIT_TEMPLATEPAGE = 1,
  XEK_UNIT_PAGEBLOCK = 2,
  XEK_UNIT_GRAPHICREF = 3,
  XEK_UNIT_PIECESTYLE = 4,
  XEK_UNIT_FORM = 5,
  XEK_UNIT_TIMELINE = 6,
  XEK_UNIT_COLORSPACE = 7,
  XEK_UNIT_DRAWPARAM = 8,
  XEK_UNIT_EMBEDDEDFONTCLUSTER = 9,
  XEK_UNIT_FONT = 10,
  XEK_UNIT_SCRIPT = 11,
  XEK_UNIT_FUNCTION = 12,
  XEK_UNIT_TEXT = 13,
  XEK_UNIT_PATH = 14,
  XEK_UNIT_IMAGEFILECLUSTER = 15,
  XEK_UNIT_IMAGE = 16,
  XEK_UNIT_AUDIO = 17,
  XEK_UNIT_VIDEO = 18,
  XEK_UNIT_COMPOSITEGRAPHICUNIT = 19,
  XEK_UNIT_SHADING = 20,
  XEK_UNIT_AXIALSHD = 21,     // made by the resource editor only; no unit reports it
  XEK_UNIT_RADIALSHD = 22,    // likewise
  XEK_UNIT_TRISHD = 23,       // likewise
  XEK_UNIT_PATTERN = 24,
  XEK_UNIT_CONTROL = 25,
  XEK_UNIT_TABLE = 26,
  XEK_UNIT_TYPE_COUNT = 27,
};

/// The parse-log code of a unit id met twice in one resource.
constexpr long XPL_LOG_DUPLICATE_UNIT_ID = 1171;

class IXEKBaseUnit {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKBaseUnit() = default;
  virtual XEK_UNIT_TYPE GetUnitType() const = 0;
  virtual long GetID() const = 0;
  virtual void* GetUserData() const = 0;
  virtual void SetUserData(void* data) = 0;
};

class CXPLBaseUnitCollection;

class CXPLBaseUnit : public CXPLObject, public IXEKBaseUnit {
 public:
  CXPLBaseUnit() = default;

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_BASEUNIT; }
  /// 0 the unit; 102 its editor (the most derived one); anything else null. Units answer
  /// their own ids first and come here for the rest.
  void* QueryInterface(XEK_IID id) override;
  XEK_UNIT_TYPE GetUnitType() const override = 0;
  virtual bool CanContainActions() const { return false; }
  void* GetUserData() const override { return m_pUserData; }
  void SetUserData(void* data) override { m_pUserData = data; }
  /// Appends the package locations the unit refers to; the base refers to none.
  virtual void GetReferendedLocs(std::vector<CUnicodeString>& locs) const { (void)locs; }
  long GetID() const override { return m_nID; }
  void SetID(long id) { m_nID = id; }

  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }

  /// Pre-parse hook: the collection (or, for a radio button, its group) becomes the parent;
  /// DKR_INVALIDARG for null.
  long PreParse(CXPLBaseUnitCollection* collection);
  /// Post-parse hook: registers the unit with the collection by its id.
  long PostParse(CXPLBaseUnitCollection* collection);

  long m_nID = 0;  // filled in place from "ID"

 protected:
  /// This unit as its IXEKBaseUnit, for the classes that answer id 22.
  void* BaseUnitInterface() { return static_cast<IXEKBaseUnit*>(this); }

 private:
  void* m_pUserData = nullptr;  // the caller's; never used here
};

class CXPLBaseUnitCollection : public CXPLObject {
 public:
  CXPLBaseUnitCollection() = default;
  ~CXPLBaseUnitCollection() override;

  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_BASEUNITCOLLECTION; }
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  void SetResource(CXPLResource* resource) { m_pResource = resource; }
  CXPLResource* GetResource() const { return m_pResource; }
  /// Pre-parse hook: sets the resource and makes it the parent.
  long PreParse(CXPLResource* resource);
  /// Adds the unit to the resource's maps by id and type. A second unit with an id already
  /// there is logged (XPL_LOG_DUPLICATE_UNIT_ID) and left out of the maps, with 0: the first
  /// one stays.
  long RegisterBaseUnit(IXEKBaseUnit* unit);

  /// The first unit's type; 0 without units.
  XEK_UNIT_TYPE GetUnitType() const;
  bool IsEmpty() const { return m_pUnits.empty(); }
  size_t GetUnitCount() const { return m_pUnits.size(); }
  CXPLBaseUnit* GetUnitByIndex(size_t index) const {
    return index < GetUnitCount() ? m_pUnits[index].get() : nullptr;
  }
  /// The first unit with the id adds what it refers to; nothing when none has it.
  void GetBaseUnitReferendedLocs(long id, std::vector<CUnicodeString>& locs) const;

  std::vector<std::unique_ptr<CXPLBaseUnit>> m_pUnits;

 private:
  CXPLResource* m_pResource = nullptr;  // borrowed
};

/// Sort orders that put cluster units before the fonts or images that use them: true exactly
/// when a is an embedded font cluster and b a font (an image file cluster and an image).
bool FontsUnitCmp(const CXPLBaseUnit* a, const CXPLBaseUnit* b);
bool ImagesUnitCmp(const CXPLBaseUnit* a, const CXPLBaseUnit* b);
