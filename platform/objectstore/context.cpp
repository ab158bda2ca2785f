// Context design note. Saved rows live in SQLite; the context keeps one object per loaded row
// and lists what is pending. A fetch with nothing pending for the entities it reads goes
// entirely to SQL (filter, order, limit and offset). With pending changes, SQL gives the saved
// candidates, the pending objects (and the saved objects whose related object is pending) are
// added, and every candidate is tested, sorted and cut in memory by the same rules, so the
// answer is the one a save followed by the SQL fetch would give.
#include "platform/objectstore/context.h"
#include "platform/foundation/text.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdio>
#include <limits>
#include <set>
#include <unordered_set>

#include "platform/foundation/clock.h"
#include "platform/foundation/runloop.h"

namespace qx::store {

namespace {

// The name goes between the quotes as it stands, so entity and attribute names must hold no double
// quote themselves.
std::string Quote(const std::string& name) { return "\"" + name + "\""; }

// A to-one link falls under the default: it is stored as the integer id of its target.
const char* SqlType(AttrType t) {
  switch (t) {
    case AttrType::kString: return "TEXT";
    case AttrType::kDate: return "REAL";
    default: return "INTEGER";
  }
}

// Pass null for error where a failure has nobody to report to, as with ROLLBACK after an earlier
// error whose text must survive. The message is SQLite's own allocation, hence sqlite3_free.
bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return true;
  if (error) *error = msg ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return false;
}

// The index i counts from 1, as SQLite's parameters do. SQLITE_TRANSIENT has SQLite copy the text,
// so the value may change or go away before the statement runs.
void BindValue(sqlite3_stmt* st, int i, AttrType type, const Value& v) {
  if (v.null) sqlite3_bind_null(st, i);
  else if (type == AttrType::kString) sqlite3_bind_text(st, i, v.s.data(), static_cast<int>(v.s.size()), SQLITE_TRANSIENT);
  else if (type == AttrType::kDate) sqlite3_bind_double(st, i, v.d);
  else sqlite3_bind_int64(st, i, v.i);
}

void BindArg(sqlite3_stmt* st, int i, const Arg& a) {
  if (a.text) sqlite3_bind_text(st, i, a.s.data(), static_cast<int>(a.s.size()), SQLITE_TRANSIENT);
  else sqlite3_bind_int64(st, i, a.i);
}

// Has to order values as SQLite's ORDER BY does, or a fetch with pending changes would sort
// differently from one without: null comes before everything else, and strings compare byte by
// byte.
int CompareValue(AttrType type, const Value& a, const Value& b) {
  if (a.null || b.null) return a.null == b.null ? 0 : (a.null ? -1 : 1);
  if (type == AttrType::kString) return a.s.compare(b.s) < 0 ? -1 : (a.s == b.s ? 0 : 1);
  if (type == AttrType::kDate) return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
  return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
}

// Makes the file before SQLite sees it, so it starts out with mode 0600. There is no O_TRUNC, so a
// file already there keeps its content. The error pointer must not be null.
bool MakeFile(const std::string& path, std::string* error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) { *error = "cannot open " + path; return false; }
  ::fchmod(fd, 0600);  // an older file may have been made with a wider mode
  ::close(fd);
  return true;
}

}  // namespace

// What the context holds for one entity: its loaded objects, its id counter and four prepared
// statements, which ~Context finalizes.
struct Context::Table {
  const EntityDesc* desc = nullptr;
  // One object per id. Adopt and Find look here first, so the same row gives the same pointer
  // however often it is fetched.
  std::unordered_map<int64_t, std::unique_ptr<Object>> objects;
  // Insert hands ids out from here before any row exists, so it must stay above every id in the
  // table; PrepareSchema and Salvage see to that.
  int64_t nextId = 1;
  // Adopt reads a row by position, so a select meant for it must use exactly this list: the id
  // first, then the attributes in the model's order.
  std::string columns;  // "t"."id", "t"."a", ...
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* remove = nullptr;
  sqlite3_stmt* byId = nullptr;
};

Context::Context(sqlite3* db, const Model& model, std::string path)
    : db_(db), model_(model), path_(std::move(path)) {}

// Statements go before the connection, because sqlite3_close refuses while one is still alive.
// Finalizing null does nothing, so a table whose preparation stopped halfway needs no special
// care.
Context::~Context() {
  for (auto& [desc, t] : tables_) {
    sqlite3_finalize(t->insert);
    sqlite3_finalize(t->update);
    sqlite3_finalize(t->remove);
    sqlite3_finalize(t->byId);
  }
  for (auto& [sql, st] : fetchCache_) sqlite3_finalize(st);
  sqlite3_close(db_);
}

// One attempt at a path, with no recovery; Open runs it a second time after moving a damaged file
// away. The error pointer must be set, as Open makes sure.
std::unique_ptr<Context> Context::TryOpen(const std::string& path, const Model& model,
                                          std::string* error) {
  if (!MakeFile(path, error)) return nullptr;
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE, since MakeFile has already made the file; SQLite takes an empty
  // file as an empty database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    *error = db ? sqlite3_errmsg(db) : "out of memory";
    // SQLite usually hands back a handle even when the open fails, and it must be closed. Closing
    // null does nothing.
    sqlite3_close(db);
    return nullptr;
  }
  // The file may come from anywhere: its schema runs nothing unsafe and cannot be rewritten.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // From here the context owns db, so a failing PrepareSchema only has to return: the destructor
  // closes it.
  std::unique_ptr<Context> ctx(new Context(db, model, path));
  if (!ctx->PrepareSchema(error)) return nullptr;
  return ctx;
}

