// Make3mv: pictures are a pattern that moves with the frame number, sound a 440 Hz tone; both
// are encoded here and written through our 3mv muxer. Video packets get their times in whole
// milliseconds (frame i at round(i * 1000 / fps)), so each key frame's index time equals the
// sum of the durations before it, which is how a reader finds key frames.
#include "tools/mk3mv/mk3mv.h"

#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <opencore-amrnb/interf_enc.h>
}

#include "libs/player/threemv.h"

namespace qx::tools {

namespace {

// AMR-NB works at this rate. It is also the audio stream's time base, so audio packet times count
// samples.
constexpr int kAudioRate = 8000;
constexpr int kAmrSamples = 160;  // one 20 ms frame

std::string AvError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE];
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// Holds the libav objects and the speech encoder for one output file. Run creates them step by
// step and may return false at many points; the destructor then releases whatever was made so far.
// The options are held by reference, so they must outlive the Writer.
struct Writer {
  const Mk3mvOptions& o;
  AVFormatContext* oc = nullptr;
  AVCodecContext* enc = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* pkt = nullptr;
  void* amr = nullptr;
  AVStream* vst = nullptr;
  AVStream* ast = nullptr;
  int64_t audio_frames = 0;
  std::string error;

  explicit Writer(const Mk3mvOptions& options) : o(options) {}
  // Members start null and the free functions accept null, so this works after a failure at any
  // stage. The I/O handle is closed first because it is reached through oc.
  ~Writer() {
    if (amr) Encoder_Interface_exit(amr);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (oc) {
      avio_closep(&oc->pb);
      avformat_free_context(oc);
    }
  }

  // Start of frame i in milliseconds, rounded to nearest by adding half of fps before dividing. At
  // 30 fps frames 1, 2 and 3 start at 33, 67 and 100. Run refuses fps <= 0 before this can divide
  // by it.
  int64_t FrameMs(int64_t i) const { return (i * 1000 + o.fps / 2) / o.fps; }

  bool Fail(const std::string& what, int code) {
    error = what + ": " + AvError(code);
    return false;
  }

  // Opens the encoder before making the stream, because the stream's parameters are copied from
  // the opened encoder context.
  bool OpenVideo() {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
      error = "libavcodec has no libx264 encoder";
      return false;
    }
    enc = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    if (!enc || !frame) return Fail("video", AVERROR(ENOMEM));
    enc->width = o.width;
    enc->height = o.height;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame, so a frame's pts is its plain number. DrainVideo relies on that to
    // compute milliseconds.
    enc->time_base = AVRational{1, o.fps};
    enc->framerate = AVRational{o.fps, 1};
    enc->gop_size = o.key_interval;
    // Without B-frames packets leave in display order, which lets DrainVideo use one value for
    // both pts and dts.
    enc->max_b_frames = 0;
    enc->thread_count = 1;
    if (o.bitrate_kbps > 0) enc->bit_rate = int64_t(o.bitrate_kbps) * 1000;
    av_opt_set(enc->priv_data, "preset", "ultrafast", 0);
    // Turning scenecut off stops x264 from adding key frames where the picture changes, so they
    // stay on multiples of key_interval. repeat-headers puts the parameter sets before each key
    // frame.
    std::string params = "scenecut=0:repeat-headers=1:keyint=" + std::to_string(o.key_interval) +
                         ":min-keyint=" + std::to_string(o.key_interval);
    av_opt_set(enc->priv_data, "x264-params", params.c_str(), 0);
    int ret = avcodec_open2(enc, codec, nullptr);
    if (ret < 0) return Fail("libx264", ret);
    frame->format = enc->pix_fmt;
    frame->width = o.width;
    frame->height = o.height;
    if ((ret = av_frame_get_buffer(frame, 0)) < 0) return Fail("frame", ret);
    vst = avformat_new_stream(oc, nullptr);
    if (!vst) return Fail("stream", AVERROR(ENOMEM));
    avcodec_parameters_from_context(vst->codecpar, enc);
    vst->time_base = AVRational{1, 1000};
    return true;
  }

