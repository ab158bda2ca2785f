// Training classes in lists: the record TTrainItemList, QXTrainList (one list per flag,
// command 1000) and QXTrainSearch (search by key, command 1020), cached in the user database.
#pragma once
#include <string>

#include "libs/business_model/content/qxtraincachedlist.h"

class TiXmlElement;
struct sqlite3;
struct sqlite3_stmt;

/// One class of a list. Room passwords live in memory only: the cache never holds one.
struct TTrainItemList {
  virtual ~TTrainItemList() = default;
  TTrainItemList() = default;
  TTrainItemList(const TTrainItemList&) = default;
  TTrainItemList& operator=(const TTrainItemList&) = default;

  /// Fills the fields the element has ("description" from the child element's text).
  TTrainItemList& operator=(const TiXmlElement* element);
  /// Binds the 15 store parameters in column order; the room password goes as "".
  virtual void bindItem(sqlite3_stmt* stmt) const;
  /// Reads a row of QXTrainList's cache query.
  void fetchItem(sqlite3_stmt* stmt);

  std::string id, flag, title, image, traindate, address, state, desc, organizer, object,
      roomjid, roomid, roompwd, business, category;
};

/// Main thread. Each GetList/SearchTrain/RequestMore that answers true ends with exactly one
/// OnUpdateDataFinish: 0 with the classes (offline: the cached ones of the flag), 4 when page
/// 1 is empty, 1 after a failed transfer with the cached classes of the flag, -1 for a server
/// error (the cache and the list stay as they were) or a reply to another command.
class QXTrainList : public QXTrainCachedList<TTrainItemList> {
 public:
  QXTrainList();
  ~QXTrainList() override;

  /// The classes of one list ("train_noapply", "train_apply", "train_over"). False while a
  /// request runs or for an empty flag.
  bool GetList(const char* flag);
  /// After a sign-up: removes the class at index from the list and the cache, then reports 3.
  bool RemoveSignUpSuccessTrain(int index);
  const std::string& Flag() const { return m_flag; }

 protected:
  /// The search's own table: its rows never touch the lists'.
  explicit QXTrainList(const char* table);

  /// The cached classes of the flag (of a search: all of them).
  bool DoGetCacheItems(sqlite3* db) override;
  /// Empties the list and the cached classes of this flag only.
  void DoClear() override;
  bool DoRemoveTrainItem(const TTrainItemList& item);

  bool Commanded(int no) const override { return no == 1000 || no == 1020; }

  std::string m_flag;  // rows of a search carry none
};

class QXTrainSearch : public QXTrainList {
 public:
  explicit QXTrainSearch(IMUpdateDataListener* listener);
  /// False while a request runs, offline, or for a null key; the key goes out encoded.
  bool SearchTrain(const char* key);
};
