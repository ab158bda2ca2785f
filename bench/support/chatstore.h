// What every chat benchmark starts from: a new data root with user "bench" signed in, and
// the anchor's runs reading the chat store straight with SQLite.
#pragma once
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

namespace qx::bench {

/// A new folder made the data root; name is its prefix. In memory (/dev/shm) when asked and
/// there is one (our side stores, an anchor that writes little would have disk flushes
/// measured against nothing), else under /tmp. "" when none can be made.
std::string NewChatRoot(const char* name, bool inMemory);

/// Customer and user "bench" with the chat address jid, and a session.
void SetChatUser(const std::string& jid);

/// The anchor's side: the store at path opened read-only, then read(db) on every iteration,
/// a null answer meaning right; any other answer ends the run as its error.
template <class Read>
void RunOnStore(benchmark::State& state, const std::string& path, Read read) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return state.SkipWithError("cannot open the store");
  }
  for (auto _ : state)
    if (const char* e = read(db)) {
      state.SkipWithError(e);
      break;
    }
  sqlite3_close(db);
}

}  // namespace qx::bench
