// QXKDataBase: the kit's annotation store, the table FileAnnotationsInfo inside the
// application's book database, over the connection and lock the application lends.
//
// Rows are kept per book (FileID). A row the reader made or changed since the book's own copy
// was last written carries Unsaved = 1, and a book whose rows lost one since then is listed in
// FileAnnotationsPending; opening such a book again keeps its rows instead of refilling them
// from the book, so a crash between open and close loses nothing.
//
// A book's part is imported in one transaction, and FileAnnotationsSource remembers, per
// book, the digest of the part the rows came from (or were last written to) and how many rows
// that was: a book opened again whose part is unchanged is not imported again.
//
// Every statement runs under the application's (non-recursive) lock; no operation calls
// another while holding it. Values are always bound, never pasted into SQL.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "NuvraKit/Source/Model/QXKAnnotationObject.h"

struct sqlite3;
struct sqlite3_stmt;

class QXKDataBase {
 public:
  using Objects = std::unique_ptr<QXKAnnotationObjects>;

  /// Replaces the shared store with one over `database` and `lock` (borrowed; either may be
  /// null, and then every statement fails).
  static void createDatabase(sqlite3* database, std::mutex* lock);
  /// The shared store; without createDatabase one on which every statement fails.
  static QXKDataBase* sharedDatabase();

  QXKDataBase(sqlite3* database, std::mutex* lock);
  ~QXKDataBase();
  QXKDataBase(const QXKDataBase&) = delete;
  QXKDataBase& operator=(const QXKDataBase&) = delete;

  /// The part after the last "/Documents/", else after the last "/Caches/", else the path.
  static std::optional<std::string> getPathRelative(const std::optional<std::string>& path);
  /// The book's FileID by its stored path: the relative path first, then the bare file name
  /// (the application stores either). -1 when neither is found.
  void setFileIDbyPath(const std::optional<std::string>& path);
  int nFileID() const { return nFileID_; }
  void setNFileID(int id) { nFileID_ = id; }

  bool isExistsTable(const std::string& name);
  /// Creates the tables when missing; rows already there stay. 0.
  int insertAnnotationsInfo();
  /// Drops the annotation table. 0.
  int deleteAnnotationTable();

  /// Inserts each annotation of the collection; NO for no collection, else YES.
  bool saveAnnotations2Database(QXKAnnotationObjects* objects);
  /// Stores a new row (nID becomes its row id), or updates the row of nID when there is one.
  /// YES for a kind that is not stored. NO when a statement fails.
  bool insertAnnObject(QXKAnnotationObject* object);
  /// NO when a statement fails or no row has the object's nID.
  bool updateAnnObject(const QXKAnnotationObject* object);
  bool deleteAnnObject(long long annID);
  bool isAnnObjectExists(long long annID);
  /// The connection's last inserted row id; -1 without a database.
  long long getlastInsertAnnID();

  /// The current book's annotations (null when there are none or a statement fails).
  /// Highlights, underlines and strike-throughs come first, in reverse row order.
  Objects getAllAnnotations();
  /// Everything but bookmarks that starts, ends or lies on page p, newest first.
  Objects getAnnotationsfromPageNumber(int page);
  Objects getAnnotationsfromStartPageNumber(int page);
  /// Everything but bookmarks whose paragraphs meet [sp, ep]; ep -1 runs to the end.
  Objects getAnnotationsfromRange(long long sp, long long se, long long ep, long long ee);
  Objects getBookmarksAnnObject();

  /// Whether the current book has rows not yet written to the book itself.
  bool hasUnsavedAnnotations();
  /// On opening a book: when it has unsaved rows they are kept and the answer is YES (the
  /// caller marks its book changed); otherwise the book's rows are replaced by `fromBook`,
  /// marked saved, and the answer is NO. All in one transaction: a failure leaves the rows as
  /// they were. `digest` names the part they came from (see isBookCurrent).
  bool loadAnnotationsFromBook(const QXKAnnotationObjects* fromBook,
                               const std::string& digest = std::string());
  /// Whether the current book's rows are what its part with this digest holds: imported from
  /// it or written into it, none unsaved, none since lost. Opening need not import it then.
  bool isBookCurrent(const std::string& digest);
  /// After the book itself was written (its part now has `digest`, when given): its rows are
  /// saved.
  bool markAnnotationsSaved(const std::string& digest = std::string());

  /// "yyyy-MM-dd'T'HH:mm:ss" in local time: the one form the store writes.
  static std::string nowText();
  /// The stored form of an annotation's creation time: "yyyy-MM-dd HH:mm:ss" turned into
  /// the stored form, another text kept, none made now.
  static std::string storedTime(const std::string& createdTime);

  static constexpr const char* kTable = "FileAnnotationsInfo";

  /// Rows moved into place while answers were put together, in all stores since the process
  /// started (the growth checks count them).
  static long long RowPlacementSteps();

 private:
  struct Statement;
  sqlite3_stmt* prepare(const std::string& sql);  // lock held; cached, reset, unbound
  Objects query(const std::string& sql, const std::vector<long long>& values);
  bool exec(const std::string& sql);
  bool insertRow(QXKAnnotationObject* object);
  bool insertRowLocked(QXKAnnotationObject* object, bool unsaved);  // lock held
  bool markSavedLocked(const std::string& digest);                 // lock held
  bool stepLocked(const std::string& sql);                         // lock held; SQLITE_DONE

  sqlite3* database_;
  std::mutex* lock_;
  int nFileID_ = -1;
  std::map<std::string, sqlite3_stmt*> cache_;
};
