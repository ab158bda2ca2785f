// PLOV_File: one entry of the book download queue: its address, its name and id, where the
// partial and the finished copy lie, the sizes and times as texts, and its status; it saves
// itself as an item file (an XML property list) and is built again from one.
#pragma once
#include <string>

#include "platform/foundation/plist.h"

/// Main thread. Sizes and times are texts, as the item files hold them.
class PLOV_File {
 public:
  enum Status {
    kNew = 0, kWaiting = 1, kRequested = 2, kRunning = 3,
    kPaused = 4, kStopped = 5, kTimedOut = 6, kDone = 7,
  };
  static constexpr const char* kTempFolder = "dmtmp";

  PLOV_File() = default;

  /// The file name an address is kept under: the upper-case MD5 of the whole address, plus
  /// its extension when that is a book or picture type. Distinct addresses never share a file
  /// however their last components match, and no server-chosen text becomes a path.
  static std::string fileNameForUrl(const std::string& url);
  /// The address's path extension without the dot ("" when none).
  static std::string extensionOfUrl(const std::string& url);
  /// True for http and https addresses of a sane length.
  static bool isAcceptableUrl(const std::string& url);
  /// True when `subPath` is relative, made of plain names (no "." or ".."), not a folder the
  /// queue keeps for itself.
  static bool isAcceptableSubPath(const std::string& subPath);

  /// A new item for the address, its target directly in the caches folder.
  void initWithUrl(const std::string& url);
  /// The same with the target in the caches folder's `subPath` (empty: as initWithUrl).
  void initWithUrl(const std::string& url, const std::string& subPath);
  /// A new item; the item file's values when one lies at `path`. False when the file is
  /// missing, unreadable, or names an address or paths the queue would not have made (the
  /// item is then new).
  bool initWithPlist(const std::string& path);
  /// A new item taking the status dictionary's values; false (a new item) on a dictionary the
  /// queue would not have written (see initWithPlist).
  bool initWithDictionary(const qx::PlistValue& dict);

  /// receiveSize from the partial file's length when the partial file exists.
  void reCalReceiveSize();
  /// The twelve keys, in their order.
  qx::PlistValue fileStatus() const;
  std::string plistPath() const;
  /// `durable` false skips the flush to disk: for progress, which the partial file's own
  /// length makes good again at the next launch.
  bool saveToPlist(bool durable = true) const;
  /// Deletes the item file, then the finished file (status 7) or the partial file. Only
  /// regular files go, never a folder or what a link points to.
  void remove() const;

  std::string fileID, fileName, fileSize = "0", receiveSize = "0", fileType, fileURL;
  std::string targetPath, tempPath, time, fileCoverImagePath, dlCompleteTime;
  int dlstatus = kNew;
  bool isFirstRecive = true;

 private:
  void applyDictionary(const qx::PlistValue& dict);
  bool pathsAreOurs() const;
};
