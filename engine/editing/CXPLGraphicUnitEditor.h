// CXPLGraphicUnitEditor: the base of every graphic unit's editor (text, image, path, composite
// unit, table, media, controls, fills). It edits what all graphic units share (name, invisible
// flag, opacity, actions, annotation, custom objects), writes the attributes and children they
// share, and recomputes the unit's boundary after a geometry change.
//
// A concrete editor writes its element's inside as: WriteGraphicUnitAttributes, its own
// attributes, WriteGraphicUnitElements, its own children. Actions and annotations it creates
// belong to the unit from the moment they are stored.
#pragma once
#include "engine/editing/CXPLUnitEditors.h"
#include "engine/interactive/CXPLActions.h"
#include "engine/interactive/CXPLAnnotation.h"

class CXPLActions;
class CXPLAnnotation;
class CXPLCustomObject;
class CXPLGraphicUnit;
class IEosXMLSAXWriter;

// The graphic unit editor (module 2070).
enum : long {
  XPLR_GUED_GOTO_REFRESH = 20700074,
  XPLR_GUED_GOTO_REMOVE = 20700086,
  XPLR_GUED_ID = 20700264,
  XPLR_GUED_NAME = 20700268,
  XPLR_GUED_INVISIBLE = 20700272,
  XPLR_GUED_ALPHA = 20700276,
  XPLR_GUED_ACTIONS_START = 20700289,
  XPLR_GUED_ACTIONS_WRITE = 20700290,
  XPLR_GUED_ACTIONS_END = 20700291,
  XPLR_GUED_ANNOT_START = 20700298,
  XPLR_GUED_ANNOT_WRITE = 20700299,
  XPLR_GUED_ANNOT_END = 20700300,
  XPLR_GUED_CUSTOM_START = 20700309,
  XPLR_GUED_CUSTOM_WRITE = 20700310,
  XPLR_GUED_CUSTOM_END = 20700311,
};

/// What an action list's editor does for the go-to actions of a unit whose pages move.
class IXPLGotoActionEditor {
 public:
  virtual ~IXPLGotoActionEditor() = default;
  virtual long RefreshGotoActions(unsigned first, int delta, double scale) = 0;
  virtual long RemoveGotoActions(unsigned first, unsigned end) = 0;
};

class IXEKGraphicUnitEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGraphicUnitEditor() = default;
  virtual void SetName(const wchar_t* name) = 0;
  virtual void SetInvisible(bool invisible) = 0;
  virtual void SetAlpha(float alpha) = 0;
  virtual IXEKActions* CreateActions() = 0;
  virtual void RemoveActions() = 0;
  virtual IXEKAnnotation* CreateAnnotation() = 0;
  virtual void RemoveAnnotation() = 0;
  virtual long SetCustomObjectAppVersion(unsigned index, const wchar_t* version) = 0;
  virtual int AddCustomObject(const wchar_t* appName, const wchar_t* appVersion) = 0;
  virtual long RemoveCustomObjectByIndex(unsigned index) = 0;
  virtual long SetCustomObjectPropertyByType(unsigned index, const wchar_t* type,
                                             const wchar_t* data) = 0;
  virtual long RemoveCustomObjectPropertyByType(unsigned index, const wchar_t* type) = 0;
};

class CXPLGraphicUnitEditor : public CXPLBaseUnitEditor, public IXEKGraphicUnitEditor {
 public:
  explicit CXPLGraphicUnitEditor(CXPLObject* unit) : CXPLBaseUnitEditor(unit) {}
  using CXPLEditorObject::OnChange;

  /// 44 the unit (null without one), 122 this interface, 102 the editor; the rest as the base
  /// unit editor answers. Concrete editors answer their own ids first and come here.
  void* QueryInterface(XEK_IID id) override;
  /// 0 without actions; 8 when the actions have no editor; else the action list editor's
  /// answer (an editor without go-to support has nothing to change: 0).
  long RefreshGotoActions(unsigned first, int delta, double scale) override;
  long RemoveGotoActions(unsigned first, unsigned end) override;
  /// The annotation, then the actions, then the unit's own id and context.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// Null or empty removes the name.
  void SetName(const wchar_t* name) override;
  void SetInvisible(bool invisible) override;
  /// Stored as given, no range check.
  void SetAlpha(float alpha) override;
  /// The unit's action list, made empty on first call; null without memory.
  CXPLActions* CreateActions() override;
  void RemoveActions() override;
  CXPLAnnotation* CreateAnnotation() override;
  void RemoveAnnotation() override;
  /// 5 for an index not below the count or a null version; 0 when set.
  long SetCustomObjectAppVersion(unsigned index, const wchar_t* version) override;
  /// The index of the object with this name and version (added when new), -1 for a null or
  /// empty name or a null version.
  int AddCustomObject(const wchar_t* appName, const wchar_t* appVersion) override;
  /// The existing object with equal name and version, or a new one; null for an empty name
  /// or without memory.
  CXPLCustomObject* AddCustomObject(const CUnicodeString& appName,
                                    const CUnicodeString& appVersion);
  /// 1 when there is no object at the index, else 0.
  long RemoveCustomObjectByIndex(unsigned index) override;
  /// 5 for a null or empty type, null data or an index not below the count; else the
  /// object's answer. No change notice: properties are the application's.
  long SetCustomObjectPropertyByType(unsigned index, const wchar_t* type,
                                     const wchar_t* data) override;
  long RemoveCustomObjectPropertyByType(unsigned index, const wchar_t* type) override;

  /// The unit's boundary measured again (no draw parameter).
  void OnBoundsChange();
  /// "ID", "Name", "Invisible", "Alpha": 0, 5 without a writer, or the site codes above.
  long WriteGraphicUnitAttributes(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                  KTVF_VERSION version);
  /// "Actions", "Annot", "CustomObject" (not for subset A nor version 1.0): 0, 5 without a
  /// writer, 8 for an annotation, or actions, that no editor can write, or the site codes
  /// above.
  long WriteGraphicUnitElements(IEosXMLSAXWriter* writer, KTVF_SUBSET subset,
                                KTVF_VERSION version);

  /// Text content in the writer's escaped form (backslash codes for control characters),
  /// or plain (entities only; disallowed characters become spaces).
  static long WriteText(IEosXMLSAXWriter* writer, const wchar_t* text, size_t length,
                        bool escaped);

 protected:
  CXPLGraphicUnit* GraphicUnit() const;
};
