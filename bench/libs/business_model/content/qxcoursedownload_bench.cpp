// Course packages and downloads against their anchors: unpacking a 100 MB package of 2,000
// entries next to `unzip -o` and `bsdtar -x` (every tree compared by a hash of its paths and
// bytes with the one unzip made), and the download manager resuming a 200 MB file from its
// half next to `curl -C -` on the loopback server (each result compared by MD5).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/support/bigfile.h"
#include "bench/support/ratio.h"
#include "libs/business_model/content/qxcoursedownload.h"
#include "libs/business_model/content/qxcourseunpack.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "libs/network/qxdownloader.h"
#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxmd5.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/runloop.h"
#include "tools/testserver/testserver.h"

namespace {

// The download is resumed from half of this, 104,857,600 of 209,715,200 bytes.
constexpr long long kBigFile = 200ll * 1024 * 1024;

bool g_failed = false;
// This and the globals below are filled in by main before any benchmark runs; the benchmarks only
// read them.
std::string g_dir;
std::string g_package;   // the 100 MB package
std::string g_treeHash;  // of unzip's tree
std::string g_bigMd5;
// Points at a server that lives on main's stack, so it may be used only while main is running the
// benchmarks.
qx::test::TestServer* g_server = nullptr;

// Turns the 16 digest bytes into 32 lowercase digits. The zero padding matters: byte 10 has to
// become "0a", not "a".
std::string Hex(const unsigned char* digest) {
  std::string hex;
  char two[3];
  for (int i = 0; i < 16; ++i) {
    snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// Adds the file's bytes to a digest already in progress; the caller starts and finishes it, so one
// digest can span many files.
bool HashFile(MD5_CTX* ctx, const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::vector<unsigned char> buf(1 << 20);
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) MD5Update(ctx, buf.data(), static_cast<unsigned>(n));
  fclose(f);
  return true;
}

// Collects paths relative to root, so trees unpacked in different places can compare equal. A file
// b in directory a is recorded as "a/b". Directories themselves aren't recorded, so an empty one
// makes no difference to the result.
void Walk(const std::string& root, const std::string& rel, std::set<std::string>* out) {
  DIR* d = opendir((root + "/" + rel).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string sub = rel.empty() ? name : rel + "/" + name;
    struct stat st;
    // lstat doesn't follow symbolic links, so a link to a directory is listed as an entry instead
    // of being entered, and a looping link can't trap the recursion.
    if (lstat((root + "/" + sub).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) Walk(root, sub, out);
    else out->insert(sub);
  }
  closedir(d);
}

// Every file's path and bytes, in path order.
std::string TreeHash(const std::string& root) {
  // readdir gives names in no fixed order; the sorted set makes the digest independent of it.
  std::set<std::string> files;
  Walk(root, "", &files);
  MD5_CTX ctx;
  MD5Init(&ctx);
  for (const std::string& f : files) {
    // The extra byte is the string's terminating zero. It separates the path from the content, so
    // file "a" holding "bc" and file "ab" holding "c" feed different bytes.
    MD5Update(&ctx, reinterpret_cast<const unsigned char*>(f.c_str()), static_cast<unsigned>(f.size() + 1));
    if (!HashFile(&ctx, root + "/" + f)) return "";
  }
  MD5Final(&ctx);
  // An empty tree gives an empty string, as a file that can't be opened does. main refuses an
  // empty reference hash, so two failed trees can't pass as equal.
  return files.empty() ? "" : Hex(ctx.digest);
}

bool Run(const std::string& command) {
  std::string error;
  if (qx::bench::RunSilentCommand(command, &error)) return true;
  fprintf(stderr, "%s: %s\n", command.c_str(), error.c_str());
  return false;
}

// SkipWithError marks the run as failed but doesn't leave the caller's loop, which is why each
// caller breaks right after a failed check.
void Check(benchmark::State& state, bool ok, const char* what) {
  if (ok) return;
  g_failed = true;
  state.SkipWithError(what);
}

// ---- Unpacking ----

void BM_UnpackPackage100MB(benchmark::State& state) {
  const std::string out = g_dir + "/qx";
  for (auto _ : state) {
    // Removing the last tree and hashing the new one both happen with the clock stopped, so only
    // the unpacking counts.
    state.PauseTiming();
    Run("rm -rf '" + out + "'");
    state.ResumeTiming();
    QXUnpackJob job;
    job.package = g_package;
    job.destination = out + "/";
    // Handed over by reference and left true for the whole call, so the job is never told to stop.
    std::atomic<bool> running{true};
    QXUnpackResult r = QXUnpackPackage(job, running);
    state.PauseTiming();
    // The result code is tested first, so a failed unpack isn't hashed.
    bool ok = r.code == UNPACK_OK && TreeHash(out) == g_treeHash;
    state.ResumeTiming();
    Check(state, ok, "the unpacked tree differs from unzip's");
    if (!ok) break;
  }
}

void BM_UnzipCommand100MB(benchmark::State& state) {
  const std::string out = g_dir + "/unzip";
  for (auto _ : state) {
    state.PauseTiming();
    Run("rm -rf '" + out + "'");
    state.ResumeTiming();
    // The timed part includes starting the command. -o overwrites without asking, which keeps
    // unzip from waiting for an answer.
    bool ran = Run("unzip -o -q '" + g_package + "' -d '" + out + "'");
    state.PauseTiming();
    bool ok = ran && TreeHash(out) == g_treeHash;
    state.ResumeTiming();
    Check(state, ok, "unzip failed");
    if (!ok) break;
  }
}

void BM_BsdtarCommand100MB(benchmark::State& state) {
  const std::string out = g_dir + "/bsdtar";
  for (auto _ : state) {
    state.PauseTiming();
    // bsdtar's -C needs an existing directory, whereas unzip's -d creates its own, hence the mkdir
    // here, outside the timing.
    Run("rm -rf '" + out + "' && mkdir -p '" + out + "'");
    state.ResumeTiming();
    bool ran = Run("bsdtar -x -f '" + g_package + "' -C '" + out + "'");
    state.PauseTiming();
    bool ok = ran && TreeHash(out) == g_treeHash;
    state.ResumeTiming();
    Check(state, ok, "bsdtar's tree differs from unzip's");
    if (!ok) break;
  }
}

// ---- Resuming a download ----

struct Done : IMUpdateDataListener {
  // Counts every finish whatever its result value, so a failed download ends the wait too; the
  // checks after it decide whether the file is good.
  int finishes = 0;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int) override { ++finishes; }
};

// Half of the source as a partial file at dst.
bool Half(const std::string& dst) {
  // The redirection cuts an existing dst down to the first half. That is why the curl benchmark
  // needn't delete its finished file between passes.
  return Run("head -c " + std::to_string(kBigFile / 2) + " '" + g_dir + "/big.bin' > '" + dst + "'");
}

void BM_ResumeCourseDownload200MB(benchmark::State& state) {
  const std::string url = g_server->FileUrl("big.bin");
  const std::string local = QXDownloader::Url2DownFileName(QXString(url.c_str())).Utf8();
  QXCourseDownload* d = QXCourseDownload::GetInstance();
  Done done;
  d->SetListener(&done);
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass starts with an empty list, no finished file and half of the data in the ".tmp"
    // file beside the final name, so there is something to resume.
    d->Clear();
    unlink(local.c_str());
    bool ready = Half(local + ".tmp");
    TClassItem course;
    std::strcpy(course.id, "bench");
    QXCourseInfo entry;
    entry = course;
    TCoursewareItem ware;
    std::strcpy(ware.id, "bench-video");
    std::strcpy(ware.type, "video/mp4");
    ware.model = 1;
    ware.checkstatus = QXCourseDownload::MARK_CHOSEN;
    ware.decompressed = true;
    snprintf(ware.downloadurl, sizeof ware.downloadurl, "%s", url.c_str());
    entry.AddCourseware(ware);
    // Cleared before Append, so a finish left over from an earlier pass can't end the wait at
    // once.
    done.finishes = 0;
    state.ResumeTiming();
    d->Append(entry);
    // Pumps the main run loop until the listener is told of a finish, with a limit of 300 so that
    // a stalled transfer can't hang the benchmark.
    qx::RunLoop::Main().RunUntil([&] { return done.finishes > 0; }, 300);
    state.PauseTiming();
    bool ok = ready && d->isComplete(0, 0) && qx::bench::FileMd5(local) == g_bigMd5;
    // Empties the list again, as isComplete(0, 0) expects this download to be the first entry on
    // the next pass.
    d->Delete(0);
    state.ResumeTiming();
    Check(state, ok, "the resumed file differs from the source");
    if (!ok) break;
  }
  // The manager is a singleton that outlives this function, while done is a local; leaving it
  // registered would leave a dangling pointer.
  d->SetListener(nullptr);
}

void BM_CurlResume200MB(benchmark::State& state) {
  const std::string out = g_dir + "/curl.out";
  // "-C -" makes curl take the offset from the size of the output file, here the half just
  // written. "--noproxy '*'" keeps a proxy set in the environment away from the loopback transfer.
  const std::string cmd = "curl -s --noproxy '*' -C - -o '" + out + "' '" + g_server->FileUrl("big.bin") + "'";
  for (auto _ : state) {
    state.PauseTiming();
    bool ready = Half(out);
    state.ResumeTiming();
    bool ran = Run(cmd);
    state.PauseTiming();
    bool ok = ready && ran && qx::bench::FileMd5(out) == g_bigMd5;
    state.ResumeTiming();
    Check(state, ok, "curl's file differs from the source");
    if (!ok) break;
  }
}

// Wall time is needed because the commands do their work in child processes, whose CPU time isn't
// counted here. These settings also become part of the names main uses, "/iterations:3/real_time".
BENCHMARK(BM_UnpackPackage100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnzipCommand100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BsdtarCommand100MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResumeCourseDownload200MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CurlResume200MB)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_dir = qx::bench::PrepareTransferBench("qxcoursebench", kBigFile * 2);
  if (g_dir.empty()) return 1;
  QXSettings::GetInstance()->SetCustomer("bench");
  QXSettings::GetInstance()->SetUserName("bench");
  QXGlobal::TheOne()->SetSessionID(QXString("bench"));

