/*
 * Handles files and folders through POSIX calls, converts dates and sizes to and from short texts,
 * downloads small files and compares version texts. The functions keep no state here and need no
 * order of calls. Failures come back as return values: false, an empty string or an empty
 * optional. The text forms lose detail, so a round trip is not exact: dates drop the year and
 * sizes keep two decimals. Version queries read the bundle, and the comparison walks both texts
 * one component at a time.
 */
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"

#include <ftw.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "libs/network/qxhttpsync.h"
#include "libs/tools/qxlogger.h"
#include "libs/tools/qxmd5.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dataroot.h"
#include "platform/foundation/fileio.h"
#include "platform/foundation/reachability.h"

namespace {

// stat follows links, so a link to a folder counts as a folder and createDir accepts it.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// remove() takes both files and empty folders. A non-zero result stops the walk, so after one
// failure the remaining entries stay and removeDir returns false.
int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path) == 0 ? 0 : -1;
}

// Two digits at s[0..1] within [lo, hi].
bool TwoDigits(const char* s, int lo, int hi, int* out) {
  if (s[0] < '0' || s[0] > '9' || s[1] < '0' || s[1] > '9') return false;
  *out = (s[0] - '0') * 10 + (s[1] - '0');
  // The value is already written when the range test fails, so the output means something only
  // when the result is true.
  return *out >= lo && *out <= hi;
}

// The leading decimal digits of a version component; 0 without any.
long Component(const std::string& text, size_t* pos) {
  long value = 0;
  size_t i = *pos;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Growth stops at nine digits, at most 999999999, which fits even a 32-bit long. Further
    // digits are skipped, so components differing only after the ninth count as equal.
    if (value < 100000000) value = value * 10 + (text[i] - '0');
    ++i;
  }
  while (i < text.size() && text[i] != '.') ++i;
  *pos = i < text.size() ? i + 1 : i;
  return value;
}

}  // namespace

std::string PLOV_CommonStuff::getAppDocumentPath() { return qx::DataRoot() + "/Documents"; }

std::string PLOV_CommonStuff::getAppLibCaches() { return qx::DataRoot() + "/Library/Caches"; }

