// Every statement lives its whole life (prepare, bind, step, finalize) under databaseLock_,
// because the reader kit runs its own statements on the same connection from other threads.
// The lock is not recursive, so an operation of several statements takes it once per
// statement and never while it calls another operation; only removeGroup and the id-list
// operations keep it across their statements, which must commit together. Every outside value
// is bound, never spliced into the text, including the id lists (one placeholder per id).
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <stdexcept>

#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/clock.h"

namespace {

// A value bound to one placeholder.
struct Bind {
  // The constructors below are implicit, so a statement's values can be written as one braced
  // list. A bare string literal would need two conversions to get here, which is why the lists
  // spell out std::string("0").
  enum Kind { kNull, kInt, kReal, kText } kind;
  long long i = 0;
  double d = 0;
  std::string t;
  Bind(std::nullptr_t) : kind(kNull) {}
  Bind(int v) : kind(kInt), i(v) {}
  Bind(long long v) : kind(kInt), i(v) {}
  Bind(double v) : kind(kReal), d(v) {}
  Bind(std::string v) : kind(kText), t(std::move(v)) {}
};

// Guards the pointer below, that is creation and closing. Statements are guarded by the instance's
// own databaseLock_.
std::mutex g_sharedMutex;
ZezizeBookDatabase* g_shared = nullptr;

// Well under every SQLite build's limit on host parameters in one statement.
constexpr size_t kIdsPerStatement = 500;

std::string NowText() {
  time_t t = static_cast<time_t>(qx::Clock::WallSeconds());
  struct tm tm {};
  // UTC, to agree with the literal +0000 in the format; second 0 gives "1970-01-01 00:00:00
  // +0000". With fixed-width fields running from year to second, sorting the texts also sorts the
  // times.
  gmtime_r(&t, &tm);
  char buf[40];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

std::string Text(sqlite3_stmt* s, int col) {
  // The text is fetched before its byte count, because the fetch may convert the value and change
  // its length. SQLite owns the memory and may reuse it at the next step, hence the copy. NULL
  // becomes an empty string.
  const unsigned char* p = sqlite3_column_text(s, col);
  return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, col))
           : std::string();
}

float Real(sqlite3_stmt* s, int col) { return static_cast<float>(sqlite3_column_double(s, col)); }

// A decimal text's integer value, held to 32 bits; 0 without leading digits.
int ParseInt(const std::string& text) {
  long long v = std::strtoll(text.c_str(), nullptr, 10);
  // "12abc" gives 12, "abc" gives 0, and "3000000000" is held at 2147483647 instead of wrapping to
  // a negative id.
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

std::vector<int> ParseIds(const std::vector<std::string>& texts) {
  std::vector<int> ids;
  ids.reserve(texts.size());
  // A text without a number is not dropped but becomes id 0, so the result has as many ids as
  // there were texts.
  for (const std::string& t : texts) ids.push_back(ParseInt(t));
  return ids;
}

// The book entry's ten columns, in the order both book queries select them from offset.
void AddBookEntry(std::vector<BookDbDictionary::Entry>& e, sqlite3_stmt* s, int fileIdCol,
                  int offset) {
  // One more than the ten columns, leaving room for the reading time that getHistoryList appends.
  e.reserve(11);
  // The id has its own column number because the history query takes it from the history table,
  // apart from the block of book columns.
  e.emplace_back("fileID", sqlite3_column_int(s, fileIdCol));
  e.emplace_back("filePath", Text(s, offset));
  e.emplace_back("fileFormat", Text(s, offset + 1));
  e.emplace_back("groupID", sqlite3_column_int(s, offset + 2));
  e.emplace_back("dateAdded", Text(s, offset + 3));
  e.emplace_back("title", Text(s, offset + 4));
  e.emplace_back("author", Text(s, offset + 5));
  e.emplace_back("publisher", Text(s, offset + 6));
  e.emplace_back("coverPath", Text(s, offset + 7));
  e.emplace_back("IDentifier", Text(s, offset + 8));
}

}  // namespace

// A statement with its values and its results. The binds fill the placeholders from left to right,
// so their order must follow the text. The caller keeps the object after the run to read lastRowId
// from it.
struct ZezizeBookDatabase::Statement {
  std::string sql;
  std::vector<Bind> binds;
  std::function<void(sqlite3_stmt*)> onRow;  // reads columns only: the lock is held
  sqlite3_int64 lastRowId = 0;               // after an insert that ran
};

// ---- The shared instance

