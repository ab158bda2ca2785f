/*
 * Keeps the book library in one SQLite file: books, reading history, page crops, download rows and
 * category search. Nearly every operation goes through Run, which takes the shared mutex, binds,
 * steps and finalizes. Callers name a book by path or identifier; that is first turned into a
 * FileID, which keys the other tables, with -1 meaning no such book. Paths are stored relative and
 * made absolute again on reading. Construction brings the tables up to date, then lends the
 * connection and its mutex to NuvraKitSetting, and destruction hands back what was there before.
 */
#include "iphone/Nuvra/Classes/Database/BookDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>

#include "NuvraKit/Source/NuvraKitSetting.h"
#include "iphone/Nuvra/Classes/Database/ZezizeBookDatabase.h"
#include "iphone/Nuvra/Classes/Utility/PLOV_CommonStuff.h"
#include "libs/tools/qxlogger.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dataroot.h"

namespace {

// Prepares `sql`, binds, steps through the rows and finalizes, all under `lock`. True only
// when the statement ran to its end: a constraint violation is a failure like any other.
template <class Bind, class Row>
bool Run(sqlite3* db, std::mutex& lock, const std::string& sql, Bind bind, Row row) {
  // The mutex is not recursive and stays held while `bind` and `row` run. A callback must
  // therefore not call a method that itself ends in Run, such as getFileIDbyPath, or the thread
  // would wait on itself. That is why IDs are looked up before the statement that uses them.
  std::lock_guard<std::mutex> g(lock);
  // With no open connection each operation ends here, so readers return their defaults (-1, 0,
  // null or an empty list) and writers return false.
  if (!db) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
    // A failed prepare leaves `st` null, and finalizing null does nothing.
    sqlite3_finalize(st);
    return false;
  }
  bind(st);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) row(st);
  sqlite3_finalize(st);
  // An UPDATE or DELETE that matches no row also ends in SQLITE_DONE, so true says that the
  // statement ran, not that a row changed.
  return rc == SQLITE_DONE;
}

void NoBind(sqlite3_stmt*) {}
void NoRow(sqlite3_stmt*) {}

// An absent value becomes SQL NULL, while an empty string stays an empty text; the two are
// different to a query. SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed
// because callers pass temporaries that are gone before the statement is stepped.
void BindText(sqlite3_stmt* st, int i, const std::optional<std::string>& v) {
  if (v)
    sqlite3_bind_text(st, i, v->data(), static_cast<int>(v->size()), SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(st, i);
}

// Copies the text out, since SQLite's pointer is valid only until the next step or finalize. The
// text is asked for before its byte count, so that the count belongs to the UTF-8 form. NULL comes
// back as nothing, which lets callers leave a field unset.
std::optional<std::string> ColumnText(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  if (!t) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(t),
                     static_cast<size_t>(sqlite3_column_bytes(st, i)));
}

// Leading slashes of `tail` are dropped so that exactly one separates the parts: "/a" and "//b/c"
// give "/a/b/c". A tail that is empty or only slashes gives the folder itself.
std::string Join(const std::string& folder, const std::string& tail) {
  size_t from = tail.find_first_not_of('/');
  if (from == std::string::npos) return folder;
  return folder + "/" + tail.substr(from);
}

// The part after the last `marker`; nothing when there is none or it ends the text.
std::optional<std::string> After(const std::string& path, const char* marker) {
  // The last marker counts, so a folder of the same name higher up in the path does not cut it too
  // early.
  size_t at = path.rfind(marker);
  if (at == std::string::npos) return std::nullopt;
  std::string tail = path.substr(at + std::char_traits<char>::length(marker));
  if (tail.empty()) return std::nullopt;
  return tail;
}

