// The resource lists of a document or page (CXPLResourceCollection: resource parts in list
// order, acting as one resource) and what a single resource part does beyond holding its units:
// reading its part, resolving its base folder, and looking units up along the parent chain.
//
// Lookup order: the part holding the referring unit, then each part of the page's list, then
// each part of the document's list; the first hit wins, so an id held twice resolves to the
// earlier holder.
#pragma once
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/model/base/XPLResult.h"

#include <memory>
#include <vector>

// The log entry of an unreadable part.
enum : long {
  XPL_LOG_BADRESOURCE = 1170,
};

/// A list of resource parts as clients read it (id 65).
class IXEKResourceCollection {
 public:
  virtual void* QueryInterface(XEK_IID id) = 0;
  virtual ~IXEKResourceCollection() = default;
  virtual unsigned GetResourceCount() const = 0;
  /// Null for an index not below the count.
  virtual IXEKResource* GetResourceByIndex(unsigned index) const = 0;
};

class CXPLResourceCollection : public CXPLResource, public IXEKResourceCollection {
 public:
  /// owner gives the parser context; parent (may be null) is searched after this list.
  CXPLResourceCollection(CXPLObject* owner, const CUnicodeString& baseLoc, CXPLResource* parent);
  ~CXPLResourceCollection() override;
  /// 0 the object, 64 and 65 its interfaces, 142 and 143 its editor's.
  void* QueryInterface(XEK_IID id) override;
  /// The collection's one CXPLResourceCollectionEditor.
  CXPLEditorObject* GetEditorObj() override;
  CXPLEditorObject* GetEditor() { return GetEditorObj(); }

  /// Reads each part (absolute locations) in order; a part that does not read stays in the
  /// list with what it registered. DKR_INVALIDARG for a null list, DKR_OUTOFMEMORY
  /// without memory (a part's read included).
  long Parse(const std::vector<CUnicodeString>* locs);
  unsigned GetResourceCount() const override { return static_cast<unsigned>(m_parts.size()); }
  CXPLSingleResource* GetResourceByIndex(unsigned i) const override {
    return i < m_parts.size() ? m_parts[i].get() : nullptr;
  }
  const CUnicodeString& GetBaseLoc() const { return m_strBaseLoc; }
  void GetResourceLocs(std::vector<CUnicodeString>& out) const;

  // Over the parts in list order; lookups do not search the parent.
  unsigned GetUnitCount() const override;
  CXPLBaseUnit* GetUnitByIndex(unsigned index) const override;
  long GetAllFonts(__DK_FONT*& fonts, unsigned& count) override;
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) override;
  /// The first part holding the unit, else the parent's answer.
  CXPLSingleResource* GetUnitOwnerResource(long id, XEK_UNIT_TYPE type) override;
  CXPLBaseUnit* LocalLookUpBaseUnit(long id, XEK_UNIT_TYPE type) override;
  CXPLEmbeddedFontCluster* LocalLookUpEmbeddedFontCluster(long id) override;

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
/// The part's base folder, absolute and ending with "/": "BaseLoc" against the part's folder
/// (what GetResBaseLoc resolves once).
CUnicodeString XPLResBaseLoc(const CXPLSingleResource& resource);
/// resource->LocalLookUpBaseUnit, null for a null resource.
CXPLBaseUnit* XPLLocalLookUpBaseUnit(CXPLResource* resource, long id, XEK_UNIT_TYPE type);
/// resource->LookUpBaseUnit, null for a null resource.
CXPLBaseUnit* XPLLookUpBaseUnit(CXPLResource* resource, long id, XEK_UNIT_TYPE type);
