/*
 * Stores bytes under a fresh name in the caches folder; mkstemps picks the name and creates the
 * file in one step, so an existing picture is never overwritten.
 */
#include "iphone/Classes/QXCachePicture.h"

#include "libs/tools/qxpath.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

std::string QXWriteNewCachePicture(const std::string& pattern, const std::string& bytes) {
  const size_t run = pattern.rfind("XXXXXX");
  if (run == std::string::npos) return "";
  std::string dir = QXPath(QXPath::PATH_CACHES).String().Utf8();
  if (dir.empty()) return "";
  if (dir.back() != '/') dir += '/';
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string name = dir + pattern;
  // The length of what follows the run: "answer-XXXXXX.jpg" gives 17 - 7 - 6 = 4, for ".jpg".
  const int suffix = static_cast<int>(pattern.size() - run - 6);
  const int fd = mkstemps(name.data(), suffix);  // 0600
  if (fd < 0) return "";
  size_t done = 0;
  while (done < bytes.size()) {
    // One write may take fewer bytes than asked, so the loop goes on from what is done.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool ok = done == bytes.size() && fsync(fd) == 0;
  close(fd);
  if (!ok) {
    unlink(name.c_str());
    return "";
  }
  return name;
}