// LIKE treats "%" and "_" as wildcards; a key is matched as the text it is.
std::string LikeLiteral(const std::string& key) {
  std::string out;
  for (char c : key) {
    // The backslash is escaped too, because it is the escape character itself: the key 50%_a
    // becomes 50\%\_a. This works only in a LIKE that carries ESCAPE '\', as each one in
    // searchBooksByKey does.
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Fills eight parameters in a row from `first`, in the column order shared by the history INSERT
// (first = 2, after FileID) and UPDATE (first = 1, before FileID). Values the history lacks are
// stored as 0. The reading time is made here from a default QXDateTime and is not taken from `h`.
void BindHistory(sqlite3_stmt* st, int first, const BookHistoryInfo& h) {
  sqlite3_bind_int(st, first, h.readingMode().value_or(0));
  sqlite3_bind_int(st, first + 1, h.reflowStartParaIndex().value_or(0));
  sqlite3_bind_int(st, first + 2, h.reflowStartElemIndex().value_or(0));
  sqlite3_bind_int(st, first + 3, h.curPageNo().value_or(0));
  sqlite3_bind_double(st, first + 4, h.reflowScale().value_or(0));
  sqlite3_bind_double(st, first + 5, h.fixedScale().value_or(0));
  BindText(st, first + 6, BookDatabase::dateDescription(QXDateTime()));
  sqlite3_bind_double(st, first + 7, h.readingProcess());
}

BookDatabase* g_database = nullptr;

}  // namespace

// ---- Opening

BookDatabase* BookDatabase::database() {
  // The first call builds the instance and later calls return that same one, even if its file
  // could not be opened. The database file therefore has to be in place before anyone calls this.
  if (!g_database) g_database = new BookDatabase(databasePath());
  return g_database;
}

std::string BookDatabase::databasePath() {
  return Join(PLOV_CommonStuff::getAppDocumentPath() + "/userdata", ZezizeBookDatabase::kFileName);
}

BookDatabase::BookDatabase(const std::string& file)
    : strDocumentsDir_(PLOV_CommonStuff::getAppDocumentPath()),
      strDownloadBookDir_(PLOV_CommonStuff::getAppLibCaches()),
      strLibaryDir_(qx::DataRoot() + "/Library") {
  // Never made here: an empty file in the live place would stop start-up from installing
  // the template, and the upgrade would then run on nothing.
  if (PLOV_CommonStuff::isPathExist(file)) {
    // Opened without SQLITE_OPEN_CREATE, so a file that vanishes after the check is reported as an
    // error and not made anew.
    if (sqlite3_open_v2(file.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s", "Failed to open database");
      // SQLite usually hands out a handle even when opening fails, and it has to be closed. The
      // null that follows is what the other methods take as "not open".
      sqlite3_close(database_);
      database_ = nullptr;
    } else {
      // ZezizeBookDatabase may hold the same file through its own connection.
      sqlite3_busy_timeout(database_, 2000);
    }
  } else {
    QXLOG(LOG_MODULE_BUSINESS, LOG_LVL_E, "%s", "Failed to open database");
  }
  // The upgrade steps run before the connection is lent out. Their order matters in one place: the
  // download table must exist before its interrupted transfers can be reset. Each step can be
  // repeated at every start, and without a connection they change nothing.
  deleteSameFileInfo();
  insertLastModTimetoFileInfo();
  insertFileDownloadInfo();
  setDownloadingFileStatusToNone();
  insertReadingProcessColumn();
  // Without a file there is nothing to lend, and taking the kit's connection away would
  // leave its notes with none.
  if (database_) {
    // The kit's former connection is remembered before it is replaced, so that the destructor can
    // restore it. The kit receives the address of `lock_` along with the handle, so both sides can
    // serialize on one mutex.
    lent_ = NuvraKitSetting::dataBase();
    NuvraKitSetting::setDataBase(database_, &lock_);
  }
}

// The lock's address shows whether the kit still uses this connection. If another one has been set
// in the meantime, it is left in place.
BookDatabase::~BookDatabase() {
  // The kit must not keep a connection that is about to close: it gets back what it had.
  if (NuvraKitSetting::dataBase().lock == &lock_)
    NuvraKitSetting::setDataBase(lent_.database, lent_.lock);
  if (database_) sqlite3_close(database_);
}

// For statements without parameters. The text runs as it is given, so values that vary belong in a
// Run call with a binder.
bool BookDatabase::exec(const std::string& sql) {
  return Run(database_, lock_, sql, NoBind, NoRow);
}

bool BookDatabase::isExistsTable(const std::string& name) {
  bool found = false;
  Run(database_, lock_, "select name from sqlite_master WHERE type = \"table\" AND name = ?",
      [&](sqlite3_stmt* st) { BindText(st, 1, name); }, [&](sqlite3_stmt*) { found = true; });
  return found;
}

// Looks for the column in the CREATE text SQLite keeps for the table: LastModTime with varchar is
// sought as "%[LastModTime] varchar%". The match needs the square brackets and a single space,
// which is why the ALTER statements below write their columns in just that form. LIKE ignores the
// case of ASCII letters, so VARCHAR is found as well.
bool BookDatabase::isExistsColumn(const std::string& table, const std::string& column,
                                  const std::string& type) {
  bool found = false;
  Run(database_, lock_,
      "select * from sqlite_master WHERE type = 'table' and name = ? and sql like ?",
      [&](sqlite3_stmt* st) {
        BindText(st, 1, table);
        BindText(st, 2, "%[" + column + "] " + type + "%");
      },
      [&](sqlite3_stmt*) { found = true; });
  return found;
}

// Of the rows that share a FilePath, the one with the lowest FileID stays: if rows 4 and 9 both
// hold "a.pdf", row 9 goes. Paths are compared as stored, without being normalised first.
void BookDatabase::deleteSameFileInfo() {
  // Books the library has recorded but not yet downloaded all carry "0" (or nothing): they
  // are different books, not copies of one file.
  // Grouped rather than correlated: the table has no index on FilePath, and a shelf of
  // thousands of books must not take quadratic time at every opening.
  exec("DELETE FROM FileInfo WHERE FilePath IS NOT NULL AND FilePath <> '0' AND FileID NOT IN "
       "(SELECT min(FileID) FROM FileInfo WHERE FilePath IS NOT NULL GROUP BY FilePath)");
}

void BookDatabase::insertLastModTimetoFileInfo() {
  if (!isExistsColumn("FileInfo", "LastModTime", "varchar"))
    exec("ALTER TABLE [FileInfo] ADD [LastModTime] varchar NULL");
}

void BookDatabase::insertFileDownloadInfo() {
  // isExistsTable also answers false when there is no connection, so isOpen is asked first. FileID
  // is the primary key of the new table, which limits a book to one download row; a second insert
  // for it fails.
  if (!isOpen() || isExistsTable("FileDownloadInfo")) return;
  exec(std::string("Create TABLE MAIN.[FileDownloadInfo]") + "(" +
       "[FileID] integer PRIMARY KEY UNIQUE NOT NULL" + ",[Status] integer" +
       ",[Process] float" + ",[URL] varchar" + ",[NetFlag] integer" + ");");
}

void BookDatabase::setDownloadingFileStatusToNone() {
  // Only a transfer that was under way is gone; a finished one stays finished.
  Run(database_, lock_, "UPDATE FileDownloadInfo SET Status = ? WHERE Status = ?",
      [](sqlite3_stmt* st) {
        // The first parameter is the new status and the second the one searched for: rows at 1
        // become 3, and rows with another status are not touched.
        sqlite3_bind_int(st, 1, 3);
        sqlite3_bind_int(st, 2, 1);
      },
      NoRow);
}

void BookDatabase::insertReadingProcessColumn() {
  if (!isExistsColumn("FileHistoryInfo", "LastReadingProcess", "float"))
    exec("ALTER TABLE [FileHistoryInfo] ADD [LastReadingProcess] float NULL");
}

// The constructor does not run this step. searchBooksByKey reads GroupPassword, and without that
// column its category query cannot be prepared, no category counts as open and the search finds
// nothing.
void BookDatabase::insertGroupPasswordtoFileGroupInfo() {
  if (!isExistsColumn("FileGroupInfo", "GroupPassword", "varchar"))
    exec("ALTER TABLE [FileGroupInfo] ADD [GroupPassword] varchar");
}

// ---- Paths

std::optional<std::string> BookDatabase::getPathAbsoluted(
    const std::optional<std::string>& stored) const {
  if (!stored) return std::nullopt;
  // The folder is chosen by the stored text alone: "OnlineShop/b.pdf" is joined to the caches
  // folder and "books/a.pdf" to the documents folder. The marker counts wherever it stands in the
  // path.
  if (stored->find("OnlineShop/") != std::string::npos) return Join(strDownloadBookDir_, *stored);
  return Join(strDocumentsDir_, *stored);
}

// Cuts a path to the form kept in FilePath: "/x/Documents/books/a.pdf" becomes "books/a.pdf", and
// "/x/Caches/OnlineShop/b.pdf" becomes "OnlineShop/b.pdf". The documents folder is tried first. A
// path with neither marker comes back unchanged, so a relative path can be passed through again
// without harm.
std::optional<std::string> BookDatabase::getPathRelative(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  if (path->rfind("/Documents/") != std::string::npos) {
    if (auto tail = After(*path, "/Documents/")) return tail;
    return path;
  }
  if (auto tail = After(*path, "/Caches/")) return tail;
  return path;
}

// Covers are kept relative to the Library folder, unlike books: "/x/Library/Caches/c.png" is
// stored as "Caches/c.png". getCoverPathAbsoluted does the reverse.
std::optional<std::string> BookDatabase::getCoverPathRelative(
    const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  if (auto tail = After(*path, "/Library/")) return tail;
  return path;
}

// With nothing stored the result is the Library folder itself and not an empty string, so a caller
// that wants "no cover" has to check the stored value first, as getFileBaseFullInfoByPath does.
std::string BookDatabase::getCoverPathAbsoluted(const std::optional<std::string>& stored) const {
  return Join(strLibaryDir_, stored.value_or(""));
}

void BookDatabase::setBookInfoAuthor(const std::optional<std::string>& author, BookInfo* book) {
  applyAuthorRule(author, book, nullptr);
}

// Chooses between the stored author and a label made from the file format. A stored author that
// does not contain the format's text is kept; a missing one, or one that contains it, gives way to
// the label in the current language. If the format is "PDF", "Jane" stays, while "PDF file" is
// replaced. With no format to go by, the stored author is used, or the field is left alone if
// there is none. The book's path must be set before this is called.
void BookDatabase::applyAuthorRule(const std::optional<std::string>& author, BookInfo* book,
                                   FormatLabels* labels) {
  if (!book) return;
  std::optional<std::string> format;
  if (book->path()) format = BookBaseFullInfo::formatOfPath(*book->path());
  const bool stored = author && !author->empty();
  if (!format || (stored && author->rfind(*format) == std::string::npos)) {
    if (stored) book->setAuthor(author);
    return;
  }
  // The strings table is looked up once per format and listing, not once per row.
  std::string label;
  // Without a cache the iterator is only a placeholder; the test of `labels` on the next line
  // keeps it from being compared.
  auto known = labels ? labels->find(*format) : FormatLabels::iterator();
  if (labels && known != labels->end()) {
    label = known->second;
  } else {
    label = qx::Bundle::Main().LocalizedString("STRING_DOCFORMAT");
    size_t at = label.find("%@");
    // The 2 is the length of "%@". Only the first placeholder is filled, and a label without one
    // is used as it stands.
    if (at != std::string::npos) label.replace(at, 2, *format);
    if (labels) (*labels)[*format] = label;
  }
  book->setAuthor(label);
}

// Writes the time in UTC to whole seconds, dropping the fraction: 86400 seconds after the start of
// 1970 gives "1970-01-02 00:00:00 +0000". With four-digit years the fields have fixed widths, so
// sorting the DateAdded text also sorts by time.
std::string BookDatabase::dateDescription(const QXDateTime& date) {
  time_t t = static_cast<time_t>(date.AbsoluteTime() + QXDateTime::kSince1970);
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[40];
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buf;
}

// Reads back only what dateDescription writes: all seven fields must be there and the zone must be
// exactly "+0000", otherwise there is no date.
std::optional<QXDateTime> BookDatabase::dateFromDescription(const std::string& text) {
  struct tm tm = {};
  char rest[8] = {};
  if (sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %7s", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
             &tm.tm_hour, &tm.tm_min, &tm.tm_sec, rest) != 7 ||
      std::string(rest) != "+0000")
    return std::nullopt;
  // struct tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. timegm then
  // reads the fields as UTC; mktime would shift them by the device's time zone.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return QXDateTime(static_cast<double>(timegm(&tm)) - QXDateTime::kSince1970);
}

// ---- Books

int BookDatabase::getFileIDbyPath(const std::optional<std::string>& path) {
  std::optional<std::string> relative = getPathRelative(path);
  if (!relative) return -1;
  int found = -1;
  Run(database_, lock_, "SELECT FileID FROM FileInfo WHERE FilePath = ? ORDER BY rowid LIMIT 1",
      [&](sqlite3_stmt* st) { BindText(st, 1, relative); },
      [&](sqlite3_stmt* st) { found = sqlite3_column_int(st, 0); });
  return found;
}

int BookDatabase::getFileIDbyIdentifier(const std::string& identifier) {
  int found = -1;
  // SQLite ignores case in column names, so iDentifier and the IDentifier used elsewhere are one
  // column.
  Run(database_, lock_, "SELECT FileID FROM FileInfo WHERE iDentifier = ? LIMIT 1",
      [&](sqlite3_stmt* st) { BindText(st, 1, identifier); },
      [&](sqlite3_stmt* st) { found = sqlite3_column_int(st, 0); });
  return found;
}

// Rows without a path are passed over, and of several matches the last one read is used. An
// unknown identifier gives an empty string.
std::string BookDatabase::getTheBookFrom(const std::optional<std::string>& identifier) {
  if (!identifier) return "";
  std::optional<std::string> last;
  Run(database_, lock_, "SELECT FilePath FROM FileInfo WHERE IDentifier = ?",
      [&](sqlite3_stmt* st) { BindText(st, 1, identifier); },
      [&](sqlite3_stmt* st) {
        if (auto p = ColumnText(st, 0)) last = p;
      });
  // getPathAbsoluted returns nothing only when given nothing, so its result can be dereferenced
  // once `last` is set.
  return last ? *getPathAbsoluted(last) : "";
}

// Columns: FilePath, OrderInGroup, FileSourceID, Title, Author, TotalPageCount, CoverPath,
// IDentifier, then Publisher or GroupID.
std::unique_ptr<BookInfo> BookDatabase::bookFromRow(sqlite3_stmt* st, bool withPublisher,
                                                   FormatLabels* labels) const {
  // sqlite3_column_int reads NULL as 0, which would turn a row without a source into an ordinary
  // book of source 0. Such rows are dropped before the number is read.
  if (sqlite3_column_type(st, 2) == SQLITE_NULL) return nullptr;
  int source = sqlite3_column_int(st, 2);
  std::string path = getPathAbsoluted(ColumnText(st, 0)).value_or("");
  std::unique_ptr<BookInfo> book;
  // Sources 2 and 3 become a BookInfoDownloaded, the only kind given its identifier here, and
  // source 0 a plain BookInfo. Other numbers give null, so callers must be ready to skip a row.
  if (source == 2 || source == 3) {
    auto downloaded = std::make_unique<BookInfoDownloaded>(path);
    if (auto id = ColumnText(st, 7)) downloaded->setIdentifier(id);
    book = std::move(downloaded);
  } else if (source == 0) {
    book = std::make_unique<BookInfo>(path);
  } else {
    return nullptr;
  }
  book->setClassifier(source);
  book->setOrder(sqlite3_column_int(st, 1));
  book->setTotalNo(sqlite3_column_int(st, 5));
  if (auto title = ColumnText(st, 3)) book->setTitle(title);
  // Runs after the book has been built with its path, because the rule takes the format from that
  // path.
  applyAuthorRule(ColumnText(st, 4), book.get(), labels);
  book->setCoverPath(getCoverPathAbsoluted(ColumnText(st, 6)));
  // Column 8 is Publisher in getFileInfoByPath but GroupID in the search. Without this flag the
  // search would store a category number as the publisher.
  if (withPublisher) {
    if (auto publisher = ColumnText(st, 8)) book->setPublisher(publisher);
  }
  return book;
}

// Null means that the path is unknown or that bookFromRow turned the row down because of its
// source.
std::unique_ptr<BookInfo> BookDatabase::getFileInfoByPath(const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return nullptr;
  std::unique_ptr<BookInfo> book;
  Run(database_, lock_,
      "SELECT FilePath, OrderInGroup, FileSourceID, Title, Author, TotalPageCount, CoverPath, "
      "IDentifier, Publisher FROM FileInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); },
      [&](sqlite3_stmt* st) { book = bookFromRow(st, true, nullptr); });
  return book;
}

std::unique_ptr<BookBaseFullInfo> BookDatabase::getFileBaseFullInfoByPath(
    const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return nullptr;
  std::unique_ptr<BookBaseFullInfo> result;
  Run(database_, lock_,
      "SELECT FilePath, FileFormat, GroupID, OrderInGroup, FileSourceID, DateAdded, Title, "
      "Author, Publisher, PublishDate ,TotalPageCount, FileSize, CoverPath, IDentifier FROM "
      "FileInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); },
      [&](sqlite3_stmt* st) {
        auto b = std::make_unique<BookBaseFullInfo>();
        // The path is set first because two later steps read it back: the fallback for a missing
        // FileFormat and the author rule at the end.
        if (auto p = ColumnText(st, 0)) b->setPath(getPathAbsoluted(p));
        if (auto f = ColumnText(st, 1))
          b->setFormat(f);
        else if (b->path())
          b->setFormat(BookBaseFullInfo::formatOfPath(*b->path()));
        b->setGroupID(sqlite3_column_int(st, 2));
        b->setOrder(sqlite3_column_int(st, 3));
        b->setClassifier(sqlite3_column_int(st, 4));
        // A date text that dateFromDescription cannot read leaves the book with no date and does
        // not stop the rest of the row from loading.
        if (auto d = ColumnText(st, 5)) b->setDate(dateFromDescription(*d));
        if (auto t = ColumnText(st, 6)) b->setTitle(t);
        if (auto p = ColumnText(st, 8)) b->setPublisher(p);
        if (auto p = ColumnText(st, 9)) b->setPublisherDate(p);
        b->setTotalNo(sqlite3_column_int(st, 10));
        b->setFileSize(sqlite3_column_int64(st, 11));
        if (auto c = ColumnText(st, 12)) b->setCoverPath(getCoverPathAbsoluted(c));
        if (auto i = ColumnText(st, 13)) b->setIdentifier(i);
        setBookInfoAuthor(ColumnText(st, 7), b.get());
        result = std::move(b);
      });
  return result;
}

int BookDatabase::getBookGroupIDByBookPath(const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  // A book that is not in the store is reported in group 1, whereas a stored book whose GroupID is
  // NULL is reported in group 0.
  if (id < 0) return 1;
  int group = 0;
  Run(database_, lock_, "SELECT GroupID FROM FileInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); },
      [&](sqlite3_stmt* st) { group = sqlite3_column_int(st, 0); });
  return group;
}

// Returns CoverPath just as it is stored, not made absolute as in the other readers. An unknown
// book or a NULL cover gives an empty string.
std::string BookDatabase::getBookcoverPathByPath(const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  std::string cover;
  Run(database_, lock_, "SELECT CoverPath FROM FileInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); },
      [&](sqlite3_stmt* st) { cover = ColumnText(st, 0).value_or(""); });
  return cover;
}

// Lists the books whose file is gone from disk. Only rows of source 0 with both a path and a cover
// are considered, so a download that has not arrived is not reported. Nothing is deleted here; the
// entries carry absolute paths for the caller to act on. The disk is checked inside the row
// callback, so the database stays locked for the whole pass.
BookDatabase::Books BookDatabase::getUselessFilePathArray() {
  Books books;
  Run(database_, lock_, "SELECT FilePath, FileSourceID, CoverPath FROM FileInfo", NoBind,
      [&](sqlite3_stmt* st) {
        auto path = ColumnText(st, 0);
        auto cover = ColumnText(st, 2);
        if (!path || !cover || sqlite3_column_int(st, 1) != 0 ||
            sqlite3_column_type(st, 1) == SQLITE_NULL)
          return;
        std::string absolute = *getPathAbsoluted(path);
        if (PLOV_CommonStuff::isPathExist(absolute)) return;
        auto b = std::make_unique<BookInfo>(absolute);
        b->setCoverPath(getCoverPathAbsoluted(cover));
        books.push_back(std::move(b));
      });
  return books;
}

namespace {
// Binds fourteen values in the column order shared by the INSERT and UPDATE of FileInfo; a new
// column has to be added to both statements and here in the same place. Insert uses parameters 2
// to 15, update 1 to 14. Book and cover paths are cut to their relative form, so rows still
// resolve when the folders above them move.
void BindFileInfo(sqlite3_stmt* st, int first, const BookBaseFullInfo& b) {
  BindText(st, first, BookDatabase::getPathRelative(b.path()));
  BindText(st, first + 1, b.format());
  sqlite3_bind_int(st, first + 2, b.groupID());
  sqlite3_bind_int(st, first + 3, b.order());
  sqlite3_bind_int(st, first + 4, b.classifier());
  BindText(st, first + 5,
           b.date() ? std::optional<std::string>(BookDatabase::dateDescription(*b.date()))
                    : std::nullopt);
  BindText(st, first + 6, b.title());
  BindText(st, first + 7, b.author());
  BindText(st, first + 8, b.publisher());
  BindText(st, first + 9, b.publisherDate());
  sqlite3_bind_int(st, first + 10, b.totalNo().value_or(0));
  sqlite3_bind_int64(st, first + 11, b.fileSize());
  BindText(st, first + 12, BookDatabase::getCoverPathRelative(b.coverPath()));
  BindText(st, first + 13, b.identifier());
}
}  // namespace

// Parameter 1, the FileID, is deliberately left unbound and so is NULL, which makes SQLite assign
// the next number when the column is an integer primary key.
bool BookDatabase::insertFileInfo(const BookBaseFullInfo& book) {
  if (fileExistsAtPathInDatabase(book.path())) return false;
  return Run(database_, lock_,
             "INSERT INTO FileInfo (FileID, FilePath, FileFormat, GroupID, OrderInGroup, "
             "FileSourceID, DateAdded, Title, Author, Publisher, PublishDate ,TotalPageCount, "
             "FileSize, CoverPath, IDentifier) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
             [&](sqlite3_stmt* st) { BindFileInfo(st, 2, book); }, NoRow);
}

bool BookDatabase::updateFileInfo(const BookBaseFullInfo& book) {
  int id = getFileIDbyPath(book.path());
  // A download row found through the identifier takes precedence over the path. This matters when
  // a download finishes: its FileInfo row may still hold "0" as path, so looking up the new path
  // gives -1, while the download row supplies the FileID, say "12", which is read as 12.
  if (auto row = getFileDownloadingInfo(book.identifier()))
    id = std::atoi(row->fileID().value_or("-1").c_str());
  return Run(database_, lock_,
             "UPDATE FileInfo SET FilePath=?,FileFormat=?,GroupID=?,OrderInGroup=?,"
             "FileSourceID=?, DateAdded=?,Title=?,Author=?,Publisher=?,PublishDate=?,"
             "TotalPageCount=?,FileSize=?,CoverPath=?,IDentifier=? WHERE FileID = ?",
             [&](sqlite3_stmt* st) {
               BindFileInfo(st, 1, book);
               // The FileID follows the fourteen values, hence parameter 15.
               sqlite3_bind_int(st, 15, id);
             },
             NoRow);
}

bool BookDatabase::deleteFileInfoByPath(const std::optional<std::string>& path) {
  if (!path) return false;
  // The dependent rows go first. Each of these deletions finds its FileID through the book's
  // FileInfo row, so removing that row earlier would leave the history, crops and download entry
  // behind with no way to reach them by path.
  deleteFileHistoryByPath(path);
  deleteBookCropsInfo(path);
  int id = getFileIDbyPath(path);
  Run(database_, lock_, "DELETE FROM FileDownloadInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); }, NoRow);
  return deleteFileInfoByRelativePath(getPathRelative(path));
}

// Removes the FileInfo row alone; history, crops and download rows stay. Use deleteFileInfoByPath
// to clear them too.
bool BookDatabase::deleteFileInfoByRelativePath(const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  return Run(database_, lock_, "DELETE FROM FileInfo WHERE FileID = ?",
             [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); }, NoRow);
}

// ---- Reading history

std::unique_ptr<BookHistoryInfo> BookDatabase::getFileHistoryByPath(
    const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return nullptr;
  std::unique_ptr<BookHistoryInfo> h;
  // Going to relative and back puts the path under the current folders, whichever form the caller
  // passed in.
  std::optional<std::string> absolute = getPathAbsoluted(getPathRelative(path));
  Run(database_, lock_,
      "SELECT LastReadingMode, LastParaIndex, LastElemIndex, LastPageNumber, LastReflowScale, "
      "LastFixedScale, LastReadingTime, LastReadingProcess FROM FileHistoryInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); },
      [&](sqlite3_stmt* st) {
        h = std::make_unique<BookHistoryInfo>();
        h->setPath(absolute);
        h->setReadingMode(sqlite3_column_int(st, 0));
        h->setReflowStartParaIndex(sqlite3_column_int(st, 1));
        h->setReflowStartElemIndex(sqlite3_column_int(st, 2));
        h->setCurPageNo(sqlite3_column_int(st, 3));
        h->setReflowScale(static_cast<float>(sqlite3_column_double(st, 4)));
        h->setFixedScale(static_cast<float>(sqlite3_column_double(st, 5)));
        if (auto t = ColumnText(st, 6)) h->setDate(dateFromDescription(*t));
        h->setReadingProcess(static_cast<float>(sqlite3_column_double(st, 7)));
      });
  return h;
}

// Fails for a book that has no FileInfo row, because the history is keyed by that row's FileID.
bool BookDatabase::insertFileHistory(const BookHistoryInfo& history) {
  int id = getFileIDbyPath(history.path());
  if (id < 0) return false;
  return Run(database_, lock_,
             "INSERT INTO FileHistoryInfo (FileID, LastReadingMode, LastParaIndex, "
             "LastElemIndex, LastPageNumber, LastReflowScale, LastFixedScale, LastReadingTime, "
             "LastReadingProcess) VALUES(?,?,?,?,?,?,?,?,?)",
             [&](sqlite3_stmt* st) {
               sqlite3_bind_int(st, 1, id);
               BindHistory(st, 2, history);
             },
             NoRow);
}

// Updates the book's history row or adds the first one, so callers need not know which case
// applies.
bool BookDatabase::updateFileHistory(const BookHistoryInfo& history) {
  // A book the store does not hold gets no history row, and the caller hears so.
  if (!HistoryExistsAtPathInDatabase(getPathRelative(history.path())))
    return insertFileHistory(history);
  int id = getFileIDbyPath(history.path());
  if (id < 0) return false;
  return Run(database_, lock_,
             "UPDATE FileHistoryInfo SET LastReadingMode = ?, LastParaIndex = ?, "
             "LastElemIndex = ?, LastPageNumber = ?, LastReflowScale = ?, LastFixedScale = ?, "
             "LastReadingTime = ?, LastReadingProcess = ? WHERE FileID = ?",
             [&](sqlite3_stmt* st) {
               BindHistory(st, 1, history);
               // BindHistory has used parameters 1 to 8, so the FileID is the ninth.
               sqlite3_bind_int(st, 9, id);
             },
             NoRow);
}

// False covers both an unknown book and a known book that has never had its history saved.
bool BookDatabase::HistoryExistsAtPathInDatabase(const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return false;
  bool found = false;
  Run(database_, lock_, "SELECT FileID FROM FileHistoryInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); }, [&](sqlite3_stmt*) { found = true; });
  return found;
}

bool BookDatabase::deleteFileHistoryByID(int fileID) {
  return Run(database_, lock_, "DELETE FROM FileHistoryInfo WHERE FileID = ?",
             [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, fileID); }, NoRow);
}

bool BookDatabase::deleteFileHistoryByPath(const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return false;
  return deleteFileHistoryByID(id);
}

// Empties the history for the whole library; the books themselves are kept.
void BookDatabase::clearAllFileHistoryRecord() { exec("DELETE FROM FileHistoryInfo"); }

bool BookDatabase::getHasFileHistoryRecord() {
  return count("SELECT COUNT(*) FROM FileHistoryInfo ", std::nullopt) > 0;
}

// ---- Page-crop settings

std::unique_ptr<BookCropsInfo> BookDatabase::getCropsInfoByPath(
    const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return nullptr;
  std::unique_ptr<BookCropsInfo> crops;
  Run(database_, lock_,
      "SELECT PageCropType, ParityEnabled, PageCropOddX, PageCropOddY, PageCropOddWidth, "
      "PageCropOddHeight, PageCropEvenX, PageCropEvenY, PageCropEvenWidth, PageCropEvenHeight "
      "FROM FileCropInfo WHERE FileID = ? LIMIT 1",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); },
      [&](sqlite3_stmt* st) {
        auto real = [st](int i) { return static_cast<float>(sqlite3_column_double(st, i)); };
        crops = std::make_unique<BookCropsInfo>();
        crops->setECropsType(sqlite3_column_int(st, 0));
        // Only the low byte decides: a stored 1 or 257 counts as on, 0 or 256 as off.
        crops->setIsParityEnabled((sqlite3_column_int(st, 1) & 0xff) != 0);
        crops->setRcCropsOdd({real(2), real(3), real(4), real(5)});
        crops->setRcCropsEven({real(6), real(7), real(8), real(9)});
      });
  return crops;
}

