// Bundle: the application's read-only resources folder (pictures, settings templates) and its
// strings tables, so screens show LocalizedString("exam") rather than literal texts.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace qx {

using StringsTable = std::map<std::string, std::string>;

/// Parses the bytes of a ".strings" table: entries `"key" = "value";` (or `"key";`, whose value
/// is the key), with the escapes \" \\ \n \t \r \uXXXX \UXXXX, // and /* */ comments, UTF-8 with
/// or without BOM, or UTF-16 with BOM. A broken entry is skipped up to the end of its line and
/// counted; later entries still load; a repeated key keeps its last value. Answers the count
/// of skipped entries.
int ParseStringsTable(const std::string& bytes, StringsTable* out);

class Bundle {
 public:
  /// The application's bundle over BundleDir() (followed when SetBundleDir changes it).
  static Bundle& Main();
  /// A bundle over a fixed folder.
  explicit Bundle(std::string dir);
  ~Bundle();
  Bundle(const Bundle&) = delete;
  Bundle& operator=(const Bundle&) = delete;

  std::string ResourceDir() const;

  /// The path of an existing resource "name.type" (`type` may be empty, `name` may name a
  /// sub-folder as "a/b"), or "" when it does not exist or would leave the folder (absolute
  /// names, "..", "." or empty parts, NUL, symbolic links pointing outside).
  std::string PathForResource(const std::string& name, const std::string& type = "") const;

  /// The text of `key` in the table "<table>.strings" (default "Localizable"). A key without
  /// an entry gives `fallback` when that is not empty, else the key itself. Tables are read
  /// once and kept; any thread.
  std::string LocalizedString(const std::string& key, const std::string& fallback = "",
                              const std::string& table = "") const;
  /// The text of `key` in the table, or nothing when the table or the entry is missing.
  std::optional<std::string> FindLocalizedString(const std::string& key,
                                                 const std::string& table = "") const;
  /// Forgets the tables read so far (tests that rewrite a table).
  void ClearCache();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Bundle::Main().LocalizedString(key): the default table, the key when it has no entry.
std::string LocalizedString(const std::string& key);
/// The default table's text of `key`, or "" when it has no entry (screens that show nothing
/// rather than a key).
std::string LocalizedStringOrEmpty(const std::string& key);

}  // namespace qx
