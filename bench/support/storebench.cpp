// The handler benchmarks' shared setup.
#include "bench/support/storebench.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "libs/business_model/qxsettings.h"
#include "platform/foundation/dataroot.h"

namespace qx {
namespace bench {

const std::string& StoreRoot(const char* tmpl) {
  static const std::string root = [tmpl] {
    std::vector<char> path(tmpl, tmpl + strlen(tmpl) + 1);
    std::string r = mkdtemp(path.data());
    qx::SetDataRoot(r);
    QXSettings::GetInstance()->SetCustomer("bench");
    QXSettings::GetInstance()->SetUserName("bench");
    return r;
  }();
  return root;
}

sqlite3* AnchorStore() {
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
  int n = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    n = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  return n;
}

}  // namespace bench
}  // namespace qx