std::string ZezizeBookDatabase::userDataFolder() {
  return PLOV_CommonStuff::getAppDocumentPath() + "/userdata";
}

std::string ZezizeBookDatabase::databasePath() { return userDataFolder() + "/" + kFileName; }

ZezizeBookDatabase* ZezizeBookDatabase::shareZezizeBookDatabase() {
  // Held until open has finished, so a second thread cannot receive an instance that is still
  // being opened. If opening fails the instance stays, without a connection, and later calls do
  // not try again until closeShared has run.
  std::lock_guard<std::mutex> g(g_sharedMutex);
  if (!g_shared) {
    g_shared = new ZezizeBookDatabase();
    g_shared->open(databasePath());
  }
  return g_shared;
}

void ZezizeBookDatabase::closeShared() {
  std::lock_guard<std::mutex> g(g_sharedMutex);
  if (!g_shared) return;
  // The kit must let go first: the delete below closes the connection and destroys the lock that
  // the kit was lent. Pointers returned earlier by shareZezizeBookDatabase are dead afterwards.
  NuvraKitSetting::setDataBase(nullptr, nullptr);
  delete g_shared;
  g_shared = nullptr;
}

ZezizeBookDatabase::~ZezizeBookDatabase() {
  if (database_) sqlite3_close(database_);
}

