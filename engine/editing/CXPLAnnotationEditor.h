// CXPLAnnotationEditor: the editor of a graphic unit's annotation (editor id 94): its type,
// creator, remark, association, flags and gallery item (a stamp's signature id), the inside of
// its "Annot" element, and the gallery item's remap when the unit's page is copied.
//
// Dates: a change of content stamps the last-modified date as UTC "YYYY-MM-DDThh:mm:ssZ" from
// the editors' clock (XPLEditClock.h); a flag change keeps it. A date read from a file is
// kept as it stands until the next change of content.
#pragma once
#include "engine/editing/CXPLPageEditor.h"
#include "engine/model/base/CXPLObject.h"
#include "engine/model/base/XPLModelTypes.h"

class CXPLAnnotation;

// Refusals and site codes of the annotation editor (module 2017).
enum : long {
  XPLR_AED_NODATE = 1260,
  XPLR_AED_NOCREATOR = 1261,
  XPLR_AED_TYPE = 20170155,  // a type that has no text in the file
  XPLR_AED_TYPE_WRITE = 20170160,
  XPLR_AED_CREATOR = 20170163,
  XPLR_AED_FLAG = 20170165,
  XPLR_AED_DATE = 20170168,
  XPLR_AED_REMARK = 20170172,
  XPLR_AED_ASSOCIATE = 20170176,
  XPLR_AED_CUSTOMINFO = 20170180,
  XPLR_AED_GALLERIES_START = 20170190,
  XPLR_AED_ATTACHMENT = 20170196,
  XPLR_AED_SIGNATURE = 20170202,
  XPLR_AED_GALLERIES_END = 20170205,
};

class IXEKAnnotationEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKAnnotationEditor() = default;
  virtual void SetCreator(const wchar_t* creator) = 0;
  virtual void SetType(DK_ANNOT_TYPE type) = 0;
  virtual void SetRemark(const wchar_t* remark) = 0;
  virtual void SetAssociation(const wchar_t* association) = 0;
  virtual void SetInvisible(bool on) = 0;
  virtual void SetPrint(bool on) = 0;
  virtual void SetNoZoom(bool on) = 0;
  virtual void SetNoRotate(bool on) = 0;
  virtual void SetReadOnly(bool on) = 0;
  /// A stamp's signature: 1 (nothing changed) for another type or id 0.
  virtual long SetSignatureID(long id) = 0;
};

class CXPLAnnotationEditor : public CXPLEditorObject,
                             public IXEKAnnotationEditor,
                             public IXPLElementWriter {
 public:
  explicit CXPLAnnotationEditor(CXPLObject* annotation) : CXPLEditorObject(annotation) {}
  using CXPLEditorObject::OnChange;

  /// 94 this interface, 14 the annotation (null without one), the rest the annotation's.
  void* QueryInterface(XEK_IID id) override;
  /// A stamp's signature id becomes the target's; an attached file goes along.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  void SetCreator(const wchar_t* creator) override;
  void SetType(DK_ANNOT_TYPE type) override;
  void SetRemark(const wchar_t* remark) override;
  void SetAssociation(const wchar_t* association) override;
  void SetInvisible(bool on) override { SetFlagBit(on, 1); OnChange(); }
  void SetPrint(bool on) override { SetFlagBit(on, 2); OnChange(); }
  void SetNoZoom(bool on) override { SetFlagBit(on, 4); OnChange(); }
  void SetNoRotate(bool on) override { SetFlagBit(on, 8); OnChange(); }
  void SetReadOnly(bool on) override { SetFlagBit(on, 16); OnChange(); }
  long SetSignatureID(long id) override;

  /// Stamps the date (kept when the clock has no calendar form) and sends the notice.
  void UpdateLastModDate();
  /// Sets or clears one flag bit, with no notice.
  void SetFlagBit(bool on, int bit);

  bool IsNotEmpty(KTVF_SUBSET, KTVF_VERSION) override { return true; }
  /// The attributes and children of the "Annot" element the unit's editor opened: 0, 5
  /// without a writer, 1260, 1261, or the site codes above; what was written before a
  /// failure stays.
  long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version) override;

 private:
  CXPLAnnotation* Annotation() const;
};
