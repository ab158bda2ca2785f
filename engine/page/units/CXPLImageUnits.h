// Image units and their data (a package file, or a raw image of an image file cluster with its
// BMP export), and composite units drawn from content of their own, straight or off screen.
#pragma once
#include "engine/base/DKFile.h"
#include "engine/base/DKValueText.h"
#include "engine/model/base/CXPLContainerFile.h"
#include "engine/model/base/XPLModelTypes.h"
#include "engine/page/device/DKOutputTypes.h"
#include "engine/page/device/XPLPageResult.h"
#include "engine/page/units/CXPLDrawParam.h"
#include "engine/page/units/CXPLGREnumerator.h"
#include "engine/model/base/CXPLGraphicUnit.h"
#include "engine/page/units/CXPLPageContent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CXPLFunction;
class CXPLImage;
class CXPLImageFileCluster;
class CXPLSingleResource;
class IDKOutputImage;
class IEosStream;

// Log entries of the post-parse of images and composite units.
enum : long {
  XPL_LOG_CGU_SIZE = 1110,
  XPL_LOG_CGU_MASK = 1111,
  XPL_LOG_CGU_FUNCTION = 1112,
  XPL_LOG_IMAGE_DATA = 1122,
  XPL_LOG_IMAGE_SIZE = 1123,
  XPL_LOG_IMAGE_UNITSIZE = 1124,
};

// ---- Document functions on pixels

/// Runs a colour function over planes of doubles (inputs first, results last), count entries
/// each. The evaluator belongs to interactive content and registers itself here; it gets no
/// file or network access and stops after `budget` steps. 0, or an error code.
typedef long (*XPLPixelFunctionRunner)(CXPLFunction* function, double** planes,
                                       unsigned planeCount, unsigned count, uint64_t budget);
void XPLSetPixelFunctionRunner(XPLPixelFunctionRunner runner);
/// Steps one run may take per entry before it is stopped.
constexpr uint64_t kXPLPixelFunctionBudget = 4096;

/// Held while a draw reads package parts (image files, clusters, mask data): the container's
/// streams are shared, and pages are drawn on several threads. Never held while drawing.
std::mutex& XPLPackageReadMutex();

// ---- Draw stack

/// Marks a unit as being drawn on this thread for the guard's life. A unit already being
/// drawn (content that reaches itself, directly, through composites or pattern cells) or a
/// stack deeper than kMaxDepth is refused with a log line; the caller then draws nothing.
class CXPLDrawStackGuard {
 public:
  explicit CXPLDrawStackGuard(const CXPLBaseUnit* unit);
  ~CXPLDrawStackGuard();
  CXPLDrawStackGuard(const CXPLDrawStackGuard&) = delete;
  CXPLDrawStackGuard& operator=(const CXPLDrawStackGuard&) = delete;
  bool Refused() const { return !m_bEntered; }
  static constexpr size_t kMaxDepth = 32;  // composites in patterns in composites...

 private:
  bool m_bEntered = false;
};

// ---- Image data

/// Where an image's pixels come from.
class CXPLImageData {
 public:
  virtual ~CXPLImageData() = default;
  // The part parsers can make the base itself; it names no data and resolves nothing.
  /// 1 file data, 2 tiny data.
  virtual int GetImageType() const { return 0; }
  /// Resolves what the data names against the image's resource; 0 or a code.
  virtual long UpdateData(CXPLSingleResource*, CXPLImage*) { return DKR_FAILED; }
  /// The encoded bytes in a new[] buffer for the caller.
  virtual long GetData(unsigned char*&, long&) { return DKR_FAILED; }
};

/// An image file kept as a part of the package, or a replacement file on disk.
class CXPLImageFileData : public CXPLImageData {
 public:
  int GetImageType() const override { return 1; }  // file data (a kind, not a code)
  /// Makes the location absolute against the resource's folder; a location that climbs above
  /// the package root is refused (DKR_FAILED).
  long UpdateData(CXPLSingleResource* resource, CXPLImage* image) override;
  /// Nothing reads file data this way; outputs untouched.
  long GetData(unsigned char*&, long&) override { return 0; }

  /// A file on disk (an application's path, from the editor) replaces the package part for
  /// drawing and GetImageData.
  void SetTempDataFile(const CUnicodeString& path) { m_strTempFile = path; }
  const CUnicodeString& GetTempDataFile() const { return m_strTempFile; }

  CXPLContainerFile m_file;

 private:
  CUnicodeString m_strTempFile;
};

/// One raw image of an image file cluster: the cluster's id, the image's number in it and the
/// colour space giving its bit depth.
class CXPLTinyImageData : public CXPLImageData {
 public:
  CXPLTinyImageData() = default;
  ~CXPLTinyImageData() override;
  CXPLTinyImageData(const CXPLTinyImageData&) = delete;
  CXPLTinyImageData& operator=(const CXPLTinyImageData&) = delete;

