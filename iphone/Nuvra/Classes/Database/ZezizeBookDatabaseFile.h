// ZezizeBookDatabaseFile: putting the book database's file in place at start-up: a copy of
// the bundle's prepared file, or a new file made from the bundle's SQL template; and setting
// aside, once, a file of the first schema the database had (table "book"), which only tests
// ever wrote. Every new file is made beside its target and linked into place, so neither a
// half-made file nor a race ever replaces a file that stands there.
#pragma once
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
  /// When `path` is a database of the first schema (a table "book" and no "FileInfo"),
  /// moves it to `path` + ".old" (never over a file there) and answers true. Any other
  /// file, a database or not, stays where it is.
  static bool setAsideFirstSchema(const std::string& path);
};
