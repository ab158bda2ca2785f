// Laying out and drawing chat message texts of 100 B, 4 KB and 64 KB with 0, 10 and 1,000
// emoji codes on 200-point lines, next to pango-view laying out the same text 200 points wide
// in the same font (DejaVu Sans 16 at 72 dpi). Our run checks its measured size against the
// one taken before timing, so a fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/support/ratio.h"
#include "iphone/Classes/Common/FaceView/MessageView.h"

namespace {

// Each input is laid out by our view in this process and by the pango-view command, and the two
// times are compared as a ratio. main loads g_map first, then gives each input its text, a file
// holding that text and the size from one untimed LayOutAndDraw. The benchmarks get a pointer to
// that same entry, so it must be filled before the run starts, and the files stay until it ends.
struct Input {
  const char* name;
  size_t bytes;
  int codes;
  std::string text;
  std::string file;
  qx::ui::Size size;
};

Input g_inputs[] = {
    {"100B/0", 100, 0, {}, {}, {}},      {"100B/10", 100, 10, {}, {}, {}},
    {"4KB/0", 4096, 0, {}, {}, {}},      {"4KB/10", 4096, 10, {}, {}, {}},
    {"64KB/0", 65536, 0, {}, {}, {}},    {"64KB/10", 65536, 10, {}, {}, {}},
    {"64KB/1000", 65536, 1000, {}, {}, {}},
};
qx::chat::FaceMap g_map;

// Words of Latin and Chinese with the codes spread evenly; exactly `bytes` long.
std::string MakeText(size_t bytes, int codes) {
  const std::string code = "[微笑]";
  const std::string words[] = {"hello ", "你好", "chat ", "消息", "emoji "};
  // A code is 8 bytes in UTF-8, so 64KB/1000 leaves 65536 - 8000 = 57536 bytes for words and
  // 100B/10 leaves 20. The codes must fit into `bytes`, because this subtraction is unsigned and
  // would wrap.
  size_t room = bytes - codes * code.size();
  std::string plain;
  // Since 7 and 5 share no factor, the index runs 0, 2, 4, 1, 3 and takes each word once every
  // five turns.
  for (unsigned i = 0; plain.size() < room; ++i) plain += words[(i * 7) % 5];
  // Cut at a character boundary at or before `room` bytes (the words' characters are 1 or 3).
  size_t cut = std::min(room, plain.size());
  while (cut > 0 && cut < plain.size() && (static_cast<unsigned char>(plain[cut]) & 0xC0) == 0x80) --cut;
  // For 64KB/0 the words reach 65540 bytes and byte 65536 falls inside a three-byte character, so
  // the cut moves back to 65534 and two 'x' restore the exact length.
  plain.resize(cut);
  while (plain.size() < room) plain += 'x';
  std::string out;
  size_t step = codes ? plain.size() / codes : plain.size();
  size_t pos = 0;
  // For 100B/10 the step is 20 / 10 = 2. The ninth piece would end at 18, inside a character, and
  // is extended to 20, so the tenth is empty and its code follows the ninth directly.
  for (int c = 0; c < codes; ++c) {
    size_t end = std::min(pos + step, plain.size());
    while (end < plain.size() && (static_cast<unsigned char>(plain[end]) & 0xC0) == 0x80) ++end;
    out += plain.substr(pos, end - pos) + code;
    pos = end;
  }
  out += plain.substr(std::min(pos, plain.size()));
  return out;
}

qx::ui::Size LayOutAndDraw(const std::string& text, cairo_t* cr) {
  MessageView v((qx::ui::Rect(0, 0, 200, 600)));
  v.setFaceMap(g_map);
  v.setText(text);
  qx::ui::Size s = v.getContentSizeWithMessage(&text);
  v.draw(cr, qx::ui::Rect(0, 0, 200, 600));
  return s;
}

void BM_MessageView(benchmark::State& state, Input* in) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 600);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    qx::ui::Size s = LayOutAndDraw(in->text, cr);
    // The width test also catches a reference size that was itself too wide, which the comparison
    // alone would accept.
    if (s.width != in->size.width || s.height != in->size.height || s.width > 200) {
      state.SkipWithError("layout differs from the first run");
      break;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_PangoView(benchmark::State& state, Input* in) {
  std::string cmd = "pango-view -q --dpi=72 --width=200 --wrap=char --font='DejaVu Sans 16' '" +
                    in->file + "'";
  for (auto _ : state) {
    std::string error;
    if (!qx::bench::RunSilentCommand(cmd, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/qxmessageviewbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  g_map = qx::chat::LoadBundleFaceMap();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 600);
  cairo_t* cr = cairo_create(surface);
  std::vector<std::string> names;
  for (Input& in : g_inputs) {
    in.text = MakeText(in.bytes, in.codes);
    in.file = dir + "/" + std::to_string(&in - g_inputs) + ".txt";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // pango-view opens it.
    std::ofstream(in.file, std::ios::binary) << in.text;
    in.size = LayOutAndDraw(in.text, cr);
    names.push_back(std::string("BM_MessageView/") + in.name);
    names.push_back(std::string("BM_PangoView/") + in.name);
    benchmark::RegisterBenchmark(names[names.size() - 2].c_str(), BM_MessageView, &in)
        ->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(names.back().c_str(), BM_PangoView, &in)
        ->UseRealTime()->Unit(benchmark::kMillisecond);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  std::vector<std::string> ours, anchors;
  qx::bench::RatioPairs pairs;
  for (const Input& in : g_inputs) {
    ours.push_back(std::string("BM_MessageView/") + in.name + "/real_time");
    anchors.push_back(std::string("BM_PangoView/") + in.name + "/real_time");
  }
  // The pointers are taken only after both vectors have stopped growing, since a reallocation may
  // move the characters.
  for (size_t i = 0; i < ours.size(); ++i) pairs.push_back({ours[i].c_str(), anchors[i].c_str()});
  const bool ok = qx::bench::RunWithRatios(pairs);
  // rmdir removes only an empty directory, so the files go first.
  for (const Input& in : g_inputs) ::unlink(in.file.c_str());
  ::rmdir(dir.c_str());
  return ok ? 0 : 1;
}
