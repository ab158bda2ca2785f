// mk3mv against read3mv.py, a reader written from the layout alone: the header and index it
// sees, every index entry on a video packet at the entry's time, and the same packets (kind,
// duration, size, time, payload hash) as our demuxer reads.
#include "tools/mk3mv/mk3mv.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "libs/player/threemv.h"
#include "tests/support/testenv.h"

namespace qx::test {
namespace {

// One packet as either reader reports it. Equality leaves out the offset, which the test compares
// on its own, so a packet that is right but misplaced shows up as a separate failure.
struct Line {
  long offset, kind, duration, size, time;
  std::string hash;
  bool operator==(const Line& o) const {
    return kind == o.kind && duration == o.duration && size == o.size && time == o.time && hash == o.hash;
  }
};

// 64-bit FNV-1a, written as 16 lower-case hex digits with leading zeros. The result is compared as
// text with the Python reader's hash, so width and case matter. The buffer holds the 16 digits and
// the terminating zero.
std::string Fnv(const uint8_t* p, int n) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (int i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001b3ULL;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016" PRIx64, h);
  return buf;
}

// The Python reader's view: the header line and the packet lines.
bool PythonRead(const std::string& path, std::string* header, std::vector<Line>* lines) {
  // The first line of output is the header and each further line is one packet. The header is
  // filled in before any packet is parsed, so the caller can print it when this returns false.
  std::string out;
  int rc = RunCommand("python3 " + SourceDir() + "/tools/mk3mv/read3mv.py --check " + path, &out);
  std::istringstream in(out);
  std::string line;
  std::getline(in, *header);
  while (std::getline(in, line)) {
    Line l;
    char hash[17] = {};
    // A line that does not yield all six fields ends the reading with false, so an unexpected
    // message among the packets fails the test instead of being skipped. The hash field is capped
    // at 16 characters to fit its 17-byte buffer.
    if (std::sscanf(line.c_str(),
                    "{\"offset\": %ld, \"kind\": %ld, \"duration\": %ld, \"size\": %ld, \"time\": %ld, "
                    "\"hash\": \"%16[0-9a-f]\"}",
                    &l.offset, &l.kind, &l.duration, &l.size, &l.time, hash) != 6)
      return false;
    l.hash = hash;
    lines->push_back(l);
  }
  // The exit status is looked at last: well-formed lines still count as a failure when the
  // reader's own --check run ended with an error.
  return rc == 0;
}

// Our demuxer's view, in the same terms (times in milliseconds).
std::vector<Line> OursRead(const std::string& path) {
  std::vector<Line> lines;
  AVFormatContext* ic = avformat_alloc_context();
  // Naming the demuxer keeps FFmpeg from probing for another one. On failure avformat_open_input
  // frees the context itself, so the early return has nothing to release, and the empty list then
  // fails the size comparison in the test.
  if (avformat_open_input(&ic, path.c_str(), qx::player::ThreemvDemuxer(), nullptr) < 0) return lines;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ic, pkt) >= 0) {
    AVStream* st = ic->streams[pkt->stream_index];
    bool video = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    AVRational ms{1, 1000};
    // Each stream has its own time base, so duration and time are rescaled to milliseconds before
    // they can be compared. Kind is 1 for video and 2 for the rest, as in the Python reader's
    // lines.
    lines.push_back({long(pkt->pos), video ? 1 : 2, long(av_rescale_q(pkt->duration, st->time_base, ms)),
                     pkt->size, long(av_rescale_q(pkt->pts, st->time_base, ms)), Fnv(pkt->data, pkt->size)});
    // The payload must be hashed before this call, which drops the packet's reference to its data.
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return lines;
}

TEST(Mk3mv, PythonReaderAndDemuxerAgree) {
  TempDir dir;
  struct Case {
    const char* name;
    qx::tools::Mk3mvOptions options;
    const char* layout;  // what the header line must hold
    size_t keys;
  };
  // The cases share one output path, so each must write its file and finish both readings before
  // the next case starts.
  auto opts = [&](int seconds, int keyint, bool video, bool audio, int fps = 25) {
    qx::tools::Mk3mvOptions o;
    o.path = dir / "m.3mv";
    o.seconds = seconds;
    o.key_interval = keyint;
    o.fps = fps;
    o.video = video;
    o.audio = audio;
    o.width = 160;
    o.height = 120;
    return o;
  };
  // Key frames are seconds times fps over the key interval: 5 * 25 / 25 = 5, 4 * 31 / 1 = 124 and
  // 8 * 25 / 1 = 200. The index is 124 entries long for both 5 and 124 keys and grows beyond that.
  // With 200 keys the 76 extra entries move the data start by 608 bytes, from 1024 to 1632, which
  // is 8 bytes an entry.
  const Case kCases[] = {
      {"5 key frames", opts(5, 25, true, true), "\"version\": 1, \"index_length\": 124, \"data_start\": 1024", 5},
      {"124 key frames, 31 fps", opts(4, 1, true, true, 31), "\"index_length\": 124, \"data_start\": 1024", 124},
      {"200 key frames", opts(8, 1, true, true), "\"index_length\": 200, \"data_start\": 1632", 200},
      {"video only", opts(2, 25, true, false), "\"audio_type\": 0", 2},
      {"audio only", opts(2, 25, false, true), "\"video_type\": 0", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(qx::tools::Make3mv(c.options, &error)) << error;
    std::string header;
    std::vector<Line> theirs;
    ASSERT_TRUE(PythonRead(c.options.path, &header, &theirs)) << header;
    EXPECT_NE(std::string::npos, header.find(c.layout)) << header;
    EXPECT_NE(std::string::npos, header.find("\"duration\": " + std::to_string(c.options.seconds * 1000)))
        << header;
    size_t entries = 0;
    // Each index entry in the header line carries one "time" key, so counting the keys counts the
    // entries. The audio-only case expects 0, which also shows that the rest of the header has no
    // such key.
    for (size_t at = header.find("\"time\""); at != std::string::npos; at = header.find("\"time\"", at + 1))
      entries++;
    EXPECT_EQ(c.keys, entries);
    std::vector<Line> ours = OursRead(c.options.path);
    ASSERT_EQ(theirs.size(), ours.size());
    for (size_t i = 0; i < ours.size(); i++) {
      EXPECT_TRUE(theirs[i] == ours[i]) << "packet " << i;
      EXPECT_EQ(theirs[i].offset, ours[i].offset) << "packet " << i;
    }
  }
}

}  // namespace
}  // namespace qx::test
