// Hyphenation and measuring speed against their libraries: 100,000 English words hyphenated
// by CTextHyphenator and by libhyphen's hnj_hyphen_hyphenate2 over the same patterns (the
// hyph_en_US.dic our pattern file is made from, without its minimum header lines, so both
// answer alike), and 10,000 advances through CMPFontEngine and through FT_Get_Advance on the
// same DejaVu face. Each side's answers are hashed and checked against the other's first.
#include "bench/support/ratio.h"
#include "engine/layout/core/CMPFontEngine.h"
#include "engine/layout/core/CTextHyphenator.h"
#include "engine/layout/core/MPCodeConvert.h"
#include "engine/layout/core/MPInitialize.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hyphen.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char* const kDic = "/usr/share/hyphen/hyph_en_US.dic";
const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const size_t kWords = 100000;
const size_t kAdvances = 10000;

// Gives an empty string when the file can't be opened.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// words and wide hold the same words at the same index, narrow for libhyphen and wide for
// CTextHyphenator. expect is the hash of libhyphen's answers, which both benchmarks must
// reproduce.
struct Hyphen {
  std::string dir;
  std::vector<std::string> words;
  std::vector<std::wstring> wide;
  HyphenDict* dict = nullptr;
  std::unique_ptr<CTextHyphenator> ours;
  uint64_t expect = 0;
  bool ok = false;
};

// Xor followed by a multiplication makes the result depend on the order of the values. The
// unsigned product wraps on overflow, which is well defined.
uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

// Hashes each index k with a non-zero entry, a break before letter k. HashTheirs must use the same
// start value, numbering and end mark for the two results to be comparable.
uint64_t HashOurs(Hyphen& f) {
  uint64_t h = 1469598103934665603ull;
  for (const std::wstring& w : f.wide) {
    std::vector<uint8_t> info = f.ours->GetHyphenationInfo(w);
    for (size_t k = 0; k < info.size(); ++k)
      if (info[k]) h = Mix(h, k);
    // Closes the word. Without it, a break at 3 in one word and none in the next would hash like
    // none and then 3. Words have at most 14 letters, so no position equals 0xFF.
    h = Mix(h, 0xFF);
  }
  return h;
}

uint64_t HashTheirs(Hyphen& f) {
  uint64_t h = 1469598103934665603ull;
  std::vector<char> hyphens;
  for (const std::string& w : f.words) {
    // libhyphen needs a buffer of the word's length plus 5. assign also clears what the previous
    // word left.
    hyphens.assign(w.size() + 5, 0);
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    hnj_hyphen_hyphenate2(f.dict, w.c_str(), static_cast<int>(w.size()), hyphens.data(), nullptr,
                          &rep, &pos, &cut);
    // The library may allocate these three arrays, and the caller owns them. They start as null,
    // which free accepts.
    free(rep);
    free(pos);
    free(cut);
    // An odd value at k - 1 allows a break after that letter, so before letter k. The bounds keep
    // two letters on each side: a five-letter word can break at 2 or 3, a three-letter word
    // nowhere.
    for (size_t k = 2; k + 2 <= w.size(); ++k)
      if (hyphens[k - 1] & 1) h = Mix(h, k);
    h = Mix(h, 0xFF);
  }
  return h;
}

Hyphen& GetHyphen() {
  static Hyphen f;
  if (!f.dir.empty()) return f;
  char tmpl[] = "/tmp/hyphbench.XXXXXX";
  if (!mkdtemp(tmpl)) return f;
  f.dir = tmpl;
  std::string dic = ReadAll(kDic);
  std::string patternsOnly, line;
  std::istringstream lines(dic);
  while (std::getline(lines, line))
    if (line.rfind("LEFTHYPHENMIN", 0) != 0 && line.rfind("RIGHTHYPHENMIN", 0) != 0)
      patternsOnly += line + "\n";
  // The temporary stream is closed at the end of this statement, so the complete file is on disk
  // when hnj_hyphen_load opens it on the next line.
  std::ofstream(f.dir + "/en.dic") << patternsOnly;
  f.dict = hnj_hyphen_load((f.dir + "/en.dic").c_str());
  // Our resource folder: the committed English patterns, no exception list.
  mkdir((f.dir + "/Resource").c_str(), 0700);
  mkdir((f.dir + "/Resource/Hyphen").c_str(), 0700);
  std::ofstream(f.dir + "/Resource/Hyphen/en.pattern", std::ios::binary)
      << ReadAll(QX_SOURCE_DIR "/engine/resources/Resource/Hyphen/en.pattern");
  std::unique_ptr<wchar_t[]> dir(CharToWChar(f.dir.c_str(), MP_MULTIBYTE_UTF8));
  // MP_Initialize reports success with 1. It is given the folder just filled and has to come
  // before the hyphenator loads its patterns.
  if (!f.dict || !dir || MP_Initialize(dir.get()) != 1) return f;
  f.ours = std::make_unique<CTextHyphenator>();
  if (!f.ours->Load(MP_HYPHENATION_ENGLISH)) return f;
  // English-like words: letters drawn with English frequencies, 3 to 14 long (fixed seed).
  std::mt19937 rng(20261214);
  const char kLetters[] = "etaoinshrdlcumwfgypbvkjxqz";
  for (size_t i = 0; i < kWords; ++i) {
    std::string w;
    size_t len = 3 + rng() % 12;
    // Taking the smaller of two draws favours the front of the list: "e" comes up in 51 of 676
    // cases, "z" in 1. The index stays at 25 or below, so the terminating zero is never picked.
    for (size_t k = 0; k < len; ++k) w += kLetters[std::min<unsigned>(rng() % 26, rng() % 26)];
    // The wide copy has to be made first, since the next line moves w away.
    f.wide.emplace_back(w.begin(), w.end());
    f.words.push_back(std::move(w));
  }
  f.expect = HashTheirs(f);
  // One comparison covers all 100,000 words, so a single differing break leaves ok false and both
  // benchmarks report an error.
  if (HashOurs(f) != f.expect) {
    std::fprintf(stderr, "our breaks differ from libhyphen's\n");
    return f;
  }
  f.ok = true;
  return f;
}

