// A four-channel colour function of the expression language run over 1,000,000 lanes through
// the pixel-function runner (as a shading or composite unit runs it), next to its anchor: the
// same formula compiled in C++ over the same planes. The ratio is the interpreter's overhead.
// Both start from the same fixed-seed planes each iteration, and their results must agree.
#include "bench/support/ratio.h"
#include "engine/interactive/CXPLFuncExp.h"
#include "engine/interactive/CXPLMediaAndAnimation.h"
#include "engine/interactive/XPLRegisterInteractive.h"
#include "engine/model/resource/CXPLSingleResource.h"
#include "engine/page/units/CXPLImageUnits.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr unsigned kLanes = 1000000;
// Must stay in step with Formula() below, which Agrees() uses as the reference. The names a, r, g
// and b are bound by the function's domain, in the order of the planes.
const wchar_t kFormula[] =
    L"[set a [mul a 0.5] r [sub 1 r] g [min 1 [mul g 1.2]] b [max 0 [sub b 0.1]]]";

// c[0] to c[3] hold a, r, g and b. At 1,000,000 doubles each, one copy of the struct takes 32 MB.
struct Planes {
  std::vector<double> c[4];
  Planes() {
    std::mt19937 rng(136);
    std::uniform_real_distribution<double> unit(0, 1);
    for (auto& p : c) {
      p.resize(kLanes);
      for (double& v : p) v = unit(rng);
    }
  }
};

const Planes& Input() {
  static const Planes planes;
  return planes;
}

// Works in place. A lane of a 0.8, r 0.3, g 0.9, b 0.05 becomes 0.4, 0.7, 1 (1.08 capped) and 0
// (-0.05 raised), so the input range reaches both limits.
void Formula(double* a, double* r, double* g, double* b, unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    a[i] = a[i] * 0.5;
    r[i] = 1 - r[i];
    g[i] = std::min(1.0, g[i] * 1.2);
    b[i] = std::max(0.0, b[i] - 0.1);
  }
}

// Recomputes the result from the untouched input and compares all four planes, allowing 1e-12 for
// rounding. The benchmarks call it after their loops, so it sees the last iteration's planes and
// costs no measured time.
bool Agrees(const Planes& got) {
  Planes want = Input();
  Formula(want.c[0].data(), want.c[1].data(), want.c[2].data(), want.c[3].data(), kLanes);
  for (int k = 0; k < 4; ++k)
    for (unsigned i = 0; i < kLanes; ++i)
      if (std::fabs(got.c[k][i] - want.c[k][i]) > 1e-12) return false;
  return true;
}

void BM_FunctionInterpreted(benchmark::State& state) {
  XPLRegisterInteractive();
  CXPLSingleResource resource;
  CXPLBaseUnitCollection collection;
  collection.PreParse(&resource);
  auto f = std::make_unique<CXPLFunction>();
  f->SetID(1);
  f->m_strName = L"colour";
  f->m_pDomain = std::make_unique<DK_ARRAY>();
  // Four names for four planes: the array passed to ColorFuncCallBack below follows this order.
  f->m_pDomain->Parse(0, L"[a r g b]");
  f->m_pRanges.push_back(std::make_unique<DK_ARRAY>());
  f->m_pRanges.back()->Parse(0, kFormula);
  f->PreParse(&collection);
  // Parsing is finished and checked before the loop, so the timing covers running the function and
  // not reading its text.
  if (f->PostParse(&collection) != 0 || f->GetStatus() != 0)
    return state.SkipWithError("the function did not parse");
  Planes work = Input();  // made once, outside the timing
  for (auto _ : state) {
    // The run overwrites its planes, so without this copy a second iteration would halve a again,
    // 0.8 to 0.4 to 0.2. The sizes match, so the vectors keep their storage. The anchor makes the
    // same copy, and both times include it.
    work = Input();
    double* planes[4] = {work.c[0].data(), work.c[1].data(), work.c[2].data(), work.c[3].data()};
    if (CXPLCompositeGraphicUnit::ColorFuncCallBack(f.get(), 0, planes, kLanes) != 0)
      return state.SkipWithError("the run failed");
    benchmark::DoNotOptimize(work.c[0].data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLanes);
  if (!Agrees(work)) state.SkipWithError("the interpreter computed something else");
}

void BM_FunctionCompiledAnchor(benchmark::State& state) {
  Planes work = Input();
  for (auto _ : state) {
    work = Input();
    Formula(work.c[0].data(), work.c[1].data(), work.c[2].data(), work.c[3].data(), kLanes);
    benchmark::DoNotOptimize(work.c[0].data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLanes);
  if (!Agrees(work)) state.SkipWithError("the anchor computed something else");
}

}  // namespace

BENCHMARK(BM_FunctionInterpreted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FunctionCompiledAnchor)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // UseRealTime adds "/real_time" to the reported names, so the pair has to be spelled with it.
  const bool ok = qx::bench::RunWithRatios(
      {{"BM_FunctionInterpreted/real_time", "BM_FunctionCompiledAnchor/real_time"}}, 3);
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
