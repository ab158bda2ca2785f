// QXFavorites: the user's favourite courses, coursewares and news items, kept on the device
// only: (flag, id) pairs in "favorites" (in the order added) joined with their records in
// "courseAll". A course and a news item may share an id; they are two favourites.
#pragma once
#include "libs/business_model/content/qxcontenthandler.h"

/// Process-wide, main thread. Loaded after each sign-in (LoadFromDB).
class QXFavorites : public QXContenthandler {
 public:
  static constexpr const char* kTable = "favorites";

  /// Created on first use with the table "favorites"; never deleted by callers.
  static QXFavorites* GetInstance();
  ~QXFavorites() override;

  /// Replaces the list with the stored favourites of the signed-in user, in the order added.
  /// False, with the listener not called, when the user database cannot be opened; otherwise
  /// the listener receives 0 (read), 4 (read, none stored) or -1 (the read failed, answered
  /// false).
  bool LoadFromDB();

  /// 1 added (the listener receives 0), 2 already a favourite (same flag and id), 0 not
  /// added (no id, no user database, or the rows could not be written). A banner item is
  /// added as an ordinary one, so it is counted at once.
  int AddFavorite(const TBrowserItem& item);
  /// The list index of the favourite with this flag and id; -1 when none.
  int IsAdded(const char* flag, const char* id);
  /// Removes favourite index, its row first: when the row cannot be deleted the list stays as
  /// it was and the answer is false. Its "courseAll" record stays for other lists.
  bool RemoveItem(int index);

  /// Deletes every record of the lists; unlike the other lists the table keeps its rows.
  void DoClear() override;
  /// "favorites" keyed by (flag, id) and "courseAll"; an older table keyed by id alone is
  /// rebuilt with each row's flag taken from its record.
  bool DoCreate(sqlite3* db) override;
  /// Stores the (flag, id) row and the record, both or neither, then lists the record. Takes
  /// `item` as the content handler does; item is null afterwards unless it was listed.
  bool DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) override;

 private:
  QXFavorites();
  /// The stored favourites in table order, each with its own flag; false when the query
  /// could not run.
  bool ReadFavorites(sqlite3* db, int* count);
};
