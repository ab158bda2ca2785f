// CXPLGraphicUnit: what every drawable unit has in common (path, text, image, shading,
// pattern, table, composite unit, media, form control): its optional name, visibility,
// opacity, actions, annotation and custom objects, as the common parser subtree fills them.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLBaseUnit.h"

#include <vector>

class CXPLActions;
class CXPLAnnotation;
class CXPLResource;

/// One property of a custom object: a type name and its value.
struct __XPL_CUSTOMOBJPROP {
  CUnicodeString m_strType;
  CUnicodeString m_strData;
};

/// Data an application keeps on a unit, with the application's name and version.
class CXPLCustomObject {
 public:
  CXPLCustomObject() = default;
  ~CXPLCustomObject();
  CXPLCustomObject(const CXPLCustomObject&) = delete;
  CXPLCustomObject& operator=(const CXPLCustomObject&) = delete;

  size_t GetPropertyCount() const { return m_pProperties ? m_pProperties->size() : 0; }
  const __XPL_CUSTOMOBJPROP* GetPropertyByIndex(size_t index) const {
    return index < GetPropertyCount() ? (*m_pProperties)[index] : nullptr;
  }

  CUnicodeString m_strAppName;
  CUnicodeString m_strAppVersion;
  std::vector<__XPL_CUSTOMOBJPROP*>* m_pProperties = nullptr;  // owned; made on the first
};

class CXPLGraphicUnit : public CXPLBaseUnit {
 public:
  CXPLGraphicUnit() = default;
  ~CXPLGraphicUnit() override;

  /// 44 and 22 give the unit's interfaces, 122 its editor; the rest goes to the base.
  void* QueryInterface(XEK_IID id) override;
  bool CanContainActions() const override { return true; }

  /// Binds the actions to the collection's resource, then registers the unit.
  long PostParse(CXPLBaseUnitCollection* collection);

  const CUnicodeString* GetName() const { return m_pName; }
  bool GetInvisible() const { return m_bInvisible; }
  float GetAlpha() const { return m_fAlpha; }
  CXPLActions* GetActions() const { return m_pActions; }
  CXPLAnnotation* GetAnnotation() const { return m_pAnnotation; }
  size_t GetCustomObjectCount() const { return m_pCustomObjects ? m_pCustomObjects->size() : 0; }
  CXPLCustomObject* GetCustomObject(size_t index) const {
    return index < GetCustomObjectCount() ? (*m_pCustomObjects)[index] : nullptr;
  }
  const CUnicodeString* GetCustomObjectAppName(size_t index) const;
  const CUnicodeString* GetCustomObjectAppVersion(size_t index) const;

  CUnicodeString* m_pName = nullptr;  // owned; null without "Name"
  bool m_bInvisible = false;
  float m_fAlpha = 1.0f;               // opaque
  CXPLActions* m_pActions = nullptr;        // owned
  CXPLAnnotation* m_pAnnotation = nullptr;  // owned
  std::vector<CXPLCustomObject*>* m_pCustomObjects = nullptr;  // owned; made on the first
};

// The action and annotation classes sit above this layer; they free and bind their objects
// through these, which they define.
void XPLDeleteActions(CXPLActions* actions);
void XPLDeleteAnnotation(CXPLAnnotation* annotation);
long XPLBindActions(CXPLActions* actions, CXPLResource* resource);