  int GetImageType() const override { return 2; }  // tiny data (a kind, not a code)
  long UpdateData(CXPLSingleResource* resource, CXPLImage* image) override;
  /// The image as a BMP file.
  long GetData(unsigned char*& data, long& length) override;
  /// The BMP header with its palette (the data's) and the cluster's pixel rows. The pixels
  /// are valid only while the cluster stays loaded: use them at once, never keep them.
  long GetBitmapData(__DK_BITMAPINFO*& header, unsigned char*& pixels);

  long m_nBaseRef = 0;
  int m_nIndex = 0;
  long m_nColorSpace = 0;
  CXPLImageFileCluster* m_pCluster = nullptr;  // borrowed; resolved by UpdateData
  CXPLColorSpace* m_pColorSpaceUnit = nullptr;  // borrowed

 private:
  __DK_BITMAPINFO* m_pHeader = nullptr;  // malloc'd on first use
};

/// The BMP information header and palette of a raw image: a 1- or 8-bit image gets a grey
/// ramp. Null for another bit count or without memory; free() the result.
__DK_BITMAPINFO* XPLNewTinyBitmapInfo(int width, int height, int bitCount);
/// Bytes of one row at the bit count, padded to 32 bits; 0 on overflow.
uint64_t XPLTinyRowBytes(uint64_t width, int bitCount);
/// A BMP file of the header, its palette and the rows in a new[] buffer; 0 with the file, or
/// 0 with data null when it cannot be made.
long XPLExportTinyBmp(const __DK_BITMAPINFO& header, const unsigned char* pixels,
                      unsigned char*& data, long& length);

/// The data slot of an image: one of the two forms.
struct __CPX_IMAGEDATA {
  std::unique_ptr<CXPLImageData> m_pData;  // "ImageFile" or "ImageFileEx"
};

/// An image unit: its pixels stretched over (0, 0, UnitWidth, UnitHeight).
class CXPLImage : public CXPLGraphicUnit {
 public:
  CXPLImage() = default;
  ~CXPLImage() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_IMAGE; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKImage, XEK_IID_IXEKImageEditor)
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;
  /// Checks the sizes (1123; a unit size not above 0 becomes 1 with 1124) and resolves the
  /// data (1122) and the substitution against the resource part.
  long PostParse(CXPLBaseUnitCollection* collection);

  double GetImageWidth() const { return m_dWidth; }
  double GetImageHeight() const { return m_dHeight; }
  double GetImageUnitWidth() const { return m_dUnitWidth; }
  double GetImageUnitHeight() const { return m_dUnitHeight; }
  CXPLImageData* GetData() const { return m_data.m_pData.get(); }
  /// The encoded image for a client: the file's bytes with its extension, or "bmp" for a
  /// cluster image. Release with FreeImageData.
  long GetImageData(__DKFILEINFO& info) const;
  static long FreeImageData(__DKFILEINFO& info);
  long GetSubstitutionData(__DKFILEINFO& info) const;
  static long FreeSubstitutionData(__DKFILEINFO& info) { return FreeImageData(info); }
  /// The file data's package location, or empty.
  CUnicodeString GetImageFileLoc() const;
  /// The file data's replacement file on disk, or empty.
  CUnicodeString GetFileName() const;
  /// Times the package part has been extracted for drawing.
  unsigned GetExtractCount() const { return m_nExtractCount.load(); }
  CXPLSingleResource* GetResource() const { return m_pResource; }

  __CPX_IMAGEDATA m_data;
  double m_dWidth = 0;
  double m_dHeight = 0;
  double m_dUnitWidth = 1;
  double m_dUnitHeight = 1;
  int m_nBitsPerComponent = 0;
  std::unique_ptr<CXPLContainerFile> m_pSubstitution;

 private:
  void LogError(long code) const;
  void OutputImage(ICPKOutputSystem* device, IDKOutputImage* image, const __DK_MATRIX& m);
  void DrawFile(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLImageFileData* file);

  static constexpr long long kKeptFileBytes = 1024;  // small files stay in memory
  CXPLSingleResource* m_pResource = nullptr;  // borrowed
  // Pages are drawn on several threads at once: each draw reads the kept bytes through a
  // stream of its own.
  std::mutex m_cacheMutex;
  std::shared_ptr<const std::vector<unsigned char>> m_pKeptFile;  // a small file's bytes
  std::atomic<unsigned> m_nExtractCount{0};
};

// ---- Composite units

/// The alpha values of a mask, kept in a package file.
struct __XPL_ALPHAARRAY {
  CXPLContainerFile m_file;
  unsigned int m_nWidth = 0;
  unsigned int m_nHeight = 0;
  unsigned int m_nBitsPerChannel = 0;
};

