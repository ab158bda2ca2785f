// The contact filter as a user types: ten keystrokes of a pinyin keyword over 5,000 generated
// Chinese names, the kept pinyin forgotten first, next to its anchor, one ICU "Han-Latin;
// Latin-ASCII" pass over the same names in process. Before timing, every name's pinyin is
// checked against uconv's, and each keystroke's matches against a count made apart from the
// filter, so a fast wrong answer fails.
#include <benchmark/benchmark.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/ratio.h"
#include "iphone/Interaction/QXCoreDataUtils.h"
#include "iphone/Interaction/QXSearchModel.h"
#include "platform/foundation/text.h"
#include "platform/pinyin/pinyin.h"

namespace {

constexpr int kNames = 5000;
const char* const kTyped = "zhangxiaom";  // ten keystrokes

struct Data {
  std::vector<std::string> names;
  std::vector<QXSearchModel> rows;
  std::vector<std::string> reference;  // uconv's pinyin of each name, lower case
  std::string error;
};

const Data& TheData() {
  static const Data* d = [] {
    auto* d = new Data;
    const char* const kFamily[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴",
                                   "徐", "孙", "胡", "朱", "高", "林", "何", "郭", "马", "罗"};
    const char* const kGiven[] = {"小", "明", "伟", "芳", "娜", "敏", "静", "丽", "强", "磊",
                                  "军", "洋", "勇", "艳", "杰", "娟", "涛", "超", "秀", "霞",
                                  "平", "刚", "桂", "英", "华", "文", "玉", "兰", "红", "建",
                                  "国", "志", "海", "云", "飞", "鹏", "宇", "晨", "欣", "佳"};
    std::mt19937 rng(107);
    std::set<std::string> seen;  // distinct names: the anchor transliterates each once too
    while (static_cast<int>(d->names.size()) < kNames) {
      std::string name = kFamily[rng() % 20];
      int given = 1 + static_cast<int>(rng() % 2);
      for (int g = 0; g < given; ++g) name += kGiven[rng() % 40];
      if (!seen.insert(name).second) continue;
      d->names.push_back(name);
      QXSearchModel row = QXSearchModel::model();
      row.name = name;
      row.manager = static_cast<int>(rng() % 3);
      d->rows.push_back(row);
    }
    // The anchor's own answer, from the command-line tool, one name a line.
    char in[] = "/tmp/qxpinyinXXXXXX";
    int fd = mkstemp(in);
    if (fd < 0) {
      d->error = "no temporary file";
      return d;
    }
    close(fd);
    {
      std::ofstream f(in);
      for (const std::string& n : d->names) f << n << "\n";
    }
    std::string cmd = std::string("uconv -x 'Han-Latin; Latin-ASCII' < ") + in;
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (!p || pclose(p) != 0) d->error = "uconv failed (icu-devtools)";
    std::remove(in);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) d->reference.push_back(qx::AsciiLower(line));
    if (d->error.empty() && d->reference.size() != d->names.size()) d->error = "uconv lines";
    return d;
  }();
  return *d;
}

std::string NoSpaces(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

// The first letter of each space-separated syllable.
std::string FirstLetters(const std::string& s) {
  std::string out;
  bool start = true;
  for (char c : s) {
    if (c == ' ') { start = true; continue; }
    if (start) out += c;
    start = false;
  }
  return out;
}

// Every name's run-together pinyin equals uconv's (which, streaming, sometimes leaves out the
// space between two syllables, so spaces are not compared); each keystroke finds exactly the
// names whose pinyin (uconv's) or initials (a fresh in-process pass's) hold the prefix.
const char* Check() {
  const Data& d = TheData();
  if (!d.error.empty()) return d.error.c_str();
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, err));
  if (U_FAILURE(err) || !t) return "no transliterator";
  std::vector<std::string> full, initials;
  for (size_t i = 0; i < d.names.size(); ++i) {
    full.push_back(NoSpaces(d.reference[i]));
    if (qx::pinyin::FullPinyin(d.names[i]) != full.back()) {
      std::fprintf(stderr, "%s: ours \"%s\", uconv \"%s\"\n", d.names[i].c_str(),
                   qx::pinyin::FullPinyin(d.names[i]).c_str(), d.reference[i].c_str());
      return "pinyin differs from uconv";
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(d.names[i]);
    t->transliterate(u);
    std::string syllables;
    u.toUTF8String(syllables);
    initials.push_back(FirstLetters(qx::AsciiLower(syllables)));
  }
  for (size_t k = 1; k <= 10; ++k) {
    std::string key(kTyped, k);
    size_t expect = 0;
    for (size_t i = 0; i < full.size(); ++i)
      if (full[i].find(key) != std::string::npos || initials[i].find(key) != std::string::npos)
        ++expect;
    if (QXCoreDataUtils::filterContacts(d.rows, key).size() != expect) return "wrong matches";
  }
  return nullptr;
}

void BM_FilterTenKeystrokes(benchmark::State& state) {
  const Data& d = TheData();
  if (const char* e = Check()) return state.SkipWithError(e);
  size_t found = 0;
  for (auto _ : state) {
    qx::pinyin::ClearCache();
    for (size_t k = 1; k <= 10; ++k)
      found += QXCoreDataUtils::filterContacts(d.rows, std::string(kTyped, k)).size();
  }
  benchmark::DoNotOptimize(found);
}

void BM_IcuPassAnchor(benchmark::State& state) {
  const Data& d = TheData();
  if (!d.error.empty()) return state.SkipWithError(d.error.c_str());
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::Transliterator> t(
      icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, err));
  if (U_FAILURE(err) || !t) return state.SkipWithError("no transliterator");
  size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& n : d.names) {
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(n);
      t->transliterate(u);
      std::string out;
      u.toUTF8String(out);
      bytes += out.size();
    }
  }
  benchmark::DoNotOptimize(bytes);
}

BENCHMARK(BM_FilterTenKeystrokes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IcuPassAnchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool ok = qx::bench::RunWithRatios({{"BM_FilterTenKeystrokes", "BM_IcuPassAnchor"}});
  return ok ? 0 : 1;
}
