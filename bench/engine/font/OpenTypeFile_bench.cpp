// Subsetting speed and size against fontTools: 3,000 CJK characters from font 1 of the
// WenQuanYi Zen Hei collection, by OpenTypeFile and by `python3 -m fontTools.subset` (what
// pyftsubset runs) on the same font and characters. Both outputs are read back by fontTools
// before timing (ours through the tests' full check: checksums, numbering, outlines); the
// time ratio comes from the runner, the size ratio is printed after it.
#include "bench/support/ratio.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/font/OpenTypeFile.h"

#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// The same index goes to SetTTCSubFontID, --font-number and --ttc, so both subsetters and the
// check work on one face of the collection. Faces count from 0, which makes 1 the second.
const unsigned kFace = 1;
const size_t kCharacters = 3000;

// ok turns true only after both outputs have passed their checks. A filled dir with ok false means
// the setup was tried and failed.
struct Fixture {
  std::string dir, ours, theirs, textFile;
  std::vector<unsigned long> codes;
  bool ok = false;
};

std::wstring Wide(const std::string& s) {
  CUnicodeString u(s.c_str(), DK_MULTIBYTE_UTF8);
  return std::wstring(u.GetBuffer(), u.Length());
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// Returns the exit code, or -1 when the shell can't be started or ends by a signal. The output is
// read to its end before pclose, so a command that prints a lot can't block on a full pipe. Stderr
// is captured only if the command redirects it.
int Run(const std::string& command, std::string* out = nullptr) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns 0 on success. The font is loaded anew on each call because the anchor's process also has
// to open and parse it, so both timings cover the whole job. Timed calls pass null for wanted; the
// setup passes a vector to get the glyph list for the check.
long SubsetOurs(const Fixture& f, std::vector<unsigned long>* wanted) {
  OpenTypeFile subsetter(0);
  subsetter.SetTTCSubFontID(kFace);
  if (subsetter.LoadOpenTypeFile(Wide(kFont).c_str()) != 0) return 1;
  subsetter.AddDownloadUnicodes(f.codes.data(), f.codes.size());
  subsetter.SetNewFontFilePath(Wide(f.ours).c_str());
  if (wanted) *wanted = subsetter.WantedGlyphs();
  return subsetter.GenerateNewFont();
}

// Each run starts a new Python process, so interpreter start-up and imports are part of the
// anchor's time.
std::string AnchorCommand(const Fixture& f) {
  return "/usr/bin/python3 -m fontTools.subset '" + std::string(kFont) + "' --font-number=" +
         std::to_string(kFace) + " --text-file='" + f.textFile + "' --output-file='" + f.theirs +
         "' 2>&1";
}

// Builds the fixture on the first call and returns the same object afterwards. A failure past the
// creation of the directory isn't retried, because dir is then set; callers must test ok.
Fixture& Get() {
  static Fixture f;
  if (!f.dir.empty()) return f;
  char tmpl[] = "/tmp/fontbench.XXXXXX";
  if (!mkdtemp(tmpl)) return f;
  f.dir = tmpl;
  f.ours = f.dir + "/ours.ttf";
  f.theirs = f.dir + "/theirs.ttf";
  f.textFile = f.dir + "/chars.txt";
  // The first 3,000 ideographs from U+4E00 that the font maps.
  OpenTypeFile probe(0);
  probe.SetTTCSubFontID(kFace);
  if (probe.LoadOpenTypeFile(Wide(kFont).c_str()) != 0) return f;
  for (unsigned long c = 0x4E00; c < 0xA000 && f.codes.size() < kCharacters; ++c)
    if (probe.Cmap() && probe.Cmap()->GetOneGlyphIndex(c)) f.codes.push_back(c);
  // Each code is below U+A000 and so fits one wchar_t, which keeps one element per character. In
  // UTF-8 each takes three bytes, 9,000 for the full set.
  std::wstring text(f.codes.begin(), f.codes.end());
  char* utf8 = nullptr;
  long bytes = WCharToUTF8(utf8, text.c_str(), static_cast<long>(text.size()));
  // Takes over the converter's buffer, so the early return below frees it too.
  std::unique_ptr<char[]> hold(utf8);
  FILE* out = std::fopen(f.textFile.c_str(), "wb");
  if (!out || bytes < 0) return f;
  std::fwrite(utf8, 1, static_cast<size_t>(bytes), out);
  std::fclose(out);

  std::vector<unsigned long> wanted;
  // A font that maps fewer than 3,000 of these ideographs fails here, before anything is timed.
  // This first run also leaves the file that the check reads and whose size the benchmark expects.
  if (f.codes.size() != kCharacters || SubsetOurs(f, &wanted) != 0) return f;
  std::string list;
  // Joins the glyph numbers with commas and no trailing one: 5 and 9 become "5,9".
  for (unsigned long g : wanted) list += (list.empty() ? "" : ",") + std::to_string(g);
  std::string verdict;
  Run("/usr/bin/python3 -B '" QX_SOURCE_DIR "/tests/engine/font/font_fixtures.py' check '" + f.ours +
          "' '" + kFont + "' --ttc " + std::to_string(kFace) + " --wanted " + list + " 2>&1",
      &verdict);
  // rfind with position 0 matches only at the start, so text after "ok", such as a newline, is
  // accepted.
  if (verdict.rfind("ok", 0) != 0) {
    std::fprintf(stderr, "our subset fails the fontTools check: %s\n", verdict.c_str());
    return f;
  }
  std::string anchor;
  if (Run(AnchorCommand(f), &anchor) != 0) {
    std::fprintf(stderr, "fontTools.subset failed: %s\n", anchor.c_str());
    return f;
  }
  std::string count;
  Run("/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; f = TTFont('" + f.theirs +
          "'); print(len(f.getBestCmap()))\"",
      &count);
  // atol stops at the newline after the number and gives 0 for text that doesn't start with one,
  // so a Python error message fails the comparison as well.
  if (std::atol(count.c_str()) != long(kCharacters)) {
    std::fprintf(stderr, "fontTools.subset output maps %s characters\n", count.c_str());
    return f;
  }
  f.ok = true;
  return f;
}

void BM_OpenTypeFileSubset(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("fixture failed");
    return;
  }
  // The checked file's size is the reference: each iteration overwrites that file and must
  // reproduce the same byte count.
  long size = FileSize(f.ours);
  for (auto _ : state) {
    if (SubsetOurs(f, nullptr) != 0 || FileSize(f.ours) != size) state.SkipWithError("subset differs");
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_OpenTypeFileSubset)->Unit(benchmark::kMillisecond);

void BM_FontToolsSubsetAnchor(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.ok) {
    state.SkipWithError("fixture failed");
    return;
  }
  long size = FileSize(f.theirs);
  for (auto _ : state) {
    if (Run(AnchorCommand(f)) != 0 || FileSize(f.theirs) != size) state.SkipWithError("anchor differs");
  }
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_FontToolsSubsetAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  qx::bench::RunWithRatios({{"BM_OpenTypeFileSubset", "BM_FontToolsSubsetAnchor"}});
  Fixture& f = Get();
  if (f.ok)
    std::printf("size ratio ours / fontTools.subset = %.3f (%ld / %ld bytes)\n",
                double(FileSize(f.ours)) / double(FileSize(f.theirs)), FileSize(f.ours),
                FileSize(f.theirs));
  // Runs after a failed setup too, since dir is set before the steps that can fail.
  if (!f.dir.empty()) std::system(("rm -rf '" + f.dir + "'").c_str());
  return f.ok ? 0 : 1;
}