void ZezizeBookDatabase::open(const std::string& path) {
  // A missing file is not created, neither here nor by SQLite, since the flags lack
  // SQLITE_OPEN_CREATE. The connection then stays null and the operations give their empty or
  // failed result.
  if (PLOV_CommonStuff::isPathExist(path)) {
    if (sqlite3_open_v2(path.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s", "Failed to open database");
      // SQLite usually hands back a handle even when opening fails, and it has to be closed all
      // the same.
      sqlite3_close(database_);
      database_ = nullptr;
    } else {
      // The older store may hold the file through a connection of its own for a moment.
      sqlite3_busy_timeout(database_, 2000);
    }
  }
  // Also reached without a connection, so the kit then gets null in place of whatever it held
  // before.
  NuvraKitSetting::setDataBase(database_, &databaseLock_);
}

// ---- Running statements

bool ZezizeBookDatabase::run(Statement& st) {
  std::lock_guard<std::mutex> g(databaseLock_);
  return runLocked(st);
}

// The caller must already hold databaseLock_. False means there is no connection, the text did not
// prepare, or a step failed.
bool ZezizeBookDatabase::runLocked(Statement& st) {
  if (!database_) return false;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(database_, st.sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    sqlite3_finalize(s);
    return false;
  }
  // SQLite numbers placeholders from 1, not 0.
  int i = 1;
  for (const Bind& b : st.binds) {
    switch (b.kind) {
      case Bind::kInt: sqlite3_bind_int64(s, i, b.i); break;
      case Bind::kReal: sqlite3_bind_double(s, i, b.d); break;
      case Bind::kText:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend on the
        // string staying alive.
        sqlite3_bind_text(s, i, b.t.data(), static_cast<int>(b.t.size()), SQLITE_TRANSIENT);
        break;
      case Bind::kNull: sqlite3_bind_null(s, i); break;
    }
    ++i;
  }
  int rc;
  // Rows reach onRow as they are read. If a later step fails, the caller keeps the rows already
  // delivered although the result is false.
  while ((rc = sqlite3_step(s)) == SQLITE_ROW)
    if (st.onRow) st.onRow(s);
  bool ok = rc == SQLITE_DONE;
  // The row id belongs to the connection, so it is read while the lock is still held; an insert
  // from another thread could replace it afterwards.
  if (ok) st.lastRowId = sqlite3_last_insert_rowid(database_);
  sqlite3_reset(s);
  sqlite3_finalize(s);
  return ok;
}

bool ZezizeBookDatabase::endTransactionLocked(bool ok) {
  // Needs the lock and an open transaction. The old value of ok is combined in last, so a rollback
  // that succeeds still reports false: only a completed COMMIT gives true. A transaction left open
  // would make the next BEGIN fail.
  ok = sqlite3_exec(database_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) ==
           SQLITE_OK && ok;
  if (!sqlite3_get_autocommit(database_))  // a failed COMMIT leaves it open
    sqlite3_exec(database_, "ROLLBACK", nullptr, nullptr, nullptr);
  return ok;
}

// A list longer than one statement's parameters is changed in one transaction, so it is
// changed whole or not at all.
bool ZezizeBookDatabase::runOverIds(const char* head, const std::vector<int>& ids,
                                    const char* tail, std::optional<int> first) {
  // An empty list counts as success, even without a connection; it would otherwise produce no
  // statement at all.
  if (ids.empty()) return true;
  std::lock_guard<std::mutex> g(databaseLock_);
  if (!database_) return false;
  // IMMEDIATE claims the write lock at once, so a competing connection is waited for here, up to
  // the busy timeout, before anything has changed.
  if (sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return false;
  bool ok = true;
  // 1200 ids make three statements, over positions 0 to 499, 500 to 999 and 1000 to 1199. The
  // first failure ends the loop and the whole list is rolled back.
  for (size_t from = 0; ok && from < ids.size(); from += kIdsPerStatement) {
    size_t to = std::min(ids.size(), from + kIdsPerStatement);
    Statement st;
    st.sql = head;
    // Its placeholder stands in the head, ahead of the ids, so it is bound first, and again for
    // each batch.
    if (first) st.binds.push_back(*first);
    for (size_t k = from; k < to; ++k) {
      // Three ids give "?,?,?" between head and tail.
      st.sql += k == from ? "?" : ",?";
      st.binds.push_back(ids[k]);
    }
    st.sql += tail;
    ok = runLocked(st);
  }
  return endTransactionLocked(ok);
}

// ---- Books and downloads

void ZezizeBookDatabase::addToFileInfo(const std::string& identifier, const std::string& title,
                                       const std::string& author, const std::string& publisher,
                                       const std::string& coverImageFile,
                                       const std::string& contentURI) {
  // Stays false for an unknown identifier and also for a row whose FilePath is NULL. A book
  // already present is left as it is, and its download row is not touched.
  bool present = false;
  Statement find{"SELECT FilePath FROM FileInfo WHERE IDentifier = ? Limit 1 Offset 0",
                 {identifier},
                 [&present](sqlite3_stmt* s) {
                   present = present || sqlite3_column_type(s, 0) != SQLITE_NULL;
                 }};
  run(find);
  if (present) return;
  // Keeps the part before the first '|'; without one, the whole text. The download updates find
  // their rows by this shortened form, so they must be given the same.
  std::string url = contentURI.substr(0, contentURI.find('|'));
  // The null FileID leaves the number to the database, and it is read back below. The "0" path and
  // format stand until updateBookBaseInfo replaces them; meanwhile getBooksFromGroup leaves the
  // book out of any listing for a group other than 0.
  Statement insert{
      "INSERT INTO FileInfo (FileID, FilePath, FileFormat, GroupID, OrderInGroup, FileSourceID,"
      " DateAdded, Title, Author, Publisher, PublishDate ,TotalPageCount, FileSize, CoverPath,"
      " IDentifier,URL) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      {nullptr, std::string("0"), std::string("0"), kDownloadGroup, 1, 1, NowText(), title,
       author, publisher, std::string("0"), 0, 0, coverImageFile, identifier, url},
      nullptr};
  if (!run(insert)) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s",
          "Error: failed to insert into the database with message.");
    return;
  }
  // The id is passed on as an int, so a row id beyond 32 bits gets no download row rather than a
  // truncated number.
  if (insert.lastRowId > 0 && insert.lastRowId <= INT32_MAX)
    addFileToDownloadFile(static_cast<int>(insert.lastRowId), url, identifier);
}

void ZezizeBookDatabase::addFileToDownloadFile(int fileID, const std::string& url,
                                               const std::string& identifier) {
  // Starts with status 1 and progress 0, the same status updateDownLoadInfo writes for progress
  // below 1.
  Statement st{
      "INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag,IDentifier)"
      " VALUES(?,?,?,?,?,?)",
      {fileID, 1, 0.0, url, 1, identifier},
      nullptr};
  if (!run(st))
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s",
          "Error: failed to insert into the FileDownloadInfo with message.");
}

void ZezizeBookDatabase::updateDownLoadInfo(const std::string& url, float process) {
  // Progress 0.99 stores status 1; 1.0 or more stores 2. Rows are matched by URL, so those sharing
  // it change together, and an unknown URL changes nothing.
  Statement st{"UPDATE FileDownloadInfo SET Status=?,Process=? WHERE URL = ?",
               {process >= 1.0f ? 2 : 1, static_cast<double>(process), url},
               nullptr};
  run(st);
}

