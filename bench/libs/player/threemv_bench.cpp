// The 3mv container: reading every packet of a file with our demuxer next to
// "ffprobe -show_packets" over the same packets in MP4, and writing a file whose 2,000 key
// frames need the index's second pass next to "ffmpeg -c copy -movflags +faststart" (which
// also moves the data to put its index first). Inputs are made at run time in a temporary
// folder by cycling the frames of a short clip ffmpeg encodes, a few MB by default;
// QX_BENCH_3MV_DEMUX_MB and QX_BENCH_3MV_PASS_MB ask for the full sizes (200 and 500). Our results are checked: packet count and bytes read back, the
// index length and the data start written.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

#include "bench/support/ratio.h"
#include "libs/player/threemv.h"

namespace {

struct Pkt {
  int size;
  bool key;
};

std::string g_dir;
std::vector<Pkt> g_demux_pkts, g_pass_pkts;
int64_t g_demux_bytes = 0;
std::string g_demux_3mv, g_demux_mp4, g_pass_mp4;
std::vector<std::string> g_seed;  // the frames packets are made of

int EnvMb(const char* name, int fallback) {
  const char* v = std::getenv(name);
  int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : fallback;
}

// Packets cycling through the seed clip's frames until they add up to `mb`, with `keys` key
// frames spread evenly (every seed frame can start decoding, so any of them may be one).
std::vector<Pkt> MakePackets(int mb, int keys) {
  std::vector<Pkt> v;
  int64_t total = 0, target = int64_t(mb) << 20;
  for (size_t i = 0; total < target; i++) {
    int size = int(g_seed[i % g_seed.size()].size());
    v.push_back({size, false});
    total += size;
  }
  size_t every = std::max<size_t>(1, v.size() / size_t(keys));
  for (size_t i = 0, n = 0; i < v.size() && n < size_t(keys); i += every, n++) v[i].key = true;
  return v;
}

// The seed: a short H.264 clip whose every frame is a key frame, made by ffmpeg.
bool ReadSeed() {
  std::string path = g_dir + "/seed.h264";
  std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 "
                    "-c:v libx264 -preset ultrafast -g 1 -bf 0 -pix_fmt yuv420p -f h264 '" + path + "'";
  if (std::system(cmd.c_str()) != 0) return false;
  AVFormatContext* ic = nullptr;
  if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return false;
  AVPacket* pkt = av_packet_alloc();
  while (av_read_frame(ic, pkt) >= 0) {
    if (pkt->size > 0 && pkt->size <= qx::player::kThreemvMaxPayload)
      g_seed.emplace_back(reinterpret_cast<const char*>(pkt->data), size_t(pkt->size));
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  avformat_close_input(&ic);
  return !g_seed.empty();
}

// Writes the packets as H.264 video at 25 frames a second through `fmt` (ours or the
// library's MP4 muxer). 0 or the first failure.
int WritePackets(const std::vector<Pkt>& pkts, const std::string& path, const AVOutputFormat* fmt,
                 const char* name) {
  AVFormatContext* oc = nullptr;
  int ret = avformat_alloc_output_context2(&oc, fmt, fmt ? nullptr : name, path.c_str());
  if (ret < 0) return ret;
  AVStream* st = avformat_new_stream(oc, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_H264;
  st->codecpar->width = 160;
  st->codecpar->height = 120;
  st->time_base = AVRational{1, 1000};
  if ((ret = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE)) >= 0) ret = avformat_write_header(oc, nullptr);
  AVPacket* pkt = av_packet_alloc();
  for (size_t i = 0; ret >= 0 && i < pkts.size(); i++) {
    const std::string& frame = g_seed[i % g_seed.size()];
    pkt->data = reinterpret_cast<uint8_t*>(const_cast<char*>(frame.data()));
    pkt->size = int(frame.size());
    pkt->stream_index = 0;
    pkt->pts = pkt->dts = int64_t(i) * 40;
    pkt->duration = 40;
    pkt->flags = pkts[i].key ? AV_PKT_FLAG_KEY : 0;
    ret = av_write_frame(oc, pkt);
  }
  av_packet_free(&pkt);
  if (ret >= 0) ret = av_write_trailer(oc);
  avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ret;
}

void BM_ThreemvDemux(benchmark::State& state) {
  for (auto _ : state) {
    AVFormatContext* ic = avformat_alloc_context();
    if (avformat_open_input(&ic, g_demux_3mv.c_str(), qx::player::ThreemvDemuxer(), nullptr) < 0) {
      state.SkipWithError("open failed");
      return;
    }
    AVPacket* pkt = av_packet_alloc();
    int64_t count = 0, bytes = 0;
    while (av_read_frame(ic, pkt) >= 0) {
      count++;
      bytes += pkt->size;
      av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    if (count != int64_t(g_demux_pkts.size()) || bytes != g_demux_bytes) {
      state.SkipWithError("packets read back differ from those written");
      return;
    }
  }
}

void BM_FfprobeShowPackets(benchmark::State& state) {
  std::string cmd = "ffprobe -v error -show_packets '" + g_demux_mp4 + "' >/dev/null";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(cmd, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

void BM_ThreemvSecondPass(benchmark::State& state) {
  std::string out = g_dir + "/pass.3mv";
  int keys = 0;
  int64_t payload = 0;
  for (const Pkt& p : g_pass_pkts) {
    keys += p.key;
    payload += 6 + p.size;
  }
  for (auto _ : state) {
    if (WritePackets(g_pass_pkts, out, qx::player::ThreemvMuxer(), nullptr) < 0) {
      state.SkipWithError("write failed");
      return;
    }
    state.PauseTiming();
    FILE* f = std::fopen(out.c_str(), "rb");
    uint8_t h[32] = {};
    bool read = f && std::fread(h, 1, sizeof h, f) == sizeof h;
    if (f) {
      std::fseek(f, 0, SEEK_END);
      long size = std::ftell(f);
      std::fclose(f);
      if (!read || AV_RL16(h + 26) != keys || size != 32 + 8 * keys + payload) {
        state.SkipWithError("index or data not where the second pass puts them");
        return;
      }
    }
    state.ResumeTiming();
  }
}

void BM_FfmpegFaststart(benchmark::State& state) {
  std::string cmd = "ffmpeg -nostdin -v error -y -i '" + g_pass_mp4 + "' -c copy -movflags +faststart '" +
                    g_dir + "/fast.mp4'";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(cmd, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

BENCHMARK(BM_ThreemvDemux)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfprobeShowPackets)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreemvSecondPass)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegFaststart)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

bool Prepare() {
  if (!ReadSeed()) return false;
  g_demux_pkts = MakePackets(EnvMb("QX_BENCH_3MV_DEMUX_MB", 4), 100);
  for (const Pkt& p : g_demux_pkts) g_demux_bytes += p.size;
  g_pass_pkts = MakePackets(EnvMb("QX_BENCH_3MV_PASS_MB", 8), 2000);
  g_demux_3mv = g_dir + "/demux.3mv";
  g_demux_mp4 = g_dir + "/demux.mp4";
  g_pass_mp4 = g_dir + "/pass.mp4";
  return WritePackets(g_demux_pkts, g_demux_3mv, qx::player::ThreemvMuxer(), nullptr) >= 0 &&
         WritePackets(g_demux_pkts, g_demux_mp4, nullptr, "mp4") >= 0 &&
         WritePackets(g_pass_pkts, g_pass_mp4, nullptr, "mp4") >= 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  char tmpl[] = "/tmp/qx3mvbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  bool ok = Prepare();
  if (!ok) std::fprintf(stderr, "3mv bench: the inputs could not be written\n");
  if (ok)
    ok = qx::bench::RunWithRatios(
        {{"BM_ThreemvDemux/iterations:3/real_time", "BM_FfprobeShowPackets/iterations:3/real_time"},
         {"BM_ThreemvSecondPass/iterations:3/real_time", "BM_FfmpegFaststart/iterations:3/real_time"}});
  std::string rm = "rm -rf '" + g_dir + "'";
  if (std::getenv("QX_BENCH_KEEP")) std::fprintf(stderr, "3mv bench: inputs kept in %s\n", g_dir.c_str());
  else if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "3mv bench: %s failed\n", rm.c_str());
  return ok ? 0 : 1;
}
