// Image units: resolving their data, drawing it, and handing its encoded bytes to clients.
//
// Locations come from unit XML and are folded into the package by RelToAbsLoc; one that
// climbs above the root is refused, so only SetTempDataFile (an editor's path) ever reaches
// the file system. A package part is copied into memory and its container stream closed at
// once: the stream is the container's. Cluster pixels are the cluster's and are fetched at
// each draw under one lock, so they never outlive a loaded cluster and the cluster's lazy
// reads (and the header made on first use) never run on two threads at once.
#include "engine/page/units/CXPLImageUnits.h"

#include "engine/base/DKGeometry.h"
#include "engine/base/CEosMemoryStream.h"
#include "engine/base/IEosStream.h"
#include "engine/model/base/XPLOwnedList.h"
#include "engine/model/file/XEKFileOp.h"
#include "engine/model/resource/CXPLImageFileCluster.h"
#include "engine/model/resource/CXPLResourceCollection.h"
#include "engine/page/device/ICPKOutputSystem.h"
#include "engine/xml/parse/CXPLParserContext.h"
#include "engine/xml/parser/CXPLParserLogger.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <new>
#include <utility>

namespace {


void PutU16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char* p, uint32_t v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}

void ClearInfo(__DKFILEINFO& info) {
  info.name[0] = 0;
  info.length = 0;
  info.data = nullptr;
}

unsigned PaletteEntries(const __DK_BITMAPINFOHEADER& h) {
  if (h.bitCount >= 24) return 0;
  if (h.clrUsed) return h.clrUsed;
  return h.bitCount <= 8 ? 1u << h.bitCount : 0;
}

}  // namespace

std::mutex& XPLPackageReadMutex() {
  static std::mutex mutex;
  return mutex;
}

// ---- Tiny images

uint64_t XPLTinyRowBytes(uint64_t width, int bitCount) {
  if (bitCount <= 0 || width > (uint64_t{1} << 32)) return 0;
  return 4 * ((width * static_cast<uint64_t>(bitCount) + 31) / 32);
}

__DK_BITMAPINFO* XPLNewTinyBitmapInfo(int width, int height, int bitCount) {
  if (bitCount != 1 && bitCount != 8 && bitCount != 24 && bitCount != 32) return nullptr;
  const unsigned entries = bitCount <= 8 ? 1u << bitCount : 0;
  const size_t size = sizeof(__DK_BITMAPINFOHEADER) + entries * sizeof(__DK_RGBQUAD);
  auto* info = static_cast<__DK_BITMAPINFO*>(std::calloc(1, size < sizeof(__DK_BITMAPINFO)
                                                                 ? sizeof(__DK_BITMAPINFO)
                                                                 : size));
  if (!info) return nullptr;
  info->header.size = 40;
  info->header.width = width;
  info->header.height = height;
  info->header.planes = 1;
  info->header.bitCount = static_cast<uint16_t>(bitCount);
  for (unsigned i = 0; i < entries; ++i) {
    unsigned c = i * 255 / (entries - 1);
    if (c > 255) c = 255;
    __DK_RGBQUAD& q = info->colors[i];
    q.blue = q.green = q.red = static_cast<uint8_t>(c);
    q.alpha = 255;
  }
  return info;
}

