// Content records: TBrowserItem (any item), TClassItem (a course) and the row reader and
// writers of "courseAll", the shared table that holds every record by id.
#pragma once
#include <string>

struct sqlite3;
struct sqlite3_stmt;

/// The data of a content record, in the order of its "courseAll" columns where it has one.
/// Texts are fixed buffers of UTF-8, always NUL-terminated; every copy into them from outside
/// keeps whole characters only.
struct TBrowserFields {
  char id[64]{};
  char flag[16]{};
  char title[100]{};
  char brief[120]{};
  char largeimage[300]{};
  char image[300]{};
  char thumbs[300]{};
  char type[64]{};   // a MIME type for a courseware ("text/html", "video/mp4", ...)
  int coursewarecount = 0;
  char url[300]{};
  char pubdate[100]{};
  int vc = 0;
  int pv = 0;
  int commentcount = 0;
  bool enablecomment = false;
  bool enabledownload = false;
  bool enablerating = false;
  char description[450]{};
  char tag[64]{};
  char favoritedate[20]{};
  bool mycompany = false;
  bool israted = false;
  int model = 0;     // 0 a course record, anything else a courseware record
  char markid[64]{};
  char markcontent[20]{};
  char markpicurl[300]{};
  bool isheaditem = false;  // a banner item of its list; not stored
};

/// The base content record. Lists hold records by pointer and delete them through this
/// class. Main thread; records take no lock.
class TBrowserItem : public TBrowserFields {
 public:
  TBrowserItem() = default;
  TBrowserItem(const TBrowserItem& other) = default;
  virtual ~TBrowserItem();

  /// Copies every data field of the base record, isheaditem included. A derived record also
  /// copies its own fields when the source is of its kind, and leaves them otherwise.
  virtual TBrowserItem& operator=(const TBrowserItem& other);
  /// Binds the record to the parameters of the "courseAll" writers, parameter n holding the
  /// column at position n; a parameter this kind of record has no field for stays NULL.
  /// Texts are bound without a copy: the record must outlive the statement's step.
  virtual void bindItem(sqlite3_stmt* stmt) const;
  /// Reads the current row of a query whose first columns are "courseAll"'s (see
  /// qxcontent::RecordColumns), by position: a NULL text leaves its field, a NULL number
  /// gives 0.
  virtual void fetchItem(sqlite3_stmt* stmt);

  /// Writes every column of the record to its "courseAll" row (found by id) in the user
  /// database. True when the statement completes, also when no row has the id; failures are
  /// logged and answered false.
  bool Update();

 protected:
  void BindBase(sqlite3_stmt* stmt) const;
  void FetchBase(sqlite3_stmt* stmt, size_t pubdateBytes);
};

struct TClassFields {
  char specialtopic[64]{};
  char credit[32]{};
  int studyduration = 0;
  int studyprogress = 0;  // percent
  char laststudydate[32]{};
};

/// The course record: the base record and the learner's study data.
class TClassItem : public TBrowserItem, public TClassFields {
 public:
  TClassItem() = default;
  TClassItem(const TClassItem& other) = default;
  TClassItem& operator=(const TClassItem& other);
  TClassItem& operator=(const TBrowserItem& other) override;
  void bindItem(sqlite3_stmt* stmt) const override;
  void fetchItem(sqlite3_stmt* stmt) override;
};

namespace qxcontent {

/// Columns of "courseAll" in table order (34 after _id) and the parameters of its writers.
constexpr int kRecordColumns = 35;

/// "_id, id, ..., markpicurl" of "courseAll", each behind `alias.` when alias is not empty:
/// the first columns of every query a record's fetchItem reads.
std::string RecordColumns(const char* alias);
/// The user database's connection with "courseAll" in place; null before log-in or when the
/// table cannot be made.
sqlite3* OpenCourseAll();
/// Saves the record as its "courseAll" row (REPLACE by id). Failures are logged.
bool SaveRecord(sqlite3* db, const TBrowserItem& item);
/// Reads the "courseAll" row of id into item; false when there is none or on failure.
bool ReadRecord(sqlite3* db, const char* id, TBrowserItem& item);
/// Copies text into a record's buffer of `size` bytes, cut at a whole character.
void CopyText(char* dst, size_t size, const char* text);

}  // namespace qxcontent