void ZezizeBookDatabase::updateBookBaseInfo(const std::string& url, const std::string& filePath,
                                            const std::string& fileFormat, long long fileSize) {
  Statement st{"UPDATE FileInfo SET FilePath=?,FileFormat=?,FileSize=? WHERE URL = ?",
               {filePath, fileFormat, fileSize, url},
               nullptr};
  run(st);
}

void ZezizeBookDatabase::removeFiles(const std::vector<int>& fileIDs) {
  // Each table is cleared in a transaction of its own, and a failure in one does not keep the next
  // from being tried.
  for (const char* head : {"delete FROM FileInfo WHERE FileID in (",
                           "delete FROM FileDownloadInfo WHERE FileID in (",
                           "delete FROM FileHistoryInfo WHERE FileID in ("})
    runOverIds(head, fileIDs, ")", std::nullopt);
}

void ZezizeBookDatabase::removeFiles(const std::vector<std::string>& fileIDs) {
  removeFiles(ParseIds(fileIDs));
}

bool ZezizeBookDatabase::updateFileInfo(const std::vector<int>& fileIDs, int groupId) {
  // The group number goes in as the leading value, since its placeholder comes before the id list.
  return runOverIds("update FileInfo set GroupID=? WHERE FileID in (", fileIDs, ")", groupId);
}

bool ZezizeBookDatabase::updateFileInfo(const std::vector<std::string>& fileIDs, int groupId) {
  return updateFileInfo(ParseIds(fileIDs), groupId);
}

std::vector<BookDbDictionary> ZezizeBookDatabase::getBooksFromGroup(
    int groupID, const std::optional<std::string>& keyWord) {
  std::vector<BookDbDictionary> books;
  Statement st{
      "SELECT FileID,FilePath,FileFormat,GroupID,DateAdded,Title,Author,Publisher,CoverPath,"
      "IDentifier FROM FileInfo ",
      {},
      [&books](sqlite3_stmt* s) {
        books.emplace_back();
        AddBookEntry(books.back().entries_, s, 0, 1);
      }};
  // Group 0 stands for all books: it ignores the keyword and also lists books whose format is
  // still "0".
  if (groupID != 0) {
    st.sql += " Where FileFormat !='0' and GroupID=?";
    st.binds.push_back(groupID);
    if (keyWord) {
      st.sql += " and Title like ?";
      // Finds the word anywhere in the title. The % signs belong to the bound value, because a
      // placeholder inside a quoted pattern would be plain text.
      st.binds.push_back(Bind("%" + *keyWord + "%"));
    }
  }
  run(st);
  return books;
}

std::map<int, int> ZezizeBookDatabase::getBooksInGroupCount() {
  std::map<int, int> counts;
  Statement st{
      "SELECT count(*) ,GroupID FROM FileInfo as F,FileDownloadInfo as D"
      " where D.IDentifier=F.IDentifier and D.process=1 group by GroupID",
      {},
      [&counts](sqlite3_stmt* s) {
        // A group without a finished download gets no entry at all, so a caller should read a
        // missing key as 0.
        counts[sqlite3_column_int(s, 1)] = sqlite3_column_int(s, 0);
      }};
  run(st);
  return counts;
}

// ---- Groups

std::vector<BookDbDictionary> ZezizeBookDatabase::getGroupList() {
  std::vector<BookDbDictionary> groups;
  Statement st{"SELECT * FROM FileGroupInfo where GroupID>1 order by GroupID desc ",
               {},
               [&groups](sqlite3_stmt* s) {
                 // The query selects *, so these numbers rely on the table's column order; a
                 // column inserted among the first five would shift them.
                 groups.push_back({{"groupId", sqlite3_column_int(s, 0)},
                                   {"groupName", Text(s, 1)},
                                   {"groupOrderType", Text(s, 2)},
                                   {"groupOrder", sqlite3_column_int(s, 3)},
                                   {"groupPassword", Text(s, 4)}});
               }};
  run(st);
  return groups;
}

int ZezizeBookDatabase::addGroup(const std::string& groupName) {
  Statement st{
      "INSERT INTO FileGroupInfo (GroupID, GroupName, GroupOrderType, GroupOrder, GroupPassword)"
      " VALUES(?,?,?,?,?)",
      {nullptr, groupName, std::string("0"), 2, std::string()},
      nullptr};
  // Row ids handed out by the database are positive, which leaves 0 free to mean failure.
  if (!run(st) || st.lastRowId <= 0 || st.lastRowId > INT32_MAX) {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s",
          "Error: failed to insert into the database with message.");
    return 0;
  }
  return static_cast<int>(st.lastRowId);
}