long XPLExportTinyBmp(const __DK_BITMAPINFO& info, const unsigned char* pixels,
                      unsigned char*& data, long& length) {
  data = nullptr;
  length = 0;
  const __DK_BITMAPINFOHEADER& h = info.header;
  const unsigned entries = PaletteEntries(h);
  const uint64_t rows = h.height < 0 ? -static_cast<int64_t>(h.height) : h.height;
  const uint64_t pixelBytes = rows * XPLTinyRowBytes(h.width < 0 ? 0 : h.width, h.bitCount);
  const uint64_t offset = 54 + 4ull * entries;
  const uint64_t size = offset + pixelBytes;
  if (size > 0x7FFFFFFF || (pixelBytes && !pixels)) return 0;
  auto* out = new (std::nothrow) unsigned char[size];
  if (!out) return 0;
  out[0] = 'B';
  out[1] = 'M';
  PutU32(out + 2, static_cast<uint32_t>(size));
  PutU32(out + 6, 0);
  PutU32(out + 10, static_cast<uint32_t>(offset));
  // The information header is stored little-endian already; copy its fields one by one.
  unsigned char* p = out + 14;
  PutU32(p, h.size);
  PutU32(p + 4, static_cast<uint32_t>(h.width));
  PutU32(p + 8, static_cast<uint32_t>(h.height));
  PutU16(p + 12, h.planes);
  PutU16(p + 14, h.bitCount);
  PutU32(p + 16, h.compression);
  PutU32(p + 20, h.sizeImage);
  PutU32(p + 24, static_cast<uint32_t>(h.xPelsPerMeter));
  PutU32(p + 28, static_cast<uint32_t>(h.yPelsPerMeter));
  PutU32(p + 32, h.clrUsed);
  PutU32(p + 36, h.clrImportant);
  for (unsigned i = 0; i < entries; ++i) {
    const __DK_RGBQUAD& q = info.colors[i];
    unsigned char* e = out + 54 + 4 * i;
    e[0] = q.blue;
    e[1] = q.green;
    e[2] = q.red;
    e[3] = q.alpha;
  }
  if (pixelBytes) std::memcpy(out + offset, pixels, pixelBytes);
  data = out;
  length = static_cast<long>(size);
  return 0;
}

CXPLTinyImageData::~CXPLTinyImageData() { std::free(m_pHeader); }

long CXPLTinyImageData::UpdateData(CXPLSingleResource* resource, CXPLImage*) {
  if (!resource) return DKR_INVALIDARG;
  m_pCluster = dynamic_cast<CXPLImageFileCluster*>(
      XPLLookUpBaseUnit(resource, m_nBaseRef, XEK_UNIT_IMAGEFILECLUSTER));
  m_pColorSpaceUnit = dynamic_cast<CXPLColorSpace*>(
      XPLLookUpBaseUnit(resource, m_nColorSpace, XEK_UNIT_COLORSPACE));
  return m_pCluster && m_pColorSpaceUnit ? 0 : 1;
}

long CXPLTinyImageData::GetBitmapData(__DK_BITMAPINFO*& header, unsigned char*& pixels) {
  if (!m_pColorSpaceUnit) return XPLR_TINY_NOCOLORSPACE;
  if (!m_pCluster) return XPLR_TINY_NOCLUSTER;
  unsigned char* bits = nullptr;
  unsigned length = 0, width = 0, height = 0;
  std::lock_guard<std::mutex> lock(XPLPackageReadMutex());
  const long rc = m_pCluster->GetImageData(m_nIndex, bits, length, width, height);
  if (rc) return rc == DKR_FAILED ? long{XPLR_TINY_READ} : rc;
  unsigned b = m_pColorSpaceUnit->GetBitsInForce();
  if (!b) b = m_pColorSpaceUnit->m_nBitsPerComponent;
  if (height * XPLTinyRowBytes(width, static_cast<int>(b)) != length || !bits)
    return XPLR_TINY_SIZE;
  if (!m_pHeader) {
    if (b != 1 && b != 8 && b != 24 && b != 32) return XPLR_TINY_BITCOUNT;
    m_pHeader = XPLNewTinyBitmapInfo(static_cast<int>(width), static_cast<int>(height),
                                     static_cast<int>(b));
    if (!m_pHeader) return DKR_OUTOFMEMORY;
  }
  header = m_pHeader;
  pixels = bits;
  return 0;
}

long CXPLTinyImageData::GetData(unsigned char*& data, long& length) {
  data = nullptr;
  length = 0;
  __DK_BITMAPINFO* header = nullptr;
  unsigned char* pixels = nullptr;
  const long rc = GetBitmapData(header, pixels);
  if (rc) return rc;
  return XPLExportTinyBmp(*header, pixels, data, length);
}

// ---- Package files

long CXPLImageFileData::UpdateData(CXPLSingleResource* resource, CXPLImage* image) {
  if (!resource) return DKR_INVALIDARG;
  if (!m_file.ConvertToAbsLoc(resource->GetResBaseLoc())) return DKR_FAILED;
  m_file.SetParent(image);
  return 0;
}

// ---- The unit

CXPLImage::~CXPLImage() = default;

void CXPLImage::LogError(long code) const {
  if (CXPLParserLogger* logger = GetLogger())
    logger->AddError(code, static_cast<unsigned long>(GetID()));
}

