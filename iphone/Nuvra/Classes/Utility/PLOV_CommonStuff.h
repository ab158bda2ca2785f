// PLOV_CommonStuff: the e-book module's shared helpers: its folders under the data root, file
// and folder operations, the upper-case MD5, the date and size texts of the download records,
// a cache-defeating remote fetch, and network, device and version queries.
#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include "libs/tools/qxdatetime.h"

/// Stateless; any thread. Folder paths carry no trailing slash.
class PLOV_CommonStuff {
 public:
  /// The documents folder, DataRoot()/Documents.
  static std::string getAppDocumentPath();
  /// The caches folder, DataRoot()/Library/Caches.
  static std::string getAppLibCaches();
  /// True when a file or folder exists at `path`.
  static bool isPathExist(const std::string& path);
  /// Creates the folder with its intermediate folders. True when a folder stands there
  /// afterwards; false when the path is taken by a file (callers go on to write into it).
  static bool createDir(const std::string& path);
  /// Removes the file, or the folder with everything in it; symbolic links inside are
  /// removed, never followed. False when nothing was there or something stayed.
  static bool removeDir(const std::string& path);
  static bool removeFile(const std::string& path) { return removeDir(path); }

  /// MD5 of the text's bytes up to the first zero byte: 32 upper-case hexadecimal digits.
  static std::string md5(const std::string& text);
  /// "MM-dd HH:mm:ss" in the local time zone (TZ).
  static std::string dateToString(const QXDateTime& date);
  /// The moment "MM-dd HH:mm:ss" names in the year 2000, local time (the text has no year);
  /// nothing for any other text.
  static std::optional<QXDateTime> stringToDate(const std::string& text);
  /// "%1.2fG" / "M" / "K" / "B" by powers of 1024.
  static std::string fileSizeToString(float size);
  /// The size a text of fileSizeToString names ("1.50M" gives 1572864); 0 without digits.
  static float stringToFileSize(const std::string& text);

  /// Fetches `url` (http or https), with the current time appended so caches on the way
  /// miss, and writes the body to `localFile` atomically: only a complete 2xx reply within
  /// `maxBytes` is written, so an error page or a cut transfer leaves the old file (or
  /// none). Blocks the calling thread (never the main loop's). True when written.
  static bool getRemoteFile(const std::string& url, const std::string& localFile,
                            size_t maxBytes = kRemoteFileCeiling, double timeoutSec = 20);
  static constexpr size_t kRemoteFileCeiling = 8u << 20;  // covers are small pictures

  /// The machine's hardware name (uname's machine field, e.g. "x86_64").
  static std::string getDeviceVersion();
  /// "wifi" or "3g" when the fixed host kReachabilityHost is reachable that way, else "".
  static std::string GetCurrntNetworkStatus();
  static constexpr const char* kReachabilityHost = "www.apple.com";
  /// True while the network is reachable at all.
  static bool connectedToNetwork();

  /// The application's version, "CFBundleShortVersionString" of the bundle's "Info" table
  /// ("1.0" without one), and its build, "CFBundleVersion" (the version without one).
  static std::string appVersion();
  static std::string build();
  /// "v<version>", followed by "(<build>)" when the two texts differ.
  static std::string versionBuild();
  /// True when the application's own version is greater than `version`.
  static bool hasNewVersion(const std::string& version);
  /// The same comparison of two version texts: dot-separated numbers compared component by
  /// component ("1.10" above "1.9"; missing components count as 0; a component's leading
  /// digits count, "2a" is 2).
  static bool isVersionGreater(const std::string& mine, const std::string& theirs);
};
