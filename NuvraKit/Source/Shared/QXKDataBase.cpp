// Statements are prepared once per store and kept (SQLite re-prepares them itself when the
// schema changes); each use resets and unbinds first. The store is replaced before the
// application closes its connection (NuvraKitSetting), which finalises them.
#include "NuvraKit/Source/Shared/QXKDataBase.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <iterator>

#include "NuvraKit/Source/Model/AnnotationParser.h"
#include "NuvraKit/Source/Shared/QXKDocEngineBuilder.h"
#include "platform/ui/screen.h"

namespace {

std::unique_ptr<QXKDataBase> g_sharedDataBase;
// Counts row moves made by query over all stores, so that the cost of ordering an answer can be
// measured through RowPlacementSteps.
std::atomic<long long> g_rowPlacementSteps{0};
std::mutex g_noLock;  // stands in when the application lends a connection without a lock

// Column order of the table; Unsaved is ours and comes last, after what SELECT * readers use.
const char* const kColumns[] = {
    "AnnID",         "FileID",           "CreateTime",   "Author",        "LastModTime",
    "Type",          "PosOrder",         "Color",        "Width",         "Style",
    "StartObjID",    "StartPageNum",     "StartObjElemIndex", "StartParaIndex", "StartElemIndex",
    "EndObjID",      "EndPageNum",       "EndObjElemIndex",   "EndParaIndex",   "EndElemIndex",
    "Points",        "PageNum",          "CenterX",      "CenterY",       "PositionX",
    "PositionY",     "ParaIndex",        "ElemIndex",    "Content",       "Unsaved"};
constexpr int kColumnCount = 30;
// Each value serves twice: as the result column of SELECT *, counted from 0, and as the parameter
// number of the insert, counted from 1. The two agree because the insert leaves out AnnID, which
// is 0. A new column must therefore go at the end here, in kColumns and in kColumnCount together.
enum Col {
  cAnnID, cFileID, cCreateTime, cAuthor, cLastModTime, cType, cPosOrder, cColor, cWidth, cStyle,
  cStartObjID, cStartPageNum, cStartObjElemIndex, cStartParaIndex, cStartElemIndex,
  cEndObjID, cEndPageNum, cEndObjElemIndex, cEndParaIndex, cEndElemIndex,
  cPoints, cPageNum, cCenterX, cCenterY, cPositionX, cPositionY, cParaIndex, cElemIndex,
  cContent, cUnsaved
};
const char* ColumnType(int i) {
  switch (i) {
    case cCreateTime: case cLastModTime: return "datetime";
    case cAuthor: case cColor: case cPoints: case cContent: return "varchar";
    case cWidth: case cCenterX: case cCenterY: case cPositionX: case cPositionY: return "float";
    default: return "integer";
  }
}

// AnnID is an integer primary key, which SQLite makes an alias of the rowid. That is why
// insertRowLocked can take the new id from sqlite3_last_insert_rowid.
std::string CreateSQL() {
  std::string sql = std::string("CREATE TABLE IF NOT EXISTS MAIN.[") + QXKDataBase::kTable +
                    "] ([AnnID] integer PRIMARY KEY UNIQUE NOT NULL";
  for (int i = 1; i < kColumnCount; ++i)
    sql += std::string(",[") + kColumns[i] + "] " + ColumnType(i) +
           (i == cUnsaved ? " DEFAULT 0" : "");
  return sql + ");";
}

// Names and question marks are produced by the same loop bounds, 1 to 29, so they stay in step:
// FileID is parameter 1 and Unsaved parameter 29.
std::string MakeInsertSQL() {
  std::string sql = std::string("INSERT INTO ") + QXKDataBase::kTable + " (";
  for (int i = 1; i < kColumnCount; ++i) sql += std::string(i > 1 ? "," : "") + kColumns[i];
  sql += ") VALUES(";
  for (int i = 1; i < kColumnCount; ++i) sql += i > 1 ? ",?" : "?";
  return sql + ")";
}

// Built once: the insert runs for every annotation a reader makes.
const std::string& InsertSQL() {
  static const std::string sql = MakeInsertSQL();
  return sql;
}

// The trailing space lets callers append their conditions. FileID is the first parameter, so every
// value list handed to query with this text starts with nFileID_.
const std::string kSelect = std::string("SELECT * FROM ") + QXKDataBase::kTable + " WHERE FileID = ? ";

void BindText(sqlite3_stmt* st, int column, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once. Callers pass temporaries such as the
  // result of storedTime, which are gone before the statement is stepped.
  sqlite3_bind_text(st, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}
void BindOptText(sqlite3_stmt* st, int column, const std::optional<std::string>& text) {
  if (text) BindText(st, column, *text); else sqlite3_bind_null(st, column);
}

std::string ColumnText(sqlite3_stmt* st, int column) {
  // The text is fetched before its byte count, since fetching may convert the value and change its
  // length. Taking the count rather than stopping at a zero byte keeps text with embedded zeros
  // whole. NULL becomes an empty string.
  const unsigned char* t = sqlite3_column_text(st, column);
  return t ? std::string(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, column))
           : std::string();
}
std::optional<std::string> ColumnOptText(sqlite3_stmt* st, int column) {
  // The type has to be asked before the text is read, because a conversion makes the reported type
  // meaningless. This keeps NULL apart from an empty string.
  if (sqlite3_column_type(st, column) == SQLITE_NULL) return std::nullopt;
  return ColumnText(st, column);
}

// Fills five neighbouring parameters from first on: 10 to 14 for a start, 15 to 19 for an end. A
// missing position is stored as the default one, not as NULL. The order of the fields must match
// ReadPos.
void BindPos(sqlite3_stmt* st, int first, const std::optional<QXKRefPosObject>& pos) {
  QXKRefPosObject p = pos.value_or(QXKRefPosObject());
  sqlite3_bind_int64(st, first, p.nRefID);
  sqlite3_bind_int64(st, first + 1, p.nPageNumber);
  sqlite3_bind_int64(st, first + 2, p.nObjectElemIndex);
  sqlite3_bind_int64(st, first + 3, p.nParaIndex);
  sqlite3_bind_int64(st, first + 4, p.nParaElemIndex);
}

QXKRefPosObject ReadPos(sqlite3_stmt* st, int first) {
  // Read as 64 bits and then narrowed, because an unsigned value above 2147483647 does not fit the
  // int that sqlite3_column_int returns. NULL columns read as 0.
  auto u = [&](int c) { return static_cast<uint32_t>(sqlite3_column_int64(st, c)); };
  return QXKRefPosObject(u(first), u(first + 1), u(first + 2), u(first + 3), u(first + 4));
}

}  // namespace

