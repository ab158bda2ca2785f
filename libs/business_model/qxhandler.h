// QXHandler<T>: the base of every handler that fetches a list of T from the server: paging
// (30 a page), the per-handler cache table with its "cacheinfo" entry, offline answers, the
// item list under a lock, and one listener call per request. The non-template work lives in
// QXHandlerBase (qxhandler.cpp); the template only adds the item list.
#pragma once
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libs/business_model/qxdbhelper.h"
#include "libs/business_model/qxsession.h"
#include "libs/tools/qxlist.h"
#include "libs/tools/qxmutex.h"

class TiXmlElement;
struct sqlite3;
struct sqlite3_stmt;

/// Result codes listeners receive: 0 success, 1 no network, 2 time-out, 4 empty reply,
/// 7 reply to another command, 8 not available offline, -1 any other failure.
enum {
  RESULT_OK = 0, RESULT_NO_NETWORK = 1, RESULT_TIMEOUT = 2, RESULT_EMPTY = 4,
  RESULT_OTHER_COMMAND = 7, RESULT_OFFLINE = 8, RESULT_FAILED = -1,
};

/// Listener of list requests. Main thread; borrowed.
class IMUpdateDataListener {
 public:
  virtual void OnUpdateDataProgress(void* userData, int value) = 0;
  virtual void OnUpdateDataFinish(void* userData, int result) = 0;

 protected:
  ~IMUpdateDataListener() = default;
};

/// Listener of requests that return no list.
class IMSimpleResultListener {
 public:
  virtual void OnRequestFinish(void* userData, int result) = 0;

 protected:
  ~IMSimpleResultListener() = default;
};

/// Listener of ratings: the rating value of the reply and a result code.
class IMRatingListener {
 public:
  virtual void OnRating(void* userData, int rating, int result) = 0;

 protected:
  ~IMRatingListener() = default;
};

/// A record for handlers that keep no items.
struct TDummyItem {
  int m_nDummy = 0;
};

/// Main thread. Every Request/RequestMore that answers true ends with exactly one
/// OnUpdateDataFinish (unless cancelled); false means nothing was started.
class QXHandlerBase : public IMNotifySession, private IMConnectionCloseListener {
 public:
  static constexpr int kPageSize = 30;
  static constexpr int kCacheValidity = 10800;  // seconds a cache entry counts as fresh

  virtual ~QXHandlerBase();

  /// The first page, or the whole list. False while the session is busy.
  bool Request(int no, const char* params);
  /// The next page of a paged list; false when there is none or the session is busy.
  bool RequestMore();
  bool IsEnd() const { return m_bEnd; }
  bool IsRunning() const;
  /// Cancels the command in flight; nothing is reported.
  void Cancel();

  void SetUserData(void* userData) { m_pUserData = userData; }
  void SetListener(IMUpdateDataListener* listener) { m_pListener = listener; }
  void SetPaging(signed char paging) { m_bPaging = paging != 0; }
  /// 0 ask the server, 1 answer from a fresh cache, 2 show the cache and ask as well. Applies
  /// to the next request and its pages; each answer returns it to 0.
  virtual void SetRequestType(int type) { m_nRequestType = type; }
  /// The cache table; names outside [A-Za-z0-9_] are encoded (QXDBHelper::SafeTableName).
  void SetTableName(const char* name);
  const std::string& TableName() const { return m_tableName; }
  void SetCacheValidity(int seconds) { m_nCacheValidity = seconds; }

  int PageNo() const { return m_nPageNo; }
  int Total() const { return m_nTotal; }
  int Command() const { return m_nCommand; }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  QXHandlerBase();

