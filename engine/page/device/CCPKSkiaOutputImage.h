// CCPKSkiaOutputImage: the page device's image: decoded from files and engine streams, and
// changed in place by masks that send pixels through a document's colour function in
// batches.
#pragma once
#include "engine/page/device/CSkiaOutputImage.h"

#include <memory>
#include <vector>

class IEosStream;

/// Pixels waiting for the colour function: planes of doubles, one array per variable, and
/// the pixel each entry writes back to.
struct __DKMSKBATCHFUNCDATA {
  typedef void (*Writer)(uint32_t** targets, double** planes, unsigned count);
  static constexpr unsigned kCapacity = 4096;

  /// Ready only with a function and user data, a writer, the plane count of the kind
  /// (1: 3, 2: 12, 3: 8; other kinds any non-zero count) and memory for the planes.
  __DKMSKBATCHFUNCDATA(const __DKDRAWMSKPARAM& param, Writer writer, unsigned planes,
                       unsigned capacity = kCapacity);
  /// Queues one entry: values fill planes 0 to n − 1; a full batch is flushed.
  void SafeAdd(uint32_t* target, const double* values, unsigned n);
  /// Flushes pending entries; the function's answer (0 when nothing was pending).
  int32_t RunFunction();

  const __DKDRAWMSKPARAM& param;
  Writer writer;
  unsigned capacity;
  unsigned planes;
  unsigned remaining;
  std::vector<double> planeBuffer;
  std::vector<double*> planeList;
  std::vector<uint32_t*> targets;
  unsigned filled = 0;
  bool ready = false;

 private:
  int32_t Flush(unsigned count);
};

class CCPKSkiaOutputImage : public CSkiaOutputImage {
 public:
  CCPKSkiaOutputImage() = default;
  CCPKSkiaOutputImage(int width, int height) : CSkiaOutputImage(width, height) {}
  CCPKSkiaOutputImage(const __DK_BITMAPINFO* info, const unsigned char* data, bool dct)
      : CSkiaOutputImage(info, data, dct) {}
  /// Decoded from the file (read as an engine file stream); no bitmap on any failure.
  explicit CCPKSkiaOutputImage(const wchar_t* path);
  /// Decoded from the stream, which stays the caller's and is closed afterwards.
  explicit CCPKSkiaOutputImage(IEosStream* stream);

  /// The size without decoding the pixels; false when the stream holds no known image.
  static bool ParseImageBounds(IEosStream* stream, unsigned& width, unsigned& height);

  IDKOutputImage* Clone() override;
  /// Kind 3 sends every pixel through the function, kind 2 the pairs of image and mask
  /// pixels, kind 1 scales by an alpha array (through the function when one is given).
  /// Colour spaces 1 and above 3 are refused; a request that cannot run changes nothing.
  void AddMask(const __DKDRAWMSKPARAM& param) override;

 private:
  void MaskDirectly(const __DKDRAWMSKPARAM& param);
  void MaskByImage(const __DKDRAWMSKPARAM& param);
  void MaskByAlphaArray(const __DKDRAWMSKPARAM& param);
};
