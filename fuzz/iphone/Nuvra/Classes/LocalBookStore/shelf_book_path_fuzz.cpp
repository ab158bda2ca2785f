// A book's stored FilePath through the shelf's path rule: an accepted name is one plain file
// name and its path lies in the books folder, also when a file of that name is a link.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "iphone/Nuvra/Classes/LocalBookStore/KVLocalBookStoreViewController.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "platform/foundation/dataroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string books = [] {
    qx::SetDataRoot(qx::fuzz::TempDir() + "/root");
    std::string folder = KVLocalBookStoreViewController::booksFolder();
    PLOV_CommonStuff::createDir(folder);
    // One name in the folder leads out of it.
    (void)::symlink("/etc/hostname", (folder + "/out.epub").c_str());
    return folder;
  }();
  const std::string filePath(reinterpret_cast<const char*>(data), size);
  const std::string path = KVLocalBookStoreViewController::bookFilePath(filePath);
  if (path.empty()) return 0;
  if (path != books + "/" + filePath) __builtin_trap();
  if (filePath.empty() || filePath.find('/') != std::string::npos ||
      filePath.find("..") != std::string::npos)
    __builtin_trap();
  for (unsigned char c : filePath) {
    if (c < 0x20 || c == 0x7F || c == '\\') __builtin_trap();
  }
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) {
    char folder[PATH_MAX];
    if (!::realpath(books.c_str(), folder)) __builtin_trap();
    if (std::string(resolved).compare(0, std::string(folder).size() + 1, std::string(folder) + "/") != 0)
      __builtin_trap();
  }
  return 0;
}
