// ZezizeBookDatabaseFile: putting the book database's file in place at start-up: a copy of
// the bundle's prepared file, or a new file made from the bundle's SQL template; and moving,
// once, a file of the first schema the database had (table "book") to the current one with
// its rows. Every new file is made beside its target and linked into place, so neither a
// half-made file nor a race ever replaces a file that stands there.
#pragma once
#include <functional>
#include <string>

class ZezizeBookDatabaseFile {
 public:
  /// Copies `source` to `target`. False, with nothing at `target` made by us, when the
  /// target exists or the copy fails.
  static bool copyTemplate(const std::string& source, const std::string& target);
  /// Runs the SQL script at `scriptPath` into a new database at `target`, in one transaction.
  /// False, with nothing at `target` made by us, when the target exists, the script is
  /// missing or any of its statements fails.
  static bool createFromScript(const std::string& scriptPath, const std::string& target);
  enum class Migration {
    kNone,      // not a file of the first schema (or no file): nothing done
    kMigrated,  // the rows are in a file of the current schema at `path`; the old one is ".old"
    kFailed,    // `path` stays as it was; *report says why
  };
  /// Makes a file of the current schema (by `makeCurrent`, given the path to make) and
  /// copies the books, groups, reading history and downloads of the first schema's file at
  /// `path` (a table "book" and no "FileInfo") into it in one transaction; then the old file
  /// becomes `path` + ".old" (never over another file there) and the new one takes `path`. A
  /// write-ahead log the old file left is first taken into it (kFailed when it cannot be).
  /// An interrupted run leaves `path` as it was and runs again at the next start. *report
  /// says what was carried over or why nothing was.
  static Migration migrateFirstSchema(const std::string& path,
                                      const std::function<bool(const std::string&)>& makeCurrent,
                                      std::string* report);
};
