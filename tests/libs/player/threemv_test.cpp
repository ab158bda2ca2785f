// The 3mv demuxer and muxer: the key-frame lookup, the writer's layout and its refusals, and
// crafted or damaged files, which must fail to open or read cleanly to their end.
#include "libs/player/threemv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "tests/support/testenv.h"

namespace qx::test {
namespace {

using qx::player::ThreemvDemuxer;
using qx::player::ThreemvFindEntry;
using qx::player::ThreemvIndexEntry;
using qx::player::ThreemvMuxer;

// ---- A file builder of its own, so crafted files do not depend on our writer -------------

struct Packet {
  // Bytes() writes the kind as one byte: 1 for video, 2 for audio. Other values are used to see
  // that the demuxer passes over them.
  int kind;
  int duration;
  std::string payload;
};

// The defaults describe a well-formed H.264 and AMR file layout; a test spoils one field at a
// time. Nothing ties the fields together, so index_length can disagree with index.size() and the
// offsets can point anywhere.
struct Crafted {
  int header_size = 32;
  int video_type = 1;
  int audio_type = 2;
  int sample_rate = 8000;
  int version = 1;
  // 124 slots of 8 bytes after the 32-byte header put the data at 32 + 992 = 1024, the same place
  // as in version 0.
  int index_length = 124;
  std::vector<ThreemvIndexEntry> index;
  std::vector<Packet> packets;
  size_t keep = 0;  // when not 0, the file is cut to this many bytes