// Tries the file as it is. If that fails and a regular file was there before, the file is renamed,
// a fresh store is made at the same path and Salvage copies over what can still be read. After a
// recovery the context is returned and error still tells why the first try failed.
std::unique_ptr<Context> Context::Open(const std::string& path, const Model& model,
                                       OpenResult* result, std::string* setAside,
                                       std::string* error, SalvageReport* salvage) {
  assert(RunLoop::Main().IsMainThread());
  std::string scratch;
  if (!error) error = &scratch;
  SalvageReport unused;
  if (!salvage) salvage = &unused;
  salvage->entities.clear();
  if (setAside) setAside->clear();
  struct stat st;
  // Asked before TryOpen, because MakeFile creates a missing file and would make it look as if it
  // had existed.
  bool existed = ::stat(path.c_str(), &st) == 0;
  std::unique_ptr<Context> ctx = TryOpen(path, model, error);
  if (ctx) {
    if (result) *result = OpenResult::kOpened;
    return ctx;
  }
  // A file that was not there before has nothing to rescue, and something other than a plain file,
  // such as a folder, is left where it is.
  if (!existed || !S_ISREG(st.st_mode)) {
    if (result) *result = OpenResult::kFailed;
    return nullptr;
  }
  std::string first = *error;
  std::string aside = path + ".damaged-" + std::to_string(qx::Clock::WallSeconds());
  // rename would silently replace an earlier file of the same name. A second one within the same
  // second gets "-1" at its end, the next "-2".
  for (int n = 1; ::access(aside.c_str(), F_OK) == 0; ++n)
    aside = path + ".damaged-" + std::to_string(qx::Clock::WallSeconds()) + "-" + std::to_string(n);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    *error = first + "; cannot set the file aside";
    if (result) *result = OpenResult::kFailed;
    return nullptr;
  }
  // A journal left beside belongs to the damaged file, never to the fresh one.
  ::rename((path + "-journal").c_str(), (aside + "-journal").c_str());
  ::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
  if (setAside) *setAside = aside;
  ctx = TryOpen(path, model, error);
  // The result depends on the fresh store alone: it is kRecovered even if Salvage then copies
  // nothing, so the report has to be read to learn what was lost.
  if (result) *result = ctx ? OpenResult::kRecovered : OpenResult::kFailed;
  if (ctx) {
    ctx->Salvage(aside, salvage);
    *error = first;
  }
  return ctx;
}

// Brings the file up to the model in one transaction (tables, added columns, indexes, then the
// check), and afterwards prepares the statements and id counter of each entity. Until COMMIT a
// failure rolls everything back, so a file that is refused keeps its old schema.
bool Context::PrepareSchema(std::string* error) {
  // Opening a database reads nothing yet. This first query makes SQLite read the header and
  // schema, so a file that is no database fails here.
  if (!Exec(db_, "SELECT count(*) FROM sqlite_master", error)) return false;
  if (!Exec(db_, "BEGIN", error)) return false;
  for (const EntityDesc* e : model_.Entities()) {
    std::string create = "CREATE TABLE IF NOT EXISTS " + Quote(e->name) + " (\"id\" INTEGER PRIMARY KEY";
    for (const Attribute& a : e->attrs) {
      create += ", " + Quote(a.name) + " " + SqlType(a.type);
      if (a.type == AttrType::kToOne) create += " REFERENCES " + Quote(a.target) + "(\"id\")";
    }
    create += ")";
    if (!Exec(db_, create, error)) { Exec(db_, "ROLLBACK", nullptr); return false; }
    // Lightweight migration: columns the model gained are added; nothing is ever dropped.
    std::set<std::string> have;
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db_, ("PRAGMA table_info(" + Quote(e->name) + ")").c_str(), -1, &info, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      Exec(db_, "ROLLBACK", nullptr);
      return false;
    }
    while (sqlite3_step(info) == SQLITE_ROW) {
      // Column 1 of table_info is the column's name.
      const unsigned char* name = sqlite3_column_text(info, 1);
      if (name) have.insert(reinterpret_cast<const char*>(name));
    }
    sqlite3_finalize(info);
    // CREATE TABLE IF NOT EXISTS leaves an existing table alone, whatever its columns, so the id
    // the other statements depend on has to be looked for.
    if (!have.count("id")) { *error = e->name + " has no id column"; Exec(db_, "ROLLBACK", nullptr); return false; }
    for (const Attribute& a : e->attrs) {
      if (have.count(a.name)) continue;
      if (!Exec(db_, "ALTER TABLE " + Quote(e->name) + " ADD COLUMN " + Quote(a.name) + " " + SqlType(a.type), error)) {
        Exec(db_, "ROLLBACK", nullptr);
        return false;
      }
    }
    for (const std::vector<std::string>& idx : e->indexes) {
      // The index is named after the entity and its columns: entity A over b and c gives "A_b_c".
      // An index already bearing that name is kept as it is.
      std::string name = e->name, cols;
      for (const std::string& c : idx) {
        name += "_" + c;
        cols += (cols.empty() ? "" : ", ") + Quote(c);
      }
      if (!Exec(db_, "CREATE INDEX IF NOT EXISTS " + Quote(name) + " ON " + Quote(e->name) + " (" + cols + ")", error)) {
        Exec(db_, "ROLLBACK", nullptr);
        return false;
      }
    }
  }
  // Checked after the migration and before it is committed: damage deep in the file (or rows
  // that no longer fit the columns it gained) leaves the file untouched and set aside, instead
  // of surfacing later as fetches and saves that fail.
  sqlite3_stmt* check = nullptr;
  // The 1 stops the check at the first problem. A sound file gives a single row reading "ok";
  // otherwise the row describes the problem and becomes the error text.
  if (sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &check, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    Exec(db_, "ROLLBACK", nullptr);
    return false;
  }
  int rc = sqlite3_step(check);
  const unsigned char* verdict = rc == SQLITE_ROW ? sqlite3_column_text(check, 0) : nullptr;
  bool ok = verdict && std::string(reinterpret_cast<const char*>(verdict)) == "ok";
  if (!ok) *error = verdict ? reinterpret_cast<const char*>(verdict) : sqlite3_errmsg(db_);
  sqlite3_finalize(check);
  if (!ok) { Exec(db_, "ROLLBACK", nullptr); return false; }
  if (!Exec(db_, "COMMIT", error)) { Exec(db_, "ROLLBACK", nullptr); return false; }

  for (const EntityDesc* e : model_.Entities()) {
    auto t = std::make_unique<Table>();
    t->desc = e;
    std::string names = "\"id\"", marks = "?", sets;
    t->columns = "t.\"id\"";
    for (const Attribute& a : e->attrs) {
      names += ", " + Quote(a.name);
      marks += ", ?";
      sets += (sets.empty() ? "" : ", ") + Quote(a.name) + " = ?";
      t->columns += ", t." + Quote(a.name);
    }
    std::string table = Quote(e->name);
    // An entity without attributes has nothing to SET, so its update is a select with one
    // parameter. Write can then bind the id and step it like the others, and the row it returns
    // counts as success there.
    std::string sql[4] = {
        "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")",
        sets.empty() ? "SELECT 1 WHERE ?" : "UPDATE " + table + " SET " + sets + " WHERE \"id\" = ?",
        "DELETE FROM " + table + " WHERE \"id\" = ?",
        "SELECT " + t->columns + " FROM " + table + " t WHERE t.\"id\" = ?"};
    sqlite3_stmt** out[4] = {&t->insert, &t->update, &t->remove, &t->byId};
    for (int i = 0; i < 4; ++i) {
      if (sqlite3_prepare_v3(db_, sql[i].c_str(), -1, SQLITE_PREPARE_PERSISTENT, out[i], nullptr) != SQLITE_OK) {
        *error = sqlite3_errmsg(db_);
        // Stored even though it is incomplete, so that the destructor finalizes the statements
        // prepared so far; the connection could not close otherwise.
        tables_[e] = std::move(t);
        return false;
      }
    }
    sqlite3_stmt* max = nullptr;
    if (sqlite3_prepare_v2(db_, ("SELECT max(\"id\") FROM " + table).c_str(), -1, &max, nullptr) != SQLITE_OK) {
      *error = sqlite3_errmsg(db_);
      tables_[e] = std::move(t);
      return false;
    }
    int rc = sqlite3_step(max);
    // max over an empty table still gives one row, holding NULL, which reads as 0.
    int64_t top = rc == SQLITE_ROW ? sqlite3_column_int64(max, 0) : 0;
    sqlite3_finalize(max);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) { *error = sqlite3_errmsg(db_); tables_[e] = std::move(t); return false; }
    // Leaves room above the largest id, so that neither the sum below nor the nextId++ of the
    // first Insert can overflow.
    if (top >= std::numeric_limits<int64_t>::max() - 1) { *error = e->name + " ids exhausted"; tables_[e] = std::move(t); return false; }
    // Ids given out here start at 1, even if the table holds only negative ones: a top of -5 gives
    // 1, a top of 41 gives 42.
    t->nextId = std::max<int64_t>(top, 0) + 1;
    tables_[e] = std::move(t);
  }
  return true;
}

