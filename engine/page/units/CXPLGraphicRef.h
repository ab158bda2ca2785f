// CXPLGraphicRef: a placement of a graphic unit on a page or in a control's caption: the
// referenced unit's id, its matrix, clips and anchor; CXPLClip: one clip of it. Both hand
// out their read interfaces (IXEKGraphicRef, IXEKClip) as parts of the object: a client holds
// the interface, the engine converts it back (static_cast) where it needs the object.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKBaseTypes.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/page/device/XPLPageResult.h"

#include <cstdint>
#include <memory>
#include <vector>

class CXPLDrawParam;
class CXPLGraphicUnit;
class CXPLParserLogger;
class CXPLResource;
class ICPKOutputSystem;
class IDKOutputImage;
class IDKOutputPath;
class IDKOutputRegion;
class IXEKCoreDependency;
class IXEKDrawParam;
class IXEKGraphicUnit;

/// A request to draw one reference into a new device.
struct __DK_GREFRENDERINFO {
  int deviceType = 0;            // DK_OUTPUTDEV_TYPE
  void* deviceTarget = nullptr;  // handed to the device factory and BeginPage
  __DK_BOX box;                  // the part to draw, document units
  double zoomX = 1, zoomY = 1;
  double offsetX = 0, offsetY = 0;  // document units, before the zoom
  uint32_t smoothFlag = 0;
  double textGamma = 1;
  double docUnit = 0.1;  // millimetres per document unit
};

/// One area of a clip: a path or box in the clip's own matrix.
struct __XPL_CLIPAREA {
  long m_nDrawParam = 0;  // "DrawParam": a unit id, 0 without one
  __DK_MATRIX m_matrix;   // "CTM"
  long m_nPageObject = 0;  // "PageObject": the clipping unit's id
  CXPLBaseUnit* m_pUnit = nullptr;            // bound path or text unit; not owned
  CXPLDrawParam* m_pDrawParamObj = nullptr;  // bound draw parameter; not owned
};

/// The box that stands for "no clip": (0, 0, -1, -1).
__DK_BOX XPLNoClipBox();
/// The page-space extent of one area's ink; the no-clip box when it cannot be measured.
__DK_BOX GetAreaBoundary(const __XPL_CLIPAREA& area);

/// Text units live a layer up: the text layer sets at start which of fill and stroke a text
/// paints and how its outline is made (XPLTextStartHook). Until then a text area paints
/// nothing, as a path that neither fills nor strokes.
extern bool (*XPLTextPaintFlags)(const CXPLBaseUnit* text, bool& fill, bool& stroke);
extern long (*XPLTextCreatePath)(CXPLBaseUnit* text, IDKOutputPath* path,
                                 const __DK_MATRIX& matrix);

/// What a clip hands out (id 26): its areas, united when it clips.
class IXEKClip {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKClip() = default;
  virtual unsigned int GetAreaCount() const = 0;
  /// DKR_INVALIDARG for an index not below the count; else 0 with the area's path or text
  /// unit (null while unbound), its matrix and its draw parameter (null without one).
  virtual long GetAreaByIndex(unsigned int index, IXEKBaseUnit*& unit, __DK_MATRIX& matrix,
                              IXEKDrawParam*& drawParam) const = 0;
};

class CXPLClip : public CXPLObject, public IXEKClip {
 public:
  XPL_OBJ_TYPE GetObjType() const override { return XPL_OBJ_CLIP; }
  /// 0 the object, 26 IXEKClip, 106 its editor's interface.
  void* QueryInterface(XEK_IID id) override;
  CXPLEditorObject* GetEditorObj() override { return EditorOnce<CXPLEditorObject>(); }

  unsigned int GetAreaCount() const override {
    return static_cast<unsigned int>(m_pAreas.size());
  }
  long GetAreaByIndex(unsigned int index, IXEKBaseUnit*& unit, __DK_MATRIX& matrix,
                      IXEKDrawParam*& drawParam) const override;

