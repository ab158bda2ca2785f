// Editors of a resource part and of a resource collection, in the least form the font
// downloader and the toolkit need: units go into a part's collection of their kind, parts into
// and out of a collection. Each editor is made once by the resource it edits, which owns it.
//
// Ownership: a unit or part handed to an editor belongs to the resource from then on, also
// when the call fails (it is freed then); what an editor takes out is freed, never left
// behind unowned.
#pragma once
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/XPLResult.h"

#include <memory>
#include <vector>

class CXPLResourceCollection;

/// A resource part of a document or page: what XPLNewSingleResource makes. Its editor is a
/// CXPLSingleResourceEditor (id 142).
class CXPLResourcePart : public CXPLSingleResource {
 public:
  CXPLEditorObject* GetEditorObj() override;
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }
  void* QueryInterface(XEK_IID id) override;
};

class CXPLSingleResourceEditor : public CXPLEditorObject {
 public:
  explicit CXPLSingleResourceEditor(CXPLObject* resource) : CXPLEditorObject(resource) {}

  /// Adds the unit to the part's collection of its kind (fonts and embedded font clusters
  /// share one, as images and image file clusters do), made when the part has none; that
  /// collection becomes the unit's parent and the part's context the unit's. A font also
  /// learns the part's base folder, where its embedded file will go. The part is marked
  /// changed. resource (may be null) gets the part. 0; DKR_INVALIDARG for a null unit or a unit
  /// id below 1; XPLR_RESED_DUPLICATEID when the part holds the id; DKR_OUTOFMEMORY without
  /// memory.
  virtual long AddBaseUnit(CXPLBaseUnit* unit, int level, CXPLSingleResource** resource);
  /// Takes the unit out of its collection and the part's maps and frees it. The editing
  /// layer's form refuses a unit a graphic reference still names.
  virtual long RemoveBaseUnit(CXPLBaseUnit* unit);
  /// Units added since the part was read (borrowed from the part).
  const std::vector<CXPLBaseUnit*>& AddedUnits() const { return m_added; }

 private:
  CXPLSingleResource* Part() const;
  std::vector<CXPLBaseUnit*> m_added;
};

class CXPLResourceCollectionEditor : public CXPLEditorObject {
 public:
  explicit CXPLResourceCollectionEditor(CXPLObject* collection) : CXPLEditorObject(collection) {}

  /// Inserts a part at index (the end when past it); the collection takes it, searches it in
  /// that order and is its parent resource. DKR_INVALIDARG for a null part or one listed
  /// already (which stays the list's); on any other failure the part is freed.
  long InsertResource(std::unique_ptr<CXPLSingleResource> part, unsigned index);
  /// Takes the part at index out of the list and frees it; XPLR_RESED_NOTHELD past the end.
  long RemoveResource(unsigned index);

 protected:
  /// The part at index, out of list (any collection) and the caller's; null past the end.
  static std::unique_ptr<CXPLSingleResource> TakeResource(CXPLResourceCollection* list,
                                                          unsigned index);

 private:
  CXPLResourceCollection* Collection() const;
};