  /// The user database's connection (null before log-in); with a name, DoCreate runs first.
  sqlite3* CheckTable();
  sqlite3* CheckTable(const char* name);
  sqlite3* CheckRootTable();
  bool CommonRequest(int no, const char* params);
  bool CurrentRequest(const char* params, int pageNo, int pageSize);
  /// The offline answer: rows filled for exactly these parameters, told to the listener.
  virtual bool DoOffline();
  bool GetCacheItems(sqlite3* db);
  /// The fill time of this table's entry for the current parameters; 0 when none.
  long GetCacheTime();
  bool UpdateCacheTime();
  bool UpdateCacheTime(long time);
  static long GetCurrentTime();
  /// Null text binds NULL; the text must outlive the statement.
  static void BindParam(sqlite3_stmt* stmt, int index, const char* text);
  static void BindParam(sqlite3_stmt* stmt, int index, int value);
  /// This handler's prepared statement of sql on db, reset with no values bound; null when
  /// it does not prepare. Kept until db changes or closes (a switch of user closes it) or the
  /// handler goes, so the same text is parsed once per connection. Reset it after use so no
  /// read stays open.
  sqlite3_stmt* Statement(sqlite3* db, const char* sql);
  /// One value of a row handed to PutRow: text (null binds NULL) or an integer.
  struct TRowValue {
    // Implicit, so a row is written as a braced list of its values.
    TRowValue(const char* t) : text(t), size(t ? std::strlen(t) : 0) {}  // NOLINT(google-explicit-constructor)
    // The whole string, an empty one as empty text.
    TRowValue(const std::string& t) : text(t.c_str()), size(t.size()) {}  // NOLINT(google-explicit-constructor)
    TRowValue(int n) : number(n), isNumber(true) {}                      // NOLINT(google-explicit-constructor)
    const char* text = nullptr;
    size_t size = 0;
    long long number = 0;
    bool isNumber = false;
  };
  /// Rows written one statement each cost SQLite a statement run each; rows of the same
  /// insert are gathered and written up to a page of them to one statement (fewer when
  /// their values would pass SQLite's least limit of 999 a statement).
  static constexpr int kRowsPerStep = kPageSize;
  /// Writes one row through insert, an INSERT or REPLACE ending in one row's values
  /// ("INSERT INTO t(a,b) VALUES(?,?)"), the values in parameter order; they are copied, so
  /// they may go at once. Rows land in the order given and as rows written one statement
  /// each would (a group that fails is written again row by row, so only a failing row is
  /// missing), but later: by the end of the reply's store, or at FlushRows, a PutRow of
  /// another insert, or a close of db. Until then nothing may read or write the table.
  /// Only INSERT, REPLACE, INSERT OR REPLACE and INSERT OR IGNORE are gathered. Not for a
  /// table whose own constraints say ON CONFLICT FAIL or ROLLBACK, or that has triggers (a
  /// failing group would leave rows behind, or end the transaction): write those with a
  /// statement a row.
  void PutRow(sqlite3* db, const char* insert, std::initializer_list<TRowValue> values);
  /// Writes the rows PutRow holds; false (logged) when one of them failed.
  bool FlushRows();
  /// Session code to result: 0->0, 711->1, 715->2, 719->8, anything else -1.
  static int ResultHandle(unsigned int code);
  QXSession* Session();
  /// Calls the listener when one is set. Call it last: the listener may delete us.
  void NotifyFinish(int result);

  // Hooks of the concrete handler.
  virtual bool DoCreate(sqlite3* db) { (void)db; return false; }
  virtual bool DoGetCacheItems(sqlite3* db) { (void)db; return false; }
  /// Empties the item list, the cache table and the table's "cacheinfo" entries.
  virtual void DoClear();
  /// Template glue: fills the items of one reply (under the list's lock); answers the count.
  virtual int PutItems(TiXmlElement* root, sqlite3* db) = 0;
  virtual int ItemCount() = 0;
  virtual void ClearItems() = 0;

  void* m_pUserData = nullptr;
  IMUpdateDataListener* m_pListener = nullptr;
  std::string m_tableName;        // checked; empty: no cache, no offline answers
  bool m_bPaging = false;
  int m_nPageNo = 1;
  int m_nPageSize = kPageSize;
  int m_nTotal = 0;
  bool m_bEnd = true;
  int m_nCommand = 0;
  int m_nRequestType = 0;
  int m_nFallbackType = 0;
  int m_nLastType = 0;
  int m_nCacheValidity = kCacheValidity;
  std::string m_params;           // the request's parameters without paging: the cache key