long CXPLImage::PostParse(CXPLBaseUnitCollection* collection) {
  auto* resource = collection ? dynamic_cast<CXPLSingleResource*>(collection->GetResource())
                              : nullptr;
  if (!resource) return DKR_INVALIDARG;
  m_pResource = resource;
  if (m_dWidth < 0 || m_dHeight < 0 || !std::isfinite(m_dWidth) || !std::isfinite(m_dHeight)) {
    LogError(XPL_LOG_IMAGE_SIZE);
    return XPL_LOG_IMAGE_SIZE;
  }
  // A box that is not a finite positive size would stretch the picture to nothing or to
  // infinity; one unit is drawable.
  bool badUnit = false;
  if (!(m_dUnitWidth > 0) || !std::isfinite(m_dUnitWidth)) m_dUnitWidth = 1, badUnit = true;
  if (!(m_dUnitHeight > 0) || !std::isfinite(m_dUnitHeight)) m_dUnitHeight = 1, badUnit = true;
  if (badUnit)
    if (CXPLParserLogger* logger = GetLogger())
      logger->AddWarning(XPL_LOG_IMAGE_UNITSIZE, static_cast<unsigned long>(GetID()));
  if (!m_data.m_pData || m_data.m_pData->UpdateData(resource, this) != 0) {
    LogError(XPL_LOG_IMAGE_DATA);
    return XPL_LOG_IMAGE_DATA;
  }
  if (m_pSubstitution) {
    m_pSubstitution->SetParent(this);
    // A substitution outside the package is dropped, not followed.
    if (!m_pSubstitution->ConvertToAbsLoc(resource->GetResBaseLoc())) *m_pSubstitution = nullptr;
  }
  return CXPLGraphicUnit::PostParse(collection);
}

void CXPLImage::GetReferendedLocs(std::vector<CUnicodeString>& locs) const {
  CXPLGraphicUnit::GetReferendedLocs(locs);
  if (m_pSubstitution && !m_pSubstitution->GetLocation().IsEmpty())
    locs.push_back(m_pSubstitution->GetLocation());
  if (auto* file = dynamic_cast<const CXPLImageFileData*>(m_data.m_pData.get()))
    if (!file->m_file.GetLocation().IsEmpty()) locs.push_back(file->m_file.GetLocation());
}

int CXPLImage::CalcBoundary(CXPLDrawParam*, __DK_BOX& boundary) {
  boundary = __DK_BOX{0, 0, m_dUnitWidth, m_dUnitHeight};
  return 1;  // measured (a flag, not a result code)
}

CUnicodeString CXPLImage::GetImageFileLoc() const {
  auto* file = dynamic_cast<const CXPLImageFileData*>(m_data.m_pData.get());
  return file ? file->m_file.GetLocation() : CUnicodeString();
}

CUnicodeString CXPLImage::GetFileName() const {
  auto* file = dynamic_cast<const CXPLImageFileData*>(m_data.m_pData.get());
  return file ? file->GetTempDataFile() : CUnicodeString();
}

long CXPLImage::FreeImageData(__DKFILEINFO& info) {
  delete[] info.data;
  ClearInfo(info);
  return 0;
}

long CXPLImage::GetImageData(__DKFILEINFO& info) const {
  if (!m_data.m_pData) return XPLR_IMAGE_NODATA;
  ClearInfo(info);
  if (auto* file = dynamic_cast<CXPLImageFileData*>(m_data.m_pData.get())) {
    if (!file->GetTempDataFile().IsEmpty()) {
      const long rc = ReadFileInfoFromFile(file->GetTempDataFile(), info);
      return rc == DKR_FAILED ? long{XPLR_IMAGE_READFILE} : rc;
    }
    if (file->m_file.GetLocation().IsEmpty()) return XPLR_IMAGE_NOLOCATION;
    // Through the file reference: data its editor holds (a unit copied in from another
    // package, not saved yet) is the image's.
    long rc;
    {
      std::lock_guard<std::mutex> lock(XPLPackageReadMutex());
      rc = file->m_file.GetData(info);
    }
    return rc == DKR_FAILED ? long{XPLR_IMAGE_READPART} : rc;
  }
  if (auto* tiny = dynamic_cast<CXPLTinyImageData*>(m_data.m_pData.get())) {
    unsigned char* data = nullptr;
    long length = 0;
    const long rc = tiny->GetData(data, length);
    if (rc) return rc;
    if (!data || length < 1) {
      delete[] data;
      return XPLR_IMAGE_EXPORT;
    }
    info.data = data;
    info.length = static_cast<int32_t>(length);
    std::wcscpy(info.name, L"bmp");
    return 0;
  }
  return XPLR_IMAGE_KIND;
}

