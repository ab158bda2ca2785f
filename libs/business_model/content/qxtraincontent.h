// One training class in detail: QXTrainContenthandler reads its content with the arrangement
// of its courses (command 1010) and signs the user up (1030); TrainLecturerItem fetches one
// lecturer (2123). Nothing here is cached.
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;

/// The content of one class; every field is text, empty until a reply names it.
struct TTrainContentItem {
  std::string id, organizer, address, business, category, traindate, applydate, object, purpose, state,
      absenteeismrecord, missexamrecord, evaluateid, remarks, roomjid, roomid, roompwd;
};

/// One row of a class's arrangement.
struct TTrainArrangement {
  std::string time, course, classid, id, lecturer;
  int score = 0;
  int credit = 0;
};

/// Main thread. GetTrainContent answers the update listener, SignUpTrain the simple-result
/// listener, each exactly once when the call returned true. Sign-up codes: 0 signed up (also
/// the server's 42), -19 no online sign-up (41), -43 on the waiting list (43), -1 any other
/// server error; both: 1 no network, 8 offline, 2 other transfer failures, 7 a reply without
/// "errno" or to another command, 4 a content reply without classes.
class QXTrainContenthandler : public QXHandler<TTrainArrangement> {
 public:
  QXTrainContenthandler();
  ~QXTrainContenthandler() override;

  using QXHandlerBase::SetListener;
  void SetListener(IMUpdateDataListener* update, IMSimpleResultListener* simple) {
    QXHandlerBase::SetListener(update);
    m_pSimple = simple;
  }
  /// False, sending nothing, while a request runs, offline, or without an id.
  bool GetTrainContent(const char* id);
  /// Null coordinates go out as empty "latitude" and "longitude".
  bool SignUpTrain(const char* id, const char* latitude, const char* longitude);
  bool GetTrainContentItem(TTrainContentItem& out) const;
  int GetArrangementItemCount() { return GetItemCount(); }
  bool GetArrangementItem(int index, TTrainArrangement& out) { return GetItem(index, out); }
  void SetEvaluateID(const char* id) { m_content.evaluateid = id ? id : ""; }

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

 protected:
  /// Fills the content from the element and lists its arrangement rows.
  bool DoPutItem(TiXmlElement* element, sqlite3* db, TTrainArrangement& row) override;

 private:
  enum Kind { kContent, kSignUp };
  bool Ask(Kind kind, int no, const std::string& params);

  Kind m_kind = kContent;
  IMSimpleResultListener* m_pSimple = nullptr;
  TTrainContentItem m_content;
};

/// One lecturer, fetched by its own request. Copies carry the fields only.
class TrainLecturerItem : public IMNotifySession {
 public:
  TrainLecturerItem() = default;
  TrainLecturerItem(const TrainLecturerItem& other) { *this = other; }
  virtual ~TrainLecturerItem();
  virtual TrainLecturerItem& operator=(const TrainLecturerItem& other);
  /// Fills the fields the element has.
  virtual TrainLecturerItem& operator=(const TiXmlElement* element);

  void SetListener(IMUpdateDataListener* listener) { m_pListener = listener; }
  void SetUserData(void* userData) { m_pUserData = userData; }
  void Cancel();
  /// False while the record's request runs or without an id. One OnUpdateDataFinish follows:
  /// 0 filled, 4 no lecturer in the reply, -1 a server error, 7 another command, 1/8/2.
  bool RequestInfo(const char* id);

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  std::string id, name, icon, category, corporation, rank, description;

 private:
  std::unique_ptr<QXSession> m_pSession;
  IMUpdateDataListener* m_pListener = nullptr;
  void* m_pUserData = nullptr;
};
