// What the editors of resource units lean on: CXPLBaseUnitEditor (a unit's "ID", its
// renumbering when its page moves, the notice to the part that stores its data files),
// CXPLBaseUnitCollectionEditor (the units of one kind in a resource part and their list
// element, gated by version and subset) and CXPLReferenceObjListEditor (a flow piece's
// "ReferenceObj" entries).
//
// Ownership: a collection owns its units. AddBaseUnit takes the unit only when it answers 0;
// RemoveBaseUnit(id, false) hands the unit back to the caller, (id, true) destroys it.
#pragma once
#include "engine/base/DKResult.h"
#include "engine/editing/IXEKBaseUnitEditor.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLEditorBase.h"
#include "engine/storage/IEosContainer.h"
#include "engine/structure/CXPLFragment.h"

#include <memory>
#include <vector>

class CXPLParserContext;
class IEosXMLSAXWriter;

// Site codes of the unit and collection writers (module 2020) and the reference list (2120).
enum : long {
  XPLR_UED_ID_TEMP = 20200082,
  XPLR_UED_ID = 20200085,
  XPLR_UED_REFRESH = 20200122,
  XPLR_UED_REMOVEGOTO = 20200137,
  XPLR_UED_UNIT_START = 20200253,
  XPLR_UED_UNIT_WRITE = 20200254,
  XPLR_UED_UNIT_END = 20200255,
  XPLR_UED_NOKIND = 20200337,  // an empty collection or a kind with no list element
  XPLR_UED_LIST_START = 20200342,
  XPLR_UED_WRONGFONT = 20200358,
  XPLR_UED_WRONGIMAGE = 20200381,
  XPLR_UED_WRONGMEDIA = 20200401,
  XPLR_UED_WRONGSHADING = 20200426,
  XPLR_UED_WRONGCONTROL = 20200471,
  XPLR_UED_LIST_END = 20200487,
  XPLR_RLED_EMPTY = 21200107,
  XPLR_RLED_START = 21200112,
  XPLR_RLED_STYLE = 21200115,
  XPLR_RLED_IDS = 21200118,
  XPLR_RLED_END = 21200120,
};

class CXPLBaseUnitEditor : public CXPLEditorObject, public IXEKBaseUnitEditor {
 public:
  explicit CXPLBaseUnitEditor(CXPLObject* unit) : CXPLEditorObject(unit) {}

  /// 102 this interface, 22 the unit's IXEKBaseUnit; anything else as the unit answers it.
  void* QueryInterface(XEK_IID id) override;
  virtual long RefreshGotoActions(unsigned first, int delta, double scale);
  virtual long RemoveGotoActions(unsigned first, unsigned end);
  /// The inside of the unit's element; the base writes nothing. Kinds override it and write
  /// WriteBaseUnitAttributes first.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);
  /// "ID": a temporary (negative) id is written as the context's maximum unit id minus it, so
  /// it lands above every stored id.
  virtual long WriteBaseUnitAttributes(IEosXMLSAXWriter* writer);

  /// The unit takes the next id of the destination's id table, then moves there.
  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;
  /// Tells the resource part that holds the unit to write the unit's data files again.
  void OnDepChange() override;

 protected:
  CXPLBaseUnit* Unit() const;
};

class CXPLBaseUnitCollectionEditor : public CXPLEditorObject {
 public:
  explicit CXPLBaseUnitCollectionEditor(CXPLObject* collection) : CXPLEditorObject(collection) {}

  /// Appends the unit (no duplicate test, no registration); DKR_INVALIDARG for null,
  /// DKR_OUTOFMEMORY when the list cannot grow (the caller keeps the unit).
  long AddBaseUnit(IXEKBaseUnit* unit);
  /// 1 when the first unit with the id was taken out (destroyed when destroy is set); 0 and
  /// no notice when none has it.
  long RemoveBaseUnit(long id, bool destroy);
  long RefreshGotoActions(unsigned first, int delta, double scale);
  long RemoveGotoActions(unsigned first, unsigned end);
  /// Clusters ahead of the fonts or images that use them, each kind in its order.
  void Regularize();
  /// For a video collection: a new collection of the posters taken out of the image
  /// collections in lists; null when there are none or this is not a video collection.
  std::unique_ptr<CXPLBaseUnitCollection> ExtractVideoPosters(
      const std::vector<CXPLBaseUnitCollection*>& lists);
  /// The list element with each unit's element inside. A gate the subset or version does not
  /// meet writes nothing and answers 0; XPLR_UED_NOKIND for an empty collection.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  long DoChangeForMove(const __XPLPAGEMOVEPARAM& param, const __XPLPAGEMOVEVAR& var) override;

 private:
  CXPLBaseUnitCollection* Collection() const;
};

class IXEKReferenceObjListEditor {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKReferenceObjListEditor() = default;
  virtual long InsertReferenceObj(unsigned index, const __XEK_PIECEREFERENCEOBJ& entry) = 0;
  virtual long AddReferenceObj(const __XEK_PIECEREFERENCEOBJ& entry) = 0;
  virtual long RemoveReferenceObjByIndex(unsigned index) = 0;
  virtual long ClearReferenceObjs() = 0;
  virtual long MoveReferenceObj(unsigned a, unsigned b) = 0;
};

class CXPLReferenceObjListEditor : public CXPLEditorObject, public IXEKReferenceObjListEditor {
 public:
  explicit CXPLReferenceObjListEditor(CXPLObject* list) : CXPLEditorObject(list) {}

  void* QueryInterface(XEK_IID id) override;
  /// Copies the entry's ids; DKR_INVALIDARG without ids. Past the end appends.
  long InsertReferenceObj(unsigned index, const __XEK_PIECEREFERENCEOBJ& entry) override;
  long AddReferenceObj(const __XEK_PIECEREFERENCEOBJ& entry) override;
  long RemoveReferenceObjByIndex(unsigned index) override;
  long ClearReferenceObjs() override;
  /// The two entries change places; nothing between them moves.
  long MoveReferenceObj(unsigned a, unsigned b) override;
  /// The "ReferenceObj" elements; the caller writes the enclosing one.
  virtual long Write(IEosXMLSAXWriter* writer, KTVF_SUBSET subset, KTVF_VERSION version);

  /// A deep copy bound to context (owned by the caller); null without memory.
  std::unique_ptr<CXPLReferenceObjList> Clone(CXPLParserContext* context) const;
  /// Style and reference ids through the copy's id table; ids it has no mapping for stay.
  void ChangeIDAndRefIDs(const __XPLPAGEMOVEPARAM& param);

 private:
  CXPLReferenceObjList* List() const;
};
