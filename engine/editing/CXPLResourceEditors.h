// The full editors of a resource part and of a resource list (a page's or the document's):
// units of every kind made by type and id, removal that remembers the data files to delete,
// the "Res" part written with its collections in a fixed order, and the part's flush into the
// package with the data files of the units that changed. They derive from the model's least
// forms, which the font downloader and the toolkit keep calling.
//
// Ownership: a unit handed to AddBaseUnit belongs to the resource from then on, and is
// destroyed when the add fails (the creating calls then answer none). A unit is removed only
// while no graphic reference of its page still names it: removing one that is held answers
// XPLR_RSED_UNITINUSE and leaves it, so the references keep drawing.
//
// Data files of removed units are deleted at the next flush into the own package, and only
// those under the part's own base folder that no unit still names.
#pragma once
#include "engine/editing/CXPLDocumentEditor.h"
#include "engine/interactive/CXPLControls.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/model/resource/CXPLResourceEditor.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class CXPLFontDownloader;
class IEosStream;
class IEosXMLSAXWriter;
class IXEKBaseUnit;
class IXEKControl;
class IXEKGraphicUnit;
class IXEKResource;

typedef int XPL_RES_EDITLVL_TYPE;  // 0: the unit's data files belong to this resource
enum : int { XPL_RES_EDITLVL_OWN = 0, XPL_RES_EDITLVL_REGISTER = 1 };

// Codes of the resource list (module 2123) and the resource part (2124) editors.
enum : long {
  XPLR_RSED_UNITINUSE = 3010,  // a graphic reference still names the unit
  XPLR_RCED_COPY_NOROADMAP = 21230060,
  XPLR_RCED_COPY_NOEDITOR = 21230068,
  XPLR_RCED_COPY_LOC = 21230071,
  XPLR_RCED_COPY_BASELOC = 21230074,
  XPLR_RCED_COPY_WRITE = 21230076,  // the part to copy could not be written out
  XPLR_RCED_COPY_READ = 21230077,   // its written form did not read back
  XPLR_RCED_GOTO_REFRESH = 21230115,
  XPLR_RCED_GOTO_REMOVE = 21230126,
  XPLR_RCED_INSERT_NOOWNER = 21230138,
  XPLR_RCED_INSERT_NOROADMAP = 21230140,
  XPLR_RCED_INSERT_LOC = 21230141,
  XPLR_RCED_ADD_RESOURCE = 21230176,
  XPLR_RCED_FLUSH = 21230191,
  XPLR_RCED_ADD_UNIT = 21230211,
  XPLR_RSED_GOTO_REFRESH = 21240242,
  XPLR_RSED_GOTO_REMOVE = 21240256,
  XPLR_RSED_DEPS_NOCONTAINER = 21240276,
  XPLR_RSED_DEPS_CGU = 21240312,
  XPLR_RSED_FLUSH_NOCONTAINER = 21240456,
  XPLR_RSED_FLUSH_STREAM = 21240465,
  XPLR_RSED_FLUSH_XML = 21240466,
  XPLR_RSED_FLUSH_STORE = 21240469,
  XPLR_RSED_FLUSH_DEPS = 21240474,
  XPLR_RSED_FLUSH_IMAGE = 21240487,
  XPLR_RSED_FLUSH_MEDIA = 21240497,
  XPLR_RSED_FLUSH_FONTDATA = 21240512,
  XPLR_RSED_FLUSH_FONTSTORE = 21240513,
  XPLR_RSED_FLUSH_EFC = 21240521,
  XPLR_RSED_FLUSH_CLUSTER = 21240535,
  XPLR_RSED_FLUSH_CGU = 21240543,
  XPLR_RSED_FLUSH_DELETE = 21240556,
  XPLR_RSED_ADD_TYPE = 21240580,
  XPLR_RSED_XML_WRITER = 21240692,
  XPLR_RSED_XML_START = 21240694,
  XPLR_RSED_XML_RES = 21240695,
  XPLR_RSED_XML_BASELOC = 21240705,
  XPLR_RSED_XML_COLLECTION = 21240719,
  XPLR_RSED_XML_END = 21240722,
  XPLR_RSED_XML_ENDDOC = 21240723,
};

class IXEKResourceEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKResourceEditor() = default;
  /// The new unit, or null for a kind not made here or when it could not be added: a base
  /// unit as its IXEKBaseUnit, a graphic unit as its IXEKGraphicUnit, a control as its
  /// IXEKControl.
  virtual IXEKBaseUnit* AddBaseUnit(XEK_UNIT_TYPE type) = 0;
  virtual IXEKGraphicUnit* AddGraphicUnit(XEK_UNIT_TYPE type) = 0;
  virtual IXEKControl* AddControl(int kind) = 0;
  /// 1 when removed; 0 when no part held it; XPLR_RSED_UNITINUSE while a reference holds it.
  virtual long RemoveUnitByID(XEK_UNIT_TYPE type, long id) = 0;
};

/// What both full editors share: making units by kind on top of their own add and remove.
class CXPLResourceEditor : public IXEKResourceEditor {
 public:
  IXEKBaseUnit* AddBaseUnit(XEK_UNIT_TYPE type) override;
  // The units themselves; through the interface, their graphic unit and control parts.
  CXPLGraphicUnit* AddGraphicUnit(XEK_UNIT_TYPE type) override;
  CXPLControl* AddControl(int kind) override;
  long RemoveUnitByID(XEK_UNIT_TYPE type, long id) override;

  /// Takes the unit (destroyed on failure); out (may be null) gets the part it went into.
  virtual long AddUnit(CXPLBaseUnit* unit, XPL_RES_EDITLVL_TYPE level,
                       CXPLSingleResource** out) = 0;
  /// 1 removed, 0 not held here, or a failure code.
  virtual long RemoveUnit(XEK_UNIT_TYPE type, long id, XPL_RES_EDITLVL_TYPE level,
                          bool destroy) = 0;
  virtual void CollectNonEmbeddedFonts(CXPLFontDownloader* fonts) { (void)fonts; }

 protected:
  virtual CXPLParserContext* Context() const = 0;

 private:
  IXEKBaseUnit* Adopt(CXPLBaseUnit* unit);
};

class CXPLSingleResourceFullEditor : public CXPLSingleResourceEditor,
                                     public CXPLResourceEditor,
                                     public IXPLPartFlush {
 public:
  explicit CXPLSingleResourceFullEditor(CXPLObject* part) : CXPLSingleResourceEditor(part) {}
  using CXPLEditorObject::OnChange;

  void* QueryInterface(XEK_IID id) override;
  bool IsModified() const override { return m_flags.IsChanged(); }
  void OnCreate() override;
  void OnDelete() override { m_flags.OnDelete(this); }
  void OnChange(XPL_MODIFY_TYPE kind) override { m_flags.OnChange(kind, this); }
  void OnChildChange(CXPLObject* child, XPL_MODIFY_TYPE kind) override {
    m_flags.OnChildChange(child, kind, this);
  }
  void OnDepChange() override { m_flags.OnDepChange(this); }
  void OnSaveToContainer() override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  // The model's least forms, with level and removal rules.
  long AddBaseUnit(CXPLBaseUnit* unit, int level, CXPLSingleResource** resource) override;
  long RemoveBaseUnit(CXPLBaseUnit* unit) override;
  using CXPLResourceEditor::AddBaseUnit;

  long AddUnit(CXPLBaseUnit* unit, XPL_RES_EDITLVL_TYPE level, CXPLSingleResource** out) override {
    return AddBaseUnit(unit, level, out);
  }
  long RemoveUnit(XEK_UNIT_TYPE type, long id, XPL_RES_EDITLVL_TYPE level, bool destroy) override;
  void CollectNonEmbeddedFonts(CXPLFontDownloader* fonts) override;
  long RefreshGotoActions(unsigned first, int delta, double scale);
  long RemoveGotoActions(unsigned first, unsigned end);

  /// The unit's data files are written again at the next flush.
  long SetDependencyChanged(CXPLBaseUnit* unit);
  /// Collections in the order the part is written; empty ones dropped, posters pulled out.
  void RegularizeCollections();
  /// leftOut (may be null): lists not written, as if they were not there.
  long SaveToXML(IEosStream* stream, KTVF_SUBSET subset, KTVF_VERSION version,
                 const std::set<const CXPLBaseUnitCollection*>* leftOut = nullptr);
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader* fonts) override;
  /// Copies every unit's data file into the destination package (save-as), an image file
  /// cluster of 1.2 or later in its version-1 form when the target is 1.1 or older; the first
  /// one that cannot be read or stored ends it with its code.
  long SaveDependices(KTVF_SUBSET subset, KTVF_VERSION version);

  /// Graphic references that name the unit: the part's page's, or for a part of the
  /// document's own resources those of the pages and template pages read now; references
  /// inside the groups they place count too.
  unsigned UseCount(const CXPLBaseUnit* unit) const;
  const std::vector<CUnicodeString>& RemovedLocs() const { return m_removedLocs; }
  const std::vector<CXPLBaseUnit*>& ChangedUnits() const { return m_changed; }
  const CXPLObjectInContainer& Flags() const { return m_flags; }

 protected:
  CXPLParserContext* Context() const override;

 private:
  CXPLSingleResource* Part() const;
  void ForgetUnit(const CXPLBaseUnit* unit);
  /// Removed locations safe to delete: under the base folder, named by no unit still held.
  std::vector<CUnicodeString> DeletableLocs();
  long FlushChangedUnit(CXPLBaseUnit* unit, KTVF_SUBSET subset, KTVF_VERSION version,
                        CXPLFontDownloader* fonts);

  CXPLObjectInContainer m_flags;
  std::vector<CUnicodeString> m_removedLocs;
  std::vector<CXPLBaseUnit*> m_changed;  // borrowed; each once
};

class IXEKResourceCollectionEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKResourceCollectionEditor() = default;
  virtual long InsertResource(unsigned index, IXEKResource*& out) = 0;
  virtual long AddResource(IXEKResource*& out) = 0;
  virtual long RemoveResourceByIndex(unsigned index) = 0;
};

class CXPLResourceCollectionFullEditor : public CXPLResourceCollectionEditor,
                                         public CXPLResourceEditor,
                                         public IXEKResourceCollectionEditor,
                                         public IXPLPartFlush {
 public:
  explicit CXPLResourceCollectionFullEditor(CXPLObject* collection)
      : CXPLResourceCollectionEditor(collection) {}
  using CXPLResourceCollectionEditor::InsertResource;

  void* QueryInterface(XEK_IID id) override;
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

  /// A new empty part named by the road map; past the end appends.
  long InsertResource(unsigned index, IXEKResource*& out) override;
  long AddResource(IXEKResource*& out) override;
  long RemoveResourceByIndex(unsigned index) override;

  /// Into the last part, made when there is none.
  long AddUnit(CXPLBaseUnit* unit, XPL_RES_EDITLVL_TYPE level, CXPLSingleResource** out) override;
  long RemoveUnit(XEK_UNIT_TYPE type, long id, XPL_RES_EDITLVL_TYPE level, bool destroy) override;
  void CollectNonEmbeddedFonts(CXPLFontDownloader* fonts) override;
  long RefreshGotoActions(unsigned first, int delta, double scale);
  long RemoveGotoActions(unsigned first, unsigned end);
  long FlushData(KTVF_SUBSET subset, KTVF_VERSION version, CXPLFontDownloader* fonts) override;
  /// Copies every part of source (the resources of a document whose pages are copied here,
  /// which stays as it was), in order: each copy gets a new part name and base folder beside
  /// this list, its units renumbered through param and their data files copied there. A part
  /// whose copy fails ends the copy with its code; the copies made before it stay. The list
  /// itself as source answers 0 (its pages already see it).
  long Copy(CXPLResourceCollection* source, const __XPLPAGEMOVEPARAM& param);
  /// Frees the parts past the first count (what a copy that failed added), with what the
  /// registry of changed parts holds of them; the list is not marked changed.
  void DropPartsAfter(unsigned count);

 protected:
  CXPLParserContext* Context() const override;

 private:
  CXPLResourceCollection* List() const;
};

/// A new part holding copies of every unit of part (same location, context and parents, not
/// yet in any list): written as a save writes it and read back, so nothing is shared with the
/// source part, which keeps its units. What waits in memory for the next save (a local file or
/// bytes given to a unit's file, font data) is what the copy holds too. Null with rc set when
/// it cannot be made.
std::unique_ptr<CXPLSingleResource> XPLCopySingleResource(CXPLSingleResource* part, long& rc);
/// Hands the pending data of source's units to the units of copy under the same ids: 0 or
/// DKR_OUTOFMEMORY.
long XPLCarryPendingData(CXPLSingleResource& source, CXPLSingleResource& copy);
/// The part's registry keyed again by its units' ids (after a move renumbered them).
void XPLRekeyUnitRegistry(CXPLSingleResource& part);
