// Download item files and the completed list as a new launch meets them: an accepted item
// names only places inside the caches folder, saves and loads back unchanged, and a queue
// restored from the files registers nothing that was refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "iphone/Nuvra/Libs/PLOV_Libs/PLOV_DownloadManager.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/plist.h"

namespace {

bool Inside(const std::string& path, const std::string& folder) {
  return path.compare(0, folder.size() + 1, folder + "/") == 0 &&
         path.find("/../") == std::string::npos && path.find("/./") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool rooted = [] { qx::SetDataRoot(qx::fuzz::TempDir() + "/root"); return true; }();
  (void)rooted;
  const std::string caches = PLOV_CommonStuff::getAppLibCaches();
  const std::string tmp = caches + "/dmtmp";
  PLOV_CommonStuff::removeDir(caches);
  PLOV_CommonStuff::createDir(tmp);
  // Seeds say "@CACHES@" for this process's caches folder, so valid items stay reachable.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; (at = bytes.find("@CACHES@", at)) != std::string::npos; at += caches.size())
    bytes.replace(at, 8, caches);
  const uint8_t* in = reinterpret_cast<const uint8_t*>(bytes.data());
  const std::string path = tmp + "/item.plist";
  qx::fuzz::WriteFile(path, in, bytes.size());

  PLOV_File item;
  if (item.initWithPlist(path)) {
    if (!Inside(item.targetPath, caches) || !Inside(item.tempPath, tmp)) __builtin_trap();
    if (item.fileID != PLOV_CommonStuff::md5(item.fileName)) __builtin_trap();
    if (!item.saveToPlist()) __builtin_trap();
    PLOV_File back;
    if (!back.initWithPlist(item.plistPath())) __builtin_trap();
    if (qx::SerializePlist(back.fileStatus()) != qx::SerializePlist(item.fileStatus())) __builtin_trap();
  }

  // The same bytes as the completed list, beside the item file: restore takes what it can.
  qx::fuzz::WriteFile(caches + "/dmsession/complete.plist", in, bytes.size());
  {
    PLOV_DownloadManager queue;
    for (const PLOV_File& f : queue.getRequestDownloadingList())
      if (!Inside(f.targetPath, caches) || f.dlstatus != PLOV_File::kPaused) __builtin_trap();
    for (const PLOV_File& f : queue.getRequestCompleteList())
      if (!Inside(f.targetPath, caches)) __builtin_trap();
    if (queue.currentDonwloadingCount() != 0) __builtin_trap();
  }
  PLOV_CommonStuff::removeDir(caches);
  return 0;
}
