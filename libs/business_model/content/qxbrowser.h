// The category content lists: QXBrowser (a category's or training class's content, position
// and mark courses, single items by id), QXRecentContent (the learning record),
// QXSpecialTopic (one special topic) and QXShake (the shake results).
#pragma once
#include <string>

#include "libs/business_model/content/qxcontenthandler.h"

/// One category's content. The rows of every category of one flag share "browserall_<flag>";
/// each category's rows, and its cache entry, are replaced only by its own first page.
class QXBrowser : public QXContenthandler {
 public:
  explicit QXBrowser(IMUpdateDataListener* listener);

  bool Request(const char* flag, const char* categoryid);
  bool RequestTrain(const char* flag, const char* trainid);
  bool RequestPisitionCourse();
  bool RequestMarkClass(const char* categoryid);
  /// Items by id are never stored; false for an empty id.
  bool RequestCoursewareById(const char* id);
  bool RequestNewsById(const char* id);

  const std::string& CategoryId() const { return m_categoryId; }
  void DoClearList() { DeleteRecords(); }
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) override;
  bool DoGetCacheItems(sqlite3* db) override;
  void DoClear() override;

 private:
  bool Ask(int no, const std::string& params, const char* table, bool paging);
  bool AskById(int no, const char* id);

  std::string m_categoryId;
};

/// The learning record, 30 items a page, never cached. Paged by the template, so the
/// reply's "totalcount" and "pageno" decide IsEnd and how far RequestMore goes.
class QXRecentContent : public QXContenthandler {
 public:
  explicit QXRecentContent(IMUpdateDataListener* listener);
  /// Empties the list and asks for page 1; false while a request runs.
  bool Update();
  /// The next page; false past the last one or while a request runs.
  bool RequestMore();
  bool IsEnd() const;

 protected:
  /// Nothing is kept for offline use: the answer is RESULT_OFFLINE.
  bool DoOffline() override;
};

/// One special topic's content with the topic's title and image, cached per topic.
class QXSpecialTopic : public QXContenthandler {
 public:
  explicit QXSpecialTopic(IMUpdateDataListener* listener);
  void GetSpecialTopic(const char* id);
  const char* GetTitle() const { return m_title; }
  const char* GetImage() const { return m_image; }
  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* element, sqlite3* db, TBrowserItem*& item) override;
  bool DoGetCacheItems(sqlite3* db) override;
  void DoClear() override;

 private:
  char m_title[100]{};
  char m_image[300]{};
  std::string m_topicId;
};

/// The shake results: a new shake replaces the list; nothing is cached.
class QXShake : public QXContenthandler {
 public:
  explicit QXShake(IMUpdateDataListener* listener);
  bool Request();

 protected:
  bool DoCreate(sqlite3* db) override { (void)db; return true; }
  bool DoGetCacheItems(sqlite3* db) override { (void)db; return true; }
  void DoClear() override { DeleteRecords(); }
};