long CXPLImage::GetSubstitutionData(__DKFILEINFO& info) const {
  if (!m_pSubstitution || m_pSubstitution->GetLocation().IsEmpty()) return XPLR_IMAGE_NOSUBST;
  const long rc = m_pSubstitution->GetData(info);
  return rc == DKR_FAILED ? long{XPLR_IMAGE_READSUBST} : rc;
}

void CXPLImage::OutputImage(ICPKOutputSystem* device, IDKOutputImage* image,
                            const __DK_MATRIX& m) {
  if (!image) return;
  device->OutputImage(image, __DK_BOX{0, 0, m_dUnitWidth, m_dUnitHeight}, m_fAlpha, &m);
  device->DestroyImage(image);
}

void CXPLImage::DrawFile(ICPKOutputSystem* device, const __DK_MATRIX& m,
                         CXPLImageFileData* file) {
  // The editor's replacement wins over the package part and over a kept copy of it.
  if (!file->GetTempDataFile().IsEmpty()) {
    OutputImage(device, device->CreateImage(file->GetTempDataFile().GetBuffer()), m);
    return;
  }
  auto keptFile = [this] {
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    return m_pKeptFile;
  };
  auto draw = [&](const unsigned char* data, long long length) {
    CEosMemoryStream stream(const_cast<unsigned char*>(data), length, length);
    OutputImage(device, device->CreateImage(&stream), m);
  };
  // So does data the file reference's editor holds, read through the reference.
  DKStreamPtr pending;
  const bool replaced = file->m_file.OpenPendingData(pending) == 0;
  pending.reset();
  if (!replaced) {
    if (auto kept = keptFile()) {
      draw(kept->data(), static_cast<long long>(kept->size()));
      return;
    }
  }
  if (!GetParserContext() || file->m_file.GetLocation().IsEmpty()) return;
  std::unique_ptr<unsigned char[]> bytes;
  long long length = 0;
  {
    // The container's streams are shared: one extraction at a time, and a draw that waited
    // for another's finds the small file kept.
    std::lock_guard<std::mutex> lock(XPLPackageReadMutex());
    if (auto kept = replaced ? nullptr : keptFile()) {
      draw(kept->data(), static_cast<long long>(kept->size()));
      return;
    }
    // A copy of the whole file: the container's stream is closed before anything draws.
    __DKFILEINFO info;
    if (file->m_file.GetData(info) != 0 || !info.data) return;
    bytes.reset(info.data);
    length = info.length;
    if (!replaced) ++m_nExtractCount;
    if (!replaced && length >= 1 && length <= kKeptFileBytes) {
      auto copy = std::make_shared<const std::vector<unsigned char>>(bytes.get(),
                                                                   bytes.get() + length);
      std::lock_guard<std::mutex> keep(m_cacheMutex);
      m_pKeptFile = std::move(copy);
    }
  }
  if (length >= 1) draw(bytes.get(), length);
}

void CXPLImage::DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam*) {
  if (!device || m_bInvisible || !m_data.m_pData) return;
  if (auto* file = dynamic_cast<CXPLImageFileData*>(m_data.m_pData.get())) {
    DrawFile(device, matrix, file);
  } else if (auto* tiny = dynamic_cast<CXPLTinyImageData*>(m_data.m_pData.get())) {
    __DK_BITMAPINFO* header = nullptr;
    unsigned char* pixels = nullptr;
    if (tiny->GetBitmapData(header, pixels) == 0)
      OutputImage(device, device->CreateImage(header, pixels), matrix);
  }
}

// Here rather than in the header: the resource part is only declared there.
void CXPLCompositeGraphicUnit::SetResource(std::unique_ptr<CXPLSingleResource> resource) {
  m_pOwnResource = std::move(resource);
}
