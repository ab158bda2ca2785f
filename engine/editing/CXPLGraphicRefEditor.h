// CXPLGraphicRefEditor: the editor of a graphic reference (editor id 121): its unit, matrix,
// boundary, draw parameter, anchor and clips; moving, transforming and cloning it; and its
// "PageObject" element, which the page block writes through IXPLGraphicRefContent.
// CXPLClipEditor (106): the areas of one clip and its "Clips" element.
//
// Ownership: the reference owns its clips and a clip its area list; units and draw parameters
// are borrowed from the resources, so a clone shares them. Clone hands the caller a new
// reference (or clip) it owns.
#pragma once
#include "engine/base/DKBaseTypes.h"
#include "engine/editing/CXPLContentEditor.h"
#include "engine/editing/IXEKBaseUnitEditor.h"
#include "engine/editing/XPLEditResult.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/page/units/CXPLGraphicRef.h"
#include "engine/storage/IEosContainer.h"

#include <memory>

class CXPLBaseUnit;
class CXPLDrawParam;
class CXPLGraphicUnit;
class IEosXMLSAXWriter;
class IXEKDrawParam;
class IXEKGraphicUnit;

// The graphic reference editor (module 2068).
enum : long {
  XPLR_GRED_WRITE_UNIT = 20680310,
  XPLR_GRED_WRITE_NOUNIT = 20680314,  // a reference without a unit cannot be written
  XPLR_GRED_WRITE_BASEREF = 20680315,
  XPLR_GRED_WRITE_CTM = 20680319,
  XPLR_GRED_WRITE_BOUNDARY = 20680323,
  XPLR_GRED_WRITE_DRAWPARAM = 20680327,
  XPLR_GRED_WRITE_ANCHOR = 20680331,
  XPLR_GRED_WRITE_CLIPSTART = 20680339,
  XPLR_GRED_WRITE_CLIP = 20680342,
  XPLR_GRED_WRITE_CLIPEND = 20680343,
};

// The clip editor (module 2025).
enum : long {
  XPLR_CLED_WRITE_EMPTY = 20250227,  // a clip without areas cannot be written
  XPLR_CLED_WRITE_AREASTART = 20250231,
  XPLR_CLED_WRITE_CTM = 20250236,
  XPLR_CLED_WRITE_DRAWPARAM = 20250239,
  XPLR_CLED_WRITE_PAGEOBJECT = 20250241,
  XPLR_CLED_WRITE_AREAEND = 20250242,
};

/// Identity within 0.0001: the "CTM" such a matrix leaves out.
bool XPLIsIdentityMatrix(const __DK_MATRIX& m);

class IXEKClipEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKClipEditor() = default;
  virtual long AddPathArea(CXPLBaseUnit* path, const __DK_MATRIX& m, IXEKDrawParam* dp) = 0;
  virtual long AddTextArea(CXPLBaseUnit* text, const __DK_MATRIX& m, IXEKDrawParam* dp) = 0;
  virtual long RemoveAreaByIndex(unsigned int index) = 0;
  virtual void ClearAreas() = 0;
};

class IXEKGraphicRefEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGraphicRefEditor() = default;
  virtual long SetGraphicUnit(IXEKGraphicUnit* unit) = 0;
  virtual long SetDrawParam(IXEKDrawParam* dp) = 0;
  virtual long SetBoundary(const __DK_BOX& box) = 0;
  virtual long SetCTM(const __DK_MATRIX& m) = 0;
  virtual long SetAnchorName(const wchar_t* name) = 0;
  /// The new clip's interface; null without memory.
  virtual IXEKClip* AddClip() = 0;
  virtual long RemoveClipByIndex(unsigned int index) = 0;
  virtual void ClearClips() = 0;
};

class CXPLClipEditor : public CXPLEditorObject, public IXEKClipEditor {
 public:
  explicit CXPLClipEditor(CXPLObject* clip) : CXPLEditorObject(clip) {}
  using CXPLEditorObject::OnChange;

  /// 106 this editor's interface, the rest the clip's.
  void* QueryInterface(XEK_IID id) override;
  /// Area unit and draw parameter ids become the ones the target records for them.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// 5 for a null unit or one of another kind.
  long AddPathArea(CXPLBaseUnit* path, const __DK_MATRIX& m, IXEKDrawParam* dp) override;
  long AddTextArea(CXPLBaseUnit* text, const __DK_MATRIX& m, IXEKDrawParam* dp) override;
  long AddClip(CXPLBaseUnit* unit, const __DK_MATRIX& m, CXPLDrawParam* dp);
  long RemoveAreaByIndex(unsigned int index) override;
  void ClearAreas() override;
  long Transform(const __DK_MATRIX& m);
  /// dx and dy are taken at single precision, as the matrix holds them.
  long Translate(double dx, double dy);
  /// A parentless copy sharing the units and draw parameters; null without memory.
  std::unique_ptr<CXPLClip> Clone() const;
  /// The areas into the "Clips" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

 private:
  CXPLClip* Clip() const;
  void ParentBoundaryChanged();
};

class CXPLGraphicRefEditor : public CXPLEditorObject,
                             public IXEKGraphicRefEditor,
                             public IXEKBaseUnitEditor,
                             public IXPLGraphicRefContent {
 public:
  explicit CXPLGraphicRefEditor(CXPLObject* ref) : CXPLEditorObject(ref) {}
  using CXPLEditorObject::OnChange;

  /// 121 this editor's interface, 102 the unit editor's, the rest the reference's.
  void* QueryInterface(XEK_IID id) override;
  /// Clips first; a reference without a lasting id (below 1) gets a new one from the target.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// Null changes nothing.
  long SetGraphicUnit(IXEKGraphicUnit* unit) override;
  /// Null clears the draw parameter.
  long SetDrawParam(IXEKDrawParam* dp) override;
  /// Stored as it is, not measured again.
  long SetBoundary(const __DK_BOX& box) override;
  long SetCTM(const __DK_MATRIX& m) override;
  /// Null or empty removes the name.
  long SetAnchorName(const wchar_t* name) override;
  /// A new empty clip appended; null without memory.
  CXPLClip* AddClip() override;
  long RemoveClipByIndex(unsigned int index) override;
  void ClearClips() override;

  /// dx and dy are taken at single precision, as the matrix holds them.
  long Translate(double dx, double dy);
  /// The matrix followed by m; the boundary its bounding box under m.
  long Transform(const __DK_MATRIX& m) override;
  /// A parentless reference with id 0 sharing the unit and draw parameter, with its clips
  /// cloned; null when something cannot be copied.
  std::unique_ptr<CXPLGraphicRef> Clone() const;

  /// Whether the subset and version have a place for the unit's kind; true without a unit,
  /// which Write then refuses.
  bool IsValidToWrite(KTVF_SUBSET subset, KTVF_VERSION version) override;
  /// The attributes and clips of the "PageObject" element the caller opened.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLGraphicRef* Ref() const;
};
