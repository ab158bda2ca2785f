// Engine base speed next to its anchors: GBK to wide conversion of 10 MB next to the iconv
// command and to iconv(3) in this process on the same buffer, UTF-8 to wide next to iconv(3),
// and zip-stream inflate of 50 MB next to zlib's own inflate loop. Each side checks its output
// (characters against the iconv command's, CRC-32 of the expansion) so a fast wrong answer
// fails the run.
#include "engine/base/CEosMemoryStream.h"
#include "engine/base/CEosZipStream.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKCodeConvert.h"

#include "bench/support/ratio.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>
#include <iconv.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string g_dir;

// The folder is made on the first call and its name kept in g_dir, so later calls share it and
// main knows whether there is anything to remove. The template must be a writable array because
// mkdtemp fills in the XXXXXX in place.
std::string Dir() {
  if (g_dir.empty()) {
    char tmpl[] = "/tmp/engine_base_bench_XXXXXX";
    g_dir = mkdtemp(tmpl);
  }
  return g_dir;
}

// A file that cannot be opened gives an empty string, which the callers below treat as "no data".
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// 10 MB of GBK text: a fixed Chinese and ASCII paragraph, converted by the iconv command.
const std::string& GbkText() {
  static std::string text;
  // A failed iconv run leaves text empty, so the next call builds it again instead of caching the
  // failure.
  if (!text.empty()) return text;
  // One paragraph is 28 characters: 10 Chinese and 18 ASCII. That makes 10 * 3 + 18 = 48 bytes in
  // UTF-8 and 10 * 2 + 18 = 38 bytes in GBK, the 38 used for the cut below.
  const std::string para =
      "\xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE6\x9C\xAC\xE8\xBD\xAC\xE6\x8D\xA2 Quorbel "
      "\xE6\xB5\x8B\xE8\xAF\x95\xE6\x95\xB0\xE6\x8D\xAE, 12345.\n";
  std::string utf8;
  while (utf8.size() < 14 * 1024 * 1024) utf8 += para;
  std::ofstream(Dir() + "/in.utf8", std::ios::binary) << utf8;
  std::string cmd = "iconv -f UTF-8 -t GBK '" + Dir() + "/in.utf8' > '" + Dir() + "/in.gbk'";
  if (std::system(cmd.c_str()) != 0) return text;
  text = Slurp(Dir() + "/in.gbk");
  // The cut falls on a paragraph end, so no two-byte character is split: 10485760 % 38 = 2, which
  // leaves 10485758 bytes, or 275941 whole paragraphs. Changing the paragraph means changing 38 as
  // well.
  if (text.size() > 10 * 1024 * 1024) text.resize(10 * 1024 * 1024 - (10 * 1024 * 1024) % 38);
  // The shortened text goes back to disk so that the iconv command reads the same bytes as the
  // in-process converters.
  std::ofstream(Dir() + "/in.gbk", std::ios::binary) << text;
  return text;
}

// Reads what BM_GbkToWide_IconvCommand wrote, so that benchmark has to run before the ones that
// compare against it. Until then the result is empty and the next call reads the file again.
const std::string& AnchorWide() {
  static std::string wide;
  if (wide.empty()) wide = Slurp(Dir() + "/out.u32");
  return wide;
}

void BM_GbkToWide_IconvCommand(benchmark::State& state) {
  const std::string& gbk = GbkText();
  if (gbk.empty()) return state.SkipWithError("iconv command failed");
  // UTF-32LE, with the byte order named, is written without a byte order mark, so the file lines
  // up with a plain wchar_t buffer from its first byte.
  std::string cmd = "iconv -f GBK -t UTF-32LE '" + Dir() + "/in.gbk' > '" + Dir() + "/out.u32'";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("iconv command failed");
  }
  // The rate counts GBK input bytes, as in the other two GBK benchmarks, so the three figures
  // compare directly.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}

// The sizes are compared first, so memcmp stays inside text. This relies on wchar_t being a 4-byte
// little-endian unit like the anchor's: one paragraph of 28 characters must match 112 bytes.
bool SameAsAnchor(const wchar_t* text, size_t chars) {
  const std::string& anchor = AnchorWide();
  return chars * sizeof(wchar_t) == anchor.size() &&
         std::memcmp(text, anchor.data(), anchor.size()) == 0;
}

