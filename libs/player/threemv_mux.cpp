// Writing 3mv. Packets go out as they come behind 1024 bytes of room for the header and a
// 124-entry index; the trailer fills the header in and writes the index. A file with more key
// frames than that room holds gets a second pass that moves every packet forward to make
// room, reading one chunk ahead of the one being written so nothing is overwritten before it
// was read.
//
// What the fields cannot hold is refused rather than cut: payloads over 65,535 bytes,
// durations over 2^24 - 1 ms, and files whose offsets would pass 4 GiB.
#include <algorithm>
#include <cstring>
#include <vector>

#include "libs/player/threemv.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

// The library's headers only name the tag record; its layout (codec id, then the tag), which
// av_codec_get_tag and the muxers' tables have always shared, is completed here.
struct AVCodecTag {
  enum AVCodecID id;
  unsigned int tag;
};

namespace qx::player {

namespace {

constexpr int64_t kMaxOffset = 0xFFFFFFFFLL;
constexpr int kMinMoveChunk = 4096;

struct ThreemvWriter {
  int64_t first_us;  // decoding time of the first packet, microseconds
  int64_t last_us;   // decoding time plus duration of the latest packet
  int started;
  int video_packets;
  int64_t video_duration_sum;  // in the video stream's time base
  int index_capacity;
  int index_count;
  ThreemvIndexEntry* index;
};

ThreemvWriter* Writer(AVFormatContext* s) { return static_cast<ThreemvWriter*>(s->priv_data); }

bool IsVideo(const AVStream* st) {
  return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
         (st->codecpar->codec_id == AV_CODEC_ID_H264 || st->codecpar->codec_id == AV_CODEC_ID_MPEG4);
}

bool IsAudio(const AVStream* st) {
  return st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && st->codecpar->codec_id == AV_CODEC_ID_AMR_NB;
}

const AVStream* FindStream(AVFormatContext* s, bool (*pick)(const AVStream*)) {
  for (unsigned i = 0; i < s->nb_streams; i++)
    if (pick(s->streams[i])) return s->streams[i];
  return nullptr;
}

void WriteZeros(AVIOContext* pb, int64_t n) {
  static const uint8_t zeros[1024] = {};
  while (n > 0) {
    int step = int(std::min<int64_t>(n, sizeof zeros));
    avio_write(pb, zeros, step);
    n -= step;
  }
}

unsigned Clamp16(int64_t v) { return unsigned(std::clamp<int64_t>(v, 0, 65535)); }

void WriteHeader(AVFormatContext* s, int64_t file_size, int index_length) {
  ThreemvWriter* w = Writer(s);
  uint8_t h[kThreemvHeaderBytes] = {};
  AV_WL16(h + 0, kThreemvHeaderSize);
  int64_t duration_ms = w->started ? (w->last_us - w->first_us) / 1000 : 0;
  duration_ms = std::clamp<int64_t>(duration_ms, 0, kMaxOffset);
  AV_WL32(h + 4, uint32_t(duration_ms));
  // A single instant (one frame) has no rate to speak of.
  AV_WL16(h + 2, duration_ms > 0 ? Clamp16(file_size * 8 / duration_ms) : 0);
  if (const AVStream* v = FindStream(s, IsVideo)) {
    AV_WL16(h + 8, 1);
    int64_t rate = 0;
    if (w->video_duration_sum > 0)
      rate = av_rescale(w->video_packets, v->time_base.den, w->video_duration_sum * v->time_base.num);
    AV_WL16(h + 10, Clamp16(rate));
    AV_WL16(h + 12, Clamp16(v->codecpar->width));
    AV_WL16(h + 14, Clamp16(v->codecpar->height));
  }
  if (const AVStream* a = FindStream(s, IsAudio)) {
    AV_WL16(h + 16, 2);
    AV_WL16(h + 18, Clamp16(a->codecpar->ch_layout.nb_channels));
    AV_WL16(h + 20, Clamp16(a->codecpar->sample_rate));
    unsigned bits = 0;
    if (a->codecpar->format == AV_SAMPLE_FMT_S16)
      bits = 16;
    else if (a->codecpar->format == AV_SAMPLE_FMT_U8)
      bits = 8;
    else
      av_log(s, AV_LOG_WARNING, "sample_fmt %d is unsupported \n", a->codecpar->format);
    AV_WL16(h + 22, bits);
  }
  AV_WL16(h + 24, 1);
  AV_WL16(h + 26, index_length);
  av_log(s, AV_LOG_INFO, "threemv_write_trailer tol %ld duration %d  bit %d entry %d \n",
         long(file_size), int(duration_ms), int(AV_RL16(h + 2)), w->index_count);
  avio_seek(s->pb, 0, SEEK_SET);
  avio_write(s->pb, h, sizeof h);
  WriteZeros(s->pb, kThreemvHeaderSize - kThreemvHeaderBytes);
}

// Moves the packets from 1024 to 1024 + excess; false (and nothing moved) when the file
// cannot be read back.
bool MovePackets(AVFormatContext* s, int64_t file_size, int64_t excess) {
  AVIOContext* in = nullptr;
  avio_flush(s->pb);
  if (avio_open(&in, s->url, AVIO_FLAG_READ) < 0) {
    av_log(s, AV_LOG_ERROR, "Unable to re-open %s output file for the second pass (faststart)\n", s->url);
    return false;
  }
  const int64_t chunk = std::max<int64_t>(excess, kMinMoveChunk);
  std::vector<uint8_t> ahead(chunk), current(chunk);
  int64_t read_pos = kThreemvDefaultDataStart;
  auto read_chunk = [&](std::vector<uint8_t>& buf) -> int {
    int n = int(std::min<int64_t>(chunk, file_size - read_pos));
    if (n <= 0) return 0;
    int got = avio_read(in, buf.data(), n);
    if (got > 0) read_pos += got;
    return got < 0 ? 0 : got;
  };
  if (avio_seek(in, kThreemvDefaultDataStart, SEEK_SET) < 0) {
    avio_closep(&in);
    return false;
  }
  int current_size = read_chunk(current);
  avio_seek(s->pb, kThreemvDefaultDataStart + excess, SEEK_SET);
  while (current_size > 0) {
    int ahead_size = read_chunk(ahead);
    avio_write(s->pb, current.data(), current_size);
    std::swap(current, ahead);
    current_size = ahead_size;
  }
  avio_closep(&in);
  for (int i = 0; i < Writer(s)->index_count; i++) Writer(s)->index[i].offset += uint32_t(excess);
  return true;
}

}  // namespace

int threemv_write_header(AVFormatContext* s) {
  WriteZeros(s->pb, kThreemvDefaultDataStart);
  avio_flush(s->pb);
  return 0;
}

int threemv_write_packet(AVFormatContext* s, AVPacket* pkt) {
  ThreemvWriter* w = Writer(s);
  if (pkt->size <= 0) {
    av_log(s, AV_LOG_ERROR, "pkt->size 0\n");
    return 0;
  }
  AVStream* st = s->streams[pkt->stream_index];
  bool video = IsVideo(st);
  if (!video && !IsAudio(st)) return 0;
  if (pkt->size > kThreemvMaxPayload) {
    av_log(s, AV_LOG_ERROR, "%cframe %d size %d > 65535, not support\n", video ? 'v' : 'a',
           w->video_packets, pkt->size);
    return AVERROR(EINVAL);
  }
  int64_t duration_ms = av_rescale_q(pkt->duration, st->time_base, AVRational{1, 1000});
  if (duration_ms < 0 || duration_ms > kThreemvMaxDuration) {
    av_log(s, AV_LOG_ERROR, "packet duration %lld ms does not fit\n", static_cast<long long>(duration_ms));
    return AVERROR(EINVAL);
  }
  int64_t pos = avio_tell(s->pb);
  if (pos + kThreemvPacketHeader + pkt->size > kMaxOffset) {
    av_log(s, AV_LOG_ERROR, "file would pass 4 GiB\n");
    return AVERROR(EFBIG);
  }
  int64_t dts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
  if (dts == AV_NOPTS_VALUE) dts = 0;
  int64_t dts_us = av_rescale_q(dts, st->time_base, AV_TIME_BASE_Q);
  int64_t end_us = dts_us + av_rescale_q(pkt->duration, st->time_base, AV_TIME_BASE_Q);
  if (!w->started) {
    w->started = 1;
    w->first_us = dts_us;
    w->last_us = end_us;
  }
  w->last_us = std::max(w->last_us, end_us);

  if (video) {
    if (pkt->flags & AV_PKT_FLAG_KEY) {
      if (!w->index) {
        w->index_capacity = kThreemvMuxIndexCapacity;
        w->index = static_cast<ThreemvIndexEntry*>(av_malloc_array(w->index_capacity, sizeof(ThreemvIndexEntry)));
        if (!w->index) return AVERROR(ENOMEM);
      }
      if (w->index_count < w->index_capacity) {
        int64_t t = av_rescale_q(dts, st->time_base, AVRational{1, 1000});
        w->index[w->index_count++] = ThreemvIndexEntry{uint32_t(std::clamp<int64_t>(t, 0, kMaxOffset)), uint32_t(pos)};
      } else {
        av_log(s, AV_LOG_WARNING, "index too much, drop vframe %d dts %ld\n", w->video_packets, long(dts));
      }
    }
    w->video_duration_sum = pkt->duration > 0 ? w->video_duration_sum + pkt->duration : dts;
    w->video_packets++;
  }
  uint8_t h[kThreemvPacketHeader];
  AV_WL16(h, pkt->size);
  h[2] = video ? kThreemvVideo : kThreemvAudio;
  AV_WL24(h + 3, uint32_t(duration_ms));
  avio_write(s->pb, h, sizeof h);
  avio_write(s->pb, pkt->data, pkt->size);
  return 0;
}

int threemv_write_trailer(AVFormatContext* s) {
  ThreemvWriter* w = Writer(s);
  AVIOContext* pb = s->pb;
  int64_t file_size = avio_tell(pb);
  int count = w->index_count;
  int64_t room = (kThreemvDefaultDataStart - kThreemvHeaderSize) / 8;
  int64_t excess = 0;
  if (count > room) {
    av_log(s, AV_LOG_INFO, "Starting second pass: extend index to %d\n", count);
    excess = 8 * int64_t(count) - (kThreemvDefaultDataStart - kThreemvHeaderSize);
    bool fits = count <= 65535 && file_size + excess <= kMaxOffset;
    if (!fits || !MovePackets(s, file_size, excess)) {
      // The packets stay where they are, so only the entries the fixed room holds are kept.
      count = w->index_count = int(room);
      excess = 0;
    }
  }
  int index_length = int(std::max<int64_t>(count, room));
  WriteHeader(s, file_size + excess, index_length);
  for (int i = 0; i < count; i++) {
    avio_wl32(pb, w->index[i].time_ms);
    avio_wl32(pb, w->index[i].offset);
  }
  if (count < room) WriteZeros(pb, 8 * (room - count));
  avio_seek(pb, file_size + excess, SEEK_SET);
  avio_flush(pb);
  av_freep(&w->index);
  w->index_count = 0;
  return pb->error;
}

namespace {
void ThreemvDeinit(AVFormatContext* s) { av_freep(&Writer(s)->index); }

const AVCodecTag kThreemvTags[] = {
    {AV_CODEC_ID_H264, MKTAG('a', 'v', 'c', '1')},
    {AV_CODEC_ID_AMR_NB, MKTAG('s', 'a', 'm', 'r')},
    {AV_CODEC_ID_NONE, 0},
};
const AVCodecTag* const kThreemvTagTables[] = {kThreemvTags, nullptr};
}  // namespace

const AVOutputFormat* ThreemvMuxer() {
  static const AVOutputFormat format = [] {
    AVOutputFormat f;
    std::memset(&f, 0, sizeof f);
    f.name = "3mv";
    f.long_name = "3mv format";
    f.mime_type = "video/3mv";
    f.extensions = "3mv";
    f.audio_codec = AV_CODEC_ID_AMR_NB;
    f.video_codec = AV_CODEC_ID_H264;
    f.codec_tag = kThreemvTagTables;
    f.priv_data_size = sizeof(ThreemvWriter);
    f.write_header = threemv_write_header;
    f.write_packet = threemv_write_packet;
    f.write_trailer = threemv_write_trailer;
    f.deinit = ThreemvDeinit;
    return f;
  }();
  return &format;
}

}  // namespace qx::player
