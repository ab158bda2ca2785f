// CXPLImageFileCluster: a resource unit naming one image file cluster of the package. The file
// is read on first need and kept whole while its reader (which reads in place) lives; images
// are handed out by number without copying.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLBaseUnit.h"
#include "engine/model/base/XPLResult.h"

#include <cstdint>
#include <memory>

class CXSLImageFileCluster;

// The log entry of an unreadable cluster.
enum : long {
  XPL_LOG_IFCFILENAME = 1120,
};

class CXPLImageFileCluster : public CXPLBaseUnit {
 public:
  CXPLImageFileCluster();
  ~CXPLImageFileCluster() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_IMAGEFILECLUSTER; }
  void* QueryInterface(XEK_IID id) override;
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;

  /// Post-parse hook: makes the location absolute against the resource part's folder and
  /// registers the unit; reads the file at once while a document is verified.
  long PostParse(CXPLBaseUnitCollection* collection);
  /// Reads the file once; a failed read is not retried.
  long LoadIFC();
  /// Image number (from 1): its bits (the cluster's, valid while it lives), length, size.
  long GetImageData(int number, unsigned char*& bits, unsigned& length, unsigned& width,
                    unsigned& height);
  /// The cluster in its version-1 form, in a new[] array for the caller.
  long GetIFCV1Data(unsigned char*& data, unsigned& length);

  CUnicodeString m_strBaseLoc;
  std::unique_ptr<unsigned char[]> m_pData;  // the whole cluster file once read
  int64_t m_nLength = 0;
  bool m_bLoaded = false;

 private:
  std::unique_ptr<CXSLImageFileCluster> m_pReader;  // reads m_pData in place
};
