// The user's own training classes: the record TMyTrainItem, which can fetch its class anew
// (command 2121), and QXMyTrainList (command 2120), cached in "mytrainlist".
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/content/qxtraincachedlist.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;
struct sqlite3;
struct sqlite3_stmt;

/// One of the user's classes. Copies carry the 18 fields, never the request or listeners.
/// The room password is kept in memory only.
class TMyTrainItem : public IMNotifySession {
 public:
  TMyTrainItem() = default;
  TMyTrainItem(const TMyTrainItem& other) { *this = other; }
  virtual ~TMyTrainItem();
  TMyTrainItem& operator=(const TMyTrainItem& other);
  /// Fills the fields the element has.
  TMyTrainItem& operator=(const TiXmlElement* element);
  /// Binds the 18 fields to parameters 1 to 18; the room password goes as "".
  virtual void bindItem(sqlite3_stmt* stmt) const;
  /// Reads columns 0 to 17 of the list's cache query.
  void fetchItem(sqlite3_stmt* stmt);

  void SetListener(IMUpdateDataListener* update, IMSimpleResultListener* simple) {
    m_pListener = update;
    m_pSimple = simple;
  }
  void SetUserData(void* userData) { m_pUserData = userData; }
  void Cancel();
  /// The class anew (2121). False while the record's request runs or without an id. One
  /// OnUpdateDataFinish follows: 0 filled, 4 no class in the reply, -14/-26/-30..-33 as the
  /// server said, -1 another server error, 7 another command, 1/8/2 transfer failures.
  bool RequestInfo();

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  std::string id, title, image, trainnumber, mode, traintime, desc, roomjid, roomid, roompwd, tablist,
      organizer, address, state, object, business, category, remark;

 private:
  std::unique_ptr<QXSession> m_pSession;
  IMUpdateDataListener* m_pListener = nullptr;
  IMSimpleResultListener* m_pSimple = nullptr;  // kept for the screens; replies go to the other
  void* m_pUserData = nullptr;
};

/// Main thread. GetMyTrainList and RequestMore that answer true end with exactly one
/// OnUpdateDataFinish: 0 (offline: the cached classes, maybe none), 4 an empty first page,
/// 1 a failed transfer with the cached classes, -1 a server error or a reply to another
/// command (the cache and the list stay).
class QXMyTrainList : public QXTrainCachedList<TMyTrainItem> {
 public:
  QXMyTrainList();
  ~QXMyTrainList() override;

  bool GetMyTrainList();

 protected:
  bool DoGetCacheItems(sqlite3* db) override;
  void DoClear() override;
  bool Commanded(int no) const override;
};
