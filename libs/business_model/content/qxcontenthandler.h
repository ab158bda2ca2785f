// QXContenthandler: a list of content records kept by id in the handler's own table and as
// records in "courseAll". The lists own their records.
#pragma once
#include "libs/business_model/qxhandler.h"

class TBrowserItem;

class QXContenthandler : public QXHandler<TBrowserItem*> {
 public:
  ~QXContenthandler() override;

  int GetHeadItemCount();
  /// model of the record at i; -1 out of range.
  int GetItemModel(int i);

  /// Without an element: takes `item` (ownership passes on every call; item is null
  /// afterwards when the record was not kept), appends it to the head or main list, stores
  /// its id in the handler's table and the record in "courseAll", both in one savepoint.
  /// True when both writes succeeded; a record that reached a list stays there either way.
  /// Filling records from reply elements is not built yet: an element is refused.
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

  /// Reads the cache into the main list; false when the query could not run.
  bool ReadCache(sqlite3* db, int* count);
  /// Deletes the records of both lists; the tables stay.
  void DeleteRecords();

  QXList<TBrowserItem*> m_headItems;  // guarded by m_lock

 private:
  void ClearItems() override { DeleteRecords(); }
};