  // Version 0 ignores index_length. In version 1 an index_length of 1 starts the data at 40, and
  // 65535 starts it at 524312.
  int DataStart() const { return version == 0 ? 1024 : 32 + 8 * index_length; }
  // Where packet i starts.
  uint32_t OffsetOf(size_t i) const {
    // Depends on the version, index_length and the packets before i as they are now, so index
    // entries must be computed after those are settled. In Regular(200), packet 1 starts at 1024 +
    // 6 + 100 = 1130.
    uint32_t pos = DataStart();
    for (size_t k = 0; k < i; k++) pos += 6 + uint32_t(packets[k].payload.size());
    return pos;
  }
  std::string Bytes() const {
    // Starting from zeros leaves unused index slots as {0, 0}. The smallest data start is 32, so
    // the header writes below, which end at byte 28, always fit.
    std::string b(size_t(DataStart()), '\0');
    auto w16 = [&](size_t at, int v) { AV_WL16(&b[at], v); };
    w16(0, header_size);
    AV_WL32(&b[4], 3000);
    w16(8, video_type);
    w16(10, 25);
    w16(12, 64);
    w16(14, 48);
    w16(16, audio_type);
    w16(18, 1);
    w16(20, sample_rate);
    w16(22, 16);
    w16(24, version);
    w16(26, index_length);
    // Entries that would run past the index room are dropped, so they cannot write beyond the
    // buffer or into packet bytes.
    for (size_t i = 0; i < index.size() && 32 + 8 * i + 8 <= b.size(); i++) {
      AV_WL32(&b[32 + 8 * i], index[i].time_ms);
      AV_WL32(&b[36 + 8 * i], index[i].offset);
    }
    for (const Packet& p : packets) {
      // Six-byte packet header, little-endian: 16-bit payload size, one byte of kind, 24-bit
      // duration. There is no timestamp in it, so a reader has to add up durations.
      char h[6];
      AV_WL16(h, int(p.payload.size()));
      h[2] = char(p.kind);
      AV_WL24(h + 3, p.duration);
      b.append(h, 6);
      b += p.payload;
    }
    // Cutting last lets a file announce a data start that it does not reach.
    if (keep) b.resize(keep);
    return b;
  }
};

// Video every 40 ms with a key frame each second, audio every 20 ms, for `ms`.
Crafted Regular(int ms) {
  // Each 40 ms step adds three packets: one video, then two audio. Regular(200) therefore has 5
  // steps and 15 packets.
  Crafted c;
  for (int t = 0; t < ms; t += 40) {
    // Size and fill letter vary with t, so neighbouring frames differ: at t = 40 the payload is
    // 105 bytes of 'w'.
    c.packets.push_back({1, 40, std::string(100 + t % 7, char('v' + t % 3))});
    c.packets.push_back({2, 20, std::string(32, 'a')});
    c.packets.push_back({2, 20, std::string(32, 'b')});
  }
  // 75 packets are 25 steps, or one second. Packet 75 gets the time 75 / 3 * 40 = 1000 ms. The
  // offsets are right only while the version and index_length keep their defaults.
  for (size_t i = 0; i < c.packets.size(); i += 75) c.index.push_back({uint32_t(i / 3 * 40), c.OffsetOf(i)});
  return c;
}

// ---- Reading through the demuxer ---------------------------------------------------------

struct Read {
  // In the stream's own time base: milliseconds for video, samples for audio.
  int64_t pts;
  int stream;
  bool key;
  int size;
  int64_t pos;
};

struct Demuxed {
  int open = -1;  // avformat_open_input's answer
  int video = -1, audio = -1;
  std::vector<Read> packets;
  // Stays 0 when reading stopped at the limit instead of at an error or the end.
  int end = 0;  // the read that ended it
};

// Opens, then reads every packet, or only `limit` of them.
class Demuxer {
 public:
  explicit Demuxer(const std::string& path) {
    ic_ = avformat_alloc_context();
    // Naming the demuxer skips probing, so a file with a bad header still reaches it. On failure
    // avformat_open_input frees the context and nulls ic_, which is why the other methods test it.
    result_.open = avformat_open_input(&ic_, path.c_str(), ThreemvDemuxer(), nullptr);
    if (result_.open < 0) return;
    for (unsigned i = 0; i < ic_->nb_streams; i++) {
      if (ic_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) result_.video = int(i);
      if (ic_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) result_.audio = int(i);
    }
  }
  ~Demuxer() {
    if (ic_) avformat_close_input(&ic_);
  }
  // The limit counts the packets already held, not just new ones, so clear result().packets before
  // a limited read after a seek. Without an open file it returns at once.
  void ReadAll(size_t limit = SIZE_MAX) {
    AVPacket* pkt = av_packet_alloc();
    while (ic_ && result_.packets.size() < limit) {
      int ret = av_read_frame(ic_, pkt);
      if (ret < 0) {
        result_.end = ret;
        break;
      }
      // The fields are copied out before the unref below resets the packet.
      result_.packets.push_back({pkt->pts, pkt->stream_index, (pkt->flags & AV_PKT_FLAG_KEY) != 0, pkt->size, pkt->pos});
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
  }
  int SeekMs(int64_t ms) {
    return av_seek_frame(ic_, -1, ms * 1000, 0);  // AV_TIME_BASE units on the default stream
  }
  // Handed out as a mutable reference so that tests can empty the packet list between reads.
  Demuxed& result() { return result_; }
  AVFormatContext* ic() { return ic_; }

 private:
  AVFormatContext* ic_ = nullptr;
  Demuxed result_;
};

// Returns the path even when the write fails; the failure is recorded by the expectation and the
// caller goes on.
std::string Save(const TempDir& dir, const std::string& name, const std::string& bytes) {
  std::string path = dir / name;
  EXPECT_TRUE(WriteFile(path, bytes));
  return path;
}

TEST(ThreemvIndex, LastEntryAtOrBeforeTheWantedTime) {
  const ThreemvIndexEntry kIndex[] = {{0, 1024}, {1000, 5000}, {2000, 9000}};
  struct Case {
    const char* name;
    int64_t ms;
    int expect;
  };
  // A time before the first entry gives entry 0 rather than a failure, so a seek to an early time
  // still has somewhere to land.
  const Case kCases[] = {
      {"between first and second", 500, 0},  {"on the second", 1000, 1},
      {"between second and third", 1500, 1}, {"past the last", 2500, 2},
      {"on the last", 2000, 2},              {"at zero", 0, 0},
      {"before every entry", -40, 0},        {"just before the third", 1999, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expect, ThreemvFindEntry(kIndex, 3, c.ms));
  }
  EXPECT_EQ(-1, ThreemvFindEntry(kIndex, 0, 500)) << "an empty index has no entry to read";
  // The same clamp with an index that starts late: 100 ms is before 3000 ms, yet entry 0 is the
  // answer.
  const ThreemvIndexEntry kLate[] = {{3000, 2000}};
  EXPECT_EQ(0, ThreemvFindEntry(kLate, 1, 100));
}

TEST(ThreemvDemux, ProbeAsksForHeaderSize32) {
  // The probe API requires zeroed padding after the data, hence the larger arrays with a buf_size
  // of only 2. The bytes {32, 0} are 32 in little-endian.
  uint8_t good[AVPROBE_PADDING_SIZE + 2] = {32, 0};
  uint8_t bad[AVPROBE_PADDING_SIZE + 2] = {33, 0};
  AVProbeData p{"x.3mv", good, 2, nullptr};
  // Just above AVPROBE_SCORE_EXTENSION, which is 50.
  EXPECT_EQ(52, qx::player::threemv_probe(&p));
  p.buf = bad;
  EXPECT_EQ(0, qx::player::threemv_probe(&p));
  p.buf_size = 1;
  EXPECT_EQ(0, qx::player::threemv_probe(&p));
}

TEST(ThreemvDemux, KeyPacketsAndSeeksFollowTheIndex) {
  TempDir dir;
  Crafted c = Regular(3000);  // index at 0, 1000 and 2000 ms
  ASSERT_EQ(3u, c.index.size());
  Demuxer d(Save(dir, "a.3mv", c.Bytes()));
  ASSERT_EQ(0, d.result().open);
  d.ReadAll();
  EXPECT_EQ(AVERROR_EOF, d.result().end);
  ASSERT_EQ(c.packets.size(), d.result().packets.size());
  // Packets carry no key flag in the file, so the demuxer can mark these only from the index.
  std::vector<int64_t> keys;
  for (const Read& r : d.result().packets)
    if (r.stream == d.result().video && r.key) keys.push_back(r.pts);
  EXPECT_EQ((std::vector<int64_t>{0, 1000, 2000}), keys);
  const Read& last_audio = d.result().packets.back();
  EXPECT_EQ(d.result().audio, last_audio.stream);
  // The last step starts at 2960 ms, so its second audio packet starts at 2980 ms. At 8 samples
  // per millisecond that is 23840.
  EXPECT_EQ((3000 - 20) * 8, last_audio.pts) << "audio time in samples";

  struct Case {
    const char* name;
    int64_t ms;
    int64_t expect_pts;
  };
  const Case kCases[] = {{"to 1500 starts at 1000", 1500, 1000},
                         {"to 2500 starts at 2000", 2500, 2000},
                         {"to 500 starts at 0", 500, 0},
                         {"to 1000 starts at 1000", 1000, 1000}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    // The first of these seeks comes after the file was read to its end, so a seek must also bring
    // the reader back from there.
    ASSERT_GE(d.SeekMs(k.ms), 0);
    d.result().packets.clear();
    // Three packets are one whole step: the key frame and its two audio packets.
    d.ReadAll(3);
    ASSERT_EQ(3u, d.result().packets.size());
    const Read& first = d.result().packets[0];
    EXPECT_EQ(d.result().video, first.stream);
    EXPECT_EQ(k.expect_pts, first.pts);
    EXPECT_TRUE(first.key);
    // Both clocks must be reset from the index entry's time, as packets store only durations. A
    // seek to 1500 gives video at 1000 and audio at 8000 samples; a clock left running would put
    // sound and picture apart.
    EXPECT_EQ(k.expect_pts * 8, d.result().packets[1].pts) << "audio restarts at the entry";
  }
}

TEST(ThreemvDemux, CraftedFilesFailOrReadCleanly) {
  TempDir dir;
  struct Case {
    const char* name;
    Crafted file;
    bool opens;
    int video, audio;  // stream numbers, -1 when absent
    size_t packets;
    std::vector<int64_t> keys;  // pts of the video key packets
    // Whether a seek to 0 succeeds, which needs at least one usable index entry.
    bool seeks;
  };
  std::vector<Case> cases;
  {
    Crafted c = Regular(200);
    c.version = 2;
    cases.push_back({"version 2", c, false, -1, -1, 0, {}, false});
  }
  {
    Crafted c = Regular(200);
    c.header_size = 33;
    cases.push_back({"header size not 32", c, false, -1, -1, 0, {}, false});
  }
  {
    Crafted c = Regular(200);
    // The header still announces 124 slots, but all of them are zero. The file must play, with
    // only its first video packet marked as key, and refuse to seek.
    c.index.clear();
    cases.push_back({"empty index: only the first video packet is key", c, true, 0, 1, 15, {0}, false});
  }
  {
    Crafted c = Regular(200);
    c.version = 0;
    // The offset is the fixed data start of version 0; Regular() laid its packets out from 1024
    // too.
    c.index = {{0, 1024}};
    cases.push_back({"version 0 keeps data at 1024", c, true, 0, 1, 15, {0}, true});
  }
  {
    Crafted c = Regular(200);
    // Placed between the first and second steps, so the reader has to step over its payload to
    // find the next header. The count stays at 15.
    c.packets.insert(c.packets.begin() + 3, Packet{3, 10, "zzzz"});
    c.index = {{0, c.OffsetOf(0)}};
    cases.push_back({"kind 3 is passed over", c, true, 0, 1, 15, {0}, true});
  }
  {
    Crafted c;
    c.video_type = 0;
    // No index room at all: the packets start at byte 32, right after the header.
    c.index_length = 0;
    for (int i = 0; i < 10; i++) c.packets.push_back({2, 20, std::string(32, char('a' + i))});
    cases.push_back({"audio only, fixed offsets", c, true, -1, 0, 10, {}, false});
  }
  {
    Crafted c;
    // The header declares no audio while the packets include it, so 4 of the 8 packets are
    // delivered.
    c.audio_type = 0;
    c.index_length = 1;
    for (int i = 0; i < 4; i++) {
      c.packets.push_back({1, 40, std::string(50, 'v')});
      c.packets.push_back({2, 20, std::string(32, 'a')});
    }
    c.index = {{0, c.OffsetOf(0)}};
    cases.push_back({"audio packets in a video-only file are passed over", c, true, 0, -1, 4, {0}, true});
  }
  {
    Crafted c;
    c.video_type = 0;
    c.audio_type = 0;
    cases.push_back({"no stream at all", c, false, -1, -1, 0, {}, false});
  }
  {
    Crafted c = Regular(200);
    // The announced index puts the data at 524312, while the file is cut to 4000 bytes.
    c.index_length = 65535;
    c.index.clear();
    c.keep = 4000;  // the data would start far beyond the end
    cases.push_back({"index longer than the file", c, false, -1, -1, 0, {}, false});
  }
  {
    Crafted c = Regular(400);
    // Offset 7 lies inside the header. The third entry is valid by itself (packet 21, at 21 / 3 *
    // 40 = 280 ms), but it comes after the bad one, so 280 must not appear among the keys.
    c.index = {{0, c.OffsetOf(0)}, {200, 7}, {280, c.OffsetOf(21)}};
    cases.push_back({"entry before the data ends the index", c, true, 0, 1, 30, {0}, true});
  }
  {
    Crafted c = Regular(400);
    c.index = {{0, c.OffsetOf(0)}, {200, 0x7fffffff}};
    cases.push_back({"entry beyond the file ends the index", c, true, 0, 1, 30, {0}, true});
  }
  {
    Crafted c = Regular(400);
    // The second entry goes back in time and is not used: 200 is the only key. A seek to 0 still
    // works because times before the first entry go to that entry.
    c.index = {{200, c.OffsetOf(15)}, {0, c.OffsetOf(0)}};
    cases.push_back({"entries out of order", c, true, 0, 1, 30, {200}, true});
  }
  {
    Crafted c;
    // Audio timestamps count samples, so without a rate they have no time base; the file must be
    // refused at open.
    c.sample_rate = 0;
    c.video_type = 0;
    c.index_length = 0;
    c.packets.push_back({2, 20, "abc"});
    cases.push_back({"audio without a sample rate", c, false, -1, -1, 0, {}, false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Demuxer d(Save(dir, "c.3mv", c.file.Bytes()));
    EXPECT_EQ(c.opens, d.result().open == 0) << d.result().open;
    if (!c.opens) continue;
    EXPECT_EQ(c.video, d.result().video);
    EXPECT_EQ(c.audio, d.result().audio);
    d.ReadAll();
    EXPECT_EQ(AVERROR_EOF, d.result().end);
    EXPECT_EQ(c.packets, d.result().packets.size());
    std::vector<int64_t> keys;
    for (const Read& r : d.result().packets)
      if (r.stream == c.video && r.key) keys.push_back(r.pts);
    EXPECT_EQ(c.keys, keys);
    // The file has been read to its end here, so this also covers seeking back from there.
    int seek = d.SeekMs(0);
    EXPECT_EQ(c.seeks, seek >= 0) << seek;
    // av_seek_frame may try other ways after a demuxer refuses, so the demuxer is asked directly
    // for its own error. Audio-only files are left out, having no video stream number to pass.
    if (!c.seeks && c.video >= 0) {
      EXPECT_EQ(AVERROR_INVALIDDATA, qx::player::threemv_read_seek(d.ic(), c.video, 0, 0));
    }
  }
}

TEST(ThreemvDemux, ShortInputEndsTheReading) {
  TempDir dir;
  Crafted c = Regular(200);
  c.index = {{0, c.OffsetOf(0)}};
  std::string bytes = c.Bytes();
  struct Case {
    const char* name;
    size_t cut;     // bytes taken off the end
    size_t expect;  // packets read
  };
  // The last packet is audio with 32 payload bytes. Cutting 10 leaves its payload short, and
  // cutting 35 leaves 3 of its 6 header bytes; either way the 14 packets before it are delivered
  // and reading ends as a normal end of file.
  const Case kCases[] = {
      {"whole file", 0, 15},
      {"payload cut", 10, 14},
      {"packet header cut", 32 + 3, 14},
      {"huge size announced", 0, 15},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    std::string b = bytes.substr(0, bytes.size() - k.cut);
    // The added header announces 65535 bytes of video lasting 0x28 = 40 ms, with only 4 bytes
    // behind it. The explicit length of 6 keeps the zero bytes that would otherwise end the
    // literal.
    if (std::string(k.name) == "huge size announced") b += std::string("\xff\xff\x01\x28\x00\x00", 6) + "tiny";
    Demuxer d(Save(dir, "s.3mv", b));
    ASSERT_EQ(0, d.result().open);
    d.ReadAll();
    EXPECT_EQ(AVERROR_EOF, d.result().end);
    EXPECT_EQ(k.expect, d.result().packets.size());
  }
}

TEST(ThreemvDemux, BitFlipsNeverBreakTheReader) {
  TempDir dir;
  Crafted c = Regular(600);
  std::string good = c.Bytes();
  // A fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  const int rounds = PropertyRounds(400, 120);
  for (int round = 0; round < rounds; round++) {
    std::string b = good;
    // One to eight flips; the same bit can be hit twice and end up unchanged.
    int flips = 1 + int(rng() % 8);
    for (int f = 0; f < flips; f++) {
      // Mostly the header and index, where a flip changes the most.
      size_t at = rng() % 2 ? rng() % 1100 : rng() % b.size();
      b[at] = char(b[at] ^ (1 << (rng() % 8)));
    }
    Demuxer d(Save(dir, "f.3mv", b));
    // Refusing a damaged file is a proper outcome. The rest checks only files that still open.
    if (d.result().open < 0) continue;
    d.ReadAll();
    // A flipped size can put the reader out of step and yield extra packets, so the count is
    // bounded rather than exact: Regular(600) has 45 packets, giving a limit of 90.
    EXPECT_LE(d.result().packets.size(), c.packets.size() * 2) << "round " << round;
    // The seek may fail or land anywhere; what matters is that reading afterwards still returns.
    d.SeekMs(int64_t(rng() % 700));
    d.result().packets.clear();
    d.ReadAll(5);
  }
}

// ---- Writing -----------------------------------------------------------------------------

struct Written {
  int result = 0;  // the first failure, or what the trailer answered
  std::string bytes;
};

// Times are in the stream's time base, so 160 means 160 ms for video but 20 ms for audio at 8000
// Hz.
struct Out {
  int kind;  // 1 video, 2 audio
  int64_t dts;
  int64_t duration;
  int size;
  bool key;
};

// Writes the packets through our muxer (video time base 1/1000, audio 1/8000).
Written Mux(const TempDir& dir, const std::vector<Out>& packets, bool video = true, bool audio = true) {
  Written w;
  std::string path = dir / "w.3mv";
  AVFormatContext* oc = nullptr;
  EXPECT_GE(avformat_alloc_output_context2(&oc, ThreemvMuxer(), nullptr, path.c_str()), 0);
  // A kind whose stream is switched off keeps -1, so callers must pass only packets of the streams
  // they asked for.
  int vi = -1, ai = -1;
  if (video) {
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = 64;
    st->codecpar->height = 48;
    // Packets are written without rescaling, so their times are right only while the muxer keeps
    // this time base.
    st->time_base = AVRational{1, 1000};
    vi = st->index;
  }
  if (audio) {
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_AMR_NB;
    st->codecpar->sample_rate = 8000;
    st->codecpar->format = AV_SAMPLE_FMT_S16;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    av_channel_layout_copy(&st->codecpar->ch_layout, &mono);
    st->time_base = AVRational{1, 8000};
    ai = st->index;
  }
  EXPECT_GE(avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  EXPECT_GE(avformat_write_header(oc, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  for (const Out& o : packets) {
    av_new_packet(pkt, o.size);
    // av_new_packet leaves the payload uninitialized; filling it makes the output the same on each
    // run.
    memset(pkt->data, o.kind == 1 ? 'v' : 'a', size_t(o.size));
    pkt->stream_index = o.kind == 1 ? vi : ai;
    pkt->dts = pkt->pts = o.dts;
    pkt->duration = o.duration;
    if (o.key) pkt->flags |= AV_PKT_FLAG_KEY;
    // Unlike the interleaving call, this writes packets in the order given and leaves them with
    // the caller, hence the unref. That unref also clears the key flag before the next packet.
    int ret = av_write_frame(oc, pkt);
    av_packet_unref(pkt);
    if (ret < 0) {
      w.result = ret;
      break;
    }
  }
  av_packet_free(&pkt);
  // Skipped after a failure, so the first error is what the caller sees and the file stays
  // unfinished.
  if (w.result == 0) w.result = av_write_trailer(oc);
  // Closing flushes the buffered bytes, so it must come before the file is read back.
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  w.bytes = ReadFile(path);
  return w;
}

// Frame i starts at i * 40 ms, which is i * 320 samples. Frame 1 gives video at 40 and audio at
// 320 and 480, each 160 samples long.
std::vector<Out> Frames(int n, int key_every) {
  std::vector<Out> v;
  for (int i = 0; i < n; i++) {
    v.push_back({1, i * 40, 40, 200 + i % 50, i % key_every == 0});
    v.push_back({2, i * 320, 160, 32, true});
    v.push_back({2, i * 320 + 160, 160, 32, true});
  }
  return v;
}

// The muxer's tags: what a stream without one is given, and one that names another codec is
// refused before anything is written.
TEST(ThreemvMux, CodecTagsAreAvc1AndSamr) {
  const AVOutputFormat* f = ThreemvMuxer();
  ASSERT_NE(nullptr, f->codec_tag);
  EXPECT_EQ(MKTAG('a', 'v', 'c', '1'), av_codec_get_tag(f->codec_tag, AV_CODEC_ID_H264));
  EXPECT_EQ(MKTAG('s', 'a', 'm', 'r'), av_codec_get_tag(f->codec_tag, AV_CODEC_ID_AMR_NB));
  EXPECT_EQ(AV_CODEC_ID_H264, av_codec_get_id(f->codec_tag, MKTAG('a', 'v', 'c', '1')));
  EXPECT_EQ(AV_CODEC_ID_AMR_NB, av_codec_get_id(f->codec_tag, MKTAG('s', 'a', 'm', 'r')));

  struct Case {
    const char* name;
    AVCodecID codec;
    AVMediaType type;
    uint32_t given;  // 0: none
    bool accepted;
    uint32_t tag;    // what the stream carries afterwards
  };
  const Case kCases[] = {
      {"H.264 is given avc1", AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, 0, true, MKTAG('a', 'v', 'c', '1')},
      {"AMR-NB is given samr", AV_CODEC_ID_AMR_NB, AVMEDIA_TYPE_AUDIO, 0, true, MKTAG('s', 'a', 'm', 'r')},
      {"avc1 kept", AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, MKTAG('a', 'v', 'c', '1'), true, MKTAG('a', 'v', 'c', '1')},
      {"samr on H.264 is refused", AV_CODEC_ID_H264, AVMEDIA_TYPE_VIDEO, MKTAG('s', 'a', 'm', 'r'), false, 0},
      {"MPEG-4 video has no tag", AV_CODEC_ID_MPEG4, AVMEDIA_TYPE_VIDEO, 0, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AVFormatContext* oc = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&oc, f, nullptr, "tags.3mv"), 0);
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = c.type;
    st->codecpar->codec_id = c.codec;
    st->codecpar->codec_tag = c.given;
    if (c.type == AVMEDIA_TYPE_VIDEO) {
      st->codecpar->width = 64;
      st->codecpar->height = 48;
      st->time_base = AVRational{1, 1000};
    } else {
      st->codecpar->sample_rate = 8000;
      AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
      av_channel_layout_copy(&st->codecpar->ch_layout, &mono);
      st->time_base = AVRational{1, 8000};
    }
    // Runs the tag check without writing a header, so no output has to be opened.
    const int ret = avformat_init_output(oc, nullptr);
    EXPECT_EQ(c.accepted, ret >= 0) << ret;
    // A refused stream's tag is not looked at. MPEG-4 shows that a codec missing from the table is
    // accepted here and keeps tag 0.
    if (c.accepted) {
      EXPECT_EQ(c.tag, st->codecpar->codec_tag);
    }
    avformat_free_context(oc);
  }
}

TEST(ThreemvMux, IndexRoomAndSecondPass) {
  TempDir dir;
  struct Case {
    const char* name;
    int frames, key_every;
    int index_length;
    uint32_t data_start;
  };
  // The data start is 32 + 8 * index_length. Up to 124 keys fit the room set aside, so the packets
  // stay at 1024; 125 keys need 1032 and 200 need 1632, which means the packets written first must
  // be moved.
  const Case kCases[] = {
      {"5 key frames", 125, 25, 124, 1024},
      {"124 key frames", 124, 1, 124, 1024},
      {"125 key frames", 125, 1, 125, 1032},
      {"200 key frames", 200, 1, 200, 1632},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<Out> in = Frames(c.frames, c.key_every);
    Written w = Mux(dir, in);
    ASSERT_EQ(0, w.result);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(w.bytes.data());
    EXPECT_EQ(32, AV_RL16(b));
    EXPECT_EQ(1, AV_RL16(b + 24)) << "version";
    EXPECT_EQ(c.index_length, AV_RL16(b + 26));
    EXPECT_EQ(uint32_t(c.frames * 40), AV_RL32(b + 4)) << "duration";
    EXPECT_EQ(25, AV_RL16(b + 10)) << "frame rate";
    EXPECT_EQ(2, AV_RL16(b + 16));
    EXPECT_EQ(8000, AV_RL16(b + 20));
    EXPECT_EQ(16, AV_RL16(b + 22));
    // Where each video packet was written first, and where it is now.
    uint32_t pos = 1024;
    // Offsets as they were during the first pass, when the data began at 1024 whatever the number
    // of keys.
    std::vector<uint32_t> first_offsets;
    for (const Out& o : in) {
      if (o.kind == 1 && o.key) first_offsets.push_back(pos);
      pos += 6 + uint32_t(o.size);
    }
    // Moving the packets must add exactly the extra index room: 8 bytes for 125 keys, 608 for 200.
    ASSERT_EQ(size_t(pos - 1024 + c.data_start), w.bytes.size());
    for (size_t i = 0; i < first_offsets.size(); i++) {
      uint32_t offset = AV_RL32(b + 36 + 8 * i);
      // Entries recorded before the move must be shifted by the same amount, or each would point
      // short of its key frame.
      EXPECT_EQ(first_offsets[i] + (c.data_start - 1024), offset) << i;
      EXPECT_EQ(1, b[offset + 2]) << "a video packet at entry " << i;
      EXPECT_EQ(uint32_t(i * c.key_every * 40), AV_RL32(b + 32 + 8 * i));
    }
    // With 5 keys the sixth slot is checked. A full index has no spare slot, and the bytes after
    // it belong to the first packet.
    if (c.index_length == 124 && first_offsets.size() < 124) {
      EXPECT_EQ(0u, AV_RL32(b + 32 + 8 * first_offsets.size() + 4)) << "zeros end the index";
    }
    // The demuxer reads back what went in, keys where they were.
    Demuxer d(Save(dir, "r.3mv", w.bytes));
    ASSERT_EQ(0, d.result().open);
    d.ReadAll();
    ASSERT_EQ(in.size(), d.result().packets.size());
    for (size_t i = 0; i < in.size(); i++) {
      const Read& r = d.result().packets[i];
      EXPECT_EQ(in[i].size, r.size) << i;
      EXPECT_EQ(in[i].dts, r.pts) << i;
      // Only video keys are compared, since the index describes video packets.
      if (in[i].kind == 1) {
        EXPECT_EQ(in[i].key, r.key) << i;
      }
    }
  }
}

TEST(ThreemvMux, WhatTheFieldsCannotHoldIsRefused) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<Out> packets;
    bool video, audio;
    int result;
  };
  // The payload size has 16 bits and the duration 24, so 65535 and 2^24 - 1 are the largest values
  // accepted. One more must be refused instead of being cut to its low bits.
  const Case kCases[] = {
      {"video payload over 65535", {{1, 0, 40, 65536, true}}, true, true, AVERROR(EINVAL)},
      {"audio payload over 65535", {{2, 0, 160, 65536, true}}, true, true, AVERROR(EINVAL)},
      {"payload of 65535", {{1, 0, 40, 65535, true}}, true, true, 0},
      {"duration over 2^24 - 1 ms", {{1, 0, 1 << 24, 10, true}}, true, true, AVERROR(EINVAL)},
      {"duration of 2^24 - 1 ms", {{1, 0, (1 << 24) - 1, 10, true}}, true, true, 0},
      {"one frame without duration", {{1, 0, 0, 10, true}}, true, false, 0},
      {"audio only", {{2, 0, 160, 32, true}, {2, 160, 160, 32, true}}, false, true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Written w = Mux(dir, c.packets, c.video, c.audio);
    EXPECT_EQ(c.result, w.result);
    // A refused packet leaves a file without a trailer, so there is nothing to read back.
    if (c.result != 0) continue;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(w.bytes.data());
    ASSERT_GE(w.bytes.size(), 1024u);
    EXPECT_EQ(c.video ? 1 : 0, AV_RL16(b + 8));
    EXPECT_EQ(c.audio ? 2 : 0, AV_RL16(b + 16));
    if (std::string(c.name) == "one frame without duration") {
      EXPECT_EQ(0, AV_RL16(b + 2)) << "no bit rate for an instant";
      EXPECT_EQ(0, AV_RL16(b + 10)) << "no frame rate without durations";
    }
    Demuxer d(Save(dir, "r.3mv", w.bytes));
    ASSERT_EQ(0, d.result().open);
    d.ReadAll();
    EXPECT_EQ(c.packets.size(), d.result().packets.size());
  }
}

// Output that keeps nothing, so a position near 4 GiB costs nothing.
int Discard(void*, uint8_t*, int size) { return size; }
// Reports the size as unknown but accepts any position, which lets the test jump far ahead without
// writing.
int64_t Nowhere(void*, int64_t offset, int whence) {
  return whence == AVSEEK_SIZE ? -1 : offset;
}

TEST(ThreemvMux, OffsetsPastFourGibAreRefused) {
  AVFormatContext* oc = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&oc, ThreemvMuxer(), nullptr, "big.3mv"), 0);
  AVStream* st = avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_H264;
  st->codecpar->width = 64;
  st->codecpar->height = 48;
  st->time_base = AVRational{1, 1000};
  // Must come from av_malloc, because the I/O context may replace this buffer by itself.
  auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
  oc->pb = avio_alloc_context(buffer, 4096, 1, nullptr, nullptr, Discard, Nowhere);
  oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  ASSERT_GE(avformat_write_header(oc, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  av_new_packet(pkt, 1000);
  pkt->flags |= AV_PKT_FLAG_KEY;
  pkt->duration = 40;
  pkt->dts = pkt->pts = 0;
  EXPECT_EQ(0, av_write_frame(oc, pkt));
  av_packet_unref(pkt);
  // The next packet starts at 4294966795 and needs 1006 bytes, so it would end past 4294967295,
  // the largest 32-bit offset. It is not a key frame, so the refusal does not depend on an index
  // entry.
  avio_seek(oc->pb, 0xFFFFFFFFLL - 500, SEEK_SET);
  av_new_packet(pkt, 1000);
  pkt->duration = 40;
  pkt->dts = pkt->pts = 40;
  EXPECT_EQ(AVERROR(EFBIG), av_write_frame(oc, pkt));
  av_packet_unref(pkt);
  av_packet_free(&pkt);
  av_write_trailer(oc);
  // avio_context_free does not free the buffer. It is freed through the context because it may no
  // longer be the one allocated above.
  av_freep(&oc->pb->buffer);
  avio_context_free(&oc->pb);
  avformat_free_context(oc);
}

// Output kept in memory, seekable, under a name that cannot be opened again for reading.
struct MemoryOut {
  std::string bytes;
  int64_t pos = 0;
  // Writes over existing bytes and grows the string only when needed, so a return to the header
  // changes it in place and keeps the packets behind it.
  static int Write(void* opaque, uint8_t* buf, int size) {
    auto* m = static_cast<MemoryOut*>(opaque);
    if (m->bytes.size() < size_t(m->pos) + size_t(size)) m->bytes.resize(size_t(m->pos) + size_t(size));
    memcpy(&m->bytes[size_t(m->pos)], buf, size_t(size));
    m->pos += size;
    return size;
  }
  // A size query must not move the position. Other calls carry absolute offsets, as avio_seek
  // resolves relative ones first.
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MemoryOut*>(opaque);
    if (whence & AVSEEK_SIZE) return int64_t(m->bytes.size());
    m->pos = offset;
    return offset;
  }
};

TEST(ThreemvMux, WithoutASecondPassTheFixedIndexRoomIsKept) {
  MemoryOut out;
  AVFormatContext* oc = nullptr;
  // The directory does not exist, so the muxer cannot reopen its output by name to move the
  // packets.
  ASSERT_GE(avformat_alloc_output_context2(&oc, ThreemvMuxer(), nullptr, "/nonexistent/dir/w.3mv"), 0);
  AVStream* st = avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_H264;
  st->codecpar->width = 64;
  st->codecpar->height = 48;
  st->time_base = AVRational{1, 1000};
  auto* buffer = static_cast<unsigned char*>(av_malloc(4096));
  oc->pb = avio_alloc_context(buffer, 4096, 1, &out, nullptr, MemoryOut::Write, MemoryOut::Seek);
  oc->flags |= AVFMT_FLAG_CUSTOM_IO;
  ASSERT_GE(avformat_write_header(oc, nullptr), 0);
  AVPacket* pkt = av_packet_alloc();
  for (int i = 0; i < 130; i++) {  // 130 key frames: more than the fixed room holds
    av_new_packet(pkt, 50);
    memset(pkt->data, 'v', 50);
    pkt->flags |= AV_PKT_FLAG_KEY;
    pkt->dts = pkt->pts = i * 40;
    pkt->duration = 40;
    ASSERT_EQ(0, av_write_frame(oc, pkt));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  EXPECT_EQ(0, av_write_trailer(oc));
  // Pushes out what the context still buffers, so that out.bytes is complete before the context
  // goes away.
  avio_flush(oc->pb);
  av_freep(&oc->pb->buffer);
  avio_context_free(&oc->pb);
  avformat_free_context(oc);
  // Each packet takes 6 + 50 = 56 bytes, giving 1024 + 7280 = 8304 in all.
  ASSERT_EQ(size_t(1024 + 130 * 56), out.bytes.size());
  const uint8_t* b = reinterpret_cast<const uint8_t*>(out.bytes.data());
  EXPECT_EQ(124, AV_RL16(b + 26)) << "the index the packets left room for";
  EXPECT_EQ(1024u, AV_RL32(b + 36)) << "the packets stayed where they were";
  // Slot 123 is the last one and holds the 124th key frame, at 7912. The six key frames after it
  // are left out of the index.
  EXPECT_EQ(1024u + 123 * 56, AV_RL32(b + 32 + 8 * 123 + 4));
  // A 125th entry would start at 32 + 8 * 124 = 1024 and overwrite the first packet's header,
  // whose third byte is the kind.
  EXPECT_EQ(1, b[1024 + 2]) << "a packet, not an index entry, at 1024";
}

}  // namespace
}  // namespace qx::test
