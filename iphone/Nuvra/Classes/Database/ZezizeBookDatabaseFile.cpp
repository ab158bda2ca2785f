// link() is the step that gives a finished file its name: unlike rename() it refuses to
// replace whatever appeared at the target meanwhile, so a user's database is never lost.
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabaseFile.h"

#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"

namespace {

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Gives the finished file at `temp` the name `target` and drops the temporary name.
bool LinkIntoPlace(const std::string& temp, const std::string& target, bool made) {
  bool ok = made && link(temp.c_str(), target.c_str()) == 0;
  unlink(temp.c_str());
  return ok;
}

bool HasTable(sqlite3* db, const char* name) {
  sqlite3_stmt* s = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &s,
                         nullptr) == SQLITE_OK) {
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    found = sqlite3_step(s) == SQLITE_ROW;
  }
  sqlite3_finalize(s);
  return found;
}

}  // namespace

bool ZezizeBookDatabaseFile::copyTemplate(const std::string& source, const std::string& target) {
  if (target.empty() || PLOV_CommonStuff::isPathExist(target)) return false;
  std::string temp = target + ".copy";
  unlink(temp.c_str());
  std::ifstream in(source, std::ios::binary);
  bool made = false;
  if (in) {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.close();
    made = !in.bad() && out.good();
  }
  return LinkIntoPlace(temp, target, made);
}

bool ZezizeBookDatabaseFile::createFromScript(const std::string& scriptPath,
                                              const std::string& target) {
  if (target.empty() || PLOV_CommonStuff::isPathExist(target)) return false;
  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) return false;
  std::stringstream script;
  script << in.rdbuf();
  std::string temp = target + ".new";
  unlink(temp.c_str());
  unlink((temp + "-journal").c_str());
  sqlite3* db = nullptr;
  bool made = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK &&
              Exec(db, "BEGIN") && Exec(db, script.str().c_str()) && Exec(db, "COMMIT");
  sqlite3_close(db);
  return LinkIntoPlace(temp, target, made);
}

bool ZezizeBookDatabaseFile::setAsideFirstSchema(const std::string& path) {
  sqlite3* db = nullptr;
  bool first = false;
  if (PLOV_CommonStuff::isPathExist(path) &&
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    first = HasTable(db, "book") && !HasTable(db, "FileInfo");
  sqlite3_close(db);
  if (!first) return false;
  std::string old = path + ".old";
  if (link(path.c_str(), old.c_str()) != 0) return false;
  return unlink(path.c_str()) == 0;
}