  /// Same areas: matrices within 1e-4, the same unit and draw parameter objects.
  bool IsSame(const CXPLClip* other) const;
  /// The union of the areas' boundaries; the no-clip box when none measures.
  __DK_BOX GetBoundary() const;
  /// Binds each area's path or text unit and draw parameter; problems are logged, not fatal.
  long UpdateData(CXPLResource* resource, CXPLParserLogger* logger);
  /// Whether some area's outline (identity matrix) holds the page point; false without areas.
  bool HitTest(const __DK_POS& point, ICPKOutputSystem* device) const;
  /// Intersects the device clip with the areas' outline (one path, or a region of several).
  void ClipToDevice(ICPKOutputSystem* device, const __DK_MATRIX& matrix) const;
  /// The device outline of the ink of area index under the page-to-device matrix: the fill,
  /// the stroke's outline or both, as the unit paints with the area's draw parameter (opaque
  /// black, width 0 without one); empty when it paints neither. The device's brush and pen
  /// are left set to the area's. A new path the caller deletes; null without a device, for an
  /// index out of range, an unbound area or without memory.
  IDKOutputPath* CreateSubPath(unsigned int index, ICPKOutputSystem* device,
                               const __DK_MATRIX& matrix) const;
  /// The union of every area's outline as a new region the caller deletes; null without a
  /// device, without areas or without memory.
  IDKOutputRegion* CreateClipRegion(ICPKOutputSystem* device, const __DK_MATRIX& matrix) const;

  std::vector<__XPL_CLIPAREA> m_pAreas;
};

/// What a graphic reference hands out (id 43). Units and draw parameters belong to the
/// resources, clips and the anchor text to the reference.
class IXEKGraphicRef {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKGraphicRef() = default;
  /// The id of the unit the reference names ("BaseRef").
  virtual long GetRefID() const = 0;
  /// Null while no unit is bound.
  virtual IXEKGraphicUnit* GetGraphicUnit() const = 0;
  /// Null without a draw parameter.
  virtual IXEKDrawParam* GetDrawParam() const = 0;
  /// The page-space box, measured first when not yet known.
  virtual const __DK_BOX* GetBoundary() = 0;
  /// The unit's own unit-space extent after measuring; null without a unit.
  virtual const __DK_BOX* GetGraphicUnitBoundary() = 0;
  /// Unit space to page space.
  virtual const __DK_MATRIX& GetCTM() const = 0;
  /// Null without an anchor name.
  virtual const wchar_t* GetAnchorName() const = 0;
  /// The intersection of the clips' boundaries; (0, 0, -1, -1) without (or on disjoint) clips.
  virtual __DK_BOX GetClipBox() const = 0;
  virtual unsigned int GetClipCount() const = 0;
  /// Null for an index not below the count.
  virtual IXEKClip* GetClipByIndex(unsigned int index) const = 0;
  /// Draws the reference alone into a device the factory makes for the request.
  virtual long Render(const __DK_GREFRENDERINFO* info, const __DK_MATRIX* matrix) = 0;
};