  // The AMR encoder works outside libavcodec, so there is no codec context to copy from and the
  // stream parameters are filled in by hand.
  bool OpenAudio() {
    amr = Encoder_Interface_init(0);
    if (!amr) {
      error = "AMR-NB encoder";
      return false;
    }
    ast = avformat_new_stream(oc, nullptr);
    if (!ast) return Fail("stream", AVERROR(ENOMEM));
    ast->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    ast->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
    ast->codecpar->sample_rate = kAudioRate;
    ast->codecpar->format = AV_SAMPLE_FMT_S16;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&ast->codecpar->ch_layout, &mono);
    ast->time_base = AVRational{1, kAudioRate};
    return true;
  }

  // Draws picture i into the one shared frame. The encoder may still hold a reference to the
  // buffer sent before, so it is made writable before drawing.
  void Pattern(int i) {
    av_frame_make_writable(frame);
    for (int y = 0; y < o.height; y++) {
      uint8_t* row = frame->data[0] + y * frame->linesize[0];
      for (int x = 0; x < o.width; x++) row[x] = uint8_t((x + y + 3 * i) & 0xff);
    }
    // At 320x240 the box is 60 wide and bx runs over 0..259, returning to 0 at frame 65 (260 %
    // 260). The max keeps the modulus above zero when the picture is no wider than the box.
    int box = o.height / 4, bx = (i * 4) % std::max(1, o.width - box), by = o.height / 3;
    for (int y = by; y < by + box && y < o.height; y++)
      for (int x = bx; x < bx + box && x < o.width; x++) frame->data[0][y * frame->linesize[0] + x] = 235;
    // The 4:2:0 chroma planes have half the size, rounded up, so a height of 5 has 3 chroma rows.
    for (int p = 1; p <= 2; p++)
      for (int y = 0; y < (o.height + 1) / 2; y++)
        for (int x = 0; x < (o.width + 1) / 2; x++)
          frame->data[p][y * frame->linesize[p] + x] = uint8_t(p == 1 ? 128 + (i % 64) : 160 - (i % 64));
  }

  // Takes the packets the encoder has ready. EAGAIN means it wants another frame and EOF that
  // flushing is complete, so both end the loop as success.
  bool DrainVideo() {
    for (;;) {
      int ret = avcodec_receive_packet(enc, pkt);
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) return Fail("encode", ret);
      int64_t n = pkt->pts;
      pkt->pts = pkt->dts = FrameMs(n);
      // The duration is the gap to the next rounded start, not a fixed 1000 / fps, so durations
      // add up without drift: 33, 34, 33 at 30 fps.
      pkt->duration = FrameMs(n + 1) - FrameMs(n);
      pkt->stream_index = vst->index;
      // This call takes over the packet's data and leaves pkt blank, so the same pkt serves video
      // and audio in turn.
      if ((ret = av_interleaved_write_frame(oc, pkt)) < 0) return Fail("write", ret);
    }
  }

  // Adds 20 ms frames until the sound reaches ms. audio_frames carries over between calls, so a
  // call continues where the last one stopped. For ms = 33 it writes two frames (40 ms); a
  // following call with 67 writes two more.
  bool WriteAudioUntil(int64_t ms) {
    short speech[kAmrSamples];
    uint8_t out[64];
    while (audio_frames * 20 < ms) {
      for (int k = 0; k < kAmrSamples; k++) {
        // The time comes from the absolute sample number, so the sine runs on across frame borders
        // without a jump.
        double t = double(audio_frames * kAmrSamples + k) / kAudioRate;
        speech[k] = short(8000 * std::sin(2 * M_PI * 440 * t));
      }
      int n = Encoder_Interface_Encode(amr, MR122, speech, out, 0);
      if (n <= 0) {
        error = "AMR-NB encoding failed";
        return false;
      }
      if (av_new_packet(pkt, n) < 0) return Fail("packet", AVERROR(ENOMEM));
      std::copy(out, out + n, pkt->data);
      pkt->pts = pkt->dts = audio_frames * kAmrSamples;
      pkt->duration = kAmrSamples;
      pkt->stream_index = ast->index;
      pkt->flags |= AV_PKT_FLAG_KEY;
      int ret = av_interleaved_write_frame(oc, pkt);
      if (ret < 0) return Fail("write", ret);
      audio_frames++;
    }
    return true;
  }

  // Checks the options first because later steps divide by fps and key_interval. Both streams must
  // exist before the header is written, and the header must precede the packets.
  bool Run() {
    if (o.fps <= 0 || o.seconds <= 0 || o.key_interval <= 0 || o.width <= 0 || o.height <= 0 ||
        (!o.video && !o.audio)) {
      error = "bad options";
      return false;
    }
    int ret = avformat_alloc_output_context2(&oc, qx::player::ThreemvMuxer(), nullptr, o.path.c_str());
    if (ret < 0) return Fail("output", ret);
    pkt = av_packet_alloc();
    if (!pkt) return Fail("packet", AVERROR(ENOMEM));
    if (o.video && !OpenVideo()) return false;
    if (o.audio && !OpenAudio()) return false;
    // The file is opened after the encoders, so a failure to set them up leaves an existing file
    // untouched.
    if ((ret = avio_open(&oc->pb, o.path.c_str(), AVIO_FLAG_WRITE)) < 0) return Fail(o.path, ret);
    if ((ret = avformat_write_header(oc, nullptr)) < 0) return Fail("header", ret);
    const int64_t frames = int64_t(o.seconds) * o.fps;
    for (int64_t i = 0; i < frames; i++) {
      // Sound up to the end of picture i goes in before the picture, keeping the two interleaved.
      // Without video the loop still runs, to pace the audio.
      if (o.audio && !WriteAudioUntil(FrameMs(i + 1))) return false;
      if (!o.video) continue;
      Pattern(int(i));
      frame->pts = i;
      frame->pict_type = i % o.key_interval == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
      if ((ret = avcodec_send_frame(enc, frame)) < 0) return Fail("encode", ret);
      if (!DrainVideo()) return false;
    }
    if (o.video) {
      // A null frame starts draining, which releases pictures the encoder still holds back;
      // without it they would be lost.
      if ((ret = avcodec_send_frame(enc, nullptr)) < 0) return Fail("encode", ret);
      if (!DrainVideo()) return false;
    }
    if (o.audio && !WriteAudioUntil(FrameMs(frames))) return false;
    if ((ret = av_write_trailer(oc)) < 0) return Fail("trailer", ret);
    return true;
  }
};

}  // namespace

bool Make3mv(const Mk3mvOptions& options, std::string* error) {
  Writer w(options);
  bool ok = w.Run();
  if (!ok && error) *error = w.error;
  return ok;
}

}  // namespace qx::tools
