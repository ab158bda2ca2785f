// Layouts of the content record tables; see qxcontenttables.h.
#include "libs/business_model/qxcontenttables.h"

#include <sqlite3.h>

#include <string>

#include "libs/business_model/qxdbhelper.h"

namespace qxcontent {

// Entry i is table column i + 1, since _id takes position 0: "model" is entry 29, read at 30.
// Inserting or reordering names breaks kModelColumn, kSetIdColumn and the migration's copying by
// position.
const char* const kCourseAllV5[32] = {
    "id", "flag", "title", "brief", "largeimage", "image", "thumb", "type", "coursewarecount",
    "url", "pubdate", "vc", "pv", "commentcount", "enablecomment", "enabledownload",
    "enablerating", "description", "tag", "specialtopic", "credit", "studyduration",
    "studyprogress", "laststudydate", "favoritedate", "mycompany", "israted", "markid",
    "marktitle", "model", "setid", "islearned"};

namespace {
// Matched to kCourseAllV5 by index. UNIQUE on id lets the migration's INSERT OR REPLACE keep one
// row for a course found in both favorites and downloads.
const char* const kCourseAllV5Types[32] = {
    "TEXT UNIQUE", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT", "TEXT", "INTEGER", "TEXT",
    "TEXT", "INTEGER", "INTEGER", "INTEGER", "INTEGER", "INTEGER", "INTEGER", "TEXT", "TEXT",
    "TEXT", "TEXT", "INTEGER", "INTEGER", "TEXT", "TEXT", "INTEGER", "INTEGER", "TEXT", "TEXT",
    "INTEGER", "TEXT", "INTEGER"};
}  // namespace

bool CreateCourseAll(sqlite3* db, bool currentLayout) {
  std::string sql = "CREATE TABLE IF NOT EXISTS courseAll(_id INTEGER PRIMARY KEY AUTOINCREMENT";
  for (int i = 0; i < kCourseAllV5Count; ++i) {
    sql += std::string(", ") + kCourseAllV5[i] + " " + kCourseAllV5Types[i];
  }
  // Appended last so positions 1..32 stay put; the migrations to 7 and 8 add the same columns in
  // this order.
  if (currentLayout) sql += ", downloadurl TEXT, markpicurl TEXT";
  sql += ")";
  return QXDBHelper::Exec(db, sql);
}

// Holds ids only; the migration puts the favorites' content in "courseAll".
bool CreateFavorites(sqlite3* db) {
  return QXDBHelper::Exec(db,
                          "CREATE TABLE IF NOT EXISTS favorites(_id INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, id TEXT UNIQUE)");
}

// The second table is tried only if the first succeeds. Keep id, checkstatus and setid first: the
// step to 6 reads them at positions 1..3.
bool CreateDownloadTables(sqlite3* db) {
  return QXDBHelper::Exec(db,
                          "CREATE TABLE IF NOT EXISTS download_class(_id INTEGER PRIMARY KEY "
                          "AUTOINCREMENT, id TEXT UNIQUE, status INTEGER)") &&
         QXDBHelper::Exec(db,
                          "CREATE TABLE IF NOT EXISTS download_courseware(_id INTEGER PRIMARY "
                          "KEY AUTOINCREMENT, id TEXT UNIQUE, checkstatus INTEGER, setid TEXT, "
                          "decompressed INTEGER, entryfilepath TEXT, localfilepath TEXT)");
}

}  // namespace qxcontent