/// A reference carries the interface parts IXEKBaseUnit and IXEKGraphicRef, in that order.
class CXPLGraphicRef : public CXPLBaseUnit, public IXEKGraphicRef {
 public:
  CXPLGraphicRef() = default;
  ~CXPLGraphicRef() override;

  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_GRAPHICREF; }
  /// 43 IXEKGraphicRef, 22 IXEKBaseUnit, 121 its editor's interface.
  void* QueryInterface(XEK_IID id) override;
  /// The reference behind an interface the engine handed out; null for null.
  static CXPLGraphicRef* FromInterface(IXEKGraphicRef* face) {
    return static_cast<CXPLGraphicRef*>(face);
  }

  // IXEKGraphicRef.
  long GetRefID() const override { return m_nRefID; }
  IXEKGraphicUnit* GetGraphicUnit() const override;
  IXEKDrawParam* GetDrawParam() const override;
  /// The page-space box, measured first when not yet valid.
  const __DK_BOX* GetBoundary() override;
  const __DK_BOX* GetGraphicUnitBoundary() override;
  const __DK_MATRIX& GetCTM() const override { return m_matrix; }
  const wchar_t* GetAnchorName() const override {
    return m_pAnchorName ? m_pAnchorName->GetBufferOrNull() : nullptr;
  }
  /// The intersection of the clips' boundaries; the no-clip box without (or on disjoint) clips.
  __DK_BOX GetClipBox() const override;
  unsigned int GetClipCount() const override {
    return static_cast<unsigned int>(m_pClips.size());
  }
  IXEKClip* GetClipByIndex(unsigned int index) const override { return GetClipObj(index); }
  /// Draws this reference alone into a device the factory makes for the request; matrix, when
  /// given, maps unit placement first. The reference's clips apply.
  long Render(const __DK_GREFRENDERINFO* info, const __DK_MATRIX* matrix) override;

  // The objects behind the interface, for the engine's own use.
  CXPLGraphicUnit* GetGraphicUnitObj() const { return m_pUnit; }
  CXPLDrawParam* GetDrawParamObj() const { return m_pDrawParamObj; }
  CXPLClip* GetClipObj(unsigned int index) const {
    return index < m_pClips.size() ? m_pClips[index].get() : nullptr;
  }
  void ClearAnchorName() { m_pAnchorName.reset(); }
  void ClearClip() { m_pClips.clear(); }

  /// Post-parse hook: a reference of a part written before unit ids (1.0) takes a temporary
  /// id of its parser context, so it can be found by id and written with a real one; every
  /// clip gets the reference as its parent, so its edits reach the page. The units wait for
  /// the page's resources. Always 0.
  long PostParse();

  /// Binds the unit, the draw parameter (the inherited id when the reference names none) and
  /// the clips: 5 without a resource, else 0 with problems logged (the reference then draws
  /// nothing).
  long UpdateData(CXPLResource* resource, long inheritedDrawParam,
                  CXPLParserLogger* logger = nullptr);
  /// Brings the box back into unit space for a unit that cannot measure itself.
  void BackCalcRawBoundary();
  bool HasSameClips(const CXPLGraphicRef* other) const;
  /// Whether the page point hits the reference's ink, inside its clips, with the unit placed
  /// by the matrix (the reference's CTM by default). A never-measured reference is never hit;
  /// a matrix that cannot be inverted hits anywhere in the box.
  /// Keep the cached box true after an editor changed the CTM, the unit's extent or the clips.
  void OnTransformChanged();
  void OnBoundaryChanged();
  void OnClipChanged();
  bool HitTest(const __DK_POS& point);
  bool HitTest(const __DK_POS& point, const __DK_MATRIX& matrix);
  bool IsBoundaryValid() const { return m_bBoundaryValid; }
  /// Draws the unit under CTM x matrix; device null only measures.
  void Draw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, class CXPLGRefAutoClipper& clipper,
            IXEKCoreDependency* dependency);
  void Measure();
  /// The same as Render onto a device the caller made: DKR_FAILED when the device refuses the
  /// page, else DKR_OK.
  long Render(ICPKOutputSystem* device, const __DK_GREFRENDERINFO* info, const __DK_MATRIX* matrix);
  /// False for a matrix with an infinite or overflowing element: such a reference never draws.
  bool HasFiniteMatrix() const;
  /// Set while a time line animates the reference: a still animated page leaves it out.
  bool IsAnimated() const { return m_bAnimated; }
  /// The time line's shift of the unit before the page matrix; (0, 0) when still.
  const __DK_POS& GetAnimOffset() const { return m_animOffset; }
  void SetAnimOffset(const __DK_POS& offset) { m_animOffset = offset; }

  long m_nRefID = 0;             // the referenced graphic unit's id
  long m_nDrawParam = 0;         // a draw parameter unit's id, 0 without one
  __DK_MATRIX m_matrix;          // "CTM"
  // "Boundary", kept so a rewritten page still has it (a 1.0 page requires it).
  std::unique_ptr<__DK_BOX> m_pBoundary;  // null without one
  std::unique_ptr<CUnicodeString> m_pAnchorName;  // null without "AnchorName"
  std::vector<std::unique_ptr<CXPLClip>> m_pClips;
  CXPLGraphicUnit* m_pUnit = nullptr;          // bound unit; not owned
  CXPLDrawParam* m_pDrawParamObj = nullptr;    // bound draw parameter; not owned
  __DK_BOX m_box;                              // page space; valid with m_bBoundaryValid
  bool m_bBoundaryValid = false;
  bool m_bBoxFromClips = false;
  bool m_bAnimated = false;
  __DK_POS m_animOffset;  // shifts the reference before its matrix
};

