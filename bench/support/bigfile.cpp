/*
 * Makes reproducible large files, digests them, and times curl fetching them as a reference. A
 * benchmark first calls PrepareTransferBench for its folder, loop and download settings, then
 * writes a source and takes its MD5. RunCurlDownloads compares every fetched copy with that
 * digest.
 */
#include "bench/support/bigfile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "libs/network/qxnetconnmgr.h"
#include "libs/tools/qxmd5.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/netproxy.h"
#include "platform/foundation/runloop.h"

namespace qx::bench {

bool MakeSeededFile(const std::string& path, long long bytes, uint32_t seed) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<unsigned char> buf(1 << 20);
  uint32_t x = seed;
  // Whole 1 MiB blocks are written, and x runs on from block to block, so the content does not
  // repeat at each block.
  for (long long done = 0; done < bytes; done += static_cast<long long>(buf.size())) {
    for (unsigned char& b : buf) {
      x = x * 1664525u + 1013904223u;
      // The top byte is used because the low bits of such a generator repeat after short cycles.
      b = static_cast<unsigned char>(x >> 24);
    }
    if (fwrite(buf.data(), 1, buf.size(), f) != buf.size()) {
      fclose(f);
      return false;
    }
  }
  // Closing flushes buffered data, so a full disk may only show here.
  return fclose(f) == 0;
}

std::string FileMd5(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  MD5_CTX ctx;
  MD5Init(&ctx);
  std::vector<unsigned char> buf(1 << 20);
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) {
    MD5Update(&ctx, buf.data(), static_cast<unsigned>(n));
  }
  // fread returns 0 both at the end and on an error; this tells them apart.
  const bool readAll = !ferror(f);
  fclose(f);
  if (!readAll) return "";
  MD5Final(&ctx);
  std::string hex;
  char two[3];
  for (unsigned char b : ctx.digest) {
    snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

std::string PrepareTransferBench(const std::string& name, long long maxDownload) {
  std::string tmpl = "/tmp/" + name + ".XXXXXX";
  if (!mkdtemp(tmpl.data())) return "";
  qx::SetDataRoot(tmpl + "/root");
  qx::RunLoop::Main().BindToCurrentThread();
  qx::NetworkProxy::SetProxy(qx::ProxyConfig{});
  QXNetConnMgr::Instance()->SetMaxDownloadSize(static_cast<uint64_t>(maxDownload));
  return tmpl;
}

void RunCurlDownloads(benchmark::State& state, const std::string& url, const std::string& out,
                      const std::string& md5) {
  const std::string cmd = "curl -s --noproxy '*' -o '" + out + "' '" + url + "'";
  for (auto _ : state) {
    // Removes the previous copy, so it cannot pass the check for a download that wrote nothing.
    unlink(out.c_str());
    int rc = system(cmd.c_str());
    state.PauseTiming();
    bool ok = rc == 0 && FileMd5(out) == md5;
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError("curl's file differs from the source");
      break;
    }
  }
}

}  // namespace qx::bench
