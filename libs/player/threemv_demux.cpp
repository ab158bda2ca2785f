// Reading 3mv. The header is read as the writer lays it out (every field at its fixed offset,
// also without a video stream), and everything in it is outside data: the index is kept only
// while its entries point into the packet area in increasing order, a packet kind must name a
// stream the header declared, and a packet cut short ends the input.
//
// Packets carry no time stamps: a packet's time is the sum of the durations of the earlier
// packets of its stream, so a seek jumps to a key frame of the index and restarts both
// running times from the entry's time.
#include "libs/player/threemv.h"

#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

namespace qx::player {

namespace {

struct ThreemvReader {
  int64_t video_time;  // in the video stream's time base (ms)
  int64_t audio_time;  // in the audio stream's time base (samples)
  int index_room;
  int index_count;
  ThreemvIndexEntry* index;
  int video_stream;  // -1 when the header declared none
  int audio_stream;
  int sample_rate;
  int64_t data_start;
  int seen_video;  // a video packet was read since the open or the last seek
};

void FreeIndex(ThreemvReader* r) {
  av_freep(&r->index);
  r->index_count = 0;
  r->index_room = 0;
}

// Reads the index slots; keeps the entries up to the first that ends the index or that
// cannot be right (outside the packet area, or not after the one before).
int ReadIndex(AVFormatContext* s, ThreemvReader* r, int64_t file_size) {
  AVIOContext* pb = s->pb;
  if (r->index_room <= 0) return 0;
  r->index = static_cast<ThreemvIndexEntry*>(av_malloc_array(r->index_room, sizeof(ThreemvIndexEntry)));
  if (!r->index) return AVERROR(ENOMEM);
  uint8_t slot[8];
  for (int i = 0; i < r->index_room; i++) {
    if (avio_read(pb, slot, 8) != 8) return AVERROR_INVALIDDATA;
    uint32_t time = AV_RL32(slot);
    uint32_t offset = AV_RL32(slot + 4);
    if (time == 0 && offset == 0) break;
    bool inside = offset >= r->data_start && (file_size < 0 || offset < file_size);
    bool ordered = r->index_count == 0 || (time > r->index[r->index_count - 1].time_ms &&
                                           offset > r->index[r->index_count - 1].offset);
    if (!inside || !ordered) {
      av_log(s, AV_LOG_WARNING, "index entry %d (%u ms at %u) ignored with the rest\n", i, time, offset);
      break;
    }
    r->index[r->index_count++] = ThreemvIndexEntry{time, offset};
  }
  return 0;
}

int ReadHeaderFields(AVFormatContext* s, ThreemvReader* r) {
  AVIOContext* pb = s->pb;
  uint8_t h[kThreemvHeaderBytes];
  if (avio_read(pb, h, sizeof h) != int(sizeof h)) return AVERROR_INVALIDDATA;
  unsigned header_size = AV_RL16(h + 0);
  unsigned bit_rate = AV_RL16(h + 2);
  uint32_t duration_ms = AV_RL32(h + 4);
  unsigned video_type = AV_RL16(h + 8);
  unsigned frame_rate = AV_RL16(h + 10);
  unsigned width = AV_RL16(h + 12);
  unsigned height = AV_RL16(h + 14);
  unsigned audio_type = AV_RL16(h + 16);
  unsigned sample_rate = AV_RL16(h + 20);
  unsigned version = AV_RL16(h + 24);
  unsigned index_length = AV_RL16(h + 26);
  if (header_size != kThreemvHeaderSize) return AVERROR_INVALIDDATA;
  av_log(s, AV_LOG_INFO, "threemv_read_header bitrate %u \n", bit_rate);
  s->duration = int64_t(duration_ms) * 1000;

  r->video_stream = -1;
  r->audio_stream = -1;
  if (video_type == 1) {
    AVStream* st = avformat_new_stream(s, nullptr);
    if (!st) return AVERROR(ENOMEM);
    st->id = 0;
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = int(width);
    st->codecpar->height = int(height);
    st->avg_frame_rate = AVRational{int(frame_rate), 1};
    st->time_base = AVRational{1, 1000};
    st->pts_wrap_bits = 32;
    st->start_time = 0;
    r->video_stream = st->index;
  } else {
    av_log(s, AV_LOG_ERROR, "Unsupported video type\n");
  }
  if (audio_type == 2 && sample_rate > 0) {
    AVStream* st = avformat_new_stream(s, nullptr);
    if (!st) return AVERROR(ENOMEM);
    st->id = 1;
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&st->codecpar->ch_layout, &mono);
    st->codecpar->sample_rate = int(sample_rate);
    st->time_base = AVRational{1, int(sample_rate)};
    st->pts_wrap_bits = 32;
    st->start_time = 0;
    st->duration = av_rescale(duration_ms, sample_rate, 1000);
    r->audio_stream = st->index;
    r->sample_rate = int(sample_rate);
  } else {
    av_log(s, AV_LOG_ERROR, "Unsupported audio type\n");
  }
  if (r->video_stream < 0 && r->audio_stream < 0) return AVERROR_INVALIDDATA;

