// The decoding steps the player loop and the decoding benchmark share: a stream's decoder
// opened with the player's settings, and the filter graph that turns decoded pictures into
// RGB565 (little-endian) of at most kMaxPictureSide a side.
#pragma once
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
}

#include <functional>
#include <string>

namespace qx::player {

constexpr int kMaxPictureSide = 2048;  // the video surface's largest texture side

/// The stream's decoder, open ("threads" auto), or null.
AVCodecContext* OpenDecoder(AVStream* st);

/// Decoded pictures in, RGB565 pictures out; the graph is (re)built when a picture's size or
/// format changes. Pictures wider or taller than kMaxPictureSide are scaled to fit.
class VideoConverter {
 public:
  explicit VideoConverter(AVRational time_base) : time_base_(time_base) {}
  ~VideoConverter();
  VideoConverter(const VideoConverter&) = delete;
  VideoConverter& operator=(const VideoConverter&) = delete;

  /// Takes the frame's data; `out` gets each converted picture (time stamps in the graph's
  /// time base, OutputTimeBase) and answers false to stop. <0 when the graph cannot be built
  /// or fed; 0 otherwise (also when `out` stopped).
  int Convert(AVFrame* frame, const std::function<bool(AVFrame*)>& out);
  AVRational OutputTimeBase() const;

 private:
  int Configure(const AVFrame* frame);

  AVRational time_base_;
  AVFilterGraph* graph_ = nullptr;
  AVFilterContext* src_ = nullptr;
  AVFilterContext* sink_ = nullptr;
  AVFrame* out_ = nullptr;
  int width_ = 0, height_ = 0, format_ = -1;
};

/// Decodes the first video stream of a local file as the player does and hands every RGB565
/// picture (rows packed, width * 2 bytes) to `picture`; the number of pictures, or <0.
int DecodeVideoFile(const std::string& path,
                    const std::function<void(const uint8_t* pixels, int width, int height)>& picture);

}  // namespace qx::player