/// Keeps one reference's clips on the device until a reference with other clips comes.
class CXPLGRefAutoClipper {
 public:
  CXPLGRefAutoClipper(ICPKOutputSystem* device, const __DK_MATRIX& matrix)
      : m_pDevice(device), m_matrix(matrix) {}
  ~CXPLGRefAutoClipper() { CheckClip(nullptr); }
  CXPLGRefAutoClipper(const CXPLGRefAutoClipper&) = delete;
  CXPLGRefAutoClipper& operator=(const CXPLGRefAutoClipper&) = delete;
  void CheckClip(CXPLGraphicRef* ref);

 private:
  void Restore();
  ICPKOutputSystem* m_pDevice;
  __DK_MATRIX m_matrix;
  CXPLGraphicRef* m_pCurrent = nullptr;
  void* m_pSaved = nullptr;
};

/// Clips the device to the box (0, 0, width, height) under the matrix for one scope; nothing
/// without a device or with an empty box.
class CAutoClipper {
 public:
  CAutoClipper(ICPKOutputSystem* device, const __DK_MATRIX& matrix, double width, double height);
  ~CAutoClipper();
  CAutoClipper(const CAutoClipper&) = delete;
  CAutoClipper& operator=(const CAutoClipper&) = delete;

 private:
  ICPKOutputSystem* m_pDevice = nullptr;
  void* m_pSaved = nullptr;
};

/// Draws content with an alpha through an off-screen image covering only the part inside the
/// device clip; nearly opaque content draws straight onto the device.
class CContentDrawHelper {
 public:
  CContentDrawHelper(ICPKOutputSystem* device, const __DK_MATRIX& matrix, double width,
                     double height, float alpha);
  ~CContentDrawHelper();
  CContentDrawHelper(const CContentDrawHelper&) = delete;
  CContentDrawHelper& operator=(const CContentDrawHelper&) = delete;
  /// The matrix the caller draws the content with.
  const __DK_MATRIX& GetMatrix() const { return m_matrix; }
  bool HasImage() const { return m_pImage != nullptr; }
  /// Puts the image on the device with the alpha.
  void Flush();

 private:
  ICPKOutputSystem* m_pDevice;
  IDKOutputImage* m_pImage = nullptr;
  __DK_MATRIX m_matrix;
  __DK_BOX m_box;
  float m_fAlpha;
};

/// References hidden on screen or in print, sorted by address.
class CXPLGraphicRefList {
 public:
  void AddGraphicRef(CXPLGraphicRef* ref, bool screen, bool print);
  void Clear() { m_entries.clear(); }
  bool IsInList(CXPLGraphicRef* ref, ICPKOutputSystem* device) const;

 private:
  struct Entry {
    CXPLGraphicRef* ref;
    bool screen;
    bool print;
  };
  std::vector<Entry> m_entries;
};
