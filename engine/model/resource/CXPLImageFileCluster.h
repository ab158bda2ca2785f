// A cluster of image files in one package file, as the resource parser fills it; reading the
// cluster comes with the resource layer.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLBaseUnit.h"

#include <cstdint>

class CXPLImageFileCluster : public CXPLBaseUnit {
 public:
  CXPLImageFileCluster() = default;
  ~CXPLImageFileCluster() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_IMAGEFILECLUSTER; }
  void* QueryInterface(XEK_IID id) override;
  /// Post-parse hook: registers the unit; the file is read on first use.
  long PostParse(CXPLBaseUnitCollection* collection);

  CUnicodeString m_strBaseLoc;
  unsigned char* m_pData = nullptr;  // owned array: the whole cluster file once read
  int64_t m_nLength = 0;
  bool m_bLoaded = false;
};
