// CXPLImageFileCluster: a resource unit naming one image file cluster of the package. The file
// is read on first need and kept whole while its reader (which reads in place) lives; images
// are handed out by number without copying.
#pragma once
#include "engine/base/CUnicodeString.h"
#include "engine/model/base/CXPLBaseUnit.h"

#include <cstdint>
#include <memory>

class CXSLImageFileCluster;

// Result codes (module 2075) and the log entry of an unreadable cluster.
enum : long {
  XPLR_IFC_NORESOURCE = 20750059,
  XPLR_IFC_PARSELOAD = 20750071,
  XPLR_IFC_NOLOCATION = 20750090,
  XPLR_IFC_LOAD = 20750100,
  XPLR_IFC_NOREADER = 20750122,
  XPLR_IFC_NOIMAGE = 20750125,
  XPLR_IFC_V1_NOREADER = 20750140,
  XPLR_IFC_V1_NODATA = 20750141,
  XPLR_IFC_V1_SIZE = 20750155,
  XPLR_IFC_V1_WRITE = 20750160,
  XPLR_IFC_V1_VERSION = 20750165,
  XPLR_IFC_BADLOCATION = 20750170,  // a location that climbs above the package root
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
  unsigned char* m_pData = nullptr;  // owned array: the whole cluster file once read
  int64_t m_nLength = 0;
  bool m_bLoaded = false;

 private:
  std::unique_ptr<CXSLImageFileCluster> m_pReader;  // reads m_pData in place
};