// Serves both the INSERT and the UPDATE. Their parameters are numbered, so ?1 is the FileID
// although it stands first in one statement and last in the other. The rectangles follow as x, y,
// width and height: odd pages in ?4 to ?7, even pages in ?8 to ?11.
bool BookDatabase::writeCrops(const char* sql, const BookCropsInfo& c, int fileID) {
  return Run(database_, lock_, sql,
             [&](sqlite3_stmt* st) {
               sqlite3_bind_int(st, 1, fileID);
               sqlite3_bind_int(st, 2, c.eCropsType());
               sqlite3_bind_int(st, 3, c.isParityEnabled() ? 1 : 0);
               const BookRect* rects[] = {&c.rcCropsOdd(), &c.rcCropsEven()};
               int i = 4;
               for (const BookRect* r : rects) {
                 sqlite3_bind_double(st, i++, r->x);
                 sqlite3_bind_double(st, i++, r->y);
                 sqlite3_bind_double(st, i++, r->width);
                 sqlite3_bind_double(st, i++, r->height);
               }
             },
             NoRow);
}

bool BookDatabase::insertBookCropsInfo(const BookCropsInfo& crops,
                                       const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return false;
  return writeCrops(
      "INSERT INTO FileCropInfo (FileID, PageCropType, ParityEnabled, PageCropOddX, "
      "PageCropOddY, PageCropOddWidth, PageCropOddHeight, PageCropEvenX, PageCropEvenY, "
      "PageCropEvenWidth, PageCropEvenHeight) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)",
      crops, id);
}

