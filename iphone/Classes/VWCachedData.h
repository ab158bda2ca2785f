// VWCachedData: the stored answer of one page of the offline page cache — its key, response,
// body and, for a redirect, the request to go on with — and the versioned record it is kept
// in on disk.
#pragma once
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
  /// Reads and decodes the file; false when there is none or it is not a whole record.
  static bool ReadFile(const std::string& path, VWCachedData* out);
};