  av_log(s, AV_LOG_INFO, "version %u 3mv extlen %u \n", version, index_length);
  if (version == 1) {
    r->index_room = int(index_length);
    r->data_start = kThreemvHeaderSize + 8 * int64_t(index_length);
  } else if (version == 0) {
    r->index_room = kThreemvDefaultIndex;
    r->data_start = kThreemvDefaultDataStart;
  } else {
    return AVERROR_INVALIDDATA;
  }
  return 0;
}

ThreemvReader* Reader(AVFormatContext* s) { return static_cast<ThreemvReader*>(s->priv_data); }

}  // namespace

int ThreemvFindEntry(const ThreemvIndexEntry* entries, int count, int64_t time_ms) {
  if (count <= 0) return -1;
  // The last entry whose time is at or before the wanted one: lo always names such an entry
  // (or -1), hi one after it.
  int lo = -1, hi = count;
  while (hi - lo > 1) {
    int mid = lo + (hi - lo) / 2;
    if (int64_t(entries[mid].time_ms) <= time_ms)
      lo = mid;
    else
      hi = mid;
  }
  return lo < 0 ? 0 : lo;
}

bool ThreemvProbeInput(AVIOContext* pb) {
  if (!pb) return false;
  int64_t start = avio_tell(pb);
  uint8_t b[2];
  int n = avio_read(pb, b, 2);
  // Two bytes back always lie in the buffer just filled, so this works on a transfer too.
  avio_seek(pb, start, SEEK_SET);
  return n == 2 && AV_RL16(b) == kThreemvHeaderSize;
}

int threemv_probe(const AVProbeData* p) {
  if (p->buf_size < 2) return 0;
  return AV_RL16(p->buf) == kThreemvHeaderSize ? kThreemvProbeScore : 0;
}

int threemv_read_header(AVFormatContext* s) {
  ThreemvReader* r = Reader(s);
  AVIOContext* pb = s->pb;
  int ret = ReadHeaderFields(s, r);
  int64_t file_size = avio_size(pb);
  if (ret >= 0 && file_size >= 0 && r->data_start > file_size) ret = AVERROR_INVALIDDATA;
  if (ret >= 0 && avio_seek(pb, kThreemvHeaderSize, SEEK_SET) < 0) ret = AVERROR_INVALIDDATA;
  if (ret >= 0) ret = ReadIndex(s, r, file_size);
  if (ret >= 0) {
    int64_t skip = r->data_start - avio_tell(pb);
    if (skip > 0 && avio_skip(pb, skip) < 0) ret = AVERROR_INVALIDDATA;
  }
  if (ret < 0) {
    FreeIndex(r);
    return ret;
  }
  return 0;
}