/// The mask of a composite unit: an image unit, or else an array of alpha values.
struct __XPL_CGUMASK {
  long m_nImage = 0;
  CXPLImage* m_pImageUnit = nullptr;  // borrowed; resolved by post-parse
  std::unique_ptr<__XPL_ALPHAARRAY> m_pAlphaArray;
};

/// A unit drawn from content of its own in the box (0, 0, Width, Height).
class CXPLCompositeGraphicUnit : public CXPLGraphicUnit {
 public:
  CXPLCompositeGraphicUnit();
  ~CXPLCompositeGraphicUnit() override;
  XEK_UNIT_TYPE GetUnitType() const override { return XEK_UNIT_COMPOSITEGRAPHICUNIT; }
  XPL_ANSWER_INTERFACES(CXPLGraphicUnit, XEK_IID_IXEKCompositeGraphicUnit,
                        XEK_IID_IXEKCompositeGraphicUnitEditor)
  void GetReferendedLocs(std::vector<CUnicodeString>& locs) const override;
  int CalcBoundary(CXPLDrawParam* param, __DK_BOX& boundary) override;
  void DoDraw(ICPKOutputSystem* device, const __DK_MATRIX& matrix, CXPLDrawParam* param) override;
  long PostParse(CXPLBaseUnitCollection* collection);

  double GetWidth() const { return m_dWidth; }
  double GetHeight() const { return m_dHeight; }
  /// The unit's own resource part, or null (never the one that holds the unit).
  CXPLSingleResource* GetResource() const { return m_pOwnResource.get(); }
  /// Gives the unit its own resource part (owned from here on; null drops it), where its
  /// content, function and mask find their units from then on. The caller keeps "Res" in step.
  void SetResource(std::unique_ptr<CXPLSingleResource> resource);
  CXPLContent* GetContent() const { return m_pContent.get(); }
  /// The content's walk over its references (every type for 0), or null without content.
  std::unique_ptr<CXPLGREnumerator> GetGREnumerator(XEK_UNIT_TYPE type = 0) {
    return m_pContent ? m_pContent->GetGREnumerator(type) : nullptr;
  }
  long GetThumbnailData(__DKFILEINFO& info) const;
  long GetSubstitutionData(__DKFILEINFO& info) const;
  static long FreeThumbnailData(__DKFILEINFO& info) { return CXPLImage::FreeImageData(info); }
  static long FreeSubstitutionData(__DKFILEINFO& info) { return CXPLImage::FreeImageData(info); }
  CXPLFunction* GetFunction() const { return m_pFunctionUnit; }
  /// Editors call this after changing the content: the kept off-screen image is rebuilt.
  void MarkChanged() { ++m_nEditCount; }
  /// Times the content has been rendered off screen.
  unsigned GetOffscreenCount() const { return m_nOffscreenCount.load(); }

  /// The colour function the device runs on the off-screen pixels (user data: the function).
  static int32_t ColorFuncCallBack(void* function, int32_t colorSpace, double** planes,
                                   int32_t count);

  long m_nResource = 0;
  long m_nFunction = 0;
  CUnicodeString m_strResourceLoc;
  double m_dWidth = 0;
  double m_dHeight = 0;
  std::unique_ptr<CXPLContent> m_pContent;
  std::unique_ptr<__XPL_CGUMASK> m_pMask;
  std::unique_ptr<CXPLContainerFile> m_pSubstitution;
  std::unique_ptr<CXPLContainerFile> m_pThumbnail;

  static constexpr int kMaxOffscreenSide = 4096;       // pixels, whatever the zoom
  static constexpr int64_t kMaxOffscreenPixels = 1 << 22;
  static constexpr int64_t kKeptPixels = 1024;         // small images stay for the next draw

 private:
  long Fail(long code);
  long ParseMask();
  void LogError(long code) const;
  void DrawOffscreen(ICPKOutputSystem* device, const __DK_MATRIX& m, CXPLDrawParam* param);

  CXPLResource* m_pHolding = nullptr;               // borrowed
  std::unique_ptr<CXPLSingleResource> m_pOwnResource;
  CXPLFunction* m_pFunctionUnit = nullptr;          // borrowed
  // A draw takes the kept image out while it uses it, so two threads never share one.
  std::mutex m_cacheMutex;
  std::unique_ptr<IDKOutputImage> m_pCachedImage;
  int m_nCachedWidth = 0, m_nCachedHeight = 0;      // what the kept image was made for
  unsigned m_nCachedEdit = 0;
  std::atomic<unsigned> m_nEditCount{0};
  std::atomic<unsigned> m_nOffscreenCount{0};
};
