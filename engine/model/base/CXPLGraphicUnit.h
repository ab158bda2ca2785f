// CXPLGraphicUnit: what every drawable unit has in common (path, text, image, shading,
// pattern, table, composite unit, media, form control): its optional name, visibility,
// opacity, actions, annotation and custom objects, and the road a reference draws it by,
// which keeps an annotation upright and unscaled when the annotation asks for it. The part
// parsers fill it here; its operations are built with the page units (engine/page/units).
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLInteractiveHooks.h"
#include "engine/model/base/XPLResult.h"

#include <memory>
#include <vector>

class CXPLActions;
class CXPLAnnotation;
class CXPLDrawParam;
class IXEKActions;
class IXEKAnnotation;
class CXPLResource;
class ICPKOutputSystem;
class IEosXMLSAXWriter;

/// One property of a custom object: a type name and its value.
struct __XPL_CUSTOMOBJPROP {
  CUnicodeString m_strType;
  CUnicodeString m_strData;
};

/// Data an application keeps on a unit, with the application's name and version.
class CXPLCustomObject {
 public:
  CXPLCustomObject() = default;
  CXPLCustomObject(const wchar_t* appName, const wchar_t* appVersion)
      : m_strAppName(appName ? appName : L""), m_strAppVersion(appVersion ? appVersion : L"") {}
  ~CXPLCustomObject();
  CXPLCustomObject(const CXPLCustomObject&) = delete;
  CXPLCustomObject& operator=(const CXPLCustomObject&) = delete;

  /// 0 with the first matching property's value; DKR_FAILED (value null) when none has
  /// the name.
  long GetPropertyData(const wchar_t* name, const wchar_t*& value) const;
  /// Replaces the first matching property's value or appends one; DKR_OUTOFMEMORY
  /// without memory.
  long SetPropertyData(const wchar_t* name, const wchar_t* value);
  /// Removes every property of the name: 0, or the two site codes above.
  long RemovePropertyData(const wchar_t* name);
  size_t GetPropertyCount() const { return m_pProperties.size(); }
  const __XPL_CUSTOMOBJPROP* GetPropertyByIndex(size_t index) const {
    return index < GetPropertyCount() ? m_pProperties[index].get() : nullptr;
  }
  /// 0 with the texts (the object's), DKR_FAILED out of range.
  long GetPropertyByIndex(size_t index, const wchar_t*& type, const wchar_t*& data) const;
  /// Writes the attributes and the properties into the element the caller opened: 5 for a
  /// null writer, XPLR_CUSTOBJ_NOTHING (nothing written) without properties, else 0 or the
  /// code of the first failing step.
  long Write(IEosXMLSAXWriter* writer) const;

  CUnicodeString m_strAppName;
  CUnicodeString m_strAppVersion;
  std::vector<std::unique_ptr<__XPL_CUSTOMOBJPROP>> m_pProperties;
};

/// What every graphic unit hands out (id 44). Texts belong to the unit.
class IXEKGraphicUnit {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGraphicUnit() = default;
  /// Null without a name (or with an empty one).
  virtual const wchar_t* GetName() const = 0;
  virtual bool GetInvisible() const = 0;
  virtual float GetAlpha() const = 0;
  /// The unit-space extent the last measure gave.
  virtual const __DK_BOX* GetBoundary() const = 0;
  /// Null without actions.
  virtual IXEKActions* GetActions() const = 0;
  /// The first action's first operation for the event; DKR_FAILED when there is none.
  virtual long GetActionData(int event, void* data) const = 0;
  /// Index of the first custom object of the application, or -1.
  virtual int GetFirstCustomObject(const wchar_t* appName) const = 0;
  /// Index of the next one after `after` (negative: from the start), or -1.
  virtual int GetNextCustomObject(const wchar_t* appName, int after) const = 0;
  virtual size_t GetCustomObjectCount() const = 0;
  // Null out of range.
  virtual const wchar_t* GetCustomObjectAppName(size_t index) const = 0;
  virtual const wchar_t* GetCustomObjectAppVersion(size_t index) const = 0;
  /// The value of the first property of the type, or null.
  virtual const wchar_t* GetCustomObjectPropertyByType(size_t index,
                                                       const wchar_t* type) const = 0;
  /// 0 out of range.
  virtual size_t GetCustomObjectPropertyCount(size_t index) const = 0;
  /// DKR_FAILED out of range, else 0 with the texts.
  virtual long GetCustomObjectPropertyByIndex(size_t index, size_t property,
                                              const wchar_t*& type,
                                              const wchar_t*& data) const = 0;
  /// Null without an annotation.
  virtual IXEKAnnotation* GetAnnotation() const = 0;
};