  // The environment variable wins over the path built in at compile time; an empty value counts as
  // unset.
  const char* src = getenv("QX_SOURCE_DIR");
  const std::string script = std::string(src && *src ? src : QX_SOURCE_DIR) +
                             "/tests/libs/business_model/content/make_packages.py";
  g_package = g_dir + "/bench.zip";
  // The steps run in order and stop at the first failure: make the package, unpack the reference
  // tree with unzip, then write the source file for the downloads.
  bool ready = Run("python3 -B '" + script + "' --bench '" + g_dir + "' 100 2000") &&
               Run("unzip -o -q '" + g_package + "' -d '" + g_dir + "/reference'") &&
               qx::bench::MakeSeededFile(g_dir + "/big.bin", kBigFile, 4242u);
  g_treeHash = TreeHash(g_dir + "/reference");
  g_bigMd5 = qx::bench::FileMd5(g_dir + "/big.bin");
  qx::test::TestServer server;
  server.SetFilesDir(g_dir);
  ready = ready && !g_treeHash.empty() && server.Start();
  g_server = &server;

  // With a failed setup no benchmark runs, but the cleanup below still does. The unpacking is
  // listed twice, to be measured against both commands.
  bool ok = ready && qx::bench::RunWithRatios({
      {"BM_UnpackPackage100MB/iterations:3/real_time", "BM_UnzipCommand100MB/iterations:3/real_time"},
      {"BM_UnpackPackage100MB/iterations:3/real_time", "BM_BsdtarCommand100MB/iterations:3/real_time"},
      {"BM_ResumeCourseDownload200MB/iterations:3/real_time", "BM_CurlResume200MB/iterations:3/real_time"},
  });
  // The server stops before the directory it serves is deleted.
  server.Stop();
  QXDBHelper::ResetForTesting();
  if (!Run("rm -rf '" + g_dir + "'")) g_failed = true;
  benchmark::Shutdown();
  return g_failed || !ok ? 1 : 0;
}
