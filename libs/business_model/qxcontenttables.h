// The record tables of the content handlers that the database migrations carry over:
// "courseAll" (every course and courseware record), "favorites" and the two download tables.
// Only their layouts live here; the handlers and records that fill them come with the content
// handlers.
#pragma once

struct sqlite3;

namespace qxcontent {

/// Column names of "courseAll" in their fixed positions (readers fetch rows by position):
/// _id, then kCourseAllV5 (positions 1..32), then downloadurl (33) and markpicurl (34).
extern const char* const kCourseAllV5[32];
constexpr int kCourseAllV5Count = 32;
constexpr int kModelColumn = 30;   // position of "model": non-zero for a courseware record
constexpr int kSetIdColumn = 31;   // position of "setid": a courseware's course

/// "courseAll" in its version-5 layout (the migrations), or the current one with
/// downloadurl and markpicurl (new databases). Does nothing when it exists; false on failure.
bool CreateCourseAll(sqlite3* db, bool currentLayout);
/// "favorites" (_id, id UNIQUE).
bool CreateFavorites(sqlite3* db);
/// "download_class" (_id, id UNIQUE, status) and "download_courseware" (_id, id UNIQUE,
/// checkstatus, setid, decompressed, entryfilepath, localfilepath).
bool CreateDownloadTables(sqlite3* db);

}  // namespace qxcontent
