// Process-private temporary folder of the fuzz targets.
#include "fuzz/support/fuzzsupport.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qx::fuzz {

namespace fs = std::filesystem;

const std::string& TempDir() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* dir = [] {
    // Memory-backed when there is one: the readers write and reread files for every input.
    std::error_code ec;
    fs::path p = access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    if (ec) p = "/tmp";
    p /= "qxfuzz." + std::to_string(getpid());
    fs::create_directories(p, ec);
    auto* path = new std::string(p.string());
    std::atexit([] { Remove(TempDir()); });
    return path;
  }();
  return *dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string WriteTemp(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = TempDir() + "/" + name;
  WriteFile(path, data, size);
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

}  // namespace qx::fuzz
