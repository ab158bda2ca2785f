// NuvraKitSetting: where the reader kit learns the book database it shares with the
// application: the SQLite connection and the lock that guards every statement on it.
// Partial: the kit keeps what it was given for its own statements; its annotation store
// does not use it yet.
#pragma once
#include <mutex>

struct sqlite3;

class NuvraKitSetting {
 public:
  /// Borrowed, never closed or freed: the application owns both for the life of the process.
  /// `database` is null when the file was missing or failed to open; each call replaces
  /// the pair of the call before. Any thread.
  static void setDataBase(sqlite3* database, std::mutex* lock);

  /// The pair given last, read together so a kit thread never sees one call's connection
  /// with another call's lock. Null until the first call.
  struct Shared {
    sqlite3* database = nullptr;
    std::mutex* lock = nullptr;
  };
  static Shared dataBase();
};