void BM_CTextHyphenator(benchmark::State& state) {
  Hyphen& f = GetHyphen();
  if (!f.ok) return state.SkipWithError("fixture failed");
  for (auto _ : state)
    if (HashOurs(f) != f.expect) state.SkipWithError("breaks differ");
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_CTextHyphenator)->Unit(benchmark::kMillisecond);

void BM_LibhyphenAnchor(benchmark::State& state) {
  Hyphen& f = GetHyphen();
  if (!f.ok) return state.SkipWithError("fixture failed");
  for (auto _ : state)
    if (HashTheirs(f) != f.expect) state.SkipWithError("breaks differ");
  state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_LibhyphenAnchor)->Unit(benchmark::kMillisecond);

struct Advances {
  std::wstring text;
  std::unique_ptr<CMPFontEngine> engine;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  double expect = 0;
  bool ok = false;
};

double SumOurs(Advances& a) {
  double sum = 0;
  for (wchar_t c : a.text) sum += a.engine->GetCharWidth(c);
  return sum;
}

double SumTheirs(Advances& a) {
  double sum = 0;
  for (wchar_t c : a.text) {
    FT_Fixed adv = 0;
    // The character is looked up inside the loop because GetCharWidth also starts from a
    // character. The advance comes back in 16.16 fixed point: 491520 / 65536 is 7.5 pixels.
    FT_Get_Advance(a.face, FT_Get_Char_Index(a.face, c), FT_LOAD_NO_HINTING, &adv);
    sum += adv / 65536.0;
  }
  return sum;
}

Advances& GetAdvances() {
  static Advances a;
  // Set before any work, so a failed setup is returned as it is and not tried again.
  static bool made = false;
  if (made) return a;
  made = true;
  // At 72 dpi a point is one pixel, so size 12 here matches the 12 pixels set on the FreeType face
  // below.
  a.engine = std::make_unique<CMPFontEngine>(MP_MEASURE_POINT, 72);
  std::unique_ptr<wchar_t[]> path(CharToWChar(kDejaVu, MP_MULTIBYTE_UTF8));
  if (!a.engine->Init() || !a.engine->LoadFontFile(path.get(), 12, 1, 1)) return a;
  if (FT_Init_FreeType(&a.lib) || FT_New_Face(a.lib, kDejaVu, 0, &a.face) ||
      FT_Set_Pixel_Sizes(a.face, 0, 12))
    return a;
  std::mt19937 rng(7);
  // Draws from 0x20 to 0x7E, the printable ASCII characters.
  for (size_t i = 0; i < kAdvances; ++i) a.text += static_cast<wchar_t>(0x20 + rng() % 0x5F);
  a.expect = SumTheirs(a);
  // Compares the sums with an allowance of 0.000001 per character, 0.01 for all 10,000.
  if (std::fabs(SumOurs(a) - a.expect) > 1e-6 * kAdvances) {
    std::fprintf(stderr, "our advances differ from FreeType's\n");
    return a;
  }
  a.ok = true;
  return a;
}

void BM_CMPFontEngineAdvance(benchmark::State& state) {
  Advances& a = GetAdvances();
  if (!a.ok) return state.SkipWithError("fixture failed");
  for (auto _ : state)
    if (std::fabs(SumOurs(a) - a.expect) > 1e-6 * kAdvances) state.SkipWithError("advances differ");
  state.SetItemsProcessed(state.iterations() * kAdvances);
}
BENCHMARK(BM_CMPFontEngineAdvance)->Unit(benchmark::kMicrosecond);

void BM_FTGetAdvanceAnchor(benchmark::State& state) {
  Advances& a = GetAdvances();
  if (!a.ok) return state.SkipWithError("fixture failed");
  // Tighter than the limit for our engine, because this repeats the very computation that produced
  // expect.
  for (auto _ : state)
    if (std::fabs(SumTheirs(a) - a.expect) > 1e-9) state.SkipWithError("advances differ");
  state.SetItemsProcessed(state.iterations() * kAdvances);
}
BENCHMARK(BM_FTGetAdvanceAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bool ok = qx::bench::RunWithRatios({{"BM_CTextHyphenator", "BM_LibhyphenAnchor"},
                                      {"BM_CMPFontEngineAdvance", "BM_FTGetAdvanceAnchor"}});
  Hyphen& h = GetHyphen();
  if (h.dict) hnj_hyphen_free(h.dict);
  // The hyphenator is released before MP_Destroy ends the library it was loaded under.
  h.ours.reset();
  if (!h.dir.empty()) {
    MP_Destroy();
    std::system(("rm -rf '" + h.dir + "'").c_str());
  }
  Advances& a = GetAdvances();
  a.engine.reset();
  // The face goes before its library: FT_Done_FreeType also destroys the faces still open, and a
  // later FT_Done_Face would free this one twice.
  if (a.face) FT_Done_Face(a.face);
  if (a.lib) FT_Done_FreeType(a.lib);
  return ok ? 0 : 1;
}
