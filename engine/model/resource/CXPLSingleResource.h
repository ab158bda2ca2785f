// CXPLSingleResource: one resource part: its location, its base folder, its unit
// collections in document order and the registry of their units, with the lookups of one
// part. The parser fills it; reading the part and the list of parts are in
// CXPLResourceCollection.h.
#pragma once
#include "engine/model/base/CXPLResource.h"

#include <memory>
#include <vector>

class CXPLSingleResource : public CXPLResource {
 public:
  CXPLSingleResource() = default;
  ~CXPLSingleResource() override;

  CXPLUnitRegistry* GetUnitRegistry() override { return &m_registry; }

  unsigned GetUnitCount() const override;
  CXPLBaseUnit* GetUnitByIndex(unsigned index) const override;
  /// The fonts of the part in ascending id order.
  long GetAllFonts(__DK_FONT*& fonts, unsigned& count) override;
  /// Each unit's locations in ascending id order, then the part's own.
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) override;
  CXPLSingleResource* GetUnitOwnerResource(long id, XEK_UNIT_TYPE type) override;
  CXPLBaseUnit* LocalLookUpBaseUnit(long id, XEK_UNIT_TYPE type) override;
  CXPLEmbeddedFontCluster* LocalLookUpEmbeddedFontCluster(long id) override;

  /// The base folder its units resolve their files against: "BaseLoc" made absolute against
  /// the part's folder, ending with "/"; resolved on first use (or by the part's read).
  const CUnicodeString& GetResBaseLoc();
  /// Replaces the base folder text (an editor hands an absolute folder), resolved or not as
  /// it was.
  void SetResBaseLoc(const CUnicodeString& base) { m_strBaseLoc = base; }
  void SetAbsResFileLoc(const CUnicodeString& location) { m_strLocation = location; }
  /// Marks the base folder text as resolved (the part's read resolves it in place).
  void SetResBaseLocResolved() { m_bBaseLocResolved = true; }

  CUnicodeString m_strLocation;                                  // absolute package location
  CUnicodeString m_strBaseLoc;                                   // "BaseLoc", filled in place
  std::vector<std::unique_ptr<CXPLBaseUnitCollection>> m_pCollections;

 private:
  CXPLUnitRegistry m_registry;
  bool m_bBaseLocResolved = false;
};