int threemv_read_packet(AVFormatContext* s, AVPacket* pkt) {
  ThreemvReader* r = Reader(s);
  AVIOContext* pb = s->pb;
  for (;;) {
    int64_t pos = avio_tell(pb);
    uint8_t h[kThreemvPacketHeader];
    int got = avio_read(pb, h, sizeof h);
    if (got != int(sizeof h)) {
      if (got < 0 && got != AVERROR_EOF) return got;
      return AVERROR_EOF;
    }
    int size = AV_RL16(h);
    int kind = h[2];
    int64_t duration_ms = AV_RL24(h + 3);
    int stream = kind == kThreemvVideo ? r->video_stream : kind == kThreemvAudio ? r->audio_stream : -1;
    if (stream < 0) {
      // A kind the header did not declare has no stream to go to: its payload is passed over.
      av_log(s, AV_LOG_WARNING, "invalid stream code type %d\n", kind);
      if (avio_skip(pb, size) < 0) return AVERROR_EOF;
      continue;
    }
    int ret = av_get_packet(pb, pkt, size);
    if (ret < 0) return ret;
    if (ret < size) {
      av_packet_unref(pkt);
      return AVERROR_EOF;  // cut short: nothing after it can be trusted
    }
    pkt->stream_index = stream;
    pkt->pos = pos;
    if (stream == r->video_stream) {
      pkt->duration = duration_ms;
      pkt->pts = pkt->dts = r->video_time;
      bool key;
      if (r->index_count == 0) {
        key = !r->seen_video;
      } else {
        int i = ThreemvFindEntry(r->index, r->index_count, r->video_time);
        key = int64_t(r->index[i].time_ms) == r->video_time;
      }
      if (key) pkt->flags |= AV_PKT_FLAG_KEY;
      r->seen_video = 1;
      r->video_time += duration_ms;
    } else {
      pkt->duration = av_rescale(duration_ms, r->sample_rate, 1000);
      pkt->pts = pkt->dts = r->audio_time;
      pkt->flags |= AV_PKT_FLAG_KEY;
      r->audio_time += pkt->duration;
    }
    return 0;
  }
}

int threemv_read_seek(AVFormatContext* s, int stream_index, int64_t timestamp, int) {
  ThreemvReader* r = Reader(s);
  if (stream_index < 0 || unsigned(stream_index) >= s->nb_streams) return AVERROR(EINVAL);
  if (r->index_count == 0) return AVERROR_INVALIDDATA;
  int64_t ms = av_rescale_q(timestamp, s->streams[stream_index]->time_base, AVRational{1, 1000});
  int i = ThreemvFindEntry(r->index, r->index_count, ms);
  const ThreemvIndexEntry& e = r->index[i];
  av_log(s, AV_LOG_INFO, "key frame %d ts %ld\n", i, long(e.time_ms));
  int64_t pos = avio_seek(s->pb, e.offset, SEEK_SET);
  if (pos < 0) return int(pos);
  r->video_time = e.time_ms;
  r->audio_time = r->sample_rate ? av_rescale(e.time_ms, r->sample_rate, 1000) : 0;
  r->seen_video = 1;
  return 0;
}

int threemv_read_close(AVFormatContext* s) {
  FreeIndex(Reader(s));
  return 0;
}

const AVInputFormat* ThreemvDemuxer() {
  static const AVInputFormat format = [] {
    AVInputFormat f;
    std::memset(&f, 0, sizeof f);
    f.name = "3mv";
    f.long_name = "3mv format";
    f.extensions = "3mv";
    f.mime_type = "video/3mv";
    f.priv_data_size = sizeof(ThreemvReader);
    f.read_probe = threemv_probe;
    f.read_header = threemv_read_header;
    f.read_packet = threemv_read_packet;
    f.read_close = threemv_read_close;
    f.read_seek = threemv_read_seek;
    return f;
  }();
  return &format;
}

}  // namespace qx::player