void QXKDataBase::createDatabase(sqlite3* database, std::mutex* lock) {
  // The old store goes first, so its statements are finalised under its own lock before the new
  // one exists. That lock must still be alive and must not be held by the caller, and pointers
  // from sharedDatabase taken earlier are dead afterwards.
  g_sharedDataBase.reset();
  g_sharedDataBase = std::make_unique<QXKDataBase>(database, lock);
}

QXKDataBase* QXKDataBase::sharedDatabase() {
  // Before createDatabase has run, callers get a store without a connection instead of a null
  // pointer. Its prepare returns null, so lookups and writes report failure.
  if (!g_sharedDataBase) g_sharedDataBase = std::make_unique<QXKDataBase>(nullptr, nullptr);
  return g_sharedDataBase.get();
}

QXKDataBase::QXKDataBase(sqlite3* database, std::mutex* lock)
    : database_(database), lock_(lock ? lock : &g_noLock) {}

QXKDataBase::~QXKDataBase() {
  std::lock_guard<std::mutex> g(*lock_);
  for (auto& entry : cache_) sqlite3_finalize(entry.second);
}

// Hands out the cached statement for this exact text, ready for binding. The caller holds the lock
// and resets the statement after use; the cache owns it, so nobody else finalises it. Values
// belong in parameters, not in the text, or the cache would grow with each new value.
sqlite3_stmt* QXKDataBase::prepare(const std::string& sql) {
  if (!database_) return nullptr;
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    sqlite3_reset(it->second);
    // A reset alone keeps the old bindings. Inserts leave the columns of other kinds unbound, so
    // without this a pencil stored after a note would carry the note's content.
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* st = nullptr;
  // A failed text is not cached, so a statement refused because its table or column is missing is
  // tried afresh once insertAnnotationsInfo has made it.
  if (sqlite3_prepare_v3(database_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
          SQLITE_OK || !st) {
    sqlite3_finalize(st);
    return nullptr;
  }
  cache_[sql] = st;
  return st;
}

// Takes the lock itself, and the mutex is not recursive. Code that already holds it calls
// sqlite3_exec directly, as deleteAnnotationTable does.
bool QXKDataBase::exec(const std::string& sql) {
  std::lock_guard<std::mutex> g(*lock_);
  if (!database_) return false;
  return sqlite3_exec(database_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::optional<std::string> QXKDataBase::getPathRelative(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  // The Documents marker is tried first and wins even when a Caches one follows it. The last
  // occurrence counts, so /a/Documents/b/Documents/c.epub gives c.epub. A path with neither marker
  // comes back unchanged.
  for (const char* marker : {"/Documents/", "/Caches/"}) {
    size_t at = path->rfind(marker);
    if (at != std::string::npos) return path->substr(at + std::char_traits<char>::length(marker));
  }
  return path;
}

void QXKDataBase::setFileIDbyPath(const std::optional<std::string>& path) {
  // Stays -1 when the path is absent, unknown or cannot be looked up, so a failed call does not
  // leave the previous book's id in force.
  nFileID_ = -1;
  std::optional<std::string> relative = getPathRelative(path);
  if (!relative) return;
  std::optional<std::string> name = QXKDocEngineBuilder::getFileNameByExt(relative);
  // The relative path has precedence; the name derived from it is tried only when the path has no
  // row. The lock is taken anew for each attempt.
  for (const std::string* candidate : {&*relative, &*name}) {
    std::lock_guard<std::mutex> g(*lock_);
    sqlite3_stmt* st = prepare("SELECT FileID FROM FileInfo WHERE FilePath = ?");
    if (!st) return;
    BindText(st, 1, *candidate);
    while (sqlite3_step(st) == SQLITE_ROW) nFileID_ = sqlite3_column_int(st, 0);
    sqlite3_reset(st);
    if (nFileID_ != -1) return;
  }
}

bool QXKDataBase::isExistsTable(const std::string& name) {
  std::lock_guard<std::mutex> g(*lock_);
  sqlite3_stmt* st = prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?");
  if (!st) return false;
  BindText(st, 1, name);
  bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_reset(st);
  return found;
}

// Creates or upgrades the tables the other methods rely on. Every statement tolerates what is
// already there, so it can run at each start. The upgrade has to come after the create, so that
// the column is probed on an existing table.
int QXKDataBase::insertAnnotationsInfo() {
  exec(CreateSQL());
  // A table made before rows carried their saved state gains the column.
  bool hasUnsaved;
  {
    // The scope ends the lock before the exec below takes it again.
    std::lock_guard<std::mutex> g(*lock_);
    // Preparing is enough to learn whether the column exists, since SQLite refuses to compile a
    // query that names an unknown one. No row is read.
    hasUnsaved = prepare(std::string("SELECT Unsaved FROM ") + kTable + " LIMIT 0") != nullptr;
  }
  if (!hasUnsaved)
    exec(std::string("ALTER TABLE ") + kTable + " ADD COLUMN Unsaved integer DEFAULT 0");
  exec(std::string("CREATE INDEX IF NOT EXISTS FileAnnotationsInfoFileID ON ") + kTable +
       " (FileID)");
  exec("CREATE TABLE IF NOT EXISTS FileAnnotationsPending (FileID integer PRIMARY KEY)");
  exec("CREATE TABLE IF NOT EXISTS FileAnnotationsSource (FileID integer PRIMARY KEY, "
       "Digest text, Rows integer)");
  return 0;
}

int QXKDataBase::deleteAnnotationTable() {
  std::lock_guard<std::mutex> g(*lock_);
  for (auto& entry : cache_) sqlite3_finalize(entry.second);
  // The map is emptied along with the statements; otherwise prepare would hand out pointers that
  // have been finalised.
  cache_.clear();
  if (database_) {
    sqlite3_exec(database_, (std::string("DROP TABLE IF EXISTS ") + kTable).c_str(), nullptr,
                 nullptr, nullptr);
    // The rows the digests stood for are gone.
    sqlite3_exec(database_, "DROP TABLE IF EXISTS FileAnnotationsSource", nullptr, nullptr,
                 nullptr);
  }
  return 0;
}

bool QXKDataBase::saveAnnotations2Database(QXKAnnotationObjects* objects) {
  if (!objects) return false;
  // Empty entries are skipped and the result of each insert is not looked at, so true means the
  // list was walked, not that every row was stored.
  for (auto& a : objects->annObjects())
    if (a) insertAnnObject(a.get());
  return true;
}

std::string QXKDataBase::nowText() {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char buf[32];
  strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

// Brings the creation time to the form nowText writes. The page queries sort CreateTime as text,
// and a space sorts before T: on one day, 23:00 written with a space would rank below 01:00
// written with T. Text of another shape is stored as it came.
std::string QXKDataBase::storedTime(const std::string& createdTime) {
  if (createdTime.empty()) return nowText();
  static const char kShape[] = "dddd-dd-dd dd:dd:dd";
  // The length is checked first, so the index stays inside the 19 characters of the pattern. A d
  // there asks for a digit; other characters must match exactly.
  bool spaced = createdTime.size() == sizeof kShape - 1;
  for (size_t i = 0; spaced && i < createdTime.size(); ++i) {
    char c = createdTime[i];
    spaced = kShape[i] == 'd' ? (c >= '0' && c <= '9') : c == kShape[i];
  }
  if (!spaced) return createdTime;
  std::string out = createdTime;
  out[10] = 'T';
  return out;
}

bool QXKDataBase::insertAnnObject(QXKAnnotationObject* object) {
  if (!object) return false;
  // An id of 0 marks an object not yet stored. A nonzero id with no row, for instance after a
  // deletion, falls through and gets a new row and a new id. The calls here take the lock one
  // after another, so the caller must not hold it.
  if (object->nID != 0 && isAnnObjectExists(object->nID)) return updateAnnObject(object);
  switch (object->nType) {
    case QXKAnnNote: case QXKAnnBookmark: case QXKAnnHighlight:
    case QXKAnnUnderline: case QXKAnnCrossline: case QXKAnnPencil:
      return insertRow(object);
    default:
      return true;  // kinds the store does not keep
  }
}

bool QXKDataBase::insertRow(QXKAnnotationObject* a) {
  std::lock_guard<std::mutex> g(*lock_);
  return insertRowLocked(a, true);
}

// Writes one row for the current file; the caller holds the lock. The flag is true for a reader's
// change and false for a row that comes from the book itself. On success the object takes the id
// of its row.
bool QXKDataBase::insertRowLocked(QXKAnnotationObject* a, bool unsaved) {
  std::string author = a->author;
  // Only the stored author is filled in; the object keeps its own. A bookmark gets the device name
  // even when it has an author.
  if (author.empty() || a->nType == QXKAnnBookmark) author = qx::ui::Device::name();
  sqlite3_stmt* st = prepare(InsertSQL());
  if (!st) return false;
  // Parameter n is column n (AnnID is left to the database).
  sqlite3_bind_int64(st, cFileID, nFileID_);
  BindText(st, cCreateTime, storedTime(a->createdTime));
  BindText(st, cAuthor, author);
  sqlite3_bind_int(st, cType, a->nType);
  sqlite3_bind_int(st, cPosOrder, 0);
  sqlite3_bind_int(st, cUnsaved, unsaved ? 1 : 0);
  // The class decides which columns are bound, and the rest stay NULL. A text range gets no
  // PageNum, since its pages lie in the start and end positions; the page queries count on this.
  if (auto* text = dynamic_cast<QXKAnnSimpleTextObject*>(a)) {
    if (a->nType == QXKAnnNote) BindText(st, cLastModTime, nowText());
    sqlite3_bind_int64(st, cPageNum, a->nPageNumber);
    sqlite3_bind_int64(st, cParaIndex, text->nParaIndex);
    sqlite3_bind_int64(st, cElemIndex, text->nElemIndex);
    BindText(st, cContent, text->strContent);
    if (auto* note = dynamic_cast<QXKAnnNoteObject*>(a)) {
      sqlite3_bind_double(st, cPositionX, note->ptPosition.x);
      sqlite3_bind_double(st, cPositionY, note->ptPosition.y);
    }
  } else if (auto* block = dynamic_cast<QXKAnnTextBlockObject*>(a)) {
    BindOptText(st, cColor, AnnotationParser::fromColor2NSString(a->color()));
    if (auto* line = dynamic_cast<QXKAnnLineObject*>(a)) {
      sqlite3_bind_double(st, cWidth, line->width());
      sqlite3_bind_int(st, cStyle, line->style);
    }
    QXKRefContentObject ref = block->refObject.value_or(QXKRefContentObject());
    BindPos(st, cStartObjID, ref.startPos);
    BindPos(st, cEndObjID, ref.endPos);
  } else if (auto* pencil = dynamic_cast<QXKAnnPencilObject*>(a)) {
    BindOptText(st, cColor, AnnotationParser::fromColor2NSString(a->color()));
    sqlite3_bind_double(st, cWidth, pencil->width());
    BindOptText(st, cPoints, AnnotationParser::fromPoints2NSString(pencil->arrayPoints));
    sqlite3_bind_int64(st, cPageNum, a->nPageNumber);
  } else {
    // Nothing has been stepped yet, and the next prepare clears what was bound above. During an
    // import this result undoes the whole import.
    return false;  // a kind code on an object of the wrong class
  }
  bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  // Read while the lock is still held, before another insert on this connection can replace the
  // value.
  if (ok) a->nID = static_cast<uint32_t>(sqlite3_last_insert_rowid(database_));
  return ok;
}

bool QXKDataBase::updateAnnObject(const QXKAnnotationObject* a) {
  if (!a) return false;
  std::string t = kTable;
  std::string sql;
  // Each kind rewrites just the columns listed here, so position, text range, author and creation
  // time keep what the insert stored. Setting Unsaved is what makes hasUnsavedAnnotations see the
  // change.
  switch (a->nType) {
    case QXKAnnNote: case QXKAnnBookmark:
      sql = "UPDATE " + t + " SET LastModTime = ?1, Content = ?2, Unsaved = 1 WHERE AnnID = ?9";
      break;
    case QXKAnnHighlight:
      sql = "UPDATE " + t + " SET Color = ?3, Unsaved = 1 WHERE AnnID = ?9";
      break;
    case QXKAnnUnderline: case QXKAnnCrossline:
      sql = "UPDATE " + t + " SET Color = ?3, Width = ?4, Style = ?5, Unsaved = 1 WHERE AnnID = ?9";
      break;
    case QXKAnnPencil:
      sql = "UPDATE " + t + " SET Color = ?3, Width = ?4, Points = ?6, Unsaved = 1 WHERE AnnID = ?9";
      break;
    default:
      return true;
  }
  std::lock_guard<std::mutex> g(*lock_);
  sqlite3_stmt* st = prepare(sql);
  if (!st) return false;
  // The parameter numbers are the same in all the statements above. As each contains ?9, SQLite
  // accepts any number from 1 to 9, and binding one that the text does not use has no effect.
  sqlite3_bind_int64(st, 9, a->nID);
  if (auto* text = dynamic_cast<const QXKAnnSimpleTextObject*>(a)) {
    BindText(st, 1, nowText());
    BindText(st, 2, text->strContent);
  } else {
    BindOptText(st, 3, AnnotationParser::fromColor2NSString(a->color()));
    if (auto* line = dynamic_cast<const QXKAnnLineObject*>(a)) {
      sqlite3_bind_double(st, 4, line->width());
      sqlite3_bind_int(st, 5, line->style);
    } else if (auto* pencil = dynamic_cast<const QXKAnnPencilObject*>(a)) {
      sqlite3_bind_double(st, 4, pencil->width());
      BindOptText(st, 6, AnnotationParser::fromPoints2NSString(pencil->arrayPoints));
    }
  }
  // An update that matches no row also finishes with SQLITE_DONE, so the change count tells
  // whether the id existed. SQLite counts matched rows even when the values stay the same.
  bool ok = sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(database_) > 0;
  sqlite3_reset(st);
  return ok;
}

bool QXKDataBase::deleteAnnObject(long long annID) {
  std::lock_guard<std::mutex> g(*lock_);
  // The book loses the row only when it is written again: note the book as changed first.
  sqlite3_stmt* mark = prepare(std::string("INSERT OR IGNORE INTO FileAnnotationsPending ") +
                               "SELECT FileID FROM " + kTable + " WHERE AnnID = ?");
  if (!mark) return false;
  sqlite3_bind_int64(mark, 1, annID);
  bool ok = sqlite3_step(mark) == SQLITE_DONE;
  sqlite3_reset(mark);
  if (!ok) return false;
  sqlite3_stmt* st = prepare(std::string("DELETE FROM ") + kTable + " WHERE AnnID = ?");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, annID);
  ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return ok;
}

bool QXKDataBase::isAnnObjectExists(long long annID) {
  std::lock_guard<std::mutex> g(*lock_);
  sqlite3_stmt* st = prepare(std::string("SELECT AnnID FROM ") + kTable + " WHERE AnnID = ?");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, annID);
  bool found = sqlite3_step(st) == SQLITE_ROW;
  sqlite3_reset(st);
  return found;
}

long long QXKDataBase::getlastInsertAnnID() {
  std::lock_guard<std::mutex> g(*lock_);
  // This belongs to the connection, so an insert the application makes on it counts as well.
  return database_ ? sqlite3_last_insert_rowid(database_) : -1;
}

// Runs a SELECT * over the annotation table and builds the objects. The values are bound to the
// question marks in order. Null stands for no rows as well as for a failure; rows found but all of
// unknown kinds give an empty list instead.
QXKDataBase::Objects QXKDataBase::query(const std::string& sql,
                                        const std::vector<long long>& values) {
  std::lock_guard<std::mutex> g(*lock_);
  sqlite3_stmt* st = prepare(sql);
  if (!st) return nullptr;
  for (size_t i = 0; i < values.size(); ++i)
    sqlite3_bind_int64(st, static_cast<int>(i + 1), values[i]);
  QXKAnnotationObjects::List list, ranges;
  int rc;
  bool any = false;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // Set before the kind is checked, which is what separates an empty list from null.
    any = true;
    auto a = QXKCreateAnnotationObject(sqlite3_column_int(st, cType));
    if (!a) continue;
    a->nID = static_cast<uint32_t>(sqlite3_column_int64(st, cAnnID));
    a->author = ColumnText(st, cAuthor);
    a->createdTime = ColumnText(st, cCreateTime);
    bool front = false;
    if (auto* text = dynamic_cast<QXKAnnSimpleTextObject*>(a.get())) {
      text->strContent = ColumnText(st, cContent);
      text->nPageNumber = sqlite3_column_int(st, cPageNum);
      text->nParaIndex = static_cast<uint32_t>(sqlite3_column_int64(st, cParaIndex));
      text->nElemIndex = static_cast<uint32_t>(sqlite3_column_int64(st, cElemIndex));
      text->lastModeTime = ColumnText(st, cLastModTime);
      if (auto* note = dynamic_cast<QXKAnnNoteObject*>(a.get())) {
        note->ptPosition = qx::ui::Point(sqlite3_column_double(st, cPositionX),
                                         sqlite3_column_double(st, cPositionY));
        note->bAddedNew = false;
      }
    } else if (auto* block = dynamic_cast<QXKAnnTextBlockObject*>(a.get())) {
      block->setColor(AnnotationParser::fromNSString2Color(ColumnOptText(st, cColor)));
      if (auto* line = dynamic_cast<QXKAnnLineObject*>(a.get())) {
        line->setWidth(static_cast<float>(sqlite3_column_double(st, cWidth)));
        line->style = sqlite3_column_int(st, cStyle);
      }
      QXKRefContentObject ref;
      ref.startPos = ReadPos(st, cStartObjID);
      ref.endPos = ReadPos(st, cEndObjID);
      block->refObject = ref;
      front = true;
    } else if (auto* pencil = dynamic_cast<QXKAnnPencilObject*>(a.get())) {
      pencil->nPageNumber = sqlite3_column_int(st, cPageNum);
      pencil->setWidth(static_cast<float>(sqlite3_column_double(st, cWidth)));
      pencil->setColor(AnnotationParser::fromNSString2Color(ColumnOptText(st, cColor)));
      auto points = AnnotationParser::fromNSString2Points(ColumnOptText(st, cPoints));
      if (points) pencil->arrayPoints = std::move(*points);
      pencil->bDone = true;
    }
    // Text ranges lead the answer, the latest row first. Gathered apart and joined once:
    // putting each at the front would move every row before it.
    (front ? ranges : list).push_back(std::move(a));
    g_rowPlacementSteps.fetch_add(1, std::memory_order_relaxed);
  }
  sqlite3_reset(st);
  // The loop also ends on an error, such as a damaged file. The rows gathered so far are then
  // dropped, so no caller takes a partial answer for a complete one.
  if (rc != SQLITE_DONE || !any) return nullptr;
  // With range rows 1 and 3 and note 2 read in that order, the ranges turn into 3, 1 and the note
  // follows: 3, 1, 2.
  std::reverse(ranges.begin(), ranges.end());
  ranges.insert(ranges.end(), std::make_move_iterator(list.begin()),
                std::make_move_iterator(list.end()));
  // Each kept row counts once when gathered and once when joined, so 5 rows add 10 and the cost
  // stays linear.
  g_rowPlacementSteps.fetch_add(static_cast<long long>(ranges.size()),
                                std::memory_order_relaxed);
  list = std::move(ranges);
  auto out = std::make_unique<QXKAnnotationObjects>();
  out->setAnnObjects(std::move(list));
  return out;
}

long long QXKDataBase::RowPlacementSteps() { return g_rowPlacementSteps.load(); }

QXKDataBase::Objects QXKDataBase::getAllAnnotations() {
  return query(kSelect + "ORDER BY EndPageNum, AnnID", {nFileID_});
}

QXKDataBase::Objects QXKDataBase::getAnnotationsfromPageNumber(int page) {
  // A range matches by its first or last page, a note or pencil by PageNum. The columns a kind
  // does not use are NULL and match nothing. Type 3 rows are left to getBookmarksAnnObject.
  return query(kSelect +
                   "AND ((StartPageNum = ? OR EndPageNum = ? OR PageNum = ?) AND (Type != 3)) "
                   "ORDER BY CreateTime DESC, AnnID DESC",
               {nFileID_, page, page, page});
}

QXKDataBase::Objects QXKDataBase::getAnnotationsfromStartPageNumber(int page) {
  // A range from page 3 to page 4 is returned for 3 only, so going page by page meets it once.
  return query(kSelect +
                   "AND ((StartPageNum = ? OR PageNum = ?) AND (Type != 3)) "
                   "ORDER BY CreateTime DESC, AnnID DESC",
               {nFileID_, page, page});
}

// Matching is by paragraph alone; the unnamed arguments play no part. For sp 5 and ep 8 a range
// over paragraphs 3 to 5 matches, because it starts by 8 and ends at 5 or later, while one over 9
// to 12 does not.
QXKDataBase::Objects QXKDataBase::getAnnotationsfromRange(long long sp, long long, long long ep,
                                                          long long) {
  const std::string order = " ORDER BY CreateTime DESC, AnnID DESC";
  if (ep >= sp)
    return query(kSelect +
                     "AND (Type != 3) AND ((StartParaIndex <= ? AND EndParaIndex >= ?) OR "
                     "(ParaIndex >= ? AND ParaIndex <= ?))" + order,
                 {nFileID_, ep, sp, sp, ep});
  // An end of -1 means no upper limit.
  if (ep == -1)
    return query(kSelect +
                     "AND (Type != 3) AND ((StartParaIndex >= ?) OR (EndParaIndex >= ?) OR "
                     "(ParaIndex >= ?))" + order,
                 {nFileID_, sp, sp, sp});
  // An end before the start: what reaches past the start.
  return query(kSelect + "AND (Type != 3) AND ((EndParaIndex >= ?) OR (ParaIndex >= ?))" + order,
               {nFileID_, sp, sp});
}

QXKDataBase::Objects QXKDataBase::getBookmarksAnnObject() {
  return query(kSelect + "AND (Type = 3) ORDER BY AnnID", {nFileID_});
}

bool QXKDataBase::hasUnsavedAnnotations() {
  std::lock_guard<std::mutex> g(*lock_);
  // One table at a time: a list of changed books that cannot be read (a damaged file) must not
  // hide unsaved rows, which opening the book would then replace.
  for (const std::string& sql :
       {std::string("SELECT 1 FROM ") + kTable + " WHERE FileID = ? AND Unsaved = 1 LIMIT 1",
        std::string("SELECT 1 FROM FileAnnotationsPending WHERE FileID = ? LIMIT 1")}) {
    sqlite3_stmt* st = prepare(sql);
    // A statement that cannot be prepared is passed over and the next table is still asked.
    if (!st) continue;
    sqlite3_bind_int64(st, 1, nFileID_);
    const bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    if (found) return true;
  }
  return false;
}

// For statements that return no rows and take the file id as their first parameter. The caller
// holds the lock. Touching no row still counts as success.
bool QXKDataBase::stepLocked(const std::string& sql) {
  sqlite3_stmt* st = prepare(sql);
  if (!st) return false;
  sqlite3_bind_int64(st, 1, nFileID_);
  const bool ok = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return ok;
}

bool QXKDataBase::isBookCurrent(const std::string& digest) {
  // hasUnsavedAnnotations takes the lock itself, so it has to finish before the guard below. An
  // empty digest identifies nothing and is never current.
  if (digest.empty() || hasUnsavedAnnotations()) return false;
  std::lock_guard<std::mutex> g(*lock_);
  sqlite3_stmt* st = prepare(std::string("SELECT Digest, Rows, (SELECT count(*) FROM ") +
                             kTable + " WHERE FileID = ?1) FROM FileAnnotationsSource "
                             "WHERE FileID = ?1");
  if (!st) return false;
  sqlite3_bind_int64(st, 1, nFileID_);
  bool current = false;
  // Digest and row count must both agree. With 12 rows recorded and 11 now in the table the answer
  // is false even for the same digest. A file without a record is not current either.
  if (sqlite3_step(st) == SQLITE_ROW)
    current = ColumnText(st, 0) == digest &&
              sqlite3_column_int64(st, 1) == sqlite3_column_int64(st, 2);
  sqlite3_reset(st);
  return current;
}

// Replaces the file's rows with those of the book, unless the store has changes not yet written to
// it. True means those changes were kept and nothing was imported; every other way out, a failed
// import included, gives false.
bool QXKDataBase::loadAnnotationsFromBook(const QXKAnnotationObjects* fromBook,
                                          const std::string& digest) {
  if (hasUnsavedAnnotations()) return true;
  QXKAnnotationObjects copy;
  // A null part counts as an empty one: the file's rows are deleted and none are added.
  if (fromBook) copy = *fromBook;
  std::lock_guard<std::mutex> g(*lock_);
  if (!database_) return false;
  // One transaction for the whole part: a row at a time cost a journal sync each, and a
  // failure halfway left half a book. A savepoint, so that within a transaction of the
  // application's it joins that one.
  if (sqlite3_exec(database_, "SAVEPOINT QXKImport", nullptr, nullptr, nullptr) != SQLITE_OK)
    return false;
  // The old rows go first so that importing twice does not double them; the savepoint brings them
  // back if a later step fails.
  bool ok = stepLocked(std::string("DELETE FROM ") + kTable + " WHERE FileID = ?");
  for (auto& a : copy.annObjects()) {
    if (!ok) break;
    if (!a) continue;
    a->nID = 0;  // ids of another database mean nothing here
    switch (a->nType) {
      case QXKAnnNote: case QXKAnnBookmark: case QXKAnnHighlight:
      case QXKAnnUnderline: case QXKAnnCrossline: case QXKAnnPencil:
        // These rows equal the book's, so they start as saved. The first failure stops the loop
        // and leads to the rollback.
        ok = insertRowLocked(a.get(), false);
        break;
      default:
        break;  // kinds the store does not keep
    }
  }
  ok = ok && markSavedLocked(digest);
  // Rolling back to a savepoint leaves it open, so the release below is needed on both paths. When
  // no outer transaction exists, that release is the commit.
  if (!ok) sqlite3_exec(database_, "ROLLBACK TO QXKImport", nullptr, nullptr, nullptr);
  if (sqlite3_exec(database_, "RELEASE QXKImport", nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The commit failed (a full disk): nothing of the import stays.
    sqlite3_exec(database_, "ROLLBACK TO QXKImport", nullptr, nullptr, nullptr);
    // Ends the savepoint that the failed release left open; otherwise later writes would join a
    // transaction nobody closes.
    sqlite3_exec(database_, "RELEASE QXKImport", nullptr, nullptr, nullptr);
  }
  return false;
}

bool QXKDataBase::markAnnotationsSaved(const std::string& digest) {
  std::lock_guard<std::mutex> g(*lock_);
  return markSavedLocked(digest);
}

// Clears every trace of unsaved work for the file and records what the book now holds. The caller
// holds the lock. FileAnnotationsPending must exist, or the result is false and an import that
// ends here is rolled back.
bool QXKDataBase::markSavedLocked(const std::string& digest) {
  bool ok = stepLocked(std::string("UPDATE ") + kTable +
                       " SET Unsaved = 0 WHERE FileID = ? AND Unsaved != 0");
  // The step stands before ok so that it runs even when the update above has failed.
  ok = stepLocked("DELETE FROM FileAnnotationsPending WHERE FileID = ?") && ok;
  // What the book's part now holds: its digest and the rows it stands for. Without a digest
  // the part is not known, and the next open imports it.
  sqlite3_stmt* st = prepare(
      digest.empty()
          ? std::string("DELETE FROM FileAnnotationsSource WHERE FileID = ?1")
          : std::string("INSERT OR REPLACE INTO FileAnnotationsSource (FileID, Digest, Rows) "
                        "SELECT ?1, ?2, count(*) FROM ") + kTable + " WHERE FileID = ?1");
  if (!st) return ok;  // no table for digests: nothing remembered, nothing wrong
  sqlite3_bind_int64(st, 1, nFileID_);
  // Only the insert has a second parameter; the delete used for an empty digest takes the file id
  // alone.
  if (!digest.empty()) BindText(st, 2, digest);
  const bool recorded = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return ok && recorded;
}
