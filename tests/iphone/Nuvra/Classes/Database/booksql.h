// The book database tests' independent view of the file: SQLite's own shell, run on the file
// the database object writes, and a fresh database made from the bundle's template.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"
#include "tests/support/testenv.h"

namespace booksql {

inline std::string TemplatePath() {
  return qx::test::SourceDir() + "/iphone/Resources/BookDatabase_v1_0.sql";
}

using qx::test::ShellQuote;

/// What `sqlite3 <path> <sql>` prints (rows as "a|b", one per line), trailing newline cut.
inline std::string Shell(const std::string& path, const std::string& sql) {
  std::string out;
  FILE* p = popen(("sqlite3 " + ShellQuote(path) + " " + ShellQuote(sql) + " 2>&1").c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace booksql
