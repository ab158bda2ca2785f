// Decoder settings and the RGB565 filter graph of the player.
#include "libs/player/videoconvert.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

#include <algorithm>
#include <cstdio>
#include <vector>

#include "libs/player/playerinput.h"

namespace qx::player {
namespace {

// The largest size within kMaxPictureSide a side with the picture's shape; even sides.
void FitSize(int w, int h, int* ow, int* oh) {
  // The smaller of the two ratios wins, so both sides fit and the shape is kept. Clearing the low
  // bit makes a side even (405 becomes 404), and the floor of 2 keeps a very thin picture from
  // rounding down to 0.
  double f = std::min(double(kMaxPictureSide) / w, double(kMaxPictureSide) / h);
  *ow = std::max(2, int(w * f) & ~1);
  *oh = std::max(2, int(h * f) & ~1);
}

}  // namespace

// Returns an open decoder that the caller must free, or null when no decoder exists or any step
// fails.
AVCodecContext* OpenDecoder(AVStream* st) {
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  if (!dec) return nullptr;
  if (avcodec_parameters_to_context(dec, st->codecpar) < 0) {
    avcodec_free_context(&dec);
    return nullptr;
  }
  // Packets reach the decoder in the stream's time base, so it needs this to interpret their time
  // stamps.
  dec->pkt_timebase = st->time_base;
  dec->workaround_bugs = 1;
  dec->error_concealment = 3;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "threads", "auto", 0);
  int ret = avcodec_open2(dec, codec, &opts);
  av_dict_free(&opts);
  // Freeing also nulls the pointer, so the return below hands back null after a failed open.
  if (ret < 0) avcodec_free_context(&dec);
  return dec;
}

VideoConverter::~VideoConverter() {
  avfilter_graph_free(&graph_);
  av_frame_free(&out_);
}

// Until a graph has been configured this is the input's time base, so ask after a successful
// Convert to get that of the delivered pictures.
AVRational VideoConverter::OutputTimeBase() const {
  return sink_ ? av_buffersink_get_time_base(sink_) : time_base_;
}

// Builds the graph source, optional "fit" scaler, RGB565 format, sink. The members are set only
// once everything succeeded; a failure leaves no graph, so the next Convert tries again.
int VideoConverter::Configure(const AVFrame* frame) {
  avfilter_graph_free(&graph_);
  src_ = sink_ = nullptr;
  graph_ = avfilter_graph_alloc();
  if (!graph_) return AVERROR(ENOMEM);
  // The graph frees this string itself, hence the av_strdup copy.
  graph_->scale_sws_opts = av_strdup("flags=bicubic");
  AVRational sar = frame->sample_aspect_ratio;
  if (sar.den == 0) sar = AVRational{0, 1};
  char args[256];
  snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
           frame->width, frame->height, frame->format, time_base_.num, time_base_.den, sar.num, sar.den);
  AVFilterContext *src = nullptr, *sink = nullptr, *format = nullptr, *scale = nullptr;
  int ret = avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "src", args, nullptr, graph_);
  if (ret >= 0)
    ret = avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph_);
  if (ret >= 0)
    ret = avfilter_graph_create_filter(&format, avfilter_get_by_name("format"), "format", "pix_fmts=rgb565le",
                                       nullptr, graph_);
  // The filter the source will feed: the format filter, or the scaler when either side is over the
  // limit.
  AVFilterContext* first = format;
  if (ret >= 0 && (frame->width > kMaxPictureSide || frame->height > kMaxPictureSide)) {
    int w, h;
    FitSize(frame->width, frame->height, &w, &h);
    snprintf(args, sizeof args, "w=%d:h=%d", w, h);
    ret = avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), "fit", args, nullptr, graph_);
    if (ret >= 0) ret = avfilter_link(scale, 0, format, 0);
    first = scale;
  }
  if (ret >= 0) ret = avfilter_link(format, 0, sink, 0);
  if (ret >= 0) ret = avfilter_link(src, 0, first, 0);
  // Configuring negotiates the pixel formats and inserts the conversion to RGB565 where the
  // frame's own format differs.
  if (ret >= 0) ret = avfilter_graph_config(graph_, nullptr);
  if (ret < 0) {
    avfilter_graph_free(&graph_);
    return ret;
  }
  src_ = src;
  sink_ = sink;
  // The incoming size is remembered, not the fitted one, because Convert compares these with the
  // next decoded frame.
  width_ = frame->width;
  height_ = frame->height;
  format_ = frame->format;
  return 0;
}

