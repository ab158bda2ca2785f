// Comments of a course, courseware item or news item: QXComment lists them page by page,
// posts one and likes one; QXRepalycomment lists the replies of one comment and posts a
// reply. Both keep their items in memory only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// One comment with its replies (nested to at most kMaxDepth levels). Texts are UTF-8 cut at
/// whole characters to their buffers. Copies are deep: a copy owns its own replies.
struct TCommentItem {
  static constexpr int kMaxDepth = 32;  // nesting read from a reply; deeper items are dropped

  char username[32]{};
  char fullname[32]{};
  char headimage[300]{};
  char department[100]{};
  char datetime[20]{};
  char comment[700]{};
  char id[64]{};
  int pv = 0;
  int reply = 0;
  signed char isliked = 0;
  std::vector<TCommentItem> replies;

  int GetChildItemCount() const { return static_cast<int>(replies.size()); }
  /// Deep copy of reply index; false (out untouched) out of range.
  bool GetChildItem(int index, TCommentItem& out) const;
  void DoClear() { replies.clear(); }
};

/// One reply as the reply list holds it: no likes, no nesting.
struct TRepalymentItem {
  char username[32]{};
  char fullname[32]{};
  char headimage[300]{};
  char department[100]{};
  char datetime[20]{};
  char comment[700]{};
  char id[64]{};
  int reply = 0;
};

/// Main thread. One request at a time; a request call that answers true ends with exactly one
/// listener call, to the listener of that command (list pages: update, posts: simple result,
/// likes: rating); false sends nothing and calls nobody. Codes: 0, 4 (an empty list), 1 no
/// network, 8 offline, 2 other transfer failures, 7 a reply without "errno" or to another
/// command, else the server's errno.
class QXComment : public IMNotifySession {
 public:
  static constexpr int kPageSize = 30;

  QXComment(IMUpdateDataListener* update, IMSimpleResultListener* simple, IMRatingListener* rating);
  virtual ~QXComment();
  QXComment(const QXComment&) = delete;
  QXComment& operator=(const QXComment&) = delete;

  void SetUserData(void* userData) { m_pUserData = userData; }
  /// Page 1 of the comments on item id of kind flag; cwid names one courseware item of a
  /// course (null or empty otherwise). The old comments stay until that page arrives.
  bool RequestCommentList(const char* flag, const char* id, const char* cwid);
  bool RequestMore();
  bool IsEnd() const { return m_nPageNo >= m_nPageCount; }
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  bool GetItem(int index, TCommentItem& out) const;
  /// Posts content as the form field "content" (command 241).
  bool SendComment(const char* flag, const char* id, const char* cwid, const char* content, signed char enablesyncqa);
  /// Likes comment replyid; the answer is OnRating(userData, the server's pv, 0).
  bool CommentLike(const char* flag, const char* id, const char* cwid, const char* replyid);
  bool IsRunning() const { return m_pSession && m_pSession->IsRunning(); }
  void Cancel();

  /// Reads one "item" element and its nested ones (depth counts from 0).
  static void DoItem(TCommentItem& item, const TiXmlElement* e, int depth = 0);

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 private:
  bool CurrentComment(int pageno);
  QXSession* Session();
  void Report(int command, int result, int value);

  IMUpdateDataListener* m_pUpdate;
  IMSimpleResultListener* m_pSimple;
  IMRatingListener* m_pRating;
  void* m_pUserData = nullptr;
  std::vector<TCommentItem> m_items;
  std::unique_ptr<QXSession> m_pSession;
  int m_nPageNo = 0;
  int m_nPageSize = kPageSize;
  int m_nPageCount = 0;
  std::string m_params;    // the list's parameters without paging
  std::string m_likedId;
};

/// The replies of one comment; the same rules as QXComment.
class QXRepalycomment : public IMNotifySession {
 public:
  static constexpr int kPageSize = 30;

  QXRepalycomment(IMUpdateDataListener* update, IMSimpleResultListener* simple);
  virtual ~QXRepalycomment();
  QXRepalycomment(const QXRepalycomment&) = delete;
  QXRepalycomment& operator=(const QXRepalycomment&) = delete;

  void SetUserData(void* userData) { m_pUserData = userData; }
  bool RequestRepalyCommentList(const char* flag, const char* id);
  bool RequestMore();
  bool IsEnd() const { return m_nPageNo >= m_nPageCount; }
  int GetItemCount() const { return static_cast<int>(m_items.size()); }
  bool GetItem(int index, TRepalymentItem& out) const;
  /// Posts content as a reply to comment replyid of item id (command 242).
  bool ReplyComment(const char* flag, const char* id, const char* cwid, const char* replyid, const char* content);
  bool IsRunning() const { return m_pSession && m_pSession->IsRunning(); }
  void Cancel();

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 private:
  bool CurrentRepalyComment(int pageno);
  QXSession* Session();

  IMUpdateDataListener* m_pUpdate;
  IMSimpleResultListener* m_pSimple;
  void* m_pUserData = nullptr;
  std::vector<TRepalymentItem> m_items;
  std::unique_ptr<QXSession> m_pSession;
  std::string m_params;
  int m_nPageNo = 0;
  int m_nPageSize = kPageSize;
  int m_nPageCount = 0;
};
