// Recording listeners and small helpers of the survey and Q&A tests.
#pragma once
#include <sqlite3.h>
#include <tinyxml.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxhandler.h"
#include "platform/foundation/runloop.h"

namespace assesstest {

struct Listeners : IMUpdateDataListener, IMSimpleResultListener, IMRatingListener {
  std::vector<int> lists;
  std::vector<int> simple;
  std::vector<std::pair<int, int>> ratings;  // (pv, result)
  void OnUpdateDataProgress(void*, int) override {}
  void OnUpdateDataFinish(void*, int r) override { lists.push_back(r); }
  void OnRequestFinish(void*, int r) override { simple.push_back(r); }
  void OnRating(void*, int pv, int r) override { ratings.emplace_back(pv, r); }
  size_t Total() const { return lists.size() + simple.size() + ratings.size(); }
  /// Runs the loop until n calls in all have come.
  bool Wait(size_t n) {
    return qx::RunLoop::Main().RunUntil([&] { return Total() >= n; }, 10);
  }
  /// Runs one request to its answer: the last list result; 100 when it was refused, 101 when
  /// nothing came, 102 when only another listener heard.
  template <typename F>
  int Run(F ask) {
    const size_t before = Total();
    if (!ask()) return 100;
    if (!Wait(before + 1)) return 101;
    return lists.empty() ? 102 : lists.back();
  }
};

/// The ids the handler lists, comma-separated, in order.
template <typename Item, typename Handler>
std::string Ids(Handler& h) {
  std::string out;
  for (int i = 0; i < h.GetItemCount(); ++i) {
    Item item;
    h.GetItem(i, item);
    out += (out.empty() ? "" : ",") + item.id;
  }
  return out;
}

/// The count a "SELECT COUNT(*) ... WHERE x = ?" gives for value in the user's database; -1
/// when it fails.
inline int CountRows(const char* sql, const char* value) {
  sqlite3* db = QXDBHelper::GetInstance(1)->GetConnection();
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  sqlite3_bind_text(s, 1, value, -1, SQLITE_TRANSIENT);
  const int n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
  sqlite3_finalize(s);
  return n;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace assesstest