// Changes an existing crop row only. For a book that has none, nothing is written and the result
// is still true, so the first save has to go through insertBookCropsInfo.
bool BookDatabase::updateBookCropsInfo(const BookCropsInfo& crops,
                                       const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return false;
  return writeCrops(
      "UPDATE FileCropInfo SET PageCropType = ?2, ParityEnabled = ?3, PageCropOddX = ?4, "
      "PageCropOddY = ?5, PageCropOddWidth = ?6, PageCropOddHeight = ?7, PageCropEvenX = ?8, "
      "PageCropEvenY = ?9, PageCropEvenWidth = ?10, PageCropEvenHeight = ?11 WHERE FileID = ?1",
      crops, id);
}

bool BookDatabase::deleteBookCropsInfo(const std::optional<std::string>& path) {
  int id = getFileIDbyPath(path);
  if (id < 0) return false;
  return Run(database_, lock_, "DELETE FROM FileCropInfo WHERE FileID = ?",
             [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); }, NoRow);
}

// ---- Download rows

bool BookDatabase::insertFileDownloadingInfo(const BookDownloadingInfo& info) {
  if (!info.fileID()) return false;
  // Here fileID() carries the book's identifier, which is translated into the numeric FileID for
  // storage. updateFileDownloadingInfo instead expects the number itself, as text.
  int id = getFileIDbyIdentifier(*info.fileID());
  if (id < 0) return false;
  return Run(database_, lock_,
             "INSERT INTO FileDownloadInfo (FileID, Status, Process, URL, NetFlag) "
             "VALUES(?,?,?,?,?)",
             [&](sqlite3_stmt* st) {
               sqlite3_bind_int(st, 1, id);
               sqlite3_bind_int(st, 2, info.eStatus());
               sqlite3_bind_double(st, 3, info.process());
               BindText(st, 4, info.strURL());
               sqlite3_bind_int(st, 5, info.nNetFlag());
             },
             NoRow);
}