 private:
  struct TStatement {
    std::string sql;
    sqlite3_stmt* stmt;
  };
  void FinalizeStatements();
  /// The connection the statements were prepared on is about to close: let go of it now,
  /// or it would stay open behind the caller's back.
  void OnConnectionClosing(sqlite3* db) override;
  int SchemaVersion(sqlite3* db);
  /// The tables of m_tableName exist in committed form: CheckTable may skip creating them.
  void RememberCreated(sqlite3* db);
  /// No table check is due before the request: there is no table, or the request reads the
  /// cache, which checks inside its own snapshot (a separate check is a read of its own).
  bool ChecksInCacheRead() const;
  /// One statement without values through the kept ones; false (logged) unless it ran.
  bool RunStatement(sqlite3* db, const char* sql);
  bool UpdateCacheTime(sqlite3* db, long time);

  // Rows PutRow holds for one insert: their values in order, the texts one after another.
  struct TPendingRows {
    enum Kind { kNull, kText, kNumber };
    struct TValue {
      Kind kind;
      size_t offset;  // of a text in texts
      size_t size;
      long long number;
    };
    sqlite3* db = nullptr;
    std::string insert;  // one row's statement
    std::string group;   // the same with groupRows rows; empty when it must not be grouped
    size_t columns = 0;
    int groupRows = 1;
    int rows = 0;
    std::vector<TValue> values;
    std::string texts;
  };
  /// Binds rows rows of pending from its row first on, steps and resets stmt; true when done.
  static bool StepRows(sqlite3_stmt* stmt, const TPendingRows& pending, int first, int rows);

  TPendingRows m_pending;
  std::unique_ptr<QXSession> m_pSession;
  // Prepared on m_stmtDb; while there is one, the handler listens for its close.
  sqlite3* m_stmtDb = nullptr;
  std::vector<TStatement> m_stmts;
  // DoCreate succeeded, committed, for this table at this schema version of m_stmtDb.
  int m_createdVersion = -1;
  std::string m_createdTable;
  bool m_createdInTransaction = false;  // made inside a transaction not yet committed
  bool m_checkedInStore = false;        // the tables were checked in this reply's transaction
};

/// T: default-constructible and copyable; the list holds copies and every read gives one.
template <typename T>
class QXHandler : public QXHandlerBase {
 public:
  ~QXHandler() override {
    m_pListener = nullptr;
    QXAutoLock lock(m_lock);
    m_items.clear();
  }
  int GetItemCount() {
    QXAutoLock lock(m_lock);
    return m_items.size();
  }
  bool GetItem(int i, T& item) { return DoGetItem(i, item); }
  bool Refresh(T& item) { return DoRefresh(item); }
  bool Update(const T& item) { return DoUpdate(item); }
  void Clear() { DoClear(); }

 protected:
  /// Fills item from one "item" element and writes it through db (which may be null); true
  /// keeps it in the list. item arrives value-initialised: null in a list of pointers.
  virtual bool DoPutItem(TiXmlElement* e, sqlite3* db, T& item) {
    (void)e; (void)db; (void)item;
    return false;
  }
  virtual bool DoRefresh(T& item) { (void)item; return false; }
  virtual bool DoUpdate(const T& item) { (void)item; return false; }
  virtual bool DoGetItem(int i, T& item) {
    QXAutoLock lock(m_lock);
    if (i < 0 || i >= m_items.size()) return false;
    item = m_items.at(i);
    return true;
  }

  QXList<T> m_items;  // guarded by m_lock
  QXMutex m_lock;

 private:
  int PutItems(TiXmlElement* root, sqlite3* db) override;
  int ItemCount() override { return GetItemCount(); }
  void ClearItems() override {
    QXAutoLock lock(m_lock);
    m_items.clear();
  }
};

/// The first "item" child of root and the next one after e (null at the end); kept out of
/// line so this header needs no XML parser.
TiXmlElement* QXFirstItem(TiXmlElement* root);
TiXmlElement* QXNextItem(TiXmlElement* e);

template <typename T>
int QXHandler<T>::PutItems(TiXmlElement* root, sqlite3* db) {
  QXAutoLock lock(m_lock);
  for (TiXmlElement* e = QXFirstItem(root); e; e = QXNextItem(e)) {
    T item{};
    if (DoPutItem(e, db, item)) m_items.append(std::move(item));
  }
  return m_items.size();
}
