// QXMyInfo: the signed-in user's own profile (command 600, kept as the one row of "myinfo" in
// the user database) and the push alias and tags of the last log-ins (root database).
#pragma once
#include <string>

#include "libs/business_model/account/qxprofilestore.h"
#include "libs/business_model/qxhandler.h"

/// Main thread; one per process. Every UpdateData that answers true ends with exactly one
/// OnUpdateDataFinish: 0 profile stored (or served from the cached row offline), 4 reply
/// without profile or with a server error, 7 reply to another command, 1/2/8/-1 for session
/// codes as the handler template maps them; offline without a cached row 1, without a
/// database 8.
class QXMyInfo : public QXHandler<TDummyItem> {
 public:
  static QXMyInfo* GetInstance();
  /// Clears the instance pointer; the next GetInstance makes a fresh one.
  ~QXMyInfo() override;

  /// Both borrowed; either may be null. The simple-result listener is kept for screens that
  /// set it and is not called.
  void SetListener(IMUpdateDataListener* update, IMSimpleResultListener* simple);
  /// The user data now set: screens sharing this handler detach only while it is theirs.
  void* GetUserData() const { return m_pUserData; }
  /// False while a profile request runs.
  bool UpdateData();

  const char* GetJobnumber() const { return m_profile.jobNumber.c_str(); }
  const char* GetHeadimage() const { return m_profile.headImage.c_str(); }
  const char* GetFullName() const { return m_profile.fullName.c_str(); }
  const char* GetDep() const { return m_profile.department.c_str(); }
  const char* GetPosition() const { return m_profile.position.c_str(); }
  const char* GetTitle() const { return m_profile.title.c_str(); }
  const char* GetRankUrl() const { return m_profile.rankUrl.c_str(); }
  const char* GetDetailUrl() const { return m_profile.detailUrl.c_str(); }
  int GetLevel() const { return m_profile.level; }
  int GetValue() const { return m_profile.value; }
  int GetCredit() const { return m_profile.credit; }
  int GetStudyrecord() const { return m_profile.studyRecord; }
  int GetPositionCourseCount() const { return m_profile.positionCourseCount; }
  int GetCurrentminvalue() const { return m_profile.currentMinValue; }
  int GetNextvalue() const { return m_profile.nextValue; }
  int GetUndoExam() const { return m_profile.undoExam; }
  int GetWrongQa() const { return m_profile.wrongQa; }
  /// False for a negative count; otherwise stores it, rewrites the row and answers true.
  bool SetWrongQa(int count);

  /// The push identity of a new log-in. The values stored by the preceding log-in become the
  /// previous ones (read from the row before it is replaced). True when the row was written;
  /// false without a root database, and then nothing changes.
  bool UpdatePushInfo(const char* tags, const char* uid);
  const char* GetUid() const { return m_uid.c_str(); }
  const char* GetTags() const { return m_tags.c_str(); }
  /// Whether this log-in's tags / alias equal the preceding log-in's (byte-wise).
  bool CompareTags() const { return m_tags == m_prevTags; }
  bool CompareAlias() const { return m_uid == m_prevUid; }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoGetCacheItems(sqlite3* db) override;
  bool DoRefresh(TDummyItem&) override { return false; }
  bool DoUpdate(const TDummyItem& item) override;

 private:
  static constexpr int kCommand = 600;
  QXMyInfo();

  static QXMyInfo* m_pTHIS;
  QXProfile m_profile;
  std::string m_prevUid, m_prevTags, m_uid, m_tags;
  IMSimpleResultListener* m_simpleListener = nullptr;
};
