// QXDBHelper: the two local SQLite databases "local.db" (the signed-in user's, and the root
// one that outlives accounts), their schema version (13), the migration ladder and "cacheinfo";
// plus the checked-identifier helpers every table name passes through.
#pragma once
#include <string>

struct sqlite3;

/// Told just before a connection of either database closes, so what it keeps prepared on it
/// is finalized and the file really closes (a connection with statements left lives on).
/// Main thread; borrowed: a listener removes itself before it goes.
class IMConnectionCloseListener {
 public:
  virtual void OnConnectionClosing(sqlite3* db) = 0;

 protected:
  ~IMConnectionCloseListener() = default;
};

/// Main thread. Two process-wide objects (type 1 user, type 0 root), never deleted.
/// Failures are logged and answered as null or false; nothing is thrown.
class QXDBHelper {
 public:
  static constexpr int kVersion = 13;
  static constexpr const char* kCacheInfo = "cacheinfo";

  /// The object of that type (1 user, 0 root); null for any other type.
  static QXDBHelper* GetInstance(int type);

  /// The open connection, brought to version 13 (one transaction per step; a failing step
  /// keeps the version it started from and ends the ladder), with "cacheinfo" in the user
  /// database. The user database opens only for a known user (a session id, or an offline
  /// log-in, and both names set) and follows that user: a change of user reopens it. Null
  /// when it cannot be opened (a half-made handle is closed) or no user is known.
  sqlite3* GetConnection();
  /// Closes the connection (the close listeners told first); the next GetConnection opens the
  /// file again. A change of user closes the previous user's connection the same way.
  void CloseConnection();
  /// Adding one already added, or removing one never added, changes nothing.
  static void AddCloseListener(IMConnectionCloseListener* listener);
  static void RemoveCloseListener(IMConnectionCloseListener* listener);
  /// The file of the open connection; empty when closed.
  const std::string& Path() const { return m_path; }
  int Type() const { return m_type; }

  /// Empties "cacheinfo" of this object's database; false when it is not open or fails.
  bool ClearCacheTable();

  static bool CreateCacheTable(sqlite3* db);
  /// "PRAGMA user_version", 0 when it cannot be read.
  static int GetVersion(sqlite3* db);
  /// Drops every table ("cacheinfo" too) in one transaction; true when one was dropped.
  static bool DeleteAllTables(sqlite3* db);

  /// Runs one migration step old -> old+1 inside its own transaction; false (rolled back, the
  /// version kept) when a statement fails. Statements on tables that do not exist are skipped.
  bool Upgrade(sqlite3* db, int oldVersion);

  // Checked identifiers: the only way table names reach SQL text.
  /// The name itself when it is made of [A-Za-z0-9_] only and does not begin with "h_";
  /// otherwise "h_" and the lower-case hex of its bytes. Empty stays empty.
  static std::string SafeTableName(const std::string& name);
  /// The safe name in double quotes, ready for SQL text.
  static std::string Quoted(const std::string& name);
  static bool TableExists(sqlite3* db, const std::string& name);
  static bool ColumnExists(sqlite3* db, const std::string& table, const char* column);
  /// sqlite3_exec with the failure logged ("exec %s failed.error:%s"); statements without
  /// values only.
  static bool Exec(sqlite3* db, const std::string& sql);

  /// Tests: closes both connections so the next use opens the files of the data root then.
  static void ResetForTesting();

 private:
  explicit QXDBHelper(int type) : m_type(type) {}
  bool CurrentPath(std::string* path) const;
  bool PathKey(std::string* key) const;
  void Open(const std::string& path);
  void Migrate();

  int m_type;
  sqlite3* m_db = nullptr;
  std::string m_path;
  std::string m_key;  // what m_path was made from (PathKey); empty when closed
};