// Salvage design note. Damage is usually a few pages. A table is read in id order until the
// first error, then from the top down until the next one; the ids between are probed one by
// one, since a probe only reads the pages on its own path. A probe that fails counts as lost,
// one that finds nothing does not. Rows keep their ids, so links between them still hold; a
// link to a row that was lost is cleared, or the next new row given that id would inherit it.
namespace {

constexpr int64_t kProbeBudget = 1 << 16;  // per open: a gap wider than this is not walked

// Read-only, so the file set aside stays as it was; a hot journal beside it needs a writer to
// roll it back, so the file is then read as it stands.
sqlite3* OpenForReading(const std::string& path) {
  // The second form is tried when the first cannot open the file or read its schema.
  for (const char* query : {"?mode=ro", "?mode=ro&immutable=1"}) {
    sqlite3* db = nullptr;
    std::string uri = "file:" + qx::SqliteUriPath(path) + query;
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
      sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
      // A successful open says little, as SQLite reads the file lazily; the handle is returned
      // only once the schema could be read. The caller closes it.
      if (Exec(db, "SELECT count(*) FROM sqlite_master", nullptr)) return db;
    }
    sqlite3_close(db);
  }
  return nullptr;
}

// The columns the table has in the damaged file; false when it holds no table of that name.
bool SourceColumns(sqlite3* src, const std::string& table, std::set<std::string>* have) {
  sqlite3_stmt* st = nullptr;
  bool isTable = false;
  // The test on the type leaves out a view that bears the entity's name.
  if (sqlite3_prepare_v2(src, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    isTable = sqlite3_step(st) == SQLITE_ROW;
  }
  sqlite3_finalize(st);
  if (!isTable) return false;
  st = nullptr;
  // If this fails, have stays empty but the answer is still true; Salvage then finds no id column
  // and reports the entity as unreadable rather than as absent.
  if (sqlite3_prepare_v2(src, ("PRAGMA table_info(" + Quote(table) + ")").c_str(), -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      if (const unsigned char* name = sqlite3_column_text(st, 1)) have->insert(reinterpret_cast<const char*>(name));
  sqlite3_finalize(st);
  return true;
}

}  // namespace

int64_t SalvageReport::Copied() const {
  int64_t n = 0;
  for (const Entity& e : entities) n += e.copied;
  return n;
}

bool SalvageReport::LostAny() const {
  for (const Entity& e : entities)
    if (e.unreadable || e.lostAtMost > 0) return true;
  return false;
}

// For example "copied 120 rows; lost: A (at most 3 rows), B (an unknown number of rows)". Entities
// that lost nothing are left out of the list.
std::string SalvageReport::Summary() const {
  std::string lost;
  for (const Entity& e : entities) {
    if (!e.unreadable && e.lostAtMost == 0) continue;
    lost += lost.empty() ? "" : ", ";
    lost += e.name + (e.unreadable ? " (an unknown number of rows)"
                                   : " (at most " + std::to_string(e.lostAtMost) + " rows)");
  }
  return "copied " + std::to_string(Copied()) + " rows; lost: " + (lost.empty() ? "nothing" : lost);
}

// Fills the fresh store from the file set aside, in one transaction. Rows go directly through the
// prepared inserts, so no Object is made and nothing becomes pending. Links are cleaned once the
// copying is over, and only COMMIT makes the result count: if it fails, the store is empty again
// and the report says so.
void Context::Salvage(const std::string& from, SalvageReport* report) {
  report->entities.clear();
  sqlite3* src = OpenForReading(from);
  std::map<const EntityDesc*, int64_t> nextIds;
  // Kept because copying raises the counters, and a failed COMMIT has to put them back.
  for (auto& [desc, t] : tables_) nextIds[desc] = t->nextId;
  bool began = Exec(db_, "BEGIN", nullptr);
  // One budget for all entities: a gap of 60000 ids in one of them leaves 5536 probes for those
  // after it.
  int64_t budget = kProbeBudget;
  for (const EntityDesc* e : model_.Entities()) {
    SalvageReport::Entity r;
    r.name = e->name;
    Table& t = TableOf(*e);
    std::set<std::string> have;
    // Without a source or a transaction nothing is copied, but each entity still gets its entry,
    // so the report does not pass for a salvage without loss.
    if (!began || !src) {
      r.unreadable = true;
    } else if (SourceColumns(src, e->name, &have)) {
      if (!have.count("id")) {
        r.unreadable = true;
      } else {
        std::string columns = Quote("id");
        // A column the damaged file lacks is selected as NULL, so the result lines up with the
        // parameters of the insert: the id first, then the attributes in the model's order.
        for (const Attribute& a : e->attrs) columns += ", " + (have.count(a.name) ? Quote(a.name) : std::string("NULL"));
        const std::string select = "SELECT " + columns + " FROM " + Quote(e->name);
        // Copies the current row of a select into the fresh table. A row that cannot be taken is
        // counted as lost and the scan goes on. Both scans and the probes use it, so the counts
        // are kept in one place.
        auto copy = [&](sqlite3_stmt* row) {
          const int64_t id = sqlite3_column_int64(row, 0);
          // Only a row keyed by a whole number keeps its id (and its links); a store that holds
          // the last ids could take no new row, nor open again.
          if (sqlite3_column_type(row, 0) != SQLITE_INTEGER || id >= std::numeric_limits<int64_t>::max() - 1) {
            ++r.lostAtMost;
            return;
          }
          const int n = sqlite3_column_count(row);
          // Result columns count from 0 and parameters from 1. The value is bound in the type it
          // was stored with, with no detour through the model's types.
          for (int i = 0; i < n; ++i) sqlite3_bind_value(t.insert, i + 1, sqlite3_column_value(row, i));
          const int rc = sqlite3_step(t.insert);
          sqlite3_reset(t.insert);
          sqlite3_clear_bindings(t.insert);
          if (rc != SQLITE_DONE) { ++r.lostAtMost; return; }
          ++r.copied;
          // Keeps new ids above the copied ones: after a row with id 41 the next Insert gets at
          // least 42.
          t.nextId = std::max(t.nextId, id + 1);
        };
        // One scan, until its end (true) or the first error; *last is the last id it read.
        auto pass = [&](const std::string& sql, const int64_t* bound, int64_t* last, bool* any) {
          sqlite3_stmt* st = nullptr;
          // A scan that cannot even be prepared counts as one that stopped at once; *any stays
          // false.
          if (sqlite3_prepare_v2(src, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) { sqlite3_finalize(st); return false; }
          if (bound) sqlite3_bind_int64(st, 1, *bound);
          int rc;
          while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            *last = sqlite3_column_int64(st, 0);
            *any = true;
            copy(st);
          }
          sqlite3_finalize(st);
          return rc == SQLITE_DONE;
        };
        int64_t lo = 0, hi = 0;
        bool haveLo = false, haveHi = false;
        // Say ids 1 to 100, with 40 to 45 on a damaged page. This scan ends with lo = 39, the next
        // comes down to hi = 46, the gap is 46 - 39 - 1 = 6, and ids 40 to 45 are probed singly.
        if (!pass(select + " ORDER BY \"id\"", nullptr, &lo, &haveLo)) {
          const int64_t above = haveLo ? lo : std::numeric_limits<int64_t>::min();
          // If this scan reaches its end, everything above lo has been read and no gap is left to
          // probe. The bound keeps rows already copied from being inserted twice.
          if (!pass(select + " WHERE \"id\" > ?1 ORDER BY \"id\" DESC", &above, &hi, &haveHi)) {
            // The store's own ids start at 1; a gap without a top, or wider than what is left
            // to probe, cannot be counted.
            const int64_t first = haveLo ? lo : 0;
            // Subtracted as unsigned numbers, since the distance between a very low and a very
            // high id does not fit a signed one. When hi is not above first the gap is 0 and the
            // loop below does not run.
            const uint64_t gap = haveHi && hi > first ? static_cast<uint64_t>(hi) - static_cast<uint64_t>(first) - 1 : 0;
            if (!haveHi || gap > static_cast<uint64_t>(budget)) {
              r.unreadable = true;
            } else {
              budget -= static_cast<int64_t>(gap);
              sqlite3_stmt* probe = nullptr;
              if (sqlite3_prepare_v2(src, (select + " WHERE \"id\" = ?1").c_str(), -1, &probe, nullptr) != SQLITE_OK) {
                r.unreadable = true;
              } else {
                for (int64_t id = first + 1; id < hi; ++id) {
                  sqlite3_bind_int64(probe, 1, id);
                  const int rc = sqlite3_step(probe);
                  // SQLITE_DONE means that no row has this id, so it is not counted; another error
                  // means a row may have been there, which is why the count is an "at most".
                  if (rc == SQLITE_ROW) copy(probe);
                  else if (rc != SQLITE_DONE) ++r.lostAtMost;
                  sqlite3_reset(probe);
                }
              }
              sqlite3_finalize(probe);
            }
          }
        }
      }
    }
    report->entities.push_back(r);
  }
  // The statements on src are finalized by now, as closing requires; a null src is fine.
  sqlite3_close(src);
  // Links into what was lost would otherwise point at whichever new row takes the id.
  for (const EntityDesc* e : model_.Entities()) {
    // A pass of its own after the copying, because a target's table may come later in the model
    // than the table that links to it. A link to 7 becomes null here when row 7 did not make it
    // across.
    for (const Attribute& a : e->attrs) {
      // A target the model does not know has no table here to compare with, so such links stay as
      // they are.
      if (!began || a.type != AttrType::kToOne || !model_.Find(a.target)) continue;
      Exec(db_, "UPDATE " + Quote(e->name) + " SET " + Quote(a.name) + " = NULL WHERE " + Quote(a.name) +
                    " IS NOT NULL AND " + Quote(a.name) + " NOT IN (SELECT \"id\" FROM " + Quote(a.target) + ")",
           nullptr);
    }
  }
  // The copied rows are gone with the transaction, so the counters return to their old values and
  // every entity is reported as unreadable with nothing copied.
  if (began && !Exec(db_, "COMMIT", nullptr)) {
    Exec(db_, "ROLLBACK", nullptr);
    for (auto& [desc, t] : tables_) t->nextId = nextIds[desc];
    for (SalvageReport::Entity& r : report->entities) {
      r.copied = 0;
      r.unreadable = true;
    }
  }
}

// Tables are keyed by the address of the description, so it must be the model's own and not a
// copy; at() throws for one that is not there.
Context::Table& Context::TableOf(const EntityDesc& entity) { return *tables_.at(&entity); }

// Turns a row selected with Table::columns into its object. If the object is already loaded it is
// returned untouched and the row's values are ignored, so unsaved changes are not overwritten by a
// fetch.
Object* Context::Adopt(Table& t, sqlite3_stmt* row) {
  int64_t id = sqlite3_column_int64(row, 0);
  auto it = t.objects.find(id);
  if (it != t.objects.end()) return it->second.get();
  std::unique_ptr<Object> o = t.desc->make();
  o->ctx_ = this;
  o->id_ = id;
  o->state_ = Object::State::kSaved;
  for (size_t i = 0; i < t.desc->attrs.size(); ++i) {
    // Column 0 is the id, so attribute i sits in column i + 1.
    int col = static_cast<int>(i) + 1;
    Value& v = o->values_[i];
    v = Value();
    if (sqlite3_column_type(row, col) == SQLITE_NULL) continue;
    v.null = false;
    AttrType type = t.desc->attrs[i].type;
    if (type == AttrType::kString) {
      const unsigned char* text = sqlite3_column_text(row, col);
      // Asked after sqlite3_column_text, so that it gives the length of that same text; with the
      // length, a string containing a zero byte is read whole.
      int n = sqlite3_column_bytes(row, col);
      if (text) v.s.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
    } else if (type == AttrType::kDate) {
      v.d = sqlite3_column_double(row, col);
    } else {
      v.i = sqlite3_column_int64(row, col);
    }
  }
  Object* raw = o.get();
  t.objects.emplace(id, std::move(o));
  return raw;
}

// Loads the row only if its object is not in memory yet. An object pending deletion is still in
// the map and is returned as well, with state kDeleted. Null means an entity this context has no
// table for, no such row, or a failed read.
Object* Context::Find(const EntityDesc& entity, int64_t id) {
  auto tt = tables_.find(&entity);
  if (tt == tables_.end()) return nullptr;
  Table& t = *tt->second;
  auto it = t.objects.find(id);
  if (it != t.objects.end()) return it->second.get();
  // Reset before binding, as SQLite refuses to bind on a statement in mid-run. The reset after it
  // ends the read, which would otherwise stay open on the database.
  sqlite3_reset(t.byId);
  sqlite3_bind_int64(t.byId, 1, id);
  Object* o = sqlite3_step(t.byId) == SQLITE_ROW ? Adopt(t, t.byId) : nullptr;
  sqlite3_reset(t.byId);
  return o;
}

// Makes a pending object. Its id is final from the start, so other objects can link to it before
// it is saved; if it is dropped again, the counter does not go back. Null for an entity the model
// does not know.
Object* Context::Insert(const std::string& entity) {
  assert(RunLoop::Main().IsMainThread());
  const EntityDesc* e = model_.Find(entity);
  if (!e) return nullptr;
  Table& t = TableOf(*e);
  std::unique_ptr<Object> o = e->make();
  o->ctx_ = this;
  o->id_ = t.nextId++;
  o->state_ = Object::State::kInserted;
  Object* raw = o.get();
  t.objects.emplace(raw->id_, std::move(o));
  pendingInserts_.push_back(raw);
  // Called last, when the object has its id and is in both the map and the pending list, so the
  // hook works on a fully registered object.
  if (e->awakeFromInsert) e->awakeFromInsert(raw);
  return raw;
}

// Clears the other end of o's to-one links before o goes away, so that no partner keeps pointing
// at it. Links without an inverse have no other end to clear.
void Context::Unlink(Object* o) {
  const EntityDesc& e = *o->entity_;
  for (size_t a = 0; a < e.attrs.size(); ++a) {
    if (e.attrs[a].type != AttrType::kToOne || e.attrs[a].inverse.empty()) continue;
    Object* target = o->GetToOne(static_cast<int>(a));
    if (!target) continue;
    int ia = target->entity_->AttrIndex(e.attrs[a].inverse);
    // Only a back link that still names o is cleared: with o being 7, a partner holding 7 becomes
    // null and one that has moved on to 9 keeps it.
    if (ia >= 0 && target->values_[ia] == Value::Int(o->id_)) target->SetRaw(ia, Value());
  }
}

// Takes the object out of the map but keeps it alive in gone_. Save and Rollback call this while
// the pending lists still hold raw pointers, and Rollback reads the state of such an object
// afterwards.
void Context::Drop(Object* o) {
  Table& t = TableOf(*o->entity_);
  auto it = t.objects.find(o->id_);
  if (it == t.objects.end()) return;
  o->state_ = Object::State::kGone;
  // Moved out before the erase, which would destroy the object along with its entry.
  gone_.push_back(std::move(it->second));
  t.objects.erase(it);
}

// An unsaved object vanishes at once, as it has no row to delete; a saved one waits for Save, and
// Rollback can bring it back. Null, an object of another context and one already deleted or gone
// are ignored.
void Context::Delete(Object* o) {
  if (!o || o->ctx_ != this) return;
  if (o->state_ == Object::State::kInserted) {
    // Done while o is still in the map and lists; the erasing below then also removes o itself if
    // it was marked as updated.
    Unlink(o);
    pendingInserts_.erase(std::remove(pendingInserts_.begin(), pendingInserts_.end(), o), pendingInserts_.end());
    pendingUpdates_.erase(std::remove(pendingUpdates_.begin(), pendingUpdates_.end(), o), pendingUpdates_.end());
    Drop(o);
  } else if (o->state_ == Object::State::kSaved) {
    Unlink(o);
    o->state_ = Object::State::kDeleted;
    // If it had unsaved changes it stays in pendingUpdates_ too; Write passes over it there
    // because its state is no longer kSaved.
    pendingDeletes_.push_back(o);
  }
}

// The flag keeps an object in the list once, however many of its attributes change before the next
// save.
void Context::MarkUpdated(Object* o) {
  if (o->updated_) return;
  o->updated_ = true;
  pendingUpdates_.push_back(o);
}

bool Context::HasChanges() const {
  return !pendingInserts_.empty() || !pendingUpdates_.empty() || !pendingDeletes_.empty();
}

// Sends the pending lists to SQLite inside the transaction Save has begun: inserts, updates, then
// deletes. It changes no object and no list, so after a failure Save can roll back and be called
// again with the same changes.
bool Context::Write(std::string* error) {
  auto run = [&](sqlite3_stmt* st) {
    int rc = sqlite3_step(st);
    // Reset and cleared after failures too, so the shared statement is ready for its next use and
    // holds on to no values.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    *error = sqlite3_errmsg(db_);
    return false;
  };
  for (Object* o : pendingInserts_) {
    Table& t = TableOf(*o->entity_);
    sqlite3_bind_int64(t.insert, 1, o->id_);
    for (size_t i = 0; i < o->values_.size(); ++i)
      BindValue(t.insert, static_cast<int>(i) + 2, o->entity_->attrs[i].type, o->values_[i]);
    if (!run(t.insert)) return false;
  }
  for (Object* o : pendingUpdates_) {
    // A new object was written with its current values just above, and a deleted one is about to
    // lose its row.
    if (o->state_ != Object::State::kSaved) continue;
    Table& t = TableOf(*o->entity_);
    int n = static_cast<int>(o->values_.size());
    for (int i = 0; i < n; ++i) BindValue(t.update, i + 1, o->entity_->attrs[i].type, o->values_[i]);
    // The id follows the n values as the last parameter; with no attributes it is parameter 1.
    sqlite3_bind_int64(t.update, n + 1, o->id_);
    if (!run(t.update)) return false;
  }
  for (Object* o : pendingDeletes_) {
    Table& t = TableOf(*o->entity_);
    sqlite3_bind_int64(t.remove, 1, o->id_);
    if (!run(t.remove)) return false;
  }
  return true;
}

// Writes everything pending in one transaction. Objects and lists change only after COMMIT has
// succeeded, so on false all changes are still pending. Observers are told through the run loop,
// with the ids grouped by entity name.
bool Context::Save(std::string* error) {
  assert(RunLoop::Main().IsMainThread());
  std::string scratch;
  if (!error) error = &scratch;
  if (!HasChanges()) return true;
  // IMMEDIATE takes the write lock at the start, so a database locked by another writer fails
  // here, before any row is written.
  if (!Exec(db_, "BEGIN IMMEDIATE", error)) return false;
  if (!Write(error) || !Exec(db_, "COMMIT", error)) {
    Exec(db_, "ROLLBACK", nullptr);
    return false;
  }
  ChangeNotice notice;
  for (Object* o : pendingInserts_) {
    o->state_ = Object::State::kSaved;
    // Clearing the flag is also how the next loop recognises a new object that was changed after
    // its insertion, which is reported as inserted only.
    o->updated_ = false;
    notice.inserted[o->entity_->name].push_back(o->id_);
  }
  for (Object* o : pendingUpdates_) {
    if (!o->updated_) continue;  // an insert of this save
    o->updated_ = false;
    o->committed_.clear();
    // An object changed and then deleted is reported as deleted only.
    if (o->state_ != Object::State::kSaved) continue;
    notice.updated[o->entity_->name].push_back(o->id_);
  }
  for (Object* o : pendingDeletes_) {
    notice.deleted[o->entity_->name].push_back(o->id_);
    // Comes after the id and name are read, and takes the object out of the map so that Find no
    // longer returns it.
    Drop(o);
  }
  pendingInserts_.clear();
  pendingUpdates_.clear();
  pendingDeletes_.clear();
  // A weak reference, so the posted call does not keep the list alive: if the context's list is
  // gone by then, nobody is called.
  std::weak_ptr<Observers> weak = observers_;
  RunLoop::Main().Post([weak, notice]() {
    std::shared_ptr<Observers> obs = weak.lock();
    if (!obs) return;
    std::vector<int> tokens;
    // The tokens are copied first because an observer may add or remove observers while it runs.
    // One removed meanwhile is not found below and is skipped; one added meanwhile is not called
    // for this notice.
    for (const auto& [token, f] : obs->list) tokens.push_back(token);
    for (int token : tokens) {
      auto it = obs->list.find(token);
      if (it == obs->list.end()) continue;
      Observer f = it->second;  // the observer may remove itself
      f(notice);
    }
  });
  return true;
}

// Puts the objects back to their last saved state without touching the database. New objects are
// dropped first, and the loop over the updates relies on that: it knows them by kGone and has no
// earlier values to give them.
void Context::Rollback() {
  for (Object* o : pendingInserts_) Drop(o);
  for (Object* o : pendingUpdates_) {
    if (o->state_ == Object::State::kGone || !o->updated_) continue;
    // Also done for an object that is pending deletion, which comes back below with its saved
    // values.
    o->values_ = std::move(o->committed_);
    o->committed_.clear();
    o->updated_ = false;
  }
  for (Object* o : pendingDeletes_) o->state_ = Object::State::kSaved;
  pendingInserts_.clear();
  pendingUpdates_.clear();
  pendingDeletes_.clear();
}

// Gives a statement ready for binding, keyed by its exact text. The cache owns it, so callers
// reset it but do not finalize it, and must be done with it before asking for another, since a new
// text may empty the cache.
sqlite3_stmt* Context::Cached(const std::string& sql, std::string* error) {
  auto it = fetchCache_.find(sql);
  if (it != fetchCache_.end()) {
    sqlite3_reset(it->second);
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
    *error = sqlite3_errmsg(db_);
    sqlite3_finalize(st);
    return nullptr;
  }
  // With 65 statements held, the next new text finalizes them all and starts over. This bounds the
  // cache without tracking which ones are in use.
  if (fetchCache_.size() > 64) {
    for (auto& [k, s] : fetchCache_) sqlite3_finalize(s);
    fetchCache_.clear();
  }
  fetchCache_[sql] = st;
  return st;
}

// Adds up an integer or number attribute over all objects, unsaved changes included. SQL does it
// when nothing of the entity is pending; otherwise the objects are fetched and added here, which
// loads every one of them.
bool Context::Sum(const std::string& entity, const std::string& attr, int64_t* out,
                  std::string* error) {
  assert(RunLoop::Main().IsMainThread());
  std::string scratch;
  if (!error) error = &scratch;
  *out = 0;
  const EntityDesc* e = model_.Find(entity);
  if (!e) { *error = "unknown entity \"" + entity + "\""; return false; }
  int a = e->AttrIndex(attr);
  if (a < 0 || (e->attrs[a].type != AttrType::kInt && e->attrs[a].type != AttrType::kNumber)) {
    *error = "cannot sum \"" + attr + "\"";
    return false;
  }
  bool pending = false;
  for (const auto* list : {&pendingInserts_, &pendingUpdates_, &pendingDeletes_})
    for (Object* o : *list)
      if (o->entity_ == e) pending = true;
  if (pending) {
    std::vector<Object*> all;
    if (!Fetch(FetchRequest{entity, nullptr, {}, 0, 0, 0}, &all, error)) return false;
    // A null counts as 0, which matches SQL, where SUM skips nulls.
    for (Object* o : all) *out += o->GetNumber(a).value_or(0);
    return true;
  }
  TableOf(*e);
  sqlite3_stmt* st = Cached("SELECT SUM(t." + Quote(attr) + ") FROM " + Quote(e->name) + " t", error);
  if (!st) return false;
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) *out = sqlite3_column_int64(st, 0);  // NULL for no rows reads 0
  sqlite3_reset(st);
  if (rc != SQLITE_ROW) { *error = sqlite3_errmsg(db_); return false; }
  return true;
}

// Both routes begin with the same SQL. Without pending changes its rows are the answer; with them
// they are only candidates, to which the later steps add objects before testing, sorting and
// cutting. On false, out is empty. The objects belong to the context, not to the caller.
bool Context::Fetch(const FetchRequest& req, std::vector<Object*>* out, std::string* error) {
  assert(RunLoop::Main().IsMainThread());
  std::string scratch;
  if (!error) error = &scratch;
  out->clear();
  const EntityDesc* e = model_.Find(req.entity);
  if (!e) { *error = "unknown entity \"" + req.entity + "\""; return false; }
  Table& t = TableOf(*e);
  std::string where;
  std::vector<Arg> binds;
  if (req.predicate && !req.predicate->Compile(model_, *e, &where, &binds, error)) return false;
  std::vector<int> sortAttrs;
  std::string order;
  for (const SortKey& k : req.sort) {
    // -1 marks the order of storing, which the sort in memory below takes as the order of the ids.
    int a = k.attr == SortKey::kOrderOfStoring ? -1 : e->AttrIndex(k.attr);
    if (k.attr != SortKey::kOrderOfStoring && (a < 0 || e->attrs[a].type == AttrType::kToOne)) {
      *error = "cannot sort by \"" + k.attr + "\"";
      return false;
    }
    sortAttrs.push_back(a);
    order += "t." + Quote(k.attr) + (k.ascending ? " ASC, " : " DESC, ");
  }
  // The id as last key leaves no ties, so pages cut by limit and offset do not overlap, and SQL
  // and the sort in memory agree on equal rows. Sorting by a descending attribute d gives t."d"
  // DESC, t."id" ASC.
  order += "t.\"id\" ASC";
  if (req.limit < 0 || req.offset < 0) { *error = "negative limit or offset"; return false; }

  // The predicate may look at related entities, so a change pending there can alter the answer
  // even when no object of this entity has changed.
  std::set<std::string> read = {e->name};
  if (req.predicate)
    for (const std::string& r : req.predicate->RelatedEntities(*e)) read.insert(r);
  bool pending = false;
  for (const auto* list : {&pendingInserts_, &pendingUpdates_, &pendingDeletes_})
    for (Object* o : *list)
      if (read.count(o->entity_->name)) pending = true;

  std::string sql = "SELECT " + t.columns + " FROM " + Quote(e->name) + " t";
  if (!where.empty()) sql += " WHERE " + where;
  sql += " ORDER BY " + order;
  // SQL may cut only when it knows everything. With a limit of 10 and three of the first ten rows
  // pending deletion, a cut here would leave seven although more rows match.
  if (!pending) sql += " LIMIT ? OFFSET ?";
  sqlite3_stmt* st = Cached(sql, error);
  if (!st) return false;
  // Parameters are bound in the order their marks stand in the text: the predicate's first, then
  // limit and offset.
  int n = 1;
  for (const Arg& a : binds) BindArg(st, n++, a);
  if (!pending) {
    // A limit of 0 means no limit in a request; SQLite expresses that as a negative one.
    sqlite3_bind_int64(st, n++, req.limit > 0 ? req.limit : -1);
    sqlite3_bind_int64(st, n++, req.offset);
  }
  std::vector<Object*> found;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) found.push_back(Adopt(t, st));
  sqlite3_reset(st);
  if (rc != SQLITE_DONE) { *error = sqlite3_errmsg(db_); return false; }
  if (!pending) { *out = std::move(found); return true; }

  // Saved matches plus everything whose unsaved state may now match, tested in memory.
  std::unordered_set<Object*> seen(found.begin(), found.end());
  // Adds an object once, however many routes lead to it, and ignores null.
  auto consider = [&](Object* o) {
    if (o && seen.insert(o).second) found.push_back(o);
  };
  for (const auto* list : {&pendingInserts_, &pendingUpdates_})
    for (Object* o : *list)
      if (o->entity_ == e) consider(o);
  // A pending object of another entity can change whether the objects linking to it match. Two
  // routes find them: the saved link column, and the inverse link held in memory. Pending
  // deletions count too, as a match may rest on the object being deleted.
  for (const auto* list : {&pendingInserts_, &pendingUpdates_, &pendingDeletes_}) {
    for (Object* r : *list) {
      if (r->entity_ == e) continue;
      // An entity may have several links to the same target, so every attribute is tried, each
      // with its own query.
      for (size_t a = 0; a < e->attrs.size(); ++a) {
        if (e->attrs[a].type != AttrType::kToOne || e->attrs[a].target != r->entity_->name) continue;
        sqlite3_stmt* by = Cached("SELECT " + t.columns + " FROM " + Quote(e->name) + " t WHERE t." +
                                      Quote(e->attrs[a].name) + " = ?", error);
        // The main statement is finished by now, so it does no harm if this call empties the
        // cache.
        if (!by) return false;
        sqlite3_bind_int64(by, 1, r->id_);
        while ((rc = sqlite3_step(by)) == SQLITE_ROW) consider(Adopt(t, by));
        sqlite3_reset(by);
        if (rc != SQLITE_DONE) { *error = sqlite3_errmsg(db_); return false; }
        // Unsaved links point at r from objects SQL does not know about yet.
        int ia = r->entity_->AttrIndex(e->attrs[a].inverse);
        if (ia >= 0) {
          Object* back = r->GetToOne(ia);
          if (back && back->entity_ == e) consider(back);
        }
      }
    }
  }
  std::vector<Object*> keep;
  for (Object* o : found) {
    // Objects pending deletion drop out here, since SQL still returned their rows.
    if (o->state_ != Object::State::kSaved && o->state_ != Object::State::kInserted) continue;
    // Run on the current values, so a saved row that matched in SQL but has since been changed is
    // dropped.
    if (req.predicate && !req.predicate->Evaluate(*o)) continue;
    keep.push_back(o);
  }
  // Follows the ORDER BY built above key by key, down to the closing id, which also makes the
  // result definite, as std::sort does not keep equal elements in order.
  std::sort(keep.begin(), keep.end(), [&](Object* x, Object* y) {
    for (size_t k = 0; k < sortAttrs.size(); ++k) {
      int a = sortAttrs[k];
      int c = a < 0 ? (x->id_ < y->id_ ? -1 : x->id_ > y->id_ ? 1 : 0)
                    : CompareValue(e->attrs[a].type, x->values_[a], y->values_[a]);
      if (c != 0) return req.sort[k].ascending ? c < 0 : c > 0;
    }
    return x->id_ < y->id_;
  });
  // An offset past the end gives an empty answer. With 7 objects kept, offset 5 and limit 4, from
  // is 5 and to is min(7, 9) = 7, so two are returned.
  size_t from = std::min(keep.size(), static_cast<size_t>(req.offset));
  size_t to = req.limit > 0 ? std::min(keep.size(), from + static_cast<size_t>(req.limit)) : keep.size();
  out->assign(keep.begin() + static_cast<std::ptrdiff_t>(from), keep.begin() + static_cast<std::ptrdiff_t>(to));
  return true;
}

// Tokens come from a counter, so one that has been removed is not handed out again to a later
// observer.
int Context::AddObserver(Observer observer) {
  int token = observers_->next++;
  observers_->list[token] = std::move(observer);
  return token;
}

// A token that is unknown or already removed does nothing.
void Context::RemoveObserver(int token) { observers_->list.erase(token); }

}  // namespace qx::store
