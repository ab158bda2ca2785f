// Kit start-up and every installed font registered, as when a book first names a face nobody
// registered, next to fc-list listing the same fonts (its anchor). Both must see the same set
// of font files, else the run fails.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "NuvraKit/Source/NuvraKit.h"
#include "bench/support/ratio.h"
#include "engine/base/CUnicodeString.h"
#include "engine/base/DKCodeConvert.h"
#include "engine/font/IFontManager.h"
#include "engine/model/entry/XEKEntry.h"
#include "engine/model/font/XPLFontStartHook.h"
#include "platform/foundation/dataroot.h"

namespace {

std::set<std::string> g_kitFiles;
bool g_failed = false;

std::string Narrow(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) {
    uint32_t c = static_cast<uint32_t>(*w);
    DKAppendUTF8(out, static_cast<uint32_t>(c));
  }
  return out;
}

// Faces go to the last hook that takes them: this one, added after the kit's own, notes the
// file and hands the face on to the font catalogue.
bool RecordFace(const wchar_t* face, const wchar_t* path) {
  g_kitFiles.insert(Narrow(path));
  return XPLFontStartHook().registerFace(face, path);
}

std::set<std::string> FcListFiles() {
  std::set<std::string> files;
  FILE* p = popen("fc-list : family file index", "r");
  if (!p) return files;
  char line[4096];
  while (fgets(line, sizeof line, p)) {
    std::string s(line);
    size_t colon = s.find(':');
    if (colon != std::string::npos) files.insert(s.substr(0, colon));
  }
  pclose(p);
  return files;
}

void BM_KitStartUpAllFonts(benchmark::State& state) {
  for (auto _ : state) {
    g_kitFiles.clear();
    if (!NuvraKit::initialize()) {
      state.SkipWithError("kit did not start");
      g_failed = true;
      return;
    }
    // The system's faces come in on the first name the catalogue does not know.
    CUnicodeString file;
    if (g_pXEKSystemFontManager)
      g_pXEKSystemFontManager->GetFontFileNameByFaceName(L"No Face Of This Name", file, nullptr);
    NuvraKit::destroy();
  }
  std::set<std::string> listed = FcListFiles();
  for (const std::string& f : listed) {
    if (!g_kitFiles.count(f)) {
      state.SkipWithError(("font not registered: " + f).c_str());
      g_failed = true;
      return;
    }
  }
  state.counters["files"] = static_cast<double>(listed.size());
}

void BM_FcListAllFonts(benchmark::State& state) {
  size_t count = 0;
  for (auto _ : state) count = FcListFiles().size();
  if (count == 0) {
    state.SkipWithError("fc-list listed nothing");
    g_failed = true;
  }
}

BENCHMARK(BM_KitStartUpAllFonts)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FcListAllFonts)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  char tmpl[] = "/tmp/qxkitbench.XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  std::string dir = tmpl;
  qx::SetDataRoot(dir + "/root");
  setenv("QX_KIT_RESOURCE_DIR", QX_KIT_BUNDLE, 1);
  // One start first adds the kit's hooks, so the recorder comes after them.
  if (NuvraKit::initialize()) NuvraKit::destroy();
  else fprintf(stderr, "the kit does not start over %s\n", QX_KIT_BUNDLE);
  XEK_START_HOOK hook;
  hook.registerFace = RecordFace;
  XEKAddStartHook(hook);
  const bool ok = qx::bench::RunWithRatios({
      {"BM_KitStartUpAllFonts/iterations:3/real_time", "BM_FcListAllFonts/iterations:3/real_time"},
  });
  std::string rm = "rm -rf '" + dir + "'";
  if (system(rm.c_str()) != 0) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}
