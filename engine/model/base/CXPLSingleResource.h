// CXPLSingleResource: one resource part as the parser fills it: its location, its base folder,
// its unit collections in document order and the registry of their units. Lookups along the
// parent chain and saving come with the resource layer.
#pragma once
#include "engine/model/base/CXPLResource.h"

class CXPLSingleResource : public CXPLResource {
 public:
  CXPLSingleResource() = default;
  ~CXPLSingleResource() override;

  CXPLUnitRegistry* GetUnitRegistry() override { return &m_registry; }

  CUnicodeString m_strLocation;                                  // absolute package location
  CUnicodeString m_strBaseLoc;                                   // "BaseLoc", filled in place
  std::vector<std::unique_ptr<CXPLBaseUnitCollection>> m_pCollections;

 private:
  CXPLUnitRegistry m_registry;
};
