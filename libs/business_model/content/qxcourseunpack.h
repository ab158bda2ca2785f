// QXUnpackPackage: unpacks one downloaded courseware package (a zip archive) into its own
// folder on a worker thread and finds its entry page in "scorm.xml". Entry names are outside
// input: each is checked before anything is written, and totals are capped.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

/// How an unpacking ended.
enum QXUnpackCode {
  UNPACK_OK = 0,             // every entry written and the entry page found
  UNPACK_NO_ENTRY_PAGE = 1,  // every entry written, but no "scorm.xml", no "item" or no usable "href"
  UNPACK_NOT_ZIP = 2,        // missing file, a media file or a damaged archive
  UNPACK_BAD_NAME = 3,       // an entry name that would leave the folder (or holds NUL)
  UNPACK_TOO_LARGE = 4,      // more bytes or entries than the caps allow
  UNPACK_READ_FAILED = 5,    // the archive broke inside an entry
  UNPACK_WRITE_FAILED = 6,   // a folder or file could not be written
  UNPACK_STOPPED = 7,        // the manager went away between entries
};

/// The work of one unpacking: a copy, so the worker never reads the live queue.
struct QXUnpackJob {
  static constexpr uint64_t kMaxBytes = 2ull << 30;  // a course package is far below this
  static constexpr int kMaxEntries = 20000;

  unsigned serial = 0;
  std::string courseId;
  std::string coursewareId;
  std::string package;      // full path of the downloaded file
  std::string destination;  // the courseware's unpack folder, ending in "/"
  uint64_t maxBytes = kMaxBytes;
  int maxEntries = kMaxEntries;
};

/// What the main thread applies, by the ids it names.
struct QXUnpackResult {
  unsigned serial = 0;
  std::string courseId;
  std::string coursewareId;
  int code = UNPACK_NOT_ZIP;
  std::string entryfilepath;  // set only with UNPACK_OK
  bool Complete() const { return code == UNPACK_OK; }
};

/// Any thread. Touches only the job's package, files under its destination (created with its
/// parents) and a hidden folder beside it. The destination is replaced only by a whole
/// unpacking (UNPACK_OK or UNPACK_NO_ENTRY_PAGE); any other ending leaves it as it was and
/// nothing of the package behind. running turning false stops the work before the next entry.
QXUnpackResult QXUnpackPackage(const QXUnpackJob& job, const std::atomic<bool>& running);

/// An entry name as a relative path below the folder: "\" counts as "/", empty and "."
/// segments are dropped; false for NUL, a leading separator, a ".." segment or nothing left.
/// *isDir tells whether the name ended with a separator.
bool QXSafeEntryName(const char* name, size_t len, std::string* out, bool* isDir);
