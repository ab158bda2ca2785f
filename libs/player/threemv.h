// The "3mv" courseware container: H.264 and AMR-NB packets behind a 32-byte little-endian
// header and a key-frame index. A demuxer and a muxer in FFmpeg's own shape; the library of
// the platform cannot register a format, so the player loop probes for it itself and hands
// the demuxer to avformat_open_input, and writers pass the muxer to
// avformat_alloc_output_context2.
#pragma once
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace qx::player {

constexpr int kThreemvHeaderSize = 32;
constexpr int kThreemvHeaderBytes = 28;     // what the writer fills; the rest is zero
constexpr int kThreemvDefaultIndex = 124;   // (1024 - 32) / 8
constexpr int kThreemvDefaultDataStart = 1024;
constexpr int kThreemvPacketHeader = 6;     // size (2), kind (1), duration (3)
constexpr int kThreemvMaxPayload = 65535;
constexpr int kThreemvMaxDuration = (1 << 24) - 1;  // ms in a packet's 3-byte field
constexpr int kThreemvMuxIndexCapacity = 65536;
constexpr int kThreemvProbeScore = 52;

enum ThreemvKind : int { kThreemvVideo = 1, kThreemvAudio = 2 };

struct ThreemvIndexEntry {
  uint32_t time_ms;
  uint32_t offset;
};

/// The entry to start from for a wanted time: the last one at or before `time_ms`, or the
/// first when the wanted time lies before every entry; -1 for an empty index.
int ThreemvFindEntry(const ThreemvIndexEntry* entries, int count, int64_t time_ms);

/// Looks at the first two bytes of `pb` (file or transfer) and puts the position back; true
/// when they announce a 3mv header.
bool ThreemvProbeInput(AVIOContext* pb);

/// The demuxer and the muxer, both "3mv".
const AVInputFormat* ThreemvDemuxer();
const AVOutputFormat* ThreemvMuxer();

// Entry points as the formats carry them.
int threemv_probe(const AVProbeData* p);
int threemv_read_header(AVFormatContext* s);
int threemv_read_packet(AVFormatContext* s, AVPacket* pkt);
int threemv_read_seek(AVFormatContext* s, int stream_index, int64_t timestamp, int flags);
int threemv_read_close(AVFormatContext* s);
int threemv_write_header(AVFormatContext* s);
int threemv_write_packet(AVFormatContext* s, AVPacket* pkt);
int threemv_write_trailer(AVFormatContext* s);

}  // namespace qx::player
