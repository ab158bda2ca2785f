// QXRecommend: the home tab's recommendations (command 201), sorted into groups: one per
// course category and one per other kind of entry (news, train, survey, exam ...). Nothing is
// stored; the groups live from one reply to the next request.
#pragma once
#include <string>

#include "libs/business_model/qxhandler.h"

/// One recommended entry: the "item" attributes of the same names.
struct TRecommendItem {
  std::string type;  // "course", "news", "train", "survey", "exam", ...
  std::string title;
  int count = 0;     // survey and exam groups: the number on the home tab's buttons
  std::string image;
  std::string id;
  std::string categoryid;
  std::string categoryname;
  std::string organizer;
  std::string object;
  std::string business;
  std::string category;
  std::string state;
  std::string flag;
  std::string address;
  std::string roomjid;
  std::string roomid;
  std::string roompwd;
};

/// One group of entries; a copy carries its texts and entries. Never sends requests.
class TRootItem : public QXHandler<TRecommendItem> {
 public:
  TRootItem() = default;
  TRootItem(const TRootItem& other);
  TRootItem& operator=(const TRootItem& other);
  ~TRootItem() override = default;

  void Append(const TRecommendItem& entry);

  std::string type;  // of its first entry
  std::string categoryid;
  std::string categoryname;

 protected:
  bool DoCreate(sqlite3* db) override { (void)db; return false; }
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TRecommendItem& item) override;
  bool DoGetCacheItems(sqlite3* db) override { (void)db; return true; }
  bool DoRefresh(TRecommendItem& item) override { (void)item; return true; }
  bool DoUpdate(const TRecommendItem& item) override { (void)item; return true; }
};

/// Main thread. Owns its groups. Every Request that answers true ends with one
/// OnUpdateDataFinish: 0 (also for no entries), 1 no connection, 8 offline, 2 another
/// transport failure, 7 a reply without "errno" or to another command, -1 a server error.
/// After a failure there are no groups.
class QXRecommend : public QXHandler<TRootItem*> {
 public:
  QXRecommend();
  ~QXRecommend() override;
  QXRecommend(const QXRecommend&) = delete;
  QXRecommend& operator=(const QXRecommend&) = delete;

  /// False, changing nothing, while a request is in flight; otherwise empties the groups and
  /// asks the server.
  bool Request();

  /// Groups of type "course" (exactly).
  int GetCourseItemCount();
  /// Position of the (n+1)-th "news" group; -1 when there are fewer.
  int GetNewsItemIndex(int n);
  /// Position of the first "train" group; -1 when none.
  int GetTrainItemIndex();
  /// count of the first entry of the first "survey" group; -1 when there is none.
  int GetSurveyItemCount();
  int GetExamItemCount();

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override { (void)db; return false; }
  /// Appends the element's entry to *group.
  bool DoPutItem(TiXmlElement* e, sqlite3* db, TRootItem*& group) override;
  bool DoUpdate(TRootItem* const& group) override { (void)group; return true; }
  /// Copies group i into the caller's *group; false for a null group or i out of range.
  bool DoGetItem(int i, TRootItem*& group) override;
  /// Frees every group.
  void DoClear() override;

 private:
  static constexpr int kCommand = 201;
  /// The group an entry of this type and category joins: course entries (any case of
  /// "course") by type and category name, other kinds by type alone. Null when none.
  TRootItem* FindGroup(const std::string& type, const std::string& categoryname);
  int IndexOfType(const char* type, int n);
  int FirstCount(const char* type);
};
