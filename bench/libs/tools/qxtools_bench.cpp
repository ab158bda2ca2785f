// QXString UTF-8 round trips against glibc iconv, and QXList append and copy against
// std::vector, on the same generated input; every run checks its output and the ratios to the
// anchors are printed at the end.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "libs/tools/qxlist.h"
#include "libs/tools/qxstring.h"

namespace {

// Times pairs of benchmarks, one on a QX class and one on its anchor, over the same generated text
// or the same 10,000 items. Each function keeps its last iteration's result outside the timed loop
// and checks it after the loop, so the check costs no measured time. A mismatch marks that
// benchmark as errored and also sets this flag, which main turns into a non-zero exit code once
// the run has ended.
bool g_failed = false;

// Mixed chat-like text: ASCII, CJK and emoji, fixed seed.
const std::string& Text() {
  static const std::string text = [] {
    const char* pieces[] = {"hello ", "你好", "课程", "😀", "sid=", "abc123 ", "é", "中文测试 "};
    // A constant seed makes this engine yield the same sequence on each run, so timings compare
    // over identical text.
    std::mt19937 rng(20140513);
    // Whole pieces are appended, so no multi-byte character is cut. The size is tested before each
    // append and the longest piece is 13 bytes, so the result has 4096 to 4108 bytes.
    std::string s;
    while (s.size() < 4096) s += pieces[rng() % 8];
    return s;
  }();
  return text;
}

void BM_QXStringRoundTrip(benchmark::State& state) {
  const std::string& in = Text();
  std::string out;
  for (auto _ : state) {
    QXString s(in.c_str());
    // The bytes are copied out while s is still alive, since s is destroyed at the end of each
    // iteration. Keeping out outside the loop lets its buffer be reused.
    out.assign(static_cast<const char*>(s));
    benchmark::DoNotOptimize(out.data());
  }
  if (out != in) {
    g_failed = true;
    state.SkipWithError("round trip changed the text");
  }
  // Input bytes are counted once per round trip, not once per direction, and the iconv benchmark
  // counts the same way.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

void BM_IconvRoundTrip(benchmark::State& state) {
  const std::string& in = Text();
  iconv_t to = iconv_open("WCHAR_T", "UTF-8");
  iconv_t back = iconv_open("UTF-8", "WCHAR_T");
  std::string out;
  // A UTF-8 character takes at least one byte, so one wchar_t per input byte is enough room.
  std::vector<wchar_t> wide(in.size() + 1);
  std::vector<char> bytes(in.size() * 4 + 1);
  for (auto _ : state) {
    // iconv advances the pointers and lowers the remaining counts it is given, so all of them are
    // set afresh in each iteration, while the two descriptors are reused.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = reinterpret_cast<char*>(wide.data());
    size_t dstLeft = wide.size() * sizeof(wchar_t);
    iconv(to, &src, &srcLeft, &dst, &dstLeft);
    // This is a length in bytes, not characters: with a 4-byte wchar_t, "é" goes in as 2 bytes,
    // gives 4 here and comes back as 2.
    size_t wideBytes = wide.size() * sizeof(wchar_t) - dstLeft;
    char* wsrc = reinterpret_cast<char*>(wide.data());
    char* bdst = bytes.data();
    size_t bLeft = bytes.size();
    iconv(back, &wsrc, &wideBytes, &bdst, &bLeft);
    out.assign(bytes.data(), bytes.size() - bLeft);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(to);
  iconv_close(back);
  if (out != in) {
    g_failed = true;
    state.SkipWithError("iconv round trip changed the text");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

constexpr int kItems = 10000;

void BM_QXListAppendInt(benchmark::State& state) {
  long long sum = 0;
  for (auto _ : state) {
    QXList<int> l;
    for (int i = 0; i < kItems; ++i) l.append(i);
    sum = 0;
    // The cast makes the loop use the const begin and end, so reading does not go through the
    // list's mutable access.
    for (const int& v : static_cast<const QXList<int>&>(l)) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  // The values 0 to 9999 add up to 49,995,000.
  if (sum != 1LL * kItems * (kItems - 1) / 2) { g_failed = true; state.SkipWithError("wrong sum"); }
}

void BM_VectorAppendInt(benchmark::State& state) {
  long long sum = 0;
  for (auto _ : state) {
    std::vector<int> v;
    for (int i = 0; i < kItems; ++i) v.push_back(i);
    sum = 0;
    for (int x : v) sum += x;
    benchmark::DoNotOptimize(sum);
  }
  if (sum != 1LL * kItems * (kItems - 1) / 2) { g_failed = true; state.SkipWithError("wrong sum"); }
}

void BM_QXListAppendPointer(benchmark::State& state) {
  // One address is appended over and over and never followed, so only the list's size can be
  // checked.
  static int cell;
  long long count = 0;
  for (auto _ : state) {
    QXList<int*> l;
    for (int i = 0; i < kItems; ++i) l.append(&cell);
    count = l.size();
    benchmark::DoNotOptimize(count);
  }
  if (count != kItems) { g_failed = true; state.SkipWithError("wrong size"); }
}

void BM_VectorAppendPointer(benchmark::State& state) {
  static int cell;
  long long count = 0;
  for (auto _ : state) {
    std::vector<int*> v;
    for (int i = 0; i < kItems; ++i) v.push_back(&cell);
    count = static_cast<long long>(v.size());
    benchmark::DoNotOptimize(count);
  }
  if (count != kItems) { g_failed = true; state.SkipWithError("wrong size"); }
}

// Passing a list by value and changing the copy: the shared block is copied once.
void BM_QXListCopyAndChange(benchmark::State& state) {
  // The source is built once, before timing starts, so the loop measures only the copy and the
  // change.
  QXList<int> src;
  for (int i = 0; i < kItems; ++i) src.append(i);
  long long check = 0;
  for (auto _ : state) {
    QXList<int> copy = src;
    copy.at(0) = 7;
    check = copy.at(0) + src.at(kItems - 1);
    benchmark::DoNotOptimize(check);
  }
  // Expects 7 + 9999 = 10006. The source's first element must still be 0, which shows that the
  // write stayed in the copy.
  if (check != 7 + kItems - 1 || src.at(0) != 0) { g_failed = true; state.SkipWithError("copy leaked"); }
}

void BM_VectorCopyAndChange(benchmark::State& state) {
  std::vector<int> src;
  for (int i = 0; i < kItems; ++i) src.push_back(i);
  long long check = 0;
  for (auto _ : state) {
    // The vector copies all its elements here, before the write.
    std::vector<int> copy = src;
    copy[0] = 7;
    check = copy[0] + src[kItems - 1];
    benchmark::DoNotOptimize(check);
  }
  if (check != 7 + kItems - 1) { g_failed = true; state.SkipWithError("wrong copy"); }
}

// Passing by value without a change: a count increment against a full copy.
void BM_QXListCopyShared(benchmark::State& state) {
  QXList<int> src;
  for (int i = 0; i < kItems; ++i) src.append(i);
  bool wrong = false;
  for (auto _ : state) {
    QXList<int> copy = src;
    wrong |= copy.size() != kItems;
    benchmark::DoNotOptimize(wrong);
  }
  if (wrong || src.at(kItems - 1) != kItems - 1) { g_failed = true; state.SkipWithError("wrong copy"); }
}

void BM_VectorCopyShared(benchmark::State& state) {
  std::vector<int> src(kItems, 1);
  bool wrong = false;
  for (auto _ : state) {
    std::vector<int> copy = src;
    // Exposing the data pointer keeps the compiler from dropping a copy whose elements are never
    // read.
    benchmark::DoNotOptimize(copy.data());
    wrong |= copy.size() != static_cast<size_t>(kItems);
  }
  if (wrong) { g_failed = true; state.SkipWithError("wrong copy"); }
}

BENCHMARK(BM_QXStringRoundTrip);
BENCHMARK(BM_IconvRoundTrip);
BENCHMARK(BM_QXListAppendInt);
BENCHMARK(BM_VectorAppendInt);
BENCHMARK(BM_QXListAppendPointer);
BENCHMARK(BM_VectorAppendPointer);
BENCHMARK(BM_QXListCopyAndChange);
BENCHMARK(BM_VectorCopyAndChange);
BENCHMARK(BM_QXListCopyShared);
BENCHMARK(BM_VectorCopyShared);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Each pair puts our benchmark first and its anchor second, and the names must match the
  // registered functions.
  const bool ok = qx::bench::RunWithRatios({
      {"BM_QXStringRoundTrip", "BM_IconvRoundTrip"},
      {"BM_QXListAppendInt", "BM_VectorAppendInt"},
      {"BM_QXListAppendPointer", "BM_VectorAppendPointer"},
      {"BM_QXListCopyAndChange", "BM_VectorCopyAndChange"},
      {"BM_QXListCopyShared", "BM_VectorCopyShared"},
  });
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}