// Rebuilds the graph when the size or pixel format changes, then passes each finished picture to
// the callback. That picture is unreferenced right after the call, so the callback must copy what
// it keeps. Returning false stops delivery and still counts as success.
int VideoConverter::Convert(AVFrame* frame, const std::function<bool(AVFrame*)>& out) {
  if (!graph_ || frame->width != width_ || frame->height != height_ || frame->format != format_) {
    int ret = Configure(frame);
    if (ret < 0) return ret;
  }
  if (!out_ && !(out_ = av_frame_alloc())) return AVERROR(ENOMEM);
  // On success the graph takes over the frame's reference and resets the frame, so its fields must
  // be read before this.
  int ret = av_buffersrc_add_frame(src_, frame);
  if (ret < 0) return ret;
  while (av_buffersink_get_frame(sink_, out_) >= 0) {
    bool more = out(out_);
    av_frame_unref(out_);
    if (!more) return 0;
  }
  return 0;
}

// Decodes the best video stream of a local file from start to end, as fast as it can. The
// callback's pixels are tightly packed RGB565, reused for the next picture.
int DecodeVideoFile(const std::string& path,
                    const std::function<void(const uint8_t* pixels, int width, int height)>& picture) {
  InputPlan plan = PlanInput(path, true);
  if (plan.kind != InputKind::kLocal) return -1;
  AVDictionary* opts = InputOptions(plan);
  AVFormatContext* ic = nullptr;
  int ret = avformat_open_input(&ic, plan.open_name.c_str(), nullptr, &opts);
  av_dict_free(&opts);
  // A failed open has already freed the context, so nothing is left to close.
  if (ret < 0) return ret;
  AVCodecContext* dec = nullptr;
  int count = 0;
  int index = avformat_find_stream_info(ic, nullptr) < 0
                  ? -1
                  : av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index >= 0) dec = OpenDecoder(ic->streams[index]);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  if (!dec || !pkt || !frame) {
    count = -1;
  } else {
    VideoConverter converter(ic->streams[index]->time_base);
    std::vector<uint8_t> packed;
    auto deliver = [&](AVFrame* f) {
      // RGB565 takes two bytes a pixel, so a width of 100 gives 200-byte rows; the frame's own
      // rows may be padded, hence the copy row by row.
      size_t row = size_t(f->width) * 2;
      packed.resize(row * f->height);
      for (int y = 0; y < f->height; y++)
        memcpy(packed.data() + row * y, f->data[0] + size_t(f->linesize[0]) * y, row);
      picture(packed.data(), f->width, f->height);
      count++;
      return true;
    };
    bool draining = false;
    while (count >= 0) {
      if (!draining) {
        ret = av_read_frame(ic, pkt);
        if (ret < 0) {
          draining = true;
          // A null packet starts the drain: the decoder then gives up the frames it still holds.
          avcodec_send_packet(dec, nullptr);
        } else {
          if (pkt->stream_index == index) avcodec_send_packet(dec, pkt);
          av_packet_unref(pkt);
        }
      }
      // Emptying the decoder after each packet leaves it room to accept the next one.
      while ((ret = avcodec_receive_frame(dec, frame)) >= 0) {
        frame->pts = frame->best_effort_timestamp;
        if (converter.Convert(frame, deliver) < 0) count = -1;
      }
      // The end is reported only after the drain; a decoder merely wanting more input goes round
      // again.
      if (ret == AVERROR_EOF) break;
    }
  }
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&ic);
  return count;
}

}  // namespace qx::player