bool BookDatabase::updateFileDownloadingInfo(const BookDownloadingInfo& info) {
  // Takes the numeric FileID as text, the form getFileDownloadingInfo returns. The usual path is
  // to fetch the row by identifier, change its fields and pass the same object back.
  int id = std::atoi(info.fileID().value_or("").c_str());
  if (id < 0) return false;
  return Run(database_, lock_,
             "UPDATE FileDownloadInfo SET Status = ?, Process = ?, URL = ?, NetFlag = ? "
             "WHERE FileID = ?",
             [&](sqlite3_stmt* st) {
               sqlite3_bind_int(st, 1, info.eStatus());
               sqlite3_bind_double(st, 2, info.process());
               BindText(st, 3, info.strURL());
               sqlite3_bind_int(st, 4, info.nNetFlag());
               sqlite3_bind_int(st, 5, id);
             },
             NoRow);
}

bool BookDatabase::deleteFileDownloadingInfo(const std::string& identifier) {
  int id = getFileIDbyIdentifier(identifier);
  if (id < 0) return false;
  return Run(database_, lock_, "DELETE FROM FileDownloadInfo WHERE FileID = ?",
             [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); }, NoRow);
}

// Needs both a FileInfo row with this identifier and a download row for its FileID; if either is
// missing the result is null. updateFileInfo relies on this to recognise a book that came in as a
// download.
std::unique_ptr<BookDownloadingInfo> BookDatabase::getFileDownloadingInfo(
    const std::optional<std::string>& identifier) {
  if (!identifier) return nullptr;
  int id = getFileIDbyIdentifier(*identifier);
  if (id < 0) return nullptr;
  std::unique_ptr<BookDownloadingInfo> info;
  Run(database_, lock_,
      "SELECT FileID, Status, Process, URL, NetFlag FROM FileDownloadInfo WHERE FileID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, id); },
      [&](sqlite3_stmt* st) {
        info = std::make_unique<BookDownloadingInfo>();
        info->setFileID(std::to_string(sqlite3_column_int(st, 0)));
        info->setEStatus(sqlite3_column_int(st, 1));
        info->setProcess(static_cast<float>(sqlite3_column_double(st, 2)));
        if (auto url = ColumnText(st, 3)) info->setStrURL(url);
        info->setNNetFlag(sqlite3_column_int(st, 4));
      });
  return info;
}

