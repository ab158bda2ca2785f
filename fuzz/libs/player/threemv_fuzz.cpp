// The 3mv demuxer over bytes as a transfer delivers them (memory, no known size): open, read
// every packet, seek, read again. Whatever the bytes, every packet read must be one the format
// can hold, for a stream the header declared, in order of time within its stream.
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "libs/player/threemv.h"

namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

int Read(void* opaque, uint8_t* buf, int n) {
  auto* s = static_cast<Source*>(opaque);
  size_t left = s->size - s->pos;
  if (left == 0) return AVERROR_EOF;
  size_t take = std::min(left, size_t(n));
  memcpy(buf, s->data + s->pos, take);
  s->pos += take;
  return int(take);
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<Source*>(opaque);
  if (whence & AVSEEK_SIZE) return -1;  // a transfer of unknown length
  whence &= ~AVSEEK_FORCE;
  if (whence == SEEK_CUR) offset += int64_t(s->pos);
  if (whence == SEEK_END || offset < 0 || uint64_t(offset) > s->size) return AVERROR(EINVAL);
  s->pos = size_t(offset);
  return offset;
}

void ReadPackets(AVFormatContext* ic, AVPacket* pkt, int limit) {
  std::vector<int64_t> last(ic->nb_streams, INT64_MIN);
  for (int i = 0; i < limit && av_read_frame(ic, pkt) >= 0; i++) {
    if (pkt->stream_index < 0 || unsigned(pkt->stream_index) >= ic->nb_streams) __builtin_trap();
    if (pkt->size > qx::player::kThreemvMaxPayload) __builtin_trap();
    if (pkt->pts < last[pkt->stream_index]) __builtin_trap();
    last[pkt->stream_index] = pkt->pts;
    av_packet_unref(pkt);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  av_log_set_level(AV_LOG_QUIET);
  Source src{data, size, 0};
  const int kBuffer = 4096;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  AVIOContext* pb = avio_alloc_context(buffer, kBuffer, 0, &src, Read, nullptr, Seek);
  AVFormatContext* ic = avformat_alloc_context();
  ic->pb = pb;
  ic->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&ic, "fuzz.3mv", qx::player::ThreemvDemuxer(), nullptr) == 0) {
    AVPacket* pkt = av_packet_alloc();
    ReadPackets(ic, pkt, 2000);
    if (ic->nb_streams > 0) {
      av_seek_frame(ic, -1, int64_t(size % 4000) * 1000, 0);
      ReadPackets(ic, pkt, 50);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
  }
  av_freep(&pb->buffer);
  avio_context_free(&pb);
  return 0;
}
