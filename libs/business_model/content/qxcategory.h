// QXCategory: the process-wide handler of the category tree (command 200): the top
// categories become the main frame's tabs, the children of "app" the drawer menu. The tree
// is cached in the user database's "category" table and served from it when offline.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/qxhandler.h"

/// One category of the tree. Fields are bounded as the server's records were: the type at
/// most 15 bytes, the id 63, the title 99; longer values are cut on a character boundary.
/// Children the user's "subscription.xml" hides stay in the list: the visible-child calls
/// skip them, the all-child calls (FrontChildItemCount, GetAllChildItem, RemoveChildItem)
/// do not.
class QXCategoryItem {
 public:
  std::string m_id;
  std::string m_type;   // "course", "news", "app", "div", ...
  std::string m_title;
  std::string m_image;
  bool m_enableSubscription = false;
  int m_itemCount = 0;
  signed char m_subscribe = 0;     // 1 once the user took the column out of the strip
  signed char m_subscription = 1;  // 0: hidden by "subscription.xml"
  std::string m_topId;             // the parent's id; empty for a top category

  /// Visible children.
  int ChildItemCount() const;
  /// The i-th visible child; null when out of range.
  QXCategoryItem* GetChildItem(int i) const;
  /// Children up to and including the first of type "div"; all when there is none. Hidden
  /// ones count.
  int FrontChildItemCount() const;
  int AllChildItemCount() const { return static_cast<int>(m_children.size()); }
  /// The i-th child of the full list; null when out of range.
  QXCategoryItem* GetAllChildItem(int i) const;
  /// Removes the child at i of the full child list; harmless out of range.
  void RemoveChildItem(int i);
  void AddChild(std::unique_ptr<QXCategoryItem> child) { m_children.push_back(std::move(child)); }

  char GetSubscription() const { return m_subscription; }
  /// The columns of the strip: children the user has not taken out.
  int GetSubscribeItemCount() const;
  const char* GetSubscribeChildItem(int i) const;
  /// Position of the child "9" (the position courses) among all children; -1 when none.
  int GetPositionCourseItem() const;
  /// Takes the column out (1) or puts it back (0), kept in the user database at once.
  void SetSubscribe(signed char flag);
  /// Depth first below this node; null when none.
  QXCategoryItem* GetCategoryItem(const char* id);

  static constexpr size_t kMaxType = 15, kMaxId = 63, kMaxTitle = 99, kMaxImage = 299;

 private:
  std::vector<std::unique_ptr<QXCategoryItem>> m_children;
};

class QXCategory : public QXHandlerBase {
 public:
  static constexpr int kCommand = 200;
  static constexpr int kMaxDepth = 4;       // deeper outlines are ignored
  static constexpr int kMaxCategories = 2000;

  /// Created on first use; never deleted by callers.
  static QXCategory* GetInstance();

  /// Requests the tree (cache table "category", paging off). False, with nothing sent, while
  /// a request runs. The answer reaches the listener's OnUpdateDataFinish with 0 on success.
  bool UpdateData();
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  int TopItemCount() const;
  /// The top category at i; null when out of range. Main thread; valid until the next answer.
  QXCategoryItem* GetTopItem(int i) const;
  /// Index of the last top category whose type equals `type` ignoring case; -1 when none.
  int FindTopIndex(const char* type) const;
  /// The node id anywhere below the top category topid; null when none.
  QXCategoryItem* GetCategoryItem(const char* topid, const char* id) const;

  /// Tests: drops the tree and any request.
  void ResetForTesting();

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoGetCacheItems(sqlite3* db) override;
  /// The tree and the order of the latest reply; "category" keeps the user's choices.
  void DoClear() override;

 private:
  QXCategory();
  int PutItems(TiXmlElement* root, sqlite3* db) override;
  bool DoOffline() override;
  int ItemCount() override;
  void ClearItems() override;
  /// Applies "subscription.xml" (made empty when missing) to the tree.
  void InitSubscription();

  std::vector<std::unique_ptr<QXCategoryItem>> m_top;
};
