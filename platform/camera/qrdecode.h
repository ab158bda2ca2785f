// Frames as zbar sees them (8-bit grey) and the one decoder every frame goes through, whatever
// its source: PNG bytes from a file or a camera's picture.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>


namespace qx::camera {

struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;  // width * height bytes, rows top to bottom
};

/// Largest picture a PNG frame may have, so outside bytes cannot ask for huge buffers.
constexpr int kMaxFrameSide = 8192;

/// Decodes PNG bytes (any colour type) to grey. False, with `error` set, for broken or
/// oversized pictures; `out` is then empty.
bool DecodePngFrame(const uint8_t* data, size_t size, Frame& out, std::string* error = nullptr);

/// zbar's image scanner set for QR codes only. One per thread; not copyable.
class QRDecoder {
 public:
  QRDecoder();
  ~QRDecoder();
  QRDecoder(const QRDecoder&) = delete;
  QRDecoder& operator=(const QRDecoder&) = delete;

  /// The texts of the QR codes in the frame, in zbar's order (the first is the one a reader
  /// takes); empty when none was read or the frame is malformed.
  std::vector<std::string> Decode(const Frame& frame);

 private:
  void* scanner_ = nullptr;  // zbar_image_scanner_t
};

}  // namespace qx::camera