// iconv(3) in this process: one converter, one call over the whole buffer, into a new buffer
// as any caller that keeps the text needs.
void BM_GbkToWide_IconvInProcess(benchmark::State& state) {
  const std::string& gbk = GbkText();
  if (gbk.empty() || AnchorWide().empty()) return state.SkipWithError("no anchor output");
  iconv_t h = iconv_open("WCHAR_T", "GBK");
  if (h == reinterpret_cast<iconv_t>(-1)) return state.SkipWithError("iconv_open failed");
  for (auto _ : state) {
    // A GBK character takes at least one byte and becomes one wchar_t, so one slot per input byte
    // is enough. The array is not zero-filled, which keeps that cost out of the timing.
    std::unique_ptr<wchar_t[]> out(new wchar_t[gbk.size() + 1]);
    char* in = const_cast<char*>(gbk.data());
    size_t inLeft = gbk.size();
    char* o = reinterpret_cast<char*>(out.get());
    size_t outLeft = (gbk.size() + 1) * sizeof(wchar_t);
    // Null arguments put the converter back into its initial state, so one descriptor serves all
    // iterations.
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    // iconv lowers outLeft as it writes, so capacity minus the remainder is the character count.
    // For one 38-byte paragraph there are 39 slots, or 156 bytes; 112 are used, 44 remain, and 39
    // - 44 / 4 = 28.
    if (iconv(h, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) ||
        !SameAsAnchor(out.get(), (gbk.size() + 1) - outLeft / sizeof(wchar_t))) {
      iconv_close(h);
      return state.SkipWithError("iconv(3) differs from the iconv command");
    }
  }
  iconv_close(h);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}

void BM_GbkToWide_Engine(benchmark::State& state) {
  const std::string& gbk = GbkText();
  if (gbk.empty() || AnchorWide().empty()) return state.SkipWithError("no anchor output");
  for (auto _ : state) {
    // The constructor gets no length, so the text must not contain a zero byte; the paragraph has
    // none. The comparison is timed here just as in the in-process iconv benchmark, so both carry
    // its cost.
    CUnicodeString s(gbk.c_str(), DK_MULTIBYTE_GBK);
    if (!SameAsAnchor(s.GetBuffer(), s.Length()))
      return state.SkipWithError("conversion differs from the iconv command");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * gbk.size()));
}

// The same text as UTF-8, read by the engine (no iconv) and by iconv(3).
const std::string& Utf8Text() {
  static std::string text;
  // GbkText writes in.utf8, so it must have run first. This text is not cut to 10 MB: it keeps all
  // 305835 paragraphs, against 275941 in the GBK text.
  if (text.empty()) text = Slurp(Dir() + "/in.utf8");
  return text;
}

void BM_Utf8ToWide_IconvInProcess(benchmark::State& state) {
  const std::string& utf8 = Utf8Text();
  iconv_t h = iconv_open("WCHAR_T", "UTF-8");
  if (utf8.empty() || h == reinterpret_cast<iconv_t>(-1)) return state.SkipWithError("no input");
  size_t expect = 0;
  for (auto _ : state) {
    std::unique_ptr<wchar_t[]> out(new wchar_t[utf8.size() + 1]);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = reinterpret_cast<char*>(out.get());
    size_t outLeft = (utf8.size() + 1) * sizeof(wchar_t);
    iconv(h, nullptr, nullptr, nullptr, nullptr);
    if (iconv(h, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1)) {
      iconv_close(h);
      return state.SkipWithError("iconv(3) refused the text");
    }
    // The count is not compared with anything; it is reported as the "chars" counter.
    expect = (utf8.size() + 1) - outLeft / sizeof(wchar_t);
  }
  iconv_close(h);
  state.counters["chars"] = static_cast<double>(expect);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

void BM_Utf8ToWide_Engine(benchmark::State& state) {
  const std::string& utf8 = Utf8Text();
  if (utf8.empty()) return state.SkipWithError("no input");
  // The GBK anchor's text repeats the same paragraph: the UTF-8 text is that paragraph too.
  const std::string& anchor = AnchorWide();
  for (auto _ : state) {
    CUnicodeString s;
    s.AssignUTF8(utf8.c_str());
    // The UTF-8 text has more paragraphs than the anchor, so only the common prefix can be
    // compared. A full conversion gives 34253520 bytes against the anchor's 30905392, and the
    // smaller number is used.
    size_t check = std::min(anchor.size(), static_cast<size_t>(s.Length()) * sizeof(wchar_t));
    // An empty result would compare zero bytes and pass, hence the separate IsEmpty test.
    if (s.IsEmpty() || std::memcmp(s.GetBuffer(), anchor.data(), check) != 0)
      return state.SkipWithError("UTF-8 conversion differs from the iconv command");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * utf8.size()));
}

// crc and size describe the expanded data, not the compressed bytes.
struct ZipInput {
  std::string compressed;
  uLong crc = 0;
  size_t size = 0;
};

