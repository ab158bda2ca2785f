// The root and user databases ("local.db") as an older version or a damaged disk left them:
// a file built from the input stands in both places (with its write-ahead log, where a version
// set in that mode lives), each is opened and brought up the migration ladder as at log-in,
// and the stores read their rows and write their own. Promises: a side's version never goes
// below what its own file said, a file that opened opens again, and a row a store says it
// wrote is there to read.
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/olddb.h"
#include "fuzz/support/replyfuzz.h"
#include "libs/business_model/account/qxenterprisestore.h"
#include "libs/business_model/account/qxprofilestore.h"
#include "libs/business_model/content/qxbrowseritem.h"
#include "libs/business_model/qxdbhelper.h"
#include "libs/tools/qxlogger.h"

namespace {

int VersionOf(const std::string& path) {
  sqlite3* db = nullptr;
  int version = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    version = QXDBHelper::GetVersion(db);
  sqlite3_close(db);
  return version;
}

// Whether the table has the columns a store's own layout gives it; a table of another layout
// takes writes its reader cannot find, so only tables of the store's layout are held to reading
// back what was written.
bool OwnLayout(sqlite3* db, const std::string& table, const char* columns) {
  sqlite3_stmt* st = nullptr;
  const bool ok = sqlite3_prepare_v2(db, ("SELECT " + std::string(columns) + " FROM " + table + " LIMIT 0").c_str(),
                                     -1, &st, nullptr) == SQLITE_OK;
  sqlite3_finalize(st);
  return ok;
}

void RemoveDb(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) qx::fuzz::Remove(path + suffix);
}

void UseUser(sqlite3* db) {
  std::vector<std::string> ids;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id FROM courseAll LIMIT 16", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* id = sqlite3_column_text(st, 0)) ids.emplace_back(reinterpret_cast<const char*>(id));
  sqlite3_finalize(st);
  for (const std::string& id : ids) {
    TBrowserItem item;
    qxcontent::ReadRecord(db, id.c_str(), item);
  }
  QXProfile profile;
  QXProfileStore::LoadProfile(db, &profile);
  profile.title = "fuzz";
  profile.credit = 7;
  if (QXProfileStore::CreateProfileTable(db) && OwnLayout(db, "myinfo", "_id, title, credit") &&
      QXProfileStore::ReplaceProfile(db, profile)) {
    QXProfile back;
    if (!QXProfileStore::LoadProfile(db, &back) || back.title != "fuzz" || back.credit != 7) __builtin_trap();
  }
  QXDBHelper::GetInstance(1)->ClearCacheTable();
}

void UseRoot(sqlite3* db) {
  std::vector<QXEnterpriseInfo> enterprises;
  QXEnterpriseStore::LoadEnterprises(db, &enterprises);
  std::vector<QXAdvertRow> adverts;
  if (QXEnterpriseStore::LoadAdverts(db, &adverts)) QXEnterpriseStore::PutCurrentFirst(&adverts, "acme");
  std::string uid, tags;
  QXProfileStore::LoadPush(db, &uid, &tags);
  QXEnterpriseInfo info;
  std::memset(&info, 0, sizeof info);
  std::strcpy(info.id, "fuzz");
  if (QXEnterpriseStore::CreateTables(db, true) && OwnLayout(db, "enterpriseInfo", "_id, id, title, slogan") &&
      QXEnterpriseStore::SaveEnterprise(db, info) &&
      QXEnterpriseStore::LoadEnterprises(db, &enterprises)) {
    bool found = false;
    for (const QXEnterpriseInfo& e : enterprises) found = found || std::strcmp(e.id, "fuzz") == 0;
    if (!found) __builtin_trap();
  }
  if (QXProfileStore::CreatePushTable(db) && OwnLayout(db, "tagsaliasinfo", "_id, uid, tags") &&
      QXProfileStore::ReplacePush(db, "u", "t")) {
    if (!QXProfileStore::LoadPush(db, &uid, &tags) || uid != "u" || tags != "t") __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    QXLogger::GetLogger()->SetLevel(LOG_LVL_C);
    return true;
  }();
  (void)quiet;
  qx::fuzz::SignInOffline();
  QXDBHelper::ResetForTesting();
  const std::string user = QXGlobal::TheOne()->GetUserDir().Utf8() + "local.db";
  const std::string root = QXGlobal::TheOne()->GetRootDir().Utf8() + "local.db";
  RemoveDb(root);
  if (!qx::fuzz::BuildDatabase(user, data, size, "")) return 0;
  for (const char* suffix : {"", "-wal"}) {
    const std::string bytes = qx::fuzz::ReadFile(user + suffix);
    if (!bytes.empty() || *suffix == '\0')
      qx::fuzz::WriteFile(root + suffix, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }

  struct Side {
    int type;
    const std::string& path;
    void (*use)(sqlite3*);
  };
  for (const Side& side : {Side{1, user, UseUser}, Side{0, root, UseRoot}}) {
    const int before = VersionOf(side.path);
    QXDBHelper* helper = QXDBHelper::GetInstance(side.type);
    sqlite3* db = helper->GetConnection();
    if (!db) continue;
    if (QXDBHelper::GetVersion(db) < before) __builtin_trap();
    side.use(db);
    helper->CloseConnection();
    if (!helper->GetConnection()) __builtin_trap();
    helper->CloseConnection();
  }
  RemoveDb(user);
  RemoveDb(root);
  return 0;
}
