// TExerciseListItem and QXExerciseList: the practice sets open to the user, those of a
// training class, and one by id, kept in "exerciselist" with the progress the practice
// handler writes there, which every refresh from the server keeps.
#pragma once
#include <cstdint>
#include <string>

#include "libs/business_model/qxhandler.h"

class TiXmlElement;

/// A new record has every text empty and every number 0.
struct TExerciseListItem {
  TExerciseListItem() = default;
  TExerciseListItem(const TExerciseListItem&) = default;
  TExerciseListItem& operator=(const TExerciseListItem&) = default;
  virtual ~TExerciseListItem() = default;
  /// Absent attributes leave their field; the local progress fields are not touched.
  virtual TExerciseListItem& operator=(const TiXmlElement* e);
  /// Binds the twelve fields, in declaration order, as parameters 1 to 12. The texts are
  /// bound without a copy: the record must outlive the step.
  virtual void bindItem(sqlite3_stmt* stmt) const;
  static void BindParam(sqlite3_stmt* stmt, int index, const char* text);
  static void BindParam(sqlite3_stmt* stmt, int index, int value);

  const char* GetExerciseListItemID() const { return id.c_str(); }
  const char* GetExerciseListItemTitle() const { return title.c_str(); }
  const char* GetExerciseListItemDesc() const { return desc.c_str(); }
  const char* GetExerciseListItemCategory() const { return category.c_str(); }
  const char* GetExerciseListItemPubdate() const { return pubdate.c_str(); }

  std::string id;
  std::string title;
  int32_t questioncount = 0;
  int32_t uncompletecount = 0;  // from here on written by the practice handler too
  std::string desc;
  std::string category;
  int32_t usercompletecount = 0;
  std::string pubdate;
  int32_t curindex = 0;     // local progress from here on
  int32_t nwrongcount = 0;
  int32_t rightcount = 0;
  std::string trainid;      // the training class whose list stored it; empty for the general list
};

/// Main thread. A request that returns true answers exactly once through OnUpdateDataFinish:
/// 0 the list (offline lists: the stored rows of the training id, even none), 4 an empty
/// reply, 1 a failure answered from the stored rows (an offline by-id request with no row),
/// 8 offline without a database, -1 a bad reply or one for another command (nothing changes).
/// False: busy, or an empty id; nobody is told.
class QXExerciseList : public QXHandler<TExerciseListItem> {
 public:
  static constexpr const char* kTable = "exerciselist";
  static constexpr const char* kCreateTable =
      "CREATE TABLE IF NOT EXISTS exerciselist(_id INTEGER PRIMARY KEY AUTOINCREMENT,id TEXT UNIQUE,title TEXT,"
      "questioncount INTEGER,uncompletecount INTEGER,desc TEXT,category TEXT,usercompletecount INTEGER,"
      "pubdate TEXT,curindex INTEGER,nwrongcount INTEGER, rightcount INTEGER,trainid TEXT DEFAULT '')";

  QXExerciseList();
  ~QXExerciseList() override;

  /// The general list (711); the training id becomes empty.
  bool GetList();
  /// A training class's list (2126); the training id becomes trainId.
  bool GetTrainExerciseList(const char* trainId);
  /// One set (713); the training id stays. Offline or on a failure: that id's row alone.
  bool GetExerciseById(const char* id);
  const std::string& TrainId() const { return m_trainId; }

  /// The list becomes the stored rows of the current training id; true when any were read.
  bool LoadFromDB();
  bool CheckExerciseListIsExit(const char* id);
  /// Progress of set id from the status file: curindex, rightcount and nwrongcount; true when
  /// an entry was found. A missing or unreadable file leaves the record as it was.
  bool GetExerciseData(const char* id, TExerciseListItem& record);

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  /// A stored set keeps its progress columns and training id and takes the server's texts
  /// and question count; a new one gets its progress from the status file.
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TExerciseListItem& record) override;
  /// Appends the rows of the current training id (the list is not emptied first).
  bool DoGetCacheItems(sqlite3* db) override;
  /// The record becomes the stored row, and so does its entry in the list.
  bool DoRefresh(TExerciseListItem& record) override;
  bool DoUpdate(const TExerciseListItem& record) override;
  /// Empties the list and the table.
  void DoClear() override;

 private:
  void EmptyList() {
    QXAutoLock lock(m_lock);
    m_items.clear();
  }
  bool Start(int command, const std::string& params);
  /// Reads the row of id into record; false when there is none.
  bool ReadRow(sqlite3* db, const std::string& id, TExerciseListItem& record);
  /// The list becomes the row of id alone; true when it was there.
  bool LoadOne(const std::string& id);
  bool Begin(sqlite3* db);
  void End(sqlite3* db, bool started);

  std::string m_trainId;
  std::string m_byId;  // the id of the by-id request in flight; empty for a list
};
