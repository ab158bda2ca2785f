// Shared pieces of the training, new-content and comment tests: counting listeners, waiting
// for a number of answers, and reading the user database independently of the handlers.
#pragma once
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/runloop.h"
#include "tests/libs/business_model/bmtest.h"

namespace traintest {

/// Every listener call, in order, as "kind:result" ("update:0", "simple:-14", "rating:12/0").
struct Listeners : IMUpdateDataListener, IMSimpleResultListener, IMRatingListener {
  std::vector<std::string> calls;
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { calls.push_back("update:" + std::to_string(r)); }
  void OnRequestFinish(void*, int r) override { calls.push_back("simple:" + std::to_string(r)); }
  void OnRating(void*, int value, int r) override {
    calls.push_back("rating:" + std::to_string(value) + "/" + std::to_string(r));
  }
};

/// Runs the loop until `n` calls in all have arrived, then a little longer so a second,
/// unwanted call would show as well.
inline bool WaitCalls(const Listeners& l, size_t n) {
  bool ok = qx::RunLoop::Main().RunUntil([&] { return l.calls.size() >= n; }, 10);
  qx::RunLoop::Main().RunFor(0.05);
  return ok;
}

inline std::vector<std::string> Column(const std::string& sql, const std::vector<std::string>& params = {}) {
  std::vector<std::string> out;
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  sqlite3_stmt* s = nullptr;
  if (!db || sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (db ? sqlite3_errmsg(db) : "no database");
    sqlite3_finalize(s);
    return out;
  }
  for (size_t i = 0; i < params.size(); ++i)
    sqlite3_bind_text(s, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
  while (sqlite3_step(s) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(s, 0);
    out.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
  }
  sqlite3_finalize(s);
  return out;
}

/// Every value of every table of the user database, one text: what a dump would show.
inline std::string DumpUserDb() {
  std::string all;
  for (const std::string& table : Column("SELECT name FROM sqlite_master WHERE type = 'table'")) {
    sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &s, nullptr) != SQLITE_OK) continue;
    while (sqlite3_step(s) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        const unsigned char* t = sqlite3_column_text(s, c);
        all += t ? reinterpret_cast<const char*>(t) : "";
        all += "|";
      }
      all += "\n";
    }
    sqlite3_finalize(s);
  }
  return all;
}

/// The raw bytes of a file (and its journal), "" when missing.
inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace traintest