// ---- Counts

int BookDatabase::count(const std::string& sql, std::optional<int> arg) {
  int n = 0;
  bool first = true;
  Run(database_, lock_, sql,
      [&](sqlite3_stmt* st) {
        if (arg) sqlite3_bind_int(st, 1, *arg);
      },
      [&](sqlite3_stmt* st) {
        if (first) n = sqlite3_column_int(st, 0);
        first = false;
      });
  return n;
}

int BookDatabase::getGroupInfoCount() { return count("SELECT COUNT(*) FROM FileGroupInfo", {}); }
int BookDatabase::getFileInfoCount() { return count("SELECT COUNT(*) FROM FileInfo", {}); }
int BookDatabase::getBookInfoCountByGroupID(int groupID) {
  return count("SELECT COUNT(*) FROM FileInfo WHERE GroupID = ?", groupID);
}
int BookDatabase::getNumberOfFilesInGroup(int groupID) {
  return count("SELECT COUNT(*) FROM FileInfo WHERE GroupID = ?", groupID);
}
int BookDatabase::getLocalFileCount() {
  // Counts the rows of source 0, the value bookFromRow turns into a plain BookInfo.
  return count("SELECT COUNT(*) FROM FileInfo WHERE FileSourceID = ?", 0);
}

// ---- Search

