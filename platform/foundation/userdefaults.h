// UserDefaults: the small typed key-value store of preferences that outlives the process
// ("viewBundle", "OpenPush", guide flags ...), kept in one text file under the data root.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class UserDefaults {
 public:
  /// The process's store: DataRoot()/Preferences/defaults.txt, loaded on first use.
  static UserDefaults& Standard();

  /// A store over `path` (tests, tools). Loads the file now; a missing file is empty.
  explicit UserDefaults(std::string path);
  /// Saves pending changes.
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // Getters convert between scalar kinds the way the phone's defaults did: a string "12"
  // reads as int 12, a number reads as its text, "YES"/"true"/a non-zero number as true.
  // A missing key, or one that cannot convert (an array read as an int), gives `fallback`.
  bool Has(const std::string& key) const;
  std::string GetString(const std::string& key, const std::string& fallback = "") const;
  int64_t GetInt(const std::string& key, int64_t fallback = 0) const;
  bool GetBool(const std::string& key, bool fallback = false) const;
  double GetDouble(const std::string& key, double fallback = 0) const;
  /// Empty when missing or not an array.
  std::vector<std::string> GetStringArray(const std::string& key) const;
  /// A dictionary of texts; empty when missing or not a dictionary.
  std::map<std::string, std::string> GetStringMap(const std::string& key) const;

  void SetString(const std::string& key, const std::string& value);
  void SetInt(const std::string& key, int64_t value);
  void SetBool(const std::string& key, bool value);
  void SetDouble(const std::string& key, double value);
  void SetStringArray(const std::string& key, const std::vector<std::string>& value);
  void SetStringMap(const std::string& key, const std::map<std::string, std::string>& value);
  void Remove(const std::string& key);
  std::vector<std::string> Keys() const;

  /// Writes pending changes to the file (atomically). True when nothing was pending or the
  /// write succeeded; on failure the changes stay pending and the old file is untouched.
  bool Synchronize();
  /// Drops unsaved changes and reads the file again.
  void Reload();

  const std::string& path() const { return path_; }
  /// Lines the last load could not read (a damaged file). The damaged file itself is kept
  /// beside as "<path>.damaged" before the next save replaces it.
  int damagedLines() const;

 private:
  struct Impl;
  std::string path_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qx
