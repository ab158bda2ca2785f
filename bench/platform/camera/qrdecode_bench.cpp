// QR pictures decoded through the camera's frame path (PNG to grey, zbar's image scanner) next
// to zbarimg on the same files: codes from qrencode at 100 to 600 pixels, turned up to 45
// degrees, with noise (tests/platform/camera/make_qr.sh, fixed seeds). Both must read the
// same texts, or the run fails.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "platform/camera/qrdecode.h"

namespace {

struct Picture { std::string path, text; };

// Built once, on the first call, and then shared by both benchmarks, so the script never runs
// inside a timed loop. A failed folder or a single failed script run gives an empty list, never a
// partial one, and both benchmarks take empty as the sign to stop with an error.
const std::vector<Picture>& Pictures() {
  static std::vector<Picture> pictures = [] {
    struct Shape { int side, degrees, noise; };
    const Shape kShapes[] = {{100, 0, 0}, {200, 15, 5}, {300, 30, 10}, {400, 45, 10}, {500, 20, 8}, {600, 10, 12}};
    std::vector<Picture> out;
    char dir[] = "/tmp/qx_qrbench_XXXXXX";
    if (!mkdtemp(dir)) return out;
    int i = 0;
    for (const Shape& s : kShapes) {
      Picture p{std::string(dir) + "/q" + std::to_string(i) + ".png", "room-" + std::to_string(i) + ":signin:" +
                                                                        std::to_string(1000 + i)};
      // The path and text use i before the increment here, the noise seed uses it after: the first
      // picture is q0.png with the text room-0:signin:1000 and seed 1.
      const std::string cmd = std::string(QX_SOURCE_DIR) + "/tests/platform/camera/make_qr.sh " + p.path + " '" +
                              p.text + "' " + std::to_string(s.side) + " " + std::to_string(s.degrees) + " " +
                              std::to_string(s.noise) + " " + std::to_string(++i);
      if (std::system(cmd.c_str()) != 0) return std::vector<Picture>();
      out.push_back(p);
    }
    return out;
  }();
  return pictures;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Expected() {
  std::string all;
  for (const Picture& p : Pictures()) all += p.text + "\n";
  return all;
}

void BM_QRFramePath(benchmark::State& state) {
  if (Pictures().empty()) return state.SkipWithError("could not make the QR pictures");
  std::vector<std::string> files;
  // The file bytes are read before the loop, so PNG decoding and scanning are timed here but disk
  // reads are not.
  for (const Picture& p : Pictures()) files.push_back(ReadAll(p.path));
  qx::camera::QRDecoder decoder;
  std::string read;
  for (auto _ : state) {
    read.clear();
    for (const std::string& bytes : files) {
      qx::camera::Frame frame;
      // A picture that cannot be decoded is passed over, but its text is then missing from read
      // and the comparison after the loop fails.
      if (!qx::camera::DecodePngFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), frame)) continue;
      for (const std::string& t : decoder.Decode(frame)) read += t + "\n";
    }
  }
  // read is cleared on each iteration, so this judges the last one. The order counts too: texts
  // must come in picture order, one per line.
  if (read != Expected()) state.SkipWithError("the frame path read other texts");
}

void BM_ZbarimgAnchor(benchmark::State& state) {
  if (Pictures().empty()) return state.SkipWithError("could not make the QR pictures");
  // Every symbology is turned off and QR alone turned on again. With --raw, zbarimg prints the
  // bare text and a newline without a type prefix, the same form Expected() builds.
  std::string cmd = "zbarimg -q --raw -Sdisable -Sqrcode.enable";
  for (const Picture& p : Pictures()) cmd += " " + p.path;
  cmd += " 2>/dev/null";
  std::string read;
  for (auto _ : state) {
    read.clear();
    // Each iteration pays for a new process and for reading the files, besides the decoding
    // itself.
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return state.SkipWithError("zbarimg did not run");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) read.append(buf, n);
    pclose(f);
  }
  if (read != Expected()) state.SkipWithError("zbarimg read other texts");
}

BENCHMARK(BM_QRFramePath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZbarimgAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool ok = qx::bench::RunWithRatios({{"BM_QRFramePath", "BM_ZbarimgAnchor"}});
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
