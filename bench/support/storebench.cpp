// The handler benchmarks' shared setup.
#include "bench/support/storebench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libs/business_model/qxglobal.h"
#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"

namespace qx {
namespace bench {

const std::string& StoreRoot(const char* tmpl) {
  static const std::string root = [tmpl] {
    // mkdtemp writes the folder's real name over the pattern's trailing X's, so it gets a writable
    // copy, terminating null included.
    std::vector<char> path(tmpl, tmpl + strlen(tmpl) + 1);
    std::string r = mkdtemp(path.data());
    qx::SetDataRoot(r);
    QXSettings::GetInstance()->SetCustomer("bench");
    QXSettings::GetInstance()->SetUserName("bench");
    return r;
  }();
  return root;
}

const std::string& SessionRoot(const char* tmpl, Session session) {
  // The first call settles the session for the whole process; a later call with the other Session
  // changes nothing and gets the same root.
  static const bool ready = [tmpl, session] {
    StoreRoot(tmpl);
    if (session == Session::kSignedIn) QXGlobal::TheOne()->SetSessionID(QXString("S"));
    else QXGlobal::TheOne()->SetOffline(1);
    return true;
  }();
  (void)ready;
  return StoreRoot(tmpl);
}

// The root element is left open: the caller appends the items and the closing tag.
std::string ReplyHead(int command, int total) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?><root no=\"" + std::to_string(command) +
         "\" errno=\"0\" totalcount=\"" + std::to_string(total) + "\" pageno=\"1\">";
}

sqlite3* AnchorStore() {
  // The path is taken from the data root on the first call, so StoreRoot or SessionRoot must have
  // run before.
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    sqlite3_open((qx::DataRoot() + "/anchor.db").c_str(), &d);
    sqlite3_exec(d, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    return d;
  }();
  return db;
}

int CountRows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  // Stays -1 also when the query is valid but gives no row.
  int n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int(s, 0);
  // Finalizing a null statement does nothing, so a failed prepare needs no branch of its own.
  sqlite3_finalize(s);
  return n;
}

// The statement is neither reset nor finalized here; that stays with the caller.
int ReadRows(sqlite3_stmt* s, int columns) {
  int rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    // DoNotOptimize keeps the compiler from discarding the otherwise unused text pointers.
    for (int c = 0; c < columns; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
    ++rows;
  }
  return rows;
}

}  // namespace bench
}  // namespace qx
