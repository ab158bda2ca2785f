// Setup the benchmarks of the business handlers share: a fresh data root signed in as
// "bench", an anchor SQLite database opened the way ours are, and row counts to check both.
#pragma once
#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <string>

#include "libs/business_model/qxhandler.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qx {
namespace bench {

/// Once per process: a new data root made from tmpl (a mkdtemp pattern) with customer and
/// user "bench". Later calls keep the first root. The root.
const std::string& StoreRoot(const char* tmpl);

/// How the benchmark's handlers reach the server: signed in (session id "S"), or offline
/// with the replies handed over by the benchmark itself.
enum class Session { kSignedIn, kOffline };

/// StoreRoot with the session set once.
const std::string& SessionRoot(const char* tmpl, Session session);

/// The opening of a reply page to command: no errors, `total` items, page 1.
std::string ReplyHead(int command, int total);

/// "anchor.db" in the data root in WAL mode with synchronous NORMAL, as the handlers' own
/// databases; opened on the first call and kept open.
sqlite3* AnchorStore();

/// The integer the first row of sql gives; -1 when it fails.
int CountRows(sqlite3* db, const std::string& sql);

/// Steps s to its end, reading the text of its first `columns` columns of every row as a
/// list reading its cache does; the rows read.
int ReadRows(sqlite3_stmt* s, int columns);

/// Hands list the reply xml as the answer to command on every iteration, parsed afresh each
/// time as the session parses it; Arm() readies the list for the answer.
template <class List>
void StoreReplies(benchmark::State& state, List& list, unsigned command, const std::string& xml) {
  for (auto _ : state) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    list.Arm();
    list.OnSessionCmd(command, 0, &doc);
  }
}

/// Keeps the last list result; -99 before one.
struct LastResult : IMUpdateDataListener {
  int last = -99;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int result) override { last = result; }
};

}  // namespace bench
}  // namespace qx
