// A downloaded courseware package as the server (or anyone on the way) may send it: unpacked
// the way the download manager does, with small caps. Whatever the archive holds, nothing may
// appear outside the unpack folder, a refused package leaves no folder at all, and an entry
// page, when found, must stay inside it.
#include <dirent.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "libs/business_model/content/qxcourseunpack.h"

namespace {

// Whether a folder holds nothing but the names given (or is missing).
bool OnlyHolds(const std::string& dir, const char* a, const char* b) {
  DIR* d = opendir(dir.c_str());
  if (!d) return true;
  bool ok = true;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != ".." && name != a && name != b) ok = false;
  }
  closedir(d);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sandbox = qx::fuzz::TempDir() + "/unpack";
  qx::fuzz::Remove(sandbox);
  QXUnpackJob job;
  job.courseId = "c";
  job.coursewareId = "w";
  job.package = sandbox + "/package.zip";
  job.destination = sandbox + "/out/w/";
  job.maxBytes = 4u << 20;
  job.maxEntries = 64;
  qx::fuzz::WriteFile(job.package, data, size);
  std::atomic<bool> running{true};
  QXUnpackResult result = QXUnpackPackage(job, running);
  if (!OnlyHolds(sandbox, "package.zip", "out") || !OnlyHolds(sandbox + "/out", "w", "w")) __builtin_trap();
  if (result.code != UNPACK_OK && result.code != UNPACK_NO_ENTRY_PAGE && !OnlyHolds(sandbox + "/out", "", ""))
    __builtin_trap();  // a package that did not unpack whole leaves nothing behind
  if (result.Complete()) {
    std::string rel;
    bool dir = false;
    const std::string page = result.entryfilepath.substr(0, result.entryfilepath.find_first_of("?#"));
    if (!QXSafeEntryName(page.data(), page.size(), &rel, &dir)) __builtin_trap();
  } else if (!result.entryfilepath.empty()) {
    __builtin_trap();  // an incomplete package never names an entry page
  }
  qx::fuzz::Remove(sandbox);
  return 0;
}
