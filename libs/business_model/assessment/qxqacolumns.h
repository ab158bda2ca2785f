// Reading and binding columns of the Q&A cache tables.
#pragma once
#include <sqlite3.h>

#include <string>

namespace qx_qa {

inline std::string Text(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  return t ? reinterpret_cast<const char*>(t) : "";
}

inline void Bind(sqlite3_stmt* s, int index, const std::string& text) {
  sqlite3_bind_text(s, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

inline void Bind(sqlite3_stmt* s, int index, int value) { sqlite3_bind_int(s, index, value); }

/// Whether table exists without one of the columns (then it is an older cache to remake).
inline bool LacksColumns(sqlite3* db, const char* table, const char* const* columns, int n) {
  const std::string sql = std::string("PRAGMA table_info(") + table + ")";
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return false;
  }
  std::string names = ",";
  bool exists = false;
  while (sqlite3_step(s) == SQLITE_ROW) {
    exists = true;
    names += Text(s, 1) + ",";
  }
  sqlite3_finalize(s);
  if (!exists) return false;
  for (int i = 0; i < n; ++i)
    if (names.find(std::string(",") + columns[i] + ",") == std::string::npos) return true;
  return false;
}

}  // namespace qx_qa
