// The reader keeps a view of the file bytes, so the bytes are freed only after the reader.
#include "engine/model/resource/CXPLImageFileCluster.h"

#include "engine/base/DKResult.h"
#include "engine/base/DKFile.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/storage/CXSLImageFileCluster.h"
#include "engine/xml/parse/CXPLParserContext.h"

#include <cstring>
#include <new>

CXPLImageFileCluster::CXPLImageFileCluster() = default;

CXPLImageFileCluster::~CXPLImageFileCluster() {
  m_pReader.reset();  // it reads m_pData in place
  m_pData.reset();
}

void* CXPLImageFileCluster::QueryInterface(XEK_IID id) {
  if (id == XEK_IID_IXEKBaseUnit) return BaseUnitInterface();
  return CXPLBaseUnit::QueryInterface(id);
}

// The location is given as it stands: as written in the part before PostParse, absolute after it.
void CXPLImageFileCluster::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  if (!m_strBaseLoc.IsEmpty()) locs.push_back(m_strBaseLoc);
}

// The location is resolved before anything reads it, since LoadIFC extracts by that string. An
// empty location is only logged and the unit is still registered, except while verifying, where a
// first LoadIFC refuses it with XPLR_IFC_NOLOCATION.
long CXPLImageFileCluster::PostParse(CXPLBaseUnitCollection* collection) {
  if (!collection) return DKR_INVALIDARG;
  auto* resource = dynamic_cast<CXPLSingleResource*>(collection->GetResource());
  if (!resource) return XPLR_IFC_NORESOURCE;
  CXPLParserLogger* logger = GetLogger();
  if (m_strBaseLoc.IsEmpty()) {
    if (logger) logger->AddError(XPL_LOG_IFCFILENAME, static_cast<unsigned long>(m_nID));
  } else if (!RelToAbsLoc(m_strBaseLoc, resource->GetResBaseLoc())) {
    // A cluster outside the package is no cluster of it: the unit is refused.
    if (logger) logger->AddError(XPL_LOG_IFCFILENAME, static_cast<unsigned long>(m_nID));
    return XPLR_IFC_BADLOCATION;
  }
  CXPLParserContext* context = GetParserContext();
  if (context && context->IsVerify()) {
    // Reading comes before the base class's PostParse, so a cluster that fails verification
    // returns here without being registered.
    long rc = LoadIFC();
    if (rc != 0) return DKSiteCode(rc, XPLR_IFC_PARSELOAD);
  }
  CXPLBaseUnit::PostParse(collection);
  return 0;
}

long CXPLImageFileCluster::LoadIFC() {
  if (m_bLoaded) return 0;
  // Set before the read, so a failed read counts as loaded too: the next call returns 0 at once,
  // with m_pReader possibly still null. Callers therefore test the reader, not this result.
  m_bLoaded = true;
  m_pReader.reset();
  m_pData.reset();
  m_nLength = 0;
  if (m_strBaseLoc.IsEmpty()) return XPLR_IFC_NOLOCATION;
  CXPLParserContext* context = GetParserContext();
  unsigned char* data = nullptr;
  long long length = 0;
  if (!context || context->ExtractFileToMemory(m_strBaseLoc, data, length, false) != 0) {
    if (CXPLParserLogger* logger = GetLogger())
      logger->AddError(XPL_LOG_IFCFILENAME, static_cast<unsigned long>(m_nID));
    return XPL_LOG_IFCFILENAME;
  }
  if (!data) return DKR_OUTOFMEMORY;
  m_pData.reset(data);
  m_nLength = length;
  m_pReader.reset(new (std::nothrow) CXSLImageFileCluster());
  if (!m_pReader) return DKR_OUTOFMEMORY;
  return DKSiteCode(m_pReader->Load(m_pData.get(), m_nLength), XPLR_IFC_LOAD);
}

long CXPLImageFileCluster::GetImageData(int number, unsigned char*& bits, unsigned& length,
                                        unsigned& width, unsigned& height) {
  if (!m_bLoaded) LoadIFC();
  if (!m_pReader) return XPLR_IFC_NOREADER;
  // Tested while still signed: -1 cast to uint32_t would ask the reader for image 4294967295.
  if (number < 1) return XPLR_IFC_NOIMAGE;
  long error = 0;
  const __DK_IFC_FILE_INFO* image = m_pReader->At(static_cast<uint32_t>(number), error);
  if (!image) return XPLR_IFC_NOIMAGE;
  bits = const_cast<unsigned char*>(image->data);
  length = image->length;
  width = image->width;
  height = image->height;
  return 0;
}

// Version 2 is converted by the reader and version 1 is copied as read; a different version is
// refused with data and length untouched.
long CXPLImageFileCluster::GetIFCV1Data(unsigned char*& data, unsigned& length) {
  if (!m_bLoaded) LoadIFC();
  if (!m_pReader) return XPLR_IFC_V1_NOREADER;
  if (!m_pData) return XPLR_IFC_V1_NODATA;
  switch (m_pReader->GetVersion()) {
    case 2: {
      data = nullptr;
      length = 0;
      long long size = 0;
      // The null buffer makes this a sizing pass: it fills size, the array is allocated to match,
      // and the second SaveAs writes into it.
      long rc = m_pReader->SaveAs(1, nullptr, size);
      if (rc != 0) return DKSiteCode(rc, XPLR_IFC_V1_SIZE);
      // Nothing to write counts as success: the caller gets 0 with data null and length 0, so it
      // must check data before using it.
      if (size <= 0) return 0;
      if (size > UINT32_MAX) return XPLR_IFC_V1_SIZE;
      data = new (std::nothrow) unsigned char[size];
      if (!data) return DKR_OUTOFMEMORY;
      length = static_cast<unsigned>(size);
      return DKSiteCode(m_pReader->SaveAs(1, data, size), XPLR_IFC_V1_WRITE);
    }
    case 1:
      // An empty file still gives a non-null array, one byte long, with length 0.
      data = new (std::nothrow) unsigned char[m_nLength > 0 ? m_nLength : 1];
      if (!data) return DKR_OUTOFMEMORY;
      std::memcpy(data, m_pData.get(), static_cast<size_t>(m_nLength));
      length = static_cast<unsigned>(m_nLength);
      return 0;
    default:
      return XPLR_IFC_V1_VERSION;
  }
}