const ZipInput& Zip50() {
  static ZipInput in;
  // size is set last in the build, so a non-zero value means the input is complete.
  if (in.size) return in;
  const size_t n = 50u * 1024 * 1024;
  std::string data(n, 0);
  unsigned x = 1;
  for (size_t i = 0; i < n; ++i) {
    // A fixed seed and unsigned wrap-around give the same data on each run. Three bytes in four
    // come from the 16 letters a to p and the fourth from the full byte range, so the data
    // compresses, but not to almost nothing. The first x is 0x41C67EA6, so byte 0 is 0x41.
    x = x * 1103515245u + 12345u;
    data[i] = (i % 4) ? static_cast<char>('a' + (x >> 16) % 16) : static_cast<char>(x >> 24);
  }
  in.crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
  uLongf bound = compressBound(n);
  in.compressed.resize(bound);
  z_stream z;
  // Zeroed allocator fields make zlib use its default allocators.
  std::memset(&z, 0, sizeof z);
  // Negative window bits mean raw deflate with no zlib header or checksum, so both readers must
  // expect raw data and the CRC is kept separately in ZipInput.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  z.next_in = reinterpret_cast<Bytef*>(&data[0]);
  z.avail_in = static_cast<uInt>(n);
  z.next_out = reinterpret_cast<Bytef*>(&in.compressed[0]);
  z.avail_out = static_cast<uInt>(bound);
  // The output buffer has compressBound's worst-case size, so a single Z_FINISH call can write the
  // whole stream.
  deflate(&z, Z_FINISH);
  in.compressed.resize(z.total_out);
  deflateEnd(&z);
  in.size = n;
  return in;
}

void BM_Inflate50_ZlibLoop(benchmark::State& state) {
  const ZipInput& in = Zip50();
  std::vector<unsigned char> out(65536);
  for (auto _ : state) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.compressed.data()));
    z.avail_in = static_cast<uInt>(in.compressed.size());
    uLong crc = 0;
    int rc;
    // Z_OK means more may follow; any other code ends the loop, and only Z_STREAM_END counts as
    // success below. The CRC takes just the bytes written in each call, so a short or empty last
    // chunk is handled.
    do {
      z.next_out = out.data();
      z.avail_out = 65536;
      rc = inflate(&z, Z_SYNC_FLUSH);
      crc = crc32(crc, out.data(), 65536 - z.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&z);
    if (rc != Z_STREAM_END || crc != in.crc) return state.SkipWithError("zlib output differs");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size));
}

void BM_Inflate50_EngineZipStream(benchmark::State& state) {
  const ZipInput& in = Zip50();
  std::vector<unsigned char> out(65536);
  for (auto _ : state) {
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(in.compressed.data()));
    const auto size = static_cast<long long>(in.compressed.size());
    IEosStream* mem = new CEosMemoryStream(bytes, size, size);
    CEosZipStream zip(mem, true);
    if (zip.Open(1) != 0) return state.SkipWithError("open failed");
    uLong crc = 0;
    long long got = 0, total = 0;
    long rc;
    // Zero bytes with a zero return code is the end of the data, while a non-zero code ends the
    // loop as a failure. The buffer is 65536 bytes, as in the zlib loop, so both sides work in
    // equal chunks.
    while ((rc = zip.GetData(out.data(), 65536, got)) == 0 && got > 0) {
      crc = crc32(crc, out.data(), static_cast<uInt>(got));
      total += got;
    }
    if (rc != 0 || crc != in.crc || total != static_cast<long long>(in.size))
      return state.SkipWithError("zip stream output differs");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size));
}

}  // namespace

// This one is registered first because it writes the anchor the others compare with. Wall time is
// used since the iconv command works in a child process, whose CPU time is not this process's.
BENCHMARK(BM_GbkToWide_IconvCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GbkToWide_IconvInProcess)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_GbkToWide_Engine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Utf8ToWide_IconvInProcess)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Utf8ToWide_Engine)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_Inflate50_ZlibLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Inflate50_EngineZipStream)
    ->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // These strings must equal the full names the library builds from the registrations, including
  // the iteration count, so changing Iterations above means changing them here.
  const bool ok = qx::bench::RunWithRatios({
      {"BM_GbkToWide_Engine/iterations:5/real_time",
       "BM_GbkToWide_IconvCommand/iterations:5/real_time"},
      {"BM_GbkToWide_Engine/iterations:5/real_time",
       "BM_GbkToWide_IconvInProcess/iterations:5/real_time"},
      {"BM_Utf8ToWide_Engine/iterations:5/real_time",
       "BM_Utf8ToWide_IconvInProcess/iterations:5/real_time"},
      {"BM_Inflate50_EngineZipStream/iterations:3/real_time",
       "BM_Inflate50_ZlibLoop/iterations:3/real_time"},
  });
  benchmark::Shutdown();
  // g_dir is tested instead of calling Dir(), which would create a folder just to delete it.
  if (!g_dir.empty() && std::system(("rm -rf '" + g_dir + "'").c_str()) != 0) return 1;
  return ok ? 0 : 1;
}
