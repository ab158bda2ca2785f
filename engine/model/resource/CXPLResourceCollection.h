// The resource lists of a document or page (CXPLResourceCollection: resource parts in list
// order, acting as one resource) and what a single resource part does beyond holding its units:
// reading its part, resolving its base folder, and looking units up along the parent chain.
//
// Lookup order: the part holding the referring unit, then each part of the page's list, then
// each part of the document's list; the first hit wins, so an id held twice resolves to the
// earlier holder.
#pragma once
#include "engine/model/base/CXPLSingleResource.h"
#include "engine/model/base/XPLResult.h"

#include <memory>
#include <vector>

// The log entry of an unreadable part.
enum : long {
  XPL_LOG_BADRESOURCE = 1170,
};

class CXPLResourceCollection : public CXPLResource {
 public:
  /// owner gives the parser context; parent (may be null) is searched after this list.
  CXPLResourceCollection(CXPLObject* owner, const CUnicodeString& baseLoc, CXPLResource* parent);
  ~CXPLResourceCollection() override;
  void* QueryInterface(XEK_IID id) override;
  /// The collection's one CXPLResourceCollectionEditor.
  CXPLEditorObject* GetEditorObj() override;
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }

  /// Reads each part (absolute locations) in order; a part that does not read stays in the
  /// list with what it registered. DKR_INVALIDARG for a null list, DKR_OUTOFMEMORY
  /// without memory (a part's read included).
  long Parse(const std::vector<CUnicodeString>* locs);
  unsigned GetResourceCount() const { return static_cast<unsigned>(m_parts.size()); }
  CXPLSingleResource* GetResourceByIndex(unsigned i) const {
    return i < m_parts.size() ? m_parts[i].get() : nullptr;
  }
  const CUnicodeString& GetBaseLoc() const { return m_strBaseLoc; }
  void GetResourceLocs(std::vector<CUnicodeString>& out) const;

 private:
  friend class CXPLResourceCollectionEditor;
  CUnicodeString m_strBaseLoc;
  std::vector<std::unique_ptr<CXPLSingleResource>> m_parts;
};

/// A resource part of owner's context at location, searched before parent.
CXPLSingleResource* XPLNewSingleResource(CXPLObject* owner, const CUnicodeString& location,
                                         CXPLResource* parent);
/// Reads the part; XPLR_RES_PARSE (or the parser's code) with XPL_LOG_BADRESOURCE
/// logged when it does not. A part that breaks partway keeps what it read up to the break, the
/// elements still open closed as if their end tags had come; one cut short by low memory is
/// left without units.
long XPLParseSingleResource(CXPLSingleResource* resource);
/// The part's base folder, absolute and ending with "/": "BaseLoc" against the part's folder.
CUnicodeString XPLResBaseLoc(const CXPLSingleResource& resource);
/// This resource only (a list: its parts in order; the parent is not searched). Type 0 is any.
CXPLBaseUnit* XPLLocalLookUpBaseUnit(CXPLResource* resource, long id, XEK_UNIT_TYPE type);
/// Along the chain: this resource, its parent, the parent's parent.
CXPLBaseUnit* XPLLookUpBaseUnit(CXPLResource* resource, long id, XEK_UNIT_TYPE type);
