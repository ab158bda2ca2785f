// QXContenthandler: a list of content records kept by id in the handler's own table and as
// records in "courseAll". The lists own their records.
#pragma once
#include <initializer_list>
#include <string>

#include "libs/business_model/qxhandler.h"

class TBrowserItem;

class QXContenthandler : public QXHandler<TBrowserItem*> {
 public:
  ~QXContenthandler() override;

  using QXHandlerBase::SetListener;
  /// List results go to the update listener; the rating listener is kept for the screens.
  void SetListener(IMUpdateDataListener* update, IMRatingListener* rating) {
    QXHandlerBase::SetListener(update);
    m_pRatingListener = rating;
  }
  IMRatingListener* RatingListener() const { return m_pRatingListener; }

  int GetHeadItemCount();
  /// model of the record at i; -1 out of range.
  int GetItemModel(int i);
  int GetHeadItemModel(int i);
  /// Copies banner item i into *out (a record of the kind GetHeadItemModel reports); false,
  /// *out untouched, out of range.
  bool GetHeadItem(int i, TBrowserItem*& out);

  /// Takes `item` (ownership passes on every call; item is null afterwards when the record
  /// was not kept), fills it from the element when there is one, appends it to the head or
  /// main list, stores its id in the handler's table and the record in "courseAll", both in
  /// one savepoint. True when both writes succeeded; a record that reached a list stays
  /// there either way; a failed record leaves no row behind.
  bool DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) override;
  /// Deletes every record and empties the handler's table.
  void DoClear() override;

  static bool DoSaveTBrowseitem(sqlite3* db, const TBrowserItem& item);
  static bool DoGetTBrowseitem(sqlite3* db, const char* id, TBrowserItem& item);

 protected:
  QXContenthandler();

  /// The handler's id table and "courseAll"; false with no table name.
  bool DoCreate(sqlite3* db) override;
  /// Replaces the main list with the stored records in table order (head items are dropped:
  /// cached records come back as ordinary items). True when at least one was read.
  bool DoGetCacheItems(sqlite3* db) override;
  /// Copies the stored record into *out (which must be of the record's kind).
  bool DoGetItem(int i, TBrowserItem*& out) override;
  /// *item := the listed record of its id, then its "courseAll" row when there is one.
  bool DoRefresh(TBrowserItem*& item) override;
  /// Writes item over the listed records of its id and over its "courseAll" row.
  bool DoUpdate(TBrowserItem* const& item) override;
  /// A new record of the kind an item's "model" asks for: 0 a course, else a courseware.
  static TBrowserItem* NewRecord(int model);

  /// Reads the cache into the main list; false when the query could not run.
  bool ReadCache(sqlite3* db, int* count);
  /// Deletes the records of both lists; the tables stay.
  void DeleteRecords();
  /// The list's row of a record (rowSql with its text values; none when rowSql is empty) and
  /// its "courseAll" record in one savepoint: both or neither. Statements stay prepared.
  bool StoreRecord(sqlite3* db, const std::string& rowSql, std::initializer_list<const char*> values,
                   const TBrowserItem& record);

  QXList<TBrowserItem*> m_headItems;  // guarded by m_lock
  // Cache rows whose "courseAll" record is gone come back as id-only records (so they can
  // be seen and removed) instead of being skipped.
  bool m_bKeepBareIds = false;

 private:
  void ClearItems() override { DeleteRecords(); }
  /// Banner items of "largeimage", then the main items, each by its own "model".
  int PutItems(TiXmlElement* root, sqlite3* db) override;

  IMRatingListener* m_pRatingListener = nullptr;
};