void ZezizeBookDatabase::updateGroupId(int groupId, const std::string& groupName) {
  Statement st{"UPDATE FileGroupInfo SET GroupName=? WHERE GroupID = ?", {groupName, groupId},
               nullptr};
  run(st);
}

void ZezizeBookDatabase::removeGroup(int groupId) {
  if (groupId <= kDownloadGroup) return;  // group 2 takes the books of removed groups
  std::lock_guard<std::mutex> g(databaseLock_);
  if (!database_) return;
  if (sqlite3_exec(database_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
  bool ok = true;
  // The books move before their group is deleted, and both steps commit together, so no book is
  // left pointing at a group that is gone.
  for (const char* sql : {"UPDATE FileInfo SET GroupID=? WHERE GroupID=?",
                          "delete FROM FileGroupInfo WHERE GroupID = ?"}) {
    sqlite3_stmt* s = nullptr;
    // After a failure the remaining statement is skipped; s is then null, which sqlite3_finalize
    // accepts.
    ok = ok && sqlite3_prepare_v2(database_, sql, -1, &s, nullptr) == SQLITE_OK;
    if (ok) {
      // The parameter count tells the two statements apart, and the removed group is the last
      // parameter in both. Removing group 5 binds 2 and 5 for the update, then 5 for the delete.
      int n = sqlite3_bind_parameter_count(s);
      if (n == 2) sqlite3_bind_int(s, 1, kDownloadGroup);
      sqlite3_bind_int(s, n, groupId);
      ok = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
  }
  endTransactionLocked(ok);
}

void ZezizeBookDatabase::updateGroupPasswd(int groupId, const std::string& passwd) {
  Statement st{"UPDATE FileGroupInfo SET GroupPassword=? WHERE GroupID = ?", {passwd, groupId},
               nullptr};
  run(st);
}

// ---- Reading history

bool ZezizeBookDatabase::getHistroyByFileID(int fileID) {
  bool found = false;
  Statement st{"SELECT * FROM FileHistoryInfo WHERE FileID = ? Limit 1 Offset 0",
               {fileID},
               [&found](sqlite3_stmt* s) { found = sqlite3_column_type(s, 0) != SQLITE_NULL; }};
  run(st);
  return found;
}

void ZezizeBookDatabase::updateHistoryByfileID(int fileID) {
  // Changes the time and leaves the saved position alone. Without a history row nothing happens.
  Statement st{"UPDATE FileHistoryInfo SET LastReadingTime=? WHERE fileID = ?",
               {NowText(), fileID},
               nullptr};
  run(st);
}

void ZezizeBookDatabase::addHistory(int fileID) {
  // A book opened again keeps its position and gets a new time. Each call takes and releases the
  // lock itself, so none is held here.
  if (getHistroyByFileID(fileID)) {
    updateHistoryByfileID(fileID);
    return;
  }
  Statement st{"INSERT INTO FileHistoryInfo (FileID, LastReadingTime) VALUES(?,?)",
               {fileID, NowText()},
               nullptr};
  run(st);
}

BookDbDictionary ZezizeBookDatabase::getHistory(int fileID) {
  BookDbDictionary h;
  Statement st{"select * from FileHistoryInfo where FileID = ?",
               {fileID},
               [&h](sqlite3_stmt* s) {
                 // Depends on the table's column order, as the query selects *. No row leaves the
                 // dictionary empty, while NULL columns of an existing row read as 0 or "".
                 h = {{"FileID", sqlite3_column_int(s, 0)},
                      {"LastReadingMode", sqlite3_column_int(s, 1)},
                      {"LastParaIndex", sqlite3_column_int(s, 2)},
                      {"LastElemIndex", sqlite3_column_int(s, 3)},
                      {"LastPageNumber", sqlite3_column_int(s, 4)},
                      {"LastReflowScale", Real(s, 5)},
                      {"LastFixedScale", Real(s, 6)},
                      {"lastReadingTime", Text(s, 7)},
                      {"LastReadingProcess", Real(s, 8)}};
               }};
  run(st);
  return h;
}

void ZezizeBookDatabase::updateHistory(int fileID, const BookDbDictionary& dic) {
  // Overwrites each listed column, so a key missing from dic stores 0 instead of keeping the old
  // value. Reading mode and fixed scale are left alone. It does not insert, so addHistory must
  // have made the row.
  Statement st{
      "UPDATE FileHistoryInfo SET LastParaIndex=?,LastElemIndex=?,LastPageNumber=?,"
      "LastReflowScale=?,LastReadingTime=?,LastReadingProcess=? WHERE fileID = ?",
      {intValue(dic, "para"), intValue(dic, "elem"), intValue(dic, "page"),
       static_cast<double>(floatValue(dic, "flowScale")), NowText(),
       static_cast<double>(floatValue(dic, "percent")), fileID},
      nullptr};
  run(st);
}

std::vector<BookDbDictionary> ZezizeBookDatabase::getHistoryList() {
  std::vector<BookDbDictionary> books;
  Statement st{
      "select t1.FileID,t1.LastReadingTime,t2.FilePath,t2.FileFormat,t2.GroupID,t2.DateAdded,"
      "t2.Title,t2.Author,t2.Publisher,t2.CoverPath,t2.IDentifier from FileHistoryInfo as t1"
      " left join FileInfo as t2 on t2.FileID=t1.FileID",
      {},
      [&books](sqlite3_stmt* s) {
        // The left join keeps history whose book is gone; such an entry has empty texts and group
        // 0. A row with id 0 or NULL is skipped.
        if (sqlite3_column_int(s, 0) == 0) return;
        books.emplace_back();
        // Columns 0 and 1 come from the history table, so the book's block starts at 2.
        AddBookEntry(books.back().entries_, s, 0, 2);
        books.back().entries_.emplace_back("lastReadingTime", Text(s, 1));
      }};
  run(st);
  return books;
}

bool ZezizeBookDatabase::downloadInfo(const std::string& url, int* status, float* process) {
  bool found = false;
  Statement st{"SELECT Status, Process FROM FileDownloadInfo WHERE URL = ? LIMIT 1",
               {url},
               [&](sqlite3_stmt* s) {
                 found = true;
                 // Either pointer may be null when the caller does not want that value. Without a
                 // matching row both targets keep what they held.
                 if (status) *status = sqlite3_column_int(s, 0);
                 if (process) *process = Real(s, 1);
               }};
  run(st);
  return found;
}

// ---- Result entries

const BookDbValue* BookDbDictionary::find(const std::string& key) const {
  // A linear search that stops at the first match. The pointer leads into the entries and may
  // dangle once one is added.
  for (const Entry& e : entries_)
    if (e.first == key) return &e.second;
  return nullptr;
}

const BookDbValue& BookDbDictionary::at(const std::string& key) const {
  // For keys that must be there: a missing one throws std::out_of_range, where find gives null.
  if (const BookDbValue* v = find(key)) return *v;
  throw std::out_of_range("no key " + key);
}

void BookDbDictionary::set(const std::string& key, BookDbValue value) {
  for (Entry& e : entries_)
    if (e.first == key) {
      // Replaces in place, so the key keeps its position and is not entered twice.
      e.second = std::move(value);
      return;
    }
  entries_.emplace_back(key, std::move(value));
}

int ZezizeBookDatabase::intValue(const BookDbDictionary& d, const std::string& key) {
  const BookDbValue* v = d.find(key);
  if (!v) return 0;
  if (const int* i = std::get_if<int>(v)) return *i;
  // Converting a float outside int's range is undefined, so the ends are clamped first; 2147483520
  // is the largest float below 2^31. NaN differs from itself and gives 0, and 3.9 is cut to 3.
  if (const float* f = std::get_if<float>(v))
    return *f >= 2147483520.0f ? INT32_MAX : *f <= -2147483648.0f ? INT32_MIN
                                             : *f == *f ? static_cast<int>(*f) : 0;
  return ParseInt(std::get<std::string>(*v));
}

float ZezizeBookDatabase::floatValue(const BookDbDictionary& d, const std::string& key) {
  const BookDbValue* v = d.find(key);
  if (!v) return 0;
  if (const int* i = std::get_if<int>(v)) return static_cast<float>(*i);
  if (const float* f = std::get_if<float>(v)) return *f;
  // Reads the leading number: "0.5x" gives 0.5, and text without digits gives 0.
  return std::strtof(std::get<std::string>(*v).c_str(), nullptr);
}

std::string ZezizeBookDatabase::stringValue(const BookDbDictionary& d, const std::string& key) {
  const BookDbValue* v = d.find(key);
  if (!v) return std::string();
  if (const int* i = std::get_if<int>(v)) return std::to_string(*i);
  // std::to_string writes six decimals, so 0.5 becomes "0.500000".
  if (const float* f = std::get_if<float>(v)) return std::to_string(*f);
  return std::get<std::string>(*v);
}