BookDatabase::Books BookDatabase::searchBooksByKey(const std::optional<std::string>& key,
                                                   int sortType, int curBookGroupID) {
  // No key finds nothing, but an empty key does search: its pattern matches any text, so it lists
  // the books in open categories that have at least one of the four columns filled.
  Books books;
  if (!key) return books;
  // Categories open to the search: those without a password (NULL, or the empty text the
  // shelf stores for none) and the current one.
  std::set<int> open;
  // The set is collected before the main query, as Run cannot be nested. The current category is
  // let in even with a password, but only if it has a row in FileGroupInfo.
  Run(database_, lock_,
      "SELECT GroupID FROM FileGroupInfo WHERE GroupPassword ISNULL OR GroupPassword = '' "
      "OR GroupID = ?",
      [&](sqlite3_stmt* st) { sqlite3_bind_int(st, 1, curBookGroupID); },
      [&](sqlite3_stmt* st) { open.insert(sqlite3_column_int(st, 0)); });
  // ?1 appears four times and is bound once. LIKE ignores the case of ASCII letters only.
  std::string sql =
      "SELECT FilePath, OrderInGroup, FileSourceID, Title, Author, TotalPageCount, CoverPath, "
      "IDentifier, GroupID FROM FileInfo WHERE (FilePath LIKE '%' || ?1 || '%' ESCAPE '\\') "
      "OR (Title LIKE '%' || ?1 || '%' ESCAPE '\\') OR (Author LIKE '%' || ?1 || '%' ESCAPE "
      "'\\') OR (Publisher LIKE '%' || ?1 || '%' ESCAPE '\\')";
  static const char* const kOrder[] = {"DateAdded", "Title", "Author", "Publisher", "FileSize"};
  // A column name cannot be bound as a parameter, so it comes from the fixed table, and the range
  // check keeps the index inside it: 0 sorts by DateAdded, 4 by FileSize. 6 sorts by FilePath, and
  // other values leave the order to SQLite.
  if (sortType >= 0 && sortType <= 4) sql += std::string(" ORDER BY ") + kOrder[sortType] + " ";
  if (sortType == 6) sql += " ORDER BY FilePath ";
  std::string pattern = LikeLiteral(*key);
  // Shared by all rows of this search, so books of the same format reuse one localized label.
  FormatLabels labels;
  Run(database_, lock_, sql, [&](sqlite3_stmt* st) { BindText(st, 1, pattern); },
      [&](sqlite3_stmt* st) {
        // Books in locked categories, without a category, or in one that has no FileGroupInfo row
        // are left out.
        if (sqlite3_column_type(st, 8) == SQLITE_NULL || !open.count(sqlite3_column_int(st, 8)))
          return;
        if (auto book = bookFromRow(st, false, &labels)) books.push_back(std::move(book));
      });
  // SQLite's default text order compares bytes, which does not give Chinese titles their
  // dictionary order. The titles are therefore sorted again under the zh rules; the stable sort
  // keeps equal titles in the order the query gave.
  if (sortType == 1) {
    // Made once: opening the collation rules costs more than sorting a shelf. Comparing
    // through a const collator is safe from any thread.
    static const std::unique_ptr<const icu::Collator> zh = [] {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("zh"), status));
      // If the collator cannot be made, null is kept for the rest of the run and title searches
      // stay in SQLite's order.
      return std::unique_ptr<const icu::Collator>(U_SUCCESS(status) ? c.release() : nullptr);
    }();
    if (zh) {
      std::stable_sort(books.begin(), books.end(), [&](const auto& a, const auto& b) {
        // Each comparison starts with a fresh status, because ICU functions do nothing when handed
        // one that already holds an error. A book without a title compares as empty text and so
        // comes first.
        UErrorCode s = U_ZERO_ERROR;
        return zh->compareUTF8(a->title().value_or(""), b->title().value_or(""), s) == UCOL_LESS;
      });
    }
  }
  return books;
}