/// The base of the drawable units. It carries the interface parts IXEKBaseUnit and
/// IXEKGraphicUnit in that order; a kind adds its own after them.
class CXPLGraphicUnit : public CXPLBaseUnit, public IXEKGraphicUnit {
 public:
  CXPLGraphicUnit() = default;
  ~CXPLGraphicUnit() override;

  /// 44 and 22 give the unit's interfaces, 122 its editor; the rest goes to the base.
  void* QueryInterface(XEK_IID id) override;
  bool CanContainActions() const override { return true; }
  /// Adds the locations the annotation refers to (its attached file).
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;

  /// 1 with the unit-space extent when the unit can measure itself; the base cannot (0).
  virtual int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary);
  /// Whether the unit-space point hits the unit's ink; the base answers true.
  virtual bool HitTest(const __DK_POS& point, ICPKOutputSystem* device,
                       CXPLDrawParam* param) const;
  /// Lets the unit bind what it refers to when a reference binds it.
  virtual void UpdateResource(CXPLResource* resource) { (void)resource; }
  /// Paints (device null: only measures) under the unit-to-device matrix.
  virtual void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param);

  /// What references call: honours the annotation's visibility, print flag and transform,
  /// then DoDraw.
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param);
  /// The matrix that keeps an annotation at its size and upright under the view's zoom and
  /// rotation; false when none applies (out untouched).
  bool GetAnnotTransform(ICPKOutputSystem* device, const __DK_MATRIX& matrix,
                         __DK_MATRIX& out) const;

  /// Binds the actions to the collection's resource, then registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  // IXEKGraphicUnit.
  const wchar_t* GetName() const override {
    return m_pName ? m_pName->GetBufferOrNull() : nullptr;
  }
  bool GetInvisible() const override { return m_bInvisible; }
  float GetAlpha() const override { return m_fAlpha; }
  const __DK_BOX* GetBoundary() const override { return &m_boundary; }
  IXEKActions* GetActions() const override;
  long GetActionData(int event, void* data) const override;
  size_t GetCustomObjectCount() const override { return m_pCustomObjects.size(); }
  int GetFirstCustomObject(const wchar_t* appName) const override;
  int GetNextCustomObject(const wchar_t* appName, int after) const override;
  const wchar_t* GetCustomObjectAppName(size_t index) const override;
  const wchar_t* GetCustomObjectAppVersion(size_t index) const override;
  size_t GetCustomObjectPropertyCount(size_t index) const override;
  const wchar_t* GetCustomObjectPropertyByType(size_t index, const wchar_t* type) const override;
  long GetCustomObjectPropertyByIndex(size_t index, size_t property, const wchar_t*& type,
                                      const wchar_t*& data) const override;
  IXEKAnnotation* GetAnnotation() const override;

  // The objects behind the interface, for the engine's own use.
  CXPLActions* GetActionsObj() const { return m_pActions.get(); }
  CXPLAnnotation* GetAnnotationObj() const { return m_pAnnotation.get(); }
  CXPLCustomObject* GetCustomObject(size_t index) const {
    return index < GetCustomObjectCount() ? m_pCustomObjects[index].get() : nullptr;
  }

  __DK_BOX m_boundary;                // unit space; filled by CalcBoundary
  std::unique_ptr<CUnicodeString> m_pName;  // null without "Name"
  bool m_bInvisible = false;
  float m_fAlpha = 1.0f;                    // opaque
  std::unique_ptr<CXPLActions, XPLActionsDeleter> m_pActions;
  std::unique_ptr<CXPLAnnotation, XPLAnnotationDeleter> m_pAnnotation;
  std::vector<std::unique_ptr<CXPLCustomObject>> m_pCustomObjects;
};

// The annotation's flags as XPL_ANNOT_* bits (XPLGetAnnotationFlags).
enum : int {
  XPL_ANNOT_INVISIBLE = 1,
  XPL_ANNOT_PRINT = 2,
  XPL_ANNOT_NOZOOM = 4,
  XPL_ANNOT_NOROTATE = 8,
};
