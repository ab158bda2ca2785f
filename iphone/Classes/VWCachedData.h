// VWCachedData: the stored answer of one page of the offline page cache — its key, response,
// body and, for a redirect, the request to go on with — and the versioned record it is kept
// in on disk.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "libs/network/urlload/urlrequest.h"

class VWCachedData {
 public:
  static constexpr unsigned kVersion = 1;
  static constexpr size_t kMaxHeaders = 256;
  static constexpr size_t kMaxBodyBytes = 256u * 1024 * 1024;

  /// The cache key (the URL without its session id) the record was stored under; a record
  /// read back for another key is not its answer.
  std::string key;
  qx::url::URLResponse response;
  std::string data;
  /// Only for a stored redirect.
  std::unique_ptr<qx::url::URLRequest> redirectRequest;

  /// The record's bytes.
  std::string Encode() const;
  /// Reads a record; false (out unchanged) for anything but one whole record of this version:
  /// every length is checked against what is left before it is used.
  static bool Decode(const std::string& bytes, VWCachedData* out);

  /// Writes the record beside `path` and renames it into place, readable by the user only;
  /// false when it could not be written.
  bool WriteFile(const std::string& path) const;
  /// Reads and decodes the file as Decode does, the body straight into `data`; false when
  /// there is none or it is not a whole record.
  static bool ReadFile(const std::string& path, VWCachedData* out);
};

/// Writes one record whose body arrives in pieces, so the body is never held in memory:
/// Begin writes everything before the body to a new file beside `path`, Append adds body
/// bytes, Commit ends the record and renames it into place. A file never committed (a
/// failure, Abandon, destruction) is removed, so a cut page never replaces a stored one.
class VWCachedDataWriter {
 public:
  VWCachedDataWriter() = default;
  ~VWCachedDataWriter() { Abandon(); }
  VWCachedDataWriter(const VWCachedDataWriter&) = delete;
  VWCachedDataWriter& operator=(const VWCachedDataWriter&) = delete;

  /// `record`'s data are the body's first bytes. False when the file could not be made.
  bool Begin(const std::string& path, const VWCachedData& record);
  /// False (and the file removed) when it could not be written or the body grew past
  /// kMaxBodyBytes.
  bool Append(const char* bytes, size_t n);
  /// False (and the file removed) when the record could not be ended or put in place.
  bool Commit();
  void Abandon();

 private:
  std::string path_;
  std::string tmp_;
  std::string tail_;        // what follows the body
  off_t lengthAt_ = 0;      // where the body's length goes once it is known
  uint64_t bodyBytes_ = 0;
  int fd_ = -1;
};
