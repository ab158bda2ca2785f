// Content records: TBrowserItem (any item), TClassItem (a course) and the row reader and
// writers of "courseAll", the shared table that holds every record by id.
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

struct sqlite3;
struct sqlite3_stmt;
class TiXmlElement;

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
/// class. A record also rates itself and sends comments on itself with a session of its own,
/// which copies never share. Main thread; records take no lock.
class TBrowserItem : public TBrowserFields, public IMNotifySession {
 public:
  TBrowserItem() = default;
  /// The data only: the copy starts with no session, listeners or user data.
  TBrowserItem(const TBrowserItem& other) : TBrowserFields(other), IMNotifySession() {}
  virtual ~TBrowserItem();

  /// The reply to the record's own rating or comment.
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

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
  /// Fills the record from an "item" element: a missing text empties its field, a missing or
  /// non-numeric count keeps its value, a missing flag is 0. isheaditem is not touched.
  virtual TBrowserItem& operator=(const TiXmlElement* element);

  /// Rates a course (250) or a courseware item (251). False, sending nothing, while the
  /// record's previous request is in flight or without an id.
  bool Rating();
  bool RatingCourseinfo();
  /// A comment on the record; only courses and courseware items can take one.
  bool SendComment(const char* text, signed char enablesyncqa);
  void SetListener(IMUpdateDataListener* update, IMRatingListener* rating) {
    m_pUpdateListener = update;
    m_pRatingListener = rating;
  }
  void SetUserData(void* userData) { m_pUserData = userData; }
  bool IsRunning() const { return m_pSession && m_pSession->IsRunning(); }

  /// Reads the record's "courseAll" row over its fields. True also when there is none;
  /// false without an id or database.
  bool Refresh();
  /// Writes every column of the record to its "courseAll" row (found by id) in the user
  /// database. True when the statement completes, also when no row has the id; failures are
  /// logged and answered false.
  bool Update();

 protected:
  virtual bool DoComment(const char* text, signed char enablesyncqa);
  void BindBase(sqlite3_stmt* stmt) const;
  void FetchBase(sqlite3_stmt* stmt);
  void FillBase(const TiXmlElement* e);
  QXSession* Session();
  /// Posts a 241 with the text as the form field "content".
  bool PostComment(const std::string& params, const char* text);

 private:
  bool SendRating(unsigned int no);

  std::unique_ptr<QXSession> m_pSession;
  IMRatingListener* m_pRatingListener = nullptr;
  IMUpdateDataListener* m_pUpdateListener = nullptr;
  void* m_pUserData = nullptr;
  // The request in flight is a rating: its answer goes to the rating listener. Set and
  // cleared per request, so a comment after a rating answers the update listener.
  bool m_bRating = false;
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
  TClassItem& operator=(const TiXmlElement* element) override;
  void bindItem(sqlite3_stmt* stmt) const override;
  void fetchItem(sqlite3_stmt* stmt) override;

 protected:
  bool DoComment(const char* text, signed char enablesyncqa) override;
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
/// The statement SaveRecord runs, for callers that keep it prepared.
const std::string& SaveRecordSql();
/// Binds the record to a prepared SaveRecordSql statement and runs it; failures logged.
bool StepSave(sqlite3* db, sqlite3_stmt* stmt, const TBrowserItem& item);
/// Reads the "courseAll" row of id into item; false when there is none or on failure.
bool ReadRecord(sqlite3* db, const char* id, TBrowserItem& item);
/// Copies text into a record's buffer of `size` bytes, cut at a whole character.
void CopyText(char* dst, size_t size, const char* text);

}  // namespace qxcontent
