// Sign-ins of training classes: the record TTrainSignInItem, which reads its details (2111)
// and signs the user in (2112), and QXTrainSignInList (2110), which lists them.
#pragma once
#include <memory>
#include <string>

#include "libs/business_model/qxhandler.h"
#include "libs/business_model/qxsession.h"

class TiXmlElement;
struct sqlite3;
struct sqlite3_stmt;

/// One sign-in. Copies carry the eleven fields, never the request or listeners.
class TTrainSignInItem : public IMNotifySession {
 public:
  TTrainSignInItem() = default;
  TTrainSignInItem(const TTrainSignInItem& other) { *this = other; }
  virtual ~TTrainSignInItem();
  TTrainSignInItem& operator=(const TTrainSignInItem& other);
  /// Fills the fields the element has; a missing or non-numeric count keeps its value.
  TTrainSignInItem& operator=(const TiXmlElement* element);
  void bindItem(sqlite3_stmt* stmt) const;

  /// Takes the id read from a QR code. Only the plain id form is taken (see qxpushid.h);
  /// false leaves the record as it was, so nothing can be requested with it.
  bool SetScannedId(const char* code);

  void SetListener(IMUpdateDataListener* update, IMSimpleResultListener* simple) {
    m_pUpdate = update;
    m_pSimple = simple;
  }
  void SetUserData(void* userData) { m_pUserData = userData; }
  void Cancel();
  /// Details (update listener) and signing in (simple-result listener). False while the
  /// record's request runs or without an id; otherwise exactly one call of that listener:
  /// 0, 4 (details: no such sign-in), -14 signed in already, -26 and -30 to -33 as the server
  /// said, -1 another server error, 7 a reply to another command, 1/8/2 transfer failures.
  bool RequestInfo();
  bool SignInTrain();

  void OnSessionCmd(unsigned int no, unsigned int code, TiXmlDocument* doc) override;

  std::string id, title, trainid, image, time, address, signintime, flag, trainname;
  int mode = 0;       // 0 a button, otherwise a QR code
  int signinnum = 0;

 private:
  bool Ask(unsigned int no);

  std::unique_ptr<QXSession> m_pSession;
  IMUpdateDataListener* m_pUpdate = nullptr;
  IMSimpleResultListener* m_pSimple = nullptr;
  void* m_pUserData = nullptr;
};

/// Main thread. The list is always served from the server; rows are written to
/// "train_signin" but never read back.
class QXTrainSignInList : public QXHandler<TTrainSignInItem> {
 public:
  QXTrainSignInList();
  ~QXTrainSignInList() override;

  /// "nosignin" or "signin". False while a request runs or for an empty flag.
  bool RequestTrainSigninList(const char* flag);
  /// Takes the sign-in at index off the list (not the table) and reports 0.
  bool RemoveSuccessItem(int index);

 protected:
  bool DoCreate(sqlite3* db) override;
  bool DoPutItem(TiXmlElement* element, sqlite3* db, TTrainSignInItem& item) override;
  /// The list only: the rows stay.
  void DoClear() override;
};

namespace qxtrain {
bool CreateSignInTable(sqlite3* db);
/// Creates "train_signin" when missing and writes the sign-in's row; failures are logged.
bool StoreSignIn(sqlite3* db, const TTrainSignInItem& item);
}  // namespace qxtrain