bool PLOV_CommonStuff::isPathExist(const std::string& path) {
  struct stat st;
  // Following links makes a dangling link count as absent here, although removeDir can still
  // remove it.
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool PLOV_CommonStuff::createDir(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  if (isPathExist(path)) return false;  // a file holds the name
  return qx::MakeDirs(path);
}

bool PLOV_CommonStuff::removeDir(const std::string& path) {
  struct stat st;
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  // lstat looks at the link itself, so a path that is a link to a folder lands here and only the
  // link goes.
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0;
  // Depth first, on the links themselves: a link inside never takes its target with it.
  return nftw(path.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS) == 0;
}

std::string PLOV_CommonStuff::md5(const std::string& text) {
  return MD5Hex(text.data(), strnlen(text.data(), text.size()));
}

std::string PLOV_CommonStuff::dateToString(const QXDateTime& date) {
  // Shifts from the date's own epoch to the Unix one. floor rounds down before 1970 too, where the
  // cast alone would round -0.5 up to 0.
  time_t t = static_cast<time_t>(std::floor(date.AbsoluteTime() + QXDateTime::kSince1970));
  struct tm tm;
  if (!localtime_r(&t, &tm)) return std::string();
  char buf[32];
  strftime(buf, sizeof buf, "%m-%d %H:%M:%S", &tm);
  return buf;
}

std::optional<QXDateTime> PLOV_CommonStuff::stringToDate(const std::string& text) {
  // "MM-dd HH:mm:ss", nothing more or less.
  if (text.size() != 14 || text[2] != '-' || text[5] != ' ' || text[8] != ':' || text[11] != ':')
    return std::nullopt;
  struct tm tm {};
  const char* s = text.c_str();
  int month, day;
  // The length check above keeps these fixed offsets inside the text. A leap second, 60, is
  // refused.
  if (!TwoDigits(s, 1, 12, &month) || !TwoDigits(s + 3, 1, 31, &day) ||
      !TwoDigits(s + 6, 0, 23, &tm.tm_hour) || !TwoDigits(s + 9, 0, 59, &tm.tm_min) ||
      !TwoDigits(s + 12, 0, 59, &tm.tm_sec)) {
    return std::nullopt;
  }
  tm.tm_year = 100;  // 2000, the year of a text without one
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  // Lets mktime decide whether daylight saving applies on that date.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  // mktime normalises impossible days: 02-31 becomes 2 March, so tm_mday is 2 instead of 31. 02-29
  // passes, since 2000 is a leap year.
  if (t == static_cast<time_t>(-1) || tm.tm_mday != day) return std::nullopt;  // 02-31
  return QXDateTime(static_cast<double>(t) - QXDateTime::kSince1970);
}

std::string PLOV_CommonStuff::fileSizeToString(float size) {
  char buf[64];
  // The unit is chosen before rounding, so 1572864 gives "1.50M" but 1048575 gives "1024.00K".
  if (size >= 1073741824.0f) {
    snprintf(buf, sizeof buf, "%1.2fG", static_cast<double>(size / 1024 / 1024 / 1024));
  } else if (size >= 1048576.0f) {
    snprintf(buf, sizeof buf, "%1.2fM", static_cast<double>(size / 1024 / 1024));
  } else if (size >= 1024.0f) {
    snprintf(buf, sizeof buf, "%1.2fK", static_cast<double>(size / 1024));
  } else {
    snprintf(buf, sizeof buf, "%1.2fB", static_cast<double>(size));
  }
  return buf;
}

float PLOV_CommonStuff::stringToFileSize(const std::string& text) {
  const std::string head = text.substr(0, 1000);
  // Larger units come first so that "1.5GB" is cut at the G. Looking for B first would leave
  // "1.5G" with a factor of 1.
  const struct { char letter; float factor; } kUnits[] = {
      {'G', 1073741824.0f}, {'M', 1048576.0f}, {'K', 1024.0f}, {'B', 1.0f}};
  for (const auto& u : kUnits) {
    size_t at = head.find(u.letter);
    if (at != std::string::npos) return strtof(head.substr(0, at).c_str(), nullptr) * u.factor;
  }
  // No unit letter in the first 1000 characters: the leading number is taken as bytes.
  return strtof(text.c_str(), nullptr);
}

bool PLOV_CommonStuff::getRemoteFile(const std::string& url, const std::string& localFile,
                                     size_t maxBytes, double timeoutSec) {
  if (url.empty() || localFile.empty()) return false;
  char stamp[64];
  const double now = static_cast<double>(qx::Clock::WallSeconds()) - QXDateTime::kSince1970;
  snprintf(stamp, sizeof stamp, "%f", now);
  // The stamp is a bare query item without a name, joined with "&" when the address already has a
  // query: "a.png?x=1" gets "&" and the stamp.
  const std::string address = url + (url.find('?') != std::string::npos ? "&" : "?") + stamp;
  QXHttpSync::Options options;
  options.maxBytes = maxBytes;
  options.timeoutSec = timeoutSec;
  QXSyncReply reply = QXHttpSync::Get(address, options);
  if (!reply.Succeeded()) {
    QXLOG(LOG_MODULE_NETWORK, LOG_LVL_W, "remote file not stored: code %u, status %d",
          reply.code, reply.status);
    return false;
  }
  return qx::WriteFileAtomically(localFile, reply.body, 0644);
}

std::string PLOV_CommonStuff::getDeviceVersion() {
  struct utsname u;
  return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string PLOV_CommonStuff::GetCurrntNetworkStatus() {
  switch (qx::Reachability::StatusForHost(kReachabilityHost)) {
    case qx::NetworkStatus::kWiFi: return "wifi";
    case qx::NetworkStatus::kCellular: return "3g";
    // No connection shares the empty result below.
    case qx::NetworkStatus::kNone: break;
  }
  return std::string();
}

bool PLOV_CommonStuff::connectedToNetwork() { return qx::Reachability::IsReachable(); }

std::string PLOV_CommonStuff::appVersion() {
  return qx::Bundle::Main().LocalizedString("CFBundleShortVersionString", "1.0", "Info");
}

std::string PLOV_CommonStuff::build() {
  // Falling back to the version makes the two texts equal, so versionBuild then leaves out the
  // parentheses.
  return qx::Bundle::Main().LocalizedString("CFBundleVersion", appVersion(), "Info");
}

std::string PLOV_CommonStuff::versionBuild() {
  const std::string version = appVersion();
  const std::string b = build();
  std::string text = "v" + version;
  // Version 2.1 with build 2.1.7 gives "v2.1(2.1.7)".
  if (version != b) text += "(" + b + ")";
  return text;
}

bool PLOV_CommonStuff::hasNewVersion(const std::string& version) {
  return isVersionGreater(appVersion(), version);
}

bool PLOV_CommonStuff::isVersionGreater(const std::string& mine, const std::string& theirs) {
  size_t a = 0, b = 0;
  // Runs until both texts are used up, the shorter one supplying zeros: "1.2.1" beats "1.2" by 1
  // against 0, while "1.2.0" and "1.2" are equal and give false. Component moves at least one
  // character each time, so the loop ends.
  while (a < mine.size() || b < theirs.size()) {
    long x = a < mine.size() ? Component(mine, &a) : 0;
    long y = b < theirs.size() ? Component(theirs, &b) : 0;
    if (x != y) return x > y;
  }
  return false;
}
